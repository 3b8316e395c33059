#include <glib.h>

#include <vector>

#include "lumivex/GtsBasicTools.h"
#include "lumivex/MainView.h"
#include "lumivex/Mesh.h"
#include "lumivex/NewGtsToMesh.h"
#include "lumivex/UsedForHalyard.h"

Mesh* GtsBasicTools::MeshDataComplete(Mesh* mesh, int) {
    if (!mesh) return nullptr;
    std::vector<int> uses(static_cast<size_t>(mesh->m_VertexCount), 0);
    for (int i = 0; i < mesh->m_VertexCount; ++i) mesh->m_pVertices[i].m_Normal = Vec3f();
    for (int t = 0; t < mesh->m_TriangleCount; ++t) {
        Triangle& tri = mesh->m_pTriangles[t];
        bool valid = true;
        for (int v : tri.m_Vertex) valid = valid && v >= 0 && v < mesh->m_VertexCount;
        if (!valid) continue;
        const Vec3f& a = mesh->m_pVertices[tri.m_Vertex[0]].m_Point;
        const Vec3f& b = mesh->m_pVertices[tri.m_Vertex[1]].m_Point;
        const Vec3f& c = mesh->m_pVertices[tri.m_Vertex[2]].m_Point;
        tri.m_Normal = (b - a).cross(c - b);
        tri.m_Normal.normalize();
        for (int v : tri.m_Vertex) {
            mesh->m_pVertices[v].m_Normal += tri.m_Normal;
            ++uses[static_cast<size_t>(v)];
        }
    }
    for (int i = 0; i < mesh->m_VertexCount; ++i)
        if (uses[static_cast<size_t>(i)] > 0)
            mesh->m_pVertices[i].m_Normal /= uses[static_cast<size_t>(i)];
    return mesh;
}

void GtsBasicTools::SetListDataToNULL_WithInputData(GSList* entry, void* data) {
    for (; entry; entry = entry->next)
        if (entry->data == data) entry->data = nullptr;
}

Mesh* CNewGtsToMesh::AddNerTriangleData(Mesh* mesh) { return mesh; }

CView* CUsedForHalyard::GetMainwondows_View() { return m_mainframwindows_view; }
