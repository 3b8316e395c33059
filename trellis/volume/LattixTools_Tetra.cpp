// The in-process tetrahedral mesher run: a closed triangle surface, handed over through
// get-callbacks, becomes a new volume mesh of tetrahedra.
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/AttachWordNumbering.h"
#include "trellis/HashTableUtils.h"
#include "trellis/LattixTools.h"
#include "win/WinApi.h"

namespace {

// The family objects of one run; released in the family's order (result given back, session,
// mesh, context) on every exit path.
struct TetraRun {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_tetra_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    TetraRun() = default;
    TetraRun(const TetraRun&) = delete;
    TetraRun& operator=(const TetraRun&) = delete;
    ~TetraRun() {
        if (result != nullptr) {
            lattix_tetra_regain_mesh(session, result);
            lattix_tetra_regain_sizemap(session, nullptr);
        }
        if (session != nullptr) lattix_tetra_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

// The surface as a family mesh read through get-callbacks; false at the first refusal.
bool RegisterSurface(lattix_mesh_t* mesh, CSurfaceData* surface) {
    return lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface) == 0 &&
           lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback,
                                                  surface) == 0 &&
           lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface) == 0 &&
           lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface) ==
               0;
}

// The run up to its parameters: context with the message callback (emptying the log), the
// surface mesh, the session with the surface and the parameters. False at the first failure.
bool StartRun(CSurfaceData* surface, CLXTetraParameter& parameter, TetraRun& run) {
    run.context = lattix_context_new();
    if (run.context == nullptr || !CLattixTools::SetLattixMessageCallback(run.context, true))
        return false;
    run.input = lattix_mesh_new(run.context);
    if (run.input == nullptr || !RegisterSurface(run.input, surface)) return false;
    run.session = lattix_tetra_session_new(run.context);
    return run.session != nullptr && lattix_tetra_set_surface_mesh(run.session, run.input) == 0 &&
           CLattixTools::SetTetraParameter(run.session, parameter) == 0;
}

// The boundary step, then the volume steps the record asks for, in order. False at the first
// failure; a boundary status of 1 passes only when the record accepts it.
bool MeshVolume(lattix_tetra_session_t* session, const CLXTetraParameter& parameter) {
    const int boundary = lattix_tetra_mesh_boundary(session);
    const bool accepted =
        boundary == LATTIX_TETRA_STATUS_BOUNDARY_CHANGED && parameter.acceptBoundaryStatusOne;
    if (boundary != 0 && !accepted) return false;
    using Step = int (*)(lattix_tetra_session_t*);
    const std::pair<bool, Step> steps[] = {
        {parameter.insertVolumeVertices, lattix_tetra_insert_volume_vertices},
        {parameter.optimiseRegular, lattix_tetra_optimise_volume_regular},
        {parameter.optimiseOverconstrained, lattix_tetra_optimise_volume_overconstrained},
        {parameter.optimiseSliver, lattix_tetra_optimise_volume_sliver},
    };
    for (const auto& [wanted, step] : steps)
        if (wanted && step(session) != 0) return false;
    return true;
}

// A surface over borrowed node and face arrays made from raw point and triangle arrays; the
// arrays go with it, and the surface never frees their elements.
class BorrowedSurface {
public:
    BorrowedSurface(const double* points, int pointCount, const int* triangles, int triangleCount)
        : m_nodes(new CVertexData[static_cast<size_t>(pointCount)]),
          m_faces(new CTriangleData[static_cast<size_t>(triangleCount)]) {
        // Both vectors are sized before any entry points into the arrays: a failed allocation
        // leaves the surface only null entries to free.
        surface.m_VertexArray.resize(static_cast<size_t>(pointCount));
        surface.m_FaceArray.resize(static_cast<size_t>(triangleCount));
        for (size_t i = 0; i < surface.m_VertexArray.size(); ++i) {
            m_nodes[i].m_Position.setValue(points + 3 * i);
            surface.m_VertexArray[i] = &m_nodes[i];
        }
        for (size_t i = 0; i < surface.m_FaceArray.size(); ++i) {
            for (int k = 0; k < 3; ++k) m_faces[i].m_Vertex[k] = &m_nodes[triangles[3 * i + k] - 1];
            surface.m_FaceArray[i] = &m_faces[i];
        }
    }
    ~BorrowedSurface() {
        surface.m_VertexArray.clear();
        surface.m_FaceArray.clear();
    }
    BorrowedSurface(const BorrowedSurface&) = delete;
    BorrowedSurface& operator=(const BorrowedSurface&) = delete;

private:
    std::unique_ptr<CVertexData[]> m_nodes;
    std::unique_ptr<CTriangleData[]> m_faces;

public:
    CSurfaceData surface;  // destroyed first, once its vectors were emptied
};

