// Surface relations: the edges of a surface and the links between its nodes, edges and faces.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "corvane/PointerSet.h"
#include "quiver/IntKeyHash.h"
#include "trellis/Progress.h"
#include "trellis/SpareEdges.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRELLIS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLIS_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TRELLIS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// A spare edge is poisoned, so that a stale pointer into taken-down relations still faults. The
// leak checker does not look into poisoned memory, so the edge's face list gives its room back
// first.
#define SPARE_POISON(e)                                    \
    (std::vector<CTriangleData*>().swap((e)->m_FaceArray), \
     ASAN_POISON_MEMORY_REGION(e, sizeof(CEdgeData)))
#define SPARE_UNPOISON(e) ASAN_UNPOISON_MEMORY_REGION(e, sizeof(CEdgeData))
#else
#define SPARE_POISON(e) ((void)(e))
#define SPARE_UNPOISON(e) ((void)(e))
#endif

namespace {

constexpr unsigned kRelationTitle = 812;

// The attach word of an edge RemoveAllRelation has taken: neither a pointer nor a number any
// algorithm stores (those are read as 32-bit or are addresses).
constexpr int64_t kTakenEdge = INT64_MIN;

// Empties the edge list of every corner node of every face.
void ClearCornerEdgeLists(CSurfaceData* surface) {
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i]) f->m_Vertex[i]->m_EdgeArray.clear();
}

// Steps 1-3 shared by both builders: relations cleared and the progress bar opened.
void PrepareBuild(CSurfaceImplement& tool, bool removeFirst, CSurfaceData* surface,
                  bool showProgress) {
    if (removeFirst)
        tool.RemoveAllRelation(surface);
    else
        ClearCornerEdgeLists(surface);
    if (showProgress) {
        CString title;
        title.LoadString(kRelationTitle);
        SetProgessBar(title, static_cast<int>(surface->m_FaceArray.size()), nullptr);
    }
}

// Stores the edge in the face's slot and lists the face on the edge.
void LinkFaceSlot(CTriangleData* face, int slot, CEdgeData* edge) {
    face->m_Edge[slot] = edge;
    edge->m_FaceArray.push_back(face);
}

// Edges of taken-down relations, kept with the room of their face lists for the next build on
// the same thread. A repaired surface has its relations taken down and built again several
// times, and freeing every edge and its list only to allocate them again was most of the cost
// of each round. Each thread keeps its own: a take-down and the build after it run on one
// thread, and no lock is needed. The next build takes what it needs and frees the rest, so
// edges are held only between a take-down and the build after it.
class SpareEdges {
public:
    // A surface of a million faces: about 100 MB held at most between a take-down and a build.
    static constexpr size_t kMaxKept = size_t{1} << 20;

    // The calling thread's store; null once the thread's stores are destroyed (at its exit),
    // when edges are freed at once.
    static SpareEdges* Store() {
        if (t_gone) return nullptr;
        thread_local SpareEdges store;
        return &store;
    }
    ~SpareEdges() {
        Release();
        t_gone = true;
    }
    // Keeps the edges (their face lists emptied), freeing those beyond the bound.
    static void Keep(std::vector<CEdgeData*>& edges) {
        SpareEdges* store = Store();
        size_t kept = 0;
        if (store != nullptr) {
            kept = std::min(edges.size(), kMaxKept - std::min(kMaxKept, store->m_edges.size()));
            for (size_t i = 0; i < kept; ++i) {
                SPARE_POISON(edges[i]);
                store->m_edges.push_back(edges[i]);
            }
        }
        for (size_t i = kept; i < edges.size(); ++i) delete edges[i];
        edges.clear();
    }
    // Moves up to `count` spare edges into `out`.
    void Take(size_t count, std::vector<CEdgeData*>& out) {
        const size_t n = std::min(count, m_edges.size());
        for (size_t i = 0; i < n; ++i) {
            CEdgeData* e = m_edges.back();
            m_edges.pop_back();
            SPARE_UNPOISON(e);
            out.push_back(e);
        }
    }
    void Release() {
        for (CEdgeData* e : m_edges) {
            SPARE_UNPOISON(e);
            delete e;
        }
        std::vector<CEdgeData*>().swap(m_edges);
    }
    size_t Count() const { return m_edges.size(); }

private:
    static thread_local bool t_gone;
    std::vector<CEdgeData*> m_edges;
};

thread_local bool SpareEdges::t_gone = false;

