// Fuzz target: text GMF files through every reader that takes them: the surface readers of
// the mesh library, the reader that puts a program's result back into its surface, the
// volume reader and the GMF library's own reader.
#include <glib.h>

#include "FuzzInput.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

namespace {

// A tetrahedron's surface, what a program's result is read back into, with its faces and
// nodes in the tables by reference (1 to 4), as the callers hand them over.
CSurfaceData* Tetrahedron(GHashTable* faces, GHashTable* nodes) {
    auto* surface = new CSurfaceData;
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : corners) {
        surface->m_VertexArray.push_back(new CVertexData(c[0], c[1], c[2]));
        g_hash_table_insert(nodes, GINT_TO_POINTER(surface->m_VertexArray.size()),
                            surface->m_VertexArray.back());
    }
    const int cornerRows[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (const auto& f : cornerRows) {
        auto* face = new CTriangleData;
        for (int i = 0; i < 3; ++i) face->m_Vertex[i] = surface->m_VertexArray[f[i]];
        surface->m_FaceArray.push_back(face);
        g_hash_table_insert(faces, GINT_TO_POINTER(surface->m_FaceArray.size()), face);
    }
    surface->UpdateHashTable(nullptr);
    return surface;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString path = fuzz::WriteInput("input.mesh", data, size);
    CDataFileImplement tool;
    DeleteCsurfaceData(tool.ReadMeshFile(path), true, true);
    DeleteCsurfaceData(tool.ReadMeshFile(path, 0), true, true);
    DeleteCsurfaceData(tool.ReadMeshFile_b(path), true, true);
    DeleteSolidDataNew(tool.ReadMeshFile_Solid(path), true);
    GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* nodes = g_hash_table_new(g_direct_hash, g_direct_equal);
    CSurfaceData* surface = Tetrahedron(faces, nodes);
    tool.ReadMeshFile(surface, path, CString(), faces, nodes);
    DeleteCsurfaceData(surface, true, true);
    g_hash_table_destroy(faces);
    g_hash_table_destroy(nodes);
    return 0;
}
