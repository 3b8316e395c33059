// Ordering for output: nodes and faces of a surface renumbered in a reproducible order, surface
// objects ordered by domain code, faces grouped by the CAD face they were meshed on.
#include <algorithm>
#include <climits>
#include <numeric>
#include <unordered_set>

#include "lumivex/GtsBasicTools.h"
#include "surface/internal/OutputOrder.h"
#include "trellis/SortTools.h"
#include "trellis/SurfaceImplement.h"

namespace {

using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// The node's number, as the attach word holds it.
int NodeNumber(const CVertexData* v) { return static_cast<int32_t>(v->m_AttachData); }

// 0, 1, ..., n - 1.
std::vector<int> Identity(size_t n) {
    std::vector<int> index(n);
    std::iota(index.begin(), index.end(), 0);
    return index;
}

// items[k] := old items[index[k]].
template <class T>
void Permute(std::vector<T>& items, const std::vector<int>& index) {
    std::vector<T> old(items);
    for (size_t k = 0; k < index.size(); ++k) items[k] = old[index[k]];
}

// Puts the nodes into space-point order; each node's attach word receives its position.
void NumberNodesBySpacePoint(CSurfaceData* surface) {
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    const size_t n = nodes.size();
    std::vector<double> x(n), y(n), z(n);
    for (size_t i = 0; i < n; ++i) nodes[i]->m_Position.getValue(x[i], y[i], z[i]);
    std::vector<int> index = Identity(n);
    GtsBasicTools().Sort_Tool_SortBySpacePoint(x.data(), y.data(), z.data(), static_cast<int>(n),
                                               index.data());
    Permute(nodes, index);
    for (size_t k = 0; k < n; ++k) nodes[k]->m_AttachData = static_cast<int64_t>(k);
}

// Rotates the face cyclically to start at its highest-numbered node (the first of equal
// highest ones after node 0 wins over node 0). Edge slots turn with their nodes, so slot i
// still joins nodes i and i + 1.
void RotateToHighestNode(CTriangleData* face) {
    const int n = face->GetNodeCount();
    int m = NodeNumber(face->m_Vertex[1]) >= NodeNumber(face->m_Vertex[0]) ? 1 : 0;
    for (int k = 2; k < n; ++k)
        if (NodeNumber(face->m_Vertex[k]) > NodeNumber(face->m_Vertex[m])) m = k;
    std::rotate(face->m_Vertex, face->m_Vertex + m, face->m_Vertex + n);
    std::rotate(face->m_Edge, face->m_Edge + m, face->m_Edge + n);
}

// Orders the faces by the numbers of their first `keyCount` nodes (3, or 4 for quadrangles).
void OrderFacesByNodeNumbers(std::vector<CTriangleData*>& faces, int keyCount) {
    const size_t n = faces.size();
    std::vector<std::vector<int>> keys(keyCount, std::vector<int>(n));
    for (size_t f = 0; f < n; ++f)
        for (int k = 0; k < keyCount; ++k) keys[k][f] = NodeNumber(faces[f]->m_Vertex[k]);
    const int* keyArrays[4] = {};
    for (int k = 0; k < keyCount; ++k) keyArrays[k] = keys[k].data();
    std::vector<int> index = Identity(n);
    GtsBasicTools().Sort_Tool_SortByTriQuadrangleIndex(keyCount == 4, keyArrays, index.data(),
                                                       static_cast<int>(n));
    Permute(faces, index);
}

// The distinct nodes of the faces in order of first use (face order, corner order).
std::vector<CVertexData*> UsedNodes(const CSurfaceData* surface) {
    std::vector<CVertexData*> used;
    std::unordered_set<CVertexData*> seen;  // membership only; the order comes from the faces
    for (const CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (seen.insert(f->m_Vertex[i]).second) used.push_back(f->m_Vertex[i]);
    return used;
}

// Frees the nodes of the node vector that no face uses (each once).
void FreeUnusedNodes(CSurfaceData* surface, const std::vector<CVertexData*>& used) {
    std::unordered_set<CVertexData*> keep(used.begin(), used.end());
    for (CVertexData* v : surface->m_VertexArray)
        if (v && keep.insert(v).second) delete v;
}

// Face permutation by the numbers of nodes 0, 1 and 2: the key sort on node 0, then each run
// of equal node-0 numbers ordered by nodes 1 and 2.
std::vector<int> FaceOrderByKeyRuns(const std::vector<CTriangleData*>& faces) {
    const int n = static_cast<int>(faces.size());
    std::vector<int> sorted0(n), key1(n), key2(n);
    for (int f = 0; f < n; ++f) {
        sorted0[f] = NodeNumber(faces[f]->m_Vertex[0]);
        key1[f] = NodeNumber(faces[f]->m_Vertex[1]);
        key2[f] = NodeNumber(faces[f]->m_Vertex[2]);
    }
    std::vector<int> index = Identity(n);
    QuickSortKeyWithIndex(sorted0.data(), index.data(), n, 1);  // fails harmlessly below 2
    GtsBasicTools tool;
    int end = 0;
    for (int start = 0; start < n; start = end + 1) {
        if (!tool.Sort_Tool_Search_RapidRange(start, end, n, sorted0.data(), index.data())) break;
        tool.Sort_Tool_Sort_Data(start, end, key1.data(), index.data(), key2.data());
    }
    return index;
}

/// \name Domain groups for the output order of surface objects
bool IsHeaterCode(int code) { return code >= 201 && code <= 299; }
bool InPartGroup(int code) { return code < 0; }
bool InCoolingGroup(int code) { return code > 0 && code % 2 == 1 && !IsHeaterCode(code); }
bool InMouldGroup(int code) { return code >= 0 && code % 2 == 0 && !IsHeaterCode(code); }

// Part keys are |code|, so cavities (1..99) precede inserts (100..199).
int PartKey(int code) { return code == INT_MIN ? INT_MAX : -code; }
int CodeKey(int code) { return code; }

// A group of the domain order: which codes it takes and the key it sorts them by.
struct DomainGroup {
    bool (*takes)(int code);
    int (*key)(int code);
};
constexpr DomainGroup kPartGroup{InPartGroup, PartKey};
constexpr DomainGroup kCoolingGroup{InCoolingGroup, CodeKey};
constexpr DomainGroup kMouldGroup{InMouldGroup, CodeKey};
constexpr DomainGroup kHeaterGroup{IsHeaterCode, CodeKey};

// Appends the surfaces whose code the group takes, by ascending key (input order before the
// key sort).
void AppendGroup(const SurfaceArray& surfaces, const DomainGroup& group,
                 std::vector<CSurfaceData*>& out) {
    std::vector<int> keys, positions;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        const CSurfaceData* s = surfaces[i];
        if (s && group.takes(s->m_DomainCode)) {
            keys.push_back(group.key(s->m_DomainCode));
            positions.push_back(i);
        }
    }
    if (keys.size() > 1)
        QuickSortKeyWithIndex(keys.data(), positions.data(), static_cast<int>(keys.size()), 1);
    for (int i : positions) out.push_back(surfaces[i]);
}

// Fills `sorted` with the surfaces group by group, optionally without those lacking faces or
// nodes. Built apart first, so input and output may be one array.
void SortByDomainGroups(const SurfaceArray& surfaces, const DomainGroup (&groups)[4],
                        bool dropEmpty, SurfaceArray& sorted) {
    std::vector<CSurfaceData*> out;
    for (const DomainGroup& g : groups) AppendGroup(surfaces, g, out);
    sorted.RemoveAll();
    for (CSurfaceData* s : out)
        if (!dropEmpty || (!s->m_FaceArray.empty() && !s->m_VertexArray.empty())) sorted.Add(s);
}

}  // namespace

