// The legacy per-object meshing driver: the part objects of a model meshed one after another,
// each through required points where the others touch it, then made conformal pair by pair;
// and the GTS surface of one object's mesh that it searches.
#include <gts.h>

#include <cfloat>
#include <unordered_map>
#include <vector>

#include "corvane/EdgeData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyObjectKinds.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "surfacemesh/internal/RestrictPointFilters.h"
#include "surfacemesh/internal/SurfaceFollowing.h"
#include "trellis/ToolObjects.h"

namespace {

// A part object of the driver: visible, with a CAD shape, of a part cavity or insert code
// (-199 to -1) or a code below -200.
bool IsPartObject(const CSurfaceData* object) {
    if (!IsConsideredLegacyObject(object) || object->m_ShapeIndex < 0 ||
        object->m_ShapeIndex >= ObjectShapeTable.GetSize())
        return false;
    const int code = object->m_DomainCode;
    return (code >= -199 && code <= -1) || code < -200;
}

// The node-size map (node -> pointer into its object's size array) and the arrays behind it.
// An object's entries leave the map before its array is resized, so no entry dangles.
class NodeSizes {
public:
    explicit NodeSizes(int objectCount)
        : arrays_(static_cast<size_t>(objectCount)),
          map_(g_hash_table_new(g_direct_hash, g_direct_equal)) {}
    ~NodeSizes() { g_hash_table_destroy(map_); }
    NodeSizes(const NodeSizes&) = delete;
    NodeSizes& operator=(const NodeSizes&) = delete;

    GHashTable* Map() const { return map_; }

    /// Takes the object's nodes out of the map.
    void Forget(int index, const CSurfaceData* object) {
        for (CVertexData* node : object->m_VertexArray) g_hash_table_remove(map_, node);
        arrays_[static_cast<size_t>(index)].clear();
    }

    /// Local sizes of the object's nodes from its relations: the mean length of a node's
    /// edges, each edge measured once. A node without edges gets no size and stays out of the
    /// map, so that the pair passes use their own length for it.
    void Compute(int index, const CSurfaceData* object) {
        Forget(index, object);
        std::vector<double>& sizes = arrays_[static_cast<size_t>(index)];
        sizes.assign(object->m_VertexArray.size(), 0.0);
        std::unordered_map<const CEdgeData*, double> lengths;
        const auto lengthOf = [&lengths](CEdgeData* edge) {
            auto found = lengths.find(edge);
            if (found == lengths.end())
                found = lengths.emplace(edge, m_DataEdgeTool.EdgeLength(edge)).first;
            return found->second;
        };
        for (CTriangleData* face : object->m_FaceArray)
            for (int k = 0; k < face->GetNodeCount(); ++k)
                if (face->m_Edge[k] != nullptr) lengthOf(face->m_Edge[k]);
        for (size_t i = 0; i < sizes.size(); ++i) {
            CVertexData* node = object->m_VertexArray[i];
            if (node == nullptr || node->m_EdgeArray.empty()) continue;
            double sum = 0.0;
            for (CEdgeData* edge : node->m_EdgeArray) sum += lengthOf(edge);
            sizes[i] = sum / static_cast<double>(node->m_EdgeArray.size());
            g_hash_table_insert(map_, node, &sizes[i]);
        }
    }

    /// The node's local size, or null.
    const double* Of(const CVertexData* node) const {
        return static_cast<const double*>(g_hash_table_lookup(map_, node));
    }

private:
    std::vector<std::vector<double>> arrays_;
    GHashTable* map_;
};

// Step 2: local sizes of a part object's mesh as it comes in, through relations made for it.
void SizeIncomingMesh(CArray<CSurfaceData*>& objects, int i, NodeSizes& sizes) {
    objects[i] = m_DataSurfaceTool.BuildRelationship(true, objects[i], false);
    objects[i]->HastableUpdataVector(nullptr);
    sizes.Compute(i, objects[i]);
    m_DataSurfaceTool.RemoveAllRelation(objects[i]);
}

// A's mesh as a GTS surface with its face map and box tree, released by the legacy GTS rule.
struct SurfaceOfObject {
    GHashTable* faceMap = nullptr;
    GtsSurface* surface = nullptr;
    GNode* tree = nullptr;

    SurfaceOfObject(CArray<CSurfaceData*>& objects, int a) {
        surface = COCCGeometry().BuildGtsSurfaceFromObject(objects, a, &faceMap);
        if (gts_surface_face_number(surface) > 0) tree = gts_bb_tree_surface(surface);
    }
    ~SurfaceOfObject() {
        g_hash_table_destroy(faceMap);
        gts_surface_foreach_face(surface, ClearGtsFaceFlags, nullptr);
        gts_surface_foreach_edge(surface, ClearGtsEdgeFlags, nullptr);
        gts_surface_foreach_vertex(surface, ClearGtsVertexFlags, nullptr);
        gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
        gts_object_destroy(GTS_OBJECT(surface));
        if (tree != nullptr) gts_bb_tree_destroy(tree, TRUE);
    }
    SurfaceOfObject(const SurfaceOfObject&) = delete;
    SurfaceOfObject& operator=(const SurfaceOfObject&) = delete;