// The edges of one build: spare ones first, fresh ones when those run out.
class EdgeSupply {
public:
    explicit EdgeSupply(size_t expected) {
        if (SpareEdges* store = SpareEdges::Store()) store->Take(expected, m_spare);
    }
    // The build is over: what it did not use goes, and so does the rest of the store.
    ~EdgeSupply() {
        for (CEdgeData* e : m_spare) delete e;
        trellis::ReleaseSpareEdges();
    }
    EdgeSupply(const EdgeSupply&) = delete;
    EdgeSupply& operator=(const EdgeSupply&) = delete;

    // As CEdgeDataImplement::AddEdge: the pair's edge from b's list, else a new edge from a
    // to b appended to a's list, then to b's.
    CEdgeData* Add(CVertexData* a, CVertexData* b) {
        for (CEdgeData* e : b->m_EdgeArray)
            if (e->m_Vertex[0] == a || e->m_Vertex[1] == a) return e;
        CEdgeData* e = Fresh(a, b);
        Append(a->m_EdgeArray, e);
        Append(b->m_EdgeArray, e);
        return e;
    }

private:
    // Most nodes of a surface mesh have five to eight edges: a node's list gets that room
    // at once instead of growing four times, the costliest part of a first build.
    static constexpr size_t kNodeEdges = 8;
    static void Append(std::vector<CEdgeData*>& list, CEdgeData* e) {
        if (list.capacity() == 0) list.reserve(kNodeEdges);
        list.push_back(e);
    }

    // An edge from a to b as its constructor makes it; a fresh one has room for its two faces.
    CEdgeData* Fresh(CVertexData* a, CVertexData* b) {
        if (m_spare.empty()) {
            auto* e = new CEdgeData(a, b);
            e->m_FaceArray.reserve(2);
            return e;
        }
        CEdgeData* e = m_spare.back();
        m_spare.pop_back();
        e->m_Vertex[0] = a, e->m_Vertex[1] = b;
        e->m_AttachData = -1;
        e->m_Flag = 0;
        return e;
    }
    std::vector<CEdgeData*> m_spare;
};

}  // namespace

CSurfaceData* CSurfaceImplement::BuildRelationship(bool removeFirst, CSurfaceData* surface,
                                                   bool showProgress) {
    if (!surface) return nullptr;
    PrepareBuild(*this, removeFirst, surface, showProgress);
    // A closed triangle mesh has 3/2 edges per face; an open one takes fresh edges beyond.
    EdgeSupply supply(3 * surface->m_FaceArray.size() / 2 + 1);
    for (CTriangleData* f : surface->m_FaceArray) {
        if (showProgress) Stepit(nullptr);
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i)
            LinkFaceSlot(f, i, supply.Add(f->m_Vertex[i], f->m_Vertex[(i + 1) % n]));
    }
    if (showProgress) StepEnd(nullptr);
    return surface;
}

CSurfaceData* CSurfaceImplement::BuildRelationship_New(bool removeFirst, CSurfaceData* surface,
                                                       bool showProgress) {
    if (!surface) return nullptr;
    PrepareBuild(*this, removeFirst, surface, showProgress);

    // 1. Key every corner node by its rank of first use, keeping its attach word.
    std::vector<std::pair<CVertexData*, int64_t>> saved;
    std::unordered_set<CVertexData*> keyed;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (keyed.insert(f->m_Vertex[i]).second) {
                saved.emplace_back(f->m_Vertex[i], f->m_Vertex[i]->m_AttachData);
                f->m_Vertex[i]->m_AttachData = static_cast<int64_t>(saved.size() - 1);
            }

    // 2. Link the faces through the node-pair table; its keys live in one array.
    std::vector<int32_t> keys(8 * surface->m_FaceArray.size());
    GHashTable* pairs = g_hash_table_new(g_int2_hash, g_int2_equal);
    size_t next = 0;
    for (CTriangleData* f : surface->m_FaceArray) {
        if (showProgress) Stepit(nullptr);
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i, next += 2)
            LinkFaceSlot(f, i,
                         m_DataEdgeTool.AddEdge(f->m_Vertex[i], f->m_Vertex[(i + 1) % n], pairs,
                                                &keys[next]));
    }
    g_hash_table_destroy(pairs);

    // 3. Give the attach words back; edges kept from earlier take-downs go with the build.
    for (const auto& [node, attach] : saved) node->m_AttachData = attach;
    trellis::ReleaseSpareEdges();
    if (showProgress) StepEnd(nullptr);
    return surface;
}

