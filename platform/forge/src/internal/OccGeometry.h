// Geometric helpers of the Open CASCADE document, in model units, and the conversion of
// answers at the host boundary.
#pragma once

#include <Standard_Failure.hxx>
#include <exception>

#include "internal/OccModel.h"

namespace forge_internal {

// Runs a host call body; Open CASCADE and standard exceptions become E_FAIL, so that nothing
// escapes through the interface.
template <class F>
HRESULT Guarded(F&& body) {
    try {
        return body();
    } catch (const Standard_Failure&) {
        return E_FAIL;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// The model point of a host point (three doubles in metres).
inline gp_Pnt ModelPoint(const double* xyz, double scale) {
    return gp_Pnt(xyz[0] / scale, xyz[1] / scale, xyz[2] / scale);
}

// Writes a model point as host coordinates.
inline void WriteHostPoint(const gp_Pnt& p, double scale, double* xyz) {
    xyz[0] = p.X() * scale;
    xyz[1] = p.Y() * scale;
    xyz[2] = p.Z() * scale;
}

// The foot of a point on the face's surface and its (u, v), brought into the face's (u, v)
// bounds along periodic directions; false when no projection is found. The face is one of
// topo's, whose set-ups for the calling thread are kept.
bool ProjectOnFaceSurface(const OccTopology& topo, const OccFaceData& face, const gp_Pnt& p,
                          gp_Pnt* foot, double* u, double* v);

// The nearest point of the bounded face (one of topo's) and its (u, v); false when none is
// found.
bool ClosestPointOnFace(const OccTopology& topo, const OccFaceData& face, const gp_Pnt& p,
                        gp_Pnt* nearest, double* u, double* v);

// The nearest point of the curve within [t0, t1] and its parameter.
bool ClosestPointOnCurve(const Handle(Geom_Curve) & curve, double t0, double t1, const gp_Pnt& p,
                         gp_Pnt* nearest, double* t);

// Point and derivatives of a curve at model parameter t, written in host units (see
// IForgeCurve::Evaluate).
HRESULT EvaluateCurveToHost(const Handle(Geom_Curve) & curve, double hostT, LONG derivatives,
                            const OccTopology& topo, double* values);

}  // namespace forge_internal