    /// The CAD face tag of A's triangle nearest to p within s (of equal distances the later),
    /// or -1 when none is that near.
    int NearestTag(const Vec3f& p, double s) const {
        if (tree == nullptr) return -1;
        GtsBBox* box = gts_bbox_new(gts_bbox_class(), nullptr, p.x - s, p.y - s, p.z - s, p.x + s,
                                    p.y + s, p.z + s);
        const bool overlaps = gts_bb_tree_is_overlapping(tree, box) != FALSE;
        gts_object_destroy(GTS_OBJECT(box));
        if (!overlaps) return -1;
        GtsPoint* at = gts_point_new(gts_point_class(), p.x, p.y, p.z);
        GSList* boxes = gts_bb_tree_point_closest_bboxes(tree, at);
        double best = DBL_MAX;
        gpointer chosen = nullptr;
        for (GSList* i = boxes; i != nullptr; i = i->next) {
            auto* triangle = static_cast<GtsTriangle*>(GTS_BBOX(i->data)->bounded);
            const double d = gts_point_triangle_distance(at, triangle);
            if (d <= s && d <= best) best = d, chosen = triangle;
        }
        g_slist_free(boxes);
        gts_object_destroy(GTS_OBJECT(at));
        if (chosen == nullptr) return -1;
        return GPOINTER_TO_INT(g_hash_table_lookup(faceMap, chosen)) - 1;
    }
};

// Step 3.2: B's nodes that lie on A's present mesh marked, with the CAD face tag of A's
// triangle under each, and turned into required points on A's CAD shape.
void RequirePointsOfNeighbour(CArray<CSurfaceData*>& objects, int a, int b,
                              const SurfaceOfObject& surfaceA, const NodeSizes& sizes,
                              double matchSize) {
    CSurfaceData* B = objects[b];
    CArray<int> tags;
    tags.SetSize(static_cast<int>(B->m_VertexArray.size()));
    for (int i = 0; i < tags.GetSize(); ++i) tags[i] = 0;
    for (CVertexData* node : B->m_VertexArray) node->m_Flag = 0;
    for (size_t i = 0; i < B->m_VertexArray.size(); ++i) {
        CVertexData* node = B->m_VertexArray[i];
        const Vec3f& p = node->m_Position;
        if (p.x == -DBL_MAX && p.y == -DBL_MAX && p.z == -DBL_MAX) continue;
        const double* local = sizes.Of(node);
        const int tag = surfaceA.NearestTag(p, local != nullptr ? *local / 5.0 : matchSize);
        if (tag < 0) continue;
        node->m_Flag = 1;
        tags[static_cast<int>(i)] = tag;
    }
    COCCGeometry().PrepareFaceEdgesForMeshing(objects, b, a, matchSize, tags, sizes.Map());
}

// The index tables of every object (face or node -> position of its first occurrence).
void MakeIndexTables(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& faceTables,
                     CArray<GHashTable*>& nodeTables) {
    for (int i = 0; i < objects.GetSize(); ++i) {
        GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
        GHashTable* nodes = g_hash_table_new(g_direct_hash, g_direct_equal);
        if (const CSurfaceData* object = objects[i]) {
            for (size_t f = 0; f < object->m_FaceArray.size(); ++f)
                if (!g_hash_table_contains(faces, object->m_FaceArray[f]))
                    g_hash_table_insert(faces, object->m_FaceArray[f], GINT_TO_POINTER(f));
            for (size_t n = 0; n < object->m_VertexArray.size(); ++n)
                if (!g_hash_table_contains(nodes, object->m_VertexArray[n]))
                    g_hash_table_insert(nodes, object->m_VertexArray[n], GINT_TO_POINTER(n));
        }
        faceTables.Add(faces);
        nodeTables.Add(nodes);
    }
}

}  // namespace

