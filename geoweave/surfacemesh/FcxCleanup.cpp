// Clean-up of the per-body mesher results of one body group: snapping onto the group's combined
// mesh, faces of collapsed edges, sliver triangles, and the host's face-tag renumbering.
#include "surfacemesh/internal/FcxCleanup.h"

#include <glib.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/DataModel.h"
#include "corvane/PointerSet.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/PointGrid.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

namespace {

// Smallest snapping radius (millimetres), for combined meshes with very short edges.
constexpr double kMinSnapTolerance = 0.001;
// An apex this close (millimetres) to the line of the opposite edge makes a sliver.
constexpr double kSliverHeight = 0.01;

// Where the nodes of one object surface were snapped: node -> reference index, and the first
// node snapped onto each reference index.
struct SnapMaps {
    std::unordered_map<CVertexData*, int> reference;
    std::unordered_map<int, CVertexData*> first;
    bool collision = false;
};

// Below this many nodes a surface's searches run on the calling thread alone.
constexpr size_t kParallelNodes = 8192;

// The number of each node's nearest combined node (the first by number, should two be as
// near) when within the tolerance, else -1. Searched side by side in blocks of nodes within
// the calling thread's budget: a search reads the grid and its own node only.
std::vector<int> NearestReferences(const std::vector<CVertexData*>& nodes, const PointGrid& grid,
                                   const std::vector<Vec3f>& points, double tolerance) {
    const double limit = tolerance * tolerance;
    const size_t n = nodes.size();
    const size_t blocks =
        n < kParallelNodes ? 1 : std::min<size_t>(4 * size_t{GetThreadBudget()}, n / 2048);
    std::vector<int> nearest(n, -1);
    RunSideBySide(static_cast<unsigned int>(blocks), [&](unsigned int b) {
        std::vector<int> near;
        for (size_t i = n * b / blocks; i < n * (b + 1) / blocks; ++i) {
            const CVertexData* v = nodes[i];
            if (v == nullptr) continue;
            grid.Within(v->m_Position, near);
            int index = -1;
            double d2 = DBL_MAX;
            for (int k : near) {
                const double d = v->m_Position.distanceSquared(points[static_cast<size_t>(k)]);
                if (d < d2) index = k, d2 = d;
            }
            if (d2 < limit) nearest[i] = index;
        }
    });
    return nearest;
}

// Moves every node within the tolerance of its nearest combined node onto it (the first
// nearest by number, should two be as near), in node order.
SnapMaps SnapNodes(CSurfaceData* s, const PointGrid& grid, const std::vector<Vec3f>& points,
                   double tolerance) {
    SnapMaps maps;
    const std::vector<int> nearest = NearestReferences(s->m_VertexArray, grid, points, tolerance);
    for (size_t i = 0; i < nearest.size(); ++i) {
        const int index = nearest[i];
        if (index < 0) continue;
        CVertexData* v = s->m_VertexArray[i];
        v->m_Position = points[static_cast<size_t>(index)];
        maps.reference[v] = index;
        if (!maps.first.emplace(index, v).second) maps.collision = true;
    }
    return maps;
}

// The reference index of a snapped node, -1 for one that was not snapped.
int ReferenceOf(const SnapMaps& maps, CVertexData* v) {
    const auto it = maps.reference.find(v);
    return it == maps.reference.end() ? -1 : it->second;
}

// Deletes the faces of edges whose two ends were snapped onto one reference node and points
// the faces around them at the first node snapped there.
void CollapseSnappedEdges(CSurfaceData* s, const SnapMaps& maps) {
    // 1. The collapsed edges, in face order.
    std::vector<CEdgeData*> collapsed;
    std::unordered_set<CEdgeData*> seen;
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (e == nullptr || seen.count(e) != 0) continue;
            const int a = ReferenceOf(maps, e->m_Vertex[0]);
            if (a >= 0 && a == ReferenceOf(maps, e->m_Vertex[1])) {
                seen.insert(e);
                collapsed.push_back(e);
            }
        }

    // 2. Their faces go; the faces around both ends take the representative node.
    fcx_cleanup::FaceSet doomed;
    for (CEdgeData* e : collapsed) {
        for (CTriangleData* f : e->m_FaceArray) doomed.Insert(f);
        const int ref = ReferenceOf(maps, e->m_Vertex[0]);
        CVertexData* representative = maps.first.at(ref);
        for (CVertexData* end : {e->m_Vertex[0], e->m_Vertex[1]})
            for (CEdgeData* around : end->m_EdgeArray)
                for (CTriangleData* f : around->m_FaceArray)
                    for (int k = 0; k < 3; ++k)
                        if (f->m_Vertex[k] != nullptr && ReferenceOf(maps, f->m_Vertex[k]) == ref)
                            f->m_Vertex[k] = representative;
        e->m_Vertex[0] = e->m_Vertex[1] = representative;
    }
    if (doomed.Empty()) return;

