// Node merging and mesh cleaning: the clean-up every surface mesh object gets after meshing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "corvane/PointerSet.h"
#include "trellis/PointGrid.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

// The distinct non-null nodes of the node vector in order; uses and clears the nodes' marks.
std::vector<CVertexData*> DistinctNodes(const std::vector<CVertexData*>& vector) {
    std::vector<CVertexData*> nodes;
    nodes.reserve(vector.size());
    for (CVertexData* v : vector)
        if (v && v->m_Flag != 2) {
            v->m_Flag = 2;
            nodes.push_back(v);
        }
    for (CVertexData* v : nodes) v->m_Flag = 0;
    return nodes;
}

// The nodes that are neither doomed nor a corner of `faces`, in order: a merge leaves them
// loose, and the rebuilt node vector must still list them so that the surface keeps owning
// them. Uses the nodes' marks and leaves those of the listed nodes cleared.
std::vector<CVertexData*> LooseNodes(const std::vector<CVertexData*>& nodes,
                                     const std::vector<char>& doomed,
                                     const std::vector<CTriangleData*>& faces) {
    for (CVertexData* v : nodes) v->m_Flag = 0;
    for (CTriangleData* f : faces)
        for (int k = 0; f && k < f->GetNodeCount(); ++k)
            if (f->m_Vertex[k]) f->m_Vertex[k]->m_Flag = 1;
    std::vector<CVertexData*> loose;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!doomed[i] && nodes[i]->m_Flag == 0) loose.push_back(nodes[i]);
        if (!doomed[i]) nodes[i]->m_Flag = 0;
    }
    return loose;
}

// Frees the doomed nodes, rebuilds both vectors from the face set and lists the loose nodes
// after the face nodes. `kept`, when given, is the face vector whose faces alone the set now
// holds: the vectors then come from it without looking each face up in the set.
void FinishMerge(CSurfaceData* surface, const std::vector<CVertexData*>& nodes,
                 const std::vector<char>& doomed, const std::vector<CVertexData*>& loose,
                 std::vector<CTriangleData*>* kept = nullptr) {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (doomed[i]) delete nodes[i];
    if (kept != nullptr) {
        surface->m_FaceArray.swap(*kept);
        surface->UpdataVectorFromFaceVector();
    } else {
        surface->HastableUpdataVector(nullptr);
    }
    surface->m_VertexArray.insert(surface->m_VertexArray.end(), loose.begin(), loose.end());
}

// True when two corners of the face are the same node.
bool RepeatsNode(const CTriangleData* face) {
    const int n = face->GetNodeCount();
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (face->m_Vertex[a] == face->m_Vertex[b]) return true;
    return false;
}

// The numbers of the points within the grid's radius of each point, in point order: the
// searches of a block of points listed one after another, `start[i]` opening point i's.
struct NeighbourBlock {
    size_t first = 0;  // the block's first point
    std::vector<size_t> start;
    std::vector<int> found;
};

// Below this many nodes a merge searches on the calling thread alone.
constexpr size_t kParallelNodes = 8192;

// The neighbours of every point, searched side by side in blocks within the calling thread's
// budget: a search only reads the grid, and each block fills a list of its own.
std::vector<NeighbourBlock> SearchNeighbours(const PointGrid& grid,
                                             const std::vector<Vec3f>& points) {
    const size_t n = points.size();
    const size_t blocks =
        n < kParallelNodes ? 1 : std::min<size_t>(4 * size_t{GetThreadBudget()}, n / 2048);
    std::vector<NeighbourBlock> out(blocks);
    RunSideBySide(static_cast<unsigned int>(blocks), [&](unsigned int b) {
        NeighbourBlock& block = out[b];
        block.first = n * b / blocks;
        const size_t last = n * (b + 1) / blocks;
        block.start.reserve(last - block.first + 1);
        block.found.reserve(last - block.first);
        std::vector<int> one;
        for (size_t i = block.first; i < last; ++i) {
            grid.Within(points[i], one);
            block.start.push_back(block.found.size());
            block.found.insert(block.found.end(), one.begin(), one.end());
        }
        block.start.push_back(block.found.size());
    });
    return out;
}