CSurfaceData* CSurfaceImplement::RemoveAllRelation(CSurfaceData* surface) {
    if (!surface) return nullptr;
    // Each edge is met from each of its faces and taken at the first meeting: its attach word,
    // which no one reads again, marks it taken (a set of the edges cost more than the rest of
    // the pass). A closed triangle mesh has 3/2 edges per face.
    std::vector<CEdgeData*> spare;
    spare.reserve(3 * surface->m_FaceArray.size() / 2 + 1);
    for (CTriangleData* f : surface->m_FaceArray) {
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            if (CEdgeData* e = f->m_Edge[i]) {
                if (e->m_AttachData != kTakenEdge) {
                    e->m_AttachData = kTakenEdge;
                    e->m_FaceArray.clear();
                    spare.push_back(e);
                }
                f->m_Edge[i] = nullptr;
            }
            if (f->m_Vertex[i]) f->m_Vertex[i]->m_EdgeArray.clear();
        }
    }
    SpareEdges::Keep(spare);
    return surface;
}

namespace trellis {

void ReleaseSpareEdges() {
    if (SpareEdges* store = SpareEdges::Store()) store->Release();
}

size_t SpareEdgeCount() {
    const SpareEdges* store = SpareEdges::Store();
    return store != nullptr ? store->Count() : 0;
}

}  // namespace trellis

GHashTable* CSurfaceImplement::Surface_Edge(CSurfaceData* surface) {
    if (!surface) return nullptr;
    GHashTable* edges = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i]) g_hash_table_insert(edges, f->m_Edge[i], GINT_TO_POINTER(-1));
    return edges;
}

void CSurfaceImplement::Surface_Edge_Array(CSurfaceData* surface, std::vector<CEdgeData*>& edges) {
    edges.clear();
    if (!surface) return;
    corvane::PointerSet seen(3 * surface->m_FaceArray.size() / 2 + 1);
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && seen.Insert(f->m_Edge[i])) edges.push_back(f->m_Edge[i]);
}

int CSurfaceImplement::Number_Edge(CSurfaceData* surface) {
    if (!surface) return 0;
    corvane::PointerSet seen(3 * surface->m_FaceArray.size() / 2 + 1);
    int count = 0;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && seen.Insert(f->m_Edge[i])) ++count;
    return count;
}

int CSurfaceImplement::Number_Vertex(CSurfaceData* surface) {
    if (!surface) return 0;
    std::vector<CVertexData*> nodes;
    corvane::PointerSet seen(surface->m_FaceArray.size() / 2 + 1);
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i] && seen.Insert(f->m_Vertex[i])) nodes.push_back(f->m_Vertex[i]);
    surface->m_VertexArray.swap(nodes);
    return static_cast<int>(surface->m_VertexArray.size());
}

CEdgeData* CSurfaceImplement::TwoVertexIsEdge(CVertexData* a, CVertexData* b) {
    if (!a || !b) return nullptr;
    for (CEdgeData* e : a->m_EdgeArray)
        if ((e->m_Vertex[0] == a && e->m_Vertex[1] == b) ||
            (e->m_Vertex[0] == b && e->m_Vertex[1] == a))
            return e;
    return nullptr;
}

void CSurfaceImplement::ResetAllFlagsAndAttach(gpointer face, gpointer, gpointer) {
    auto* f = static_cast<CTriangleData*>(face);
    f->m_Flag = 0;
    f->m_AttachData = 0;
    for (int i = 0; i < f->GetNodeCount(); ++i) {
        if (CVertexData* v = f->m_Vertex[i]) v->m_Flag = 0, v->m_AttachData = 0;
        if (CEdgeData* e = f->m_Edge[i]) e->m_Flag = 0, e->m_AttachData = 0;
    }
}

void CSurfaceImplement::SetAllFlagsToFalse(gpointer face, gpointer, gpointer) {
    auto* f = static_cast<CTriangleData*>(face);
    f->m_Flag = 0;
    for (int i = 0; i < f->GetNodeCount(); ++i) {
        if (CVertexData* v = f->m_Vertex[i]) v->m_Flag = 0;
        if (CEdgeData* e = f->m_Edge[i]) e->m_Flag = 0;
    }
}

void CSurfaceImplement::SearchAllattachdata(gpointer face, gpointer, gpointer) {
    static_cast<CTriangleData*>(face)->m_Flag = 0;
}

void CSurfaceImplement::SetProcess_Bar_int(int value) { m_process_bar_int = value; }
void CSurfaceImplement::SetProcess_Bar_step(int value) { m_process_bar_step = value; }