    // 3. With the relations gone the deletions take the faces alone.
    m_DataSurfaceTool.RemoveAllRelation(s);
    fcx_cleanup::DeleteFacesAndRebuild(s, doomed.Items());
}

// The first j whose opposite node lies within the sliver height of the line through nodes j
// and j + 1, its foot inside the base from node j to node j + 1; -1 when there is none. An apex
// beyond an end of its base would fold one of the two split triangles over the neighbour; the
// face's longest edge always holds the foot, so every flat face still finds a base. A
// zero-length base gives no line and is not a sliver base.
int SliverBase(const CTriangleData* f) {
    for (int j = 0; j < 3; ++j) {
        const Vec3f& a = f->m_Vertex[j]->m_Position;
        const Vec3f d = f->m_Vertex[(j + 1) % 3]->m_Position - a;
        const double length2 = d.lengthSquared();
        if (length2 == 0.0) continue;
        const Vec3f& apex = f->m_Vertex[(j + 2) % 3]->m_Position;
        const double along = (apex - a).dot(d);
        if (along < 0.0 || along > length2) continue;
        if (CTriangleDataImplement::Distance_PointToLine(apex, a, d) <= kSliverHeight) return j;
    }
    return -1;
}

// A new triangle on three nodes with the tags of `from` and the unit normal of
// (n0 - n1) x (n1 - n2) (zero for a degenerate triangle).
CTriangleData* NewFace(CVertexData* n0, CVertexData* n1, CVertexData* n2,
                       const CTriangleData* from) {
    auto* f = new CTriangleData;
    f->m_Vertex[0] = n0, f->m_Vertex[1] = n1, f->m_Vertex[2] = n2;
    Vec3f normal = (n0->m_Position - n1->m_Position).cross(n1->m_Position - n2->m_Position);
    const double length = normal.length();
    f->m_Normal = normal / (length == 0.0 ? 1.0 : length);
    f->m_BodyIndex = from->m_BodyIndex;
    f->m_CadFaceTag = from->m_CadFaceTag;
    return f;
}

// (b - a) x (c - a) of three nodes.
Vec3f Normal(const CVertexData* a, const CVertexData* b, const CVertexData* c) {
    return (b->m_Position - a->m_Position).cross(c->m_Position - a->m_Position);
}

// True when the triangle a, b, c does not face the way `from` faces.
bool Folds(const CVertexData* a, const CVertexData* b, const CVertexData* c,
           const CTriangleData* from) {
    return !(Normal(a, b, c).dot(Normal(from->m_Vertex[0], from->m_Vertex[1], from->m_Vertex[2])) >
             0.0);
}

// One pass over the faces of `s`: each sliver and its neighbour across the sliver's base are
// replaced by two triangles through the sliver's apex; a sliver without a usable neighbour is
// deleted. A sliver whose neighbour an earlier sliver of the pass already split stays as it
// is: splitting that neighbour again would cover its area twice.
void SplitSlivers(CSurfaceData* s) {
    fcx_cleanup::FaceSet doomed;
    std::vector<CTriangleData*> added;
    for (CTriangleData* f : s->m_FaceArray) {
        if (doomed.Contains(f)) continue;
        const int j = SliverBase(f);
        if (j < 0) continue;
        CVertexData* apex = f->m_Vertex[(j + 2) % 3];

        // The base edge and the first other face on it.
        CEdgeData* base = nullptr;
        for (CEdgeData* e : f->m_Edge)
            if (e != nullptr && e->m_Vertex[0] != apex && e->m_Vertex[1] != apex) {
                base = e;
                break;
            }
        CTriangleData* neighbour = nullptr;
        if (base != nullptr)
            for (CTriangleData* g : base->m_FaceArray)
                if (g != f) {
                    neighbour = g;
                    break;
                }
        if (neighbour != nullptr && doomed.Contains(neighbour)) continue;

        int k = -1;
        for (int m = 0; neighbour != nullptr && m < 3 && k < 0; ++m) {
            CVertexData* p = neighbour->m_Vertex[m];
            CVertexData* q = neighbour->m_Vertex[(m + 1) % 3];
            if ((p == base->m_Vertex[0] && q == base->m_Vertex[1]) ||
                (p == base->m_Vertex[1] && q == base->m_Vertex[0]))
                k = m;
        }
        CVertexData* const* n = k >= 0 ? neighbour->m_Vertex : nullptr;
        // Where sliver and neighbour make no convex pair at the base's ends, one of the two
        // triangles would fold over the other: the sliver stays, as removing it alone would
        // open the surface.
        if (n != nullptr && (Folds(n[k], apex, n[(k + 2) % 3], neighbour) ||
                             Folds(apex, n[(k + 1) % 3], n[(k + 2) % 3], neighbour)))
            continue;
        doomed.Insert(f);
        if (n == nullptr) continue;
        doomed.Insert(neighbour);
        added.push_back(NewFace(n[k], apex, n[(k + 2) % 3], neighbour));
        added.push_back(NewFace(apex, n[(k + 1) % 3], n[(k + 2) % 3], neighbour));
    }
    if (doomed.Empty()) return;

    if (!added.empty()) {
        s->m_FaceArray.insert(s->m_FaceArray.end(), added.begin(), added.end());
        m_DataSurfaceTool.RemoveAllRelation(s);
        s->UpdateHashTable(nullptr);
    }
    fcx_cleanup::DeleteFacesAndRebuild(s, doomed.Items());
}

