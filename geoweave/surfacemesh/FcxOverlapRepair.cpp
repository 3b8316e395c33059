// Overlap repair between the surfaces of touching bodies: each body's surface takes over the
// other bodies' mesh of their common faces from the group's combined mesh, with its own face
// tags, so that touching bodies end with conformal contact faces.
//
// Host lengths are metres, mesh lengths millimetres: points go to the host times kToMetres.
#include "surfacemesh/internal/FcxOverlapRepair.h"

#include <glib.h>
#include <gts.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvane/DataModel.h"
#include "corvane/PointerSet.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeMathPoint.h"
#include "forge/ForgeMathUtility.h"
#include "forge/ForgeMathVector.h"
#include "hostview/HostView.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FaceBoxTree.h"
#include "surfacemesh/internal/FcxCleanup.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace fcx_overlap {

// What every surface's repair shares and only reads.
struct GroupData {
    CSurfaceData* combined = nullptr;
    const BodyEntityTableRecord* record = nullptr;
    std::map<LONG, CComPtr<IForgeFace>> groupFaces;         // host id -> face, the first one met
    std::map<LONG, LONG> faceBody;                          // face host id -> its body's host id
    std::unordered_map<int, double> tagArea;                // combined mesh area by CAD face tag
    std::unordered_map<int, std::vector<size_t>> tagFaces;  // combined positions by tag, rising
    CComPtr<IForgeMathUtility> math;
    // Centroids of the combined faces any surface can take as a twin (those of a copy), and
    // the combined position of each point of the tree.
    ANNTree* centroidTree = nullptr;
    std::vector<size_t> centroidFaces;
    COCCGeometry* worker = nullptr;
};

}  // namespace fcx_overlap

namespace {

using fcx_overlap::GroupData;

constexpr double kToMetres = 0.001;
constexpr double kNodeTolerance = 0.001;  // squared millimetres
constexpr double kBoxMargin = 1e-6;       // metres
constexpr double kFaceTolerance = 1e-5;   // metres
constexpr double kEdgeTolerance = 1e-5;   // metres
constexpr int kRimPasses = 4;
constexpr double kRimFlat = 0.866;      // cosine: a fan bending more may hold a CAD edge
constexpr double kRimAngle = 30.0;      // degrees: a rim triangle below it is thin and changes
constexpr double kNotThinCos2 = 0.70;   // cos² of 33.2 degrees: a corner wider is not thin
constexpr double kRimSwapGain = 0.5;    // degrees a swap must gain, against cycling
constexpr double kRimSwapFlat = 0.985;  // cosine: two faces bending more keep their edge

using fcx_cleanup::FaceSet;
using host_entities::NumberOf;

Vec3f Centroid(const CTriangleData* f) {
    return (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) /
           3.0;
}

// The point `share` of the way from node j to the midpoint of the edge opposite it.
Vec3f TowardsOppositeEdge(const CTriangleData* f, int j, double share) {
    const Vec3f& p = f->m_Vertex[j]->m_Position;
    const Vec3f mid =
        (f->m_Vertex[(j + 1) % 3]->m_Position + f->m_Vertex[(j + 2) % 3]->m_Position) / 2.0;
    return p + (mid - p) * share;
}

// The edge of the relations joining a and b, found among a's edges; null when none.
CEdgeData* EdgeBetween(CVertexData* a, CVertexData* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    for (CEdgeData* e : a->m_EdgeArray)
        if ((e->m_Vertex[0] == a && e->m_Vertex[1] == b) ||
            (e->m_Vertex[0] == b && e->m_Vertex[1] == a))
            return e;
    return nullptr;
}

// A host point of `p` (millimetres) in metres.
std::array<double, 3> ToHost(const Vec3f& p) {
    return {p.x * kToMetres, p.y * kToMetres, p.z * kToMetres};
}

// Distance (metres) from the host point to the closest point of the face; false when the
// host gives no point.
bool FaceDistance(IForgeFace* face, const std::array<double, 3>& p, double& distance,
                  double* closest = nullptr) {
    double r[5];
    if (face == nullptr || face->GetClosestPoint(p.data(), r) != S_OK) return false;
    distance = std::sqrt((r[0] - p[0]) * (r[0] - p[0]) + (r[1] - p[1]) * (r[1] - p[1]) +
                         (r[2] - p[2]) * (r[2] - p[2]));
    if (closest != nullptr) closest[0] = r[0], closest[1] = r[1], closest[2] = r[2];
    return true;
}

// The face whose combined copy both sides of the contact between faces a and b take; the
// required points of the group come from the same copy.
int ContactCopy(const GroupData& g, int a, int b) {
    auto side = [&](int face) {
        const auto area = g.tagArea.find(face);
        const auto body = g.faceBody.find(face);
        return ContactSide{face, body == g.faceBody.end() ? 0L : static_cast<long>(body->second),
                           area == g.tagArea.end() ? 0.0 : area->second};
    };
    return ContactCopyFace(side(a), side(b));
}

// The combined positions, rising, of the faces with the tags.
std::vector<size_t> PositionsOfTags(const GroupData& g, const std::set<int>& tags) {
    std::vector<size_t> positions;
    for (int tag : tags) {
        const auto faces = g.tagFaces.find(tag);
        if (faces != g.tagFaces.end())
            positions.insert(positions.end(), faces->second.begin(), faces->second.end());
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

// The combined positions, rising, of the faces of every copy a surface of the group may take:
// ContactCopy of each coincidence of the group's table.
std::vector<size_t> CopyFacePositions(const GroupData& g) {
    std::set<int> tags;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, g.record->FaceTable);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        auto* pairs = static_cast<GHashTable*>(value);
        if (pairs == nullptr) continue;
        GHashTableIter pit;
        gpointer pair;
        g_hash_table_iter_init(&pit, pairs);
        while (g_hash_table_iter_next(&pit, &pair, nullptr))
            tags.insert(ContactCopy(g, GPOINTER_TO_INT(key),
                                    static_cast<const FaceCoincidence*>(pair)->Face));
    }
    return PositionsOfTags(g, tags);
}

// Distance (millimetres) from `origin` along ±`direction` to the host face: the nearer of
// the two hits, the single hit, or none (false). `hit` receives the chosen point
// (millimetres); at equal distances the hit along the reversed direction.
bool RayDistance(IForgeMathUtility* math, IForgeFace* face, const Vec3f& origin,
                 const Vec3f& direction, double& distance, Vec3f& hit) {
    if (math == nullptr || face == nullptr) return false;
    const std::array<double, 3> o = ToHost(origin);
    CComPtr<IForgeMathPoint> start;
    if (math->CreatePoint(o.data(), &start) != S_OK || !start) return false;
    bool found[2] = {false, false};
    Vec3f points[2];
    double lengths[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        const Vec3f d = k == 0 ? direction : -direction;
        const double xyz[3] = {d.x, d.y, d.z};
        CComPtr<IForgeMathVector> vector;
        if (math->CreateVector(xyz, &vector) != S_OK || !vector) continue;
        CComPtr<IForgeMathPoint> point;
        if (face->IntersectRay(start.p(), vector.p(), &point) != S_OK || !point) continue;
        double c[3];
        if (point->GetCoordinates(c) != S_OK) continue;
        points[k] = Vec3f(c[0], c[1], c[2]) / kToMetres;
        lengths[k] = points[k].distance(origin);
        found[k] = true;
    }
    if (!found[0] && !found[1]) return false;
    if (found[0] && found[1]) {
        const int k = lengths[0] < lengths[1] ? 0 : 1;
        distance = lengths[k], hit = points[k];
        return true;
    }
    const int k = found[0] ? 0 : 1;
    distance = lengths[k], hit = points[k];
    return true;
}

// The repair of one object surface; every member belongs to its iteration.
class SurfaceRepair {
public:
    SurfaceRepair(const GroupData& group, CSurfaceData* s, CComPtr<IForgeBody> body)
        : g_(group), s_(s), body_(std::move(body)) {}
    SurfaceRepair(const SurfaceRepair&) = delete;
    SurfaceRepair& operator=(const SurfaceRepair&) = delete;

