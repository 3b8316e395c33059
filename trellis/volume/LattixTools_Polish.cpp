// The in-process surface remeshing run: a triangle surface, handed over through get-callbacks
// with its edges and the caller's required marks, is remeshed by the surface optimiser and
// comes back as a new surface.
#include <glib.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/AttachWordNumbering.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/LattixTools.h"
#include "trellis/SurfaceImplement.h"

namespace {

// The family objects of one run; released in the family's order (result given back, session,
// mesh, context) on every exit path.
struct PolishRun {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_polish_session_t* session = nullptr;
    // Set only after lattix_polish_get_mesh succeeds, so a non-null value implies a live session
    // to give it back to.
    lattix_mesh_t* result = nullptr;  // lent by the session

    PolishRun() = default;
    // A copy would hold the same handles and release each of them a second time.
    PolishRun(const PolishRun&) = delete;
    PolishRun& operator=(const PolishRun&) = delete;
    ~PolishRun() {
        // Needs the session still alive, so this comes before the session is deleted. Members left
        // null by an early exit are skipped.
        if (result != nullptr) lattix_polish_regain_mesh(session, result);
        if (session != nullptr) lattix_polish_session_delete(session);
        if (input != nullptr) lattix_mesh_delete(input);
        if (context != nullptr) lattix_context_delete(context);
    }
};

// The distinct edges of the surface's faces in the order SortEdgeData_fix gives them. The
// table's keys are the edges (its values are markers only).
std::vector<void*> SortedEdges(CSurfaceData* surface) {
    std::vector<void*> edges;
    // A null table gives an empty vector; the run then goes on with an edge count of 0 rather than
    // failing.
    GHashTable* table = CSurfaceImplement().Surface_Edge(surface);
    if (table == nullptr) return edges;
    edges.reserve(g_hash_table_size(table));
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr)) edges.push_back(key);
    // Only the table is finished with here. The key pointers copied above are still read by the
    // sort and later by the edge callbacks, so the edges must outlive it.
    g_hash_table_destroy(table);
    SortEdgeData_fix(surface, edges);
    return edges;
}

// The surface, its edges and the required marks as a family mesh read through get-callbacks;
// false at the first refusal.
bool RegisterSurface(lattix_mesh_t* mesh, CSurfaceData* surface, std::vector<void*>& edges) {
    // TriangleRequiredCallback casts its user data to the face vector itself, whereas the other
    // triangle callbacks are given the surface.
    void* faces = &surface->m_FaceArray;
    // Each callback must get the user data type it casts to, since void pointers hide a mismatch
    // from the compiler. The mesh keeps these pointers, so the surface and the edge vector must
    // stay alive and unchanged until the run has computed.
    return lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface) == 0 &&
           lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback,
                                                  surface) == 0 &&
           lattix_mesh_set_get_edge_count(mesh, PtrVectorCountCallback, &edges) == 0 &&
           lattix_mesh_set_get_edge_vertices(mesh, EdgeVerticesCallback, &edges) == 0 &&
           lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface) == 0 &&
           lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface) ==
               0 &&
           lattix_mesh_set_get_edge_required_property(mesh, EdgeRequiredCallback, &edges) == 0 &&
           lattix_mesh_set_get_triangle_required_property(mesh, TriangleRequiredCallback, faces) ==
               0;
}

// "%lf" of the value, as the optimiser's parameter texts expect.
std::string RealText(double value) {
    char text[64];
    // Gives six decimals, so 1.25 becomes "1.250000". snprintf cuts an overlong number to fit the
    // buffer.
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// 1 gives "no" and 2 gives "only"; every other value, 0 and negatives included, falls back to
// "yes".
const char* OptimisationText(int32_t optimisation) {
    return optimisation == 1 ? "no" : optimisation == 2 ? "only" : "yes";
}

// Frees a surface made by the conversion when it is abandoned.
using SurfacePtr = std::unique_ptr<CSurfaceData>;

}  // namespace

// Ids count from 1, so id 1 reads edges[0]. The vertex numbers come from the attach words and mean
// something only while an AttachWordNumbering on the surface is alive.
int EdgeVerticesCallback(int id, int* vertices, void* userData) {
    if (vertices == nullptr || userData == nullptr) return -1;
    const auto& edges = *static_cast<const std::vector<void*>*>(userData);
    if (id < 1 || static_cast<size_t>(id) > edges.size() || edges[id - 1] == nullptr) return -1;
    const auto* edge = static_cast<const CEdgeData*>(edges[id - 1]);
    for (int k = 0; k < 2; ++k) {
        if (edge->m_Vertex[k] == nullptr) return -1;
        const int32_t number = static_cast<int32_t>(edge->m_Vertex[k]->m_AttachData);
        if (number < 1) return -1;
        vertices[k] = number;
    }
    return 0;
}

// Any nonzero flag of the edge marks it as required and is reported as 1, not as the flag's own
// value.
int EdgeRequiredCallback(int id, int* required, void* userData) {
    if (required == nullptr || userData == nullptr) return -1;
    const auto& edges = *static_cast<const std::vector<void*>*>(userData);
    if (id < 1 || static_cast<size_t>(id) > edges.size() || edges[id - 1] == nullptr) return -1;
    *required = static_cast<const CEdgeData*>(edges[id - 1])->m_Flag != 0 ? 1 : 0;
    return 0;
}

int TriangleRequiredCallback(int id, int* required, void* userData) {
    if (required == nullptr || userData == nullptr) return -1;
    const auto& faces = *static_cast<const std::vector<CTriangleData*>*>(userData);
    // Checking id < 1 first matters: a negative id cast to size_t would turn into a huge number.
    if (id < 1 || static_cast<size_t>(id) > faces.size() || faces[id - 1] == nullptr) return -1;
    *required = faces[id - 1]->m_Flag != 0 ? 1 : 0;
    return 0;
}

