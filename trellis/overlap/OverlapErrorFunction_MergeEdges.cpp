#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

using namespace overlap_internal;

namespace {

// Attach word of an edge found too long by the node-wise merge.
constexpr int64_t kRejectedEdge = -999;
// Corner angle (degrees) from which a node replacement is refused.
constexpr double kReplaceAngleLimit = 170.0;

// The side edge of the face that ends at `at` (not the edge `e` itself); null when none.
CEdgeData* SideEdgeAt(CTriangleData* f, CEdgeData* e, CVertexData* at) {
    for (int i = 0; i < f->GetNodeCount(); ++i) {
        CEdgeData* s = f->m_Edge[i];
        if (s != nullptr && s != e && (s->m_Vertex[0] == at || s->m_Vertex[1] == at)) return s;
    }
    return nullptr;
}

// True when the edge has a face that is not on `e`.
bool HasFaceOff(const CEdgeData* x, const CEdgeData* e) {
    for (CTriangleData* f : x->m_FaceArray)
        if (std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), f) == e->m_FaceArray.end())
            return true;
    return false;
}

// Why the collapse of a onto b would free an edge or node that it still has to relink; empty
// when it can go ahead.
const char* CollapseRefusal(CVertexData* a, CVertexData* b, CEdgeData* e) {
    for (CTriangleData* f : e->m_FaceArray) {
        CEdgeData* x = SideEdgeAt(f, e, a);
        CEdgeData* y = SideEdgeAt(f, e, b);
        if (x == nullptr || y == nullptr) return "a face on the edge has no side edge at an end";
        if (!HasFaceOff(x, e) || !HasFaceOff(y, e))
            return "a side edge of a face on the edge has no other face";
    }
    for (CEdgeData* g : a->m_EdgeArray)
        for (CTriangleData* f : g->m_FaceArray)
            if (std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), f) == e->m_FaceArray.end())
                return "";
    return "the removed node has no face besides those on the edge";
}

// Collapses a onto b in the surface; true when done (a is then freed). Refusals write one log
// line and change nothing.
bool Collapse(CVertexData* a, CVertexData* b, CSurfaceData* s, GHashTable* edges) {
    if (a == nullptr || b == nullptr || s == nullptr || a == b) return false;
    CEdgeData* e = m_DataEdgeTool.FindConnectEdge(a, b);
    if (e == nullptr) return false;
    if (const char* why = CollapseRefusal(a, b, e); *why != '\0') {
        WriteLogToFCPFromView(
            CString::FromUtf8(std::string("Collapse edge to node refused: ") + why));
        return false;
    }
    // The edge and the side edges at a go; the table must not keep them.
    if (edges != nullptr) {
        g_hash_table_remove(edges, e);
        for (CTriangleData* f : e->m_FaceArray) g_hash_table_remove(edges, SideEdgeAt(f, e, a));
    }
    ReplaceCVertexDataInCSurfaceData_change_data(a, b, s);
    return true;
}

double Length2(const CEdgeData* e) {
    return (e->m_Vertex[0]->m_Position - e->m_Vertex[1]->m_Position).lengthSquared();
}

// The node table of the node-wise merge: each end node of the table's edges with the surface
// of its last edge, and the order in which a sweep visits them (surface, then node order).
struct NodeTable {
    std::unordered_map<CVertexData*, CSurfaceData*> surfaceOf;
    std::vector<CVertexData*> order;
    bool Holds(CVertexData* v) const { return surfaceOf.count(v) != 0; }
};

NodeTable MakeNodeTable(GHashTable* edges, CArray<CSurfaceData*>& surfaces) {
    NodeTable table;
    for (const EdgeOfSurface& entry : EdgesInOrder(edges, surfaces))
        for (CVertexData* v : entry.first->m_Vertex) table.surfaceOf[v] = entry.second;
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr)
            for (CVertexData* v : surfaces[s]->m_VertexArray)
                if (table.Holds(v) && table.surfaceOf[v] == surfaces[s]) table.order.push_back(v);
    return table;
}

// One merge attempt of the node-wise pass: n with its near neighbour m. True when done.
class NodeMerge {
public:
    NodeMerge(CArray<CSurfaceData*>& surfaces, COverlapErrorFunction::VertexRecords& records,
              NodeTable& table, CUndo_CSurfaceData* undo)
        : m_Surfaces(surfaces), m_Records(records), m_Table(table), m_Undo(undo) {}

