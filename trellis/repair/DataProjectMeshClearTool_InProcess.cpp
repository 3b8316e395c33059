// In-process cleaning: the surface handed to the cleaner library through get-callbacks (faces
// outside the region required), the result read back whole and the surface's mesh replaced by
// it; in the repair, result points very near an old node are snapped onto it.
#include <cfloat>
#include <cstdio>
#include <vector>

#include "lattix/cleaner.h"
#include "lumivex/ANNTtool.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/LattixTools.h"
#include "trellis/ToolObjects.h"

namespace {

// The two runs: a repair keeps the corners of required faces and snaps result points onto old
// nodes; a remeshing run changes the region freely towards a target edge length.
enum class RunKind { Repair, Remesh };

// What one run holds of the library. Released in reverse order on every way out, the lent
// result handed back before its session goes.
struct LibraryRun {
    // Each handle stays null until the call that makes it succeeds, so the destructor releases
    // exactly what a run that stopped halfway had obtained.
    lattix_context_t* context = nullptr;
    lattix_mesh_t* mesh = nullptr;
    lattix_cleaner_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;

    LibraryRun() = default;
    // A copy would hold the same handles and release them a second time, hence no copying.
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;
    ~LibraryRun() {
        if (result) lattix_cleaner_regain_mesh(session, result);
        if (session) lattix_cleaner_session_delete(session);
        if (mesh) lattix_mesh_delete(mesh);
        if (context) lattix_context_delete(context);
    }
};

// The result as read: points, 0-based corners and tags; s is the smallest non-zero squared
// side length (repair only).
struct ResultMesh {
    // points and vertexTags run in parallel, one entry per result vertex; first, second, third and
    // triangleTags run in parallel, one entry per result triangle.
    std::vector<Vec3f> points;
    std::vector<int> vertexTags;
    std::vector<int> first, second, third;
    std::vector<int> triangleTags;
    double s = DBL_MAX;
};

// The constant false lets a step report and leave in one statement, as in "return Fail(...)".
bool Fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return false;
}

// Steps 1 to 12: the context, the input mesh on callbacks, the session, the parameters, the fix.
bool Fix(CSurfaceData* surface, RunKind kind, double resolution, int& nodeCount, LibraryRun& run) {
    run.context = lattix_context_new();
    if (!run.context) return Fail("unable to create a new context");
    if (lattix_context_set_message_callback(run.context, CleanerMessageCallback, nullptr) != 0)
        return Fail("internal error");
    run.mesh = lattix_mesh_new(run.context);
    if (!run.mesh) return Fail("unable to create a new mesh");
    // The count is written to the caller's variable because the mesh is given its address; a local
    // of Fix would be gone while the mesh still refers to it.
    nodeCount = static_cast<int>(surface->m_VertexArray.size());
    if (lattix_mesh_set_get_vertex_count(run.mesh, StoredCountCallback, &nodeCount) != 0)
        return Fail("internal error");
    // Node numbers for the triangle callback; the mark bytes become the required flags.
    for (size_t i = 0; i < surface->m_VertexArray.size(); ++i) {
        // Numbers start at 1 to agree with the ids of the callbacks, which look up index id - 1:
        // the node at index 0 gets 1. Any earlier marks on the nodes are lost here.
        surface->m_VertexArray[i]->m_AttachData = static_cast<int64_t>(i) + 1;
        surface->m_VertexArray[i]->m_Flag = 0;
    }
    // A face with mark 0 lies outside the region, and all its corners become required. A node
    // shared by a marked and an unmarked face is therefore required too, which holds the border of
    // the region in place. A remeshing run leaves every node flag at 0, so there the faces alone
    // carry the requirement.
    if (kind == RunKind::Repair)
        for (CTriangleData* f : surface->m_FaceArray)
            if (f->m_Flag == 0)
                for (int k = 0; k < 3; ++k) f->m_Vertex[k]->m_Flag = 1;
    lattix_mesh_set_get_vertex_coordinates(run.mesh, SurfaceVertexCoordinatesCallback_Vec3f,
                                           surface);
    lattix_mesh_set_get_vertex_tag(run.mesh, ElementIdTagCallback, nullptr);
    lattix_mesh_set_get_vertex_required_property(run.mesh, SurfaceVertexRequiredCallback, surface);
    lattix_mesh_set_get_triangle_count(run.mesh, PtrVectorCountCallback, surface);
    lattix_mesh_set_get_triangle_vertices(run.mesh, SurfaceTriangleVerticesCallback, surface);
    if (lattix_mesh_set_get_triangle_tag(run.mesh, ElementIdTagCallback, nullptr) != 0 ||
        lattix_mesh_set_get_triangle_required_property(run.mesh, SurfaceTriangleRequiredCallback,
                                                       surface) != 0)
        return Fail("internal error");
    lattix_mesh_compute_statistics(run.mesh);
    run.session = lattix_cleaner_session_new(run.context);
    if (!run.session) return Fail("unable to create a new cleaner session");
    if (lattix_cleaner_set_surface_mesh(run.session, run.mesh) != 0)
        return Fail("unable to set surface mesh");
    // The resolution matters to the remeshing run alone; a repair passes 0.0 and never reads it.
    const int status = kind == RunKind::Repair
                           ? SetCleanerFixParameters(run.session)
                           : SetCleanerRemeshParameters(run.session, resolution);
    if (status != 0 || lattix_cleaner_fix(run.session) != 0) return Fail("internal error");
    return true;
}

