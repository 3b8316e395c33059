// Border loops of a surface, the faces a border encloses, reproducible edge orders and the
// attach-word backups around algorithms that use them as scratch.
#include <algorithm>
#include <unordered_map>

#include "lumivex/GtsBasicTools.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/ToolObjects.h"

namespace {

// Attach word of a node while it is not yet in a loop.
constexpr int64_t kNotInLoop = -1;

std::vector<int64_t> SaveNodeWords(const std::vector<CVertexData*>& nodes) {
    std::vector<int64_t> saved;
    saved.reserve(nodes.size());
    for (const CVertexData* v : nodes) saved.push_back(v->m_AttachData);
    return saved;
}

// Words are matched by position, so the node vector must keep its order and size between the save
// and this call.
void RestoreNodeWords(const std::vector<CVertexData*>& nodes, const std::vector<int64_t>& saved) {
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_AttachData = saved[i];
}

// Walks one border loop from `start`: each node gets the loop number as attach word and is
// appended; the next node is the first end, not yet in this loop, of the first edge of fewer
// than two faces in the current node's edge list.
void WalkLoop(CVertexData* start, int64_t number, Boundary_Loop_Verex& loop) {
    // Each step adds a node the loop did not hold, so the walk ends at the latest when the nodes
    // run out. The start is not appended again at the end: a lone triangle gives three entries,
    // not four.
    CVertexData* current = start;
    while (current) {
        current->m_AttachData = number;
        loop.Append(current);
        CVertexData* next = nullptr;
        for (CEdgeData* e : current->m_EdgeArray) {
            // Interior edges are passed over. An edge without faces is followed as well, although
            // the callers start walks only from edges with exactly one face.
            if (e->m_FaceArray.size() >= 2) continue;
            // The current node is already in the loop, so the end found here is the opposite one.
            // The test asks this loop and not the attach word, so a node numbered by an earlier
            // loop can be entered again and takes the new number.
            if (!loop.Contains(e->m_Vertex[0]))
                next = e->m_Vertex[0];
            else if (!loop.Contains(e->m_Vertex[1]))
                next = e->m_Vertex[1];
            if (next) break;
        }
        current = next;
    }
}

// Edge attach words hold the edges' positions in the ordered vector while node lists are
// reordered; both attach words are restored afterwards.
void OrderNodeEdgeLists(CSurfaceData* surface, std::vector<void*>& edges) {
    std::vector<int64_t> saved(edges.size());
    for (size_t p = 0; p < edges.size(); ++p) {
        auto* e = static_cast<CEdgeData*>(edges[p]);
        saved[p] = e->m_AttachData;
    }
    // Rank of each edge in the ordered vector. The parallel loop only looks ranks up, and each
    // pass sorts the list of one node.
    std::unordered_map<const CEdgeData*, size_t> position;
    position.reserve(edges.size());
    for (size_t p = 0; p < edges.size(); ++p)
        position.emplace(static_cast<CEdgeData*>(edges[p]), p);
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
#pragma omp parallel for schedule(static)
    for (long i = 0; i < static_cast<long>(nodes.size()); ++i) {
        std::vector<CEdgeData*>& list = nodes[static_cast<size_t>(i)]->m_EdgeArray;
        if (list.size() < 2) continue;
        // Edges missing from the vector rank SIZE_MAX and go to the end; being equal, they keep
        // their relative order through the stable sort. With ranks 4, none, 1 the list becomes 1,
        // 4, none.
        std::stable_sort(list.begin(), list.end(), [&position](CEdgeData* a, CEdgeData* b) {
            const auto pa = position.find(a), pb = position.find(b);
            const size_t ka = pa == position.end() ? SIZE_MAX : pa->second;
            const size_t kb = pb == position.end() ? SIZE_MAX : pb->second;
            return ka < kb;
        });
    }
    for (size_t p = 0; p < edges.size(); ++p)
        static_cast<CEdgeData*>(edges[p])->m_AttachData = saved[p];
}

// Node numbers: positions in the node vector.
std::unordered_map<const CVertexData*, int> NodeNumbers(const CSurfaceData* surface) {
    std::unordered_map<const CVertexData*, int> number;
    number.reserve(surface->m_VertexArray.size());
    for (size_t i = 0; i < surface->m_VertexArray.size(); ++i)
        number.emplace(surface->m_VertexArray[i], static_cast<int>(i));
    return number;
}

// A node outside the surface's vector gets -1, below every real number, so it sorts first and
// RunFromLower puts it at the start of its edge.
int NumberOf(const std::unordered_map<const CVertexData*, int>& numbers, const CVertexData* v) {
    const auto it = numbers.find(v);
    return it == numbers.end() ? -1 : it->second;
}

// Turns the edge to run from its lower-numbered node.
void RunFromLower(CEdgeData* e, const std::unordered_map<const CVertexData*, int>& numbers) {
    if (NumberOf(numbers, e->m_Vertex[0]) > NumberOf(numbers, e->m_Vertex[1]))
        std::swap(e->m_Vertex[0], e->m_Vertex[1]);
}

}  // namespace

