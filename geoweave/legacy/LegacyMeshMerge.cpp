// The two-object triangulation merge over B's relations and the index tables: B's faces are
// replaced (new faces first, then the old ones removed) so that B holds A's triangles on the
// surface the two objects share.
#include "legacy/internal/LegacyMeshMerge.h"

#include <BRepExtrema_DistShapeShape.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <string>
#include <vector>

#include "corvane/EdgeData.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyObjectPairs.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

using namespace legacy_internal;

namespace {

constexpr const char* kWhat = "Legacy mesh merge";

// One call's view of A, B and B's tables.
struct TableMerge {
    CArray<CSurfaceData*>& objects;
    int b;
    CSurfaceData* B;
    GHashTable* faceTable;
    MergeReader reader;
    double size;
};

// The B face slots around the matched nodes, each once in order of discovery, and the edges
// of A's triangle among them.
std::vector<int> CollectAround(const TableMerge& m, const int match[3], bool has[3]) {
    std::vector<int> slots;
    for (int k = 0; k < 3; ++k) {
        const CVertexData* node = m.B->m_VertexArray[static_cast<size_t>(match[k])];
        for (const CEdgeData* edge : node->m_EdgeArray) {
            for (const CTriangleData* face : edge->m_FaceArray) {
                const int slot = TablePosition(m.faceTable, face);
                if (slot < 0 || std::find(slots.begin(), slots.end(), slot) != slots.end())
                    continue;
                slots.push_back(slot);
                int g[3];
                if (m.reader.FaceNodes(slot, g)) NoteMatchedEdges(g, match, has);
            }
        }
    }
    return slots;
}

// Writes the fix into B: the new faces are made before the old ones go, since removing a
// face frees the nodes it leaves without edges and every node of B must stay.
void ApplyFix(TableMerge& m, const MergeFix& fix) {
    std::vector<CTriangleData*> made;
    for (int i = 0; i < fix.count; ++i) {
        const int* t = fix.triangles[i];
        made.push_back(m_DataSurfaceTool.AddFace_WithVertex(
            m.B->m_VertexArray[static_cast<size_t>(t[0])],
            m.B->m_VertexArray[static_cast<size_t>(t[1])],
            m.B->m_VertexArray[static_cast<size_t>(t[2])], m.B));
    }
    for (int i = 0; i < fix.count; ++i) {
        CTriangleData*& slot = m.B->m_FaceArray[static_cast<size_t>(fix.slots[i])];
        g_hash_table_remove(m.faceTable, slot);
        m_DataSurfaceTool.RemoveFace(slot, m.B);
        slot = made[static_cast<size_t>(i)];
        g_hash_table_insert(m.faceTable, slot, GINT_TO_POINTER(fix.slots[i]));
    }
}

// The per-face work; returns whether a fix was made and sets `done` when A's face needs no
// further look (B has its triangle, or it cannot be matched).
bool ExamineFace(TableMerge& m, CArray<CSurfaceData*>& objects, CTriangleData* face, bool& done) {
    done = true;
    int match[3];
    if (!AllNodesOverlap(face) || !MatchFaceNodes(face->m_Vertex, m.size / 20.0, match))
        return false;
    bool has[3] = {false, false, false};
    const std::vector<int> around = CollectAround(m, match, has);
    if (has[0] && has[1] && has[2]) {
        MarkSharedFace(face);
        return false;
    }
    done = false;
    MissingEdge missing;
    if (!FindOneMissingEdge(has, match, missing)) return false;
    const TopoDS_Edge aEdge = SegmentEdge(face->m_Vertex[missing.from]->m_Position,
                                          face->m_Vertex[missing.to]->m_Position);
    if (aEdge.IsNull()) return false;
    const CrossingScan scan = ScanCrossings(m.reader, aEdge, around, missing.r, m.size);
    const MergeFix fix = PlanMergeFix(m.reader, objects, m.b, match, missing, scan);
    if (fix.count == 0) return false;
    ApplyFix(m, fix);
    if (fix.marksA) MarkSharedFace(face);
    return true;
}

// Checks the arguments and holds LegacyKdSearch over B; false (logged where the caller erred)
// when the merge has nothing to do.
bool StartMerge(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& faceTables,
                CArray<GHashTable*>& nodeTables, int a, int b, CSurfaceData*& A, CSurfaceData*& B) {
    if (!PickObjectPair(objects, a, b, kWhat, A, B)) return false;
    if (b >= faceTables.GetSize() || b >= nodeTables.GetSize() || faceTables[b] == nullptr ||
        nodeTables[b] == nullptr) {
        WriteLogToFCPFromView(CString((std::string(kWhat) + ": the index tables of object " +
                                       std::to_string(b) + " are missing; nothing changed")
                                          .c_str()));
        return false;
    }
    if (B->m_VertexArray.empty()) return false;
    return HoldLegacyKdSearch(B, kWhat);
}

}  // namespace