// Steps 13 to 17: the result's vertices and triangles. A corner outside the result's vertices
// is refused: it would be taken as a point that does not exist.
bool ReadResult(RunKind kind, LibraryRun& run, ResultMesh& out) {
    // On failure the pointer is reset, so that the destructor does not hand back a mesh that was
    // never properly lent.
    if (lattix_cleaner_get_mesh(run.session, &run.result) != 0 || !run.result) {
        run.result = nullptr;
        return Fail("unable to get resulting mesh");
    }
    int nv = 0;
    if (lattix_mesh_get_vertex_count(run.result, &nv) != 0 || nv < 0)
        return Fail("unable to get resulting vertex count");
    out.points.resize(static_cast<size_t>(nv));
    out.vertexTags.resize(static_cast<size_t>(nv));
    // The library counts vertices from 1 and the vectors from 0, so vertex i lands at index i - 1.
    for (int i = 1; i <= nv; ++i) {
        double xyz[3];
        if (lattix_mesh_get_vertex_coordinates(run.result, i, xyz) != 0)
            return Fail("unable to get resulting vertices");
        out.points[size_t(i - 1)].setValue(xyz[0], xyz[1], xyz[2]);
        if (lattix_mesh_get_vertex_tag(run.result, i, &out.vertexTags[size_t(i - 1)]) != 0)
            return Fail("unable to get resulting vertex tag");
    }
    int nt = 0;
    if (lattix_mesh_get_triangle_count(run.result, &nt) != 0 || nt < 0)
        return Fail("unable to get resulting triangle count");
    for (int j = 1; j <= nt; ++j) {
        int v[3];
        if (lattix_mesh_get_triangle_vertices(run.result, j, v) != 0)
            return Fail("unable to get resulting triangle");
        // The check has to come before the corners are used: they index out.points just below and
        // the node array in Rebuild. With nv = 8, the corners 1 to 8 pass and become 0 to 7, while
        // 0 or 9 ends the read.
        for (int k = 0; k < 3; ++k)
            if (v[k] < 1 || v[k] > nv) return Fail("resulting triangle names no resulting vertex");
        out.first.push_back(v[0] - 1);
        out.second.push_back(v[1] - 1);
        out.third.push_back(v[2] - 1);
        // The shortest side sets the scale for snapping. Sides of length zero are skipped, since a
        // single degenerate triangle would otherwise bring s, and with it the snapping threshold,
        // down to 0. Squared sides of 4, 0 and 0.25 give s = 0.25.
        if (kind == RunKind::Repair) {
            const Vec3f& a = out.points[size_t(v[0] - 1)];
            const Vec3f& b = out.points[size_t(v[1] - 1)];
            const Vec3f& c = out.points[size_t(v[2] - 1)];
            for (double side :
                 {(b - a).lengthSquared(), (c - b).lengthSquared(), (c - a).lengthSquared()})
                if (side != 0.0 && side < out.s) out.s = side;
        }
        int tag = 0;
        if (lattix_mesh_get_triangle_tag(run.result, j, &tag) != 0)
            return Fail("unable to get resulting triangle tag");
        out.triangleTags.push_back(tag);
    }
    return true;
}