    void Run() {
        // 1.-2. The body's faces, its own and the other ids, the other faces' box tree.
        hostId_ = NumberOf(body_.p());
        for (const auto& face : host_entities::FacesOf(body_.p()))
            ownFaces_.emplace(NumberOf(face.p()), face);
        if (!CollectIds()) return;
        // 3.-5. The other-tagged set, node maps into it and the overlap set.
        CollectOtherTagged();
        MapNodes();
        FindOverlaps();
        // 6.-7. Twins, and what is added; nothing to do without both a removal and an addition.
        FindTwins();
        for (CTriangleData* cf : otherTagged_.Items())
            if (!sameSet_.Contains(cf)) addition_.Insert(cf);
        if (removal_.Empty() || addition_.Empty()) return;
        // 8.-9. The added faces, in orientations consistent with the surface.
        OrientCopy();
        for (CTriangleData* cf : addition_.Items())
            s_->m_FaceArray.push_back(copyFaces_.emplace_back(AddedFace(cf, Reversed(cf))));
        // 10.-11. Seams, then the edges left open on both sides.
        CorrectSeams();
        CollectOpenEdges();
        // 12. The removal set goes; the relations come back over the new faces.
        m_DataSurfaceTool.RemoveAllRelation(s_);
        s_->UpdateHashTable(nullptr);
        for (CTriangleData* f : removal_.Items())
            if (f->m_CadFaceTag > 0 && std::find(removedTags_.begin(), removedTags_.end(),
                                                 f->m_CadFaceTag) == removedTags_.end())
                removedTags_.push_back(f->m_CadFaceTag);
        fcx_cleanup::DeleteFacesAndRebuild(s_, removal_.Items());
        // 13.-14. Holes closed, and the filled faces tagged.
        FillHoles();
        TagFilledFaces();
        // 15. The rim where the surface's own mesh meets the copy: its thin triangles swap
        // or collapse edges and move their free nodes, then change edges again where the
        // moves opened ways.
        ImproveRim();
        SmoothRim();
        ImproveRim();
    }

private:
    // \name Preparation
    bool CollectIds() {
        if (g_.record == nullptr || g_.record->FaceTable == nullptr) return false;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, g_.record->FaceTable);
        std::vector<IForgeFace*> otherFaces;
        while (g_hash_table_iter_next(&it, &key, &value)) {
            const int k = GPOINTER_TO_INT(key);
            auto* pairs = static_cast<GHashTable*>(value);
            if (pairs == nullptr) continue;
            GHashTableIter pit;
            gpointer pair;
            g_hash_table_iter_init(&pit, pairs);
            // The tables list a contact face among its own coincidences too; only faces of
            // other bodies count as the other side.
            if (ownFaces_.count(k) != 0) continue;
            while (g_hash_table_iter_next(&pit, &pair, nullptr)) {
                const auto* c = static_cast<const FaceCoincidence*>(pair);
                if (c->Body != hostId_) continue;
                ownIds_.insert(c->Face);
                otherIds_.insert(k);
                copyTags_.insert(ContactCopy(g_, k, c->Face));
            }
        }
        if (ownIds_.empty()) return false;
        for (int k : otherIds_) {
            const auto face = g_.groupFaces.find(k);
            if (face != g_.groupFaces.end()) otherFaces.push_back(face->second.p());
        }
        otherTree_ = std::make_unique<FaceBoxTree>(otherFaces, kBoxMargin);
        return true;
    }

    // The surface's nodes are mapped onto the nodes of the copy that it takes, not onto any
    // combined node: the combined mesh also holds every body's own closed mesh, whose nodes
    // would map a whole larger face (every node inner) and make all of it overlap. The
    // copy's border nodes are those of its edges with fewer than two copy faces.
    void MapNodes() {
        std::vector<CVertexData*> nodes;
        std::unordered_set<const CVertexData*> seen;
        for (CTriangleData* cf : otherTagged_.Items())
            for (int k = 0; k < 3; ++k) {
                if (seen.insert(cf->m_Vertex[k]).second) nodes.push_back(cf->m_Vertex[k]);
                const CEdgeData* e = cf->m_Edge[k];
                if (e == nullptr) continue;
                const auto copyFaces =
                    std::count_if(e->m_FaceArray.begin(), e->m_FaceArray.end(),
                                  [&](CTriangleData* g) { return otherTagged_.Contains(g); });
                if (copyFaces < 2) copyBorder_.insert(e->m_Vertex, e->m_Vertex + 2);
            }
        if (nodes.empty()) return;
        const std::unique_ptr<ANNTree, void (*)(ANNTree*)> tree(ANNTtool::MakeAnnTool(nodes),
                                                                ANNTtool::DestroyANNkdtree);
        // The nodes of the surface's own contact faces take their copy nodes first, then the
        // other nodes those left: at sizes near the tolerance a node of a wall beside the
        // contact also lies within it of a rim node, and mapped there before the rim's own
        // node it would pull the wall onto the rim and leave the rim open.
        std::unordered_set<const CVertexData*> onContact;
        for (const CTriangleData* f : s_->m_FaceArray)
            if (ownIds_.count(f->m_CadFaceTag) != 0) onContact.insert(f->m_Vertex, f->m_Vertex + 3);
        // A node outside the copy's box, grown by more than the tolerance, has no copy node
        // within it: the search is spared.
        Vec3f lo = nodes.front()->m_Position, hi = lo;
        for (const CVertexData* c : nodes) {
            const Vec3f& p = c->m_Position;
            lo = Vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const double grow = 2.0 * std::sqrt(kNodeTolerance);
        auto near = [&](const Vec3f& p) {
            return p.x >= lo.x - grow && p.x <= hi.x + grow && p.y >= lo.y - grow &&
                   p.y <= hi.y + grow && p.z >= lo.z - grow && p.z <= hi.z + grow;
        };
        for (const bool contactPass : {true, false})
            for (CVertexData* v : s_->m_VertexArray)
                if ((onContact.count(v) != 0) == contactPass && near(v->m_Position))
                    MapNode(v, *tree, nodes);
    }
    // Maps v onto its nearest copy node within the tolerance, unless that one is taken.
    void MapNode(CVertexData* v, ANNTree& tree, const std::vector<CVertexData*>& nodes) {
        int index = -1;
        double d2 = DBL_MAX;
        if (ANNTtool::AnnSearchKNearest(&tree, v->m_Position, 1, &index, &d2) != 1 ||
            !(kNodeTolerance > d2))
            return;
        CVertexData* c = nodes[static_cast<size_t>(index)];
        // The node takes the copy's position: both sides of the contact map onto the copy,
        // and only so do they share the node exactly (the clean-up snapped it onto the
        // nearest combined node, which may be its own body's mesh of the contact, a few
        // micrometres off the copy's).
        if (toSurface_.emplace(c, v).second) {
            toCombined_.emplace(v, c);
            v->m_Position = c->m_Position;
        }
    }
    CVertexData* CombinedOf(CVertexData* v) const {
        const auto it = toCombined_.find(v);
        return it == toCombined_.end() ? nullptr : it->second;
    }
    CVertexData* SurfaceOf(CVertexData* c) const {
        const auto it = toSurface_.find(c);
        return it == toSurface_.end() ? nullptr : it->second;
    }

    // The combined mesh holds every body's own mesh of a contact, and those need not match.
    // Both sides of a contact take one copy (ContactCopy), so that they end conformal: the
    // other body's copy, or the surface's own one.
    // Taken from the group's index by tag, in the combined order: each body pays for its
    // copy, not for the whole group's mesh.
    void CollectOtherTagged() {
        for (size_t i : PositionsOfTags(g_, copyTags_))
            otherTagged_.Insert(g_.combined->m_FaceArray[i]);
    }

    // \name Host geometry
    // The other body's face that the point (millimetres) lies on within kFaceTolerance;
    // null when none.
    IForgeFace* OtherFaceUnder(const Vec3f& p) const {
        const std::array<double, 3> h = ToHost(p);
        for (IForgeFace* face : otherTree_->Meeting(h.data(), h.data())) {
            double d = 0.0;
            if (FaceDistance(face, h, d) && d <= kFaceTolerance) return face;
        }
        return nullptr;
    }
    // The other faces whose boxes meet F's (host box, metres).
    std::vector<IForgeFace*> OtherFacesNear(const CTriangleData* f) const {
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> h = ToHost(f->m_Vertex[k]->m_Position);
            for (int c = 0; c < 3; ++c)
                lo[c] = std::min(lo[c], h[c]), hi[c] = std::max(hi[c], h[c]);
        }
        return otherTree_->Meeting(lo, hi);
    }
    // True when the point lies within kFaceTolerance of an other face whose box meets F's.
    bool OnOtherFaceNear(const CTriangleData* f, const Vec3f& p) const {
        const std::array<double, 3> h = ToHost(p);
        for (IForgeFace* face : OtherFacesNear(f)) {
            double d = 0.0;
            if (FaceDistance(face, h, d) && d <= kFaceTolerance) return true;
        }
        return false;
    }
    IForgeFace* OwnFace(int tag) const {
        const auto it = ownFaces_.find(tag);
        return it == ownFaces_.end() ? nullptr : it->second.p();
    }
    // The point moved onto F's own host face by closest point; false when it cannot be.
    bool ProjectOnOwnFace(const CTriangleData* f, const Vec3f& p, Vec3f& out) const {
        IForgeFace* own = OwnFace(f->m_CadFaceTag);
        double d = 0.0, c[3];
        if (own == nullptr || !FaceDistance(own, ToHost(p), d, c)) return false;
        out = Vec3f(c[0], c[1], c[2]) / kToMetres;
        return true;
    }
    bool Inner(const CVertexData* c) const { return copyBorder_.count(c) == 0; }

