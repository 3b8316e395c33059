// One CAD-surface mesher run: parameters by name, size maps, the result as a surface object,
// and the callbacks, log and memory tests every run of the surface-meshing road shares.
#include "surfacemesh/internal/FcxMesherRun.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/FaceWorkBounds.h"
#include "geoweave/FacetorCurvatureAngle.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/message.h"
#include "surfacemesh/internal/FcxCleanup.h"
#include "trellis/HashTableUtils.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

CArray<int> FailedFaceIdList;

namespace {

// The faces that reached a work bound, and their lock.
std::vector<FaceWorkBound> g_FaceWorkBounds;
std::mutex g_FaceWorkBoundsMutex;

// The mesher's messages of a face that reached a work bound (see lattix/facetor.h).
constexpr int kFaceNotMeshedMessage = 3008001;
constexpr int kImprovementBoundedMessage = 3008006;

// The face tag a message names after "Face " (-1: none).
int FaceTagIn(const std::string& text) {
    static const char kFace[] = "Face ";
    const size_t at = text.rfind(kFace);
    if (at == std::string::npos) return -1;
    const char* digits = text.c_str() + at + sizeof kFace - 1;
    return std::isdigit(static_cast<unsigned char>(*digits)) ? std::atoi(digits) : -1;
}

// The session calls every run uses (FcxSessionCallsScope swaps them in tests).
FcxSessionCalls g_SessionCalls;

// The lock of the message callback: the log, the progress counter and the failed-face list.
std::mutex g_MessageMutex;

// A size as text: "%lf" where its six decimals hold the value, otherwise enough significant
// digits, so that a size below 5e-7 never reaches the mesher as 0.
std::string SizeText(double size) {
    const std::string fixed = number_to_string(size);
    if (size == 0.0 ||
        std::abs(std::strtod(fixed.c_str(), nullptr) - size) <= 1e-5 * std::abs(size))
        return fixed;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", size);
    return text;
}

// The size maps of one run, deleted in the order face-factor, vertex, edge, face, generated.
struct RunSizeMaps {
    lattix_sizemap_t* faceFactor = nullptr;
    lattix_sizemap_t* vertex = nullptr;
    lattix_sizemap_t* edge = nullptr;
    lattix_sizemap_t* face = nullptr;
    lattix_sizemap_t* generated = nullptr;
    lattix_sizemap_creator_t* creator = nullptr;

