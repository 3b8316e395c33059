// The legacy meshing of host-CAD bodies: the CAD description of one body (all its faces with
// their required points, or a given list of faces) whose p-curves ask the face directly, the
// compute step of one object's run, and the memory request of a run.
//
// Millimetres throughout: sizes go to the mesher as they are and the host is reached through
// the host-call wrappers, whose conversion is always on, so no result is scaled afterwards.
// Entities without an id are numbered as the host-body road does (surfacemesh/internal/
// FcxBodyCad.h): from one above the largest id of their kind on the body.
#pragma once

#include "lattix/cad.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"
#include "surfacemesh/internal/FcxBodyCad.h"

class CSurfaceData;

/// The description of every face of `body` on `context`, with the required points of the
/// size assignments (point records of object bodyId - 1 on the face, kind 2: point id = the
/// body's point base + running count, tag = the record's index in the table). 0 with `*cad`
/// stored; -1 without an active part document; -5 for a null context or CAD pointer, a
/// failed allocation, a null object from the library or a walk that meets more faces or edge
/// uses than it counted; else the first failing library status. An ended build stores no CAD
/// (what it made is deleted; the arrays stay with the context). Releases the body.
int BuildFcxBodyCad(CComPtr<IForgeBody> body, lattix_context_t* context, lattix_cad_t** cad);
/// As BuildFcxBodyCad over the listed faces of `body` in list order, without required points
/// (the arrays are still sized over the whole body).
int BuildFcxFaceListCad(CComPtr<IForgeBody> body, const CArray<CComPtr<IForgeFace>>& faces,
                        lattix_context_t* context, lattix_cad_t** cad);

/// (u, v) of the record's edge point at t, asked of the record's face. Null uv: 0 at once;
/// -1 when the curve or the face query fails. The derivatives are not written.
int FcxDirectPCurveEvalCallback(double t, double uv[2], double* d1, double* d2, void* record);

/// One mesher run over `cad` for objects[index]: size maps over FacetorFaceSizeTable and
/// FacetorEdgeSizeTable in physical mode 2, the session and its parameters, the compute and,
/// with a result, the mesh into the object (state 2). The session, the size maps and both
/// tables are released on every way out. Returns the compute status, the status of the call
/// that ended the step early, or -1 for an index outside `objects` or a null context or CAD.
/// `dcad` is not read.
int ComputeFcxBodyMesh(CArray<CSurfaceData*>& objects, int index, lattix_context_t* context,
                       lattix_cad_t* cad, lattix_dcad_t* dcad, int physicalMode, int geometricMode,
                       double size, double gradation, int memoryRequest, bool memoryShort,
                       double sizeMinBound1, double sizeMinBound2);

namespace legacy_internal {

/// The "memory" request for a largest face estimate: trunc(1.25 x largest) from 100001 to
/// 10000000, else the estimate itself, never below 100000.
int FcxBodyMemoryRequest(int largest);

/// What AddFcxBodyEdgeUse made, for a caller that goes on to discretise the use.
struct FcxBodyEdgeUse {
    lattix_cad_edge_t* Edge = nullptr;  ///< set as soon as the library makes it
    LONG Id = 0;
    double TMin = 0, TMax = 0;  ///< the mesher's range, reversed with the curve sense
};
/// One use of `edge` on `mface` (the host face `face`, reversed when `faceReversed`) into
/// `record`: range (reversed with the curve sense), p-curve `pcurve` and 3D curve callbacks,
/// tag, orientation, extremities (property 16 without both vertices). 0, -5 for a null edge
/// from the library, else the failing status. `made` (when not null) receives the edge use.
int AddFcxBodyEdgeUse(lattix_cad_face_t* mface, IForgeFace* face, bool faceReversed,
                      IForgeEdge* edge, FcxEdgeEvalRecord& record, FcxEntityIdCounters& ids,
                      lattix_cad_curve_callback_t pcurve = FcxDirectPCurveEvalCallback,
                      FcxBodyEdgeUse* made = nullptr);

}  // namespace legacy_internal
