#include "corvane/SurfaceData.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "corvane/EdgeData.h"
#include "corvane/PointerSet.h"

using corvane::PointerSet;

CSurfaceData::CSurfaceData()
    : m_FaceTable(g_hash_table_new(g_direct_hash, g_direct_equal)),
      m_AgreedSerial(CTriangleData::NextSerial()) {}

CSurfaceData::~CSurfaceData() {
    // Gather every element once: faces of the vector and of the set, nodes of the vector and
    // of the faces, edges of the faces and of the nodes.
    const size_t tableSize = m_FaceTable ? g_hash_table_size(m_FaceTable) : 0;
    std::vector<CTriangleData*> faces;
    faces.reserve(m_FaceArray.size());
    PointerSet seenFaces(std::max(m_FaceArray.size(), tableSize));
    for (CTriangleData* f : m_FaceArray)
        if (f && seenFaces.Insert(f)) faces.push_back(f);
    if (m_FaceTable) {
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            if (key && seenFaces.Insert(key)) faces.push_back(static_cast<CTriangleData*>(key));
    }
    std::vector<CVertexData*> nodes;
    nodes.reserve(m_VertexArray.size());
    PointerSet seenNodes(m_VertexArray.size());
    std::vector<CEdgeData*> edges;
    edges.reserve(faces.size() * 3 / 2);
    PointerSet seenEdges(faces.size() * 3 / 2);
    auto addNode = [&](CVertexData* v) {
        if (v && seenNodes.Insert(v)) nodes.push_back(v);
    };
    auto addEdge = [&](CEdgeData* e) {
        if (e && seenEdges.Insert(e)) edges.push_back(e);
    };
    for (CVertexData* v : m_VertexArray) addNode(v);
    for (CTriangleData* f : faces)
        for (int i = 0; i < 4; ++i) {
            addNode(f->m_Vertex[i]);
            addEdge(f->m_Edge[i]);
        }
    for (CVertexData* v : nodes)
        for (CEdgeData* e : v->m_EdgeArray) addEdge(e);

    for (CEdgeData* e : edges) delete e;
    for (CVertexData* v : nodes) delete v;
    for (CTriangleData* f : faces) delete f;
    if (m_FaceTable) g_hash_table_destroy(m_FaceTable);
    if (m_FlowLinkTable) g_hash_table_destroy(m_FlowLinkTable);
    delete[] m_pFaceSelected;
    delete[] m_pEdgeSelected;
    for (float* array : m_pDrawArray) delete[] array;
    for (float* array : m_pDrawExtraArray) delete[] array;
}

void CSurfaceData::UpdateHashTable(CSurfaceData*) {
    if (m_FaceTable)
        g_hash_table_remove_all(m_FaceTable);
    else
        m_FaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : m_FaceArray)
        if (f) g_hash_table_insert(m_FaceTable, f, f);
    m_AgreedSerial = CTriangleData::NextSerial();
}

void CSurfaceData::HastableUpdataVector(CSurfaceData*) {
    if (!m_FaceTable) {
        m_FaceArray.clear();
        m_VertexArray.clear();
        return;
    }
    // 1. Faces still in the set keep their order; each is taken once. A face made since the
    //    last agreement is new even where the vector names its address: that entry may be a
    //    freed face whose room the pool gave to the new one.
    const uint64_t agreed = m_AgreedSerial;
    std::vector<CTriangleData*> faces;
    faces.reserve(g_hash_table_size(m_FaceTable));
    PointerSet taken(g_hash_table_size(m_FaceTable));
    for (CTriangleData* f : m_FaceArray)
        if (f && g_hash_table_contains(m_FaceTable, f) && f->m_Serial < agreed && taken.Insert(f))
            faces.push_back(f);

    // 2. Faces new to the set follow in creation order, never in hash (address) order.
    const size_t kept = faces.size();
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, m_FaceTable);
    while (kept < g_hash_table_size(m_FaceTable) && g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CTriangleData*>(key);
        if (!taken.Contains(f)) faces.push_back(f);
    }
    std::sort(
        faces.begin() + static_cast<std::ptrdiff_t>(kept), faces.end(),
        [](const CTriangleData* a, const CTriangleData* b) { return a->m_Serial < b->m_Serial; });
    m_FaceArray.swap(faces);
    m_AgreedSerial = CTriangleData::NextSerial();

    // 3. Nodes in the order the faces first use them.
    NodesInFirstUse();
}

void CSurfaceData::UpdataVectorFromFaceVector() {
    if (!m_FaceTable) {
        m_FaceArray.clear();
        m_VertexArray.clear();
        return;
    }
    // Every face of the vector is in the set and the set has no others, so step 1 of
    // HastableUpdataVector keeps each non-null face once and step 2 adds none. When the set is
    // as large as the vector's non-null faces, those are distinct already.
    size_t held = 0;
    for (const CTriangleData* f : m_FaceArray) held += f != nullptr ? 1 : 0;
    if (held != m_FaceArray.size() || held != g_hash_table_size(m_FaceTable)) {
        std::vector<CTriangleData*> faces;
        faces.reserve(g_hash_table_size(m_FaceTable));
        PointerSet taken(g_hash_table_size(m_FaceTable));
        for (CTriangleData* f : m_FaceArray)
            if (f && taken.Insert(f)) faces.push_back(f);
        m_FaceArray.swap(faces);
    }
#ifndef NDEBUG
    assert(m_FaceArray.size() == g_hash_table_size(m_FaceTable));
    for (CTriangleData* f : m_FaceArray) assert(g_hash_table_contains(m_FaceTable, f));
#endif
    m_AgreedSerial = CTriangleData::NextSerial();
    NodesInFirstUse();
}

void CSurfaceData::UpdateHashTableAndVectors() {
    UpdateHashTable(nullptr);
    UpdataVectorFromFaceVector();
}

void CSurfaceData::NodesInFirstUse() {
    std::vector<CVertexData*> nodes;
    nodes.reserve(m_FaceArray.size() / 2 + 3);
    PointerSet seen(m_FaceArray.size() / 2 + 3);
    for (CTriangleData* f : m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (CVertexData* v = f->m_Vertex[i]; v && seen.Insert(v)) nodes.push_back(v);
    m_VertexArray.swap(nodes);
}

void CSurfaceData::GetLocalRefinementParameters(int& physicalMode, int& geometricMode,
                                                bool& flag) const {
    if (m_SizeMode == 2) {
        physicalMode = 1;
        geometricMode = 1;
    } else {
        physicalMode = 2;
        geometricMode = 0;
    }
    flag = m_SizeMode == 3;
}