CSurfaceData* CSurfaceImplement::SortData(CSurfaceData* surface) {
    if (!surface) return nullptr;
    NumberNodesBySpacePoint(surface);
    for (CTriangleData* f : surface->m_FaceArray) RotateToHighestNode(f);
    OrderFacesByNodeNumbers(surface->m_FaceArray, 3);
    return surface;
}

CSurfaceData* CSurfaceImplement::SortDataTorQ(CSurfaceData* surface) {
    if (!surface) return nullptr;
    NumberNodesBySpacePoint(surface);
    std::vector<CTriangleData*> triangles, quadrangles;
    for (CTriangleData* f : surface->m_FaceArray) {
        RotateToHighestNode(f);
        (f->m_bTriangle ? triangles : quadrangles).push_back(f);
    }
    OrderFacesByNodeNumbers(triangles, 3);
    OrderFacesByNodeNumbers(quadrangles, 4);
    surface->m_FaceArray = triangles;
    surface->m_FaceArray.insert(surface->m_FaceArray.end(), quadrangles.begin(), quadrangles.end());
    return surface;
}

namespace trellis_internal {

// The steps of SortDataTorQ, over the positions of the nodes instead of their attach words.
OutputOrder OrderTrianglesThenQuadrangles(const std::vector<Vec3f>& points,
                                          const std::vector<OrderedFace>& faces) {
    OutputOrder order;
    // 1. Nodes in space-point order.
    const size_t n = points.size();
    std::vector<double> x(n), y(n), z(n);
    for (size_t i = 0; i < n; ++i) points[i].getValue(x[i], y[i], z[i]);
    order.nodeAt = Identity(n);
    GtsBasicTools().Sort_Tool_SortBySpacePoint(x.data(), y.data(), z.data(), static_cast<int>(n),
                                               order.nodeAt.data());
    order.rankOf.assign(n, 0);
    for (size_t k = 0; k < n; ++k) order.rankOf[order.nodeAt[k]] = static_cast<int>(k);
    // 2. Each face turned to its highest-ranked corner (RotateToHighestNode), triangles and
    // quadrangles apart.
    const auto rank = [&](const OrderedFace& f, int k) { return order.rankOf[f.corner[k]]; };
    order.startOf.assign(faces.size(), 0);
    std::vector<int> triangles, quadrangles;
    for (size_t i = 0; i < faces.size(); ++i) {
        const OrderedFace& f = faces[i];
        int m = rank(f, 1) >= rank(f, 0) ? 1 : 0;
        for (int k = 2; k < f.count; ++k)
            if (rank(f, k) > rank(f, m)) m = k;
        order.startOf[i] = static_cast<uint8_t>(m);
        (f.triangle ? triangles : quadrangles).push_back(static_cast<int>(i));
    }
    // 3. Each kind by the ranks of its turned corners (OrderFacesByNodeNumbers).
    const auto orderKind = [&](std::vector<int>& kind, int keyCount) {
        std::vector<std::vector<int>> keys(keyCount, std::vector<int>(kind.size()));
        for (size_t j = 0; j < kind.size(); ++j) {
            const OrderedFace& f = faces[kind[j]];
            for (int k = 0; k < keyCount; ++k)
                keys[k][j] = rank(f, (order.startOf[kind[j]] + k) % f.count);
        }
        const int* keyArrays[4] = {};
        for (int k = 0; k < keyCount; ++k) keyArrays[k] = keys[k].data();
        std::vector<int> index = Identity(kind.size());
        GtsBasicTools().Sort_Tool_SortByTriQuadrangleIndex(keyCount == 4, keyArrays, index.data(),
                                                           static_cast<int>(kind.size()));
        Permute(kind, index);
    };
    orderKind(triangles, 3);
    orderKind(quadrangles, 4);
    order.faceAt = std::move(triangles);
    order.faceAt.insert(order.faceAt.end(), quadrangles.begin(), quadrangles.end());
    return order;
}

}  // namespace trellis_internal

