// The in-process hybrid boundary-layer runs: a closed surface of triangles and quadrangles
// becomes layers of prisms and hexahedra around a core.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/AttachWordNumbering.h"
#include "internal/FaceSets.h"
#include "internal/FaceTagWords.h"
#include "trellis/HashTableUtils.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"

namespace {

// The family objects of one run, released in the family's order (result given back, session,
// mesh, context) on every exit path.
struct HybridRun {
    // Made first and released last, because the mesh and the session are both created from it.
    lattix_context_t* context = nullptr;
    // The session takes this mesh as its surface, so it has to outlive the session.
    lattix_mesh_t* input = nullptr;
    lattix_hybrid_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;  // lent by the session

    // Declaring the deleted copy constructor below suppresses the implicit default one, so it is
    // asked for here.
    HybridRun() = default;
    // A copy would hold the same handles and release them a second time.
    HybridRun(const HybridRun&) = delete;
    HybridRun& operator=(const HybridRun&) = delete;
    // A run that stops early leaves its later handles null, and the checks skip them: when no
    // session can be created, just the input mesh and the context are deleted. Giving the result
    // back needs a live session, so that comes first.
    ~HybridRun() {
        if (result != nullptr) lattix_hybrid_regain_mesh(session, result);
        if (session != nullptr) lattix_hybrid_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

// The %lf format writes six digits after the point, so 0.25 becomes 0.250000.
std::string RealText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

namespace trellis_internal {

// Slot 0 borrows the surface itself, slot 1 gets the triangles and slot 2 the quadrangles, which
// are the places BuildLattixTriQuadMesh reads. With allTriangles set, each face goes to slot 1
// whatever its m_bTriangle says. Faces keep their relative order and are counted per set: for a
// triangle, a quadrangle and a triangle, the last one is number 2 of slot 1.
FaceSets::FaceSets(CSurfaceData* surface, bool allTriangles) : slots{surface, nullptr, nullptr} {
    std::vector<CTriangleData*> triangles, quadrangles;
    for (CTriangleData* f : surface->m_FaceArray)
        (allTriangles || f->m_bTriangle ? triangles : quadrangles).push_back(f);
    // The temporary sets share the input's nodes too, so that the vertex callbacks can check
    // a node's number against its place.
    const auto make = [surface](std::vector<CTriangleData*>& faces) -> CSurfaceData* {
        // A kind without faces leaves its slot null, and the mesh builder then registers no
        // callbacks for it.
        if (faces.empty()) return nullptr;
        auto* set = new CSurfaceData;
        // The swap moves the list of pointers without copying it; the faces themselves still
        // belong to the surface.
        set->m_FaceArray.swap(faces);
        set->m_VertexArray = surface->m_VertexArray;
        return set;
    };
    slots[1] = make(triangles);
    slots[2] = make(quadrangles);
}

// Slot 0 is the caller's surface, so the loop starts at 1. The borrowed pointers are dropped
// before each delete, so that destroying a temporary set cannot reach the faces and nodes of the
// surface.
FaceSets::~FaceSets() {
    for (size_t k = 1; k < slots.size(); ++k) {
        if (slots[k] == nullptr) continue;
        slots[k]->m_FaceArray.clear();
        slots[k]->m_VertexArray.clear();
        delete slots[k];
    }
}

}  // namespace trellis_internal

// Gives the library the four node numbers of one quadrangle of slot 2. Numbers start at 1 on both
// sides: id 3 reads faces[2], and the numbers written come from the nodes' attach words. Zero
// means success and -1 refuses the request; after a refusal the output may be partly filled.
int QuadrangleVerticesCallback(int id, int* vertices, void* userData) {
    if (vertices == nullptr || userData == nullptr) return -1;
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    if (id < 1 || static_cast<size_t>(id) > faces.size()) return -1;
    const CTriangleData* face = faces[size_t(id - 1)];
    if (face == nullptr || face->m_bTriangle) return -1;
    for (int k = 0; k < 4; ++k) {
        const CVertexData* node = face->m_Vertex[k];
        if (node == nullptr) return -1;
        // The attach word must still hold the number given by AttachWordNumbering. A word of 7 is
        // accepted only if nodes[6] is this very node, so a stale or overwritten word ends in a
        // refusal and not in a wrong corner.
        const int32_t number = static_cast<int32_t>(node->m_AttachData);
        if (number < 1 || static_cast<size_t>(number) > nodes.size() ||
            nodes[size_t(number - 1)] != node)
            return -1;
        vertices[k] = number;
    }
    return 0;
}

// Registers callbacks on a new mesh instead of copying the surface into it. The sets are handed
// over as user data, so they must stay alive and unchanged for as long as the library may call
// back. The caller owns the returned mesh; null means that nothing is left to release.
lattix_mesh_t* CLattixTools::BuildLattixTriQuadMesh(lattix_context_t* context,
                                                    std::vector<CSurfaceData*>& faceSets) {
    if (context == nullptr || faceSets.empty() || faceSets[0] == nullptr) return nullptr;
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    if (mesh == nullptr) return nullptr;
    CSurfaceData* nodes = faceSets[0];
    // Each registration returns 0 on success, and the first failure skips those that follow.
    bool ok =
        lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, nodes) == 0 &&
        lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback, nodes) == 0;
    // A short list or a null slot just means that this kind of face is absent, which is no error.
    CSurfaceData* triangles = faceSets.size() > 1 ? faceSets[1] : nullptr;
    if (ok && triangles != nullptr)
        ok = lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, triangles) == 0 &&
             lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback,
                                                   triangles) == 0 &&
             lattix_mesh_set_get_triangle_tag(mesh, TriangleTagCallback, triangles) == 0;
    CSurfaceData* quadrangles = faceSets.size() > 2 ? faceSets[2] : nullptr;
    if (ok && quadrangles != nullptr)
        ok = lattix_mesh_set_get_quadrangle_count(mesh, PtrVectorCountCallback, quadrangles) == 0 &&
             lattix_mesh_set_get_quadrangle_vertices(mesh, QuadrangleVerticesCallback,
                                                     quadrangles) == 0 &&
             lattix_mesh_set_get_quadrangle_tag(mesh, TriangleTagCallback, quadrangles) == 0;
    // A half-registered mesh is deleted here, because the caller gets no handle to it.
    if (!ok) {
        lattix_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}

