// Calls of the host CAD's geometry interface in model units. The host measures in metres; the
// model and the surface mesher work in millimetres. The caller keeps the host object alive
// for the call: the wrappers take plain pointers because the mesher's threads call them for
// every sample, and a reference taken per call would make them queue on the document's
// shared count. Each wrapper divides the lengths it hands to the host by 1000 and multiplies
// the lengths that come back by 1000. Parameters of host curves and surfaces scale like lengths.
//
// Whether the conversion applies is one process-wide flag, true from the start; only
// FcxUnitModeGuard changes it, and nothing in the system uses the guard.
//
// Results: the host's result code (0 success) is returned unchanged; outputs are converted
// only after success, so a failed call leaves the caller's array as the host left it. A null
// host object or a null output array gives 1 without a host call. The wrappers share nothing
// but the flag, which they only read: they may be called from several threads at once,
// under the host object's own rules.
#pragma once

#include <cstdint>

#include "forge/ForgeCurve.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeSurface.h"
#include "mfc/ComPtr.h"

/// Number of values GetFcxEdgeCurveParams writes: start point, end point, then the edge's
/// parameter range (t0, t1).
constexpr int kFcxEdgeCurveParamCount = 8;
/// The surface kind code for which GetFcxSurfaceUVAtPoint refuses the five-value query.
constexpr int32_t kFcxRefusedSurfaceKind = 35;

/// Length of `curve` between parameters t0 and t1 (millimetres); 0 for a null curve. The
/// host's result code is not looked at (a failed call answers 0).
double GetFcxCurveLength(IForgeCurve* curve, double t0, double t1);

/// The point of `curve` at t and its first `derivatives` derivatives into `values`
/// (3 * (derivatives + 1) doubles). The point is converted; derivatives with respect to the
/// parameter are left as the host gives them (callers pass 0).
int32_t EvaluateFcxCurve(IForgeCurve* curve, double t, int32_t derivatives, double* values);

/// Eight values of `edge`: start point, end point, then the parameter range t0, t1; all
/// converted.
int32_t GetFcxEdgeCurveParams(IForgeEdge* edge, double* values);

/// Five values for `point` (x, y, z): its projection onto the face's surface, then its
/// (u, v); all converted. With `kind`, a byte of 1 refuses the call (1, no host call) and any
/// other value lets it run; the byte is only read. Without it, the face's surface kinds are
/// checked first (CheckFcxSurfaceKind) and a refused kind gives 1.
int32_t GetFcxSurfaceUVAtPoint(IForgeFace* face, const double* point, double* values,
                               const uint8_t* kind);

/// (u, v) on `face` of the edge's point at its curve's parameter t, from the edge's own
/// parameter curve there (IForgeEdge::GetParametersOnFace); converted. Any result but 0 means
/// the host gave none: the caller projects the point instead.
int32_t GetFcxEdgeUVOnFace(IForgeEdge* edge, IForgeFace* face, double t, double* uv);

/// The face's parameter bounds: u min, u max, v min, v max; converted.
int32_t GetFcxFaceUVBounds(IForgeFace* face, double* bounds);

/// (u, v) of `point` on the face; converted.
int32_t GetFcxFaceUVAtPoint(IForgeFace* face, const double* point, double* uv);

/// The point and derivatives of `surface` at (u, v) for orders nu, nv (0 to 3 each): the
/// ((nu + 1)(nv + 1) + 1) triples of IForgeSurface::Evaluate (d^(i+j)/du^i dv^j with i
/// fastest, then the unit normal). The point is converted to millimetres, first derivatives
/// stay as they are, a derivative of order k is multiplied by 1000^(1 - k) (second
/// derivatives by 0.001), and the normal stays as it is.
int32_t EvaluateFcxSurface(IForgeSurface* surface, double u, double v, int32_t nu, int32_t nv,
                           double* values);

/// The surface's parameterisation: the four bounds converted (infinite bounds stay
/// infinite), the bound kinds and the periodic or closed codes as the host gives them.
int32_t GetFcxSurfaceParameterization(IForgeSurface* surface, ForgeSurfaceParameterization* record);

/// 1 when one of the kind codes of the face's surface is kFcxRefusedSurfaceKind, else 0
/// (also for a null face or a face without surface). Asks for the codes in order and stops
/// at the first refused one.
int32_t CheckFcxSurfaceKind(IForgeFace* face);

/// Five values for `point`: the point of the face nearest to it, then its (u, v); converted.
/// No kind test.
int32_t GetFcxFiveValuesAtPoint(IForgeFace* face, const double* point, double* values);

/// The unit-conversion flag.
bool GetFcxUnitConversion();

/// The unit-mode stack: Push saves the flag, Pop restores the last saved value (nothing for
/// an empty stack).
void PushFcxUnitMode();
void PopFcxUnitMode();

/// Sets the flag for its lifetime and restores the previous value afterwards. The flag is
/// process-wide: a guard affects every thread.
class FcxUnitModeGuard {
public:
    explicit FcxUnitModeGuard(bool convert);
    ~FcxUnitModeGuard();
    FcxUnitModeGuard(const FcxUnitModeGuard&) = delete;
    FcxUnitModeGuard& operator=(const FcxUnitModeGuard&) = delete;
};
