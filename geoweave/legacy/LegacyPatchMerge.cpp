// Stitching a separately meshed patch for the faces the mesher failed to mesh into the holes
// those faces left in an object slot: the slot's and the patch's triangles become temporary GTS
// surfaces, the hole rims are matched to the patch rim (snapped, claimed, or inserted into the
// nearest patch triangle), and the patch is appended to the slot.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"

// Search state over the rim points of the patch for one failed face. MergePatchMeshIntoObject
// fills it before the matching walks and releases it after them; the callbacks reach it as a
// global, so two merges must not run at once.
LegacyKdSearchState LegacyKdSearch;
// Entry i is the 1-based patch point number of data point i in LegacyKdSearch, so both must be
// filled in the same order.
CArray<int> LegacyPatchPointNumbers;
// Runs parallel to LegacyInsertVertices: entry i of one belongs to entry i of the other.
// RecordNearestPatchTriangleCallback adds the pairs and InsertRimVertices uses them up.
CArray<GtsTriangle*> LegacyInsertTriangles;
CArray<GtsVertex*> LegacyInsertVertices;

namespace {

using legacy_internal::IsLegacyMarked;
using legacy_internal::ReservedInt;
using legacy_internal::SetLegacyMark;

// Point n (1-based) of a slot, rounded to single precision.
void RoundedPoint(const LegacyObjectSlot& arrays, int n, double out[3]) {
    // Point n starts at 3 * (n - 1), so point 2 takes entries 3 to 5. The rounding lets positions
    // that differ only beyond single precision compare as equal when they are welded.
    for (size_t c = 0; c < 3; ++c)
        out[c] = static_cast<float>(arrays.Points[3 * (static_cast<size_t>(n) - 1) + c]);
}

// Frees a temporary surface of this road with its tree: the vertices' point numbers here,
// then the group surface's release (marks cleared, face tags freed, tree and surface destroyed).
void DestroyStitchSurface(GtsSurface* surface, GNode* tree) {
    // The numbers hang on the vertices, so they are freed while the vertices still exist; the
    // holder destroys the surface when it goes out of scope.
    if (surface != nullptr) gts_surface_foreach_vertex(surface, FreeGtsVertexReserved, nullptr);
    FcxGroupGtsSurface holder;
    holder.Surface = surface;
    holder.Tree = tree;
}

// The GTS surface of the triangles of `arrays` (those with tag `onlyTag` when >= 0); vertices
// welded by rounded position through buckets and carrying their point number, faces their tag
// when `faceTags`. With `where`, triangles naming missing points are logged.
GtsSurface* BuildStitchSurface(const LegacyObjectSlot& arrays, int onlyTag, bool faceTags,
                               const char* where) {
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    // About twenty points to a bucket and at least one bucket: 1000 points give 50, 15 points give
    // 1.
    const int count = std::max(1, arrays.PointCount / 20);
    std::vector<GSList*> buckets(static_cast<size_t>(count), nullptr);
    for (int t = 0; t < arrays.TriangleCount; ++t) {
        if (onlyTag >= 0 && arrays.TriangleTags[static_cast<size_t>(t)] != onlyTag) continue;
        // This check comes before any corner is used as an index into the points.
        if (legacy_internal::CheckTriangleCorners(arrays, t, where) !=
            legacy_internal::CornerCheck::Valid)
            continue;
        GtsVertex* v[3];
        bool old[3];
        for (size_t k = 0; k < 3; ++k) {
            const int n = arrays.Triangles[3 * static_cast<size_t>(t) + k];
            double p[3];
            RoundedPoint(arrays, n, p);
            // A reference to the list head, so that the prepend below changes the bucket itself.
            GSList*& bucket =
                buckets[static_cast<size_t>(GtsCoordinateBucket(p[0], p[1], p[2], count))];
            v[k] = nullptr;
            for (GSList* i = bucket; i != nullptr && v[k] == nullptr; i = i->next) {
                GtsPoint* q = GTS_POINT(i->data);
                // Exact comparison is enough, because both sides went through the same rounding
                // and equal positions fall into the same bucket.
                if (q->x == p[0] && q->y == p[1] && q->z == p[2]) v[k] = GTS_VERTEX(q);
            }
            old[k] = v[k] != nullptr;
            if (!old[k]) {
                v[k] = gts_vertex_new(surface->vertex_class, p[0], p[1], p[2]);
                // A welded vertex keeps the number of the point met first: if points 4 and 9 share
                // a position and 4 comes first, the vertex carries 4.
                legacy_internal::SetReservedInt(v[k], n);
                bucket = g_slist_prepend(bucket, v[k]);
            }
        }
        // Two corners welded into one leave no area, so no face is made. Vertices created for such
        // a triangle stay in their buckets, where a later triangle may still use them.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        auto edge = [&](int a, int b) -> GtsEdge* {
            // Only two vertices that both existed before this triangle can already share an edge.
            // Reusing that edge is what joins neighbouring faces; with a second edge in its place,
            // both would look like boundary edges.
            if (old[a] && old[b]) {
                for (GSList* i = v[a]->segments; i != nullptr; i = i->next) {
                    GtsSegment* s = GTS_SEGMENT(i->data);
                    if (s->v1 == v[b] || s->v2 == v[b]) return GTS_EDGE(s);
                }
            }
            return gts_edge_new(surface->edge_class, v[a], v[b]);
        };
        GtsEdge* e1 = edge(2, 1);
        GtsEdge* e2 = edge(0, 2);
        GtsEdge* e3 = edge(1, 0);
        GtsFace* face = gts_face_new(surface->face_class, e1, e2, e3);
        // The object surface needs tags because MarkBoundaryEdgeOnShapeCallback reads them from
        // its faces; the patch surface is built without them.
        if (faceTags)
            legacy_internal::SetReservedInt(face, arrays.TriangleTags[static_cast<size_t>(t)]);
        gts_surface_add_face(surface, face);
    }
    // Vertices of skipped triangles belong to no face and so not to the surface.
    for (GSList* bucket : buckets) {
        for (GSList* i = bucket; i != nullptr; i = i->next) {
            GtsVertex* v = GTS_VERTEX(i->data);
            // A vertex with segments is held by its edges and goes when the surface is destroyed.
            if (v->segments != nullptr) continue;
            FreeGtsVertexReserved(v, nullptr);
            gts_object_destroy(GTS_OBJECT(v));
        }
        // This frees the list nodes only; the vertices in use live on in the surface.
        g_slist_free(bucket);
    }
    return surface;
}