// The snapping radius: a twentieth of the shortest edge of the combined mesh, at least
// kMinSnapTolerance. Per-thread minima, merged by the reduction.
double SnapTolerance(CSurfaceData* combined) {
    const std::vector<CTriangleData*>& faces = combined->m_FaceArray;
    const int n = static_cast<int>(faces.size());
    double smallest = DBL_MAX;
#pragma omp parallel for schedule(static) reduction(min : smallest)
    for (int i = 0; i < n; ++i) {
        const CTriangleData* f = faces[static_cast<size_t>(i)];
        if (f == nullptr || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) continue;
        const Vec3f& a = f->m_Vertex[0]->m_Position;
        const Vec3f& b = f->m_Vertex[1]->m_Position;
        const Vec3f& c = f->m_Vertex[2]->m_Position;
        smallest = std::min(
            {smallest, (a - b).lengthSquared(), (b - c).lengthSquared(), (a - c).lengthSquared()});
    }
    return std::max(std::sqrt(smallest) / 20.0, kMinSnapTolerance);
}

// The deletion of DeleteFacesAndRebuild for any face set: each face through the relations,
// the vectors from the set, the nodes no face uses freed, the set from the vector.
void DeleteThroughRelations(CSurfaceData* s, const std::vector<CTriangleData*>& doomed) {
    const std::vector<CVertexData*> before = s->m_VertexArray;
    GHashTable* freed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : doomed) m_DataSurfaceTool.RemoveFace(f, s, freed, nullptr);
    s->HastableUpdataVector(nullptr);
    std::unordered_set<CVertexData*> kept(s->m_VertexArray.begin(), s->m_VertexArray.end());
    for (CVertexData* v : before)
        if (v != nullptr && kept.count(v) == 0 && !g_hash_table_contains(freed, v)) {
            kept.insert(v);
            delete v;
        }
    g_hash_table_destroy(freed);
    s->UpdateHashTable(nullptr);
    m_DataSurfaceTool.BuildRelationship(true, s, false);
}

// True when the face set holds each face of the vector and no other (debug check).
[[maybe_unused]] bool SetHoldsTheVector(CSurfaceData* s) {
    std::unordered_set<const CTriangleData*> faces(s->m_FaceArray.begin(), s->m_FaceArray.end());
    if (faces.size() != s->m_FaceArray.size() || faces.size() != g_hash_table_size(s->m_FaceTable))
        return false;
    for (const CTriangleData* f : faces)
        if (!g_hash_table_contains(s->m_FaceTable, f)) return false;
    return true;
}

}  // namespace

void COCCGeometry::CleanFacetorResult(CArray<CSurfaceData*>& objects, CSurfaceData* combined) {
    const fcx_cleanup::SnapReference reference(combined);
    for (int i = 0; i < objects.GetSize(); ++i)
        if (objects[i] != nullptr) reference.Clean(objects[i]);
}

void COCCGeometry::UpdateFaceTagFromBodyTable(int groupId, CArray<CSurfaceData*>& objects) {
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* s = objects[i];
        if (s == nullptr || s->m_GroupNumber != groupId) continue;
        // A body the host did not hand over, or one missing from its table, has no tags to
        // rewrite: the surface keeps the mesher's.
        const HostBodyEntityRecord* record = fcx_cleanup::HostEntityRecordOf(s);
        if (record == nullptr) continue;
        for (CTriangleData* f : s->m_FaceArray) {
            if (f == nullptr || f->m_CadFaceTag == -1) continue;
            const int loaded = fcx_cleanup::LoadedFaceOf(record, f->m_CadFaceTag);
            if (loaded != -1) f->m_CadFaceTag = loaded;
        }
    }
}

