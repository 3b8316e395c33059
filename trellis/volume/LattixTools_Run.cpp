// What every in-process mesher run shares: the get-callbacks over surface meshes, the message
// callback and its log file, the attach-word numbering, the conversion of a family volume
// mesh into a CSolidDataNew, and the thread and memory limits.
#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "corvane/DataModelGlobals.h"
#include "mfc/File.h"
#include "trellis/LattixTools.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/SolidMesh.h"
#include "win/LargePages.h"
#include "win/WinApi.h"

namespace {

// The folder of the mesher log, under the common application data.
constexpr int kCommonAppData = 35;
// The log file below that folder.
constexpr const wchar_t* kLogName = L"\\Molvex\\SurfaceMeshInfo.txt";

// The mesher log path: rewritten by every run that installs the message callback, which gets
// it as user data. Runs that install the callback must not overlap; the lock only keeps the
// string itself sound.
CString g_LattixLogPath;

// The last error message the mesher sent to IgnoreLattixMessageCallback on this thread.
thread_local std::pair<int, std::string> t_LastLattixError;
std::mutex g_LattixLogPathMutex;

// The vector of pointers a count callback reads (a surface stands for its face vector, its
// first member; every vector of pointers has the same layout).
const std::vector<void*>& PointersOf(void* userData) {
    return *static_cast<const std::vector<void*>*>(userData);
}

using SolidPtr = SolidDataPtr;

// How one cell kind is read from a family mesh. The family's cells are right-handed (a
// tetrahedron's fourth vertex lies on the side of the right-hand normal of its first three);
// `order` lists the family vertex that each of our local nodes takes, which turns every face
// round so that the first face runs counter-clockwise seen from outside (lumivex/PG3Data.h).
struct CellReader {
    int (*vertices)(lattix_mesh_t*, int, int*);
    int (*tag)(lattix_mesh_t*, int, int*);
    int nodeCount;
    int order[8];
};

// Reads `count` cells of one kind into the empty vector `cells`: node numbers less 1, in the
// reader's node order, and tags. Each cell is made and filled in one go (a large mesh's cells
// are written once, not first made and then filled). False when a read fails or a cell names
// a vertex outside 1..vertexCount.
template <class Cell>
bool ReadCells(lattix_mesh_t* mesh, const CellReader& reader, int count, int vertexCount,
               std::vector<Cell>& cells) {
    win::ReserveLarge(cells, static_cast<size_t>(count));
    int numbers[8];
    for (int id = 1; id <= count; ++id) {
        int tag = 0;
        if (reader.vertices(mesh, id, numbers) != 0 || reader.tag(mesh, id, &tag) != 0)
            return false;
        Cell& cell = cells.emplace_back();
        int32_t* nodes = cell.GetNodeIndices();
        for (int k = 0; k < reader.nodeCount; ++k) {
            const int number = numbers[reader.order[k]];
            if (number < 1 || number > vertexCount) return false;
            nodes[k] = number - 1;
        }
        cell.m_Attribute = static_cast<uint32_t>(tag);
    }
    return true;
}

// The vertex and cell counts of a family mesh, in the order they are read.
struct MeshCounts {
    int vertices = 0, tetrahedra = 0, pyramids = 0, prisms = 0, hexahedra = 0;
};

// Reads the counts; false as soon as one read fails or gives a negative count.
bool ReadCounts(lattix_mesh_t* mesh, MeshCounts& c) {
    return lattix_mesh_get_vertex_count(mesh, &c.vertices) == 0 && c.vertices >= 0 &&
           lattix_mesh_get_tetrahedron_count(mesh, &c.tetrahedra) == 0 && c.tetrahedra >= 0 &&
           lattix_mesh_get_pyramid_count(mesh, &c.pyramids) == 0 && c.pyramids >= 0 &&
           lattix_mesh_get_prism_count(mesh, &c.prisms) == 0 && c.prisms >= 0 &&
           lattix_mesh_get_hexahedron_count(mesh, &c.hexahedra) == 0 && c.hexahedra >= 0;
}

// Fills the solid's node vector and its four cell vectors from the mesh.
bool FillSolid(lattix_mesh_t* mesh, const MeshCounts& c, CSolidDataNew& solid) {
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    win::ResizeLarge(nodes, static_cast<size_t>(c.vertices));
    double xyz[3];
    for (int i = 0; i < c.vertices; ++i) {
        if (lattix_mesh_get_vertex_coordinates(mesh, i + 1, xyz) != 0) return false;
        nodes[static_cast<size_t>(i)].setValue(xyz[0], xyz[1], xyz[2]);
    }
    const CellReader tetrahedra{
        lattix_mesh_get_tetrahedron_vertices, lattix_mesh_get_tetrahedron_tag, 4, {0, 2, 1, 3}};
    const CellReader pyramids{
        lattix_mesh_get_pyramid_vertices, lattix_mesh_get_pyramid_tag, 5, {0, 3, 2, 1, 4}};
    const CellReader prisms{
        lattix_mesh_get_prism_vertices, lattix_mesh_get_prism_tag, 6, {0, 2, 1, 3, 5, 4}};
    const CellReader hexahedra{lattix_mesh_get_hexahedron_vertices,
                               lattix_mesh_get_hexahedron_tag,
                               8,
                               {0, 3, 2, 1, 4, 7, 6, 5}};
    return ReadCells(mesh, tetrahedra, c.tetrahedra, c.vertices, *solid.m_TetrahedralDataVector) &&
           ReadCells(mesh, pyramids, c.pyramids, c.vertices, *solid.m_PyramidDataVector) &&
           ReadCells(mesh, prisms, c.prisms, c.vertices, *solid.m_PrismDataVector) &&
           ReadCells(mesh, hexahedra, c.hexahedra, c.vertices, *solid.m_HexahedralDataVector);
}

}  // namespace

