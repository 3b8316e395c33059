// The two-object triangulation merge over a GTS copy of B: B's faces are found through the
// copy's box tree and rewritten in place, node positions come from the attach words, and
// neither index tables nor relations are needed.
#include <gts.h>

#include <utility>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyMeshMerge.h"
#include "legacy/internal/LegacyObjectPairs.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/ToolObjects.h"

using namespace legacy_internal;

namespace {

constexpr const char* kWhat = "Legacy mesh merge over GTS";

// The GTS copy of B: one face per face of B with a proper triangle, tagged with its slot,
// vertices shared through position buckets, and its box tree.
class GtsCopy {
public:
    GtsCopy(CArray<CSurfaceData*>& objects, int b, const MergeReader& reader)
        : objects_(objects), b_(b) {
        const size_t nodes = reader.Object()->m_VertexArray.size();
        buckets_.assign(std::max<size_t>(1, nodes / 20), nullptr);
        surface_ = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                   gts_vertex_class());
        for (int slot = 0; slot < reader.FaceCount(); ++slot) {
            int g[3];
            if (reader.FaceNodes(slot, g)) Add(slot, g);
        }
        tree_ = BuildTree();
    }
    ~GtsCopy() {
        // Vertices of left-out triangles, or set free by a fix, belong to no face: they go
        // with the buckets; the rest go with the surface.
        for (auto i = buckets_.rbegin(); i != buckets_.rend(); ++i) {
            for (GSList* v = *i; v != nullptr; v = v->next)
                if (GTS_VERTEX(v->data)->segments == nullptr)
                    gts_object_destroy(GTS_OBJECT(v->data));
            g_slist_free(*i);
        }
        gts_surface_foreach_face(surface_, ClearGtsVertexFlags, nullptr);
        gts_surface_foreach_edge(surface_, ClearGtsEdgeFlags, nullptr);
        gts_surface_foreach_vertex(surface_, ClearGtsVertexFlags, nullptr);
        gts_surface_foreach_face(surface_, FreeGtsFaceReserved, nullptr);
        gts_object_destroy(GTS_OBJECT(surface_));
        if (tree_ != nullptr) gts_bb_tree_destroy(tree_, TRUE);
    }
    GtsCopy(const GtsCopy&) = delete;
    GtsCopy& operator=(const GtsCopy&) = delete;

    /// The slots of the faces in the boxes closest to `p`, in the tree's order.
    std::vector<int> SlotsNear(const Vec3f& p) const {
        std::vector<int> slots;
        if (tree_ == nullptr) return slots;
        GtsPoint* at = gts_point_new(gts_point_class(), p.x, p.y, p.z);
        GSList* boxes = gts_bb_tree_point_closest_bboxes(tree_, at);
        gts_object_destroy(GTS_OBJECT(at));
        for (GSList* i = boxes; i != nullptr; i = i->next)
            slots.push_back(ReservedInt(GTS_BBOX(i->data)->bounded));
        g_slist_free(boxes);
        return slots;
    }

    /// The copy follows a fix: the faces of the taken slots leave it and the new triangles
    /// join it under the same tags; the tree is built again.
    void Replace(const MergeFix& fix) {
        GtsFace* old[3] = {nullptr, nullptr, nullptr};
        for (int i = 0; i < fix.count; ++i) old[i] = FaceTagged(fix.slots[i]);
        for (int i = 0; i < fix.count; ++i) Add(fix.slots[i], fix.triangles[i]);
        // Vertices left without edges stay alive: the buckets still list them.
        const gboolean floating = gts_allow_floating_vertices;
        gts_allow_floating_vertices = TRUE;
        for (GtsFace* face : old) {
            if (face == nullptr) continue;
            FreeGtsFaceReserved(face, nullptr);
            gts_surface_remove_face(surface_, face);
        }
        gts_allow_floating_vertices = floating;
        if (tree_ != nullptr) gts_bb_tree_destroy(tree_, TRUE);
        tree_ = BuildTree();
    }

private:
    void Add(int slot, const int g[3]) {
        COCCGeometry().AddTriangleToGtsSurface(objects_, b_, slot, g[0], g[1], g[2],
                                               buckets_.data(), static_cast<int>(buckets_.size()),
                                               surface_);
    }
    GNode* BuildTree() const {
        return gts_surface_face_number(surface_) > 0 ? gts_bb_tree_surface(surface_) : nullptr;
    }
    // The last face of a walk over the copy with this tag; null when none.
    GtsFace* FaceTagged(int tag) const {
        std::pair<int, gpointer> found(tag, nullptr);
        gts_surface_foreach_face(surface_, FindGtsFaceByTagCallback, &found);
        return static_cast<GtsFace*>(found.second);
    }