    // \name 5. Overlap test
    bool Overlaps(CTriangleData* f) const {
        CVertexData* mapped[3];
        int count = 0, single = -1, unmapped = -1;
        for (int j = 0; j < 3; ++j) {
            mapped[j] = CombinedOf(f->m_Vertex[j]);
            if (mapped[j] != nullptr)
                ++count, single = j;
            else
                unmapped = j;
        }
        auto projectedOnOther = [&](const Vec3f& sample) {
            Vec3f p;
            return ProjectOnOwnFace(f, sample, p) && OnOtherFaceNear(f, p);
        };
        auto onOther = [&](int j) { return OtherFaceUnder(f->m_Vertex[j]->m_Position) != nullptr; };
        // Every test below but the inner-node one looks for an other face near F's box: a face
        // far from all of them (most of a large face under a small body) needs no host call.
        const bool near = !OtherFacesNear(f).empty();
        switch (count) {
            case 0: {
                if (!near) return false;
                for (int j = 0; j < 3; ++j)
                    if (onOther(j)) return true;
                if (projectedOnOther(Centroid(f))) return true;
                for (int j = 0; j < 3; ++j)
                    if (projectedOnOther(TowardsOppositeEdge(f, j, 0.1))) return true;
                return false;
            }
            case 1: {
                if (Inner(mapped[single])) return true;
                if (!near) return false;
                if (onOther((single + 1) % 3) || onOther((single + 2) % 3)) return true;
                return projectedOnOther(TowardsOppositeEdge(f, single, 0.1));
            }
            case 2: {
                for (int j = 0; j < 3; ++j)
                    if (mapped[j] != nullptr && Inner(mapped[j])) return true;
                if (!near) return false;
                if (onOther(unmapped)) return true;
                return projectedOnOther(TowardsOppositeEdge(f, unmapped, 0.9));
            }
            default: {
                for (CVertexData* c : mapped)
                    if (Inner(c)) return true;
                return near && OnOtherFaceNear(f, CentreOnOwnFace(f));
            }
        }
    }
    // The centroid moved onto F's own host face: along the nearer ray hit, else by closest
    // point; the centroid itself without an own face.
    Vec3f CentreOnOwnFace(const CTriangleData* f) const {
        const Vec3f centre = Centroid(f);
        IForgeFace* own = OwnFace(f->m_CadFaceTag);
        if (own == nullptr) return centre;
        double distance = 0.0;
        Vec3f hit;
        if (RayDistance(g_.math.p(), own, centre, f->m_Normal, distance, hit)) return hit;
        Vec3f projected;
        return ProjectOnOwnFace(f, centre, projected) ? projected : centre;
    }
    void FindOverlaps() {
        for (CTriangleData* f : s_->m_FaceArray)
            if (ownIds_.count(f->m_CadFaceTag) != 0 && Overlaps(f)) overlap_.Insert(f);
    }

    // \name 6. Twins
    // +1 when CF's nodes, mapped into the surface, run as F's; -1 when they run against
    // them; 0 when CF is no twin of F.
    int TwinOrientation(const CTriangleData* cf, const CTriangleData* f) const {
        CVertexData* m[3];
        for (int k = 0; k < 3; ++k) {
            m[k] = SurfaceOf(cf->m_Vertex[k]);
            if (m[k] == nullptr || std::find(f->m_Vertex, f->m_Vertex + 3, m[k]) == f->m_Vertex + 3)
                return 0;
        }
        CVertexData* const* n = f->m_Vertex;
        for (int k = 0; k < 3; ++k) {
            CVertexData* a = m[k];
            CVertexData* b = m[(k + 1) % 3];
            for (int i = 0; i < 3; ++i) {
                if (a == n[i] && b == n[(i + 1) % 3]) return 1;
                if (a == n[(i + 1) % 3] && b == n[i]) return -1;
            }
        }
        return 0;
    }
    void FindTwins() {
        const int total = g_.centroidTree ? ANNTtool::GetPointCount(g_.centroidTree) : 0;
        std::vector<int> indices;
        std::vector<double> d2;
        for (CTriangleData* f : overlap_.Items()) {
            // Every combined face whose centroid is close enough, but only a face of the copy
            // that both sides take (the other-tagged set) is a twin: the combined mesh also
            // holds this body's own copy of the contact, and a face kept for matching that
            // one would stay under the added copy, covered twice.
            const int n = total == 0
                              ? 0
                              : ANNTtool::AnnSearchClosePt(g_.centroidTree, Centroid(f),
                                                           kNodeTolerance, 0, nullptr, nullptr);
            const int k = std::min(std::max(n, 1), total);
            indices.assign(static_cast<size_t>(k), -1);
            d2.assign(static_cast<size_t>(k), DBL_MAX);
            if (k > 0)
                ANNTtool::AnnSearchKNearest(g_.centroidTree, Centroid(f), k, indices.data(),
                                            d2.data());
            CTriangleData* twin = nullptr;
            int orientation = 0;
            for (int i = 0; i < k; ++i) {
                if (indices[i] < 0 || !(kNodeTolerance > d2[i])) continue;
                CTriangleData* cf =
                    g_.combined->m_FaceArray[g_.centroidFaces[static_cast<size_t>(indices[i])]];
                if (!otherTagged_.Contains(cf)) continue;
                const int o = TwinOrientation(cf, f);
                if (o == 0) continue;
                twin = cf, orientation = o;
                break;
            }
            if (twin != nullptr && orientation > 0) {
                sameSet_.Insert(twin);
                keep_.Insert(f);
            } else if (twin != nullptr) {
                oppositeSet_.Insert(twin);
                removal_.Insert(f);
            } else {
                removal_.Insert(f);
            }
        }
    }