    bool Attempt(CVertexData* n, CVertexData* m, CSurfaceData* s) {
        auto* recN = RecordOf(n, m_Records);
        auto* recM = RecordOf(m, m_Records);
        if (recM != nullptr && recN == nullptr) {
            if (!Replace(n, m, s, m_Undo)) return false;
            Leave(n);
            LeaveAll(*recM);
            return true;
        }
        if (recM != nullptr) return MergeRecords(*recN, *recM, m);
        if (!Replace(m, n, s, m_Undo)) return false;
        Leave(m);
        if (recN == nullptr)
            Leave(n);
        else
            LeaveAll(*recN);
        return true;
    }

private:
    // Both nodes have records: each member of n's replaced by the partner on its surface, all
    // or none.
    bool MergeRecords(COverlapMapData<CVertexData>& recN, COverlapMapData<CVertexData>& recM,
                      CVertexData* m) {
        Leave(m);
        CUndo_CSurfaceData local;
        std::vector<CVertexData*> pairs, freed;
        for (size_t k = 0; k < recN.m_Items.size(); ++k) {
            CVertexData* x = recN.m_Items[k];
            const int sx = recN.m_SurfaceIndex[k];
            CVertexData* y = MemberOf(recM, sx);
            if (y == nullptr || Gone(x) || Gone(y) || sx < 0 || sx >= m_Surfaces.GetSize())
                continue;
            if (!ReplaceCVertexDataInCSurfaceData(x, y, m_Surfaces[sx], &local, kReplaceAngleLimit,
                                                  &freed)) {
                // The replacements made so far are taken back as one stage.
                local.AddStage();
                CArray<CSurfaceData*, CSurfaceData*> list;
                for (int s = 0; s < m_Surfaces.GetSize(); ++s) list.Add(m_Surfaces[s]);
                local.UndoOneStage(list);
                return false;
            }
            pairs.push_back(x);
            pairs.push_back(y);
        }
        for (CVertexData* v : freed) m_Gone.insert(v), Leave(v);
        for (CVertexData* v : pairs) Leave(v);
        if (m_Undo != nullptr) m_Undo->AppendSteps(local);
        return true;
    }

    bool Replace(CVertexData* u, CVertexData* w, CSurfaceData* s, CUndo_CSurfaceData* undo) {
        std::vector<CVertexData*> freed;
        if (!ReplaceCVertexDataInCSurfaceData(u, w, s, undo, kReplaceAngleLimit, &freed))
            return false;
        // Freed (or detached) nodes are never looked at again.
        for (CVertexData* v : freed) m_Gone.insert(v), Leave(v);
        return true;
    }

    void Leave(CVertexData* v) { m_Table.surfaceOf.erase(v); }
    void LeaveAll(const COverlapMapData<CVertexData>& record) {
        for (CVertexData* v : record.m_Items) Leave(v);
    }
    bool Gone(CVertexData* v) const { return m_Gone.count(v) != 0; }

    CArray<CSurfaceData*>& m_Surfaces;
    COverlapErrorFunction::VertexRecords& m_Records;
    NodeTable& m_Table;
    CUndo_CSurfaceData* m_Undo;
    std::unordered_set<CVertexData*> m_Gone;
};

// Puts back the attach word of every edge the node-wise pass rejected.
void ClearRejectedMarks(CArray<CSurfaceData*>& surfaces) {
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (TakesPart(surfaces[s]))
            for (CVertexData* v : surfaces[s]->m_VertexArray)
                for (CEdgeData* e : v->m_EdgeArray)
                    if (e->m_AttachData == kRejectedEdge) e->m_AttachData = -1;
}

}  // namespace

void COverlapErrorFunction::CollapseEdgeToNode(CVertexData* a, CVertexData* b,
                                               CSurfaceData* surface, GHashTable* edges) {
    Collapse(a, b, surface, edges);
}

