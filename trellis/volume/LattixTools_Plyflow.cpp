// The second boundary-layer mesher's runs: in process through its session, with per-face
// layers through a size settings, and as its program over a GMF exchange file.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/AttachWordNumbering.h"
#include "internal/FaceSets.h"
#include "internal/FaceTagWords.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/HashTableUtils.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace {

// The family objects of one run, released in the family's order (size settings, result
// given back, session, mesh, context) on every exit path.
struct CellRun {
    // The mesh, the session and the size settings are all created from this context, so it goes
    // last.
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_cell_session_t* session = nullptr;
    // Stays null when the run has no per-face constraints.
    lattix_cell_size_specification_t* sizes = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    CellRun() = default;
    CellRun(const CellRun&) = delete;
    CellRun& operator=(const CellRun&) = delete;
    // Each handle is tested because a run can stop after any step. The result goes back while its
    // session still exists, and the input mesh is deleted once the session that was given it is
    // gone.
    ~CellRun() {
        if (sizes != nullptr) lattix_cell_size_specification_delete(sizes);
        if (result != nullptr) lattix_cell_session_regain_mesh(session, result);
        if (session != nullptr) lattix_cell_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

// Six digits after the point are written, so 1.2 is sent as 1.200000.
std::string RealText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// One log line naming an enumerated field outside its values.
void LogOutOfRange(const char* field, int32_t value) {
    WriteLogToFCPFromView(CString::FromUtf8(std::string("boundary-layer mesher: ") + field +
                                            " holds " + std::to_string(value) +
                                            ", outside its values"));
}

}  // namespace

// Sends the settings in two stages: the per-face layer constraints through the size settings, then
// the plain parameters as texts. It returns 0, the library's status for the first refusal, or -1
// for an enumerated field out of range. The sizes may be null only if the constraints are empty or
// the size mode is not "local".
int CLattixTools::SetPlyflowParameter(lattix_cell_session_t* session,
                                      lattix_cell_size_specification_t* sizes,
                                      CLXPlyflowParameter& parameter) {
    // In these tables the position of a text is the field's value, so reordering or inserting an
    // entry changes what existing values mean.
    static const char* const kComponents[] = {"all", "outside_components"};
    static const char* const kGeneration[] = {"regular", "orthogonal", "size_driven"};
    static const char* const kTarget[] = {"tetra", "prism", "hexa"};
    static const char* const kMetric[] = {"isotropic", "anisotropic"};
    static const char* const kPropagation[] = {"in_all_directions", "in_direction",
                                               "toward_isotropic"};
    static const char* const kLevel[] = {"light", "standard", "strong"};
    static const char* const kStrategy[] = {
        "reproducible", "reproducible_given_max_number_of_threads", "aggressive"};
    // A thread count from 1 up to the limit is kept and all others become the limit: with a limit
    // of 8, a request for 4 stays 4, while 0 and 16 both become 8.
    const int processors = GetLattixMaxThreadNum();
    if (parameter.maxThreads < 1 || parameter.maxThreads > processors)
        parameter.maxThreads = processors;
    // A read-only view of the same object, so it shows the corrected thread count.
    const CLXPlyflowParameter& p = parameter;
    // 1. The per-face constraints, in vector order, then the sizes.
    if (p.boundaryLayerSizeMode == "local" && !p.faceLayerConstraints.empty()) {
        // In another size mode the constraints are skipped without a message, even though the
        // caller has created the size settings for them.
        for (const FaceLayerConstraint& c : p.faceLayerConstraints)
            if (const int status =
                    lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
                        sizes, c.real1, c.real2, c.real3, c.count1, c.count2,
                        c.flag ? 1 : 0, c.faceTag);
                status != 0)
                return status;
        // Attached once, after the last constraint has been added.
        if (const int status = lattix_cell_session_set_size_specification(session, sizes);
            status != 0)
            return status;
    }
    // 2. The 25 parameters; an enumerated field outside its list stops the run here.
    std::vector<std::pair<const char*, std::string>> texts;
    // Cleared by the first bad field. From then on choice neither logs nor adds anything, so one
    // log line names the first offender.
    bool inRange = true;
    // The list is passed as an array, so its length comes from the table itself. With the two
    // entries of kMetric, 0 and 1 are accepted, while 2 is logged as "metric holds 2, outside its
    // values". The first name is the library's and the second is the one shown in the log.
    const auto choice = [&](const char* name, const char* field, int32_t value, const auto& list) {
        const int32_t count = int32_t(std::size(list));
        if (inRange && (value < 0 || value >= count)) {
            LogOutOfRange(field, value);
            inRange = false;
        }
        if (inRange) texts.emplace_back(name, list[value]);
    };
    texts.emplace_back("boundary_layer_imprinting", YesNo(p.boundaryLayerImprinting));
    texts.emplace_back("boundary_layer_ridge_angle", RealText(p.boundaryLayerRidgeAngle));
    texts.emplace_back("boundary_layer_smoothing", YesNo(p.boundaryLayerSmoothing));
    texts.emplace_back("complex_enforce_face_conformity", YesNo(p.complexEnforceFaceConformity));
    choice("components", "components", p.components, kComponents);
    choice("element_generation", "elementGeneration", p.elementGeneration, kGeneration);
    choice("element_target", "elementTarget", p.elementTarget, kTarget);
    texts.emplace_back("gradation", RealText(p.gradation));
    texts.emplace_back("internal_points", YesNo(p.internalPoints));
    texts.emplace_back("max_number_of_threads", number_to_string(p.maxThreads));
    texts.emplace_back("max_edge_length", RealText(p.maxEdgeLength));
    texts.emplace_back("max_size", RealText(p.maxSize));
    choice("metric", "metric", p.metric, kMetric);
    choice("metric_propagation", "metricPropagation", p.metricPropagation, kPropagation);
    texts.emplace_back("min_edge_length", RealText(p.minEdgeLength));
    texts.emplace_back("min_size", RealText(p.minSize));
    texts.emplace_back("number_of_subdomains", number_to_string(p.numberOfSubdomains));
    texts.emplace_back("optimisation", YesNo(p.optimisation));
    choice("optimisation_level", "optimisationLevel", p.optimisationLevel, kLevel);
    choice("parallel_strategy", "parallelStrategy", p.parallelStrategy, kStrategy);
    texts.emplace_back("split_overconstrained_edges", YesNo(p.splitOverconstrainedEdges));
    texts.emplace_back("split_overconstrained_elements", YesNo(p.splitOverconstrainedElements));
    texts.emplace_back("split_overconstrained_tetrahedra", YesNo(p.splitOverconstrainedTetrahedra));
    texts.emplace_back("verbose", number_to_string(p.verbose));
    texts.emplace_back("volume_proximity_layers", number_to_string(p.volumeProximityLayers));
    // Tested before the first text is sent, so a bad field leaves these parameters of the session
    // untouched. Size settings attached above stay attached.
    if (!inRange) return -1;
    // Sent in the order they were added, up to the first refusal.
    for (const auto& [name, value] : texts)
        if (const int status = lattix_cell_session_set_param(session, name, value.c_str());
            status != 0)
            return status;
    return 0;
}