    // \name 8. Orientation of the added faces, by one flood over the other-tagged region
    // The twins know their order: a same-oriented twin keeps its own, an opposite one is
    // reversed. A breadth-first flood from all of them across the region's edges carries the
    // order on, so that each face takes the order of its nearest twin and stays consistent
    // with its neighbours: one pass over the region, not one flood per added face.
    void OrientCopy() {
        std::deque<CTriangleData*> queue;
        for (CTriangleData* t : sameSet_.Items())
            if (reversed_.emplace(t, false).second) queue.push_back(t);
        for (CTriangleData* t : oppositeSet_.Items())
            if (reversed_.emplace(t, true).second) queue.push_back(t);
        while (!queue.empty()) {
            CTriangleData* r = queue.front();
            queue.pop_front();
            const bool rReversed = reversed_.at(r);
            for (CEdgeData* e : r->m_Edge) {
                if (e == nullptr) continue;
                const bool rForward = RunsForward(r, e);
                for (CTriangleData* g : e->m_FaceArray) {
                    if (g == r || !otherTagged_.Contains(g) || reversed_.count(g) != 0) continue;
                    // Neighbours agree when they run their common edge in opposite directions.
                    const bool agree = RunsForward(g, e) != rForward;
                    reversed_.emplace(g, agree ? rReversed : !rReversed);
                    queue.push_back(g);
                }
            }
        }
    }
    // True when F runs from e's first node to its second.
    static bool RunsForward(const CTriangleData* f, const CEdgeData* e) {
        for (int k = 0; k < 3; ++k)
            if (f->m_Vertex[k] == e->m_Vertex[0]) return f->m_Vertex[(k + 1) % 3] == e->m_Vertex[1];
        return false;
    }
    // True when the added face takes CF's nodes in reversed order. A face no twin reaches: a
    // copy of another body faces the other way, the surface's own does not.
    bool Reversed(const CTriangleData* cf) const {
        const auto it = reversed_.find(cf);
        if (it != reversed_.end()) return it->second;
        return ownFaces_.count(cf->m_CadFaceTag) == 0;
    }

    // \name 9. Added faces
    CVertexData* SurfaceNodeFor(CVertexData* c) {
        if (CVertexData* v = SurfaceOf(c)) return v;
        const auto it = created_.find(c);
        if (it != created_.end()) return it->second;
        auto* v = new CVertexData(c->m_Position);
        created_.emplace(c, v);
        return v;
    }
    CTriangleData* AddedFace(CTriangleData* cf, bool reversed) {
        auto* t = new CTriangleData;
        for (int k = 0; k < 3; ++k)
            t->m_Vertex[k] = SurfaceNodeFor(cf->m_Vertex[reversed ? 2 - k : k]);
        const Vec3f& p = t->m_Vertex[0]->m_Position;
        const Vec3f& q = t->m_Vertex[1]->m_Position;
        const Vec3f& r = t->m_Vertex[2]->m_Position;
        g_.worker->CalculateTriangleNormal(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z,
                                           t->m_Normal.x, t->m_Normal.y, t->m_Normal.z);
        t->m_BodyIndex = s_->m_HostBodyIndex + 1;
        auto* pairs = static_cast<GHashTable*>(
            g_hash_table_lookup(g_.record->FaceTable, GINT_TO_POINTER(cf->m_CadFaceTag)));
        if (pairs != nullptr) {
            // The pair of this body; the sets are small, so the lowest face id decides ties.
            int face = -1;
            GHashTableIter it;
            gpointer pair;
            g_hash_table_iter_init(&it, pairs);
            while (g_hash_table_iter_next(&it, &pair, nullptr)) {
                const auto* c = static_cast<const FaceCoincidence*>(pair);
                if (c->Body == hostId_ && (face < 0 || c->Face < face)) face = c->Face;
            }
            t->m_CadFaceTag = face;
            t->m_Flag = 0;
        }
        return t;
    }

    // \name 10. Seams
    std::vector<CEdgeData*> BorderEdges() const {
        std::vector<CEdgeData*> out;
        std::unordered_set<CEdgeData*> seen;
        for (CTriangleData* f : removal_.Items())
            for (CEdgeData* e : f->m_Edge) {
                if (e == nullptr || !seen.insert(e).second) continue;
                for (CTriangleData* g : e->m_FaceArray)
                    if (!removal_.Contains(g)) {
                        out.push_back(e);
                        break;
                    }
            }
        return out;
    }
    // True when the point lies on an other face and within kEdgeTolerance of one of its edges.
    bool OnOtherFaceEdge(const Vec3f& p) const {
        IForgeFace* face = OtherFaceUnder(p);
        if (face == nullptr) return false;
        const std::array<double, 3> h = ToHost(p);
        for (const auto& edge : host_entities::EdgesOf(face)) {
            double r[4];
            if (edge->GetClosestPoint(h.data(), r) != S_OK) continue;
            const double d =
                std::sqrt((r[0] - h[0]) * (r[0] - h[0]) + (r[1] - h[1]) * (r[1] - h[1]) +
                          (r[2] - h[2]) * (r[2] - h[2]));
            if (d <= kEdgeTolerance) return true;
        }
        return false;
    }
    void CorrectSeams() {
        // 1. Unmapped seam nodes on another body's face edge take their fans along.
        std::vector<CVertexData*> fans;
        std::unordered_set<CVertexData*> tested;
        for (CEdgeData* e : BorderEdges())
            for (CVertexData* v : e->m_Vertex)
                if (CombinedOf(v) == nullptr && tested.insert(v).second &&
                    OnOtherFaceEdge(v->m_Position))
                    fans.push_back(v);
        for (CVertexData* v : fans)
            for (CEdgeData* e : v->m_EdgeArray)
                for (CTriangleData* f : e->m_FaceArray) removal_.Insert(f);
        // 2. A seam edge between mapped nodes that the combined mesh does not join goes too.
        for (CEdgeData* e : BorderEdges()) {
            CVertexData* a = CombinedOf(e->m_Vertex[0]);
            CVertexData* b = CombinedOf(e->m_Vertex[1]);
            if (a == nullptr || b == nullptr || EdgeBetween(a, b) != nullptr) continue;
            const std::vector<CTriangleData*> faces = e->m_FaceArray;
            for (CTriangleData* f : faces) removal_.Insert(f);
        }
    }

