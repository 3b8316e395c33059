// The overlap relation between surface objects: vertex records by a fixed-radius search over
// one kd-tree of all nodes, edge records through paired end nodes, face records through a
// paired edge and a paired opposite corner.
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

// Finds where different surfaces coincide and records it in three dependent stages: nodes, then
// edges, then faces. Each stage appends records and writes a record's one-based number into the
// m_AttachData of its members, with -1 for an unpaired element. The edge stage needs the node
// records, and the face stage reads the numbers left on both edges and corner nodes, so the stages
// must run in that order on the same record vectors. The remaining methods use these results to
// mark records at the rim of an overlap and to list coinciding faces per surface, or gather the
// nodes that faces still use.
CView* g_pOverlapView = nullptr;

namespace {

using overlap_internal::MemberOf;
using overlap_internal::RecordOf;
using overlap_internal::TakesPart;

// Nodes closer than this are the same point (an absolute length).
constexpr double kCoincidence = 1e-6;
// Neighbour buffer of the kd-tree searches.
constexpr int kSearchBuffer = 30;

// The nodes a vertex relation pairs, in surface and node-vector order, with their surfaces.
struct NodeSet {
    // Parallel to the surface vector: entry i of both describes one node, and the kd-tree hits
    // index into both.
    std::vector<CVertexData*> nodes;
    std::vector<int> surface;
};

// Pairs the nodes of the set; every node of it ends with its record number or -1.
void PairNodes(const NodeSet& set, COverlapErrorFunction::VertexRecords& records) {
    const size_t n = set.nodes.size();
    std::vector<Vec3f> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = set.nodes[i]->m_Position;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, kSearchBuffer);
    records.reserve(records.size() + n);
    std::vector<bool> visited(n, false);
    std::vector<int> found;
    std::vector<double> distances;
    for (size_t i = 0; i < n; ++i) {
        // A node already taken by a record neither starts nor joins another, so it belongs to at
        // most one record of this pass.
        if (visited[i]) continue;
        // The node finds itself too, so fewer than two hits means nothing lies near it and it
        // keeps the -1 set by CollectNodes.
        if (!tree.SearchANNNearPoint_basedOnDistance(points[i], found, distances, kCoincidence,
                                                     kSearchBuffer) ||
            found.size() < 2)
            continue;
        COverlapMapData<CVertexData> record;
        record.Add(set.nodes[i], set.surface[i]);
        // The first, nearest node of each other surface joins.
        for (int j : found) {
            const size_t k = size_t(j);
            // The mask admits one node per surface. If a node of surface 0 has two neighbours on
            // surface 1, the first joins and the second stays unvisited, free for a later record.
            if (visited[k] || k == i || set.surface[k] == set.surface[i] ||
                record.m_SurfaceMask.Test(set.surface[k]))
                continue;
            record.Add(set.nodes[k], set.surface[k]);
            visited[k] = true;
        }
        // The neighbours were all on the node's own surface or already taken. It stays unvisited,
        // so a later node may still pick it up.
        if (record.m_Items.size() < 2) continue;
        visited[i] = true;
        records.push_back(std::move(record));
        // Taken after the push, which makes numbers one-based: the first record in an empty vector
        // is number 1 at index 0. Records already in the vector keep their numbers.
        const int64_t number = int64_t(records.size());
        for (CVertexData* v : records.back().m_Items) {
            v->m_AttachData = number;
            v->m_OverlapFlag = 1;
        }
    }
    records.reserve(records.size() + 10);
}

// The nodes of the taking-part surfaces (all, or only those flagged), flags cleared and
// attach words -1 before the pairing sets them.
NodeSet CollectNodes(CArray<CSurfaceData*>& surfaces, bool onlyFlagged) {
    NodeSet set;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        for (CVertexData* v : surfaces[s]->m_VertexArray) {
            // Read before the flag is cleared on the next line, since the flag is the selection
            // criterion. Unwanted nodes are reset as well, so no number from an earlier pass
            // survives on them.
            const bool wanted = !onlyFlagged || v->m_OverlapFlag != 0;
            v->m_OverlapFlag = 0;
            v->m_AttachData = -1;
            if (!wanted) continue;
            set.nodes.push_back(v);
            set.surface.push_back(s);
        }
    }
    return set;
}

}  // namespace

// Uses the node pass that ignores earlier overlap flags, so the result does not depend on what a
// previous pass marked.
void COverlapErrorFunction::CreateAllOverlapRelation(CArray<CSurfaceData*>& surfaces,
                                                     VertexRecords& vertices, EdgeRecords& edges,
                                                     FaceRecords& faces) {
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    {
        std::vector<std::vector<void*>> surfaceEdges;
        CreateOverlapEdgeRelation(surfaces, vertices, surfaceEdges, edges);
    }
    CreateOverlapTriangleRelation(surfaces, vertices, edges, faces);
}

void COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(CArray<CSurfaceData*>& surfaces,
                                                                 VertexRecords& vertices) {
    PairNodes(CollectNodes(surfaces, false), vertices);
}

