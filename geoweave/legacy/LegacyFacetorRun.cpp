// The working state of a legacy mesher run, its release, the callbacks and the run's steps
// around the CAD description: object preparation, log, context, session, parameters, size
// maps, compute and the array read-back.
#include "legacy/internal/LegacyFacetorRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "geoweave/CADFileExchange.h"
#include "lattix/message.h"
#include "lattix/sizemap.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

// Holds one mesher run at a time in file-wide globals, which the step functions fill and
// ReleaseLegacyFacetorState empties. A run opens the log, makes the context and CAD, opens a
// session on them, sets parameters, attaches sizes, computes and reads the mesh into arrays. Each
// step relies on the globals left by the earlier ones. Steps that can be refused log the call and
// return false, leaving what was already made for the release. Mesher calls go partly through
// replaceable tables: g_Calls here and the one CurrentFcxSessionCalls returns.
FILE* FacetorLogFile = nullptr;
lattix_context_t* FacetorContext = nullptr;
lattix_cad_t* FacetorCad = nullptr;
lattix_dcad_t* FacetorDcad = nullptr;
lattix_facetor_session_t* FacetorSession = nullptr;
TopTools_IndexedMapOfShape FacetorFaceMap;
TopTools_IndexedMapOfShape FacetorEdgeMap;
TopTools_IndexedMapOfShape FacetorVertexMap;
std::vector<Handle(Geom_Surface)> FacetorSurfaceList;
std::vector<Handle(Geom2d_Curve)> FacetorPCurveList;
std::vector<double> FacetorFaceSizeTable;
std::vector<double> FacetorEdgeSizeTable;
double FacetorDefaultSize = 0.0;

namespace {

// Replaced for a while by LegacyFacetorCallsScope; the creation calls and SetParam go through it.
LegacyFacetorCalls g_Calls;

// Size maps of the run, deleted at release; the table views the callbacks read.
std::vector<lattix_sizemap_t*> g_SizeMaps;
// The mesher is handed the addresses of these two views, so they live at file scope and must keep
// their contents until the compute is over.
FcxSizeTable g_FaceSizeView;
FcxSizeTable g_EdgeSizeView;

// The narrow path of a wide file name.
std::string NarrowPath(const CString& path) { return win::NativePath(path.GetString()); }

// Keeps a made size map for release; false (logged) when the mesher refused it.
bool KeepSizeMap(lattix_sizemap_t* map, const char* what) {
    if (map == nullptr) {
        legacy_internal::LogLegacyRunFailure("lattix_sizemap_new", what);
        return false;
    }
    // Only a made map is added, so after a true result g_SizeMaps.back() is that map.
    g_SizeMaps.push_back(map);
    return true;
}

}  // namespace

// Picks the cheapest evaluation that covers the request: D2 when all three second derivatives are
// wanted, D1 when both first ones are, otherwise the point alone. An incomplete set of second
// derivatives counts as not asked for, and its outputs stay unwritten. The user pointer is cast
// without a check, so it must have been passed as a Geom_Surface pointer.
int OCCSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                           double duu[3], double duv[3], double dvv[3], void* surface) {
    const auto* s = static_cast<const Geom_Surface*>(surface);
    gp_Pnt p;
    gp_Vec d1u, d1v, d2u, d2v, d2uv;
    auto put = [](double* out, const gp_XYZ& value) {
        if (out == nullptr) return;
        out[0] = value.X();
        out[1] = value.Y();
        out[2] = value.Z();
    };
    if (duu != nullptr && duv != nullptr && dvv != nullptr) {
        // Open CASCADE returns the mixed derivative last, after d2v, while the mesher's outputs
        // have it in the middle. Keep the pairing below when changing either list.
        s->D2(uv[0], uv[1], p, d1u, d1v, d2u, d2v, d2uv);
        put(duu, d2u.XYZ());
        put(duv, d2uv.XYZ());
        put(dvv, d2v.XYZ());
        put(du, d1u.XYZ());
        put(dv, d1v.XYZ());
        put(xyz, p.XYZ());
    } else if (du != nullptr && dv != nullptr) {
        s->D1(uv[0], uv[1], p, d1u, d1v);
        put(du, d1u.XYZ());
        put(dv, d1v.XYZ());
        put(xyz, p.XYZ());
    } else if (xyz != nullptr) {
        put(xyz, s->Value(uv[0], uv[1]).XYZ());
    }
    return 0;
}