namespace fcx_cleanup {

const HostBodyEntityRecord* HostEntityRecordOf(const CSurfaceData* s) {
    if (s == nullptr || s->m_HostBodyIndex < 0 ||
        s->m_HostBodyIndex >= ForgecadBodyTable[1].GetSize() || HostBodyEntityTable == nullptr)
        return nullptr;
    CComPtr<IForgeBody> body = ForgecadBodyTable[1][s->m_HostBodyIndex];
    if (!body) return nullptr;
    const LONG id = host_entities::NumberOf(body.p());
    const auto* record = static_cast<const HostBodyEntityRecord*>(
        g_hash_table_lookup(HostBodyEntityTable, GINT_TO_POINTER(id)));
    return record != nullptr && record->FaceTagTable != nullptr ? record : nullptr;
}

int LoadedFaceOf(const HostBodyEntityRecord* record, int tag) {
    if (record == nullptr || record->FaceTagTable == nullptr) return -1;
    auto* members =
        static_cast<GHashTable*>(g_hash_table_lookup(record->FaceTagTable, GINT_TO_POINTER(tag)));
    if (members == nullptr || g_hash_table_size(members) != 1) return -1;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, members);
    return g_hash_table_iter_next(&it, &key, nullptr) ? GPOINTER_TO_INT(key) : -1;
}

}  // namespace fcx_cleanup

namespace fcx_cleanup {

SnapReference::SnapReference(CSurfaceData* combined) {
    if (combined == nullptr || combined->m_FaceArray.empty() || combined->m_VertexArray.empty())
        return;
    // 1.-3. The snapping tolerance and the grid of the combined nodes.
    tolerance_ = SnapTolerance(combined);
    points_.reserve(combined->m_VertexArray.size());
    for (const CVertexData* v : combined->m_VertexArray)
        if (v != nullptr) points_.push_back(v->m_Position);
    grid_ = std::make_unique<PointGrid>(points_, tolerance_ * tolerance_);
}

SnapReference::~SnapReference() = default;

void SnapReference::Clean(CSurfaceData* s) const {
    if (grid_ == nullptr || s == nullptr) return;
    // 4.-5. Snapping, and the faces of edges it collapsed.
    if (!s->m_VertexArray.empty()) {
        const SnapMaps maps = SnapNodes(s, *grid_, points_, tolerance_);
        if (maps.collision) CollapseSnappedEdges(s, maps);
    }
    // 6.-7. Slivers, one pass.
    if (!s->m_FaceArray.empty()) SplitSlivers(s);
}

void DeleteFacesAndRebuild(CSurfaceData* s, const std::vector<CTriangleData*>& doomed) {
    // A face set that is not the vector's (never the case for the callers here) goes the
    // general way: deletions through the relations, then vectors and set from each other.
    if (s->m_FaceTable == nullptr || g_hash_table_size(s->m_FaceTable) != s->m_FaceArray.size()) {
        DeleteThroughRelations(s, doomed);
        return;
    }
    assert(SetHoldsTheVector(s));
    // 1. Relations down, the going faces out of the vector and the set; the set is then the
    // vector's again, as a refill would make it.
    m_DataSurfaceTool.RemoveAllRelation(s);
    corvane::PointerSet going(doomed.size());
    std::vector<CVertexData*> candidates = s->m_VertexArray;
    for (CTriangleData* f : doomed)
        if (f != nullptr && going.Insert(f)) {
            candidates.insert(candidates.end(), f->m_Vertex, f->m_Vertex + f->GetNodeCount());
            g_hash_table_remove(s->m_FaceTable, f);
        }
    s->m_FaceArray.erase(std::remove_if(s->m_FaceArray.begin(), s->m_FaceArray.end(),
                                        [&](const CTriangleData* f) { return going.Contains(f); }),
                         s->m_FaceArray.end());
    // 2. Nodes in the order the faces first use them; those no face uses go, each once.
    std::vector<CVertexData*> nodes;
    nodes.reserve(s->m_VertexArray.size());
    corvane::PointerSet used(s->m_FaceArray.size() / 2 + 3);
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (CVertexData* v = f->m_Vertex[i]; v != nullptr && used.Insert(v)) nodes.push_back(v);
    s->m_VertexArray.swap(nodes);
    for (CTriangleData* f : doomed)
        if (f != nullptr && going.Contains(f) && !used.Contains(f)) {
            used.Insert(f);  // marks the face deleted
            delete f;
        }
    for (CVertexData* v : candidates)
        if (v != nullptr && used.Insert(v)) delete v;
    // 3. Relations over what stays.
    m_DataSurfaceTool.BuildRelationship(false, s, false);
}

}  // namespace fcx_cleanup
