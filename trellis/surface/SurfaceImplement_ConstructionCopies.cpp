// Surface copying and conversion: copies of surfaces, the view library's triangle mesh, and
// emptying a surface.
#include <algorithm>
#include <array>
#include <cassert>
#include <unordered_set>
#include <vector>

#include "corvane/PointerSet.h"
#include "lumivex/Mesh.h"
#include "surface/internal/FaceEdges.h"
#include "surface/internal/NodeMerging.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

using trellis_internal::TriangleCorners;

// Node copies of one copy operation: each source node is copied once, through `copyNode`.
// The map from source to copy allocates nothing per node: a node map that did was most of the
// cost of copying a large mesh.
class NodeCopier {
public:
    explicit NodeCopier(size_t expected) : m_copies(expected) {}
    template <class CopyNode>
    CVertexData* Get(CVertexData* source, CopyNode copyNode) {
        assert(source != nullptr);
        return m_copies.FindOrMake(source, [&] {
            m_created.push_back(copyNode(source));
            return m_created.back();
        });
    }
    // The copies in the source's node order, then those of corners outside that order.
    std::vector<CVertexData*> InSourceOrder(const std::vector<CVertexData*>& sourceNodes) const {
        std::vector<CVertexData*> nodes;
        nodes.reserve(m_created.size());
        corvane::PointerSet listed(m_created.size());
        for (CVertexData* v : sourceNodes) {
            if (v == nullptr) continue;
            CVertexData* const* copy = m_copies.Lookup(v);
            if (copy != nullptr && listed.Insert(*copy)) nodes.push_back(*copy);
        }
        for (CVertexData* copy : m_created)
            if (listed.Insert(copy)) nodes.push_back(copy);
        return nodes;
    }

private:
    corvane::PointerMap<CVertexData*> m_copies;
    std::vector<CVertexData*> m_created;
};

// Frees the faces of the set with their distinct edges (node pointers cleared first, only
// those that still list faces) and distinct nodes, and the nodes of `nodeVector` besides.
void FreeFacesOfSet(GHashTable* faceSet, const std::vector<CVertexData*>& nodeVector) {
    std::unordered_set<CEdgeData*> edges;
    std::unordered_set<CVertexData*> nodes;
    std::vector<CTriangleData*> faces;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faceSet);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CTriangleData*>(key);
        faces.push_back(f);
        for (int k = 0; k < 4; ++k) {
            if (f->m_Edge[k] && !f->m_Edge[k]->m_FaceArray.empty()) edges.insert(f->m_Edge[k]);
            if (k < f->GetNodeCount() && f->m_Vertex[k]) nodes.insert(f->m_Vertex[k]);
        }
    }
    for (CEdgeData* e : edges) {
        e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
        delete e;
    }
    // The surface owns the nodes of its vector that no face uses as well (a file's vertices
    // without faces); they are freed once each.
    for (CVertexData* v : nodeVector)
        if (v) nodes.insert(v);
    for (CVertexData* v : nodes) delete v;
    for (CTriangleData* f : faces) delete f;
}

// A copy of the byte array of `count` entries; null when there is none.
bool* CopySelection(const bool* source, int32_t count) {
    if (!source || count <= 0) return nullptr;
    bool* copy = new bool[static_cast<size_t>(count)];
    std::copy(source, source + count, copy);
    return copy;
}

// The object attributes Copy_Without_Relationship carries over: everything but the mesh,
// relations, display data, the out-of-memory flag and the flow-link table.
void CopyAttributes(const CSurfaceData& from, CSurfaceData& to) {
    to.m_GateArray.Append(from.m_GateArray);
    to.m_State = from.m_State;
    to.m_ShapeIndex = from.m_ShapeIndex;
    to.m_DomainCode = from.m_DomainCode;
    to.m_Name = from.m_Name;
    to.m_SourceKind = from.m_SourceKind;
    to.m_HostBodyIndex = from.m_HostBodyIndex;
    to.m_GroupNumber = from.m_GroupNumber;
    to.m_RouteNumber = from.m_RouteNumber;
    to.m_VolumeLineLink = from.m_VolumeLineLink;
    to.m_PipeBodyMark = from.m_PipeBodyMark;
    to.m_bMoldBlockMark = from.m_bMoldBlockMark;
    to.m_bRunner = from.m_bRunner;
    to.m_PersistReference = from.m_PersistReference;
    to.m_pParent = from.m_pParent;
    to.m_NestLevel = from.m_NestLevel;
    to.m_bOuterMold = from.m_bOuterMold;
    to.m_bNormalCheck = from.m_bNormalCheck;
    to.m_pFaceSelected = CopySelection(from.m_pFaceSelected, from.m_FaceSelectedCount);
    to.m_pEdgeSelected = CopySelection(from.m_pEdgeSelected, from.m_EdgeSelectedCount);
    to.m_FaceSelectedCount = from.m_FaceSelectedCount;
    to.m_EdgeSelectedCount = from.m_EdgeSelectedCount;
    to.m_Area = from.m_Area;
    to.m_Volume = from.m_Volume;
    to.m_MeshSize = from.m_MeshSize;
    to.m_MinSizeRatio = from.m_MinSizeRatio;
    to.m_SizeMode = from.m_SizeMode;
    to.m_Gradation = from.m_Gradation;
    to.m_FaceAreaList.Append(from.m_FaceAreaList);
    to.m_MinCadEdgeLength = from.m_MinCadEdgeLength;
    to.m_MaxPoint = from.m_MaxPoint;
    to.m_MinPoint = from.m_MinPoint;
    to.m_SectionMax = from.m_SectionMax;
    to.m_SectionMin = from.m_SectionMin;
    to.m_bVisible = from.m_bVisible;
    to.m_bSelected = from.m_bSelected;
}

