// One run of the CAD-surface mesher on the legacy meshing road: the process-wide working state
// of the run, the seam through which every CAD, discretisation and session call passes, and the
// common steps a legacy driver composes in order:
//   1 object preparation   2 log file      3 context and CAD   4 reset (and vertex pass)
//   5-9 faces, edges, extremities, required points, edge discretisations
//   10 session   11 parameters   12 size maps   13 compute   14 read-back   15 release.
// A driver holds a LegacyFacetorRunScope for the whole run: its destructor performs step 15 on
// every way out, exceptions included. A step that returns false has met a refused call, written
// one log line naming it, and the driver ends the run (the scope then releases everything).
//
// One run at a time per process, on the caller's thread; nothing is locked. Lengths are
// millimetres.
#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "lattix/context.h"
#include "lattix/facetor.h"
#include "lattix/mesh.h"
#include "mfc/Array.h"
#include "surfacemesh/internal/FcxSizeMaps.h"

class CSurfaceData;
struct LegacyObjectSlot;

/// \name Working state of the current run (empty between runs)
extern FILE* FacetorLogFile;  ///< the run's mesher log, or null
extern lattix_context_t* FacetorContext;
extern lattix_cad_t* FacetorCad;
extern lattix_dcad_t* FacetorDcad;  ///< only for runs with edge discretisations
extern lattix_facetor_session_t* FacetorSession;
/// Faces, edges and vertices described so far; an index is the entity's 1-based id (keys
/// compared as the same sub-shape, orientation ignored).
extern TopTools_IndexedMapOfShape FacetorFaceMap;
extern TopTools_IndexedMapOfShape FacetorEdgeMap;
extern TopTools_IndexedMapOfShape FacetorVertexMap;
/// Keep the surfaces and p-curves handed to the mesher as callback data alive until release.
extern std::vector<Handle(Geom_Surface)> FacetorSurfaceList;
extern std::vector<Handle(Geom2d_Curve)> FacetorPCurveList;
/// Size per face (per edge) id at entry id - 1. The size-map callbacks answer 0.0 for an id
/// outside the table, which the mesher ignores, so the global size applies there: the value
/// FacetorDefaultSize holds.
extern std::vector<double> FacetorFaceSizeTable;
extern std::vector<double> FacetorEdgeSizeTable;
extern double FacetorDefaultSize;

/// \name Callbacks handed to the mesher (all return 0)
/// User data: the face's Geom_Surface. Fills the outputs of the highest order asked for: all
/// three second derivatives given -> order 2, both first derivatives -> order 1, else the
/// point; outputs left null are not written.
int OCCSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                           double duu[3], double duv[3], double dvv[3], void* surface);
/// User data: the Geom2d_Curve of an edge on its face; each non-null output gets the value,
/// first or second derivative at t.
int OCCPCurveEvalCallback(double t, double uv[2], double dt[2], double dtt[2], void* curve);
/// Writes "Facetor message : <text>" to the open file (null: nothing).
int FacetorMessageLogCallback(lattix_message_t* message, void* file);

/// The memory test of a legacy run: CheckFacetorMemory, after setting the session parameter
/// "memory" to trunc(1.25 * largest) when largest lies in 100001..10000000. True when short.
bool CheckFacetorMemoryForSession(lattix_facetor_session_t* session, int largest, int64_t total);