// ---- Boundary_Loop_Verex ----

void Boundary_Loop_Verex::Init() {
    // Any earlier tables are released first, so calling this on a used loop empties it.
    Destroy();
    m_VertexToPosition = g_hash_table_new(g_direct_hash, g_direct_equal);
    m_PositionToVertex = g_hash_table_new(g_direct_hash, g_direct_equal);
}

// Only the tables are freed; the nodes belong to the surface. Clearing the pointers allows a
// second call, and lets Append start afresh.
void Boundary_Loop_Verex::Destroy() {
    if (m_VertexToPosition) g_hash_table_destroy(m_VertexToPosition);
    if (m_PositionToVertex) g_hash_table_destroy(m_PositionToVertex);
    m_VertexToPosition = m_PositionToVertex = nullptr;
}

CVertexData* Boundary_Loop_Verex::GetVertex(int i) const {
    // Positions run from 1 to Vertex_Num(), so 0 is out of range and gives null.
    if (i < 1 || i > Vertex_Num()) return nullptr;
    return static_cast<CVertexData*>(g_hash_table_lookup(m_PositionToVertex, GINT_TO_POINTER(i)));
}

int Boundary_Loop_Verex::Vertex_Num() const {
    return m_PositionToVertex ? static_cast<int>(g_hash_table_size(m_PositionToVertex)) : 0;
}

// The two tables mirror each other only while a node is appended once. A second append would move
// its entry in the first table and leave two positions in the other; WalkLoop avoids this by
// asking Contains first.
void Boundary_Loop_Verex::Append(CVertexData* node) {
    if (!m_PositionToVertex) Init();
    const int position = Vertex_Num() + 1;
    g_hash_table_insert(m_VertexToPosition, node, GINT_TO_POINTER(position));
    g_hash_table_insert(m_PositionToVertex, GINT_TO_POINTER(position), node);
}

bool Boundary_Loop_Verex::Contains(const CVertexData* node) const {
    return m_VertexToPosition && g_hash_table_contains(m_VertexToPosition, node);
}

// ---- Border loops ----

