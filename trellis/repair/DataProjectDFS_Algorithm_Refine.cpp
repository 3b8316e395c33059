/*
 * Refines the triangles of a filled patch until their size suits the mesh around them. Marked
 * nodes get a target size, oversized faces are split at their centroid, and edges are swapped by a
 * circumcircle test. Split and swap passes alternate while a pass still splits something and the
 * marked edges stay long enough against a limit. Between passes the flags on faces and edges carry
 * the state: a marked face is tested for splitting next, and a marked edge is relaxed. Sizes hang
 * on the nodes as heap doubles, and one shared list records the nodes so that the last step can
 * free them.
 */
#include <algorithm>
#include <cfloat>
#include <unordered_set>

#include "lumivex/BasicMeshTool.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ToolObjects.h"

namespace {

// The local size of a node lives in a double its attach word points to; 0 means none yet.
double* SizeOf(CVertexData* v) {
    return v->m_AttachData > 0 ? reinterpret_cast<double*>(v->m_AttachData) : nullptr;
}

// The node must have no size yet, since an earlier double would be overwritten without being
// deleted. Entering the node in `sizes` is what gets its double freed at the end.
void SetSize(CVertexData* v, double size, GSList*& sizes) {
    v->m_AttachData = reinterpret_cast<int64_t>(new double(size));
    sizes = g_slist_prepend(sizes, v);
}

bool HasThreeEdges(const CTriangleData* f) {
    return f && f->m_bTriangle && f->m_Edge[0] && f->m_Edge[1] && f->m_Edge[2];
}

// Reads the face flags, so the faces of the patch must be marked before this is asked. An edge on
// the patch border has one unmarked face or a single face, and so is not interior.
bool IsInterior(const CEdgeData* e) {
    return e->m_FaceArray.size() == 2 && e->m_FaceArray[0]->m_Flag && e->m_FaceArray[1]->m_Flag;
}

// Replaces every entry of the list equal to `face` by null.
void NullOut(GSList* list, const CTriangleData* face) {
    for (GSList* l = list; l; l = l->next)
        if (l->data == face) l->data = nullptr;
}

}  // namespace

// The comparison is strict: with centre (0,0,0) and onCircle (1,0,0), the test point (0,1,0) gives
// 1 > 1 and counts as outside. Four points on one circle thus give no reason to swap, which would
// otherwise repeat back and forth.
bool CDataProjectDFS_Algorithm::PointIsInSideCircle(const Vec3f& centre, const Vec3f& onCircle,
                                                    const Vec3f& test) {
    return (centre - onCircle).lengthSquared() > (centre - test).lengthSquared();
}

// The result is a new node outside any surface, and the caller has to delete it. Null comes back
// only for a missing face or corner.
CVertexData* CDataProjectDFS_Algorithm::CalgtsTriangle_CircumCenter(CTriangleData* face) {
    if (!face || !face->m_Vertex[0] || !face->m_Vertex[1] || !face->m_Vertex[2]) return nullptr;
    const Vec3f& p0 = face->m_Vertex[0]->m_Position;
    const Vec3f& p1 = face->m_Vertex[1]->m_Position;
    const Vec3f& p2 = face->m_Vertex[2]->m_Position;
    // For nearly collinear corners the divisor below goes to zero, so the centre of the bounding
    // box is used instead. For (0,0,0), (1,1,0), (4,4,0) that is (2,2,0), the middle of the
    // longest side.
    if (CBasicMeshTool::PointLineDistance2(p2, p0, p1, false) < 1e-12) {
        const Vec3f lo(std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}),
                       std::min({p0.z, p1.z, p2.z}));
        const Vec3f hi(std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}),
                       std::max({p0.z, p1.z, p2.z}));
        return new CVertexData((lo + hi) / 2.0);
    }
    // The circumcentre in the triangle's plane: p2 + ((|a|^2 b - |b|^2 a) x (a x b)) / 2|a x b|^2.
    const Vec3f a = p0 - p2, b = p1 - p2;
    const Vec3f n = a.cross(b);
    // With p2 at the origin, p0 = (2,0,0) and p1 = (0,2,0), n is (0,0,4), the cross product is
    // (32,32,0) and the divisor is 32, giving (1,1,0).
    const Vec3f offset =
        (b * a.lengthSquared() - a * b.lengthSquared()).cross(n) / (2.0 * n.lengthSquared());
    return new CVertexData(p2 + offset);
}