void COCCGeometry::MeshTouchingPartObjects(CArray<CSurfaceData*>& objects, int geomFlag,
                                           int physMode, double size, double grad, char character,
                                           bool elementQ, double unused, double matchSize,
                                           double sizeMinRatio, bool geometricLocal) {
    const int count = objects.GetSize();
    std::vector<int> parts;
    // 1. Start.
    ThinCloseRestrictPoints();
    NodeSizes sizes(count);
    // 2. Local sizes of the incoming meshes.
    for (int i = 0; i < count; ++i) {
        if (!IsPartObject(objects[i])) continue;
        parts.push_back(i);
        SizeIncomingMesh(objects, i, sizes);
    }
    // 3. Each part object meshed anew through the points where the others touch it.
    for (int a : parts) {
        {
            const SurfaceOfObject surfaceA(objects, a);
            for (int b : parts)
                if (b != a) RequirePointsOfNeighbour(objects, a, b, surfaceA, sizes, matchSize);
            BuildSurfaceFromRestrictPoints();
            FindRestrictPointNeighbours(count);
        }
        sizes.Forget(a, objects[a]);
        const int shapeIndex = objects[a]->m_ShapeIndex;
        MeshObjectOverDiscreteCad(objects, a, ObjectShapeTable[shapeIndex], geomFlag, physMode,
                                  size, grad, character, elementQ, unused, matchSize, 1, false,
                                  false, sizeMinRatio, geometricLocal);
        sizes.Compute(a, objects[a]);
        if (objects[a]->m_FaceArray.empty()) {
            // The newer driver as fallback; its nodes get no local sizes.
            CArray<CSurfaceData*> alone;
            alone.Add(objects[a]);
            const LegacySizingGroup group{geomFlag, physMode, size, grad};
            FacetorMeshObjectsOfKind(alone, group, group, group, 0, elementQ, sizeMinRatio,
                                     geometricLocal);
            objects[a] = m_DataSurfaceTool.BuildRelationship(true, alone[0], false);
        }
        // The required points carry the CAD shape index, as the run selected them.
        PruneRestrictPointsOfSide(objects, shapeIndex);
        FacetorRestrictPtTable.RemoveAll();
        LegacyFaceIdTable.RemoveAll();
    }
    // 4. Edge swaps of each part object towards each other one.
    for (int o : parts)
        for (int n : parts)
            if (n != o) SwapEdgesAgainstNeighbourSurface(objects, n, o, matchSize, sizes.Map());
    // 5.
    for (int o : parts)
        for (CVertexData* node : objects[o]->m_VertexArray)
            node->m_Flag = 0, node->m_OverlapFlag = 0;
    // 6. Snapping.
    for (int o : parts)
        for (int n : parts)
            if (n > o) MapTwoObjectVertices(objects, n, o, matchSize, sizes.Map());
    // 7.
    CArray<GHashTable*> faceTables, nodeTables;
    MakeIndexTables(objects, faceTables, nodeTables);
    // 8. and 9. Triangulations merged, then shared faces flagged.
    for (int o : parts)
        for (int n : parts)
            if (n != o) MergeTwoObjectMeshes(objects, faceTables, nodeTables, n, o, matchSize);
    for (int o : parts)
        for (int n : parts)
            if (n != o) MatchTwoObjectVertices(objects, faceTables, nodeTables, n, o, matchSize);
    // 10.
    for (int i = 0; i < faceTables.GetSize(); ++i) {
        g_hash_table_destroy(faceTables[i]);
        g_hash_table_destroy(nodeTables[i]);
    }
}

GtsSurface* COCCGeometry::BuildGtsSurfaceFromObject(CArray<CSurfaceData*>& objects, int index,
                                                    GHashTable** faceMap) {
    const CSurfaceData* object = objects[index];
    if (*faceMap == nullptr) *faceMap = g_hash_table_new(g_direct_hash, g_direct_equal);
    const int nodes = static_cast<int>(object->m_VertexArray.size());
    std::vector<GSList*> buckets(static_cast<size_t>(std::max(1, nodes / 20)), nullptr);
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    std::unordered_map<const CVertexData*, int> positions;
    for (int i = nodes - 1; i >= 0; --i)
        positions[object->m_VertexArray[static_cast<size_t>(i)]] = i;
    for (const CTriangleData* face : object->m_FaceArray) {
        int n[3];
        bool known = true;
        for (int k = 0; k < 3 && known; ++k) {
            const auto found = positions.find(face->m_Vertex[k]);
            known = found != positions.end();
            if (known) n[k] = found->second;
        }
        if (known)
            AddTriangleToGtsSurface(objects, index, face->m_CadFaceTag, n[0], n[1], n[2],
                                    buckets.data(), static_cast<int>(buckets.size()), surface);
    }
    // The face map: each face to its tag + 1, so that tag 0 is no null value.
    gts_surface_foreach_face(
        surface,
        [](gpointer face, gpointer map) -> gint {
            g_hash_table_insert(static_cast<GHashTable*>(map), face,
                                GINT_TO_POINTER(legacy_internal::ReservedInt(face) + 1));
            return 0;
        },
        *faceMap);
    // Vertices of left-out faces belong to no face and so not to the surface.
    for (GSList* bucket : buckets) {
        for (GSList* i = bucket; i != nullptr; i = i->next)
            if (GTS_VERTEX(i->data)->segments == nullptr) gts_object_destroy(GTS_OBJECT(i->data));
        g_slist_free(bucket);
    }
    return surface;
}