    // \name 11. Open edges, by node pair
    using NodePair = std::pair<CVertexData*, CVertexData*>;
    static NodePair Key(CVertexData* a, CVertexData* b) {
        return std::less<CVertexData*>()(a, b) ? NodePair(a, b) : NodePair(b, a);
    }
    void AddOpen(CVertexData* a, CVertexData* b) {
        if (a == nullptr || b == nullptr || a == b) return;
        if (openKeys_.insert(Key(a, b)).second) open_.push_back(Key(a, b));
    }
    void CollectOpenEdges() {
        // 1. The surface's border of the removal and keep sets.
        std::unordered_set<CEdgeData*> seen;
        for (const FaceSet* set : {&removal_, &keep_})
            for (CTriangleData* f : set->Items())
                for (CEdgeData* e : f->m_Edge) {
                    if (e == nullptr || !seen.insert(e).second) continue;
                    for (CTriangleData* g : e->m_FaceArray)
                        if (!removal_.Contains(g) && !keep_.Contains(g)) {
                            AddOpen(e->m_Vertex[0], e->m_Vertex[1]);
                            break;
                        }
                }
        // 2.-3. The combined border of what is added and kept, matched against it.
        std::unordered_set<CEdgeData*> combinedSeen;
        for (const FaceSet* set : {&addition_, &sameSet_})
            for (CTriangleData* cf : set->Items())
                for (CEdgeData* e : cf->m_Edge) {
                    if (e == nullptr || !combinedSeen.insert(e).second) continue;
                    bool border = e->m_FaceArray.size() < 2;
                    for (CTriangleData* g : e->m_FaceArray)
                        if (!addition_.Contains(g) && !sameSet_.Contains(g)) border = true;
                    if (border) MatchCombinedBorder(e);
                }
    }
    void MatchCombinedBorder(CEdgeData* e) {
        CVertexData* a = SurfaceOf(e->m_Vertex[0]);
        CVertexData* b = SurfaceOf(e->m_Vertex[1]);
        if (a != nullptr && b != nullptr) {
            if (EdgeBetween(a, b) != nullptr) {
                // A seam closed on both sides is no longer open; an inner edge stays as it is.
                if (openKeys_.erase(Key(a, b)) != 0)
                    open_.erase(std::find(open_.begin(), open_.end(), Key(a, b)));
                return;
            }
            AddOpen(a, b);
            return;
        }
        auto created = [&](CVertexData* c, CVertexData* mapped) {
            if (mapped != nullptr) return mapped;
            const auto it = created_.find(c);
            return it == created_.end() ? nullptr : it->second;
        };
        AddOpen(created(e->m_Vertex[0], a), created(e->m_Vertex[1], b));
    }

    // \name 13.-14. Holes and tags
    void FillHoles() {
        std::vector<CEdgeData*> edges;
        for (const NodePair& p : open_)
            if (CEdgeData* e = EdgeBetween(p.first, p.second)) edges.push_back(e);
        if (edges.empty()) return;
        double target = m_DataSurfaceTool.CalculateEverageEdgeLength(s_);
        if (target == 0.0) {
            Vec3f hi, lo;
            m_DataSurfaceTool.FindMinMax(hi, lo, s_);
            target = 0.03 * hi.distance(lo);
        }
        for (CEdgeData* e : edges) e->m_Flag = 0;
        CDataProjectDFS_Algorithm holes;
        GSList* filled = nullptr;
        // The seams are the repair's own: one left open would leave the body's shell open, a
        // fault the user cannot mend, so the filler cuts on without asking.
        holes.FillHolesThrough(edges, s_, filled, false);
        if (filled == nullptr) {
            s_->HastableUpdataVector(nullptr);
            return;
        }
        // The patch remeshing leaves the vectors in step with the face set, the fills among
        // them, whether it succeeds or not.
        holes.RefineFillHoleWithAdaptiveMeshTool(s_, filled, target);
        g_slist_free(filled);
    }
    // A filled face takes the removed face nearest to its centre. The distance is the host's
    // closest point, not a ray along the normal: on a flat face the centre lies in the face's
    // own plane, where a ray meets the face at distance 0 both ways and decides nothing.
    void TagFilledFaces() {
        if (removedTags_.empty()) return;
        for (CTriangleData* f : s_->m_FaceArray) {
            if (f->m_CadFaceTag != -1) continue;
            int best = -1;
            double bestDistance = DBL_MAX;
            const std::array<double, 3> centre = ToHost(Centroid(f));
            for (int tag : removedTags_) {
                double d = 0.0;
                if (FaceDistance(OwnFace(tag), centre, d) && d < bestDistance)
                    best = tag, bestDistance = d;
            }
            if (best < 0) continue;
            f->m_CadFaceTag = best;
            f->m_BodyIndex = s_->m_HostBodyIndex + 1;
        }
    }