// Runs the mesher in process and returns a new solid, or null when a step fails. The parameter
// comes by value, so the thread count that SetHybridParameter writes into it does not reach the
// caller. The surface itself can change, as the orientation check may reverse some of its faces.
CSolidDataNew* CLattixTools::TransformTriQuadrangleToHybrid(CSurfaceData* surface,
                                                            CLXHybridParameter parameter) {
    if (surface == nullptr) return nullptr;
    try {
        // 1.-2. Node numbers, the orientation check, face tags in the face words.
        AttachWordNumbering numbering(surface);
        // Reversing comes before the mesh is built, so the mesher gets the faces in their
        // corrected order. The check makes its own tetrahedral run on a copy, which is over before
        // the context below exists.
        if (surface->m_bNormalCheck) CheckTriMeshNormalByTetra(surface);
        FaceTagWords tags(surface);
        // 3. Context and messages.
        HybridRun run;
        run.context = lattix_context_new();
        if (run.context == nullptr || !SetLattixMessageCallback(run.context, true)) return nullptr;
        // 4.-5. Face sets, mesh, session, parameters, compute.
        trellis_internal::FaceSets sets(surface, surface->m_bNormalCheck != 0);
        // The builder takes a vector, so the slots are copied as pointers; the sets keep the
        // ownership.
        std::vector<CSurfaceData*> slots(sets.slots.begin(), sets.slots.end());
        run.input = BuildLattixTriQuadMesh(run.context, slots);
        if (run.input == nullptr) return nullptr;
        run.session = lattix_hybrid_session_new(run.context);
        if (run.session == nullptr || lattix_hybrid_set_surface_mesh(run.session, run.input) != 0)
            return nullptr;
        if (SetHybridParameter(run.session, parameter) != 0) {
            WriteLogToFCPFromView(L"hybrid boundary-layer mesher: a parameter was refused");
            return nullptr;
        }
        lattix_mesh_t* result = nullptr;
        if (lattix_hybrid_compute_mesh(run.session) != 0 ||
            lattix_hybrid_get_mesh(run.session, &result) != 0)
            return nullptr;
        // Stored only after the mesh was really obtained, so the destructor never gives back a
        // mesh that was not lent. The conversion has to happen before run goes out of scope and
        // returns it.
        run.result = result;
        // 6.-7. The result converted; the sets, family objects and words go on the way out.
        CSolidDataNew* solid = TransformLattixMeshToSolidData(result);
        if (solid != nullptr) solid->m_DomainCode = surface->m_DomainCode;
        return solid;
    } catch (const std::bad_alloc&) {
        // The unwinding has already released the family objects, the sets and the words.
        return nullptr;
    }
}