int SurfaceVertexCountCallback(int* count, void* userData) {
    if (count == nullptr || userData == nullptr) return -1;
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    if (surface->m_VertexArray.size() > static_cast<size_t>(INT_MAX)) return -1;
    *count = static_cast<int>(surface->m_VertexArray.size());
    return 0;
}

int SurfaceVertexCoordinatesCallback(int id, double* xyz, void* userData) {
    if (xyz == nullptr || userData == nullptr) return -1;
    const auto& nodes = static_cast<const CSurfaceData*>(userData)->m_VertexArray;
    if (id < 1 || static_cast<size_t>(id) > nodes.size() || nodes[id - 1] == nullptr) return -1;
    const Vec3f& p = nodes[id - 1]->m_Position;
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
    return 0;
}

int PtrVectorCountCallback(int* count, void* userData) {
    if (count == nullptr || userData == nullptr) return -1;
    const size_t size = PointersOf(userData).size();
    if (size > static_cast<size_t>(INT_MAX)) return -1;
    *count = static_cast<int>(size);
    return 0;
}

int SurfaceTriangleVerticesCallback(int id, int* vertices, void* userData) {
    if (vertices == nullptr || userData == nullptr) return -1;
    const auto* surface = static_cast<const CSurfaceData*>(userData);
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    if (id < 1 || static_cast<size_t>(id) > faces.size()) return -1;
    const CTriangleData* face = faces[id - 1];
    if (face == nullptr || !face->m_bTriangle) return -1;
    for (int k = 0; k < 3; ++k) {
        const CVertexData* node = face->m_Vertex[k];
        if (node == nullptr) return -1;
        const int32_t number = static_cast<int32_t>(node->m_AttachData);
        // A node missing from the node vector holds a stale word that may name another node.
        if (number < 1 || static_cast<size_t>(number) > nodes.size() || nodes[number - 1] != node)
            return -1;
        vertices[k] = number;
    }
    return 0;
}

int IgnoreLattixMessageCallback(lattix_message_t* message, void*) {
    int number = 0;
    const char* description = nullptr;
    if (lattix_message_get_number(message, &number) == 0 && number < 0 &&
        lattix_message_get_description(message, &description) == 0 && description != nullptr) {
        std::string text = description;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        t_LastLattixError = {number, text};
    }
    return 0;
}

CString CLattixTools::GetLattixLogPath() {
    const CString folder = SHGetFolderPathEx_V(kCommonAppData);
    return folder.IsEmpty() ? CString() : folder + kLogName;
}

bool CLattixTools::SetLattixMessageCallback(lattix_context_t* context, bool truncate) {
    if (context == nullptr) return false;
    t_LastLattixError = {};
    std::lock_guard<std::mutex> lock(g_LattixLogPathMutex);
    g_LattixLogPath = GetLattixLogPath();
    if (truncate && !g_LattixLogPath.IsEmpty()) {
        CFile log;
        if (log.Open(g_LattixLogPath, CFile::modeCreate | CFile::modeWrite)) log.Abort();
    }
    return lattix_context_set_message_callback(context, IgnoreLattixMessageCallback,
                                               &g_LattixLogPath) == 0;
}

int CLattixTools::GetLastLattixError(std::string* text) {
    if (text != nullptr) *text = t_LastLattixError.second;
    return t_LastLattixError.first;
}

CSolidDataNew* CLattixTools::TransformLattixMeshToSolidData(lattix_mesh_t* mesh) {
    MeshCounts counts;
    if (mesh == nullptr || !ReadCounts(mesh, counts)) return nullptr;
    try {
        SolidPtr solid(InitialSolidDataNew(1));
        if (!solid || !FillSolid(mesh, counts, *solid)) return nullptr;
        return solid.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CLattixTools::BackUpAndSetVertexAttachData(CSurfaceData* surface,
                                                std::vector<int64_t>& saved) {
    if (surface == nullptr) {
        saved.clear();
        return;
    }
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    saved.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == nullptr) continue;
        saved[i] = nodes[i]->m_AttachData;
        nodes[i]->m_AttachData = static_cast<int64_t>(i) + 1;
    }
}

void CLattixTools::RestoreVertexAttachData(CSurfaceData* surface, std::vector<int64_t>& saved) {
    if (surface == nullptr || saved.size() != surface->m_VertexArray.size()) return;
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    for (size_t i = nodes.size(); i-- > 0;)
        if (nodes[i] != nullptr) nodes[i]->m_AttachData = saved[i];
}

int CLattixTools::GetLattixMaxThreadNum() {
    // The platform always has the threading the mesher needs; only the processor count limits.
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return std::max(1, static_cast<int>(info.dwNumberOfProcessors));
}

int CLattixTools::GetLattixMaxMemory(double reserveMB) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    const ULONGLONG megabytes = GlobalMemoryStatusEx(&status) ? status.ullAvailPhys >> 20 : 0;
    const double available = static_cast<double>(std::min<ULONGLONG>(megabytes, INT_MAX));
    const double left = available - reserveMB;
    if (!(left >= 1.0)) return 1;  // also for a reserve that is not a number
    return static_cast<int>(std::min(left, static_cast<double>(INT_MAX)));
}

void CLattixTools::ClearExtraEnvVars() {
    // The runtime library and the process share one environment here.
    SetEnvironmentVariableW(L"Volumex_MESSAGES", L"");
    SetEnvironmentVariableW(L"Volumex_SRAC", L"");
}