// Tolerance merge, steps 1-2: every node gets the 1-based number of its group's starter in
// its attach word; a node met again as a grouped node is doomed and marked. The searches go
// first, side by side; the groups then form in node order, as from one search after another.
std::vector<char> GroupNodes(const std::vector<CVertexData*>& nodes, double tolerance) {
    std::vector<Vec3f> points(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) points[i] = nodes[i]->m_Position;
    const PointGrid grid(points, tolerance * tolerance);
    const std::vector<NeighbourBlock> blocks = SearchNeighbours(grid, points);
    std::vector<int> group(nodes.size(), 0);
    std::vector<char> doomed(nodes.size(), 0);
    for (const NeighbourBlock& block : blocks) {
        for (size_t r = 0; r + 1 < block.start.size(); ++r) {
            const size_t i = block.first + r;
            if (group[i] != 0) {
                nodes[i]->m_Flag = 1;
                doomed[i] = 1;
                continue;
            }
            for (size_t m = block.start[r]; m < block.start[r + 1]; ++m) {
                const auto j = static_cast<size_t>(block.found[m]);
                group[j] = static_cast<int>(i) + 1;
                nodes[j]->m_AttachData = static_cast<int64_t>(i) + 1;
            }
        }
    }
    return doomed;
}

// Tolerance merge, step 3: moves every face onto its groups' starters and refills the face
// set; a face that reached a doomed node and now repeats a node is freed. Returns the faces
// kept, in order.
std::vector<CTriangleData*> MoveFacesToStarters(CSurfaceData* surface,
                                                const std::vector<CVertexData*>& nodes) {
    if (surface->m_FaceTable)
        g_hash_table_remove_all(surface->m_FaceTable);
    else
        surface->m_FaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CTriangleData*> kept;
    kept.reserve(surface->m_FaceArray.size());
    for (CTriangleData* f : surface->m_FaceArray) {
        if (!f) continue;
        bool reachedDoomed = false;
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            CVertexData*& corner = f->m_Vertex[k];
            if (!corner || corner->m_AttachData <= 0) continue;  // not a node of the vector
            reachedDoomed = reachedDoomed || corner->m_Flag == 1;
            corner = nodes[static_cast<size_t>(corner->m_AttachData - 1)];
        }
        if (reachedDoomed && RepeatsNode(f)) {
            delete f;
            continue;
        }
        g_hash_table_insert(surface->m_FaceTable, f, f);
        kept.push_back(f);
    }
    return kept;
}

// True for a triangle on three distinct nodes whose edge slots join its nodes in order. Two
// such faces sharing an edge share two nodes, so on surfaces of them alone a neighbour is a
// repeat exactly when it stands on the same three nodes.
bool PlainTriangle(const CTriangleData* f) {
    if (!f || !f->m_bTriangle) return false;
    for (int i = 0; i < 3; ++i) {
        const CVertexData* a = f->m_Vertex[i];
        const CVertexData* b = f->m_Vertex[(i + 1) % 3];
        const CEdgeData* e = f->m_Edge[i];
        if (!a || !e || a == b) return false;
        if (!((e->m_Vertex[0] == a && e->m_Vertex[1] == b) ||
              (e->m_Vertex[0] == b && e->m_Vertex[1] == a)))
            return false;
    }
    return true;
}

// True when the faces hold one edge in common.
bool ShareEdge(const CTriangleData* f, const CTriangleData* g) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (f->m_Edge[i] == g->m_Edge[j]) return true;
    return false;
}

// The three nodes of a plain triangle in address order: equal for faces on the same nodes.
std::array<uintptr_t, 3> NodeSet(const CTriangleData* f) {
    std::array<uintptr_t, 3> k = {reinterpret_cast<uintptr_t>(f->m_Vertex[0]),
                                  reinterpret_cast<uintptr_t>(f->m_Vertex[1]),
                                  reinterpret_cast<uintptr_t>(f->m_Vertex[2])};
    std::sort(k.begin(), k.end());
    return k;
}