// A face copy on the given corners with the flags, normal and tags of `face`.
CTriangleData* CopyFace(const CTriangleData* face, CVertexData* const corners[4]) {
    auto* f = new CTriangleData;
    f->m_bTriangle = face->m_bTriangle;
    for (int k = 0; k < 4; ++k) f->m_Vertex[k] = corners[k];
    f->m_Normal = face->m_Normal;
    f->m_Flag = face->m_Flag;
    trellis_internal::InheritRegion(face, f);
    return f;
}

// ConvertSurfaceToMeshData for one surface: appends its nodes that are not repeats (attach
// word = 1-based mesh number) and its triangles, corners moved to their surviving nodes.
void AppendToMesh(CSurfaceData* s, GHashTable* repeats, std::vector<Vec3f>& points,
                  std::vector<std::array<int, 3>>& corners, std::vector<Vec3f>& normals) {
    for (CVertexData* v : s->m_VertexArray) {
        if (g_hash_table_contains(repeats, v)) continue;
        points.push_back(v->m_Position);
        v->m_AttachData = static_cast<int64_t>(points.size());
    }
    auto survivor = [repeats](CVertexData* v) {
        gpointer to = g_hash_table_lookup(repeats, v);
        return to ? static_cast<CVertexData*>(to) : v;
    };
    for (CTriangleData* f : s->m_FaceArray)
        for (const std::array<int, 3>& t : TriangleCorners(f)) {
            std::array<int, 3> numbers{};
            for (int k = 0; k < 3; ++k)
                numbers[static_cast<size_t>(k)] =
                    static_cast<int>(
                        survivor(f->m_Vertex[t[static_cast<size_t>(k)]])->m_AttachData) -
                    1;
            corners.push_back(numbers);
            normals.push_back(f->m_Normal);
        }
}

}  // namespace

CSurfaceData* CSurfaceImplement::ConvertMeshToSurfaceData(Mesh* mesh) {
    if (!mesh || mesh->m_VertexCount < 0 || mesh->m_TriangleCount < 0) return nullptr;
    if ((mesh->m_VertexCount > 0 && !mesh->m_pVertices) ||
        (mesh->m_TriangleCount > 0 && !mesh->m_pTriangles))
        return nullptr;
    for (int t = 0; t < mesh->m_TriangleCount; ++t)
        for (int number : mesh->m_pTriangles[t].m_Vertex)
            if (number < 0 || number >= mesh->m_VertexCount) return nullptr;

    auto* surface = new CSurfaceData;
    surface->m_State = CSurfaceData::kPlainMesh;
    surface->m_DomainCode = -1;
    surface->m_VertexArray.reserve(static_cast<size_t>(mesh->m_VertexCount));
    for (int i = 0; i < mesh->m_VertexCount; ++i)
        surface->m_VertexArray.push_back(new CVertexData(mesh->m_pVertices[i].m_Point));
    surface->m_FaceArray.reserve(static_cast<size_t>(mesh->m_TriangleCount));
    for (int t = 0; t < mesh->m_TriangleCount; ++t) {
        const Triangle& record = mesh->m_pTriangles[t];
        auto* f = new CTriangleData;
        for (int k = 0; k < 3; ++k)
            f->m_Vertex[k] = surface->m_VertexArray[static_cast<size_t>(record.m_Vertex[k])];
        f->m_Normal = record.m_Normal;
        surface->m_FaceArray.push_back(f);
    }
    BuildRelationship(false, surface, false);
    surface->UpdateHashTable(nullptr);
    return surface;
}