    RunSizeMaps() = default;
    RunSizeMaps(const RunSizeMaps&) = delete;
    RunSizeMaps& operator=(const RunSizeMaps&) = delete;
    ~RunSizeMaps() {
        for (lattix_sizemap_t* map : {faceFactor, vertex, edge, face, generated})
            lattix_sizemap_delete(map);
        lattix_sizemap_creator_delete(creator);
    }
    // The maps of types 1, 2, 3 and 5, in the order the session gets them.
    void AttachEntityMaps(lattix_facetor_session_t* session) const {
        for (lattix_sizemap_t* map : {vertex, edge, face, faceFactor})
            if (map != nullptr) g_SessionCalls.SetSizemap(session, map);
    }
};

// A CAD size map of `type` over `table` (none for an empty table).
template <class Callback>
lattix_sizemap_t* MakeCadSizemap(lattix_cad_t* cad, int type, Callback callback,
                                 FcxSizeTable* table) {
    if (table->count == 0) return nullptr;
    return lattix_sizemap_new(cad, type, AsFcxSizemapCallback(callback), table);
}

// Deletes a session on every way out.
struct SessionHolder {
    lattix_facetor_session_t* session;
    ~SessionHolder() { lattix_facetor_session_delete(session); }
};

// Sends one parameter.
void SetParam(lattix_facetor_session_t* session, const char* name, const std::string& value) {
    g_SessionCalls.SetParam(session, name, value.c_str());
}

// The values both run variants set first, up to "manifold_geometry"; the entity maps and the
// generated map go in before "physical_size_mode".
struct CommonValues {
    int physicalMode, geometricMode;
    double globalSize, minSize, gradation;
    bool sizeModeFlag;
    const char* mergeEdges;
    const char* manifold;
};
void SetCommonParams(lattix_facetor_session_t* session, const CommonValues& v,
                     const RunSizeMaps& maps) {
    SetParam(session, "max_number_of_threads",
             number_to_string(static_cast<int>(GetThreadBudget())));
    SetParam(session, "global_physical_size", SizeText(v.globalSize));
    SetParam(session, "size_min", SizeText(v.minSize));
    if (v.physicalMode == 2 && v.geometricMode == 0) maps.AttachEntityMaps(session);
    if (maps.generated != nullptr) g_SessionCalls.SetSizemap(session, maps.generated);
    static const char* const kModes[] = {"none", "global", "local"};
    if (v.physicalMode >= 0 && v.physicalMode <= 2)
        SetParam(session, "physical_size_mode", kModes[v.physicalMode]);
    const char* geometric = "local";
    if (v.physicalMode == 2 && v.geometricMode == 0 && !v.sizeModeFlag) {
        geometric = "none";
    } else if (v.geometricMode == 1) {
        geometric = "global";
    }
    SetParam(session, "geometric_size_mode", geometric);
    // A host's own bound on an element's turn reaches the curvature sizes of faces and edges
    // in every mode (the face-factor maps answer it too). The chordal bound goes with it: the
    // deviation of a chord that turns so far, else the mesher's own 1 % would bound the turn
    // at about 16 degrees whatever the angle.
    const double angle = FcxCurvatureAngleScope::Degrees();
    if (angle > 0.0) {
        const double radians = angle * M_PI / 180.0;
        SetParam(session, "angle_meshs", SizeText(angle));
        SetParam(session, "angle_meshc", SizeText(angle));
        SetParam(session, "chordal_error", SizeText(radians * radians / 8.0));
    }
    SetParam(session, "gradation", SizeText(v.gradation));
    SetParam(session, "process_3d_topology", "yes");
    SetParam(session, "merge_edges", v.mergeEdges);
    SetParam(session, "remove_tiny_edges", "yes");
    SetParam(session, "manifold_geometry", v.manifold);
}

// "yes" unless the closed-body query asks the numbered host body and it has open edges.
const char* ClosedGeometry(const CSurfaceData* object, bool closedQuery) {
    const int index = object != nullptr ? object->m_HostBodyIndex : -1;
    if (!closedQuery || index == -1) return "yes";
    if (index < 0 || index >= ForgecadBodyTable[1].GetSize() || !ForgecadBodyTable[1][index])
        return "yes";
    LONG open = -1;
    ForgecadBodyTable[1][index]->GetOpenEdgeCount(&open);
    return open == 0 ? "yes" : "no";
}

// The minimum size of a run: a positive ratio bounds the smallest local size by that share of
// the body size; without one (the default ratio is -1) there is no minimum, sent as 0.
double RunMinimumSize(double bodySize, double smallestLocalSize, double ratio) {
    if (ratio <= 0.0) return 0.0;
    return std::min(smallestLocalSize, ratio * bodySize);
}

// Computes, then converts a result with at least one triangle (any result when
// `keepEmpty`); returns the status as RunFcxBodyMesher documents it.
int ComputeAndConvert(lattix_facetor_session_t* session, CSurfaceData** result, int hostBody,
                      bool copyHostBody, bool keepEmpty, bool scale) {
    int status = g_SessionCalls.Compute(session);
    if (status != 0 && status != 1) return status;
    lattix_mesh_t* mesh = nullptr;
    status = lattix_facetor_data_get_mesh(session, &mesh);
    if (mesh == nullptr) return status;
    int triangles = 0;
    lattix_mesh_get_triangle_count(mesh, &triangles);
    if (triangles > 0 || keepEmpty) {
        if (*result == nullptr) *result = new CSurfaceData();
        if (copyHostBody) (*result)->m_HostBodyIndex = hostBody;
        COCCGeometry worker;
        worker.ConvertFacetorResultToSurfaceData(result, mesh);
        if (scale) m_DataSurfaceTool.Scale(*result, 1000.0);
    }
    return lattix_facetor_data_regain_mesh(session, mesh);
}

// Available physical memory in bytes, as a signed 64-bit count.
int64_t AvailableBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<int64_t>(std::min<ULONGLONG>(status.ullAvailPhys, INT64_MAX));
}