/// \name Call seam
/// Sends a parameter through the current FcxSessionCalls.
int ForwardLegacySetParam(lattix_facetor_session_t* session, const char* name, const char* value);
/// Every creation and description call of the run goes through the current table, so that
/// tests can record the calls or refuse one. The defaults are the mesher's own functions.
struct LegacyFacetorCalls {
    lattix_context_t* (*ContextNew)() = lattix_context_new;
    lattix_cad_t* (*CadNew)(lattix_context_t*) = lattix_cad_new;
    lattix_dcad_t* (*DcadNew)(lattix_cad_t*) = lattix_dcad_new;
    lattix_facetor_session_t* (*SessionNew)(lattix_context_t*) = lattix_facetor_session_new;
    lattix_cad_face_t* (*FaceNew)(lattix_cad_t*, int, lattix_cad_surface_callback_t,
                                  void*) = lattix_cad_face_new;
    int (*FaceSetTag)(lattix_cad_face_t*, int) = lattix_cad_face_set_tag;
    int (*FaceSetUid)(lattix_cad_face_t*, int) = lattix_cad_face_set_uid;
    int (*FaceSetOrientation)(lattix_cad_face_t*, int) = lattix_cad_face_set_orientation;
    lattix_cad_edge_t* (*EdgeNew)(lattix_cad_face_t*, int, double, double,
                                  lattix_cad_curve_callback_t, void*) = lattix_cad_edge_new;
    int (*EdgeSetTag)(lattix_cad_edge_t*, int) = lattix_cad_edge_set_tag;
    int (*EdgeSetUid)(lattix_cad_edge_t*, int) = lattix_cad_edge_set_uid;
    int (*EdgeSetExtremities)(lattix_cad_edge_t*, int, int) = lattix_cad_edge_set_extremities;
    int (*EdgeSetExtremitiesTag)(lattix_cad_edge_t*, int,
                                 int) = lattix_cad_edge_set_extremities_tag;
    int (*VertexNew)(lattix_cad_t*, int, double, double, double) = lattix_cad_vertex_new;
    lattix_cad_point_t* (*PointNew)(lattix_cad_face_t*, int,
                                    const double[2]) = lattix_cad_point_new;
    int (*PointSetTag)(lattix_cad_point_t*, int) = lattix_cad_point_set_tag;
    int (*GetEdgeDiscretization)(lattix_dcad_t*, lattix_cad_edge_t*,
                                 lattix_dcad_edge_discretization_t**) =
        lattix_dcad_get_edge_discretization;
    int (*SetVertexCount)(lattix_dcad_edge_discretization_t*,
                          int) = lattix_dcad_edge_discretization_set_vertex_count;
    int (*SetVertexCoordinates)(lattix_dcad_edge_discretization_t*, int, double, const double[2],
                                const double[3]) =
        lattix_dcad_edge_discretization_set_vertex_coordinates;
    int (*SetDiscretizationProperty)(lattix_dcad_edge_discretization_t*,
                                     int) = lattix_dcad_edge_discretization_set_property;
    /// By default through the session seam (FcxSessionCalls), so that either seam records
    /// a run's parameters.
    int (*SetParam)(lattix_facetor_session_t*, const char*, const char*) = ForwardLegacySetParam;
};
/// The table in use.
const LegacyFacetorCalls& CurrentLegacyFacetorCalls();
/// Installs `calls` for its lifetime and restores the previous table on every way out.
class LegacyFacetorCallsScope {
public:
    explicit LegacyFacetorCallsScope(const LegacyFacetorCalls& calls);
    ~LegacyFacetorCallsScope();
    LegacyFacetorCallsScope(const LegacyFacetorCallsScope&) = delete;
    LegacyFacetorCallsScope& operator=(const LegacyFacetorCallsScope&) = delete;

private:
    LegacyFacetorCalls previous_;
};

/// \name The run
/// Step 15: deletes the session, the size maps, the CAD, the discrete CAD and the context,
/// closes the log, frees both size tables (each global null or empty afterwards), empties the
/// three maps and both handle lists. Safe on an empty state.
void ReleaseLegacyFacetorState();
/// Holds one run: releases the working state when it ends, however it ends.
class LegacyFacetorRunScope {
public:
    LegacyFacetorRunScope() = default;
    ~LegacyFacetorRunScope() { ReleaseLegacyFacetorState(); }
    LegacyFacetorRunScope(const LegacyFacetorRunScope&) = delete;
    LegacyFacetorRunScope& operator=(const LegacyFacetorRunScope&) = delete;
};