// Steps 20 to 22: the surface's mesh replaced by the result.
void Rebuild(CSurfaceData* surface, const ResultMesh& result) {
    // The old nodes go here, so whatever needs their positions must be done before. The corner
    // numbers of the result are used as indices into the refilled node array, which relies on that
    // array starting out empty.
    m_DataSurfaceTool.DeleteMeshData(surface);
    for (const Vec3f& p : result.points) surface->m_VertexArray.push_back(new CVertexData(p));
    const std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    for (size_t j = 0; j < result.first.size(); ++j) {
        auto* f = new CTriangleData;
        f->m_Vertex[0] = nodes[size_t(result.first[j])];
        f->m_Vertex[1] = nodes[size_t(result.second[j])];
        f->m_Vertex[2] = nodes[size_t(result.third[j])];
        // The data model keeps a unit normal on every face.
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        surface->m_FaceArray.push_back(f);
    }
    // Unused nodes are dropped after the faces hold pointers; removing them earlier would shift
    // the indices the corners refer to. Relations and hash table follow, so that they are built
    // from the final nodes.
    m_DataSurfaceTool.RemoveUn_UsedNodeData(surface);
    m_DataSurfaceTool.BuildRelationship(false, surface, true);
    surface->UpdateHashTable(nullptr);
}

// Runs fix, read, snap and rebuild in that order. Null means nothing was replaced: a failure
// before Rebuild leaves the surface's nodes and faces in place, though Fix may already have
// overwritten the nodes' m_Flag and m_AttachData.
CSurfaceData* Clean(CDataProjectMeshClearTool& tool, CSurfaceData* surface, RunKind kind,
                    double resolution) {
    if (!surface) return nullptr;
    if (surface->m_FaceArray.empty() || surface->m_VertexArray.empty()) {
        Fail("the surface has no mesh to clean");
        return nullptr;
    }
    // Declared outside the inner block because the result must outlive the library run. The block
    // ends before the surface is changed, so no callback can still be reading its arrays by then.
    ResultMesh result;
    {
        int nodeCount = 0;  // read by the count callback while the run lives
        // Declared after nodeCount and so destroyed before it: the mesh is released while the
        // count it points to still exists.
        LibraryRun run;
        if (!Fix(surface, kind, resolution, nodeCount, run) || !ReadResult(kind, run, result))
            return nullptr;
    }
    // Must precede Rebuild, which deletes the old nodes that the points are compared with.
    if (kind == RunKind::Repair) tool.Procrss_API_2013(surface, result.points, result.s);
    Rebuild(surface, result);
    return surface;
}

// One parameter by name with its text.
int SetParam(lattix_cleaner_session_t* session, const char* name, const char* value) {
    return lattix_cleaner_set_param(session, name, value);
}

}  // namespace

// userData must point to an int that lives as long as the mesh. As in the other getters, 0 means
// the value was delivered and -1 that it was refused.
int StoredCountCallback(int* count, void* userData) {
    if (!count || !userData) return -1;
    *count = *static_cast<const int*>(userData);
    return 0;
}

// Valid ids run from 1 to the number of nodes. The test for id < 1 comes before the cast to
// size_t, where a negative id would turn into a huge number.
int SurfaceVertexCoordinatesCallback_Vec3f(int id, double* xyz, void* userData) {
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    if (!surface || !xyz || id < 1 || size_t(id) > surface->m_VertexArray.size()) return -1;
    const Vec3f& p = surface->m_VertexArray[size_t(id - 1)]->m_Position;
    for (int k = 0; k < 3; ++k) xyz[k] = p[k];
    return 0;
}

// Serves vertices and triangles alike, since the tag is just the element's own input number.
int ElementIdTagCallback(int id, int* tag, void*) {
    if (!tag) return -1;
    *tag = id;
    return 0;
}

// Reports the flags that Fix has prepared, not marks a caller may have set on the nodes before the
// run.
int SurfaceVertexRequiredCallback(int id, int* required, void* userData) {
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    if (!surface || !required || id < 1 || size_t(id) > surface->m_VertexArray.size()) return -1;
    *required = surface->m_VertexArray[size_t(id - 1)]->m_Flag != 0 ? 1 : 0;
    return 0;
}

