// The older surface optimisation run and the exchanges between surfaces and family meshes.
#include "trellis/DataProjectGristAPITool.h"

#include <new>
#include <string>

#include "lattix-polish/polish.h"
#include "lattix/mesh.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SurfaceImplement.h"

namespace {

// Numbers the nodes 1, 2, ... through their attach words (the numbers the triangle and edge
// callbacks read).
void NumberNodes(CSurfaceData* surface) {
    for (size_t i = 0; i < surface->m_VertexArray.size(); ++i)
        surface->m_VertexArray[i]->m_AttachData = static_cast<int64_t>(i) + 1;
}

// Registers coordinates, edges (when there are any) and triangles on a mesh whose vertex count
// is already registered, then computes its statistics; false at the first refusal.
bool RegisterRest(lattix_mesh_t* mesh, CSurfaceData* surface, std::vector<CEdgeData*>& edges) {
    if (lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback_Vec3f,
                                               surface) != 0)
        return false;
    if (!edges.empty() &&
        (lattix_mesh_set_get_edge_count(mesh, PtrVectorCountCallback, &edges) != 0 ||
         lattix_mesh_set_get_edge_vertices(mesh, EdgeVerticesCallback, &edges) != 0))
        return false;
    return lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface) == 0 &&
           lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface) ==
               0 &&
           lattix_mesh_compute_statistics(mesh) == 0;
}

// The family objects of one optimisation run, released in the family's order on every way out.
struct GristRun {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_polish_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    GristRun() = default;
    GristRun(const GristRun&) = delete;
    GristRun& operator=(const GristRun&) = delete;
    ~GristRun() {
        if (result != nullptr) lattix_polish_regain_mesh(session, result);
        if (session != nullptr) lattix_polish_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

bool Fail(const char* step) {
    WriteLogToFCPFromView(CString::FromUtf8(std::string("surface optimisation run: ") + step));
    return false;
}

}  // namespace

int RunGristMessageCallback(lattix_message_t* message, void*) {
    const char* text = nullptr;
    int number = 0;
    lattix_message_get_description(message, &text);
    lattix_message_get_number(message, &number);
    return 0;
}

lattix_mesh_t* CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange_1(
    lattix_mesh_t* mesh, CSurfaceData* surface, std::vector<CEdgeData*>& edges,
    int32_t* nodeCount) {
    if (mesh == nullptr || surface == nullptr || nodeCount == nullptr ||
        surface->m_State == CSurfaceData::kCadNotMeshed)
        return nullptr;
    NumberNodes(surface);
    *nodeCount = static_cast<int32_t>(surface->m_VertexArray.size());
    if (lattix_mesh_set_get_vertex_count(mesh, StoredCountCallback, nodeCount) != 0 ||
        !RegisterRest(mesh, surface, edges))
        return nullptr;
    return mesh;
}

lattix_mesh_t* CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange(
    lattix_context_t* context, CSurfaceData* surface, std::vector<CEdgeData*>& edges) {
    if (context == nullptr || surface == nullptr || surface->m_State == CSurfaceData::kCadNotMeshed)
        return nullptr;
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    if (mesh == nullptr) return nullptr;
    NumberNodes(surface);
    // The count is read from the node vector itself, which lives as long as the surface the
    // mesh reads anyway.
    if (lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface) != 0 ||
        !RegisterRest(mesh, surface, edges)) {
        lattix_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}

bool CDataProjectGristAPITool::Lattix_DataSurface_MeshDataExchange(lattix_mesh_t* mesh,
                                                                   CSurfaceData* surface) {
    if (mesh == nullptr || surface == nullptr) return false;
    // Read into a scratch surface first, so that the old mesh goes only once the new one is
    // complete.
    CSurfaceData* fresh = CLattixTools::TransformLattixMeshToSurfaceData(mesh);
    if (fresh == nullptr) return false;
    CSurfaceImplement().RemoveAllRelation(fresh);
    for (CTriangleData* face : fresh->m_FaceArray) face->m_bTriangle = true;
    CSurfaceImplement().DeleteMeshData(surface);
    surface->m_VertexArray.swap(fresh->m_VertexArray);
    surface->m_FaceArray.swap(fresh->m_FaceArray);
    if (fresh->m_FaceTable != nullptr) g_hash_table_remove_all(fresh->m_FaceTable);
    surface->UpdateHashTable();
    delete fresh;
    return true;
}

bool CDataProjectGristAPITool::RunGrist2013(CSurfaceData* surface) {
    if (surface == nullptr) return Fail("no surface");
    if (surface->m_State == CSurfaceData::kCadNotMeshed) return Fail("the surface is not meshed");
    try {
        GristRun run;
        // 1. Context and the silent callback.
        run.context = lattix_context_new();
        if (run.context == nullptr) return Fail("no context");
        if (lattix_context_set_message_callback(run.context, RunGristMessageCallback, nullptr) != 0)
            return Fail("the message callback was refused");
        // 2. The surface as a family mesh.
        run.input = lattix_mesh_new(run.context);
        if (run.input == nullptr) return Fail("no mesh");
        std::vector<CEdgeData*> noEdges;
        int32_t nodeCount = 0;
        if (DataSurface_Lattix_MeshDataExchange_1(run.input, surface, noEdges, &nodeCount) ==
            nullptr)
            return Fail("the surface was refused");
        // 3. Session, the fixed parameters, optimisation.
        run.session = lattix_polish_session_new(run.context);
        if (run.session == nullptr) return Fail("no session");
        if (lattix_polish_set_surface_mesh(run.session, run.input) != 0)
            return Fail("the surface mesh was refused");
        const char* parameters[][2] = {{"verbose", "10"},
                                       {"enrich", "no"},
                                       {"optimisation", "only"},
                                       {"Hausdorff_like", "yes"},
                                       {"element_order", "quadratic"},
                                       {"gradation", "1.3"}};
        for (const auto& p : parameters)
            if (lattix_polish_set_param(run.session, p[0], p[1]) != 0)
                return Fail("a parameter was refused");
        if (lattix_polish_compute(run.session) != 0) return Fail("the optimiser failed");
        if (lattix_polish_get_mesh(run.session, &run.result) != 0 || run.result == nullptr) {
            run.result = nullptr;
            return Fail("no result mesh");
        }
        // 4. The result replaces the mesh, only once it was read whole.
        if (!Lattix_DataSurface_MeshDataExchange(run.result, surface))
            return Fail("the result could not be read");
    } catch (const std::bad_alloc&) {
        return Fail("memory is short");
    }
    // 5. Relations of the new mesh.
    CSurfaceImplement().BuildRelationship_New(true, surface, true);
    return true;
}
