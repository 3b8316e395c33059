#include "trellis/DataProjectMergeNode.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "trellis/HashTableUtils.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

namespace {

using NodeSet = std::unordered_set<CVertexData*>;
using EdgeSet = std::unordered_set<CEdgeData*>;
using FaceSet = std::unordered_set<CTriangleData*>;

struct MergeOptions {
    const Vec3f* position = nullptr;  ///< null: the centroid of the surface's marked nodes
    bool oppositeEdgeTest = false;    ///< the multi-surface removal of faces across from N
    bool duplicateTest = true;
    bool repairStaleRelations = false;
    GHashTable* freedNodes = nullptr;  ///< with freedEdges: the four-argument form's tables
    GHashTable* freedEdges = nullptr;
};

struct MergeResult {
    int unmergedNodes = 0;
    int duplicatesFreed = 0;
};

void RemoveAll(std::vector<CTriangleData*>& faces, CTriangleData* face) {
    faces.erase(std::remove(faces.begin(), faces.end(), face), faces.end());
}

void RemoveAll(std::vector<CEdgeData*>& edges, CEdgeData* edge) {
    edges.erase(std::remove(edges.begin(), edges.end(), edge), edges.end());
}

// Takes the face off the face list of each of its edges and clears its slots; an edge left
// without faces is unlinked from its nodes and entered in `freeEdges`.
void UnlinkFace(CTriangleData* face, EdgeSet& freeEdges) {
    for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(face); ++k) {
        CEdgeData* e = face->m_Edge[k];
        if (!e) continue;
        RemoveAll(e->m_FaceArray, face);
        if (e->m_FaceArray.empty() && freeEdges.insert(e).second)
            for (CVertexData* v : e->m_Vertex)
                if (v) RemoveAll(v->m_EdgeArray, e);
        face->m_Edge[k] = nullptr;
    }
}

void FreeEdges(const EdgeSet& edges) {
    for (CEdgeData* e : edges) {
        e->m_AttachData = -1;
        e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
        delete e;
    }
}

// Links the face's sides to the edges of their node pairs (reused or new), in corner order.
void LinkFace(CTriangleData* face) {
    const int n = CTriangleDataImplement::GetFaceNodeNum(face);
    for (int k = 0; k < n; ++k) {
        CVertexData* a = face->m_Vertex[k];
        CVertexData* b = face->m_Vertex[(k + 1) % n];
        CEdgeData* e = m_DataEdgeTool.AddEdge(a, b);
        e->m_Vertex[0] = a;
        e->m_Vertex[1] = b;
        e->m_FaceArray.push_back(face);
        face->m_Edge[k] = e;
    }
    m_DataTriangleTool.CalCulate_Face_Normal(face);
}

bool HasMarkedCorner(const CTriangleData* face) {
    for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(face); ++k)
        if (face->m_Vertex[k] && face->m_Vertex[k]->m_Flag) return true;
    return false;
}

// Adds the faces around the node to the ordered set (order of discovery).
void CollectFacesAround(CVertexData* v, std::vector<CTriangleData*>& order, FaceSet& seen) {
    GSList* around = m_DataVertexTool.FindVertexNeighborFace(v);
    for (GSList* l = around; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        if (seen.insert(f).second) order.push_back(f);
    }
    g_slist_free(around);
}