// One memory test: 1.25 * `estimate` kilobytes are wanted; when fewer are available, a test
// block of 512 bytes per wanted kilobyte must fit in the available memory and be
// allocatable. True when short.
bool ShortOfMemory(int64_t estimate) {
    const double wanted = std::trunc(1.25 * static_cast<double>(estimate));
    if (wanted < 0.0 || wanted > static_cast<double>(INT64_MAX / 1024)) return true;
    const int64_t m = static_cast<int64_t>(wanted);
    const int64_t available = AvailableBytes();
    if (available / 1024 >= m) return false;
    if (m > INT64_MAX / 524288) return true;
    const int64_t block = m * 524288;
    if (available <= block) return true;
    char* test = new (std::nothrow) char[static_cast<size_t>(block)];
    delete[] test;
    return test == nullptr;
}

}  // namespace

FcxSessionCallsScope::FcxSessionCallsScope(const FcxSessionCalls& calls)
    : previous_(g_SessionCalls) {
    g_SessionCalls = calls;
}

FcxSessionCallsScope::~FcxSessionCallsScope() { g_SessionCalls = previous_; }

int RunFcxBodyMesher(CSurfaceData* object, CSurfaceData** result, bool closedQuery,
                     lattix_context_t* context, lattix_cad_t* cad, lattix_dcad_t* dcad,
                     std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                     std::vector<double>& vertexSizes, std::vector<double>& faceFactorSizes,
                     FcxMesherRunParameters& record) {
    if (context == nullptr || cad == nullptr || result == nullptr) return -1;
    // 1. The minimum size, stored back into the record.
    record.MinSize = RunMinimumSize(record.MinSize, record.SmallestLocalSize, record.MinSizeRatio);

    // 2.-3. Size maps over the tables, and the map generated from the constraints.
    FcxSizeTable faces = MakeFcxSizeTable(faceSizes), edges = MakeFcxSizeTable(edgeSizes),
                 vertices = MakeFcxSizeTable(vertexSizes),
                 factors = MakeFcxSizeTable(faceFactorSizes);
    RunSizeMaps maps;
    if (record.PhysicalSizeMode == 2) {
        maps.faceFactor = MakeCadSizemap(cad, LATTIX_SIZEMAP_CAD_FACE_GEOMETRY,
                                         FcxFaceSizeFactorMapCallback, &factors);
        maps.vertex =
            MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_VERTEX, FcxVertexSizeMapCallback, &vertices);
        maps.edge =
            MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_EDGE, FcxEdgeSizeMapCallback, &edges);
        maps.face =
            MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_FACE, FcxFaceSizeMapCallback, &faces);
    }
    maps.creator = CreateFcxSizeMapCreator(context, record);
    if (maps.creator != nullptr)
        maps.generated = lattix_sizemap_creator_generate_sizemap(maps.creator);

    // 4. The session, on the discrete CAD when there is one.
    SessionHolder holder{lattix_facetor_session_new(context)};
    lattix_facetor_session_t* session = holder.session;
    if (session == nullptr) return -1;
    if (dcad != nullptr) {
        lattix_facetor_data_set_dcad(session, dcad);
    } else {
        lattix_facetor_data_set_cad(session, cad);
    }

    // 5. Parameters.
    SetCommonParams(
        session,
        {record.PhysicalSizeMode, record.GeometricSizeMode, record.GlobalSize, record.MinSize,
         record.Gradation, record.SizeModeFlag, "yes", record.NonManifold ? "no" : "yes"},
        maps);
    SetParam(session, "remove_nano_edges", "1");
    SetParam(session, "force_bad_surface_element_removal", "1");
    SetParam(session, "bad_surface_element_aspect_ratio", "8");
    SetParam(session, "respect_geometry", "1");
    SetParam(session, "respect_topology", "1");
    SetParam(session, "create_tag_on_collision", "1");
    SetParam(session, "CheckWellDefined", "8");
    SetParam(session, "tags", "respect");
    SetParam(session, "closed_geometry", ClosedGeometry(object, closedQuery));
    SetParam(session, "debug", "0");
    SetParam(session, "verbose", "3");

    // 6.-8. Compute and convert; the holders delete session, maps and creator in order.
    return ComputeAndConvert(session, result, object != nullptr ? object->m_HostBodyIndex : -1,
                             true, false, !GetFcxUnitConversion());
}