// User data of the stitching walks.
struct StitchData {
    GtsSurface* surface = nullptr;  // the surface whose boundary is tested
    // The failed face whose hole is being closed; distances from the object's rim are measured to
    // it.
    const TopoDS_Shape* face = nullptr;
    // Used in fractions: half of it as the deflection of the distance computation, a twentieth as
    // the limit for being near.
    double tolerance = 0.0;
    LegacyObjectSlot* slot = nullptr;
    // Bounding box tree over the patch triangles, null when the patch surface has no faces.
    GNode* tree = nullptr;
};

// The slot point of an object-surface vertex (0-based), or -1 outside the slot.
int SlotPoint(gpointer vertex, const LegacyObjectSlot& slot) {
    // Stored numbers are 1-based: with 10 points, numbers 1 to 10 give 0 to 9 and others give -1.
    const int n = ReservedInt(vertex) - 1;
    return n >= 0 && n < slot.PointCount ? n : -1;
}

// The patch point (0-based) of data point `index` of LegacyKdSearch.
int PatchPoint(int index) {
    const int n = LegacyPatchPointNumbers[index] - 1;
    return n >= 0 && n < LegacyShapeMeshArrays.PointCount ? n : -1;
}

// The patch point takes a vertex's position and is flagged as matched.
void TakePosition(int patchPoint, gpointer vertex) {
    GtsPoint* p = GTS_POINT(vertex);
    // The coordinates come from the stitch surface and so are already rounded to single precision.
    // The flag keeps ClaimNearestPatchPointCallback from taking the point again and
    // AppendPatchToSlot from adding it beside the slot's own point.
    double* xyz = &LegacyShapeMeshArrays.Points[3 * static_cast<size_t>(patchPoint)];
    xyz[0] = p->x, xyz[1] = p->y, xyz[2] = p->z;
    LegacyShapeMeshArrays.PointFlags[static_cast<size_t>(patchPoint)] = 1;
}

