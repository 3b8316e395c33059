// The curves of the host's line entities.
#include "channels/internal/EntityCurves.h"

#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeArcOfEllipse.hxx>
#include <GC_MakeArcOfParabola.hxx>
#include <Standard_ConstructionError.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Parab.hxx>
#include <vector>

namespace channels_internal {

namespace {

// Builds Open CASCADE curves from the points and plain arrays of line entities: straight lines,
// circle, ellipse and parabola arcs, and B-splines. Both B-spline entry points reduce their knots
// to distinct values with multiplicities and share one constructor call. Unusable input is
// answered in two ways, a null handle or an Open CASCADE exception, so callers need to handle
// both.
TColgp_Array1OfPnt PolesOf(const double* poles, int count) {
    TColgp_Array1OfPnt points(1, count);
    for (int i = 0; i < count; ++i)
        points(i + 1) = gp_Pnt(poles[3 * i], poles[3 * i + 1], poles[3 * i + 2]);
    return points;
}

// Expects one multiplicity per value. The constructor throws when the values do not increase or
// the multiplicities do not suit degree and pole count.
Handle(Geom_BSplineCurve)
    BSplineOf(const double* poles, int poleCount, const std::vector<double>& values,
              const std::vector<int>& multiplicities, int degree, int periodic) {
    const int distinct = static_cast<int>(values.size());
    TColStd_Array1OfReal knotArray(1, distinct);
    TColStd_Array1OfInteger mults(1, distinct);
    for (int i = 0; i < distinct; ++i) {
        knotArray(i + 1) = values[i];
        mults(i + 1) = multiplicities[i];
    }
    return new Geom_BSplineCurve(PolesOf(poles, poleCount), knotArray, mults, degree,
                                 periodic == 1);
}

}  // namespace

// A degree 1 spline over 0 to 1, so parameter 0.25 lies a quarter of the way from a to b.
Handle(Geom_BSplineCurve) StraightCurve(const gp_Pnt& a, const gp_Pnt& b) {
    TColgp_Array1OfPnt poles(1, 2);
    poles(1) = a;
    poles(2) = b;
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    TColStd_Array1OfInteger mults(1, 2);
    // Multiplicity degree + 1 at both ends makes the curve start and end on its poles: 2 + 2 knots
    // = 2 poles + degree 1 + 1.
    mults(1) = 2;
    mults(2) = 2;
    return new Geom_BSplineCurve(poles, knots, mults, 1, false);
}

// Two points leave two possible arcs; the axis direction and the order of start and end decide
// between them, so reversing either one gives the other arc.
Handle(Geom_TrimmedCurve) CircleArc(const gp_Pnt& centre, double ax, double ay, double az,
                                    double radius, const gp_Pnt& start, const gp_Pnt& end) {
    const gp_Circ circle(gp_Ax2(centre, gp_Dir(ax, ay, az)), radius);
    return GC_MakeArcOfCircle(circle, start, end, false).Value();
}

Handle(Geom_TrimmedCurve)
    EllipseArc(const gp_Pnt& centre, const gp_Pnt& majorPoint, const gp_Pnt& minorPoint,
               const gp_Pnt& start, const gp_Pnt& end, long arcChoice) {
    // The two points give the axes by direction and length. Their cross product is the plane's
    // normal, so they must not lie on one line with the centre.
    const gp_Vec major(centre, majorPoint), minor(centre, minorPoint);
    const gp_Elips ellipse(gp_Ax2(centre, gp_Dir(major.Crossed(minor)), gp_Dir(major)),
                           major.Magnitude(), minor.Magnitude());
    // Exchanging the ends selects the remaining part of the ellipse.
    return arcChoice == -1 ? GC_MakeArcOfEllipse(ellipse, end, start, false).Value()
                           : GC_MakeArcOfEllipse(ellipse, start, end, false).Value();
}

Handle(Geom_TrimmedCurve)
    ParabolaArc(const gp_Pnt& apex, const gp_Pnt& focus, const gp_Pnt& start, const gp_Pnt& end) {
    const gp_Vec d(focus, apex);
    // Focus and apex coincide, so there is neither an axis nor a focal length.
    if (d.X() == 0.0 && d.Y() == 0.0 && d.Z() == 0.0) return nullptr;
    auto isApex = [&apex](const gp_Pnt& p) {
        return p.X() == apex.X() && p.Y() == apex.Y() && p.Z() == apex.Z();
    };
    if (isApex(start) && isApex(end)) return nullptr;
    // The plane vector from the start, unless the start shares a coordinate with the apex.
    const bool startShares =
        start.X() == apex.X() || start.Y() == apex.Y() || start.Z() == apex.Z();
    // With apex (0,0,0), focus (1,0,0), start (1,2,0) and end (4,4,0), the start shares z, so u =
    // (3,4,0). With d = (-1,0,0) the normal becomes (0,0,-4) and the focal length 1.
    const gp_Vec u = startShares ? gp_Vec(focus, end) : gp_Vec(focus, start);
    const gp_Parab parabola(gp_Ax2(apex, gp_Dir(d.Crossed(u)), gp_Dir(gp_Vec(apex, focus))),
                            d.Magnitude());
    return GC_MakeArcOfParabola(parabola, start, end, true).Value();
}

Handle(Geom_BSplineCurve)
    BSplineFromKnotSequence(const double* poles, const double* knots, int poleCount, int knotLength,
                            int degree, int periodic) {
    if (!poles || !knots || poleCount < 2 || knotLength < 2) return nullptr;
    std::vector<double> values;
    std::vector<int> runs;
    for (int i = 0; i < knotLength; ++i) {
        // Equal neighbours form one knot: 0,0,0,1,2,2,2 gives the values 0,1,2 with runs 3,1,3.
        // The comparison is exact, so nearly equal knots stay separate.
        if (i > 0 && knots[i] == knots[i - 1]) {
            ++runs.back();
        } else {
            values.push_back(knots[i]);
            runs.push_back(1);
        }
    }
    return BSplineOf(poles, poleCount, values, runs, degree, periodic);
}

Handle(Geom_BSplineCurve)
    BSplineFromInnerKnots(const double* poles, const double* knots, int poleCount, int knotCount,
                          int degree, int endMultiplicity, int periodic) {
    // Drops degree knots at each end: 10 knots of degree 3 leave the four from index 3 to 6. With
    // endMultiplicity 4 the total is 4 + 1 + 1 + 4 = 10, which suits 6 poles.
    const int distinct = knotCount - 2 * degree;
    if (!poles || !knots || poleCount < 2 || degree < 0 || distinct < 2)
        throw Standard_ConstructionError("BSplineFromInnerKnots: no knot range");
    std::vector<double> values(knots + degree, knots + degree + distinct);
    std::vector<int> multiplicities(static_cast<size_t>(distinct), 1);
    multiplicities.front() = endMultiplicity;
    multiplicities.back() = endMultiplicity;
    return BSplineOf(poles, poleCount, values, multiplicities, degree, periodic);
}

}  // namespace channels_internal
