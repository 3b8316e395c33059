// The simple replacement of contact faces: each visible surface of a body group gives up its
// faces lying on another body's face for the combined mesh's faces of that other face, and
// the seams are closed by merging loose boundary nodes into the copy's.
//
// Host lengths are metres, mesh lengths millimetres: points go to the host times kToMetres.
#include <glib.h>
#include <gts.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/DataModel.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeMathPoint.h"
#include "forge/ForgeMathUtility.h"
#include "forge/ForgeMathVector.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FaceBoxTree.h"
#include "surfacemesh/internal/FcxCleanup.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/ToolObjects.h"

namespace {

using host_entities::NumberOf;
using Tree = std::unique_ptr<ANNTree, void (*)(ANNTree*)>;
using NodeMap = std::unordered_map<CVertexData*, CVertexData*>;
using FaceTable = std::map<LONG, CComPtr<IForgeFace>>;

constexpr double kToMetres = 0.001;
constexpr double kSameNode = 0.001;     // squared millimetres: node maps, duplicate centroids
constexpr double kDuplicate = 0.001;    // millimetres between the nodes of a duplicate
constexpr double kOnOther = 1e-5;       // metres: a sample this close lies on the other face
constexpr double kSampleBox = 1e-6;     // metres around a combined face's sample
constexpr int kOrientationPasses = 10;  // rings searched for a face of known orientation

Vec3f Centroid(const CTriangleData* f) {
    return (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) /
           3.0;
}

// The mapped node, null when none.
CVertexData* Mapped(const NodeMap& map, CVertexData* v) {
    const auto it = map.find(v);
    return it == map.end() ? nullptr : it->second;
}

// The host's closest point of the face to p (metres); false when the host gives none.
bool ClosestOn(IForgeFace* face, const std::array<double, 3>& p, std::array<double, 3>& out) {
    double r[5];
    if (face == nullptr || face->GetClosestPoint(p.data(), r) != S_OK) return false;
    out = {r[0], r[1], r[2]};
    return true;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The faces around one node (its one-ring), as the ring walk gives them.
std::unordered_set<CTriangleData*> OneRing(CVertexData* v) {
    GHashTable* seeds = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(seeds, v, v);
    GHashTable* nodes = nullptr;
    GHashTable* faces = nullptr;
    m_DataSurfaceTool.GetVerticesNRingTriVertices(1, nullptr, seeds, nodes, faces);
    std::unordered_set<CTriangleData*> out;
    for (CTriangleData* f : host_entities::ValuesOf<CTriangleData>(faces)) out.insert(f);
    for (GHashTable* t : {seeds, nodes, faces})
        if (t != nullptr) g_hash_table_destroy(t);
    return out;
}

// True when all three nodes are mapped and one face of the target lies around all of them:
// the face's triangle already exists on the other side.
bool SpansOneFace(const CTriangleData* f, const NodeMap& map) {
    CVertexData* m[3];
    for (int k = 0; k < 3; ++k)
        if ((m[k] = Mapped(map, f->m_Vertex[k])) == nullptr) return false;
    const auto ring0 = OneRing(m[0]);
    const auto ring1 = OneRing(m[1]);
    const auto ring2 = OneRing(m[2]);
    for (CTriangleData* g : ring0)
        if (ring1.count(g) != 0 && ring2.count(g) != 0) return true;
    return false;
}

// What every object surface shares and only reads.
struct GroupData {
    CSurfaceData* combined = nullptr;
    const BodyEntityTableRecord* record = nullptr;
    FaceTable groupFaces;  // host id -> face, the first one met
    CComPtr<IForgeMathUtility> math;
    std::vector<CVertexData*> combinedNodes;
    ANNTree* nodeTree = nullptr;
    ANNTree* centroidTree = nullptr;
    COCCGeometry* worker = nullptr;
};

// The replacement on one object surface.
class ContactReplacement {
public:
    ContactReplacement(const GroupData& group, CSurfaceData* s, CComPtr<IForgeBody> body)
        : g_(group), s_(s), body_(std::move(body)) {}

    void Run() {
        // 1.-2. Own faces, and the own and other ids of the contacts.
        hostId_ = NumberOf(body_.p());
        for (const auto& face : host_entities::FacesOf(body_.p()))
            ownFaces_.emplace(NumberOf(face.p()), face);
        if (!CollectIds()) return;
        // 3.-4. Node maps and the two box trees.
        MapNodes();
        std::vector<IForgeFace*> other, own;
        for (int k : otherIds_)
            if (IForgeFace* f = Find(g_.groupFaces, k)) other.push_back(f);
        for (int k : ownIds_)
            if (IForgeFace* f = Find(ownFaces_, k)) own.push_back(f);
        otherTree_ = std::make_unique<FaceBoxTree>(other, 0.0);
        ownTree_ = std::make_unique<FaceBoxTree>(own, kSampleBox);
        // 5.-7. The faces in contact on both sides; nothing changes without both.
        duplicate_ = std::make_unique<std::atomic<bool>[]>(g_.combined->m_FaceArray.size());
        MarkOwnFaces();
        MarkCombinedFaces();
        const auto removed = CollectMarked(s_->m_FaceArray);
        const auto copied = CollectMarked(g_.combined->m_FaceArray);
        if (removed.empty() || copied.empty()) return;
        // 8.-9. The copy goes in, the replaced faces go. The face set takes each copy as it
        // comes (AddCopy), so it holds the vector's faces without a refill.
        const bool setInStep = s_->m_FaceTable != nullptr &&
                               g_hash_table_size(s_->m_FaceTable) == s_->m_FaceArray.size();
        copiedSet_.insert(copied.begin(), copied.end());
        for (CTriangleData* h : copied) newFaces_.insert(AddCopy(h, Reversed(h), setInStep));
        m_DataSurfaceTool.RemoveAllRelation(s_);
        if (!setInStep) s_->UpdateHashTable(nullptr);
        fcx_cleanup::DeleteFacesAndRebuild(s_, removed);
        // 10.-11. Seams.
        StitchSeams();
    }

private:
    static IForgeFace* Find(const FaceTable& table, LONG id) {
        const auto it = table.find(id);
        return it == table.end() ? nullptr : it->second.p();
    }

    // Own ids: this body's faces that coincide with a face k of another body (the other ids).
    // A face of this body listed among its own coincidences is no other side.
    bool CollectIds() {
        if (g_.record == nullptr || g_.record->FaceTable == nullptr) return false;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, g_.record->FaceTable);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            const int k = GPOINTER_TO_INT(key);
            if (value == nullptr || ownFaces_.count(k) != 0) continue;
            GHashTableIter pit;
            gpointer pair;
            g_hash_table_iter_init(&pit, static_cast<GHashTable*>(value));
            while (g_hash_table_iter_next(&pit, &pair, nullptr)) {
                const auto* c = static_cast<const FaceCoincidence*>(pair);
                if (c->Body != hostId_) continue;
                ownIds_.insert(c->Face);
                otherIds_.insert(k);
            }
        }
        return !ownIds_.empty();
    }