    // \name 15. Rim
    // The surface's own nodes left beside the copy's border (a node a few micrometres off
    // the footprint of a block) make needle triangles there. Each free node of a thin
    // triangle on a repaired face moves (MoveFreeNode), back onto its host face, when that
    // widens the ring's smallest angle without turning a triangle over. The copy's
    // nodes, the nodes on CAD edges and open borders stay where they are: both bodies keep
    // sharing the contact node for node.
    static double SmallestAngle(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        auto angle = [](const Vec3f& p, const Vec3f& q, const Vec3f& r) {
            const Vec3f u = q - p, v = r - p;
            return std::atan2(u.cross(v).length(), u.dot(v));
        };
        return std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)}) * 180.0 / M_PI;
    }
    static Vec3f Position(const CTriangleData* f, int k, const CVertexData* moved,
                          const Vec3f& at) {
        return f->m_Vertex[k] == moved ? at : f->m_Vertex[k]->m_Position;
    }
    static Vec3f AreaNormal(const CTriangleData* f, const CVertexData* moved, const Vec3f& at) {
        const Vec3f p = Position(f, 0, moved, at);
        return (Position(f, 1, moved, at) - p).cross(Position(f, 2, moved, at) - p);
    }
    static double RingAngle(const std::vector<CTriangleData*>& ring, const CVertexData* moved,
                            const Vec3f& at) {
        double smallest = 180.0;
        for (const CTriangleData* f : ring)
            smallest = std::min(smallest,
                                SmallestAngle(Position(f, 0, moved, at), Position(f, 1, moved, at),
                                              Position(f, 2, moved, at)));
        return smallest;
    }
    void SmoothRim() {
        if (removedTags_.empty()) return;
        // Rings only of the nodes that may move: those of the filled and the repaired faces
        // (no pass changes a tag), each ring whole and in face order.
        std::unordered_map<CVertexData*, std::vector<CTriangleData*>> rings;
        for (CTriangleData* f : s_->m_FaceArray)
            if (f->m_CadFaceTag == -1 || Repaired(f))
                for (CVertexData* v : f->m_Vertex) rings.try_emplace(v);
        for (CTriangleData* f : s_->m_FaceArray)
            for (CVertexData* v : f->m_Vertex) {
                const auto ring = rings.find(v);
                if (ring != rings.end()) ring->second.push_back(f);
            }
        const std::unordered_set<const CVertexData*> fixed = FixedNodes();
        for (int pass = 0; pass < kRimPasses; ++pass) {
            std::vector<std::pair<CVertexData*, int>> candidates;
            std::unordered_set<CVertexData*> seen;
            for (CTriangleData* f : s_->m_FaceArray) {
                if ((f->m_CadFaceTag != -1 && !Repaired(f)) || !Thin(f)) continue;
                for (int k = 0; k < 3; ++k) {
                    CVertexData* v = f->m_Vertex[k];
                    const int tag = seen.insert(v).second ? FreeNodeFace(v, rings[v], fixed) : -1;
                    if (tag != -1) candidates.emplace_back(v, tag);
                }
            }
            if (candidates.empty()) return;
            bool moved = false;
            for (const auto& c : candidates)
                moved |= MoveFreeNode(c.first, c.second, rings[c.first]);
            if (!moved) return;
        }
    }
    // The thin triangles of the rim change their connectivity: an edge swap (the diagonal of
    // two triangles of one face turns) or an edge collapse (a free node goes into a
    // neighbour), whichever widens the smallest angle of the triangles it changes most. The
    // faces of the copy keep their edges and nodes (the other side of the contact shares
    // them); an edge between two faces (a CAD edge) never turns; a node on a CAD edge, on an
    // open border or of the copy never goes. No node moves, so every node stays on its face.
    struct PairHash {
        size_t operator()(const NodePair& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    // The connectivity around the thin triangles of one pass: the faces of every node of a
    // thin triangle, by node and by node pair (complete for pairs with such a node).
    struct Topology {
        std::unordered_map<NodePair, std::vector<CTriangleData*>, PairHash> pairs;
        std::unordered_map<CVertexData*, std::vector<CTriangleData*>> rings;
        std::unordered_set<const CTriangleData*> doomed;
        std::unordered_set<const CVertexData*> dirty;  // changed in this pass
    };
    void ImproveRim() {
        if (removedTags_.empty()) return;
        std::unordered_set<const CTriangleData*> fixedFaces(copyFaces_.begin(), copyFaces_.end());
        for (CTriangleData* f : keep_.Items()) fixedFaces.insert(f);
        const std::unordered_set<const CVertexData*> fixed = FixedNodes();
        // The faces that may change: on a repaired face and not of the copy. Neither tags nor
        // the face array change in the passes, so the scan for them is made once.
        std::vector<CTriangleData*> open;
        for (CTriangleData* f : s_->m_FaceArray)
            if (Repaired(f) && fixedFaces.count(f) == 0) open.push_back(f);
        // The faces a pass's topology can hold: those with a node of an open face. A pass
        // changes only faces of its topology, and only onto nodes of open faces (a swap's
        // partner is open too), so the other faces never change and never come to share such
        // a node. Found once, in face order, so that each pass scans them alone.
        corvane::PointerSet openNodes(3 * open.size());
        for (CTriangleData* f : open)
            for (int k = 0; k < 3; ++k) openNodes.Insert(f->m_Vertex[k]);
        std::vector<CTriangleData*> reach;
        for (CTriangleData* f : s_->m_FaceArray)
            if (std::any_of(f->m_Vertex, f->m_Vertex + 3,
                            [&](const CVertexData* v) { return openNodes.Contains(v); }))
                reach.push_back(f);
        Topology t;
        bool changed = false;
        for (int pass = 0; pass < kRimPasses * 4; ++pass) {
            std::vector<CTriangleData*> thin;
            for (CTriangleData* f : open)
                if (t.doomed.count(f) == 0 && Thin(f)) thin.push_back(f);
            if (thin.empty()) break;
            // The nodes of thin triangles are looked up in an open-addressing set.
            corvane::PointerSet around(3 * thin.size());
            for (CTriangleData* f : thin)
                for (int k = 0; k < 3; ++k) around.Insert(f->m_Vertex[k]);
            t.pairs.clear(), t.rings.clear(), t.dirty.clear();
            FillTopology(reach, around, t);
            assert(SameAsFromEveryFace(t, around));
            bool any = false;
            for (CTriangleData* f : thin) {
                if (t.doomed.count(f) != 0 ||
                    std::any_of(f->m_Vertex, f->m_Vertex + 3,
                                [&](const CVertexData* v) { return t.dirty.count(v) != 0; }))
                    continue;
                // The best change among the swaps of F's edges and the collapses along them.
                double bestGain = kRimSwapGain;
                int bestEdge = -1;
                bool bestCollapse = false, bestForward = false;
                for (int k = 0; k < 3; ++k) {
                    const double swap = SwapGain(f, k, t, fixedFaces);
                    if (swap > bestGain) bestGain = swap, bestEdge = k, bestCollapse = false;
                    for (const bool forward : {true, false}) {
                        const double collapse = CollapseGain(f, k, forward, t, fixed);
                        if (collapse > bestGain)
                            bestGain = collapse, bestEdge = k, bestCollapse = true,
                            bestForward = forward;
                    }
                }
                if (bestEdge < 0) continue;
                if (bestCollapse) {
                    Collapse(f, bestEdge, bestForward, t);
                } else {
                    Swap(f, bestEdge, t);
                }
                any = changed = true;
            }
            if (!any) break;
        }
        if (!changed) return;
        // The passes change nodes of faces, not which faces there are: the face set is still
        // the vector's, as the filling left it.
        m_DataSurfaceTool.RemoveAllRelation(s_);
        if (s_->m_FaceTable == nullptr ||
            g_hash_table_size(s_->m_FaceTable) != s_->m_FaceArray.size())
            s_->UpdateHashTable(nullptr);
        if (t.doomed.empty()) {
            m_DataSurfaceTool.BuildRelationship(false, s_, false);
            return;
        }
        std::vector<CTriangleData*> doomed;
        for (CTriangleData* f : s_->m_FaceArray)
            if (t.doomed.count(f) != 0) doomed.push_back(f);
        fcx_cleanup::DeleteFacesAndRebuild(s_, doomed);
    }
    // The pairs and rings of the faces that have a node in `around` and are not doomed, in
    // the order of `faces`.
    static void FillTopology(const std::vector<CTriangleData*>& faces,
                             const corvane::PointerSet& around, Topology& t) {
        for (CTriangleData* f : faces) {
            if (std::none_of(f->m_Vertex, f->m_Vertex + 3,
                             [&](const CVertexData* v) { return around.Contains(v); }) ||
                t.doomed.count(f) != 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                t.pairs[Key(f->m_Vertex[k], f->m_Vertex[(k + 1) % 3])].push_back(f);
                t.rings[f->m_Vertex[k]].push_back(f);
            }
        }
    }
    // Debug check of the faces within reach: the pass's topology is the one every face of
    // the surface gives.
    [[maybe_unused]] bool SameAsFromEveryFace(const Topology& t,
                                              const corvane::PointerSet& around) const {
        Topology all;
        all.doomed = t.doomed;
        FillTopology(s_->m_FaceArray, around, all);
        return all.pairs == t.pairs && all.rings == t.rings;
    }
    bool Repaired(const CTriangleData* f) const {
        return std::find(removedTags_.begin(), removedTags_.end(), f->m_CadFaceTag) !=
               removedTags_.end();
    }
    static double FaceAngle(const CTriangleData* f) {
        return SmallestAngle(f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                             f->m_Vertex[2]->m_Position);
    }
    // True when F's smallest angle is below kRimAngle. Most faces are far from thin: a corner
    // whose cosine lies clearly below that of the bound (its square under kNotThinCos2, a
    // margin of degrees over any rounding) cannot be the thin one, and the arc tangents of
    // FaceAngle are left for the faces that may be.
    static bool Thin(const CTriangleData* f) {
        bool maybe = false;
        for (int k = 0; k < 3 && !maybe; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            const Vec3f u = f->m_Vertex[(k + 1) % 3]->m_Position - p;
            const Vec3f v = f->m_Vertex[(k + 2) % 3]->m_Position - p;
            const double uu = u.lengthSquared(), vv = v.lengthSquared(), uv = u.dot(v);
            maybe = !(uu > 0.0 && vv > 0.0) || (uv > 0.0 && uv * uv > kNotThinCos2 * uu * vv);
        }
        return maybe && FaceAngle(f) < kRimAngle;
    }
    // The nodes that never move or go: those of the copy, mapped or created.
    std::unordered_set<const CVertexData*> FixedNodes() const {
        std::unordered_set<const CVertexData*> fixed;
        for (const auto& m : toCombined_) fixed.insert(m.first);
        for (const auto& c : created_) fixed.insert(c.second);
        return fixed;
    }
    // The face tag of a free node: one whose closed fan lies on one face and bends nowhere
    // (filled faces that found no face of their own, -1, count as that face); -1 for a node
    // of the copy, of a CAD edge or of an open border.
    static int FreeNodeFace(CVertexData* v, const std::vector<CTriangleData*>& ring,
                            const std::unordered_set<const CVertexData*>& fixed) {
        if (fixed.count(v) != 0 || ring.empty()) return -1;
        int tag = -1;
        std::unordered_set<const CVertexData*> neighbours;
        for (const CTriangleData* f : ring) {
            if (f->m_CadFaceTag != -1 && tag != -1 && f->m_CadFaceTag != tag) return -1;
            if (f->m_CadFaceTag != -1) tag = f->m_CadFaceTag;
            if (f->m_Normal.dot(ring.front()->m_Normal) < kRimFlat) return -1;
            for (int k = 0; k < 3; ++k)
                if (f->m_Vertex[k] != v) neighbours.insert(f->m_Vertex[k]);
        }
        // A closed fan has as many distinct neighbours as triangles.
        return neighbours.size() == ring.size() ? tag : -1;
    }
    // The other face on F's edge k (nodes k, k + 1) and its third node, when the edge joins
    // exactly two faces that run it consistently; false otherwise.
    static bool Across(CTriangleData* f, int k, const Topology& t, CTriangleData*& g,
                       CVertexData*& d) {
        CVertexData* a = f->m_Vertex[k];
        CVertexData* b = f->m_Vertex[(k + 1) % 3];
        const auto pair = t.pairs.find(Key(a, b));
        if (pair == t.pairs.end() || pair->second.size() != 2) return false;
        g = pair->second[0] == f ? pair->second[1] : pair->second[0];
        for (int m = 0; m < 3; ++m)
            if (g->m_Vertex[m] == b && g->m_Vertex[(m + 1) % 3] == a) {
                d = g->m_Vertex[(m + 2) % 3];
                return g != f && d != f->m_Vertex[(k + 2) % 3];
            }
        return false;
    }
    // The gain (degrees) of swapping F's edge k; 0 when the swap is not allowed.
    double SwapGain(CTriangleData* f, int k, const Topology& t,
                    const std::unordered_set<const CTriangleData*>& fixedFaces) const {
        CTriangleData* g = nullptr;
        CVertexData* d = nullptr;
        if (!Across(f, k, t, g, d) || fixedFaces.count(g) != 0 ||
            g->m_CadFaceTag != f->m_CadFaceTag || t.dirty.count(d) != 0)
            return 0.0;
        CVertexData* a = f->m_Vertex[k];
        CVertexData* b = f->m_Vertex[(k + 1) % 3];
        CVertexData* c = f->m_Vertex[(k + 2) % 3];
        if (t.pairs.count(Key(c, d)) != 0) return 0.0;
        const Vec3f &pa = a->m_Position, &pb = b->m_Position, &pc = c->m_Position,
                    &pd = d->m_Position;
        // Both halves on one smooth stretch of the face, and neither new triangle turned.
        const Vec3f nf = (pb - pa).cross(pc - pa), ng = (pa - pb).cross(pd - pb);
        if (nf.length() == 0.0 || ng.length() == 0.0 ||
            nf.dot(ng) < kRimSwapFlat * nf.length() * ng.length())
            return 0.0;
        const Vec3f n1 = (pd - pa).cross(pc - pa), n2 = (pb - pd).cross(pc - pd);
        if (n1.dot(nf) <= 0.0 || n1.dot(ng) <= 0.0 || n2.dot(nf) <= 0.0 || n2.dot(ng) <= 0.0)
            return 0.0;
        const double before = std::min(SmallestAngle(pa, pb, pc), SmallestAngle(pb, pa, pd));
        return std::min(SmallestAngle(pa, pd, pc), SmallestAngle(pd, pb, pc)) - before;
    }
    // f (a, b, c) and g (b, a, d) become (a, d, c) and (d, b, c).
    void Swap(CTriangleData* f, int k, Topology& t) {
        CTriangleData* g = nullptr;
        CVertexData* d = nullptr;
        Across(f, k, t, g, d);
        CVertexData* a = f->m_Vertex[k];
        CVertexData* b = f->m_Vertex[(k + 1) % 3];
        CVertexData* c = f->m_Vertex[(k + 2) % 3];
        f->m_Vertex[0] = a, f->m_Vertex[1] = d, f->m_Vertex[2] = c;
        g->m_Vertex[0] = d, g->m_Vertex[1] = b, g->m_Vertex[2] = c;
        UpdateNormal(f), UpdateNormal(g);
        t.dirty.insert({a, b, c, d});
    }
    // The gain (degrees) of collapsing F's edge k, node k into node k + 1 (`forward`) or
    // the other way; 0 when the collapse is not allowed. The going node must be free; the
    // faces of its fan, the two on the edge gone, keep their orientation; the two nodes share
    // no neighbour but the third nodes of those two faces.
    double CollapseGain(CTriangleData* f, int k, bool forward, const Topology& t,
                        const std::unordered_set<const CVertexData*>& fixed) const {
        CTriangleData* g = nullptr;
        CVertexData* d = nullptr;
        if (!Across(f, k, t, g, d)) return 0.0;
        CVertexData* p = f->m_Vertex[forward ? k : (k + 1) % 3];
        CVertexData* q = f->m_Vertex[forward ? (k + 1) % 3 : k];
        CVertexData* c = f->m_Vertex[(k + 2) % 3];
        const auto ring = t.rings.find(p);
        const auto other = t.rings.find(q);
        if (ring == t.rings.end() || other == t.rings.end() ||
            FreeNodeFace(p, ring->second, fixed) == -1 || t.dirty.count(q) != 0)
            return 0.0;
        std::unordered_set<const CVertexData*> aroundQ;
        for (const CTriangleData* h : other->second)
            for (const CVertexData* v : h->m_Vertex) aroundQ.insert(v);
        double before = 180.0, after = 180.0;
        for (const CTriangleData* h : ring->second) {
            before = std::min(before, FaceAngle(h));
            if (h == f || h == g) continue;
            Vec3f at[3];
            for (int m = 0; m < 3; ++m) {
                const CVertexData* v = h->m_Vertex[m];
                if (v != p && v != c && v != d && aroundQ.count(v) != 0) return 0.0;
                if (t.dirty.count(v) != 0) return 0.0;
                at[m] = (v == p ? q : v)->m_Position;
            }
            const Vec3f old = AreaNormal(h, nullptr, Vec3f());
            const Vec3f now = (at[1] - at[0]).cross(at[2] - at[0]);
            if (!(now.dot(old) > 0.0) || now.dot(h->m_Normal) <= 0.0) return 0.0;
            after = std::min(after, SmallestAngle(at[0], at[1], at[2]));
        }
        return after - before;
    }
    void Collapse(CTriangleData* f, int k, bool forward, Topology& t) {
        CTriangleData* g = nullptr;
        CVertexData* d = nullptr;
        Across(f, k, t, g, d);
        CVertexData* p = f->m_Vertex[forward ? k : (k + 1) % 3];
        CVertexData* q = f->m_Vertex[forward ? (k + 1) % 3 : k];
        t.doomed.insert({f, g});
        for (CTriangleData* h : t.rings.at(p)) {
            for (CVertexData* v : h->m_Vertex) t.dirty.insert(v);
            if (h == f || h == g) continue;
            for (CVertexData*& v : h->m_Vertex)
                if (v == p) v = q;
            UpdateNormal(h);
        }
        t.dirty.insert(q);
    }
    void UpdateNormal(CTriangleData* f) const {
        // The unit normal of the node order.
        const Vec3f& p = f->m_Vertex[0]->m_Position;
        const Vec3f& q = f->m_Vertex[1]->m_Position;
        const Vec3f& r = f->m_Vertex[2]->m_Position;
        g_.worker->CalculateTriangleNormal(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z,
                                           f->m_Normal.x, f->m_Normal.y, f->m_Normal.z);
    }
    // Moves a free node where its ring's smallest angle is widest among: the middle of the
    // ring, and for each thin triangle of the ring the apex that makes it equilateral over
    // its other edge, each whole or half way; the place goes back onto the host face. False
    // when no place widens the ring without turning a triangle over.
    bool MoveFreeNode(CVertexData* v, int tag, const std::vector<CTriangleData*>& ring) {
        Vec3f sum(0, 0, 0);
        int count = 0;
        std::vector<Vec3f> places;
        for (const CTriangleData* f : ring) {
            int j = 0;
            while (j < 3 && f->m_Vertex[j] != v) ++j;
            if (j == 3) continue;
            const Vec3f& p = f->m_Vertex[(j + 1) % 3]->m_Position;
            const Vec3f& q = f->m_Vertex[(j + 2) % 3]->m_Position;
            sum = sum + p + q, count += 2;
            if (!Thin(f)) continue;
            // In the triangle's plane, across p..q on v's side.
            const Vec3f normal = (p - v->m_Position).cross(q - v->m_Position);
            Vec3f across = normal.cross(q - p);
            const double length = across.length();
            if (length == 0.0) continue;
            across = across / length;
            const Vec3f mid = (p + q) / 2.0;
            if (across.dot(v->m_Position - mid) < 0.0) across = -across;
            places.push_back(mid + across * (std::sqrt(3.0) / 2.0 * p.distance(q)));
        }
        if (count == 0) return false;
        places.push_back(sum / count);
        const double now = RingAngle(ring, v, v->m_Position);
        double best = now;
        Vec3f target = v->m_Position;
        for (const Vec3f& place : places)
            for (const double share : {1.0, 0.5}) {
                const Vec3f at = v->m_Position + (place - v->m_Position) * share;
                const double angle = RingAngle(ring, v, at);
                if (angle > best && !TurnsOver(ring, v, at)) best = angle, target = at;
            }
        if (!(best > now)) return false;
        // Back onto the host face, and checked again there.
        IForgeFace* own = OwnFace(tag);
        double d = 0.0, c[3];
        if (own == nullptr || !FaceDistance(own, ToHost(target), d, c)) return false;
        target = Vec3f(c[0], c[1], c[2]) / kToMetres;
        if (RingAngle(ring, v, target) <= now || TurnsOver(ring, v, target)) return false;
        v->m_Position = target;
        for (CTriangleData* f : ring) UpdateNormal(f);
        return true;
    }
    static bool TurnsOver(const std::vector<CTriangleData*>& ring, const CVertexData* v,
                          const Vec3f& at) {
        for (const CTriangleData* f : ring)
            if (AreaNormal(f, v, at).dot(AreaNormal(f, v, v->m_Position)) <= 0.0) return true;
        return false;
    }

    const GroupData& g_;
    CSurfaceData* s_;
    CComPtr<IForgeBody> body_;
    LONG hostId_ = 0;
    std::map<LONG, CComPtr<IForgeFace>> ownFaces_;
    std::unordered_set<int> ownIds_;
    std::set<int> otherIds_, copyTags_;
    std::unique_ptr<FaceBoxTree> otherTree_;
    std::unordered_map<CVertexData*, CVertexData*> toCombined_, toSurface_, created_;
    std::unordered_map<const CTriangleData*, bool> reversed_;
    std::vector<CTriangleData*> copyFaces_;  // the added faces  // other-tagged face -> order
    std::unordered_set<const CVertexData*> copyBorder_;
    FaceSet overlap_, keep_, removal_;
    FaceSet otherTagged_, sameSet_, oppositeSet_, addition_;
    std::vector<NodePair> open_;
    std::set<NodePair> openKeys_;
    std::vector<int> removedTags_;
};

}  // namespace

