// One run of the CAD-surface mesher over a CAD description (FcxBodyCad.h): the run's values,
// its parameters by name, its size maps, its result as a surface object; the message and
// interrupt callbacks every mesher context of the surface-meshing road carries, with the mesher
// log, the progress counter and the list of faces the mesher could not mesh; and the memory
// tests the drivers make before a run.
//
// Lengths are in the mesher's length unit: millimetres while the host-call unit conversion is
// on (always, when the system runs); results come out in millimetres either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "forge/ForgeBody.h"
#include "geoweave/AssignTriangleSize.h"
#include "lattix/facetor.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"
#include "surfacemesh/internal/FcxSizeMaps.h"

class CSurfaceData;

/// The values of one mesher run.
struct FcxMesherRunParameters {
    int32_t PhysicalSizeMode = 0;   ///< 0 none, 1 global, 2 local
    int32_t GeometricSizeMode = 0;  ///< see "geometric_size_mode"
    double GlobalSize = 1.0;        ///< "global_physical_size"; the creator's default size
    double Gradation = 1.2;
    /// The body size on entry; the run's minimum size ("size_min") after the run.
    double MinSize = 0.1;
    double SmallestLocalSize = 0.1;  ///< upper bound of the minimum size
    double MinSizeRatio = -1.0;      ///< factor on the body size
    bool SizeModeFlag = false;
    bool NonManifold = false;       ///< "manifold_geometry" "no"
    SizeConstraintSet Constraints;  ///< read by CreateFcxSizeMapCreator
};

/// \name Process-wide state of the surface-meshing road
/// Face tags (host face ids) the mesher reported as not meshable, in report order; appended
/// by FcxMesherMessageCallback under its lock.
extern CArray<int> FailedFaceIdList;

/// \name Mesher runs
/// Meshes `cad` (or `dcad` with its fixed edge discretisations, when not null) with the
/// record's values and the four per-entity size tables (attached as size maps of types 5, 1,
/// 2, 3 in physical size mode 2 and geometric size mode 0) and the constraint set's generated
/// map. On success with at least one triangle, `*result` (a new surface when null; the
/// caller owns it) receives the mesh in millimetres with the object's host body index.
/// `record.MinSize` is replaced by the run's minimum size. Returns the compute status (0 or
/// 1 is success), or after success the status of getting or giving back the mesh; -1 for a
/// null context or CAD (nothing is run).
int RunFcxBodyMesher(CSurfaceData* object, CSurfaceData** result, bool closedQuery,
                     lattix_context_t* context, lattix_cad_t* cad, lattix_dcad_t* dcad,
                     std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                     std::vector<double>& vertexSizes, std::vector<double>& faceFactorSizes,
                     FcxMesherRunParameters& record);
/// RunFcxBodyMesher with the values one by one and no constraints.
int RunFcxBodyMesherWithValues(CSurfaceData* object, CSurfaceData** result, bool closedQuery,
                               lattix_context_t* context, lattix_cad_t* cad, lattix_dcad_t* dcad,
                               std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                               std::vector<double>& vertexSizes,
                               std::vector<double>& faceFactorSizes, int physicalMode,
                               int geometricMode, double globalSize, double gradation,
                               double bodySize, double smallestLocalSize, double minSizeRatio,
                               bool sizeModeFlag, bool nonManifold);
/// The variant of a parallel body worker: tables as views (an empty view makes no map), a
/// face-factor map answering bodySize * minSizeRatio for every face, no creator, no host body
/// index; a mesh without triangles still gives an (empty) result. Same statuses.
int RunFcxBodyMesherParallel(CSurfaceData** result, lattix_context_t* context, lattix_cad_t* cad,
                             lattix_dcad_t* dcad, FcxSizeTable faceSizes, FcxSizeTable edgeSizes,
                             FcxSizeTable vertexSizes, int physicalMode, int geometricMode,
                             double globalSize, double gradation, double bodySize,
                             double smallestLocalSize, double minSizeRatio, bool sizeModeFlag);

/// \name Callbacks of every mesher context
/// Writes "Facetor message : <text>" to the log (the open FILE*, may be null), advances
/// GeometryProgressPercent to a "progress : n%" message's n (modulo 100) with one progress
/// step per unit, and appends the face number of "... Face n cannot be meshed" to
/// FailedFaceIdList; all under one process-wide lock. Returns 0.
int FcxMesherMessageCallback(lattix_message_t* message, void* log);
/// Never interrupts: writes 0. Returns 0.
int FcxInterruptCallback(int* interrupt, void* userData);
/// Opens the mesher log (CLattixTools::GetLattixLogPath) emptied ("w"), making its folder
/// when missing; null when it cannot be opened. The caller closes it with CloseFcxMesherLog.
FILE* OpenFcxMesherLog();
void CloseFcxMesherLog(FILE* log);
/// Hooks the two callbacks on the context, with `log` as the message callback's user data.
void HookFcxMesherCallbacks(lattix_context_t* context, FILE* log);