namespace legacy_internal {

/// Step 1: drops the mesh of objects[index] (the array keeps the object DeleteMeshData
/// returns; its display lists go to the next drawing pass's deletions) and sets state 1. An
/// index outside the array raises CInvalidArgException.
void PrepareLegacyObject(CArray<CSurfaceData*>& objects, int index);

/// Step 2. The older drivers log to "test.txt" in the exchange folder of `drive`, the newer
/// ones to the mesher log of the surface-meshing road. The file starts empty; FacetorLogFile
/// stays null when it cannot be opened (the run goes on without a log).
enum class LegacyLogKind { ExchangeFolder, MesherLog };
void OpenLegacyFacetorLog(LegacyLogKind kind, char drive);

/// Step 3: context with `messageCallback` (user data FacetorLogFile) and, with
/// `interruptCallback`, FcxInterruptCallback; the CAD; with `discreteCad`, the discrete CAD.
bool CreateLegacyFacetorContext(lattix_message_callback_t messageCallback, bool interruptCallback,
                                bool discreteCad);

/// Step 4: empties the maps and lists; with `vertexPass` adds the shape's vertices to
/// FacetorVertexMap in explorer order. Returns the number of vertex visits (0 without pass).
int ResetLegacyFacetorMaps(const TopoDS_Shape& shape, bool vertexPass);

/// A required point of step 8: its place on the face and its tag.
struct LegacyFacePoint {
    double u = 0.0, v = 0.0;
    int tag = 0;
};
/// One edge use of step 6 as a driver's discretisation rule sees it.
struct LegacyEdgeUse {
    int FaceId = 0;
    int Position = 0;  ///< the use's place (from 1) in its face's edge walk
    int EdgeId = 0;
    TopoDS_Edge Edge;
    Handle(Geom_Curve) Curve;        ///< null for an edge without a 3D curve
    double First = 0.0, Last = 0.0;  ///< the range on the face
};
/// What the driver asks of steps 5 to 9.
struct LegacyDescribeOptions {
    bool FaceUids = false;         ///< lattix_cad_face_set_uid with the face id
    bool EdgeUids = false;         ///< lattix_cad_edge_set_uid with the edge id
    bool ExtremityTags = false;    ///< lattix_cad_edge_set_extremities_tag after the ids
    bool DeclareVertices = false;  ///< lattix_cad_vertex_new for both ends first
    /// Step 8: the points of face id `faceId` in table order (none when empty).
    std::function<std::vector<LegacyFacePoint>(int faceId)> FacePoints;
    /// Step 9 (needs the discrete CAD): the size h of edge id `edgeId` for DivideEdgeByLength;
    /// no discretisations when empty.
    std::function<double(int edgeId)> EdgeSize;
    int PointCounterStart = 0;  ///< the vertex-visit count after a vertex pass, else 0
    /// Step 5: a face it answers true for keeps its id and its surface but gets no CAD face
    /// (nor edges, points or discretisations).
    std::function<bool(int faceId)> SkipFace;
    /// Step 9 by the driver's own rule (needs the discrete CAD; EdgeSize is then not used):
    /// true with the interior parameters, in order, when the use gets a discretisation.
    std::function<bool(const LegacyEdgeUse& use, std::vector<double>& interior)> EdgeParameters;
};
/// Steps 5 to 9 over the faces of `shape`.
bool DescribeLegacyShape(const TopoDS_Shape& shape, const LegacyDescribeOptions& options);

/// Step 7's rule. `visits` are (vertex id, squared distance from the edge's start point) in
/// visiting order; the ids for (first, last) parameter when exactly two were visited: the
/// nearer first, the second visited on a tie. False for any other count.
bool OrderEdgeExtremities(const std::vector<std::pair<int, double>>& visits, int& first, int& last);

/// Step 9: writes the discretisation of `edge`: `first`, the interior parameters in order,
/// `last`, each with the p-curve's (u, v) and the curve's point; property 1. False (logged with
/// the edge id) when a call is refused.
bool WriteLegacyEdgeDiscretization(lattix_dcad_t* dcad, lattix_cad_edge_t* edge, int edgeId,
                                   const Handle(Geom_Curve) & curve,
                                   const Handle(Geom2d_Curve) & pcurve, double first, double last,
                                   const std::vector<double>& interior);

/// Step 10: the session on the discrete CAD when there is one, else on the CAD.
bool OpenLegacyFacetorSession();

/// Step 11: "%d", "%f" or the text as given.
void SetLegacyFacetorParam(const char* name, const char* value);
void SetLegacyFacetorParam(const char* name, int value);
void SetLegacyFacetorParam(const char* name, double value);

/// Step 12, older form: FacetorFaceSizeTable and FacetorEdgeSizeTable attached through the
/// session's iso face and edge callbacks.
bool AttachLegacySizeCallbacks();
/// As AttachLegacySizeCallbacks, the face table alone.
bool AttachLegacyFaceSizeCallback();
/// Step 12, newer form: size maps of types 2 and 3 over the two tables made on FacetorCad
/// and attached to the session.
bool AttachLegacySizeMaps();
/// Step 12: a type-5 map over `factors` (kept alive by the caller until the run ends) made on
/// `support` (the session or the CAD, as the driver's Part says) and attached.
bool AttachLegacyFaceFactorMap(void* support, const FcxSizeTable* factors);

/// Step 13: the compute status.
int ComputeLegacyFacetorMesh();

/// Step 14, array form: the result's points, triangles and quadrangles with their tags, all
/// flags 0, into `out`'s arrays (its other members untouched). Empty when `mesh` is null.
void ReadLegacyFacetorArrays(lattix_mesh_t* mesh, LegacyObjectSlot& out);

/// Writes one log line (to the host's log) naming what ended the run.
void LogLegacyRunFailure(const char* call, const char* detail);

}  // namespace legacy_internal