void COverlapErrorFunction::OverlapFunction_MergeCloseEdge(CArray<CSurfaceData*>& surfaces,
                                                           GHashTable* edges, double distance,
                                                           CView* view, bool updateFirst) {
    // 1. The view, and the status when asked for first.
    g_pOverlapView = view;
    if (updateFirst) UpdateOverlapStatus(surfaces);
    if (edges != nullptr) {
        // 2. Relations of the flagged nodes and of the edges.
        VertexRecords vertices;
        EdgeRecords edgeRecords;
        std::vector<std::vector<void*>> surfaceEdges;
        CalculateOverlapeVertexReleation(surfaces, vertices);
        CreateOverlapEdgeRelation(surfaces, vertices, surfaceEdges, edgeRecords);

        // 3. The table's edges, shortest first (equal lengths in surface and edge order).
        std::vector<EdgeOfSurface> list = EdgesInOrder(edges, surfaces);
        std::vector<double> length2(list.size());
#pragma omp parallel for schedule(static)
        for (long k = 0; k < long(list.size()); ++k)
            length2[size_t(k)] = Length2(list[size_t(k)].first);
        std::vector<size_t> order(list.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t u, size_t v) { return length2[u] < length2[v]; });

        // 4. Collapse each short edge still in the table; nodes freed on the way are not
        // reached again through their records.
        std::unordered_set<CVertexData*> gone;
        auto collapse = [&](CVertexData* x, CVertexData* y, CSurfaceData* s) {
            if (gone.count(x) || gone.count(y)) return;
            if (Collapse(x, y, s, edges)) gone.insert(x);
        };
        for (size_t k : order) {
            CEdgeData* e = list[k].first;
            CSurfaceData* s = list[k].second;
            if (!g_hash_table_contains(edges, e) || length2[k] > distance * distance) continue;
            g_hash_table_remove(edges, e);
            CVertexData* a = e->m_Vertex[0];
            CVertexData* b = e->m_Vertex[1];
            auto* recA = RecordOf(a, vertices);
            auto* recB = RecordOf(b, vertices);
            if (recA == nullptr) {
                collapse(a, b, s);
            } else if (recB == nullptr) {
                collapse(b, a, s);
            } else {
                for (size_t i = 0; i < recA->m_Items.size(); ++i) {
                    const int sx = recA->m_SurfaceIndex[i];
                    CVertexData* y = MemberOf(*recB, sx);
                    if (y != nullptr && sx >= 0 && sx < surfaces.GetSize())
                        collapse(recA->m_Items[i], y, surfaces[sx]);
                }
            }
        }
        // 5. Vectors and relations.
        RebuildSurfaces(surfaces, true);
    }
    // 6. The status when asked for afterwards.
    if (!updateFirst) UpdateOverlapStatus(surfaces);
}

void COverlapErrorFunction::OverlapFunction_MergeCloseEdge_fix(CArray<CSurfaceData*>& surfaces,
                                                               GHashTable* edges, double distance,
                                                               CView* view, bool updateStatus,
                                                               CUndo_CSurfaceData* undo,
                                                               bool showProgress) {
    // 1. Progress and view.
    ProgressBar_Vexel bar(showProgress ? view : nullptr);
    bar.SetRangeString(5, CString::FromUtf8("Merge the Close Boundary Edge ..."));
    g_pOverlapView = view;

    // 2. Vertex records over all nodes; the node table.
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    bar.RunStep();
    NodeTable table;
    if (edges != nullptr) table = MakeNodeTable(edges, surfaces);
    bar.RunStep();

    // 3. Sweeps until one ends with a refused attempt (or none).
    NodeMerge merge(surfaces, vertices, table, undo);
    bool changed = !table.order.empty();
    while (changed) {
        changed = false;
        const std::vector<CVertexData*> order = table.order;
        for (CVertexData* n : order) {
            if (!table.Holds(n)) continue;
            CSurfaceData* s = table.surfaceOf[n];
            // A refused group replacement is rolled back with new edges, so n's edges are read
            // afresh before each attempt; each neighbour is tried once.
            std::unordered_set<CVertexData*> tried;
            for (;;) {
                CEdgeData* e = nullptr;
                CVertexData* m = nullptr;
                for (CEdgeData* g : n->m_EdgeArray) {
                    CVertexData* other = g->m_Vertex[0] == n ? g->m_Vertex[1] : g->m_Vertex[0];
                    if (tried.insert(other).second) {
                        e = g, m = other;
                        break;
                    }
                }
                if (e == nullptr) break;
                if (e->m_AttachData == kRejectedEdge || !table.Holds(m)) continue;
                if ((n->m_Position - m->m_Position).lengthSquared() > distance * distance) {
                    e->m_AttachData = kRejectedEdge;
                    continue;
                }
                changed = merge.Attempt(n, m, s);
                if (changed) break;
            }
        }
        // The table only shrinks; the next sweep visits what is left.
        std::vector<CVertexData*> left;
        for (CVertexData* v : table.order)
            if (table.Holds(v)) left.push_back(v);
        table.order.swap(left);
    }

    // 4. Vectors, relations and the status.
    bar.RunStep();
    RebuildSurfaces(surfaces, true);
    ClearRejectedMarks(surfaces);
    bar.RunStep();
    if (updateStatus) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    bar.EndPrograss();
}