    CArray<CSurfaceData*>& objects_;
    int b_;
    std::vector<GSList*> buckets_;
    GtsSurface* surface_ = nullptr;
    GNode* tree_ = nullptr;
};

// Whether any node of B lists an edge, i.e. B's relations are built.
bool HasRelations(const CSurfaceData* B) {
    for (const CVertexData* node : B->m_VertexArray)
        if (node != nullptr && !node->m_EdgeArray.empty()) return true;
    for (const CTriangleData* face : B->m_FaceArray)
        if (face != nullptr && face->m_Edge[0] != nullptr) return true;
    return false;
}

// Rewrites the taken faces of B in place with their new nodes and unit normals.
void RewriteFaces(CSurfaceData* B, const MergeFix& fix) {
    for (int i = 0; i < fix.count; ++i) {
        CTriangleData* face = B->m_FaceArray[static_cast<size_t>(fix.slots[i])];
        for (int k = 0; k < 3; ++k)
            face->m_Vertex[k] = B->m_VertexArray[static_cast<size_t>(fix.triangles[i][k])];
        m_DataTriangleTool.CalCulate_Face_Normal(face);
    }
}

// B's relations made again after faces were rewritten, so that no face keeps a stale edge.
void RebuildRelations(CArray<CSurfaceData*>& objects, int b) {
    CSurfaceData* B = m_DataSurfaceTool.RemoveAllRelation(objects[b]);
    for (CVertexData* node : B->m_VertexArray)
        if (node != nullptr) node->m_EdgeArray.clear();
    objects[b] = m_DataSurfaceTool.BuildRelationship(false, B, false);
}

}  // namespace

void COCCGeometry::MergeTwoObjectMeshesGts(CArray<CSurfaceData*>& objects, int a, int b,
                                           double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!PickObjectPair(objects, a, b, kWhat, A, B)) return;
    if (B->m_VertexArray.empty() || !HoldLegacyKdSearch(B, kWhat)) return;
    const bool related = HasRelations(B);
    const MergeReader reader(B, nullptr);
    bool rewritten = false;
    {
        GtsCopy copy(objects, b, reader);
        const size_t n = A->m_FaceArray.size();
        for (size_t k = 0; k < n; ++k) {
            StepProgressTo(static_cast<int>((k + 1) * 100 / n));
            CTriangleData* face = A->m_FaceArray[k];
            int match[3];
            if (face == nullptr || !AllNodesOverlap(face) ||
                !MatchFaceNodes(face->m_Vertex, size / 20.0, match))
                continue;
            // Collection through the copy's boxes near A's three nodes.
            bool has[3] = {false, false, false};
            for (int c = 0; c < 3; ++c) {
                for (int slot : copy.SlotsNear(face->m_Vertex[c]->m_Position)) {
                    int g[3];
                    if (reader.FaceNodes(slot, g)) NoteMatchedEdges(g, match, has);
                }
            }
            if (has[0] && has[1] && has[2]) {
                MarkSharedFace(face);
                continue;
            }
            MissingEdge missing;
            if (!FindOneMissingEdge(has, match, missing)) continue;
            const TopoDS_Edge aEdge = SegmentEdge(face->m_Vertex[missing.from]->m_Position,
                                                  face->m_Vertex[missing.to]->m_Position);
            if (aEdge.IsNull()) continue;
            // The crossing scan walks all of B's faces in slot order.
            std::vector<int> all(static_cast<size_t>(reader.FaceCount()));
            for (size_t s = 0; s < all.size(); ++s) all[s] = static_cast<int>(s);
            const CrossingScan scan = ScanCrossings(reader, aEdge, all, missing.r, size);
            const MergeFix fix = PlanMergeFix(reader, objects, b, match, missing, scan);
            if (fix.count == 0) continue;
            RewriteFaces(B, fix);
            copy.Replace(fix);
            rewritten = true;
            if (fix.marksA) MarkSharedFace(face);
        }
    }
    LegacyKdSearch.Release();
    if (rewritten && related) RebuildRelations(objects, b);
}

bool COCCGeometry::IsCreaseEdge2(CArray<CSurfaceData*>& objects, int object, int p, int q) {
    return IsCreaseEdgeOf(MergeReader(objects[object], nullptr), p, q);
}

bool COCCGeometry::ComputeEdgeSwap2(CArray<CSurfaceData*>& objects, int object, int faceA,
                                    int faceB, int p, int q, int& k1, int& l1, int& p1, int& k2,
                                    int& l2, int& q2) {
    int first[3], second[3];
    if (!ComputeEdgeSwapOf(MergeReader(objects[object], nullptr), objects, object, faceA, faceB, p,
                           q, first, second))
        return false;
    k1 = first[0], l1 = first[1], p1 = first[2];
    k2 = second[0], l2 = second[1], q2 = second[2];
    return true;
}