namespace fcx_overlap {

GroupRepair::GroupRepair(COCCGeometry& worker, int groupId, GHashTable* groupBodies,
                         CSurfaceData* combined)
    : group_(groupId) {
    // 1. Nothing to repair before the coincidences are known.
    if (BodyEntityTables == nullptr || combined == nullptr || combined->m_FaceArray.empty()) return;
    auto group = std::make_unique<GroupData>();
    group->combined = combined;
    group->worker = &worker;
    group->record = static_cast<const BodyEntityTableRecord*>(
        g_hash_table_lookup(BodyEntityTables, GINT_TO_POINTER(groupId + 1)));
    if (group->record == nullptr || group->record->FaceTable == nullptr) return;
    if (combined->m_FaceArray.front()->m_Edge[0] == nullptr)
        m_DataSurfaceTool.BuildRelationship(true, combined, false);

    // 2. The group's host faces by host id.
    if (groupBodies != nullptr)
        for (IForgeBody* body : host_entities::BodiesOf(groupBodies))
            for (const auto& face : host_entities::FacesOf(body)) {
                group->groupFaces.emplace(NumberOf(face.p()), face);
                group->faceBody.emplace(NumberOf(face.p()), NumberOf(body));
            }
    if (ForgeHostApplication != nullptr) ForgeHostApplication->GetMathUtility(&group->math);

    // 3. The areas of the combined faces by tag and the centroid tree. A twin is only ever a
    // face of a copy, so the tree holds only the faces of the copies the coincidences name:
    // the nearest of those within the tolerance come in the order they come among all faces,
    // at the cost of the contacts, not of every body's mesh.
    group->tagArea = AreaByFaceTag(*combined);
    for (size_t i = 0; i < combined->m_FaceArray.size(); ++i)
        if (const int tag = combined->m_FaceArray[i]->m_CadFaceTag; tag != -1)
            group->tagFaces[tag].push_back(i);
    std::vector<Vec3f> centroids;
    for (size_t i : CopyFacePositions(*group)) {
        group->centroidFaces.push_back(i);
        centroids.push_back(Centroid(combined->m_FaceArray[i]));
    }
    if (!centroids.empty()) group->centroidTree = ANNTtool::MakeAnnTool(centroids);
    gts_bbox_class();  // the class is registered once, before the threads meet it
    data_ = std::move(group);
}

GroupRepair::~GroupRepair() {
    if (data_ != nullptr && data_->centroidTree != nullptr)
        ANNTtool::DestroyANNkdtree(data_->centroidTree);
}

bool GroupRepair::Takes(const CSurfaceData* s) const {
    return s != nullptr && s->m_GroupNumber == group_ && s->m_HostBodyIndex != -1 &&
           s->m_bVisible != 0;
}

void GroupRepair::Repair(CSurfaceData* s) const {
    // A body outside the host's array has nothing to repair against.
    if (data_ == nullptr || !Takes(s) || s->m_HostBodyIndex < 0 ||
        s->m_HostBodyIndex >= ForgecadBodyTable[1].GetSize())
        return;
    CComPtr<IForgeBody> body = ForgecadBodyTable[1][s->m_HostBodyIndex];
    if (!body) return;
    // Surfaces are repaired side by side: none drives the process's bar, so the lines come
    // out the same at any thread count.
    hostview::ProgressMute mute;
    try {
        SurfaceRepair(*data_, s, body).Run();
    } catch (...) {
        // Memory or host failures end this surface's repair; the others go on.
    }
}

}  // namespace fcx_overlap

void COCCGeometry::RepairOverlapBetweenSurfaces(int groupId, GHashTable* groupBodies,
                                                CArray<CSurfaceData*>& objects,
                                                CSurfaceData* combined) {
    const fcx_overlap::GroupRepair repair(*this, groupId, groupBodies, combined);
    if (!repair.Active()) return;
    std::vector<CSurfaceData*> work;
    for (int i = 0; i < objects.GetSize(); ++i)
        if (repair.Takes(objects[i])) work.push_back(objects[i]);

    // One surface per task, side by side within the job's thread budget, the largest first so
    // that a large body does not start last.
    std::stable_sort(work.begin(), work.end(), [](const CSurfaceData* a, const CSurfaceData* b) {
        return a->m_FaceArray.size() > b->m_FaceArray.size();
    });
    RunSideBySide(static_cast<unsigned int>(work.size()),
                  [&](unsigned int i) { repair.Repair(work[i]); });
}
