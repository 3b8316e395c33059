// The band adaptation around an overlap region: sizes and band prepared on the surface, the
// adaptation mesher run in process over get-callbacks, and its result swapped in whole.
#include "trellis/AdaptiveMeshImplement.h"

#include <cstdio>
#include <string_view>

#include "lattix/adapt.h"
#include "overlap/internal/BandSizes.h"
#include "trellis/LattixTools.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

// Message number of the mesher for a size map of another type.
constexpr int kIncompatibleSizemap = -7004300;
// Status for an object the family could not make.
constexpr int kNotMade = -5;

void Report(const char* text) { std::fprintf(stderr, "%s\n", text); }

// Everything one run makes, released in the order the run protocol gives, on every path.
struct AdaptRun {
    std::FILE* log = nullptr;
    lattix_context_t* context = nullptr;
    lattix_mesh_t* mesh = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    lattix_adapt_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;

    AdaptRun() = default;
    AdaptRun(const AdaptRun&) = delete;
    AdaptRun& operator=(const AdaptRun&) = delete;
    ~AdaptRun() {
        if (result != nullptr) lattix_adapt_regain_mesh(session, result);
        if (session != nullptr) {
            lattix_adapt_regain_sizemap(session, nullptr);
            lattix_adapt_session_delete(session);
        }
        if (sizemap != nullptr) lattix_sizemap_delete(sizemap);
        if (mesh != nullptr) lattix_mesh_delete(mesh);
        if (context != nullptr) lattix_context_delete(context);
        if (log != nullptr) std::fclose(log);
    }
};

// Opens the mesher log for writing (emptied); null when there is no log folder or the file
// cannot be opened (messages then go nowhere).
std::FILE* OpenLog() {
    const CString path = CLattixTools::GetLattixLogPath();
    if (path.IsEmpty()) return nullptr;
    return std::fopen(win::NativePath(std::wstring_view(path.GetString())).c_str(), "w");
}

// The adapted mesh read whole into new nodes and faces that nothing else holds yet; they are
// freed unless handed to the surface.
struct NewMesh {
    std::vector<CVertexData*> nodes;
    std::vector<CTriangleData*> faces;
    NewMesh() = default;
    NewMesh(const NewMesh&) = delete;
    NewMesh& operator=(const NewMesh&) = delete;
    ~NewMesh() {
        for (CTriangleData* f : faces) delete f;
        for (CVertexData* v : nodes) delete v;
    }
};

// Reads the result's vertices and triangles (region tags flagged again). 0, or the status of
// the read that failed after its message; a triangle naming a vertex outside the result is
// read as failed (-1).
int ReadResult(lattix_mesh_t* result, int vertexCount, int triangleCount,
               const std::set<int>& region, NewMesh& out) {
    out.nodes.reserve(static_cast<size_t>(vertexCount));
    for (int i = 1; i <= vertexCount; ++i) {
        double xyz[3];
        if (const int status = lattix_mesh_get_vertex_coordinates(result, i, xyz); status != 0) {
            Report("unable to get resulting vertices");
            return status;
        }
        out.nodes.push_back(new CVertexData(xyz[0], xyz[1], xyz[2]));
    }
    out.faces.reserve(static_cast<size_t>(triangleCount));
    for (int t = 1; t <= triangleCount; ++t) {
        int v[3] = {0, 0, 0}, tag = -1;
        int status = lattix_mesh_get_triangle_vertices(result, t, v);
        for (int k = 0; status == 0 && k < 3; ++k)
            if (v[k] < 1 || v[k] > vertexCount) status = -1;
        if (status != 0) {
            Report("unable to get resulting triangle");
            return status;
        }
        if ((status = lattix_mesh_get_triangle_tag(result, t, &tag)) != 0) {
            Report("unable to get resulting vertex property");
            return status;
        }
        auto* face = new CTriangleData;
        out.faces.push_back(face);
        face->m_bTriangle = true;
        for (int k = 0; k < 3; ++k) face->m_Vertex[k] = out.nodes[static_cast<size_t>(v[k] - 1)];
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        if (region.count(tag) != 0) face->m_SharedFace1 = face->m_SharedFace2 = 1;
    }
    return 0;
}