// True when every triangle names points 1..pointCount.
bool ValidTriangles(const int* triangles, int triangleCount, int pointCount) {
    for (size_t i = 0; i < 3 * static_cast<size_t>(triangleCount); ++i)
        if (triangles[i] < 1 || triangles[i] > pointCount) return false;
    return true;
}

// The texts of the mesher's level keywords, by level 0 to 3.
const char* OptimisationLevelText(int level) {
    static const char* const kLevels[] = {"light", "medium", "standard", "strong"};
    return level >= 0 && level <= 3 ? kLevels[level] : "standard";
}

// The texts of the threads mode, by mode.
const char* ThreadsModeText(int mode) {
    return mode == 1 ? "safe" : mode == 2 ? "aggressive" : "none";
}

}  // namespace

CSolidDataNew* CLattixTools::TransformTriangleToTetra(CSurfaceData* surface,
                                                      CLXTetraParameter parameter) {
    if (surface == nullptr) return nullptr;
    try {
        AttachWordNumbering numbering(surface);
        TetraRun run;
        if (!StartRun(surface, parameter, run) || !MeshVolume(run.session, parameter))
            return nullptr;
        lattix_mesh_t* result = nullptr;
        if (lattix_tetra_get_mesh(run.session, &result) != 0) return nullptr;
        run.result = result;
        CSolidDataNew* solid = TransformLattixMeshToSolidData(result);
        if (solid != nullptr) solid->m_DomainCode = surface->m_DomainCode;
        return solid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CSolidDataNew* CLattixTools::TransformTriangleToTetra(const double* points, int pointCount,
                                                      const int* triangles, int triangleCount,
                                                      CLXTetraParameter parameter) {
    if (pointCount < 0 || triangleCount < 0 || (pointCount > 0 && points == nullptr) ||
        (triangleCount > 0 && triangles == nullptr) ||
        !ValidTriangles(triangles, triangleCount, pointCount))
        return nullptr;
    try {
        BorrowedSurface borrowed(points, pointCount, triangles, triangleCount);
        return TransformTriangleToTetra(&borrowed.surface, std::move(parameter));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CLattixTools::SetTetraParameter(lattix_tetra_session_t* session, CLXTetraParameter& parameter) {
    std::vector<std::pair<const char*, std::string>> texts;
    texts.emplace_back("verbose", number_to_string(parameter.verbose));
    texts.emplace_back("components", parameter.allComponents ? "all" : "outside_components");
    texts.emplace_back("optimisation_level", OptimisationLevelText(parameter.optimisationLevel));
    texts.emplace_back("gradation", number_to_string(parameter.gradation));
    texts.emplace_back("centralpoint", parameter.centralPoint ? "yes" : "no");
    if (GetLattixMaxThreadNum() == 1) parameter.pthreadsMode = 0;
    texts.emplace_back("pthreads_mode", ThreadsModeText(parameter.pthreadsMode));
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const int processors = static_cast<int>(info.dwNumberOfProcessors);
    if (parameter.maxThreads > processors) parameter.maxThreads = processors;
    texts.emplace_back("max_number_of_threads", number_to_string(parameter.maxThreads));
    if (parameter.volumeProximityLayers >= 2) {
        texts.emplace_back("use_volume_proximity", "yes");
        texts.emplace_back("volume_proximity_layers",
                           number_to_string(parameter.volumeProximityLayers));
    }
    texts.emplace_back("boundary_regeneration", parameter.boundaryRegeneration);
    if (parameter.timeLimit > 0)
        texts.emplace_back("time_limit", number_to_string(parameter.timeLimit));
    for (const auto& [name, value] : texts) {
        const int status = lattix_tetra_set_param(session, name, value.c_str());
        if (status != 0) return status;
    }
    return 0;
}

CSolidDataNew* CLattixTools::TransformMeshFileToTetra(CString file, int32_t domainCode,
                                                      CLXTetraParameter parameter) {
    try {
        TetraRun run;
        run.context = lattix_context_new();
        if (run.context == nullptr || !SetLattixMessageCallback(run.context, true)) return nullptr;
        const std::string narrow = win::NativePath(file.str());
        run.input = lattix_mesh_new_read_mesh(run.context, narrow.c_str());
        if (run.input == nullptr) return nullptr;
        run.session = lattix_tetra_session_new(run.context);
        if (run.session == nullptr || lattix_tetra_set_surface_mesh(run.session, run.input) != 0 ||
            SetTetraParameter(run.session, parameter) != 0 || !MeshVolume(run.session, parameter))
            return nullptr;
        lattix_mesh_t* result = nullptr;
        if (lattix_tetra_get_mesh(run.session, &result) != 0) return nullptr;
        run.result = result;
        CSolidDataNew* solid = TransformLattixMeshToSolidData(result);
        if (solid != nullptr) solid->m_DomainCode = domainCode;
        return solid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