CSurfaceData* CSurfaceImplement::SortSurfaceData(CSurfaceData* surface) {
    if (!surface) return nullptr;
    // 1. Nodes: those the faces use, in space-point order.
    const std::vector<CVertexData*> used = UsedNodes(surface);
    std::vector<Vec3f> points(used.size());
    for (size_t i = 0; i < used.size(); ++i) points[i] = used[i]->m_Position;
    std::vector<int> order(used.size());
    GtsBasicTools().Sort_Tool_SortBySpacePoint(points.data(), static_cast<int>(used.size()),
                                               order.data());
    FreeUnusedNodes(surface, used);
    surface->m_VertexArray.assign(used.size(), nullptr);
    for (size_t i = 0; i < used.size(); ++i) {
        surface->m_VertexArray[order[i]] = used[i];
        used[i]->m_AttachData = order[i];
    }

    // 2. Faces, unrotated, by the numbers of their nodes 0, 1 and 2.
    Permute(surface->m_FaceArray, FaceOrderByKeyRuns(surface->m_FaceArray));
    for (CVertexData* v : used) v->m_AttachData = 0;
    return surface;
}

void CSurfaceImplement::SortSurfaceWithDomain_Index_PCM(SurfaceArray& surfaces,
                                                        SurfaceArray& sorted) {
    const DomainGroup groups[4] = {kPartGroup, kCoolingGroup, kMouldGroup, kHeaterGroup};
    SortByDomainGroups(surfaces, groups, true, sorted);
}

void CSurfaceImplement::SortSurfaceWithDomain_Index_PMC(SurfaceArray& surfaces,
                                                        SurfaceArray& sorted) {
    const DomainGroup groups[4] = {kPartGroup, kMouldGroup, kCoolingGroup, kHeaterGroup};
    SortByDomainGroups(surfaces, groups, false, sorted);
}

void CSurfaceImplement::SortTriQurdangleBywhichPatch(std::vector<CTriangleData*>& faces) {
    std::vector<CTriangleData*> triangles, quadrangles;
    for (CTriangleData* f : faces)
        if (f) (f->m_bTriangle ? triangles : quadrangles).push_back(f);
    // A stable sort by tag is exactly "grouped by tag, each group in list order".
    const auto byTag = [](const CTriangleData* a, const CTriangleData* b) {
        return a->m_CadFaceTag < b->m_CadFaceTag;
    };
    std::stable_sort(triangles.begin(), triangles.end(), byTag);
    std::stable_sort(quadrangles.begin(), quadrangles.end(), byTag);
    faces = triangles;
    faces.insert(faces.end(), quadrangles.begin(), quadrangles.end());
}