// The patch point (0-based) of the data point of LegacyKdSearch nearest to a vertex, and its
// distance; -1 when none.
int NearestPatchPoint(gpointer vertex, double& distance) {
    GtsPoint* p = GTS_POINT(vertex);
    int index = -1;
    // The index stays -1 unless the search sets it, which the next line relies on.
    distance = ANNTtool::AnnSearchClosedis(LegacyKdSearch.Tree, Vec3f(p->x, p->y, p->z), index);
    return index < 0 ? -1 : PatchPoint(index);
}

// A marked object-surface vertex whose slot point is not matched yet: that point (0-based),
// else -1. With `matchedToo`, a matched point is returned as well.
int FreeRimPoint(gpointer vertex, const LegacyObjectSlot& slot, bool matchedToo) {
    const int n = SlotPoint(vertex, slot);
    if (!IsLegacyMarked(vertex) || n < 0) return -1;
    return matchedToo || slot.PointFlags[static_cast<size_t>(n)] != 1 ? n : -1;
}

// The slot point and the patch point are matched; the patch point takes the vertex's place.
void Match(LegacyObjectSlot& slot, int slotPoint, int patchPoint, gpointer vertex) {
    // This flag takes the vertex out of the claiming and recording walks, which accept only points
    // not yet matched.
    slot.PointFlags[static_cast<size_t>(slotPoint)] = 1;
    TakePosition(patchPoint, vertex);
}

// Distance from a point to a shape, false when it cannot be computed.
bool DistanceToShape(GtsPoint* p, const TopoDS_Shape& shape, double deflection, double& d) {
    BRepExtrema_DistShapeShape distance;
    distance.SetDeflection(deflection);
    distance.LoadS1(BRepBuilderAPI_MakeVertex(gp_Pnt(p->x, p->y, p->z)).Vertex());
    distance.LoadS2(shape);
    // On false, d keeps its old value, so callers must test the result first.
    if (!distance.Perform() || !distance.IsDone()) return false;
    d = distance.Value();
    return true;
}