// The sense is the reverse of the vertex callback: a face with m_Flag 0 is outside the region and
// reported as required (1), while a marked face gives 0 and may be changed.
int SurfaceTriangleRequiredCallback(int id, int* required, void* userData) {
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    if (!surface || !required || id < 1 || size_t(id) > surface->m_FaceArray.size()) return -1;
    *required = surface->m_FaceArray[size_t(id - 1)]->m_Flag == 0 ? 1 : 0;
    return 0;
}

// The sign of the message number picks the prefix: 0 prints as INFO, a negative one as ERROR, and
// a positive one prints nothing. A description without text counts as a failure even when the
// status is 0, and then returns -1.
int CleanerMessageCallback(lattix_message_t* message, void*) {
    const char* text = nullptr;
    int number = 0;
    int status = lattix_message_get_description(message, &text);
    if (status == 0) status = lattix_message_get_number(message, &number);
    if (status != 0 || !text) {
        std::printf("internal error");
        return status != 0 ? status : -1;
    }
    if (number == 0)
        std::printf("INFO : %s", text);
    else if (number < 0)
        std::printf("ERROR : %s", text);
    return 0;
}

// Stops at the first refused parameter, "mode" excepted, and returns its status; the last call's
// status is the result otherwise.
int SetCleanerFixParameters(lattix_cleaner_session_t* session) {
    int status = SetParam(session, "verbose", "10");
    if (status != 0) return status;
    SetParam(session, "mode", "fix");  // its status is not a reason to stop
    status = SetParam(session, "min_hole_size", "0.1");
    if (status != 0) return status;
    return SetParam(session, "topology", "respect");
}

// Differs from the repair set in passing a target length and in setting "topology" to "ignore"
// instead of "respect".
int SetCleanerRemeshParameters(lattix_cleaner_session_t* session, double resolution) {
    char length[64];
    // Parameters travel as text, so the length is written out with six decimals: 0.25 becomes
    // "0.250000". The list below keeps a pointer to this buffer, which must stay alive through the
    // loop.
    std::snprintf(length, sizeof length, "%lf", resolution);
    int status = SetParam(session, "verbose", "10");
    if (status != 0) return status;
    SetParam(session, "mode", "fix");  // its status is not a reason to stop
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"number_of_passes", "1"},
                                      {"remesh_planes", "yes"},
                                      {"resolution_length", length},
                                      {"min_hole_size", "0.1"}}) {
        status = SetParam(session, name, value);
        if (status != 0) return status;
    }
    return SetParam(session, "topology", "ignore");
}

// Expects the faces to be repaired to carry a non-zero m_Flag; those with 0 are handed over as
// required.
CSurfaceData* CDataProjectMeshClearTool::RunMeshClear_Only2013_API(CSurfaceData* surface) {
    return Clean(*this, surface, RunKind::Repair, 0.0);
}

CSurfaceData* CDataProjectMeshClearTool::RunMeshClear_Remesh_Only2013_API(CSurfaceData* surface,
                                                                          double resolution) {
    return Clean(*this, surface, RunKind::Remesh, resolution);
}

// Changes points in place and leaves the surface alone. It needs the surface's old nodes, and
// without a surface or a search tree the points stay as they were.
void CDataProjectMeshClearTool::Procrss_API_2013(CSurfaceData* surface, std::vector<Vec3f>& points,
                                                 double s) {
    if (!surface) return;
    ANNTree* tree = ANNTtool::MakeAnnTool(surface->m_VertexArray);
    if (!tree) return;
    // One hundredth of s, compared with the distance value the search returns. With s = 0.25 the
    // threshold is 0.0025: a point at 0.001 is snapped, one at 0.0025 or more is not, as the
    // comparison is strict.
    const double threshold = s / 100;
    for (Vec3f& p : points) {
        int index = -1;
        const double d = ANNTtool::AnnSearchClosedis(tree, p, index);
        // The tree was built from m_VertexArray, so the index found is a position in that array.
        // Copying the stored position gives the point exactly the old node's coordinates; index
        // stays at -1 if the search sets none, and the point is then kept.
        if (threshold > d && index >= 0) p = surface->m_VertexArray[size_t(index)]->m_Position;
    }
    ANNTtool::DestroyANNkdtree(tree);
}
