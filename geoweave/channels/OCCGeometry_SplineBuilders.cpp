// The builders of B-splines from poles and knots, interpolated splines and point sequences
// approximated by a B-spline (helices), and the arc-length resampling of a point sequence.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <vector>

#include "channels/internal/EntityCurves.h"
#include "channels/internal/LineBuilding.h"
#include "facade/internal/OCCGeometry.h"

using namespace channels_internal;

namespace {

// The line record of a whole-curve edge, with the simple tail of the short signatures.
VolumeLines LineOfCurve(const TopoDS_Edge& edge, const double section[6], int lineType, bool cooler,
                        int profile, double degree) {
    // Start, middle and end are read over the edge's parameter range, and the sections are stored
    // in the order given. No direction check is needed, because these curves run in the order of
    // the caller's poles or points.
    VolumeLines line;
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    SetLinePoints(line, curve, first, last);
    SetSection(line, section);
    line.LineType = lineType;
    line.Cooler = cooler;
    line.ProfileType = profile;
    line.Degree = degree;
    return line;
}

// The B-spline fitted through the points of three coordinate arrays (degree 3 to 8, C2,
// tolerance 0.001). As many points as x holds; a shorter y or z raises CInvalidArgException.
Handle(Geom_BSplineCurve)
    FitPoints(CArray<double, double&>& x, CArray<double, double&>& y, CArray<double, double&>& z) {
    // The kernel array counts from 1 and CArray from 0, hence the shift by one. x must not be
    // empty; both callers test that first.
    TColgp_Array1OfPnt points(1, x.GetSize());
    for (int i = 0; i < x.GetSize(); ++i) points(i + 1) = gp_Pnt(x[i], y[i], z[i]);
    // Curve() raises StdFail_NotDone if the approximation failed, so the result needs no null
    // test. The fit stays within the tolerance and need not pass exactly through inner points.
    return GeomAPI_PointsToBSpline(points, 3, 8, GeomAbs_C2, 0.001).Curve();
}

}  // namespace

// Two degrees meet here: degree belongs to the curve, sectionDegree goes into the record. The
// unnamed int is ignored, because BSplineFromKnotSequence works from the knot sequence itself,
// whose length is knotLength.
void COCCGeometry::BuildBSpline(double* poles, double* knots, int poleCount, int knotLength,
                                int degree, int, int periodic, double s1, double s2, double s3,
                                double e1, double e2, double e3, double divide, bool cooler,
                                int profile, double sectionDegree, bool fixedDivide, short kind,
                                double baffle1, double baffle2, Vec3f inlet, int designNumber,
                                CString hostReference) {
    Handle(Geom_BSplineCurve) curve =
        BSplineFromKnotSequence(poles, knots, poleCount, knotLength, degree, periodic);
    // A null curve means the data gave no spline; nothing is stored and no message appears.
    if (curve.IsNull()) return;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(curve).Edge();
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    VolumeLines line = LineOfCurve(edge, section, 2, cooler, profile, sectionDegree);
    // Cooler, profile and degree are already in the record but are repeated in the tail, so that
    // ApplyTail works with the same values and not with the defaults of a new LineTail. The divide
    // value and its fixed flag are left out of the tail because they go directly to StoreLine.
    LineTail tail;
    tail.cooler = cooler;
    tail.profileType = profile;
    tail.degree = sectionDegree;
    tail.kind = kind;
    tail.baffleBubbler1 = baffle1;
    tail.baffleBubbler2 = baffle2;
    tail.inletDirection = inlet;
    tail.designNumber = designNumber;
    tail.hostReference = hostReference;
    ApplyTail(line, tail);
    StoreLine(line, edge, divide, fixedDivide);
}

// Takes the same path as BuildBSpline without the long tail, so equal poles and knots give the
// same curve. The divide value is stored as not fixed.
void COCCGeometry::BuildBSpline_ProE(double* poles, double* knots, double*, int poleCount,
                                     int knotLength, int degree, int, int periodic, double s1,
                                     double s2, double s3, double e1, double e2, double e3,
                                     double divide, bool cooler, int profile,
                                     double sectionDegree) {
    // The weights play no part: the curve is non-rational.
    Handle(Geom_BSplineCurve) curve =
        BSplineFromKnotSequence(poles, knots, poleCount, knotLength, degree, periodic);
    if (curve.IsNull()) return;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(curve).Edge();
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    VolumeLines line = LineOfCurve(edge, section, 2, cooler, profile, sectionDegree);
    StoreLine(line, edge, divide, false);
}