// Step 13: the recorded rim vertices become new patch points splitting their triangles.
void InsertRimVertices() {
    // Triangles are only marked as replaced while the groups are worked through, and the fans are
    // gathered aside. The arrays are rebuilt at the end, so triangle indices stay valid throughout
    // the loop.
    LegacyObjectSlot& patch = LegacyShapeMeshArrays;
    // Group the recorded vertices by triangle, in the order first met.
    std::vector<std::pair<GtsTriangle*, std::vector<GtsVertex*>>> groups;
    for (int i = 0; i < LegacyInsertTriangles.GetSize(); ++i) {
        GtsTriangle* t = LegacyInsertTriangles[i];
        auto at =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == t; });
        // The insertion may move the storage, so the iterator is taken anew from its result.
        if (at == groups.end()) at = groups.insert(groups.end(), {t, {}});
        at->second.push_back(LegacyInsertVertices[i]);
    }
    std::vector<int32_t> triangles, tags;
    std::vector<uint8_t> flags;
    std::vector<bool> replaced(static_cast<size_t>(patch.TriangleCount), false);
    for (auto& [triangle, vertices] : groups) {
        GtsVertex *v1, *v2, *v3;
        GtsEdge *e1, *e2, *e3;
        gts_triangle_vertices_edges(triangle, nullptr, &v1, &v2, &v3, &e1, &e2, &e3);
        // Compared as sets of numbers because the surface may list the corners in another order
        // than the array: 7, 3, 9 matches a triangle stored as 9, 7, 3.
        const std::multiset<int> numbers = {ReservedInt(v1), ReservedInt(v2), ReservedInt(v3)};
        // The patch triangle it came from: its corner order sets the fan's orientation.
        int source = -1;
        for (int t = 0; t < patch.TriangleCount && source < 0; ++t) {
            const int32_t* c = &patch.Triangles[3 * static_cast<size_t>(t)];
            // A triangle already replaced is passed over, so each group gets a source of its own.
            if (!replaced[static_cast<size_t>(t)] &&
                std::multiset<int>{c[0], c[1], c[2]} == numbers)
                source = t;
        }
        if (source < 0) continue;
        replaced[static_cast<size_t>(source)] = true;
        // The split edge: nearest to the group's first vertex, the first on a tie.
        GtsPoint* first = GTS_POINT(vertices.front());
        // Squared distances are enough here, as only their order matters.
        const double d[3] = {gts_point_segment_distance2(first, GTS_SEGMENT(e1)),
                             gts_point_segment_distance2(first, GTS_SEGMENT(e2)),
                             gts_point_segment_distance2(first, GTS_SEGMENT(e3))};
        // min_element returns the first smallest entry: distances 4, 1, 1 give 1, the second edge.
        const int split = static_cast<int>(std::min_element(d, d + 3) - d);
        GtsVertex* const corners[3] = {v1, v2, v3};
        // S and E are the ends of the split edge and O is the corner opposite. With split 2, S is
        // v3, E wraps round to v1 and O is v2.
        GtsVertex* s = corners[split];
        GtsVertex* e = corners[(split + 1) % 3];
        GtsVertex* o = corners[(split + 2) % 3];
        // New points in order of distance from S; a repeated distance adds no point.
        std::stable_sort(vertices.begin(), vertices.end(), [&](GtsVertex* a, GtsVertex* b) {
            // The sort is stable, so among vertices at equal distance the one recorded first
            // supplies the point.
            return gts_point_distance(GTS_POINT(a), GTS_POINT(s)) <
                   gts_point_distance(GTS_POINT(b), GTS_POINT(s));
        });
        // The chain holds 1-based point numbers running from S through the new points to E.
        std::vector<int> chain = {ReservedInt(s)};
        // No distance is negative, so the first vertex always adds a point.
        double previous = -1.0;
        for (GtsVertex* v : vertices) {
            const double key = gts_point_distance(GTS_POINT(v), GTS_POINT(s));
            if (key == previous) continue;
            previous = key;
            GtsPoint* p = GTS_POINT(v);
            patch.Points.insert(patch.Points.end(), {p->x, p->y, p->z});
            // Flagged as matched because the position is that of a slot vertex: AppendPatchToSlot
            // leaves the point out and its triangles find the slot's point there.
            patch.PointFlags.push_back(1);
            // The raised count is the 1-based number of the point just added: with 12 points
            // before, it becomes 13. This needs Points to end exactly at the old count.
            chain.push_back(++patch.PointCount);
        }
        chain.push_back(ReservedInt(e));
        // Fan around O, turning the way the replaced triangle turns.
        const int32_t* c = &patch.Triangles[3 * static_cast<size_t>(source)];
        // S is one of the source's corners, as the numbers matched, so the search stops before 3.
        // For corners 9, 7, 3 with S = 3 and E = 9, it stops at 2 and the next corner wraps to 9,
        // so S comes before E.
        int at = 0;
        while (at < 3 && c[at] != ReservedInt(s)) ++at;
        const bool sBeforeE = c[(at + 1) % 3] == ReservedInt(e);
        // Each neighbouring pair in the chain makes one triangle with O, so one new point P gives
        // two: S, P, O and P, E, O.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const int a = sBeforeE ? chain[i] : chain[i + 1];
            const int b = sBeforeE ? chain[i + 1] : chain[i];
            triangles.insert(triangles.end(), {a, b, ReservedInt(o)});
            // The pieces inherit the tag of the triangle they replace, so they still count as part
            // of the same face.
            tags.push_back(patch.TriangleTags[static_cast<size_t>(source)]);
            flags.push_back(0);
        }
    }
    // The kept triangles, then the fans.
    std::vector<int32_t> keptTriangles, keptTags;
    std::vector<uint8_t> keptFlags;
    for (int t = 0; t < patch.TriangleCount; ++t) {
        // Triangle, tag and flag are copied together, which keeps the three arrays in step.
        if (replaced[static_cast<size_t>(t)]) continue;
        const size_t k = static_cast<size_t>(t);
        keptTriangles.insert(keptTriangles.end(), patch.Triangles.begin() + 3 * k,
                             patch.Triangles.begin() + 3 * k + 3);
        keptTags.push_back(patch.TriangleTags[k]);
        keptFlags.push_back(patch.FaceFlags[k]);
    }
    keptTriangles.insert(keptTriangles.end(), triangles.begin(), triangles.end());
    keptTags.insert(keptTags.end(), tags.begin(), tags.end());
    keptFlags.insert(keptFlags.end(), flags.begin(), flags.end());
    patch.Triangles = std::move(keptTriangles);
    patch.TriangleTags = std::move(keptTags);
    patch.FaceFlags = std::move(keptFlags);
    patch.TriangleCount = static_cast<int32_t>(patch.TriangleTags.size());
    // Both lists must be empty before the next failed face. Their triangles belong to the patch
    // surface, which the caller destroys soon after this.
    LegacyInsertTriangles.RemoveAll();
    LegacyInsertVertices.RemoveAll();
}