int RunFcxBodyMesherWithValues(CSurfaceData* object, CSurfaceData** result, bool closedQuery,
                               lattix_context_t* context, lattix_cad_t* cad, lattix_dcad_t* dcad,
                               std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                               std::vector<double>& vertexSizes,
                               std::vector<double>& faceFactorSizes, int physicalMode,
                               int geometricMode, double globalSize, double gradation,
                               double bodySize, double smallestLocalSize, double minSizeRatio,
                               bool sizeModeFlag, bool nonManifold) {
    FcxMesherRunParameters record;
    record.PhysicalSizeMode = physicalMode;
    record.GeometricSizeMode = geometricMode;
    record.GlobalSize = globalSize;
    record.Gradation = gradation;
    record.MinSize = bodySize;
    record.SmallestLocalSize = smallestLocalSize;
    record.MinSizeRatio = minSizeRatio;
    record.SizeModeFlag = sizeModeFlag;
    record.NonManifold = nonManifold;
    return RunFcxBodyMesher(object, result, closedQuery, context, cad, dcad, faceSizes, edgeSizes,
                            vertexSizes, faceFactorSizes, record);
}

int RunFcxBodyMesherParallel(CSurfaceData** result, lattix_context_t* context, lattix_cad_t* cad,
                             lattix_dcad_t* dcad, FcxSizeTable faceSizes, FcxSizeTable edgeSizes,
                             FcxSizeTable vertexSizes, int physicalMode, int geometricMode,
                             double globalSize, double gradation, double bodySize,
                             double smallestLocalSize, double minSizeRatio, bool sizeModeFlag) {
    if (context == nullptr || cad == nullptr || result == nullptr) return -1;
    double faceFactor = bodySize * minSizeRatio;
    const double minSize = RunMinimumSize(bodySize, smallestLocalSize, minSizeRatio);
    RunSizeMaps maps;
    if (physicalMode == 2) {
        maps.faceFactor =
            lattix_sizemap_new(cad, LATTIX_SIZEMAP_CAD_FACE_GEOMETRY,
                               AsFcxSizemapCallback(FcxConstantFaceFactorMapCallback), &faceFactor);
        maps.vertex = MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_VERTEX, FcxVertexSizeMapCallback,
                                     &vertexSizes);
        maps.edge =
            MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_EDGE, FcxEdgeSizeMapCallback, &edgeSizes);
        maps.face =
            MakeCadSizemap(cad, LATTIX_SIZEMAP_ISO_CAD_FACE, FcxFaceSizeMapCallback, &faceSizes);
    }
    SessionHolder holder{lattix_facetor_session_new(context)};
    lattix_facetor_session_t* session = holder.session;
    if (session == nullptr) return -1;
    if (dcad != nullptr) {
        lattix_facetor_data_set_dcad(session, dcad);
    } else {
        lattix_facetor_data_set_cad(session, cad);
    }
    SetCommonParams(
        session,
        {physicalMode, geometricMode, globalSize, minSize, gradation, sizeModeFlag, "no", "yes"},
        maps);
    SetParam(session, "closed_geometry", "no");
    SetParam(session, "debug", "0");
    SetParam(session, "verbose", "1");
    SetParam(session, "remove_nano_edges", "1");
    SetParam(session, "force_bad_surface_element_removal", "1");
    SetParam(session, "bad_surface_element_aspect_ratio", "100");
    SetParam(session, "tags", "ignore");
    SetParam(session, "respect_geometry", "1");
    SetParam(session, "respect_topology", "1");
    SetParam(session, "create_tag_on_collision", "1");
    SetParam(session, "CheckWellDefined", "8");
    // The descriptions are in millimetres like the serial road's, so the result is scaled only
    // while the host-call conversion is off.
    return ComputeAndConvert(session, result, -1, false, true, !GetFcxUnitConversion());
}