CSurfaceData* CDataProjectDFS_Algorithm::AfterAddTriangleReleaxEdge(CSurfaceData* surface,
                                                                    CEdgeData* edge, bool& swapped,
                                                                    CEdgeData*& newEdge) {
    newEdge = nullptr;
    swapped = false;
    if (!surface || !edge || edge->m_FaceArray.size() != 2) return surface;
    CTriangleData* f0 = edge->m_FaceArray[0];
    CTriangleData* f1 = edge->m_FaceArray[1];
    CVertexData* o0 = m_DataTriangleTool.Find_Edge_Opposite_Vertex(edge, f0);
    CVertexData* o1 = m_DataTriangleTool.Find_Edge_Opposite_Vertex(edge, f1);
    CVertexData* c0 = CalgtsTriangle_CircumCenter(f0);
    CVertexData* c1 = CalgtsTriangle_CircumCenter(f1);
    if (o0 && o1 && c0 && c1) {
        const Vec3f& first = edge->m_Vertex[0]->m_Position;
        // The edge's first node lies on both circles, so it supplies the radius for each. Both
        // opposite nodes must lie inside the other face's circle before the swap is tried.
        if (PointIsInSideCircle(c0->m_Position, first, o1->m_Position) &&
            PointIsInSideCircle(c1->m_Position, first, o0->m_Position)) {
            newEdge = m_DataEdgeTool.SwapEdge(surface, edge);
            // After a successful swap `edge` is no longer usable and callers must go on with
            // `newEdge`. A null result leaves `swapped` false.
            if (newEdge) {
                newEdge->m_Flag = 1;
                for (CTriangleData* f : newEdge->m_FaceArray) f->m_Flag = 1;
                swapped = true;
            }
        }
    }
    delete c0;
    delete c1;
    return surface;
}

void CDataProjectDFS_Algorithm::AutoPostStep1(CSurfaceData* surface, GSList* patch,
                                              GSList*& sizes) {
    if (!surface) return;
    if (patch) {
        // All faces are marked in a pass of their own, because the size computation below depends
        // on the marks of neighbouring faces too.
        for (GSList* l = patch; l; l = l->next) {
            auto* f = static_cast<CTriangleData*>(l->data);
            if (!f) continue;
            f->m_Flag = 1;
            for (int i = 0; i < f->GetNodeCount(); ++i)
                if (f->m_Edge[i]) f->m_Edge[i]->m_Flag = 1;
        }
        // The size at a node: the mean length of its edges outside the patch's interior.
        for (GSList* l = patch; l; l = l->next) {
            auto* f = static_cast<CTriangleData*>(l->data);
            if (!f) continue;
            for (int i = 0; i < f->GetNodeCount(); ++i) {
                CVertexData* v = f->m_Vertex[i];
                if (SizeOf(v)) continue;
                double sum = 0.0;
                int count = 0;
                for (CEdgeData* e : v->m_EdgeArray) {
                    if (IsInterior(e)) continue;
                    sum += m_DataEdgeTool.EdgeLength(e);
                    ++count;
                }
                // Outside edges of length 2 and 4 give 3, whatever the interior ones measure. A
                // node with interior edges only gets 0.0, which still counts as having a size, so
                // the insertion pass does not compute another.
                SetSize(v, count ? sum / count : 0.0, sizes);
            }
        }
    }
    if (surface->m_FaceTable) {
        g_hash_table_foreach(surface->m_FaceTable, CSurfaceImplement::SearchAllattachdata, nullptr);
        g_hash_table_foreach(surface->m_FaceTable, CVertexDataImplement::ResetFlags, nullptr);
    }
}

// Consumes `patch`: the list is freed and the caller's pointer set to null. New faces are not
// added to the list but only marked, so they wait for the next pass. Returns true if at least one
// face was split.
bool CDataProjectDFS_Algorithm::Step2PatchingMesh(CSurfaceData* surface, GSList*& patch,
                                                  GSList*& sizes) {
    if (!surface) return false;
    bool changed = false;
    for (GSList* l = patch; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        // Skips entries nulled by an earlier swap as well as faces that are not complete
        // triangles.
        if (!HasThreeEdges(f)) continue;
        // 1./2. Corner sizes, their mean and the centroid.
        double sigma[3];
        for (int k = 0; k < 3; ++k) {
            CVertexData* v = f->m_Vertex[k];
            if (!SizeOf(v))
                SetSize(v, m_DataVertexTool.CalculateVertexSurroundAverageLength(v), sizes);
            sigma[k] = *SizeOf(v);
        }
        const double mean = (sigma[0] + sigma[1] + sigma[2]) / 3.0;
        const Vec3f centre =
            (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) /
            3.0;
        // 3. Small enough for its corners (a patch without any size has nothing to aim at).
        bool tooLarge = false;
        // One corner is enough, but its distance must exceed both the mean and its own size. An
        // equilateral triangle of side 6 has distances of about 3.46: sizes of 3 split it, sizes
        // of 4 keep it.
        for (int k = 0; k < 3; ++k) {
            const double d = (centre - f->m_Vertex[k]->m_Position).length();
            tooLarge = tooLarge || (d > mean && d > sigma[k]);
        }
        if (!tooLarge || !(mean > 0.0)) {
            f->m_Flag = 1;
            continue;
        }
        // 4. Split it around its centroid.
        CEdgeData* former[3] = {f->m_Edge[0], f->m_Edge[1], f->m_Edge[2]};
        auto* node = new CVertexData(centre);
        SetSize(node, mean, sizes);
        GSList* made = nullptr;
        // The edges were copied and the entry is cleared before the split, so nothing afterwards
        // has to reach `f` through the list.
        l->data = nullptr;
        m_DataSurfaceTool.InsertOneNodeAndAddThreeTriangle(f, node, made, surface);
        for (CEdgeData* e : node->m_EdgeArray) e->m_Flag = 1;
        std::unordered_set<CTriangleData*> alive;
        for (GSList* m = made; m; m = m->next) alive.insert(static_cast<CTriangleData*>(m->data));
        g_slist_free(made);
        changed = true;
        // 5. Relax the three former edges.
        for (CEdgeData* e : former) {
            e->m_Flag = 0;
            // A copy is needed because the swap changes the edge's faces. The two old faces may
            // still be waiting in `patch` or be in `alive`, and both places must drop them before
            // they are read again.
            const std::vector<CTriangleData*> before = e->m_FaceArray;
            bool swapped = false;
            CEdgeData* replacement = nullptr;
            AfterAddTriangleReleaxEdge(surface, e, swapped, replacement);
            if (swapped) {
                replacement->m_Flag = 1;
                for (CTriangleData* gone : before) {
                    NullOut(patch, gone);
                    alive.erase(gone);
                }
            } else {
                e->m_Flag = 1;
            }
        }
        // 6. The new faces that survived.
        for (CTriangleData* t : alive) t->m_Flag = 1;
    }
    // The caller walks m_FaceArray next, so the vectors have to be brought up to date with the
    // splits and swaps first.
    surface->HastableUpdataVector(nullptr);
    g_slist_free(patch);
    patch = nullptr;
    return changed;
}

