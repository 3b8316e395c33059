// Runs of the cleaner program: the exchange file under a claimed work base, the program started
// hidden from the Kilnbox folder with an argument vector, its result probed and read back into
// the same surface, and the work files removed.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "lattix/core.h"
#include "mfc/Wnd.h"
#include "trellis/DataFileImplement.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"
#include "win/ShellStart.h"
#include "win/WinApi.h"

namespace {

// Program files: the older one takes positional paths, the current one --in and --out.
constexpr const char* kOlderCleaner = "lattix-mend-1.1.exe";
constexpr const char* kCleaner = "lattix-mend.exe";

std::string Native(const CString& path) { return win::NativePath(path.GetString()); }

bool FileExists(const CString& path) {
    struct stat st;
    return stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when the file is a mesh with at least one triangle: the surface reader takes a file
// without blocks for an empty mesh, which would wipe the surface.
bool HoldsTriangles(const CString& path) {
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh =
        context ? lattix_mesh_new_read_mesh(context, Native(path).c_str()) : nullptr;
    int triangles = 0;
    const bool holds =
        mesh && lattix_mesh_get_triangle_count(mesh, &triangles) == 0 && triangles > 0;
    lattix_context_delete(context);
    return holds;
}

void Log(const CString& what) { WriteLogToFCPFromView(L"Mesh cleaning: " + what); }

// The arguments of a cleaner on the exchange file and its result.
std::vector<std::string> Arguments(const char* program, const CString& base) {
    const std::string in = Native(base + L".mesh"), out = Native(base + L"Q.mesh");
    if (std::string(program) == kOlderCleaner) return {in, out, "-v", "2", "--fix"};
    return {"--in", in, "--out", out, "-v", "2", "--fix"};
}

// Starts the cleaner on the base's files and waits. Empty when it ran and left a result file;
// else what went wrong. A result left by an earlier run never counts.
CString RunCleaner(const char* program, const CString& base) {
    std::remove(Native(base + L"Q.mesh").c_str());
    win::ShellStartRequest request;
    request.program = win::KilnboxProgram(program);
    request.arguments = Arguments(program, base);
    request.workingFolder = win::LibraryFolder();
    win::ChildOutcome outcome;
    {
        [[maybe_unused]] CWaitCursor wait;
        outcome = win::ShellStartAndWait(request);
    }
    if (outcome.end == win::ChildEnd::NotStarted || outcome.end == win::ChildEnd::TimeLimit)
        return CString::FromUtf8(std::string(program) + " did not run: " + outcome.reason);
    if (!FileExists(base + L"Q.mesh"))
        return CString::FromUtf8(std::string(program) + " wrote no result");
    return CString();
}

// The whole surface through one program; the files stay, the claim goes.
void CleanWholeSurface(CSurfaceData* surface, const char* program) {
    if (!surface) return;
    const CString base = CDataProjectSolidTool::GetExecuteName();
    if (base.IsEmpty()) return Log(L"no work file name is free");
    if (m_DataFileTool.SaveMeshFileForMeshClear(surface, base) != 1) {
        Log(L"the exchange file cannot be written");
        CDataProjectSolidTool::DeleteusedFile(base);
        return;
    }
    const CString failure = RunCleaner(program, base);
    if (!failure.IsEmpty()) Log(failure);
    std::remove(Native(base).c_str());
}

// Adds to the table, under keys that no result element carries (from INT_MIN up), every
// object of the vector that the table does not hold yet, so that the reader frees it with its
// edges when the result does not take it over: the faces of the region, and nodes that only
// region faces use.
template <class T>
void AddUnlisted(GHashTable* table, const std::vector<T*>& objects) {
    std::unordered_set<gpointer> listed;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, nullptr, &value)) listed.insert(value);
    int key = INT_MIN;
    for (T* object : objects)
        if (!listed.count(object)) g_hash_table_insert(table, GINT_TO_POINTER(key++), object);
}

// Runs the cleaner on B + ".mesh", reads the result back through the tables and destroys
// them. The surface, or null (logged) with the surface as it was.
CSurfaceData* CleanAndReadBack(CSurfaceData* surface, const CString& base, GHashTable*& faceTable,
                               GHashTable*& nodeTable) {
    CString failure = RunCleaner(kCleaner, base);
    CSurfaceData* cleaned = nullptr;
    if (failure.IsEmpty() && !HoldsTriangles(base + L"Q.mesh"))
        failure = L"the cleaner's result holds no mesh";
    if (failure.IsEmpty()) {
        if (!faceTable) faceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
        if (!nodeTable) nodeTable = g_hash_table_new(g_direct_hash, g_direct_equal);
        AddUnlisted(faceTable, surface->m_FaceArray);
        AddUnlisted(nodeTable, surface->m_VertexArray);
        // No fallback: the exchange file read back would pass for a cleaned mesh.
        cleaned =
            m_DataFileTool.ReadMeshFile(surface, base + L"Q.mesh", CString(), faceTable, nodeTable);
        if (!cleaned) failure = L"the cleaner's result cannot be read";
    }
    if (!failure.IsEmpty()) Log(failure);
    if (faceTable) g_hash_table_destroy(faceTable);
    if (nodeTable) g_hash_table_destroy(nodeTable);
    faceTable = nodeTable = nullptr;
    std::remove(Native(base + L".mesh").c_str());
    std::remove(Native(base + L"Q.mesh").c_str());
    return cleaned;
}

}  // namespace

CSurfaceData* CDataProjectMeshClearTool::ExecuteMeshTool(CSurfaceData* surface) {
    CleanWholeSurface(surface, kOlderCleaner);
    return nullptr;
}

CSurfaceData* CDataProjectMeshClearTool::ExecuteMeshTool_2012(CSurfaceData* surface) {
    CleanWholeSurface(surface, kCleaner);
    return nullptr;
}

CSurfaceData* CDataProjectMeshClearTool::ExecuteMeshTool_2012(CSurfaceData* surface, int mask,
                                                              int rings) {
    if (!surface) return nullptr;
    const CString base = CDataProjectSolidTool::GetExecuteName();
    if (base.IsEmpty()) {
        Log(L"no work file name is free");
        return nullptr;
    }
    GHashTable* faceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* nodeTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    CSurfaceData* cleaned = nullptr;
    if (SaveMeshFileForMeshClear(surface, base, mask, rings, faceTable, nodeTable)) {
        cleaned = CleanAndReadBack(surface, base, faceTable, nodeTable);
    } else {
        Log(L"the exchange file cannot be written");
        g_hash_table_destroy(faceTable);
        g_hash_table_destroy(nodeTable);
    }
    // The claim and anything else of the base.
    CDataProjectSolidTool::DeleteusedFile(base);
    return cleaned;
}

CSurfaceData* CDataProjectMeshClearTool::RunMeshClear_Only(CSurfaceData* surface, CString base,
                                                           GHashTable*& faceTable,
                                                           GHashTable*& nodeTable) {
    if (!surface || base.IsEmpty()) {
        Log(L"no surface or no work base");
        if (faceTable) g_hash_table_destroy(faceTable);
        if (nodeTable) g_hash_table_destroy(nodeTable);
        faceTable = nodeTable = nullptr;
        return nullptr;
    }
    return CleanAndReadBack(surface, base, faceTable, nodeTable);
}
