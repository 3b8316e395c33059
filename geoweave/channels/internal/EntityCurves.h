// The curves of the host's line entities, built once for the builders that store a line and
// for the lookups that find it again from the same parameters. Coordinates in millimetres.
// Open CASCADE construction errors (a zero axis, a negative radius, bad knots) propagate.
#pragma once

#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <gp_Pnt.hxx>

namespace channels_internal {

/// The degree-1 B-spline from a to b (knots 0 and 1, both of multiplicity 2).
Handle(Geom_BSplineCurve) StraightCurve(const gp_Pnt& a, const gp_Pnt& b);
/// The arc of the circle about `centre` with axis (ax, ay, az) from start to end, sense false.
Handle(Geom_TrimmedCurve) CircleArc(const gp_Pnt& centre, double ax, double ay, double az,
                                    double radius, const gp_Pnt& start, const gp_Pnt& end);
/// The arc of the ellipse with the given centre and axis end points, from start to end, or
/// from end to start for arc choice -1 (sense false).
Handle(Geom_TrimmedCurve)
    EllipseArc(const gp_Pnt& centre, const gp_Pnt& majorPoint, const gp_Pnt& minorPoint,
               const gp_Pnt& start, const gp_Pnt& end, long arcChoice);
/// The arc of the parabola with the given apex and focus from start to end (sense true); null
/// when the apex is the focus or both ends are the apex.
Handle(Geom_TrimmedCurve)
    ParabolaArc(const gp_Pnt& apex, const gp_Pnt& focus, const gp_Pnt& start, const gp_Pnt& end);
/// The non-rational B-spline of `poleCount` poles (x, y, z each) over a flat knot sequence:
/// each run of equal knots is one knot with the run's length as multiplicity. Periodic only
/// for periodic == 1. Null for null arrays, fewer than two poles or knots.
Handle(Geom_BSplineCurve)
    BSplineFromKnotSequence(const double* poles, const double* knots, int poleCount, int knotLength,
                            int degree, int periodic);
/// The same with the knots at positions degree to knotCount - degree - 1 of the flat vector,
/// the first and last of them with `endMultiplicity`, the others simple. A range of fewer
/// than two knots raises Standard_ConstructionError.
Handle(Geom_BSplineCurve)
    BSplineFromInnerKnots(const double* poles, const double* knots, int poleCount, int knotCount,
                          int degree, int endMultiplicity, int periodic);

}  // namespace channels_internal