// Interpolates, which means the curve passes through each point at its given parameter, unlike the
// fitted splines of FitPoints.
void COCCGeometry::BuildSpline_ProE(double* points, int count, double*, double* parameters,
                                    double s1, double s2, double s3, double e1, double e2,
                                    double e3, double divide, bool cooler, int profile,
                                    double degree) {
    // The host's tangents come with every flag off, so they do not constrain the curve.
    if (!points || !parameters || count < 2) return;
    // points holds 3 * count values as x, y, z triples: i = 1 reads entries 3, 4 and 5 and fills
    // position 2 of the kernel array. parameters holds one value for each point.
    Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, count);
    Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, count);
    for (int i = 0; i < count; ++i) {
        pts->SetValue(i + 1, gp_Pnt(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
        params->SetValue(i + 1, parameters[i]);
    }
    // The false makes the curve non-periodic. The constructor raises an exception if the
    // parameters do not increase strictly or if neighbouring points lie within 1e-8 of each other,
    // so duplicate points must be removed by the caller.
    GeomAPI_Interpolate interpolate(pts, params, false, 1e-8);
    interpolate.Perform();
    if (!interpolate.IsDone()) return;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(interpolate.Curve()).Edge();
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    // Stored as line type 1, whereas the other builders next to it store 2. Code that selects
    // lines by type has to tell the two apart.
    VolumeLines line = LineOfCurve(edge, section, 1, cooler, profile, degree);
    StoreLine(line, edge, divide, false);
}

// Fits one B-spline to a whole point sequence, such as a sampled helix, and stores it as line type
// 2. The sections belong to the first and last point.
void COCCGeometry::BuildApproximateHelix_and_BSpline(CArray<double, double&>& x,
                                                     CArray<double, double&>& y,
                                                     CArray<double, double&>& z, double s1,
                                                     double s2, double s3, double e1, double e2,
                                                     double e3, int divide, bool cooler,
                                                     int profile, double degree) {
    if (x.IsEmpty() || y.IsEmpty() || z.IsEmpty()) return;
    const int nx = x.GetSize(), ny = y.GetSize(), nz = z.GetSize();
    if (nx != ny && ny != nz && nx != nz) return;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(FitPoints(x, y, z)).Edge();
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    VolumeLines line = LineOfCurve(edge, section, 2, cooler, profile, degree);
    // Stored as a property line like the three-point arc, with the int divide count widened to
    // double.
    StorePropertyLine(line, edge, static_cast<double>(divide));
}

// Returns n + 1 points spaced evenly by arc length along the spline fitted to the input. Even
// steps of the curve parameter would not do, since a parameter step covers different distances
// along the curve.
void COCCGeometry::ApproximateBSpline(CArray<double, double&>& x, CArray<double, double&>& y,
                                      CArray<double, double&>& z, int n,
                                      CArray<double, double&>& outX, CArray<double, double&>& outY,
                                      CArray<double, double&>& outZ) {
    // n is a divisor below, and FitPoints needs at least one point. In either case the output
    // arrays keep their contents.
    if (n < 1 || x.IsEmpty()) return;
    Handle(Geom_BSplineCurve) curve = FitPoints(x, y, z);
    GeomAdaptor_Curve adaptor(curve);
    const double first = curve->FirstParameter();
    const double length = GCPnts_AbscissaPoint::Length(adaptor);
    std::vector<gp_Pnt> samples;
    // Each target distance is measured from the start of the curve and not from the previous
    // sample, so errors do not add up. With length 10 and n = 4 the distances are 0, 2.5, 5, 7.5
    // and 10. The loop includes k = n to reach the far end.
    for (int k = 0; k <= n; ++k) {
        GCPnts_AbscissaPoint at(adaptor, length / n * k, first);
        // Samples are gathered in a local vector, so a failure at a late k leaves the outputs
        // unchanged instead of half filled.
        if (!at.IsDone()) return;
        samples.push_back(curve->Value(at.Parameter()));
    }
    // The inputs are no longer read from here on, so the caller may pass the same arrays as input
    // and output.
    outX.SetSize(n + 1);
    outY.SetSize(n + 1);
    outZ.SetSize(n + 1);
    for (int k = 0; k <= n; ++k) {
        outX[k] = samples[k].X();
        outY[k] = samples[k].Y();
        outZ[k] = samples[k].Z();
    }
}