int OCCPCurveEvalCallback(double t, double uv[2], double dt[2], double dtt[2], void* curve) {
    // The channel stages hand the mesher the same kind of p-curve.
    return CadMesherPCurveCallback(t, uv, dt, dtt, curve);
}

int FacetorMessageLogCallback(lattix_message_t* message, void* file) {
    // Without an open log, messages are dropped and the run goes on.
    if (file == nullptr) return 0;
    const char* text = nullptr;
    lattix_message_get_description(message, &text);
    std::fprintf(static_cast<FILE*>(file), "Facetor message : %s\n", text != nullptr ? text : "");
    return 0;
}

// The memory parameter is raised only for a largest value from 100001 to 10000000; outside that
// range the session keeps its setting. 100001 gives 125001.25, cut to 125001, and the upper end
// gives 12500000, which still fits an int. The verdict comes from CheckFacetorMemory in either
// case.
bool CheckFacetorMemoryForSession(lattix_facetor_session_t* session, int largest, int64_t total) {
    if (largest >= 100001 && largest <= 10000000) {
        const int request = static_cast<int>(std::trunc(1.25 * largest));
        const std::string text = std::to_string(request);
        g_Calls.SetParam(session, "memory", text.c_str());
    }
    return CheckFacetorMemory(largest, total);
}

// Asks for the current table on each call, so it follows whichever table is in force at that
// moment.
int ForwardLegacySetParam(lattix_facetor_session_t* session, const char* name, const char* value) {
    return CurrentFcxSessionCalls().SetParam(session, name, value);
}

const LegacyFacetorCalls& CurrentLegacyFacetorCalls() { return g_Calls; }

// The given table stays in force until the destructor puts the previous one back, so nested scopes
// must end in the reverse order of their opening.
LegacyFacetorCallsScope::LegacyFacetorCallsScope(const LegacyFacetorCalls& calls)
    : previous_(g_Calls) {
    g_Calls = calls;
}

LegacyFacetorCallsScope::~LegacyFacetorCallsScope() { g_Calls = previous_; }

// Users go before what they use: the session before the size maps and CAD attached to it, and the
// context after them. Each handle is nulled at once, so that no later step picks up a deleted one.
// FacetorDefaultSize keeps its value.
void ReleaseLegacyFacetorState() {
    lattix_facetor_session_delete(FacetorSession);
    FacetorSession = nullptr;
    for (lattix_sizemap_t* map : g_SizeMaps) lattix_sizemap_delete(map);
    g_SizeMaps.clear();
    lattix_cad_delete(FacetorCad);
    FacetorCad = nullptr;
    lattix_dcad_delete(FacetorDcad);
    FacetorDcad = nullptr;
    lattix_context_delete(FacetorContext);
    FacetorContext = nullptr;
    // The context was given this file for its message callback, so the file is closed only after
    // the context is gone.
    if (FacetorLogFile != nullptr) std::fclose(FacetorLogFile);
    FacetorLogFile = nullptr;
    // Assigning a new vector gives up the old storage, which clear() would keep.
    FacetorFaceSizeTable = std::vector<double>();
    FacetorEdgeSizeTable = std::vector<double>();
    // Reset along with the tables, so that no view still describes the sizes of an ended run.
    g_FaceSizeView = FcxSizeTable();
    g_EdgeSizeView = FcxSizeTable();
    FacetorFaceMap.Clear();
    FacetorEdgeMap.Clear();
    FacetorVertexMap.Clear();
    FacetorSurfaceList.clear();
    FacetorPCurveList.clear();
}