/// The messages mesher contexts sent while their runs went side by side with others, kept to
/// be handed to FcxMesherMessageCallback later in a fixed order, so that the log, the progress
/// and the failed faces do not depend on which run ended first.
struct FcxRecordedMessages {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> items;  ///< number, description
};
/// A message callback that appends the message to the FcxRecordedMessages `record` (under
/// its lock: a context may send from several threads). Returns 0.
int FcxRecordMessageCallback(lattix_message_t* message, void* record);
/// Hooks FcxRecordMessageCallback with `record`, and FcxInterruptCallback, on the context.
void HookFcxRecordingCallbacks(lattix_context_t* context, FcxRecordedMessages* record);
/// Hands the recorded messages, in the order they were recorded, to FcxMesherMessageCallback
/// with `log`; `replay` is a context to carry them (nothing is handed on without one).
void ReplayFcxMessages(const FcxRecordedMessages& record, lattix_context_t* replay, FILE* log);
/// Keeps, for FaceWorkBounds, each face of the recorded messages of the run of `object` (at
/// index `k` of the request) that reached a work bound: a face left out because its refinement
/// reached its bound, or one whose improvement stopped at its bound.
void RecordFaceWorkBounds(const CSurfaceData* object, int k, const FcxRecordedMessages& record);

/// \name Memory tests (true when memory is short)
/// `largest` and `total` are estimates in kilobytes of the largest face's and the whole
/// body's mesh; the available physical memory is read as a 64-bit count.
bool CheckFacetorMemory(int largest, int64_t total);
/// Estimates triangles of side `size` per host face (host areas converted into the size's
/// unit) and asks CheckFacetorMemory; `doubled` doubles the largest. False for a null body or
/// one without faces. Releases the body.
bool CheckFcxBodyMemory(CComPtr<IForgeBody> body, double size, bool doubled);

/// \name Session calls
/// Where a run sends its parameters, its size maps and its compute. Tests put recorders in
/// between with FcxSessionCallsScope (a compute stand-in may deliver messages through the
/// session's context before answering); every run reads the current table.
struct FcxSessionCalls {
    int (*SetParam)(lattix_facetor_session_t*, const char*, const char*) = lattix_facetor_set_param;
    int (*SetSizemap)(lattix_facetor_session_t*,
                      lattix_sizemap_t*) = lattix_facetor_data_set_sizemap;
    /// The per-face and per-edge size callbacks the legacy drivers attach.
    int (*SetSizemapIsoCadFace)(lattix_facetor_session_t*, lattix_sizemap_cad_face_callback_t,
                                void*) = lattix_facetor_data_set_sizemap_iso_cad_face;
    int (*SetSizemapIsoCadEdge)(lattix_facetor_session_t*, lattix_sizemap_cad_edge_callback_t,
                                void*) = lattix_facetor_data_set_sizemap_iso_cad_edge;
    /// The older attaching call (the legacy drivers' face-factor maps).
    int (*SetSessionSizemap)(lattix_facetor_session_t*,
                             lattix_sizemap_t*) = lattix_facetor_set_sizemap;
    int (*Compute)(lattix_facetor_session_t*) = lattix_facetor_compute_mesh;
};
/// Installs `calls` for its lifetime and puts the previous table back on every way out. Not
/// for use while a run is going on.
class FcxSessionCallsScope {
public:
    explicit FcxSessionCallsScope(const FcxSessionCalls& calls);
    ~FcxSessionCallsScope();
    FcxSessionCallsScope(const FcxSessionCallsScope&) = delete;
    FcxSessionCallsScope& operator=(const FcxSessionCallsScope&) = delete;

private:
    FcxSessionCalls previous_;
};

/// \name Shared with the channel stages' mesher drivers
/// The session calls a run sends through now (the table FcxSessionCallsScope installed).
const FcxSessionCalls& CurrentFcxSessionCalls();
/// The lock of FcxMesherMessageCallback: every message callback that writes a mesher log or
/// appends to FailedFaceIdList takes it.
std::mutex& FcxMesherMessageMutex();