Mesh* CSurfaceImplement::ConvertSurfaceToMeshData(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    GHashTable* repeats = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<Vec3f> points;
    std::vector<std::array<int, 3>> corners;
    std::vector<Vec3f> normals;
    for (CSurfaceData* s : surfaces) {
        if (!s || s->m_State == CSurfaceData::kCadNotMeshed) continue;
        s->HastableUpdataVector(nullptr);
        m_DataFileTool.ProcessRepeatNode(s, repeats);
        AppendToMesh(s, repeats, points, corners, normals);
    }
    g_hash_table_destroy(repeats);

    auto* mesh = new Mesh;
    mesh->m_VertexCount = static_cast<int>(points.size());
    mesh->m_pVertices = new Vertex[points.size()];
    for (size_t i = 0; i < points.size(); ++i) mesh->m_pVertices[i].m_Point = points[i];
    mesh->m_TriangleCount = static_cast<int>(corners.size());
    mesh->m_pTriangles = new Triangle[corners.size()];
    for (size_t t = 0; t < corners.size(); ++t) {
        std::copy(corners[t].begin(), corners[t].end(), mesh->m_pTriangles[t].m_Vertex);
        mesh->m_pTriangles[t].m_Normal = normals[t];
    }
    return mesh;
}

void CSurfaceImplement::CopyTriangularMeshOnly_Fcx(int32_t number, GHashTable* table,
                                                   CSurfaceData*& target, CSurfaceData* source,
                                                   bool deleteSource) {
    (void)number;
    (void)table;
    if (!source) return;
    if (!target) target = new CSurfaceData;

    // The target's old mesh goes, with its relations, through a fresh face set.
    if (!target->m_FaceArray.empty()) {
        GHashTable* old = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (CTriangleData* f : target->m_FaceArray)
            if (f) g_hash_table_insert(old, f, f);
        FreeFacesOfSet(old, {});
        g_hash_table_destroy(old);
        target->m_FaceArray.clear();
        target->m_VertexArray.clear();
        if (target->m_FaceTable) g_hash_table_destroy(target->m_FaceTable);
        target->m_FaceTable = nullptr;
    }
    if (!target->m_FaceTable) target->m_FaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);

    NodeCopier copier(source->m_VertexArray.size());
    auto copyNode = [](CVertexData* v) {
        auto* copy = new CVertexData(v->m_Position);
        copy->m_AttachData = v->m_AttachData;
        return copy;
    };
    for (CTriangleData* f : source->m_FaceArray) {
        if (!f) continue;
        CVertexData* corners[4] = {copier.Get(f->m_Vertex[0], copyNode),
                                   copier.Get(f->m_Vertex[1], copyNode),
                                   copier.Get(f->m_Vertex[2], copyNode), nullptr};
        auto* copy = new CTriangleData;
        std::copy(corners, corners + 4, copy->m_Vertex);
        copy->m_Normal = f->m_Normal;
        copy->m_BodyIndex = f->m_BodyIndex;
        copy->m_CadFaceTag = f->m_CadFaceTag;
        target->m_FaceArray.push_back(copy);
        g_hash_table_insert(target->m_FaceTable, copy, copy);
    }
    const std::vector<CVertexData*> nodes = copier.InSourceOrder(source->m_VertexArray);
    target->m_VertexArray.insert(target->m_VertexArray.end(), nodes.begin(), nodes.end());
    if (deleteSource) delete source;
}

CSurfaceData* CSurfaceImplement::Copy_Without_Relationship(CSurfaceData* surface) {
    if (!surface) return nullptr;
    auto* copy = new CSurfaceData;
    NodeCopier copier(surface->m_VertexArray.size());
    auto copyNode = [](CVertexData* v) {
        auto* c = new CVertexData(v->m_Position);
        c->m_Flag = v->m_Flag;
        c->m_OverlapFlag = v->m_OverlapFlag;
        c->m_AttachData = v->m_AttachData;
        return c;
    };
    copy->m_FaceArray.reserve(surface->m_FaceArray.size());
    for (CTriangleData* f : surface->m_FaceArray) {
        if (!f) continue;
        CVertexData* corners[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int k = 0; k < f->GetNodeCount(); ++k)
            if (f->m_Vertex[k]) corners[k] = copier.Get(f->m_Vertex[k], copyNode);
        CTriangleData* c = CopyFace(f, corners);
        copy->m_FaceArray.push_back(c);
        g_hash_table_insert(copy->m_FaceTable, c, c);
    }
    copy->m_VertexArray = copier.InSourceOrder(surface->m_VertexArray);
    CopyAttributes(*surface, *copy);
    return copy;
}

CSurfaceData* CSurfaceImplement::DeleteMeshData(CSurfaceData* surface) {
    if (!surface) return nullptr;
    if (surface->m_FaceTable) {
        FreeFacesOfSet(surface->m_FaceTable, surface->m_VertexArray);
        g_hash_table_destroy(surface->m_FaceTable);
        surface->m_FaceTable = nullptr;
        DeleteDisplayListFunction(surface);
        DeleteDisplayArrayFunction(surface);
    }
    surface->m_FaceArray.clear();
    surface->m_VertexArray.clear();
    return surface;
}
