// What the CAD-surface mesher is told about one host body: faces evaluated through the host's
// surface; a mesher edge for each face's use of a host edge, with its p-curve and space curve;
// vertices at the edge ends; points a face must keep; tags; and a discrete CAD object where
// some edges' nodes are fixed beforehand. The mesher sees millimetres only: the builders and the
// callbacks reach the host through the host-call wrappers (HostCadCalls.h), whose conversion is
// always on.
//
// Numbering: a mesher face, edge or vertex takes the host entity's id (under ForgeEntityKey);
// an entity without one is numbered by the build, from one above the largest id its kind
// already has on the body. Both uses of a host edge share its id and tag. Required
// point k (1, 2, ... over the whole build) gets the number V + k (V: the body's vertex count)
// and the tag k. Size tables: face sizes by face id - 1, edge sizes by edge id - 1, vertex
// sizes by mesher vertex number - 1; an id outside a table finds no size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "forge/ForgeBody.h"
#include "forge/ForgeCurve.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeSurface.h"
#include "geoweave/FacetorRestrictPt.h"
#include "lattix/cad.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"

struct ANNTree;

class CSurfaceData;
using DiscreteCad = lattix_dcad_t;

/// \name Evaluation records hung on the mesher context
/// One per face: the face's surface; the user data of the face's surface callback.
struct FcxSurfaceSlot {
    CComPtr<IForgeSurface> Surface;
    /// A bare plane: its second derivatives are zero, and are not asked of the host.
    bool Plane = false;
    /// A bare cylinder, cone, sphere or torus: the host evaluates it in closed form, so that
    /// its second derivatives come in one request, (2, 2), rather than three of total order 2.
    bool ClosedForm = false;
};
/// One per edge use; the user data of both callbacks of its mesher edge.
struct FcxEdgeEvalRecord {
    CComPtr<IForgeFace> Face;
    CComPtr<IForgeEdge> Edge;
    CComPtr<IForgeCurve> Curve;  ///< the edge's curve
    /// The face's surface kind is refused by the five-value point query, so the p-curve goes
    /// straight to its fallback.
    uint8_t FaceKindFlag = 0;
    /// The edge runs against its curve: the mesher parameter t stands for the curve's -t.
    bool Reversed = false;
    /// The p-curve asks the host for the edge's own parameter curve on the face first. Set for
    /// curved faces: an edge point projected onto one lands off it by the model's tolerances,
    /// past the face's range near its ends, and can fold the edge's image there (and each
    /// projection is a search). On a plane the projection is the point's own place, exact
    /// for the edge's nodes, which lie on its 3D curve.
    bool FileCurve = false;
};
/// The arrays as the context holds them (element count kept with the array).
struct FcxSurfaceSlotArray {
    std::vector<FcxSurfaceSlot> Slots;
};
struct FcxEdgeEvalRecordArray {
    std::vector<FcxEdgeEvalRecord> Records;
};
/// The context's destructors: release every reference and free the array; null does nothing.
void DestroyFcxSurfaceSlotArray(void* array);
void DestroyFcxEdgeEvalRecordArray(void* array);

/// \name Evaluation callbacks (0, or -1 when the host evaluation fails)
/// Point and derivatives of the slot's surface at uv (order 2 when a second derivative is
/// asked for, 1 when a first one is); only non-null outputs are written.
int FcxSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                           double duu[3], double duv[3], double dvv[3], void* slot);
/// (u, v) on the record's face of the record's edge point at t: with FileCurve, the edge's own
/// parameter curve on the face where the host has one; else the five-value projection, else
/// the face's parameters of the point. Null uv: nothing, 0.
int FcxPCurveEvalCallback(double t, double uv[2], double dt[2], double dtt[2], void* record);
/// The record's edge point at t. Null xyz: nothing, 0.
int FcxCurve3dEvalCallback(double t, double xyz[3], void* record);

/// \name Counting and building
/// Faces and edge uses (an edge once per loop of a face it bounds) of the body, through its
/// enumerators. Always 0. Releases the body.
int CountFcxBodyFacesAndEdges(CComPtr<IForgeBody> body, int& faceCount, int& edgeUseCount);

/// Builds the description on `context`. Sizes are millimetres: edges are discretised at
/// min(edge size, `defaultSize`) between given edge points (segments shorter than
/// `minLength` stay whole); required points take their record's size (lowered to the face
/// size) or, with a reference surface, the longest edge at the nearest reference node. The
/// vertex-size vector is enlarged to V + face points when shorter and gets each numbered
/// vertex's largest adjacent face size. On success `*cad` and `*dcad` receive the objects
/// (the caller deletes them: CAD object, context, then discrete CAD) and 0 is returned.
/// Otherwise they stay unset and the result is -5 (no memory, or the library made no CAD
/// object, discrete CAD, face or edge) or the failing library call's status; what was made
/// stays with the context. `unused` is not read. With `referenceTree`, the search tree of the
/// reference's nodes is kept there for the next body with the same reference (built on first
/// need when null; the caller frees it with ANNTtool::DestroyANNkdtree). Releases the body.
int BuildFcxBodyCad(CComPtr<IForgeBody> body, lattix_context_t* context, lattix_cad_t** cad,
                    DiscreteCad** dcad, CSurfaceData* reference,
                    CArray<FacetorRestrictPt>& facePoints, CArray<FacetorRestrictPt>& edgePoints,
                    std::vector<double>& faceSizes, std::vector<double>& edgeSizes,
                    std::vector<double>& vertexSizes, double defaultSize, double minLength,
                    bool unused, ANNTree** referenceTree = nullptr);