// Step 16: the slot's points and valid triangles, then the unmatched patch points and the
// patch triangles on the nearest of all points.
void AppendPatchToSlot(LegacyObjectSlot& slot) {
    const LegacyObjectSlot& patch = LegacyShapeMeshArrays;
    // Only the first PointCount points are taken, and they keep their order, so the slot's
    // triangles can be copied with their numbers unchanged.
    std::vector<double> points(slot.Points.begin(),
                               slot.Points.begin() + 3 * static_cast<size_t>(slot.PointCount));
    std::vector<uint8_t> pointFlags(slot.PointFlags.begin(),
                                    slot.PointFlags.begin() + slot.PointCount);
    for (int p = 0; p < patch.PointCount; ++p) {
        // A matched point lies where the slot already has one; adding it would leave two points on
        // the seam.
        if (patch.PointFlags[static_cast<size_t>(p)] == 1) continue;
        points.insert(points.end(), patch.Points.begin() + 3 * p, patch.Points.begin() + 3 * p + 3);
        pointFlags.push_back(patch.PointFlags[static_cast<size_t>(p)]);
    }
    std::vector<Vec3f> all;
    // The search data has the same order as the points, so an index found in it is also a point
    // index.
    for (size_t i = 0; i < points.size(); i += 3)
        all.emplace_back(points[i], points[i + 1], points[i + 2]);
    ANNTree* tree = ANNTtool::MakeAnnTool(all);
    std::vector<int32_t> triangles, tags;
    std::vector<uint8_t> flags;
    for (int t = 0; t < slot.TriangleCount; ++t) {
        // Invalid slot triangles are dropped for good here, without a log line since no place is
        // named.
        if (legacy_internal::CheckTriangleCorners(slot, t, nullptr) !=
            legacy_internal::CornerCheck::Valid)
            continue;
        const size_t k = static_cast<size_t>(t);
        triangles.insert(triangles.end(), slot.Triangles.begin() + 3 * k,
                         slot.Triangles.begin() + 3 * k + 3);
        tags.push_back(slot.TriangleTags[k]);
        flags.push_back(slot.FaceFlags[k]);
    }
    for (int t = 0; t < patch.TriangleCount; ++t) {
        if (legacy_internal::CheckTriangleCorners(patch, t, nullptr) !=
            legacy_internal::CornerCheck::Valid)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            // Patch numbers mean nothing in the slot, so each corner is translated by position: a
            // matched corner lands on the slot's point, an unmatched one on its copy added above.
            const size_t n =
                static_cast<size_t>(patch.Triangles[3 * static_cast<size_t>(t) + c]) - 1;
            int index = -1;
            ANNTtool::AnnSearchClosedis(
                tree, Vec3f(patch.Points[3 * n], patch.Points[3 * n + 1], patch.Points[3 * n + 2]),
                index);
            // Triangles store 1-based numbers, so index 0 becomes point 1.
            triangles.push_back(index + 1);
        }
        tags.push_back(patch.TriangleTags[static_cast<size_t>(t)]);
        flags.push_back(patch.FaceFlags[static_cast<size_t>(t)]);
    }
    ANNTtool::DestroyANNkdtree(tree);
    // The slot is replaced only now, because the loops above still read its old arrays.
    slot.Points = std::move(points);
    slot.PointFlags = std::move(pointFlags);
    // There is one flag for each point and one tag for each triangle, so their sizes give the
    // counts.
    slot.PointCount = static_cast<int32_t>(slot.PointFlags.size());
    slot.Triangles = std::move(triangles);
    slot.TriangleTags = std::move(tags);
    slot.FaceFlags = std::move(flags);
    slot.TriangleCount = static_cast<int32_t>(slot.TriangleTags.size());
}