namespace legacy_internal {

// Only writes the line, for example "Legacy surface mesher: lattix_sizemap_new refused (edge
// sizes); the run is ended". Stopping is up to the caller, and the release is a separate call.
void LogLegacyRunFailure(const char* call, const char* detail) {
    std::string line = std::string("Legacy surface mesher: ") + call + " refused";
    if (detail != nullptr && *detail != '\0') line += std::string(" (") + detail + ")";
    line += "; the run is ended";
    WriteLogToFCPFromView(CString(line.c_str()));
}

void PrepareLegacyObject(CArray<CSurfaceData*>& objects, int index) {
    CSurfaceData*& object = objects[index];
    // The slot takes whatever DeleteMeshData returns, and a null result ends the preparation.
    object = m_DataSurfaceTool.DeleteMeshData(object);
    if (object == nullptr) return;
    for (uint32_t& list : object->m_DisplayList) {
        // Zero means no list. The others are queued for later deletion rather than deleted here,
        // and zeroing the entry keeps the same list from being queued twice.
        if (list == 0) continue;
        m_next_run_to_delete.Add(list);
        list = 0;
    }
    object->m_State = CSurfaceData::kCadNotMeshed;
}

// Call this before CreateLegacyFacetorContext, which hands the file pointer on as it stands then.
// The drive matters only for the kinds other than MesherLog.
void OpenLegacyFacetorLog(LegacyLogKind kind, char drive) {
    if (FacetorLogFile != nullptr) std::fclose(FacetorLogFile);
    FacetorLogFile = nullptr;
    if (kind == LegacyLogKind::MesherLog) {
        FacetorLogFile = OpenFcxMesherLog();
        return;
    }
    const CString path = CCADFileExchange::ExchangeFilePath(drive, L"test.txt");
    // An empty path or a failed open leaves the log null, which the message callback accepts. Mode
    // "w" discards the text of an earlier run.
    if (!path.IsEmpty()) FacetorLogFile = std::fopen(NarrowPath(path).c_str(), "w");
}

// Overwrites the global handles without deleting them, so an earlier run must have been released
// first. After a false result the handles made so far remain set for ReleaseLegacyFacetorState.
bool CreateLegacyFacetorContext(lattix_message_callback_t messageCallback, bool interruptCallback,
                                bool discreteCad) {
    FacetorContext = g_Calls.ContextNew();
    if (FacetorContext == nullptr) {
        LogLegacyRunFailure("lattix_context_new", nullptr);
        return false;
    }
    lattix_context_set_message_callback(FacetorContext, messageCallback, FacetorLogFile);
    if (interruptCallback)
        lattix_context_set_interrupt_callback(FacetorContext, FcxInterruptCallback, nullptr);
    FacetorCad = g_Calls.CadNew(FacetorContext);
    if (FacetorCad == nullptr) {
        LogLegacyRunFailure("lattix_cad_new", nullptr);
        return false;
    }
    // FacetorDcad then stays as it was, normally null, and that is how OpenLegacyFacetorSession
    // knows to use the plain CAD.
    if (!discreteCad) return true;
    FacetorDcad = g_Calls.DcadNew(FacetorCad);
    if (FacetorDcad == nullptr) {
        LogLegacyRunFailure("lattix_dcad_new", nullptr);
        return false;
    }
    return true;
}

bool OpenLegacyFacetorSession() {
    FacetorSession = g_Calls.SessionNew(FacetorContext);
    if (FacetorSession == nullptr) {
        LogLegacyRunFailure("lattix_facetor_session_new", nullptr);
        return false;
    }
    // A discrete CAD takes precedence over the plain one it was made from; the session is given
    // just one of them.
    const int status = FacetorDcad != nullptr
                           ? lattix_facetor_data_set_dcad(FacetorSession, FacetorDcad)
                           : lattix_facetor_data_set_cad(FacetorSession, FacetorCad);
    if (status != 0) {
        LogLegacyRunFailure(
            FacetorDcad != nullptr ? "lattix_facetor_data_set_dcad" : "lattix_facetor_data_set_cad",
            nullptr);
        return false;
    }
    // From here on parameters and sizes can be set, as those calls need FacetorSession.
    return true;
}

// The mesher takes values as text, so the two number overloads format theirs and end up here.
void SetLegacyFacetorParam(const char* name, const char* value) {
    g_Calls.SetParam(FacetorSession, name, value);
}

void SetLegacyFacetorParam(const char* name, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    SetLegacyFacetorParam(name, text);
}

void SetLegacyFacetorParam(const char* name, double value) {
    // "%f" of a huge value runs to hundreds of digits: room for any double.
    char text[400];
    // Always six decimals: 0.25 is sent as "0.250000", and finer digits are rounded away.
    std::snprintf(text, sizeof text, "%f", value);
    SetLegacyFacetorParam(name, text);
}

// Fill FacetorFaceSizeTable and FacetorEdgeSizeTable beforehand, since the views are made from
// what they hold now, and leave them unchanged until the compute is done. The callbacks are set
// directly on the session, without size map objects.
bool AttachLegacySizeCallbacks() {
    g_FaceSizeView = MakeFcxSizeTable(FacetorFaceSizeTable);
    g_EdgeSizeView = MakeFcxSizeTable(FacetorEdgeSizeTable);
    if (CurrentFcxSessionCalls().SetSizemapIsoCadFace(FacetorSession, FcxFaceSizeMapCallback,
                                                      &g_FaceSizeView) != 0) {
        LogLegacyRunFailure("lattix_facetor_data_set_sizemap_iso_cad_face", nullptr);
        return false;
    }
    if (CurrentFcxSessionCalls().SetSizemapIsoCadEdge(FacetorSession, FcxEdgeSizeMapCallback,
                                                      &g_EdgeSizeView) != 0) {
        LogLegacyRunFailure("lattix_facetor_data_set_sizemap_iso_cad_edge", nullptr);
        return false;
    }
    return true;
}

// For runs with face sizes only; the edge view and the session's edge callback are left alone.
bool AttachLegacyFaceSizeCallback() {
    g_FaceSizeView = MakeFcxSizeTable(FacetorFaceSizeTable);
    if (CurrentFcxSessionCalls().SetSizemapIsoCadFace(FacetorSession, FcxFaceSizeMapCallback,
                                                      &g_FaceSizeView) != 0) {
        LogLegacyRunFailure("lattix_facetor_data_set_sizemap_iso_cad_face", nullptr);
        return false;
    }
    return true;
}

// Delivers the same two tables as AttachLegacySizeCallbacks, but through size map objects tied to
// FacetorCad, which must exist by now. The maps belong to g_SizeMaps and are deleted at release.
bool AttachLegacySizeMaps() {
    g_FaceSizeView = MakeFcxSizeTable(FacetorFaceSizeTable);
    g_EdgeSizeView = MakeFcxSizeTable(FacetorEdgeSizeTable);
    // The edge and face callbacks have parameter lists of their own, while lattix_sizemap_new
    // takes one general pointer type. The cast switches off the compiler's check, so the map kind
    // passed below must match the callback's real signature.
    auto* edgeCallback = reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(FcxEdgeSizeMapCallback));
    auto* faceCallback = reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(FcxFaceSizeMapCallback));
    if (!KeepSizeMap(lattix_sizemap_new(FacetorCad, LATTIX_SIZEMAP_ISO_CAD_EDGE, edgeCallback,
                                        &g_EdgeSizeView),
                     "edge sizes"))
        return false;
    // Taken before the face map is added, because back() then changes.
    lattix_sizemap_t* edges = g_SizeMaps.back();
    if (!KeepSizeMap(lattix_sizemap_new(FacetorCad, LATTIX_SIZEMAP_ISO_CAD_FACE, faceCallback,
                                        &g_FaceSizeView),
                     "face sizes"))
        return false;
    lattix_sizemap_t* faces = g_SizeMaps.back();
    // The face map is not attached once the edge map has been refused.
    if (CurrentFcxSessionCalls().SetSizemap(FacetorSession, edges) != 0 ||
        CurrentFcxSessionCalls().SetSizemap(FacetorSession, faces) != 0) {
        LogLegacyRunFailure("lattix_facetor_data_set_sizemap", nullptr);
        return false;
    }
    return true;
}