void COCCGeometry::MergeTwoObjectMeshes(CArray<CSurfaceData*>& objects,
                                        CArray<GHashTable*>& faceTables,
                                        CArray<GHashTable*>& nodeTables, int a, int b,
                                        double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!StartMerge(objects, faceTables, nodeTables, a, b, A, B)) return;
    TableMerge m{objects, b, B, faceTables[b], MergeReader(B, nodeTables[b]), size};
    // The work list: A's faces still to look at; a face that needs no further look is cleared.
    std::vector<CTriangleData*> work(A->m_FaceArray.begin(), A->m_FaceArray.end());
    const size_t n = work.size();
    MergePassRule rule;
    while (n > 0 && rule.RunAnother()) {
        int fixes = 0;
        for (size_t k = 0; k < n; ++k) {
            if (work[k] == nullptr) continue;
            StepProgressTo(static_cast<int>((k + 1) * 100 / n));
            bool done = false;
            fixes += ExamineFace(m, objects, work[k], done);
            if (done) work[k] = nullptr;
        }
        if (!rule.Record(fixes)) break;
    }
    LegacyKdSearch.Release();
}

void COCCGeometry::MergeTwoObjectMeshes_OnePass(CArray<CSurfaceData*>& objects,
                                                CArray<GHashTable*>& faceTables,
                                                CArray<GHashTable*>& nodeTables, int a, int b,
                                                double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!StartMerge(objects, faceTables, nodeTables, a, b, A, B)) return;
    TableMerge m{objects, b, B, faceTables[b], MergeReader(B, nodeTables[b]), size};
    const size_t n = A->m_FaceArray.size();
    for (size_t k = 0; k < n; ++k) {
        StepProgressTo(static_cast<int>((k + 1) * 100 / n));
        bool done = false;
        if (A->m_FaceArray[k] != nullptr) ExamineFace(m, objects, A->m_FaceArray[k], done);
    }
    LegacyKdSearch.Release();
}

bool COCCGeometry::IsCreaseEdge(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& nodeTables,
                                int object, int p, int q) {
    return IsCreaseEdgeOf(MergeReader(objects[object], nodeTables[object]), p, q);
}

bool COCCGeometry::CheckTwoEdgesCross(TopoDS_Edge edge1, TopoDS_Edge edge2, double size) {
    if (edge1.IsNull() || edge2.IsNull()) return false;
    // 1. and 2. A single closest pair.
    BRepExtrema_DistShapeShape distance(edge1, edge2, size / 20.0);
    if (!distance.IsDone() || distance.NbSolution() != 1) return false;
    // 3. Two edges that only meet at their ends do not cross.
    if (distance.SupportTypeShape1(1) == BRepExtrema_IsVertex &&
        distance.SupportTypeShape2(1) == BRepExtrema_IsVertex)
        return false;
    // 4.
    return distance.PointOnShape1(1).Distance(distance.PointOnShape2(1)) < size / 20.0;
}

bool COCCGeometry::ComputeEdgeSwap(CArray<CSurfaceData*>& objects, CArray<GHashTable*>& nodeTables,
                                   int object, int faceA, int faceB, int p, int q, int first[3],
                                   int second[3]) {
    return ComputeEdgeSwapOf(MergeReader(objects[object], nodeTables[object]), objects, object,
                             faceA, faceB, p, q, first, second);
}