// Step 3 and 4 for one failed face id: its position k in the slot's shape (0 when none) and
// the positions of the faces sharing an edge with it.
int FindFailedFace(const TopoDS_Shape& shape, int id, TopoDS_Shape& failed) {
    std::vector<TopoDS_Shape> faces;
    // The explorer's order ties the faces to LegacyFaceIdTable: entry i of the table is the id of
    // face i.
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) faces.push_back(f.Current());
    int k = 0;
    for (size_t i = 0; i < faces.size() && static_cast<int>(i) < LegacyFaceIdTable.GetSize(); ++i) {
        if (LegacyFaceIdTable[static_cast<int>(i)] == id) {
            // Positions are 1-based, so the third face gives 3 and 0 is free to mean not found.
            // The caller also uses the position as the tag that picks the patch triangles.
            k = static_cast<int>(i) + 1;
            failed = faces[i];
            break;
        }
    }
    // Returning here leaves LegacyAdjacentFaceList untouched.
    if (k == 0) return 0;
    TopTools_IndexedDataMapOfShapeListOfShape ancestors;
    // Maps each edge to the faces that use it. The lookup ignores orientation, so an edge is found
    // even where a neighbour runs it the other way.
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, ancestors);
    for (TopExp_Explorer e(failed, TopAbs_EDGE); e.More(); e.Next()) {
        if (!ancestors.Contains(e.Current())) continue;
        for (TopTools_ListOfShape::Iterator g(ancestors.FindFromKey(e.Current())); g.More();
             g.Next()) {
            if (g.Value().IsEqual(failed)) continue;
            for (size_t i = 0; i < faces.size(); ++i) {
                if (faces[i].IsEqual(g.Value())) {
                    // Added once for each shared edge, so a neighbour sharing two edges is listed
                    // twice. The list is only searched for membership, where repeats change
                    // nothing.
                    LegacyAdjacentFaceList.Add(static_cast<int>(i) + 1);
                    break;
                }
            }
        }
    }
    return k;
}

}  // namespace

// Tree and count are reset along with the release, so the next failed face does not start from a
// destroyed tree.
void LegacyKdSearchState::Release() {
    ANNTtool::DestroyANNkdtree(Tree);
    Tree = nullptr;
    Count = 0;
}

// Adds to the running count, which the caller must set to zero first. The result sizes
// LegacyPatchPointNumbers before CollectFlaggedGtsVertexCallback writes into it.
gint CountFlaggedGtsVertexCallback(gpointer vertex, gpointer) {
    if (IsLegacyMarked(vertex)) ++LegacyKdSearch.Count;
    return 0;
}

gint CollectFlaggedGtsVertexCallback(gpointer vertex, gpointer points) {
    if (!IsLegacyMarked(vertex)) return 0;
    auto* out = static_cast<std::vector<Vec3f>*>(points);
    GtsPoint* p = GTS_POINT(vertex);
    // The size before the append is the index the position is about to get, which keeps numbers
    // and positions in step. The marks must not change after the counting walk, or the index could
    // pass the end of the array.
    LegacyPatchPointNumbers[static_cast<int>(out->size())] = ReservedInt(vertex);
    out->emplace_back(p->x, p->y, p->z);
    return 0;
}

gint MarkBoundaryEdgeCallback(gpointer edge, gpointer surface) {
    // The call returns the edge's one face in this surface, or null when the edge has more than
    // one.
    if (gts_edge_is_boundary(GTS_EDGE(edge), static_cast<GtsSurface*>(surface)) == nullptr)
        return 0;
    SetLegacyMark(edge, true);
    SetLegacyMark(GTS_SEGMENT(edge)->v1, true);
    SetLegacyMark(GTS_SEGMENT(edge)->v2, true);
    return 0;
}

// Picks the part of the object's rim that borders the failed face. The edge must be a boundary
// edge, its face must carry the id of a neighbour listed by FindFailedFace, and both ends must lie
// near the failed face. The cheap tests come first, ahead of the distance computation.
gint MarkBoundaryEdgeOnShapeCallback(gpointer edge, gpointer data) {
    const auto* d = static_cast<const StitchData*>(data);
    GtsFace* face = gts_edge_is_boundary(GTS_EDGE(edge), d->surface);
    if (face == nullptr || d->face == nullptr || d->face->IsNull()) return 0;
    const int tag = ReservedInt(face);
    bool adjacent = false;
    for (int i = 0; i < LegacyAdjacentFaceList.GetSize() && !adjacent; ++i) {
        const int position = LegacyAdjacentFaceList[i];
        // The list holds 1-based positions while face tags are ids, so the position is
        // range-checked and then translated through the table.
        adjacent = position >= 1 && position <= LegacyFaceIdTable.GetSize() &&
                   LegacyFaceIdTable[position - 1] == tag;
    }
    if (!adjacent) return 0;
    GtsSegment* s = GTS_SEGMENT(edge);
    double d1 = 0.0, d2 = 0.0;
    if (!DistanceToShape(GTS_POINT(s->v1), *d->face, d->tolerance / 2, d1) ||
        !DistanceToShape(GTS_POINT(s->v2), *d->face, d->tolerance / 2, d2))
        return 0;
    // With a tolerance of 1.0, both ends must be closer than 0.05.
    const bool near = d1 < d->tolerance / 20 && d2 < d->tolerance / 20;
    SetLegacyMark(edge, near);
    SetLegacyMark(s->v1, near);
    SetLegacyMark(s->v2, near);
    return 0;
}