// The old mesh deleted and the new one put in its place, with its face set and relations.
void SwapIn(CSurfaceData* surface, NewMesh& mesh) {
    m_DataSurfaceTool.DeleteMeshData(surface);
    surface->m_VertexArray.swap(mesh.nodes);
    surface->m_FaceArray.swap(mesh.faces);
    surface->UpdateHashTable();
    m_DataSurfaceTool.BuildRelationship(false, surface, false);
}

// True when the surface can be handed over: triangles only, relations built, and every face
// node in the node vector (the sizes are indexed by node position).
bool Ready(CSurfaceData* surface) {
    std::set<const CVertexData*> listed(surface->m_VertexArray.begin(),
                                        surface->m_VertexArray.end());
    for (const CTriangleData* f : surface->m_FaceArray) {
        if (f == nullptr || !f->m_bTriangle) return false;
        for (int k = 0; k < 3; ++k)
            if (f->m_Edge[k] == nullptr || listed.count(f->m_Vertex[k]) == 0) return false;
    }
    return true;
}

// Steps 9 to 12 on a prepared surface: the run, the result read whole, then swapped in
// (`replaced` tells whether it was).
int32_t RunAdaptation(CSurfaceData* surface, std::set<int>& region, std::vector<double>& sizes,
                      bool& replaced) {
    AdaptRun run;
    // 9. Context, log and message callback.
    if ((run.context = lattix_context_new()) == nullptr) {
        Report("unable to create a new context");
        return kNotMade;
    }
    run.log = OpenLog();
    lattix_context_set_message_callback(run.context, TuneMessageCallback, run.log);
    // 10. Mesh over the surface, tags, required faces, sizes, session and compute.
    if ((run.mesh = lattix_mesh_new(run.context)) == nullptr) {
        Report("unable to create a new mesh");
        return kNotMade;
    }
    if (const int status = CAdaptiveMeshImplement::SetAdaptMeshCallbacks(surface, run.mesh))
        return status;
    if (const int status =
            lattix_mesh_set_get_triangle_tag(run.mesh, TriangleTagLookupCallback, &region)) {
        Report("internal error");
        return status;
    }
    lattix_mesh_set_get_triangle_required_property(run.mesh, UnmarkedTriangleRequiredCallback,
                                                   &surface->m_FaceArray);
    run.sizemap =
        lattix_sizemap_new(run.mesh, LATTIX_SIZEMAP_ISO_MESH_VERTEX, SizemapValueCallback, &sizes);
    if (run.sizemap == nullptr) {
        Report("unable to create a new mesh");
        return kNotMade;
    }
    if ((run.session = lattix_adapt_session_new(run.context)) == nullptr) {
        Report("unable to create a new Lattix-Adapt session");
        return kNotMade;
    }
    if (const int status = lattix_adapt_set_surface_mesh(run.session, run.mesh)) {
        Report("unable to set surface mesh");
        return status;
    }
    if (const int status = lattix_adapt_set_sizemap(run.session, run.sizemap)) {
        Report("unable to set sizemap");
        return status;
    }
    const char* const params[][2] = {{"verbose", "10"}, {"adaptation", "surface"}};
    for (const auto& p : params)
        if (const int status = lattix_adapt_set_param(run.session, p[0], p[1])) {
            Report("internal error");
            return status;
        }
    if (const int status = lattix_adapt_compute(run.session)) {
        Report("unable to compute a mesh");
        return status;
    }
    if (const int status = lattix_adapt_get_mesh(run.session, &run.result)) {
        run.result = nullptr;
        Report("unable to get resulting mesh");
        return status;
    }
    int vertexCount = 0, triangleCount = 0;
    if (const int status = lattix_mesh_get_vertex_count(run.result, &vertexCount)) {
        Report("unable to get resulting vertex count");
        return status;
    }
    if (const int status = lattix_mesh_get_triangle_count(run.result, &triangleCount)) {
        Report("unable to get resulting triangle count");
        return status;
    }
    // 11. Only a mesh with vertices and triangles replaces the surface's, read whole first.
    if (vertexCount <= 0 || triangleCount <= 0) return 0;
    NewMesh mesh;
    if (const int status = ReadResult(run.result, vertexCount, triangleCount, region, mesh))
        return status;
    SwapIn(surface, mesh);
    replaced = true;
    return 0;
}

}  // namespace