// The variant for the program's input file, with triangles only. The surface serves as user data
// for nodes and faces alike, so it must outlive the mesh, and its node numbers and face tags must
// be in place before the library reads them. The caller deletes the returned mesh.
lattix_mesh_t* CLattixTools::BuildLattixTriangleMesh(lattix_context_t* context,
                                                     CSurfaceData* surface) {
    if (context == nullptr || surface == nullptr) return nullptr;
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    if (mesh == nullptr) return nullptr;
    // The chain stops at the first registration that fails, and the incomplete mesh is then
    // deleted.
    if (lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface) != 0 ||
        lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback, surface) !=
            0 ||
        lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface) != 0 ||
        lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface) !=
            0 ||
        lattix_mesh_set_get_triangle_tag(mesh, TriangleTagCallback, surface) != 0) {
        lattix_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}

// Follows the same path as TransformTriQuadrangleToHybrid, with size settings added when there are
// per-face constraints. Null is returned when a step fails, and the caller owns a returned solid.
// The by-value parameter keeps the corrected thread count away from the caller.
CSolidDataNew* CLattixTools::TransformTriQuadrangleToPlyflow(CSurfaceData* surface,
                                                             CLXPlyflowParameter parameter) {
    if (surface == nullptr) return nullptr;
    try {
        AttachWordNumbering numbering(surface);
        // May reverse faces of the caller's surface, so it runs before the face sets and the mesh
        // are made from them.
        if (surface->m_bNormalCheck) CheckTriMeshNormalByTetra(surface);
        FaceTagWords tags(surface);
        CellRun run;
        run.context = lattix_context_new();
        if (run.context == nullptr || !SetLattixMessageCallback(run.context, true)) return nullptr;
        // Locals are destroyed in reverse order, so the sets go before run deletes the mesh that
        // refers to them. They must therefore stay in scope until the compute and the conversion
        // are done.
        trellis_internal::FaceSets sets(surface, surface->m_bNormalCheck != 0);
        std::vector<CSurfaceData*> slots(sets.slots.begin(), sets.slots.end());
        run.input = BuildLattixTriQuadMesh(run.context, slots);
        if (run.input == nullptr) return nullptr;
        run.session = lattix_plyflow_session_new(run.context);
        if (run.session == nullptr) return nullptr;
        // SetPlyflowParameter adds the constraints to this object without testing it for null, so
        // it has to exist whenever the list is not empty.
        if (!parameter.faceLayerConstraints.empty()) {
            run.sizes = lattix_cell_size_specification_new(run.context);
            if (run.sizes == nullptr) return nullptr;
        }
        // The mesh is set first; if that fails, no parameter is sent.
        if (lattix_cell_session_set_input_mesh(run.session, run.input) != 0 ||
            SetPlyflowParameter(run.session, run.sizes, parameter) != 0)
            return nullptr;
        lattix_mesh_t* result = nullptr;
        if (lattix_cell_session_compute_mesh(run.session) != 0 ||
            lattix_cell_session_get_mesh(run.session, &result) != 0)
            return nullptr;
        // From here the destructor gives the mesh back to the session, so the conversion below
        // must finish before the function returns.
        run.result = result;
        CSolidDataNew* solid = TransformLattixMeshToSolidData(result);
        if (solid != nullptr) solid->m_DomainCode = surface->m_DomainCode;
        return solid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Writes the surface to a file and leaves the meshing to ExecutePlyflow, which gets the parameter
// as the caller filled it: SetPlyflowParameter, with its thread limit and range checks, is not
// part of this path.
CSolidDataNew* CLattixTools::TransformTriQuadrangleToPlyflow_Execute(
    CSurfaceData* surface, CLXPlyflowParameter parameter) {
    if (surface == nullptr) return nullptr;
    // 1. Node numbers, the orientation check, face tags in the face words.
    AttachWordNumbering numbering(surface);
    if (surface->m_bNormalCheck) CheckTriMeshNormalByTetra(surface);
    FaceTagWords tags(surface);
    // 2.-4. The work name and the program's input, written by the family.
    const CString base = CDataProjectSolidTool::GetExecuteName();
    if (base.IsEmpty()) return nullptr;
    // Stays false if the context, the mesh or the write fails, so the three failures share the one
    // exit below.
    bool written = false;
    if (lattix_context_t* context = lattix_context_new()) {
        if (lattix_mesh_t* mesh = BuildLattixTriangleMesh(context, surface)) {
            // The path is made from the same base that ExecutePlyflow receives, so the extension
            // has to match the one expected there.
            const std::string file = win::NativePath((base + L".mesh").str());
            lattix_mesh_compute_statistics(mesh);
            // The library can still ask the callbacks for data while writing, so the numbering and
            // the tags must be alive here. Success is a status of 0.
            written = lattix_mesh_write_mesh(mesh, file.c_str()) == 0;
            lattix_mesh_delete(mesh);
        }
        // Deleted after the mesh made from it, and also when no mesh could be built.
        lattix_context_delete(context);
    }
    if (!written) {
        WriteLogToFCPFromView(L"boundary-layer mesher program: its input " + base +
                              L".mesh cannot be written");
        // ExecutePlyflow is not reached on this path, so the work name is passed on for clearing
        // here.
        CDataProjectSolidTool::DeleteusedFile(base);
        return nullptr;
    }
    // 5.-6. The run, its cell counts logged (the host is not kept waiting on them).
    CSolidDataNew* solid = CDataProjectSolidTool::ExecutePlyflow(base, &parameter);
    // A null solid is returned as it is, without a line of counts.
    if (solid != nullptr) {
        // The fixed words take 94 characters, which leaves 65 for the four counts; snprintf cuts a
        // longer line instead of writing past the end.
        char counts[160];
        std::snprintf(counts, sizeof counts,
                      "boundary-layer mesher program: Hexa Count = %zu, Prism Count = %zu, "
                      "Pyramid Count = %zu, Tetra Count = %zu",
                      solid->m_HexahedralDataVector->size(), solid->m_PrismDataVector->size(),
                      solid->m_PyramidDataVector->size(), solid->m_TetrahedralDataVector->size());
        WriteLogToFCPFromView(CString::FromUtf8(counts));
    }
    return solid;
}