// First matching walk, for vertices that nearly coincide with a patch rim point. Slot points
// matched before are let in as well, so a vertex shared by the rims of two failed faces can be
// joined to both patches.
gint SnapNearPatchPointCallback(gpointer vertex, gpointer data) {
    const auto* d = static_cast<const StitchData*>(data);
    const int slotPoint = FreeRimPoint(vertex, *d->slot, true);
    if (slotPoint < 0) return 0;
    double distance = 0.0;
    const int patchPoint = NearestPatchPoint(vertex, distance);
    // The limit is strict: with a tolerance of 1.0, a distance of 0.05 is not snapped.
    if (patchPoint >= 0 && d->tolerance / 20 > distance)
        Match(*d->slot, slotPoint, patchPoint, vertex);
    return 0;
}

// Second matching walk, with no distance limit: a vertex still unmatched takes its nearest patch
// rim point if that is free. It looks at no second choice, so a vertex whose nearest point is
// taken is left for RecordNearestPatchTriangleCallback.
gint ClaimNearestPatchPointCallback(gpointer vertex, gpointer data) {
    const auto* d = static_cast<const StitchData*>(data);
    const int slotPoint = FreeRimPoint(vertex, *d->slot, false);
    if (slotPoint < 0) return 0;
    double distance = 0.0;
    const int patchPoint = NearestPatchPoint(vertex, distance);
    if (patchPoint >= 0 && LegacyShapeMeshArrays.PointFlags[static_cast<size_t>(patchPoint)] == 0)
        Match(*d->slot, slotPoint, patchPoint, vertex);
    return 0;
}

// Third walk, for rim vertices that found no patch point. It only records the nearest triangle;
// the splitting waits for InsertRimVertices, as several vertices may fall on the same triangle and
// must split it together.
gint RecordNearestPatchTriangleCallback(gpointer vertex, gpointer data) {
    const auto* d = static_cast<const StitchData*>(data);
    const int slotPoint = FreeRimPoint(vertex, *d->slot, false);
    if (slotPoint < 0 || d->tree == nullptr) return 0;
    // These boxes are only candidates for holding the closest triangle, so the exact distance is
    // computed for each.
    GSList* boxes = gts_bb_tree_point_closest_bboxes(d->tree, GTS_POINT(vertex));
    GtsTriangle* best = nullptr;
    double bestDistance = 0.0;
    for (GSList* i = boxes; i != nullptr; i = i->next) {
        auto* triangle = static_cast<GtsTriangle*>(GTS_BBOX(i->data)->bounded);
        const double dist = std::fabs(gts_point_triangle_distance(GTS_POINT(vertex), triangle));
        // The strict comparison keeps the first of several equally near triangles.
        if (best == nullptr || dist < bestDistance) best = triangle, bestDistance = dist;
    }
    // Frees the list alone; the boxes belong to the tree.
    g_slist_free(boxes);
    if (best == nullptr) return 0;
    LegacyInsertTriangles.Add(best);
    LegacyInsertVertices.Add(GTS_VERTEX(vertex));
    // Counts as matched from here on, so a later failed face does not record the vertex again.
    d->slot->PointFlags[static_cast<size_t>(slotPoint)] = 1;
    return 0;
}

// The pair carries the wanted tag in and the face out. A later match overwrites an earlier one,
// and without a match the second member stays as the caller set it.
gint FindGtsFaceByTagCallback(gpointer object, gpointer data) {
    auto* d = static_cast<std::pair<int, gpointer>*>(data);
    if (GTS_OBJECT(object)->reserved != nullptr && ReservedInt(object) == d->first)
        d->second = object;
    return 0;
}