    void MapNodes() {
        for (CVertexData* v : s_->m_VertexArray) {
            int index = -1;
            double d2 = DBL_MAX;
            if (ANNTtool::AnnSearchKNearest(g_.nodeTree, v->m_Position, 1, &index, &d2) != 1 ||
                !(kSameNode > d2))
                continue;
            CVertexData* u = g_.combinedNodes[static_cast<size_t>(index)];
            toCombined_.emplace(v, u);
            toObject_.emplace(u, v);
        }
    }

    // \name 5.-6. Contact tests
    // F's centroid (metres) on F's host face: the nearer hit along ±normal (the reversed one
    // on a tie), else the closest point, else the centroid itself.
    std::array<double, 3> Sample(const CTriangleData* f, IForgeFace* face) const {
        const Vec3f c = Centroid(f) * kToMetres;
        std::array<double, 3> p = {c.x, c.y, c.z};
        if (face == nullptr) return p;
        bool found[2] = {false, false};
        std::array<double, 3> hits[2];
        CComPtr<IForgeMathPoint> start;
        if (g_.math && g_.math->CreatePoint(p.data(), &start) == S_OK && start)
            for (int k = 0; k < 2; ++k) {
                const Vec3f d = k == 0 ? f->m_Normal : -f->m_Normal;
                const double xyz[3] = {d.x, d.y, d.z};
                CComPtr<IForgeMathVector> vector;
                CComPtr<IForgeMathPoint> hit;
                if (g_.math->CreateVector(xyz, &vector) != S_OK || !vector ||
                    face->IntersectRay(start.p(), vector.p(), &hit) != S_OK || !hit ||
                    hit->GetCoordinates(hits[k].data()) != S_OK)
                    continue;
                found[k] = true;
            }
        if (found[0] && found[1])
            return Distance(hits[0], p) < Distance(hits[1], p) ? hits[0] : hits[1];
        if (found[0] || found[1]) return found[0] ? hits[0] : hits[1];
        std::array<double, 3> closest;
        return ClosestOn(face, p, closest) ? closest : p;
    }
    // True when the sample lies on one of the candidates and the face's triangle is not
    // already on the other side.
    static bool InContact(const CTriangleData* f, const std::array<double, 3>& p,
                          const std::vector<IForgeFace*>& candidates, const NodeMap& map) {
        for (IForgeFace* face : candidates) {
            std::array<double, 3> q;
            if (!ClosestOn(face, p, q) || Distance(p, q) > kOnOther) continue;
            return !SpansOneFace(f, map);
        }
        return false;
    }
    // A combined face at F's place with a node at each of F's nodes.
    bool IsDuplicate(const CTriangleData* f, int& which) const {
        double d2 = DBL_MAX;
        if (ANNTtool::AnnSearchKNearest(g_.centroidTree, Centroid(f), 1, &which, &d2) != 1 ||
            !(kSameNode > d2))
            return false;
        const CTriangleData* g = g_.combined->m_FaceArray[static_cast<size_t>(which)];
        bool used[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            int j = 0;
            while (j < 3 && (used[j] || !(f->m_Vertex[k]->m_Position.distance(
                                              g->m_Vertex[j]->m_Position) < kDuplicate)))
                ++j;
            if (j == 3) return false;
            used[j] = true;
        }
        return true;
    }
    void MarkOwnFaces() {
        auto& faces = s_->m_FaceArray;
        const int n = static_cast<int>(faces.size());
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i) {
            CTriangleData* f = faces[static_cast<size_t>(i)];
            f->m_Flag = 0;
            if (ownIds_.count(f->m_CadFaceTag) == 0) continue;
            int which = -1;
            if (IsDuplicate(f, which)) {
                duplicate_[static_cast<size_t>(which)].store(true, std::memory_order_relaxed);
                continue;
            }
            const auto p = Sample(f, Find(ownFaces_, f->m_CadFaceTag));
            double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
            for (int k = 0; k < 3; ++k) {
                const Vec3f h = f->m_Vertex[k]->m_Position * kToMetres;
                const double c[3] = {h.x, h.y, h.z};
                for (int a = 0; a < 3; ++a)
                    lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
            }
            if (InContact(f, p, otherTree_->Meeting(lo, hi), toCombined_)) f->m_Flag = 1;
        }
    }
    void MarkCombinedFaces() {
        auto& faces = g_.combined->m_FaceArray;
        const int n = static_cast<int>(faces.size());
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i) {
            CTriangleData* g = faces[static_cast<size_t>(i)];
            g->m_Flag = 0;
            if (duplicate_[static_cast<size_t>(i)].load(std::memory_order_relaxed) ||
                otherIds_.count(g->m_CadFaceTag) == 0)
                continue;
            const auto p = Sample(g, Find(g_.groupFaces, g->m_CadFaceTag));
            if (InContact(g, p, ownTree_->Meeting(p.data(), p.data()), toObject_)) g->m_Flag = 1;
        }
    }
    static std::vector<CTriangleData*> CollectMarked(const std::vector<CTriangleData*>& faces) {
        std::vector<CTriangleData*> out;
        for (CTriangleData* f : faces)
            if (f->m_Flag != 0) out.push_back(f), f->m_Flag = 0;
        return out;
    }

    // \name 8. The copy
    // The order of a copied face from the nearest ring face that exists on both sides:
    // reversed when the surface holds that triangle the other way round, or when none is
    // found within the passes.
    bool Reversed(CTriangleData* h) const {
        GHashTable* seeds = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (int k = 0; k < 3; ++k) g_hash_table_insert(seeds, h->m_Vertex[k], h->m_Vertex[k]);
        std::unordered_set<const CTriangleData*> seen;
        int decision = 0;
        for (int r = 1; r <= kOrientationPasses && decision == 0; ++r) {
            GHashTable* nodes = nullptr;
            GHashTable* faces = nullptr;
            m_DataSurfaceTool.GetVerticesNRingTriVertices(r, nullptr, seeds, nodes, faces);
            auto ring = host_entities::ValuesOf<CTriangleData>(faces);
            // Creation order, so that the decision never depends on addresses.
            std::sort(ring.begin(), ring.end(),
                      [](auto* a, auto* b) { return a->m_Serial < b->m_Serial; });
            for (CTriangleData* g : ring) {
                if (!seen.insert(g).second || copiedSet_.count(g) != 0) continue;
                if ((decision = OrderOnSurface(g)) != 0) break;
            }
            g_hash_table_destroy(seeds);
            seeds = nodes != nullptr ? nodes : g_hash_table_new(g_direct_hash, g_direct_equal);
            if (faces != nullptr) g_hash_table_destroy(faces);
        }
        g_hash_table_destroy(seeds);
        return decision != 1;
    }
    // 1 when the surface holds g's triangle in g's order, -1 reversed, 0 when it lacks it.
    int OrderOnSurface(const CTriangleData* g) const {
        CVertexData* s[3];
        for (int k = 0; k < 3; ++k)
            if ((s[k] = Mapped(toObject_, g->m_Vertex[k])) == nullptr) return 0;
        for (const CEdgeData* e : s[0]->m_EdgeArray)
            for (const CTriangleData* f : e->m_FaceArray) {
                int at = -1;
                for (int k = 0; k < 3; ++k)
                    if (f->m_Vertex[k] == s[0]) at = k;
                if (at < 0) continue;
                CVertexData* next = f->m_Vertex[(at + 1) % 3];
                CVertexData* last = f->m_Vertex[(at + 2) % 3];
                if (next == s[1] && last == s[2]) return 1;
                if (next == s[2] && last == s[1]) return -1;
            }
        return 0;
    }
    CVertexData* NodeFor(CVertexData* c) {
        if (CVertexData* v = Mapped(toObject_, c)) return v;
        auto it = created_.find(c);
        if (it == created_.end()) it = created_.emplace(c, new CVertexData(c->m_Position)).first;
        return it->second;
    }
    // The copy of H on the surface's nodes, at the end of the face vector and, with `toSet`,
    // in the face set.
    CTriangleData* AddCopy(CTriangleData* h, bool reversed, bool toSet) {
        auto* t = new CTriangleData;
        for (int k = 0; k < 3; ++k) t->m_Vertex[k] = NodeFor(h->m_Vertex[reversed ? 2 - k : k]);
        UpdateNormal(t);
        auto* pairs = static_cast<GHashTable*>(
            g_hash_table_lookup(g_.record->FaceTable, GINT_TO_POINTER(h->m_CadFaceTag)));
        if (pairs != nullptr) {
            GHashTableIter it;
            gpointer pair;
            g_hash_table_iter_init(&it, pairs);
            while (g_hash_table_iter_next(&it, &pair, nullptr)) {
                const auto* c = static_cast<const FaceCoincidence*>(pair);
                if (c->Body != hostId_) continue;
                t->m_CadFaceTag = c->Face;
                t->m_Flag = 0;
                break;
            }
        }
        s_->m_FaceArray.push_back(t);
        if (toSet) g_hash_table_insert(s_->m_FaceTable, t, t);
        return t;
    }
    void UpdateNormal(CTriangleData* t) const {
        const Vec3f& p = t->m_Vertex[0]->m_Position;
        const Vec3f& q = t->m_Vertex[1]->m_Position;
        const Vec3f& r = t->m_Vertex[2]->m_Position;
        g_.worker->CalculateTriangleNormal(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z,
                                           t->m_Normal.x, t->m_Normal.y, t->m_Normal.z);
    }

    // \name 10.-11. Seams
    static bool Boundary(const CEdgeData* e) { return e != nullptr && e->m_FaceArray.size() == 1; }
    bool KeptBoundary(const CEdgeData* e) const {
        return Boundary(e) && newFaces_.count(e->m_FaceArray[0]) == 0;
    }
    bool NewBoundary(const CEdgeData* e) const {
        return Boundary(e) && newFaces_.count(e->m_FaceArray[0]) != 0;
    }
    static CVertexData* OtherEnd(const CEdgeData* e, const CVertexData* v) {
        return e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0];
    }
    // The node that new boundary edges at a and at b both end in; null when none.
    CVertexData* CommonNewNeighbour(CVertexData* a, CVertexData* b) const {
        for (const CEdgeData* ea : a->m_EdgeArray) {
            if (!NewBoundary(ea)) continue;
            for (const CEdgeData* eb : b->m_EdgeArray)
                if (NewBoundary(eb) && OtherEnd(eb, b) == OtherEnd(ea, a)) return OtherEnd(ea, a);
        }
        return nullptr;
    }
    void StitchSeams() {
        std::vector<CEdgeData*> kept;
        std::unordered_set<const CEdgeData*> listed, visited;
        for (CTriangleData* f : s_->m_FaceArray)
            for (int k = 0; k < 3; ++k)
                if (KeptBoundary(f->m_Edge[k]) && listed.insert(f->m_Edge[k]).second)
                    kept.push_back(f->m_Edge[k]);
        std::vector<CTriangleData*> aside;
        std::unordered_set<const CTriangleData*> asideSet;
        bool stitched = false;
        for (CEdgeData* e : kept) {
            if (visited.count(e) != 0) continue;
            const bool first = toCombined_.count(e->m_Vertex[0]) != 0;
            if (first == (toCombined_.count(e->m_Vertex[1]) != 0)) continue;
            CVertexData* anchor = e->m_Vertex[first ? 0 : 1];
            CVertexData* loose = e->m_Vertex[first ? 1 : 0];
            std::vector<CVertexData*> chain;
            for (const CEdgeData* le : loose->m_EdgeArray)
                if (KeptBoundary(le)) chain.push_back(OtherEnd(le, loose));
            CVertexData* target = nullptr;
            int kind = 0;
            for (size_t i = 0; i < chain.size() && target == nullptr; ++i)
                for (size_t j = i + 1; j < chain.size() && target == nullptr; ++j) {
                    if (NewBoundary(m_DataSurfaceTool.TwoVertexIsEdge(chain[i], chain[j]))) {
                        target = chain[i] == anchor ? chain[j] : chain[i], kind = 1;
                    } else if (CVertexData* c = CommonNewNeighbour(chain[i], chain[j])) {
                        target = c, kind = 2;
                    }
                }
            if (target == nullptr) continue;
            stitched = true;
            for (const CEdgeData* le : loose->m_EdgeArray)
                if (KeptBoundary(le)) visited.insert(le);
            std::vector<CTriangleData*> around;
            for (const CEdgeData* le : loose->m_EdgeArray)
                for (CTriangleData* f : le->m_FaceArray)
                    if (std::find(around.begin(), around.end(), f) == around.end())
                        around.push_back(f);
            for (CTriangleData* f : around) {
                for (int k = 0; k < 3; ++k)
                    if (f->m_Vertex[k] == loose) {
                        f->m_Vertex[k] = target;
                        break;
                    }
                // A face that the merge flattens (two equal nodes) goes, whichever it is:
                // left in, it would be a degenerate triangle in the mesh.
                const bool flat = f->m_Vertex[0] == f->m_Vertex[1] ||
                                  f->m_Vertex[1] == f->m_Vertex[2] ||
                                  f->m_Vertex[2] == f->m_Vertex[0];
                if (kind == 1 && flat) {
                    if (asideSet.insert(f).second) aside.push_back(f);
                } else {
                    UpdateNormal(f);
                }
            }
        }
        // The merges changed nodes of faces, not which faces there are: the face set still
        // holds the vector's faces, as the deletion needs.
        if (!stitched) return;
        m_DataSurfaceTool.RemoveAllRelation(s_);
        fcx_cleanup::DeleteFacesAndRebuild(s_, aside);
    }

    const GroupData& g_;
    CSurfaceData* s_;
    CComPtr<IForgeBody> body_;
    LONG hostId_ = 0;
    FaceTable ownFaces_;
    std::set<int> ownIds_, otherIds_;
    NodeMap toCombined_, toObject_, created_;
    std::unique_ptr<FaceBoxTree> otherTree_, ownTree_;
    // Per combined face; several threads of the first loop may set the same one.
    std::unique_ptr<std::atomic<bool>[]> duplicate_;
    std::unordered_set<const CTriangleData*> copiedSet_, newFaces_;
};

}  // namespace