void FindAllBoundaryVertexLoop(std::vector<Boundary_Loop_Verex>& loops, CSurfaceData* surface,
                               bool removeRelations) {
    if (!surface) {
        std::vector<Boundary_Loop_Verex>().swap(loops);
        return;
    }
    // 1. Relations and a reproducible numbering (the caller's vectors are reordered).
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    m_DataSurfaceTool.SortData(surface);
    // 2. The edges in a reproducible order.
    std::vector<CEdgeData*> edgeArray;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edgeArray);
    std::vector<void*> edges(edgeArray.begin(), edgeArray.end());
    SortEdgeData_fix(surface, edges);
    // 3. Scratch loop numbers in the attach words.
    const std::vector<int64_t> saved = SaveNodeWords(surface->m_VertexArray);
    for (CVertexData* v : surface->m_VertexArray) v->m_AttachData = kNotInLoop;
    // 4. One walk per border edge whose first node is in no loop yet.
    int64_t count = 0;
    for (void* p : edges) {
        auto* e = static_cast<CEdgeData*>(p);
        // One walk numbers all the nodes it reaches, so the remaining edges of that loop are
        // skipped here. On a lone triangle the first edge starts the walk and the other two find
        // their first node numbered.
        if (e->m_FaceArray.size() != 1 || e->m_Vertex[0]->m_AttachData != kNotInLoop) continue;
        // Loops are added behind those the caller's vector already holds.
        loops.emplace_back();
        loops.back().Init();
        WalkLoop(e->m_Vertex[0], ++count, loops.back());
    }
    // 5. Words back; relations removed when asked.
    RestoreNodeWords(surface->m_VertexArray, saved);
    if (removeRelations) m_DataSurfaceTool.RemoveAllRelation(surface);
}

// Counts loops with the same walk as FindAllBoundaryVertexLoop but sorts nothing, so the surface's
// vectors keep their order. A square of two triangles gives 1, a closed surface 0.
int FindBoundaryNumber(CSurfaceData* surface, bool buildRelations) {
    if (!surface) return 0;
    // Without this the caller must have built the relations, since the count reads the face list
    // of each edge and the edge list of each node.
    if (buildRelations) m_DataSurfaceTool.BuildRelationship(true, surface, false);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    const std::vector<int64_t> saved = SaveNodeWords(surface->m_VertexArray);
    for (CVertexData* v : surface->m_VertexArray) v->m_AttachData = kNotInLoop;
    int count = 0;
    for (CEdgeData* e : edges) {
        if (e->m_FaceArray.size() != 1 || e->m_Vertex[0]->m_AttachData != kNotInLoop) continue;
        Boundary_Loop_Verex loop;
        loop.Init();
        WalkLoop(e->m_Vertex[0], ++count, loop);
        loop.Destroy();
    }
    RestoreNodeWords(surface->m_VertexArray, saved);
    // Relations are removed only when this call built them; a caller passing false keeps its own.
    if (buildRelations) m_DataSurfaceTool.RemoveAllRelation(surface);
    return count;
}

// Floods from the seed across edges that are not in `border`, whose keys are edges. If the border
// has a gap, the flood passes through it to the faces beyond. The caller owns the returned table.
GHashTable* FindAllTriangleWithinBoundary(GHashTable* border, CTriangleData* seed) {
    if (!border || !seed) return nullptr;
    GHashTable* result = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(result, seed, seed);
    std::vector<CTriangleData*> queue{seed};
    // Indexed on purpose: the queue grows inside the loop, which would invalidate iterators. The
    // result table also marks faces as visited, so each one is queued once.
    for (size_t next = 0; next < queue.size(); ++next) {
        CTriangleData* f = queue[next];
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (!e || g_hash_table_contains(border, e)) continue;
            for (CTriangleData* g : e->m_FaceArray)
                if (!g_hash_table_contains(result, g)) {
                    g_hash_table_insert(result, g, g);
                    queue.push_back(g);
                }
        }
    }
    return result;
}

// ---- Edge orders ----

void SortEdgeData_fix(CSurfaceData* surface, std::vector<void*>& edges) {
    if (!surface || edges.empty()) return;
    const auto numbers = NodeNumbers(surface);
    // Mid-points in space-point order (x, then y, then z), as the renumbering sorts nodes.
    const long n = static_cast<long>(edges.size());
    std::vector<Vec3f> mids(edges.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) {
        const auto* e = static_cast<const CEdgeData*>(edges[static_cast<size_t>(i)]);
        mids[static_cast<size_t>(i)] =
            (e->m_Vertex[0]->m_Position + e->m_Vertex[1]->m_Position) * 0.5;
    }
    // position[i]: the place of edge i in space-point order of the mid-points.
    std::vector<int> position(edges.size());
    GtsBasicTools().Sort_Tool_SortBySpacePoint(mids.data(), static_cast<int>(n), position.data());
    // A copy is needed because the loop writes `edges` in a different order from the one it reads.
    const std::vector<void*> given(edges);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) {
        auto* e = static_cast<CEdgeData*>(given[static_cast<size_t>(i)]);
        // `position` gives destinations, not sources: with mid-points at x = 3, 1, 2 it holds 2,
        // 0, 1, and the first edge goes to slot 2. Each slot must occur once, or parallel passes
        // would write the same one.
        edges[static_cast<size_t>(position[static_cast<size_t>(i)])] = e;
        RunFromLower(e, numbers);
    }
    // Comes last, as the node lists are ranked by the final order of `edges`.
    OrderNodeEdgeLists(surface, edges);
}