// The mesher keeps the address of the caller's factor table, so that table must outlive the
// compute; the const_cast only makes it fit the untyped argument. Unlike the size maps above, this
// one is tied to the given support and attached with SetSessionSizemap.
bool AttachLegacyFaceFactorMap(void* support, const FcxSizeTable* factors) {
    auto* callback = reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(FcxFaceSizeFactorMapCallback));
    if (!KeepSizeMap(lattix_sizemap_new(support, LATTIX_SIZEMAP_CAD_FACE_GEOMETRY, callback,
                                        const_cast<FcxSizeTable*>(factors)),
                     "face factors"))
        return false;
    if (CurrentFcxSessionCalls().SetSessionSizemap(FacetorSession, g_SizeMaps.back()) != 0) {
        LogLegacyRunFailure("lattix_facetor_set_sizemap", nullptr);
        return false;
    }
    return true;
}

// Passes the mesher's status back unchanged and logs nothing, so the caller must test it.
int ComputeLegacyFacetorMesh() { return CurrentFcxSessionCalls().Compute(FacetorSession); }

// A null mesh gives zero counts and empty arrays, and a negative count is treated as 0. Old
// contents of the slot are overwritten, with all flags back at 0. Only the place of an entry
// shifts to counting from 0; the point numbers stored inside triangles and quadrangles stay as the
// mesher gave them, which CheckTriangleCorners relies on.
void ReadLegacyFacetorArrays(lattix_mesh_t* mesh, LegacyObjectSlot& out) {
    int points = 0, triangles = 0, quadrangles = 0;
    if (mesh != nullptr) {
        lattix_mesh_get_vertex_count(mesh, &points);
        lattix_mesh_get_triangle_count(mesh, &triangles);
        lattix_mesh_get_quadrangle_count(mesh, &quadrangles);
    }
    out.PointCount = std::max(points, 0);
    out.TriangleCount = std::max(triangles, 0);
    out.QuadrangleCount = std::max(quadrangles, 0);
    // Sized before the loops, because the mesher writes straight into these vectors.
    out.Points.assign(3 * static_cast<size_t>(out.PointCount), 0.0);
    out.PointFlags.assign(static_cast<size_t>(out.PointCount), 0);
    out.Triangles.assign(3 * static_cast<size_t>(out.TriangleCount), 0);
    out.TriangleTags.assign(static_cast<size_t>(out.TriangleCount), 0);
    out.FaceFlags.assign(static_cast<size_t>(out.TriangleCount), 0);
    out.Quadrangles.assign(4 * static_cast<size_t>(out.QuadrangleCount), 0);
    out.QuadrangleTags.assign(static_cast<size_t>(out.QuadrangleCount), 0);
    out.QuadrangleFlags.assign(static_cast<size_t>(out.QuadrangleCount), 0);
    for (int i = 1; i <= out.PointCount; ++i)
        lattix_mesh_get_vertex_coordinates(mesh, i, &out.Points[3 * (static_cast<size_t>(i) - 1)]);
    for (int i = 1; i <= out.TriangleCount; ++i) {
        // Triangle 2 has k = 1 and fills Triangles[3] to Triangles[5] and TriangleTags[1].
        const size_t k = static_cast<size_t>(i) - 1;
        lattix_mesh_get_triangle_vertices(mesh, i, &out.Triangles[3 * k]);
        lattix_mesh_get_triangle_tag(mesh, i, &out.TriangleTags[k]);
    }
    for (int i = 1; i <= out.QuadrangleCount; ++i) {
        // Four corners each, so quadrangle 2 fills Quadrangles[4] to Quadrangles[7].
        const size_t k = static_cast<size_t>(i) - 1;
        lattix_mesh_get_quadrangle_vertices(mesh, i, &out.Quadrangles[4 * k]);
        lattix_mesh_get_quadrangle_tag(mesh, i, &out.QuadrangleTags[k]);
    }
}

}  // namespace legacy_internal