// The merge of the marked nodes of one surface; the variants differ by `options`.
MergeResult MergeMarkedNodes(CSurfaceData* surface, const MergeOptions& options) {
    MergeResult result;
    // Steps 1-3: collect the marked nodes and the faces around them; N at their centroid.
    NodeSet collected;
    std::vector<CTriangleData*> around;
    FaceSet aroundSet;
    Vec3f sum(0, 0, 0);
    for (CVertexData* v : surface->m_VertexArray) {
        if (!v->m_Flag || !collected.insert(v).second) continue;
        sum += v->m_Position;
        CollectFacesAround(v, around, aroundSet);
    }
    if (collected.empty()) return result;
    auto* merged = new CVertexData(options.position ? *options.position
                                                    : sum / static_cast<double>(collected.size()));
    merged->m_AttachData = 0;

    if (options.repairStaleRelations) {
        // A face with a marked corner that the relations did not reach: rebuild them.
        const bool stale = std::any_of(
            surface->m_FaceArray.begin(), surface->m_FaceArray.end(),
            [&](CTriangleData* f) { return !aroundSet.count(f) && HasMarkedCorner(f); });
        if (stale) {
            m_DataSurfaceTool.BuildRelationship(true, surface, true);
            for (CVertexData* v : surface->m_VertexArray)
                if (collected.count(v)) CollectFacesAround(v, around, aroundSet);
        }
    }

    // Step 4: sort the faces into kept faces and collapsing faces.
    auto collectedCorners = [&](CTriangleData* f, CVertexData** single) {
        int count = 0;
        for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
            if (collected.count(f->m_Vertex[k])) {
                ++count;
                *single = f->m_Vertex[k];
            }
        return count;
    };
    auto removeFace = [&](CTriangleData* f) {
        if (options.freedNodes || options.freedEdges)
            m_DataSurfaceTool.RemoveFace(f, surface, options.freedNodes, options.freedEdges);
        else
            m_DataSurfaceTool.RemoveFace(f, surface);
    };
    std::vector<CTriangleData*> kept;
    FaceSet removed;
    for (CTriangleData* f : around) {
        if (removed.count(f)) continue;
        CVertexData* single = nullptr;
        const int count = collectedCorners(f, &single);
        if (count == 1 && options.oppositeEdgeTest) {
            CEdgeData* opposite = m_DataTriangleTool.Find_Vertex_Opposite_Edge(single, f);
            CTriangleData* other = nullptr;
            if (opposite)
                for (CTriangleData* g : opposite->m_FaceArray)
                    if (g != f && HasMarkedCorner(g)) {
                        other = g;
                        break;
                    }
            if (other) {
                removed.insert(f);
                removed.insert(other);
                removeFace(f);
                removeFace(other);
                continue;
            }
        }
        if (count == 1)
            kept.push_back(f);
        else if (count == 2 || count == 3) {
            removed.insert(f);
            removeFace(f);
        }
    }
    // A face taken out across an opposite edge may have been kept earlier.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](CTriangleData* f) { return removed.count(f) != 0; }),
               kept.end());

    // Step 5: unlink the kept faces and put N in place of their merged corners.
    EdgeSet freeEdges;
    NodeSet replaced;
    for (CTriangleData* f : kept) {
        UnlinkFace(f, freeEdges);
        for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
            if (collected.count(f->m_Vertex[k])) {
                replaced.insert(f->m_Vertex[k]);
                f->m_Vertex[k] = merged;
            }
    }

    // Step 6: faces that became copies of each other go in pairs.
    FaceSet duplicates;
    if (options.duplicateTest)
        for (size_t i = 0; i < kept.size(); ++i) {
            if (duplicates.count(kept[i])) continue;
            for (size_t j = i + 1; j < kept.size(); ++j)
                if (m_DataTriangleTool.IsTheSame(kept[i], kept[j])) {
                    duplicates.insert(kept[i]);
                    duplicates.insert(kept[j]);
                }
        }

    // Steps 7-9: free the unlinked edges, relink the kept faces, rebuild the vectors.
    FreeEdges(freeEdges);
    NodeSet orphanCandidates = replaced;
    orphanCandidates.insert(merged);
    for (CTriangleData* f : kept) {
        if (duplicates.count(f)) {
            for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
                orphanCandidates.insert(f->m_Vertex[k]);
            g_hash_table_remove(surface->m_FaceTable, f);
            delete f;
            ++result.duplicatesFreed;
        } else {
            LinkFace(f);
        }
    }
    surface->HastableUpdataVector();

    // A node is freed only once no face uses it: a replaced node can still be a corner of a
    // face the relations missed or of an all-marked quadrangle.
    const NodeSet used(surface->m_VertexArray.begin(), surface->m_VertexArray.end());
    for (CVertexData* v : orphanCandidates)
        if (!used.count(v) && v->m_EdgeArray.empty()) delete v;
    if (options.freedEdges) g_hash_table_remove_all(options.freedEdges);

    // Step 10: marked nodes left in the surface.
    for (CVertexData* v : surface->m_VertexArray)
        if (v->m_Flag) ++result.unmergedNodes;
    return result;
}

