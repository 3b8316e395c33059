// The result mesh of a channel-stage CAD-surface mesher run as a surface of the data model.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/SurfaceData.h"
#include "lattix/mesh.h"
#include "mfc/String.h"
#include "trellis/Progress.h"
#include "trellis/SurfaceImplement.h"

namespace {

// One element as the mesher gives it: vertex numbers from 1 (the fourth unused for a
// triangle) and its tag.
struct MeshElement {
    std::array<int, 4> vertices{0, 0, 0, 0};
    int tag = 0;
};

// (p0 - p1) x (p1 - p2) of three nodes, scaled to unit length (zero stays zero).
Vec3f UnitNormal(const CVertexData* a, const CVertexData* b, const CVertexData* c) {
    Vec3f n = (a->m_Position - b->m_Position).cross(b->m_Position - c->m_Position);
    n.normalize();
    return n;
}

// Reads `count` elements of `corners` vertices through the two getters; false as soon as one
// names a vertex outside 1..vertexCount.
template <class GetVertices, class GetTag>
bool ReadElements(lattix_mesh_t* mesh, int count, int corners, int vertexCount,
                  GetVertices getVertices, GetTag getTag, std::vector<MeshElement>& elements) {
    elements.resize(static_cast<size_t>(count));
    for (int k = 1; k <= count; ++k) {
        MeshElement& e = elements[static_cast<size_t>(k) - 1];
        getVertices(mesh, k, e.vertices.data());
        getTag(mesh, k, &e.tag);
        for (int c = 0; c < corners; ++c) {
            if (e.vertices[c] < 1 || e.vertices[c] > vertexCount) {
                CString line;
                line.Format(L"CAD-surface mesher result: element %d names vertex %d of %d", k,
                            e.vertices[c], vertexCount);
                WriteLogToFCPFromView(line);
                return false;
            }
        }
    }
    return true;
}

// A face over the element's nodes; each node's attach word is set to its own entry.
CTriangleData* MakeFace(CSurfaceData* surface, const MeshElement& e, int corners) {
    auto* face = new CTriangleData();
    for (int c = 0; c < corners; ++c) {
        const size_t index = static_cast<size_t>(e.vertices[c]) - 1;
        CVertexData* node = surface->m_VertexArray[index];
        node->m_AttachData = reinterpret_cast<int64_t>(&surface->m_VertexArray[index]);
        face->m_Vertex[c] = node;
    }
    face->m_CadFaceTag = e.tag;
    return face;
}

}  // namespace

CSurfaceData* ReadCadMesherResult(lattix_mesh_t* mesh) {
    if (mesh == nullptr) return nullptr;
    // 1. Counts and elements, checked before anything is made.
    int nv = 0, nt = 0, nq = 0;
    lattix_mesh_get_vertex_count(mesh, &nv);
    lattix_mesh_get_triangle_count(mesh, &nt);
    lattix_mesh_get_quadrangle_count(mesh, &nq);
    nv = std::max(nv, 0);
    std::vector<MeshElement> triangles, quadrangles;
    if (!ReadElements(mesh, std::max(nt, 0), 3, nv, lattix_mesh_get_triangle_vertices,
                      lattix_mesh_get_triangle_tag, triangles) ||
        !ReadElements(mesh, std::max(nq, 0), 4, nv, lattix_mesh_get_quadrangle_vertices,
                      lattix_mesh_get_quadrangle_tag, quadrangles))
        return nullptr;

    // 2. Nodes in vertex order.
    auto* surface = new CSurfaceData();
    surface->m_VertexArray.resize(static_cast<size_t>(nv));
    for (int i = 1; i <= nv; ++i) {
        double xyz[3] = {0.0, 0.0, 0.0};
        lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        surface->m_VertexArray[static_cast<size_t>(i) - 1] =
            new CVertexData(xyz[0], xyz[1], xyz[2]);
    }
    // 3. Triangles, then quadrangles, with their normals.
    surface->m_FaceArray.reserve(triangles.size() + quadrangles.size());
    for (const MeshElement& e : triangles) {
        CTriangleData* face = MakeFace(surface, e, 3);
        face->m_Normal = UnitNormal(face->m_Vertex[0], face->m_Vertex[1], face->m_Vertex[2]);
        surface->m_FaceArray.push_back(face);
    }
    for (const MeshElement& e : quadrangles) {
        CTriangleData* face = MakeFace(surface, e, 4);
        face->m_bTriangle = false;
        // The mean of the two halves' unit normals: a folded quadrangle gets a short normal.
        const Vec3f a = UnitNormal(face->m_Vertex[0], face->m_Vertex[1], face->m_Vertex[2]);
        const Vec3f b = UnitNormal(face->m_Vertex[0], face->m_Vertex[2], face->m_Vertex[3]);
        face->m_Normal = Vec3f(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z));
        surface->m_FaceArray.push_back(face);
    }
    surface->UpdateHashTable(nullptr);
    CSurfaceImplement().BuildRelationship(true, surface, false);
    return surface;
}