// Restricts the pairing to nodes whose overlap flag is still set from before. Afterwards the flag
// is set only on nodes that found a partner here, so a second call works on that smaller set.
void COverlapErrorFunction::CalculateOverlapeVertexReleation(CArray<CSurfaceData*>& surfaces,
                                                             VertexRecords& vertices) {
    PairNodes(CollectNodes(surfaces, true), vertices);
}

// Expects the node pass to have run on the same vertices vector. The distinct edges of each
// surface are returned in surfaceEdges, indexed like the surfaces, and skipped surfaces have an
// empty list.
void COverlapErrorFunction::CreateOverlapEdgeRelation(CArray<CSurfaceData*>& surfaces,
                                                      VertexRecords& vertices,
                                                      std::vector<std::vector<void*>>& surfaceEdges,
                                                      EdgeRecords& edges) {
    // 1. The distinct edges of each surface, unmarked.
    surfaceEdges.assign(size_t(surfaces.GetSize()), {});
    size_t total = 0;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        std::vector<CEdgeData*> list;
        m_DataSurfaceTool.Surface_Edge_Array(surfaces[s], list);
        for (CEdgeData* e : list) {
            e->m_Flag = 0;
            // Every surface must be reset before the pairing loop starts, because that loop also
            // writes numbers onto edges of surfaces it has not reached yet.
            e->m_AttachData = -1;
            surfaceEdges[size_t(s)].push_back(e);
        }
        total += list.size();
    }
    edges.reserve(edges.size() + total);
    // 2. An edge whose ends are paired with the ends of an edge of another surface.
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        for (void* item : surfaceEdges[size_t(s)]) {
            CEdgeData* e = static_cast<CEdgeData*>(item);
            const auto* r0 = RecordOf(e->m_Vertex[0], vertices);
            const auto* r1 = RecordOf(e->m_Vertex[1], vertices);
            // An edge that already joined a record through an earlier surface is skipped, as is
            // one with an unpaired end.
            if (e->m_AttachData != -1 || r0 == nullptr || r1 == nullptr) continue;
            for (size_t k = 0; k < r0->m_Items.size(); ++k) {
                const int sk = r0->m_SurfaceIndex[k];
                if (sk == s) continue;
                // Both ends need a partner on the same surface. If one end's record covers
                // surfaces 0, 1 and 2 and the other's only 0 and 2, an edge of surface 0 can match
                // on surface 2 but not on 1.
                CVertexData* w = MemberOf(*r1, sk);
                CEdgeData* e2 =
                    w == nullptr ? nullptr : m_DataEdgeTool.FindConnectEdge(r0->m_Items[k], w);
                // Paired ends alone are not enough: the other surface may hold both nodes without
                // an edge joining them.
                if (e2 == nullptr) continue;
                // The record is created at the first partner found, so an edge without one keeps
                // -1 and no single-member record arises. Later partners join the same record.
                if (e->m_AttachData == -1) {
                    COverlapMapData<CEdgeData> record;
                    record.Add(e, s);
                    edges.push_back(std::move(record));
                    e->m_AttachData = int64_t(edges.size());
                }
                edges[size_t(e->m_AttachData - 1)].Add(e2, sk);
                e2->m_AttachData = e->m_AttachData;
            }
        }
    }
    edges.reserve(edges.size() + 10);
}

void COverlapErrorFunction::CreateOverlapTriangleRelation(CArray<CSurfaceData*>& surfaces,
                                                          VertexRecords& vertices,
                                                          EdgeRecords& edges, FaceRecords& faces) {
    (void)vertices;
    // 1. Faces whose every edge has an edge record may pair.
    size_t total = 0;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        for (CTriangleData* f : surfaces[s]->m_FaceArray) {
            f->m_AttachData = -1;
            f->m_SharedFace1 = 0;
            f->m_SharedFace2 = 1;
            // One missing or unpaired edge rules the face out. This also guarantees that m_Edge[0]
            // is not null for the faces that step 2 goes on to use.
            for (int k = 0; k < f->GetNodeCount(); ++k)
                if (f->m_Edge[k] == nullptr || f->m_Edge[k]->m_AttachData == -1) {
                    f->m_SharedFace2 = 0;
                    break;
                }
        }
        total += surfaces[s]->m_FaceArray.size();
    }
    faces.reserve(faces.size() + total);
    // 2. Through the first edge's record and the corner opposite it.
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        for (CTriangleData* f : surfaces[s]->m_FaceArray) {
            if (f->m_SharedFace2 == 0 || f->m_AttachData != -1) continue;
            // One edge is enough to look through, since a triangle is fixed by an edge and the
            // corner opposite it.
            const int64_t edgeRecord = f->m_Edge[0]->m_AttachData;
            const CVertexData* corner =
                m_DataTriangleTool.Find_Edge_Opposite_Vertex(f->m_Edge[0], f);
            const int64_t K = corner == nullptr ? -1 : corner->m_AttachData;
            COverlapMapData<CTriangleData> record;
            record.Add(f, s);
            // An unpaired corner pairs with nothing: two faces on one shared edge whose
            // far corners lie apart do not coincide.
            if (K >= 1 && edgeRecord >= 1 && edgeRecord <= int64_t(edges.size())) {
                const COverlapMapData<CEdgeData>& E = edges[size_t(edgeRecord - 1)];
                for (size_t k = 0; k < E.m_Items.size(); ++k) {
                    const int sk = E.m_SurfaceIndex[k];
                    if (sk == s) continue;
                    CEdgeData* ek = E.m_Items[k];
                    for (CTriangleData* g : ek->m_FaceArray) {
                        const CVertexData* c = m_DataTriangleTool.Find_Edge_Opposite_Vertex(ek, g);
                        // Equal numbers mean that both corners are in the same node record. With K
                        // = 7, only a face whose far corner also carries 7 matches, and the first
                        // such face on each partner edge is taken.
                        if (c != nullptr && c->m_AttachData == K) {
                            record.Add(g, sk);
                            break;
                        }
                    }
                }
            }
            if (record.m_Items.size() < 2) {
                // The face passed the edge test but has no coinciding face, so its candidate mark
                // is withdrawn.
                f->m_SharedFace2 = 0;
                continue;
            }
            faces.push_back(std::move(record));
            // Numbering all members makes the loop skip them when their own surface's turn comes,
            // so the group is not recorded again from there.
            for (CTriangleData* member : faces.back().m_Items)
                member->m_AttachData = int64_t(faces.size());
        }
    }
    // The reservation allowed for one record per face; the unused part is given back.
    faces.shrink_to_fit();
}