size_t HashOf(const std::array<uintptr_t, 3>& k) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (uintptr_t p : k) h = (h ^ (p >> 4)) * 0xff51afd7ed558ccdull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// Repeats among plain triangles, marked (mark 1) and listed: the faces on one node set are
// chained in face order through a hash table, and each face that is not itself a repeat marks
// the later faces of its chain that share an edge with it. The same marks as the neighbour
// search, in time linear in the face count.
std::vector<CTriangleData*> RepeatsByNodeSet(const std::vector<CTriangleData*>& faces) {
    constexpr uint32_t kNone = UINT32_MAX;
    const size_t n = faces.size();
    std::vector<uint32_t> next(n, kNone);
    std::vector<uint32_t> tail(n, kNone);  // by the chain's first face
    size_t room = 16;
    while (room < 2 * n) room *= 2;
    std::vector<uint32_t> slots(room, kNone);
    std::vector<std::array<uintptr_t, 3>> keys(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = NodeSet(faces[i]);
        size_t s = HashOf(keys[i]) & (room - 1);
        while (slots[s] != kNone && keys[slots[s]] != keys[i]) s = (s + 1) & (room - 1);
        if (slots[s] == kNone) {
            slots[s] = tail[i] = static_cast<uint32_t>(i);
        } else {
            const uint32_t head = slots[s];
            next[tail[head]] = static_cast<uint32_t>(i);
            tail[head] = static_cast<uint32_t>(i);
        }
    }
    std::vector<CTriangleData*> marked;
    for (size_t i = 0; i < n; ++i) {
        CTriangleData* f = faces[i];
        if (f->m_Flag) continue;
        for (uint32_t j = next[i]; j != kNone; j = next[j]) {
            CTriangleData* g = faces[j];
            if (g == f || g->m_Flag || !ShareEdge(f, g)) continue;
            g->m_Flag = 1;
            marked.push_back(g);
        }
    }
    return marked;
}

// Repeats of any faces (quadrangles, collapsed faces), marked (mark 1) and listed: a face
// that is not itself a repeat marks each neighbour on all of its corners, and each neighbour
// met across two of its edges (it folds onto it).
std::vector<CTriangleData*> RepeatsByNeighbours(const std::vector<CTriangleData*>& faces) {
    std::vector<CTriangleData*> marked;
    std::unordered_set<CTriangleData*> met;
    for (CTriangleData* f : faces) {
        if (!f || f->m_Flag) continue;
        GSList* neighbours = m_DataTriangleTool.FindFaceNeighborFace(f);
        met.clear();
        for (GSList* it = neighbours; it; it = it->next) {
            auto* g = static_cast<CTriangleData*>(it->data);
            if (g == f) continue;
            const bool again = !met.insert(g).second;
            if (g->m_Flag) continue;
            if (again || m_DataTriangleTool.IsTheSame(f, g)) {
                g->m_Flag = 1;
                marked.push_back(g);
            }
        }
        g_slist_free(neighbours);
    }
    return marked;
}

// Removes the marked faces (mark 1, listed in `doomed`) as the face removal does, one face at
// a time, would (edges left without faces freed, nodes left without edges freed), but filters
// each edge's face list once, so that many repeats on one edge cost no more than their number.
void RemoveFaces(CSurfaceData* surface, const std::vector<CTriangleData*>& doomed) {
    if (doomed.empty()) return;
    std::vector<CEdgeData*> edges;
    for (CTriangleData* f : doomed)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i]) edges.push_back(f->m_Edge[i]);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::unordered_set<CVertexData*> freedNodes;
    for (CEdgeData* e : edges) {
        auto& list = e->m_FaceArray;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const CTriangleData* f) { return f->m_Flag == 1; }),
                   list.end());
        if (!list.empty()) continue;
        for (CVertexData* v : e->m_Vertex) {
            if (!v || freedNodes.count(v)) continue;
            v->m_EdgeArray.erase(std::remove(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e),
                                 v->m_EdgeArray.end());
            if (v->m_EdgeArray.empty()) {
                freedNodes.insert(v);
                delete v;
            }
        }
        delete e;
    }
    for (CTriangleData* f : doomed) {
        if (surface->m_FaceTable) g_hash_table_remove(surface->m_FaceTable, f);
        delete f;
    }
}

}  // namespace