// Orders by node numbers instead of mid-points. Edges 5-2, 1-4 and 2-3 become (2,5), (1,4), (2,3)
// and end as 1-4, 2-3, 2-5.
void SortEdgeData(CSurfaceData* surface, std::vector<void*>& edges) {
    if (!surface || edges.empty()) return;
    const auto numbers = NodeNumbers(surface);
    struct Record {
        CEdgeData* edge;
        int lower, higher;
    };
    std::vector<Record> records;
    records.reserve(edges.size());
    for (void* p : edges) {
        auto* e = static_cast<CEdgeData*>(p);
        // Must precede the record, which takes the first end as the lower number.
        RunFromLower(e, numbers);
        records.push_back(
            {e, NumberOf(numbers, e->m_Vertex[0]), NumberOf(numbers, e->m_Vertex[1])});
    }
    // A strict weak order: lexicographic on (lower, higher).
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.lower != b.lower ? a.lower < b.lower : a.higher < b.higher;
    });
    for (size_t p = 0; p < records.size(); ++p) edges[p] = records[p].edge;
    OrderNodeEdgeLists(surface, edges);
}

// ---- Attach-word backups ----

void BackupCVertexDataAttachData(std::vector<CVertexData*>& nodes, std::vector<void*>& saved,
                                 void* value) {
    // The old content and its memory are dropped; afterwards entry i belongs to node i, the
    // pairing the restore relies on.
    std::vector<void*>().swap(saved);
    saved.reserve(nodes.size());
    for (CVertexData* v : nodes) {
        saved.push_back(reinterpret_cast<void*>(static_cast<intptr_t>(v->m_AttachData)));
        v->m_AttachData = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    }
}

GHashTable* BackupCVertexDataAttachDataToHashTable(std::vector<CVertexData*>& nodes, void* value) {
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CVertexData* v : nodes) {
        // A node listed twice is saved at its first visit only. By the second its word is already
        // `value`, and saving that would lose the original.
        if (!g_hash_table_contains(table, v))
            g_hash_table_insert(table, v,
                                reinterpret_cast<void*>(static_cast<intptr_t>(v->m_AttachData)));
        v->m_AttachData = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    }
    return table;
}

void RrestoreCVertexDataAttachData(std::vector<CVertexData*>& nodes, std::vector<void*>& saved) {
    // When the sizes differ the pairing is unknown, so nothing is written.
    if (nodes.empty() || nodes.size() != saved.size()) return;
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->m_AttachData = static_cast<int64_t>(reinterpret_cast<intptr_t>(saved[i]));
}

// Each key is the node itself, so the order of the node vector no longer matters, but every saved
// node must still exist. The table is left for the caller to destroy.
void RrestoreCVertexDataAttachDataFromHashTable(GHashTable* table) {
    if (!table) return;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value))
        static_cast<CVertexData*>(key)->m_AttachData =
            static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
}

void InitCSurfaceData_Vertex_AttachData(CSurfaceData* surface, int value) {
    if (!surface) return;
    // The cast keeps the sign, so -1 is stored as a 64-bit -1. Earlier words are overwritten
    // without a backup.
    for (CVertexData* v : surface->m_VertexArray) v->m_AttachData = static_cast<int64_t>(value);
}