void COCCGeometry::ReplaceContactFacesFromCombined(int groupId, GHashTable* groupBodies,
                                                   CArray<CSurfaceData*>& objects,
                                                   CSurfaceData* combined) {
    // 1.-2. Nothing to replace before the coincidences are known.
    if (BodyEntityTables == nullptr || combined == nullptr || combined->m_FaceArray.empty()) return;
    GroupData group;
    group.combined = combined;
    group.worker = this;
    group.record = static_cast<const BodyEntityTableRecord*>(
        g_hash_table_lookup(BodyEntityTables, GINT_TO_POINTER(groupId + 1)));
    if (group.record == nullptr) return;
    if (ForgeHostApplication != nullptr) ForgeHostApplication->GetMathUtility(&group.math);
    // 3. The group's host faces by host id.
    if (groupBodies != nullptr)
        for (IForgeBody* body : host_entities::BodiesOf(groupBodies))
            for (const auto& face : host_entities::FacesOf(body))
                group.groupFaces.emplace(NumberOf(face.p()), face);
    // 4. Node and centroid trees of the combined surface.
    group.combinedNodes = combined->m_VertexArray;
    std::vector<Vec3f> centroids;
    for (const CTriangleData* f : combined->m_FaceArray) centroids.push_back(Centroid(f));
    const Tree nodeTree(ANNTtool::MakeAnnTool(group.combinedNodes), ANNTtool::DestroyANNkdtree);
    const Tree centroidTree(ANNTtool::MakeAnnTool(centroids), ANNTtool::DestroyANNkdtree);
    if (!nodeTree || !centroidTree) return;
    group.nodeTree = nodeTree.get();
    group.centroidTree = centroidTree.get();
    gts_bbox_class();  // registered once, before the threads meet it
    // 5. The surfaces of the group, one after the other. A host body index outside the
    // binding raises CInvalidArgException.
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* s = objects[i];
        if (s == nullptr || s->m_GroupNumber != groupId || s->m_HostBodyIndex == -1 ||
            s->m_bVisible == 0)
            continue;
        CComPtr<IForgeBody> body = ForgecadBodyTable[1][s->m_HostBodyIndex];
        if (body) ContactReplacement(group, s, body).Run();
    }
}