int TriangleTagLookupCallback(int id, int* tag, void* userData) {
    if (tag == nullptr || userData == nullptr) return -1;
    *tag = static_cast<const std::set<int>*>(userData)->count(id) != 0 ? id : -1;
    return 0;
}

int UnmarkedTriangleRequiredCallback(int id, int* required, void* userData) {
    if (required == nullptr || userData == nullptr) return -1;
    const auto& faces = *static_cast<const std::vector<CTriangleData*>*>(userData);
    if (id < 1 || static_cast<size_t>(id) > faces.size() || faces[id - 1] == nullptr) return -1;
    *required = faces[id - 1]->m_Flag == 0 ? 1 : 0;
    return 0;
}

int SizemapValueCallback(int id, const double*, double* size, void* userData) {
    if (size == nullptr || userData == nullptr) return -1;
    const auto& sizes = *static_cast<const std::vector<double>*>(userData);
    if (id < 1 || static_cast<size_t>(id) > sizes.size()) return -1;
    *size = sizes[static_cast<size_t>(id - 1)];
    return 0;
}

int TuneMessageCallback(lattix_message_t* message, void* userData) {
    int number = 0;
    if (const int status = lattix_message_get_number(message, &number)) return status;
    if (number == kIncompatibleSizemap) {
        std::printf("incompatible sizemap type with ADAPT\n");
        return 0;
    }
    const char* description = nullptr;
    if (const int status = lattix_message_get_description(message, &description)) return status;
    if (userData != nullptr && description != nullptr)
        std::fprintf(static_cast<std::FILE*>(userData), "LX-Adapt message : %s", description);
    return 0;
}

int CAdaptiveMeshImplement::SetAdaptMeshCallbacks(CSurfaceData* surface, lattix_mesh_t* mesh) {
    int status = lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, surface);
    if (status == 0)
        status =
            lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback, surface);
    if (status == 0)
        status = lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, surface);
    if (status == 0)
        status =
            lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, surface);
    if (status != 0) Report("internal error");
    return status;
}

void CAdaptiveMeshImplement::AdjustVertexSizeValue(const std::vector<CVertexData*>& nodes,
                                                   std::vector<double>& sizes, int passes) {
    if (nodes.size() != sizes.size()) return;
    const long n = static_cast<long>(nodes.size());
    std::vector<double> next(sizes.size());
    for (int pass = 0; pass < passes; ++pass) {
#pragma omp parallel for schedule(static)
        for (long i = 0; i < n; ++i) {
            std::vector<CVertexData*> around;
            CVertexDataImplement::FindNeighborVertex(nodes[static_cast<size_t>(i)], around);
            double sum = sizes[static_cast<size_t>(i)];
            int terms = 1;
            for (const CVertexData* v : around) {
                const int64_t k = v->m_AttachData;
                if (k < 1 || k > n || nodes[static_cast<size_t>(k - 1)] != v) continue;
                sum += sizes[static_cast<size_t>(k - 1)];
                ++terms;
            }
            next[static_cast<size_t>(i)] = sum / terms;
        }
        sizes.swap(next);
    }
}

int32_t CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(CSurfaceData* surface) {
    if (surface == nullptr) return -1;
    if (!Ready(surface)) {
        Report("the surface has no relations, holds a quadrangle or misses a node");
        return -1;
    }
    std::set<int> region;
    std::vector<double> sizes;
    overlap_internal::PrepareBand(surface, region, sizes);
    bool replaced = false;
    const int32_t status = RunAdaptation(surface, region, sizes, replaced);
    // The marks and attach words were the run's scratch: a kept mesh gets them cleared.
    if (!replaced)
        for (CTriangleData* f : surface->m_FaceArray)
            CSurfaceImplement::ResetAllFlagsAndAttach(f, nullptr, nullptr);
    return status;
}