// An index that names no slot throws before anything is changed. Otherwise the patch in
// LegacyShapeMeshArrays is used up: each failed face has its rim matched in turn, the patch is
// appended once at the end, and its arrays are left empty.
void COCCGeometry::MergePatchMeshIntoObject(int slotIndex, double tolerance) {
    if (!facade_internal::IsLegacySlot(slotIndex)) throw CInvalidArgException();
    LegacyObjectSlot& slot = LegacyObjectSlots[slotIndex];
    // Gives every point a flag, as the walks index the flags by point. Flags already present keep
    // their value and new ones start at 0.
    slot.PointFlags.resize(static_cast<size_t>(slot.PointCount), 0);
    LegacyShapeMeshArrays.PointFlags.resize(static_cast<size_t>(LegacyShapeMeshArrays.PointCount),
                                            0);
    // 1.
    GtsSurface* object = BuildStitchSurface(slot, -1, true, "legacy object slot");
    // 2. to 14. Each failed face in turn.
    for (int f = 0; f < FailedFaceIdList.GetSize(); ++f) {
        TopoDS_Shape failed;
        const int k = FindFailedFace(slot.Shape, FailedFaceIdList[f], failed);
        if (k > 0) {
            // Built anew for each face, from the triangles tagged with its position, because
            // InsertRimVertices may have changed the patch arrays for the face before.
            GtsSurface* patch = BuildStitchSurface(LegacyShapeMeshArrays, k, false, nullptr);
            // Without faces there is nothing to build a tree from, and the recording walk returns
            // early on a null tree.
            GNode* tree = gts_surface_face_number(patch) > 0 ? gts_bb_tree_surface(patch) : nullptr;
            StitchData data;
            data.surface = object;
            data.face = &failed;
            data.tolerance = tolerance;
            data.slot = &slot;
            data.tree = tree;
            // The object surface serves all failed faces, so this runs ahead of the marking for
            // each one.
            gts_surface_foreach_edge(object, ClearGtsEdgeFlags, nullptr);
            gts_surface_foreach_edge(object, MarkBoundaryEdgeOnShapeCallback, &data);
            gts_surface_foreach_edge(patch, MarkBoundaryEdgeCallback, patch);
            LegacyKdSearch.Count = 0;
            gts_surface_foreach_vertex(patch, CountFlaggedGtsVertexCallback, nullptr);
            // Without rim points in the patch there is nothing to match, and the tree is not
            // built.
            if (LegacyKdSearch.Count > 0) {
                // Sized ahead of the collecting walk, which writes by index and does not grow the
                // array.
                LegacyPatchPointNumbers.SetSize(LegacyKdSearch.Count);
                std::vector<Vec3f> points;
                gts_surface_foreach_vertex(patch, CollectFlaggedGtsVertexCallback, &points);
                LegacyKdSearch.Tree = ANNTtool::MakeAnnTool(points);
                // Snapping comes before claiming, so that close pairs are matched before a farther
                // vertex can take their patch point.
                gts_surface_foreach_vertex(object, SnapNearPatchPointCallback, &data);
                gts_surface_foreach_vertex(object, ClaimNearestPatchPointCallback, &data);
                LegacyKdSearch.Release();
                LegacyPatchPointNumbers.RemoveAll();
                gts_surface_foreach_vertex(object, RecordNearestPatchTriangleCallback, &data);
                // Must come before the patch surface is destroyed, since the recorded triangles
                // are part of it.
                if (LegacyInsertVertices.GetSize() > 0) InsertRimVertices();
            }
            DestroyStitchSurface(patch, tree);
        }
        // FindFailedFace only adds to this list, so neighbours of one face would otherwise count
        // for the next.
        LegacyAdjacentFaceList.RemoveAll();
    }
    // 15. to 17.
    DestroyStitchSurface(object, nullptr);
    // Works on the arrays alone, so both kinds of stitch surface can be gone by now. It also runs
    // when no rim was matched; the patch then comes in with its own points.
    AppendPatchToSlot(slot);
    LegacyObjectSlot& patch = LegacyShapeMeshArrays;
    // Assigning fresh vectors gives up the storage, where clear would keep the capacity.
    patch.Points = std::vector<double>();
    patch.PointFlags = std::vector<uint8_t>();
    patch.Triangles = std::vector<int32_t>();
    patch.TriangleTags = std::vector<int32_t>();
    patch.FaceFlags = std::vector<uint8_t>();
    patch.PointCount = patch.TriangleCount = 0;
}