int CLattixTools::SetPolishParameter(lattix_polish_session_t* session,
                                     CLXPolishParameter& parameter) {
    // The strings are owned here, so each c_str() stays valid through the call that passes it on.
    std::vector<std::pair<const char*, std::string>> texts;
    texts.emplace_back("verbose", "3");
    texts.emplace_back("enrich", YesNo(parameter.enrich));
    texts.emplace_back("optimisation", OptimisationText(parameter.optimisation));
    texts.emplace_back("Hausdorff_like", YesNo(parameter.hausdorffLike));
    texts.emplace_back("element_order", parameter.quadraticElements ? "quadratic" : "linear");
    texts.emplace_back("gradation", RealText(parameter.gradation));
    // Zero or a negative count means no target, and the parameter is not sent at all; max_size
    // below follows the same rule.
    if (parameter.targetVertexCount > 0)
        texts.emplace_back("target_vertex_count", std::to_string(parameter.targetVertexCount));
    if (parameter.maxSize > 0.0) texts.emplace_back("max_size", RealText(parameter.maxSize));
    texts.emplace_back("remove_bad_input_surface_elements",
                       YesNo(parameter.removeBadInputElements));
    for (const auto& [name, value] : texts) {
        // Stops at the first refused parameter and hands its status to the caller; those sent
        // before it stay set in the session.
        const int status = lattix_polish_set_param(session, name, value.c_str());
        if (status != 0) return status;
    }
    return 0;
}

CSurfaceData* CLattixTools::TransformLattixMeshToSurfaceData(lattix_mesh_t* mesh) {
    int vertexCount = 0, triangleCount = 0;
    // Zero counts are accepted and lead to an empty surface; only a failed read or a negative
    // count gives null.
    if (mesh == nullptr || lattix_mesh_get_vertex_count(mesh, &vertexCount) != 0 ||
        lattix_mesh_get_triangle_count(mesh, &triangleCount) != 0 || vertexCount < 0 ||
        triangleCount < 0)
        return nullptr;
    try {
        SurfacePtr surface(new CSurfaceData);
        std::vector<CVertexData*>& nodes = surface->m_VertexArray;
        std::vector<CTriangleData*>& faces = surface->m_FaceArray;
        // Sized with null entries first: the surface frees whatever was made so far.
        nodes.assign(static_cast<size_t>(vertexCount), nullptr);
        double xyz[3];
        for (int i = 0; i < vertexCount; ++i) {
            // The mesh numbers its vertices from 1 and the vector from 0, hence i + 1.
            if (lattix_mesh_get_vertex_coordinates(mesh, i + 1, xyz) != 0) return nullptr;
            nodes[static_cast<size_t>(i)] = new CVertexData(xyz[0], xyz[1], xyz[2]);
        }
        faces.assign(static_cast<size_t>(triangleCount), nullptr);
        int v[3];
        for (int i = 0; i < triangleCount; ++i) {
            if (lattix_mesh_get_triangle_vertices(mesh, i + 1, v) != 0) return nullptr;
            // A vertex number outside the mesh would leave the face pointing nowhere.
            for (int number : v)
                if (number < 1 || number > vertexCount) return nullptr;
            auto* face = new CTriangleData;
            // Stored at once so that the surface owns the face before anything else can fail.
            faces[static_cast<size_t>(i)] = face;
            // Vertex number 5 takes nodes[4]. The faces share the surface's own nodes, so the node
            // vector has to be complete before this loop.
            for (int k = 0; k < 3; ++k) face->m_Vertex[k] = nodes[static_cast<size_t>(v[k] - 1)];
        }
        // Runs once both vectors are filled and every face has its three nodes.
        surface->UpdateHashTable();
        CSurfaceImplement().BuildRelationship(false, surface.get(), false);
        // From here the caller owns the surface.
        return surface.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CSurfaceData* CLattixTools::RemeshCSurfaceData(CSurfaceData* surface,
                                               CLXPolishParameter parameter) {
    if (surface == nullptr) return nullptr;
    try {
        // Declared before the run so that it is destroyed after it: the numbers hold while any
        // family object exists, and the former attach words return last.
        AttachWordNumbering numbering(surface);
        PolishRun run;
        run.context = lattix_context_new();
        // Passing true empties the log left by an earlier run.
        if (run.context == nullptr || !SetLattixMessageCallback(run.context, true)) return nullptr;
        run.input = lattix_mesh_new(run.context);
        if (run.input == nullptr) return nullptr;
        // Kept in a local of this function because the registered callbacks read the vector during
        // the compute step.
        std::vector<void*> edges = SortedEdges(surface);
        if (!RegisterSurface(run.input, surface, edges)) return nullptr;
        run.session = lattix_polish_session_new(run.context);
        if (run.session == nullptr || lattix_polish_set_surface_mesh(run.session, run.input) != 0 ||
            SetPolishParameter(run.session, parameter) != 0 ||
            lattix_polish_compute(run.session) != 0)
            return nullptr;
        lattix_mesh_t* result = nullptr;
        if (lattix_polish_get_mesh(run.session, &result) != 0 || result == nullptr) return nullptr;
        // Handing the mesh to the run makes its destructor give it back, even when the conversion
        // below fails.
        run.result = result;
        // The conversion copies coordinates and builds new nodes and faces, so the returned
        // surface does not depend on the lent mesh, which is given back after this expression is
        // evaluated.
        return TransformLattixMeshToSurfaceData(result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