void LogCount(const wchar_t* text, int count) {
    if (count == 0) return;
    CString line;
    line.Format(L"%ls (%d)", text, count);
    WriteLogToFCPFromView(line);
}

// A recorded merge replayed: in every face of each entry's face table, the corners whose node
// `isMerged` accepts go to one new node at `position`.
template <class IsMerged>
void ReplayRecord(CSurfaceDataUndo* record, const Vec3f& position, IsMerged isMerged,
                  bool rebuildDrawArrays) {
    if (!record || !record->m_SurfaceTable) return;
    std::vector<void*> surfaces, subs;
    get_all_hash_table_data(record->m_SurfaceTable, surfaces, subs);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        auto* surface = static_cast<CSurfaceData*>(surfaces[i]);
        auto* sub = static_cast<CSurfaceDataUndo_Sub*>(subs[i]);
        if (!surface || !sub || !sub->m_FaceTable) continue;
        std::vector<CTriangleData*> faces;
        std::vector<void*> keys;
        get_all_hash_table_value(sub->m_FaceTable, keys, true);
        for (void* f : keys) faces.push_back(static_cast<CTriangleData*>(f));

        auto* merged = new CVertexData(position);
        merged->m_AttachData = 0;
        EdgeSet freeEdges;
        for (CTriangleData* f : faces) {
            UnlinkFace(f, freeEdges);
            for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
                if (f->m_Vertex[k] && isMerged(f->m_Vertex[k])) f->m_Vertex[k] = merged;
        }
        FreeEdges(freeEdges);
        for (CTriangleData* f : faces) LinkFace(f);
        if (merged->m_EdgeArray.empty()) delete merged;
        surface->HastableUpdataVector();
        if (rebuildDrawArrays) {
            m_DataSurfaceTool.DeleteDisplayListFunction(surface);
            m_DataSurfaceTool.UpDataDrawArrayFunction(surface);
        } else {
            m_DataSurfaceTool.DeleteDisplayArrayFunction(surface);
        }
    }
}

}  // namespace

bool CDataProjectMergeNode::ExecuteMergeNode(Surfaces& /*unused*/, CSurfaceData* surface) {
    if (!surface) return false;
    LogCount(kUnmergedText, MergeMarkedNodes(surface, MergeOptions{}).unmergedNodes);
    return false;
}

bool CDataProjectMergeNode::ExecuteMergeNode(Surfaces& /*unused*/, CSurfaceData* surface,
                                             GHashTable* freedEdges, GHashTable* freedNodes) {
    if (!surface) return false;
    MergeOptions options;
    options.repairStaleRelations = true;
    options.freedNodes = freedNodes;
    options.freedEdges = freedEdges;
    const MergeResult r = MergeMarkedNodes(surface, options);
    LogCount(kDuplicateText, r.duplicatesFreed);
    LogCount(kUnmergedText, r.unmergedNodes);
    return false;
}

