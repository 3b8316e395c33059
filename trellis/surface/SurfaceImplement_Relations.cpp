// Surface relations: the edges of a surface and the links between its nodes, edges and faces.
#include <unordered_set>

#include "corvane/PointerSet.h"
#include "quiver/IntKeyHash.h"
#include "trellis/Progress.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

constexpr unsigned kRelationTitle = 812;

// Empties the edge list of every corner node of every face.
void ClearCornerEdgeLists(CSurfaceData* surface) {
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i]) f->m_Vertex[i]->m_EdgeArray.clear();
}

// Steps 1-3 shared by both builders: relations cleared and the progress bar opened.
void PrepareBuild(CSurfaceImplement& tool, bool removeFirst, CSurfaceData* surface,
                  bool showProgress) {
    if (removeFirst) tool.RemoveAllRelation(surface);
    else ClearCornerEdgeLists(surface);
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

}  // namespace

CSurfaceData* CSurfaceImplement::BuildRelationship(bool removeFirst, CSurfaceData* surface,
                                                   bool showProgress) {
    if (!surface) return nullptr;
    PrepareBuild(*this, removeFirst, surface, showProgress);
    for (CTriangleData* f : surface->m_FaceArray) {
        if (showProgress) Stepit(nullptr);
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i)
            LinkFaceSlot(f, i, m_DataEdgeTool.AddEdge(f->m_Vertex[i], f->m_Vertex[(i + 1) % n]));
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
            LinkFaceSlot(f, i, m_DataEdgeTool.AddEdge(f->m_Vertex[i], f->m_Vertex[(i + 1) % n],
                                                      pairs, &keys[next]));
    }
    g_hash_table_destroy(pairs);

    // 3. Give the attach words back.
    for (const auto& [node, attach] : saved) node->m_AttachData = attach;
    if (showProgress) StepEnd(nullptr);
    return surface;
}

CSurfaceData* CSurfaceImplement::RemoveAllRelation(CSurfaceData* surface) {
    if (!surface) return nullptr;
    // Each edge is met from each of its faces; a node per edge in a hash set cost more than
    // the deletes. A closed triangle mesh has 3/2 edges per face.
    corvane::PointerSet seen(3 * surface->m_FaceArray.size() / 2 + 1);
    for (CTriangleData* f : surface->m_FaceArray) {
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            if (CEdgeData* e = f->m_Edge[i]) {
                if (seen.Insert(e)) {
                    e->m_FaceArray.clear();
                    delete e;
                }
                f->m_Edge[i] = nullptr;
            }
            if (f->m_Vertex[i]) f->m_Vertex[i]->m_EdgeArray.clear();
        }
    }
    return surface;
}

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
    std::unordered_set<CEdgeData*> seen;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && seen.insert(f->m_Edge[i]).second) edges.push_back(f->m_Edge[i]);
}

int CSurfaceImplement::Number_Edge(CSurfaceData* surface) {
    if (!surface) return 0;
    std::unordered_set<CEdgeData*> seen;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i]) seen.insert(f->m_Edge[i]);
    return static_cast<int>(seen.size());
}

int CSurfaceImplement::Number_Vertex(CSurfaceData* surface) {
    if (!surface) return 0;
    std::vector<CVertexData*> nodes;
    std::unordered_set<CVertexData*> seen;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i] && seen.insert(f->m_Vertex[i]).second) nodes.push_back(f->m_Vertex[i]);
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