void COCCGeometry::ConvertFacetorResultToSurfaceData(CSurfaceData** result, lattix_mesh_t* mesh) {
    CSurfaceData* surface = *result;
    int vertexCount = 0, triangleCount = 0;
    lattix_mesh_get_vertex_count(mesh, &vertexCount);
    lattix_mesh_get_triangle_count(mesh, &triangleCount);
    surface->m_VertexArray.resize(static_cast<size_t>(std::max(vertexCount, 0)));
    for (int i = 1; i <= vertexCount; ++i) {
        double xyz[3] = {0, 0, 0};
        int tag = 0;
        lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        lattix_mesh_get_vertex_tag(mesh, i, &tag);
        auto* node = new CVertexData(xyz[0], xyz[1], xyz[2]);
        node->m_AttachData = tag;
        surface->m_VertexArray[static_cast<size_t>(i) - 1] = node;
    }
    surface->m_FaceArray.resize(static_cast<size_t>(std::max(triangleCount, 0)));
    for (int j = 1; j <= triangleCount; ++j) {
        int v[3] = {1, 1, 1};
        int tag = 0;
        lattix_mesh_get_triangle_vertices(mesh, j, v);
        lattix_mesh_get_triangle_tag(mesh, j, &tag);
        auto* face = new CTriangleData();
        for (int k = 0; k < 3; ++k) face->m_Vertex[k] = surface->m_VertexArray[v[k] - 1];
        const Vec3f& a = face->m_Vertex[0]->m_Position;
        const Vec3f& b = face->m_Vertex[1]->m_Position;
        const Vec3f& c = face->m_Vertex[2]->m_Position;
        CalculateTriangleNormal(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, face->m_Normal.x,
                                face->m_Normal.y, face->m_Normal.z);
        face->m_CadFaceTag = tag;
        if (surface->m_HostBodyIndex != -1) face->m_BodyIndex = surface->m_HostBodyIndex + 1;
        surface->m_FaceArray[static_cast<size_t>(j) - 1] = face;
    }
    surface->UpdateHashTable(nullptr);
}

int FcxMesherMessageCallback(lattix_message_t* message, void* log) {
    const char* description = nullptr;
    lattix_message_get_description(message, &description);
    const std::string text = description != nullptr ? description : "";

    std::lock_guard<std::mutex> lock(g_MessageMutex);
    if (log != nullptr) {
        std::fprintf(static_cast<FILE*>(log), "Facetor message : %s", text.c_str());
        std::fflush(static_cast<FILE*>(log));
    }
    // The token: the text before its first "%", leading "%" skipped.
    const size_t start = text.find_first_not_of('%');
    if (start == std::string::npos) return 0;
    const std::string token = text.substr(start, text.find('%', start) - start);
    if (token.empty()) return 0;

    static const char kProgress[] = "progress : ";
    if (token.compare(0, sizeof kProgress - 1, kProgress) == 0) {
        const int n = std::atoi(token.c_str() + sizeof kProgress - 1);
        const int current = GeometryProgressPercent % 100;
        for (int k = current; k < n; ++k) {
            if (!m_VANTOR_AUTO_MESH) Stepit(nullptr);
            ++GeometryProgressPercent;
        }
    }
    static const char kNotMeshed[] = "cannot be meshed";
    const size_t p = token.find(kNotMeshed);
    if (p != std::string::npos) {
        // The number is the word before the phrase.
        const std::string before = token.substr(0, p == 0 ? 0 : p - 1);
        const size_t blank = before.rfind(' ');
        const std::string word = blank == std::string::npos ? before : before.substr(blank + 1);
        FailedFaceIdList.Add(std::atoi(word.c_str()));
    }
    return 0;
}

int FcxInterruptCallback(int* interrupt, void* /*userData*/) {
    if (interrupt != nullptr) *interrupt = 0;
    return 0;
}

FILE* OpenFcxMesherLog() {
    const CString path = CLattixTools::GetLattixLogPath();
    if (path.IsEmpty()) return nullptr;
    // The product folder may not exist yet on a fresh machine.
    const std::filesystem::path file = win::NativePath(path.GetString());
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return std::fopen(file.c_str(), "w");
}

void CloseFcxMesherLog(FILE* log) {
    if (log != nullptr) std::fclose(log);
}

void HookFcxMesherCallbacks(lattix_context_t* context, FILE* log) {
    lattix_context_set_message_callback(context, FcxMesherMessageCallback, log);
    lattix_context_set_interrupt_callback(context, FcxInterruptCallback, nullptr);
}