bool CDataProjectMergeNode::ExecuteMergeNode_New_NoConsiderDifferent(Surfaces& surfaces,
                                                                     CSurfaceData* /*unused*/) {
    std::vector<CSurfaceData*> touched;
    Vec3f sum(0, 0, 0);
    int count = 0;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces.GetAt(i);
        if (!s || s->m_State == CSurfaceData::kCadNotMeshed) continue;
        int marked = 0;
        for (CVertexData* v : s->m_VertexArray)
            if (v->m_Flag) {
                sum += v->m_Position;
                ++marked;
            }
        if (marked == 0) continue;
        count += marked;
        m_DataSurfaceTool.DeleteDisplayListFunction(s);
        m_DataSurfaceTool.DeleteDisplayArrayFunction(s);
        touched.push_back(s);
    }
    if (count == 0) return false;
    const Vec3f common = sum / static_cast<double>(count);
    MergeOptions options;
    options.position = &common;
    options.oppositeEdgeTest = true;
    options.duplicateTest = false;
    int unmerged = 0;
    for (CSurfaceData* s : touched) unmerged += MergeMarkedNodes(s, options).unmergedNodes;
    LogCount(kUnmergedText, unmerged);
    return false;
}

bool CDataProjectMergeNode::ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData(
    Surfaces& /*unused*/, CSurfaceData* /*unusedSurface*/, CSurfaceDataUndo* record) {
    if (!record || !record->m_SurfaceTable) return true;
    Vec3f sum(0, 0, 0);
    int count = 0;
    std::vector<void*> subs, nodes;
    get_all_hash_table_value(record->m_SurfaceTable, subs, false);
    for (void* value : subs) {
        auto* sub = static_cast<CSurfaceDataUndo_Sub*>(value);
        if (!sub || !sub->m_VertexTable) continue;
        get_all_hash_table_value(sub->m_VertexTable, nodes, true);
        for (void* key : nodes) {
            auto* v = static_cast<CVertexData*>(key);
            sum += v->m_Position;
            v->m_Flag = 1;
            ++count;
        }
    }
    if (count == 0) return true;  // nothing recorded to merge
    ReplayRecord(
        record, sum / static_cast<double>(count),
        [](const CVertexData* v) { return v->m_Flag != 0; }, false);
    return true;
}

bool CDataProjectMergeNode::
    ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData_WithInputCoordinate(
        CSurfaceDataUndo* record, Vec3f position) {
    ReplayRecord(
        record, position, [](const CVertexData* v) { return v->m_AttachData != 0; }, true);
    return true;
}

CSurfaceData* CDataProjectMergeNode::ExecuteAutoMergeNode_Sub(CSurfaceData* surface,
                                                              double tolerance) {
    if (!surface) return surface;
    const double t2 = tolerance * tolerance;
    if (surface->m_FaceTable)
        g_hash_table_foreach(surface->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach,
                             nullptr);
    // Each merge changes the faces around the merged edge, so the scan starts again from the
    // first face: quadratic in the number of short edges, but each weld sees the current mesh.
    for (;;) {
        EdgeSet visited;
        CEdgeData* shortEdge = nullptr;
        for (CTriangleData* f : surface->m_FaceArray) {
            for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f) && !shortEdge; ++k) {
                CEdgeData* e = f->m_Edge[k];
                if (e && visited.insert(e).second && m_DataEdgeTool.EdgeLengthSquared(e) < t2)
                    shortEdge = e;
            }
            if (shortEdge) break;
        }
        if (!shortEdge) break;
        shortEdge->m_Vertex[0]->m_Flag = 1;
        shortEdge->m_Vertex[1]->m_Flag = 1;
        const MergeResult r = MergeMarkedNodes(surface, MergeOptions{});
        if (r.unmergedNodes > 0) {
            // The relations missed a face of the edge: stop rather than find it again forever.
            for (CVertexData* v : surface->m_VertexArray) v->m_Flag = 0;
            LogCount(kUnmergedText, r.unmergedNodes);
            break;
        }
    }
    m_DataSurfaceTool.BuildRelationship(true, surface, true);
    m_DataSurfaceTool.DeleteDisplayListFunction(surface);
    m_DataSurfaceTool.UpDataDrawArrayFunction(surface);
    return surface;
}

bool CDataProjectMergeNode::ExecuteAutoMergeNode(Surfaces& surfaces, double tolerance) {
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces.GetAt(i);
        if (s && s->m_bVisible) surfaces.SetAt(i, ExecuteAutoMergeNode_Sub(s, tolerance));
    }
    return true;
}