CSurfaceData* CSurfaceImplement::MergeTooCloseNode(CSurfaceData* surface) {
    if (!surface) return nullptr;
    GHashTable* repeats = g_hash_table_new(g_direct_hash, g_direct_equal);
    m_DataFileTool.ProcessRepeatNode(surface, repeats);
    RemoveAllRelation(surface);
    if (g_hash_table_size(repeats) == 0) {
        g_hash_table_destroy(repeats);
        return surface;
    }
    for (CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; f && k < f->GetNodeCount(); ++k)
            if (gpointer to = g_hash_table_lookup(repeats, f->m_Vertex[k]))
                f->m_Vertex[k] = static_cast<CVertexData*>(to);

    const std::vector<CVertexData*> nodes = DistinctNodes(surface->m_VertexArray);
    std::vector<char> doomed(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); ++i)
        doomed[i] = g_hash_table_contains(repeats, nodes[i]) ? 1 : 0;
    if (!surface->m_FaceTable) surface->UpdateHashTable(nullptr);
    const std::vector<CVertexData*> loose = LooseNodes(nodes, doomed, surface->m_FaceArray);
    FinishMerge(surface, nodes, doomed, loose);
    g_hash_table_destroy(repeats);
    return surface;
}

CSurfaceData* CSurfaceImplement::MergeToocloseNode(CSurfaceData* surface, double tolerance) {
    if (!surface) return nullptr;
    if (!(tolerance >= 0.0) || surface->m_VertexArray.empty()) return surface;
    // Freeing nodes under live edges would leave the edges dangling.
    RemoveAllRelation(surface);

    // 1.-2. Groups by a grid over the nodes; corners outside the node vector stay as they are.
    const std::vector<CVertexData*> nodes = DistinctNodes(surface->m_VertexArray);
    for (CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; f && k < f->GetNodeCount(); ++k)
            if (f->m_Vertex[k]) f->m_Vertex[k]->m_AttachData = 0;
    const std::vector<char> doomed = GroupNodes(nodes, tolerance);

    // 3. Faces onto the group starters, collapsed ones freed; the set holds the kept ones.
    std::vector<CTriangleData*> kept = MoveFacesToStarters(surface, nodes);

    // 4. The merged nodes freed and the vectors rebuilt.
    const std::vector<CVertexData*> loose = LooseNodes(nodes, doomed, kept);
    FinishMerge(surface, nodes, doomed, loose, &kept);
    return surface;
}

void CSurfaceImplement::MergeToocloseNode(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                          double tolerance) {
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s) continue;
        RemoveAllRelation(s);
        surfaces[i] = MergeToocloseNode(s, tolerance);
        BuildRelationship_New(false, surfaces[i], true);
    }
}

void CSurfaceImplement::RemoveUn_UsedNodeData(CSurfaceData* surface) {
    if (!surface) return;
    // The set is filled from the face vector, so the new node vector holds exactly the nodes
    // the faces use.
    std::vector<CVertexData*> before;
    before.swap(surface->m_VertexArray);
    surface->UpdateHashTableAndVectors();
    corvane::PointerSet used(surface->m_VertexArray.size());
    for (CVertexData* v : surface->m_VertexArray) used.Insert(v);
    corvane::PointerSet freed(0);
    for (CVertexData* v : before)
        if (v && !used.Contains(v) && freed.Insert(v)) delete v;
}

void CSurfaceImplement::Remove_Repeat(CSurfaceData* surface, bool skip) {
    if (!surface || skip || surface->m_State == CSurfaceData::kCadNotMeshed) return;
    for (CTriangleData* f : surface->m_FaceArray)
        if (f) f->m_Flag = 0;
    const std::vector<CTriangleData*> marked =
        std::all_of(surface->m_FaceArray.begin(), surface->m_FaceArray.end(), PlainTriangle)
            ? RepeatsByNodeSet(surface->m_FaceArray)
            : RepeatsByNeighbours(surface->m_FaceArray);
    RemoveFaces(surface, marked);
    surface->HastableUpdataVector(nullptr);
}

void CSurfaceImplement::Remove_Repeat(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    for (CSurfaceData* s : surfaces)
        if (s && s->m_State != CSurfaceData::kCadNotMeshed) Remove_Repeat(s, false);
}