// Sends the parameters as name and text pairs and stops at the first one refused, returning the
// library's status; those sent before it stay set in the session.
int CLattixTools::SetHybridParameter(lattix_hybrid_session_t* session,
                                     CLXHybridParameter& parameter) {
    // Indexed by elementGeneration, so the order of the entries is part of the parameter's
    // meaning.
    static const char* const kGeneration[] = {"tetra_dominant", "hexa_dominant", "extrusion_only",
                                              "cartesian_core"};
    // Whatever the caller asked for is replaced. The reference p below sees the new value, which
    // is the one sent as max_number_of_threads.
    parameter.maxThreads = GetLattixMaxThreadNum();
    const CLXHybridParameter& p = parameter;
    const auto send = [session](const char* name, const std::string& value) {
        return lattix_hybrid_set_param(session, name, value.c_str());
    };
    // 1. The first seven.
    const std::pair<const char*, std::string> first[] = {
        {"verbose", number_to_string(p.verbose)},
        {"boundary_layer_global_initial_height", RealText(p.boundaryLayerGlobalInitialHeight)},
        {"boundary_layer_max_element_angle", RealText(p.boundaryLayerMaxElementAngle)},
        {"boundary_layer_imprinting", YesNo(p.boundaryLayerImprinting)},
        {"boundary_layer_snapping", YesNo(p.boundaryLayerSnapping)},
        {"boundary_layer_height_relative_to_local_surface_size",
         YesNo(p.heightRelativeToLocalSurfaceSize)},
        {"boundary_layer_size_mode", p.boundaryLayerSizeMode},
    };
    for (const auto& [name, value] : first)
        if (const int status = send(name, value); status != 0) return status;
    // 2.-3. Per-tag heights in "local" mode only; the tags under their flags.
    if (p.boundaryLayerSizeMode == "local")
        for (size_t i = 0; i < p.initialHeightTags.size(); ++i) {
            // Tags and heights are paired by position, and a tag without a height gets 0.0: with
            // three tags and the heights 0.1 and 0.2, the third tag is sent 0.0.
            const double height = i < p.initialHeights.size() ? p.initialHeights[i] : 0.0;
            if (const int status = lattix_hybrid_set_initial_height_on_surface_tag(
                    session, p.initialHeightTags[i], height);
                status != 0)
                return status;
        }
    // With the flag off, a filled tag list is ignored without a message; snapping below works the
    // same way.
    if (p.boundaryLayerImprinting)
        for (int32_t tag : p.imprintingTags)
            if (const int status = lattix_hybrid_set_boundary_layer_imprinting_tag(session, tag);
                status != 0)
                return status;
    if (p.boundaryLayerSnapping)
        for (int32_t tag : p.snappingTags)
            if (const int status = lattix_hybrid_set_boundary_layer_snapping_tag(session, tag);
                status != 0)
                return status;
    // 4. The others.
    std::vector<std::pair<const char*, std::string>> rest;
    // Zero selects "decrease"; each other value, negative ones included, selects "stop".
    rest.emplace_back("collision_mode", p.collisionMode == 0 ? "decrease" : "stop");
    // A size of zero or less is not sent at all, so the session keeps its own setting.
    if (p.globalPhysicalSize > 0)
        rest.emplace_back("global_physical_size", RealText(p.globalPhysicalSize));
    rest.emplace_back("max_element_angle", RealText(p.maxElementAngle));
    if (p.maxThreads > 0)
        rest.emplace_back("max_number_of_threads", number_to_string(p.maxThreads));
    rest.emplace_back("number_of_boundary_layers", number_to_string(p.numberOfBoundaryLayers));
    rest.emplace_back("normal_direction", number_to_string(p.normalDirection));
    rest.emplace_back("boundary_layer_geometric_progression",
                      RealText(p.boundaryLayerGeometricProgression));
    // A value outside 0 to 3 falls back to "tetra_dominant" without a message, whereas
    // SetPlyflowParameter refuses such a value.
    rest.emplace_back("element_generation", p.elementGeneration >= 0 && p.elementGeneration <= 3
                                                ? kGeneration[p.elementGeneration]
                                                : kGeneration[0]);
    rest.emplace_back("gradation", RealText(p.gradation));
    rest.emplace_back("add_multinormals", YesNo(p.addMultinormals));
    rest.emplace_back("multinormal_angle_threshold", RealText(p.multinormalAngleThreshold));
    rest.emplace_back("smooth_normals", YesNo(p.smoothNormals));
    rest.emplace_back("add_blending_constraints", YesNo(p.addBlendingConstraints));
    for (const auto& [name, value] : rest)
        if (const int status = send(name, value); status != 0) return status;
    return 0;
}