// Marks a node record as boundary when an edge at its first member leads to a node that is
// unpaired or shared by a different set of surfaces. For example, a node on surfaces 0 and 1 next
// to one on 0, 1 and 2 is boundary. Needs the numbers of the node pass that filled vertices.
void COverlapErrorFunction::CalculateBoundaryOverlapVertex(CArray<CSurfaceData*>& surfaces,
                                                           VertexRecords& vertices) {
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        for (CVertexData* v : surfaces[s]->m_VertexArray) {
            if (v->m_AttachData < 1 || v->m_AttachData > int64_t(vertices.size())) continue;
            COverlapMapData<CVertexData>& record = vertices[size_t(v->m_AttachData - 1)];
            // A record is reached once through each of its members, so one already given a status
            // is not examined again.
            if (record.m_Status != 0 || record.m_Items.empty()) continue;
            for (const CEdgeData* e : record.m_Items[0]->m_EdgeArray) {
                const auto* r0 = RecordOf(e->m_Vertex[0], vertices);
                const auto* r1 = RecordOf(e->m_Vertex[1], vertices);
                if (r0 == nullptr || r1 == nullptr || r0->m_SurfaceMask != r1->m_SurfaceMask) {
                    record.m_Status = COverlapMapData<CVertexData>::kBoundaryStatus;
                    break;
                }
            }
        }
    }
}

void COverlapErrorFunction::CSurfaceRemainVertexTable(CSurfaceData* surface, GHashTable* table) {
    if (surface == nullptr || table == nullptr) return;
    g_hash_table_remove_all(table);
    CArray<CSurfaceData*> one;
    one.Add(surface);
    CSurfaceRemainVertexTable(one, table);
}

// Collects the nodes through the faces rather than the node array, so nodes that no face uses are
// left out. A node shared by several faces appears once, as both key and value. An empty surface
// list returns before the table is cleared.
void COverlapErrorFunction::CSurfaceRemainVertexTable(CArray<CSurfaceData*>& surfaces,
                                                      GHashTable* table) {
    if (surfaces.IsEmpty() || table == nullptr) return;
    g_hash_table_remove_all(table);
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (surfaces[s] == nullptr || surfaces[s]->m_FaceTable == nullptr) continue;
        GHashTableIter it;
        gpointer key = nullptr;
        g_hash_table_iter_init(&it, surfaces[s]->m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, nullptr)) {
            const CTriangleData* f = static_cast<const CTriangleData*>(key);
            for (int k = 0; k < f->GetNodeCount(); ++k)
                if (f->m_Vertex[k] != nullptr)
                    g_hash_table_insert(table, f->m_Vertex[k], f->m_Vertex[k]);
        }
    }
}

// Fills one table per input surface with its coinciding faces; a surface without any gets an empty
// table. The tables are created here and left to the caller, while the records are local, so the
// numbers remaining in m_AttachData have no records behind them after the return.
void COverlapErrorFunction::FindOverlapTriangle(CArray<CSurfaceData*>& surfaces,
                                                std::vector<GHashTable*>& tables) {
    VertexRecords vertices;
    EdgeRecords edges;
    FaceRecords faces;
    CreateAllOverlapRelation(surfaces, vertices, edges, faces);
    tables.resize(size_t(surfaces.GetSize()));
    for (GHashTable*& table : tables) table = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (const auto& record : faces)
        for (size_t k = 0; k < record.m_Items.size(); ++k)
            g_hash_table_insert(tables[size_t(record.m_SurfaceIndex[k])], record.m_Items[k],
                                record.m_Items[k]);
}