// Makes one sweep and returns true if an edge was swapped. A swap can upset edges already passed,
// so the caller repeats the sweep until it returns false.
bool CDataProjectDFS_Algorithm::Step4RelaxAllInteriorEdge(CSurfaceData* surface,
                                                          std::vector<CEdgeData*>& edges) {
    bool changed = false;
    for (CEdgeData*& e : edges) {
        const uint8_t mark = e->m_Flag;
        e->m_Flag = 0;
        if (e->m_FaceArray.size() != 2) continue;
        CTriangleData* faces[2] = {e->m_FaceArray[0], e->m_FaceArray[1]};
        const uint8_t marks[2] = {faces[0]->m_Flag, faces[1]->m_Flag};
        bool swapped = false;
        CEdgeData* replacement = nullptr;
        AfterAddTriangleReleaxEdge(surface, e, swapped, replacement);
        if (swapped) {
            e = replacement;  // freed by the swap; its place goes to the new edge
            changed = true;
        } else {
            faces[0]->m_Flag = marks[0];
            faces[1]->m_Flag = marks[1];
            e->m_Flag = mark;
        }
    }
    return changed;
}

// Takes over `patch`, even when there is no surface. `limit` is compared with the total length of
// the marked edges.
CSurfaceData* CDataProjectDFS_Algorithm::AutoFillHolePostProcess(CSurfaceData* surface,
                                                                 GSList* patch, double limit) {
    if (!surface) {
        g_slist_free(patch);
        return nullptr;
    }
    // 1. Sizes and the first insertion pass.
    if (surface->m_FaceTable)
        g_hash_table_foreach(surface->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach,
                             nullptr);
    GSList* sizes = nullptr;
    AutoPostStep1(surface, patch, sizes);
    // 1.1 times DBL_MAX overflows to infinity, so the first length check passes before a total has
    // been measured.
    double total = DBL_MAX;
    bool changed = Step2PatchingMesh(surface, patch, sizes);
    // 2. Relax, then insert again into the faces still marked, while that changes anything.
    while (changed && limit <= 1.1 * total) {
        std::vector<CEdgeData*> edges;
        // An edge shared by two faces is met twice, and the set keeps it from being listed and
        // measured twice.
        std::unordered_set<CEdgeData*> seen;
        for (CTriangleData* f : surface->m_FaceArray)
            for (int i = 0; i < f->GetNodeCount(); ++i)
                if (CEdgeData* e = f->m_Edge[i]; e && e->m_Flag && seen.insert(e).second)
                    edges.push_back(e);
        while (Step4RelaxAllInteriorEdge(surface, edges)) {
        }
        total = 0.0;
        for (CEdgeData* e : edges) total += m_DataEdgeTool.EdgeLength(e);
        // With a limit of 100, a total of 95 gives 104.5 and refinement goes on, while 90 gives 99
        // and ends it.
        if (limit > 1.1 * total || edges.empty()) break;
        GSList* next = nullptr;
        for (CTriangleData* f : surface->m_FaceArray)
            if (f->m_Flag) next = g_slist_prepend(next, f);
        changed = Step2PatchingMesh(surface, next, sizes);
    }
    // 3. Sizes freed, relations rebuilt.
    for (GSList* l = sizes; l; l = l->next) {
        auto* v = static_cast<CVertexData*>(l->data);
        delete SizeOf(v);
        v->m_AttachData = 0;
    }
    g_slist_free(sizes);
    // The insertion pass has already set `patch` to null, and freeing a null list does nothing.
    g_slist_free(patch);
    return m_DataSurfaceTool.BuildRelationship(true, surface, false);
}