int FcxRecordMessageCallback(lattix_message_t* message, void* record) {
    int number = 0;
    const char* description = nullptr;
    lattix_message_get_number(message, &number);
    lattix_message_get_description(message, &description);
    auto* messages = static_cast<FcxRecordedMessages*>(record);
    std::lock_guard<std::mutex> hold(messages->lock);
    messages->items.emplace_back(number, description != nullptr ? description : "");
    return 0;
}

void HookFcxRecordingCallbacks(lattix_context_t* context, FcxRecordedMessages* record) {
    lattix_context_set_message_callback(context, FcxRecordMessageCallback, record);
    lattix_context_set_interrupt_callback(context, FcxInterruptCallback, nullptr);
}

void ReplayFcxMessages(const FcxRecordedMessages& record, lattix_context_t* replay, FILE* log) {
    if (replay == nullptr) return;
    for (const auto& [number, text] : record.items) {
        lattix_message_t* message = lattix_message_new(replay, number, text.c_str(), nullptr);
        if (message == nullptr) continue;
        FcxMesherMessageCallback(message, log);
        lattix_message_delete(message);
    }
}

void RecordFaceWorkBounds(const CSurfaceData* object, int k, const FcxRecordedMessages& record) {
    const HostBodyEntityRecord* entities = fcx_cleanup::HostEntityRecordOf(object);
    std::lock_guard<std::mutex> hold(g_FaceWorkBoundsMutex);
    for (const auto& [number, text] : record.items) {
        FaceWorkBound bound;
        bound.object = k;
        if (number == kImprovementBoundedMessage) {
            bound.what = "its improvement reached its work bound; its mesh is kept, less improved";
        } else if (number == kFaceNotMeshedMessage &&
                   text.find("work bound") != std::string::npos) {
            // "<why>: Face <tag> cannot be meshed"
            bound.what = text.substr(0, text.rfind(": Face ")) + "; the face is left out";
            bound.leftOut = true;
        } else {
            continue;
        }
        const int tag = FaceTagIn(text);
        const int loaded = fcx_cleanup::LoadedFaceOf(entities, tag);
        bound.face = loaded != -1 ? loaded : tag;
        g_FaceWorkBounds.push_back(std::move(bound));
    }
}

std::vector<FaceWorkBound> FaceWorkBounds() {
    std::lock_guard<std::mutex> hold(g_FaceWorkBoundsMutex);
    return g_FaceWorkBounds;
}

void ClearFaceWorkBounds() {
    std::lock_guard<std::mutex> hold(g_FaceWorkBoundsMutex);
    g_FaceWorkBounds.clear();
}

bool CheckFacetorMemory(int largest, int64_t total) {
    bool isShort = largest > 10000000;
    if (!isShort && largest > 100000) isShort = ShortOfMemory(largest);
    if (!isShort) isShort = ShortOfMemory(total);
    return isShort;
}

bool CheckFcxBodyMemory(CComPtr<IForgeBody> body, double size, bool doubled) {
    LONG faceCount = 0;
    if (!body || body->GetFaceCount(&faceCount) != S_OK || faceCount <= 0) return false;
    std::vector<IForgeFace*> faces(static_cast<size_t>(faceCount), nullptr);
    body->GetFaces(faceCount, faces.data());
    // Host areas are square metres; the size is millimetres while the conversion is on.
    const double areaScale = GetFcxUnitConversion() ? 1e6 : 1.0;
    const double triangle = std::sqrt(3.0) * 0.25 * size * size;
    int largest = 0;
    int64_t total = 0;
    for (IForgeFace* face : faces) {
        double area = 0.0;
        if (face != nullptr) {
            face->GetArea(&area);
            face->Release();
        }
        const double count = std::trunc(std::max(area, 0.0) * areaScale / triangle);
        // Counts beyond an int stand for "too many" rather than wrapping round.
        const int n =
            count >= 2147483647.0 || !std::isfinite(count) ? 2147483647 : static_cast<int>(count);
        total += n;
        largest = std::max(largest, n);
    }
    if (doubled) largest = largest > 1073741823 ? 2147483647 : 2 * largest;
    return CheckFacetorMemory(largest, total);
}

const FcxSessionCalls& CurrentFcxSessionCalls() { return g_SessionCalls; }

std::mutex& FcxMesherMessageMutex() { return g_MessageMutex; }