/// The variant of a parallel body worker: counts given, no reference surface, edges
/// discretised at their edge size at every edge use (the parallel rule), and `vertexSizes`
/// (when empty and there are face points) made V + points long, the points' entries at their
/// face's size. Same results.
int BuildFcxBodyCadParallel(IForgeBody* body, CArray<FacetorRestrictPt>& facePoints,
                            CArray<FacetorRestrictPt>& edgePoints,
                            const std::vector<double>& faceSizes,
                            const std::vector<double>& edgeSizes, std::vector<double>& vertexSizes,
                            int physicalMode, int geometricMode, bool sizeModeFlag, int faceCount,
                            int edgeUseCount, int vertexCount, lattix_context_t* context,
                            lattix_cad_t** cad, DiscreteCad** dcad, bool unused);

/// \name Edge discretisation rules (parameter lists; empty: no fixed discretisation)
/// Length of the edge's curve between two parameters.
using FcxCurveLength = std::function<double(double a, double b)>;
/// The serial rule over the sorted edge-point parameters: which of the cases 0 to 7 applies
/// (written to `*rule` when not null) and the parameters of the discretisation. Only the
/// end segments are subdivided, into ceil(L / h) pieces, and only when L >= minLength.
std::vector<double> FcxSerialEdgeParameters(std::vector<double> points, double tmin, double tmax,
                                            const FcxCurveLength& length, double h,
                                            double minLength, int* rule = nullptr);
/// The parallel rule: points (table order) and both ends, near repeats (1e-6) dropped,
/// snapped to the ends; every segment subdivided into ceil(L / h) pieces unless the list has
/// only its two ends and the run is not a plain local-size run. Never empty.
std::vector<double> FcxParallelEdgeParameters(const std::vector<double>& points, double tmin,
                                              double tmax, const FcxCurveLength& length, double h,
                                              bool plainLocalRun);

/// \name Host edge and surface records shared by the host-body builders
/// The 16-bit curve sense of the edge's host record: 1 when the edge runs along its curve,
/// 0 when against it. 1 when the record cannot be read or the edge is null.
int16_t CurveSense(IForgeEdge* edge);
/// The surface's parametric range and periodicity as the mesher wants them.
struct SurfaceRange {
    double u[2] = {0, 0}, v[2] = {0, 0};
    int uPeriodic = 0, vPeriodic = 0;
    double uPeriod = 0, vPeriod = 0;
};
/// Reads `*range` from the surface's parameterisation (millimetres): an unbounded side is
/// -/+infinity, a periodic direction gets period max - min. The status of the host query
/// (0 on success; `*range` untouched otherwise).
int ReadSurfaceRange(IForgeSurface* surface, SurfaceRange* range);
/// \name Numbering and walk shared by the host-body builders (the numbering rule above)
/// The build's counters, each starting at the largest id its kind already has on the body.
struct FcxEntityIdCounters {
    LONG Face = 0, Edge = 0, Vertex = 0;
    explicit FcxEntityIdCounters(IForgeBody* body);
};
/// The id stored under ForgeEntityKey; 0 for none (or a null entity).
LONG FcxEntityId(IForgeBody* body);
LONG FcxEntityId(IForgeFace* face);
LONG FcxEntityId(IForgeEdge* edge);
/// The entity's id; one without gets the next number of its kind, stored on the host.
LONG NumberFcxEntity(IForgeFace* face, FcxEntityIdCounters& ids);
LONG NumberFcxEntity(IForgeEdge* edge, FcxEntityIdCounters& ids);
LONG NumberFcxEntity(IForgeVertex* vertex, FcxEntityIdCounters& ids);
/// The edges of the face's loops, loop by loop, each loop in its coedge order.
std::vector<CComPtr<IForgeEdge>> FcxFaceEdgeUses(IForgeFace* face);
/// Makes the build's surface slots (`faceCount`) and edge records (`edgeUseCount`) and hands
/// them to `context`, which frees them. Each out-pointer is set once its array is attached,
/// so a later failure leaves nothing to free by hand. 0 or the failing status.
int AttachFcxCadArrays(lattix_context_t* context, int faceCount, int edgeUseCount,
                       FcxSurfaceSlotArray** slots, FcxEdgeEvalRecordArray** records);
