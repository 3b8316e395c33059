// The builders of straight lines, arcs, ellipse and parabola arcs and host free edges.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeArcOfEllipse.hxx>
#include <GC_MakeArcOfParabola.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Parab.hxx>

#include "channels/internal/EntityCurves.h"
#include "channels/internal/LineBuilding.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"
#include "win/WinApi.h"

using namespace channels_internal;

namespace {

// The host view's message and the host text that refuse a closed circle or ellipse.
constexpr UINT kQuestionMessage = 1357;
constexpr UINT kClosedStyleText = 1377;
// Distance beyond which a built arc is taken to start at the given end point.
constexpr double kArcStartTolerance = 1e-5;

gp_Pnt Point(double x, double y, double z) { return gp_Pnt(x, y, z); }

// The degree-1 B-spline edge from a to b.
TopoDS_Edge StraightEdge(const gp_Pnt& a, const gp_Pnt& b) {
    // StraightCurve is also what Remove_BuildStraightLine and SetStraightLineDegree rebuild when
    // they look a line up, so both sides must go on using the same helper. Edge() raises
    // StdFail_NotDone when the kernel could not make an edge.
    return BRepBuilderAPI_MakeEdge(StraightCurve(a, b)).Edge();
}

// A new record with the edge's points and the section.
VolumeLines LineOfEdge(const TopoDS_Edge& edge, const double section[6], int lineType) {
    // Fields not set here keep the defaults of a fresh VolumeLines; each builder adds its own
    // afterwards, either field by field or through ApplyTail.
    VolumeLines line;
    double first = 0, last = 0;
    // BRep_Tool::Curve gives the curve with the edge's placement applied, plus the parameter range
    // the edge covers. The record's points come from that range and not from the curve's own
    // bounds, which matters for a host free edge or an arc whose underlying curve runs on past the
    // edge.
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    SetLinePoints(line, curve, first, last);
    SetSection(line, section);
    line.LineType = lineType;
    return line;
}

// Tells the user that a closed circle or ellipse is not a volume line (nothing while the
// virtual lines are being edited).
void ReportClosedStyle(const wchar_t* text) {
    // Only the message is suppressed here. The callers return without storing a line whether or
    // not anything was shown.
    if (VirtualVolumeLinesActive) return;
    // With a host view the refusal goes out as a message carrying a text number, the same one for
    // circle and ellipse, and `text` is not used. Without a view `text` is shown directly.
    if (FacetorProgressView)
        SendMessageW(FacetorProgressView->GetSafeHwnd(), kQuestionMessage, kClosedStyleText, MB_OK);
    else
        AfxMessageBox(text);
}

// Stores a conic arc: sections exchanged when the arc runs from the given end point.
void StoreArc(const Handle(Geom_TrimmedCurve) & arc, const gp_Pnt& givenStart,
              const double section[6], const LineTail& tail) {
    // MakeEdge keeps the basis conic of a trimmed curve and puts the trimming into the edge's
    // range, so the arc's ends have to be read through first and last of the edge.
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(arc).Edge();
    VolumeLines line = LineOfEdge(edge, section, 2);
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    // The record's points follow the curve's direction, while the caller's s and e sections belong
    // to the given start and end. If the curve begins elsewhere than givenStart, the two sections
    // are exchanged so that each stays at its own point. For example, a curve that begins 10 away
    // from givenStart gets its sections exchanged, and one that begins 0.000001 away does not,
    // because that is only rounding.
    if (curve->Value(first).Distance(givenStart) > kArcStartTolerance) ExchangeSections(line);
    // The tail must be applied before StoreLine, which is handed the finished record. The divide
    // value and its fixed flag travel in the tail as well, because StoreArc has no parameters of
    // its own for them.
    ApplyTail(line, tail);
    StoreLine(line, edge, tail.divideValue, tail.fixedDivide);
}

// Packs the trailing arguments shared by the long builder signatures. They are passed by position
// and several have types that convert into each other (bool, int, short, double), so a swapped
// pair would still compile; keep the order equal to that of the callers.
LineTail MakeTail(double divide, bool cooler, int profile, double degree, bool fixedDivide,
                  short kind, double baffle1, double baffle2, Vec3f inlet, int designNumber,
                  const CString& hostReference) {
    LineTail tail;
    tail.divideValue = divide;
    tail.cooler = cooler;
    tail.profileType = profile;
    tail.degree = degree;
    tail.fixedDivide = fixedDivide;
    tail.kind = kind;
    tail.baffleBubbler1 = baffle1;
    tail.baffleBubbler2 = baffle2;
    tail.inletDirection = inlet;
    tail.designNumber = designNumber;
    tail.hostReference = hostReference;
    return tail;
}

}  // namespace

// The long form: the section and points make the record, MakeTail and ApplyTail add the common
// attributes, and the draft values are written last, straight from the draft argument. The record
// gets line type 0, the type the straight-line lookups search for.
void COCCGeometry::BuildStraightLine(double x1, double y1, double z1, double x2, double y2,
                                     double z2, double s1, double s2, double s3, double e1,
                                     double e2, double e3, double divide, bool cooler, int profile,
                                     double degree, bool fixedDivide, short kind, double baffle1,
                                     double baffle2, Vec3f inlet, int designNumber,
                                     CString hostReference, ChannelDraftPara draft) {
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    const TopoDS_Edge edge = StraightEdge(Point(x1, y1, z1), Point(x2, y2, z2));
    VolumeLines line = LineOfEdge(edge, section, 0);
    ApplyTail(line, MakeTail(divide, cooler, profile, degree, fixedDivide, kind, baffle1, baffle2,
                             inlet, designNumber, hostReference));
    // The record holds the draft flags as 1 or 0, so they are converted explicitly.
    line.DraftFlag1 = draft.m_FirstFlag ? 1 : 0;
    line.DraftFlag2 = draft.m_SecondFlag ? 1 : 0;
    line.DraftAngle = draft.m_DraftAngle;
    StoreLine(line, edge, divide, fixedDivide);
}

// The short form with mirror data. It does not go through ApplyTail, so the kind, baffle, inlet,
// design number and host reference of the long form are not set here, and the divide value is
// stored as not fixed.
void COCCGeometry::BuildStraightLine(double x1, double y1, double z1, double x2, double y2,
                                     double z2, double s1, double s2, double s3, double e1,
                                     double e2, double e3, double divide, bool cooler, int profile,
                                     double degree, int mirrorNumber, bool secondMirror) {
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    const TopoDS_Edge edge = StraightEdge(Point(x1, y1, z1), Point(x2, y2, z2));
    VolumeLines line = LineOfEdge(edge, section, 0);
    line.Cooler = cooler;
    line.ProfileType = profile;
    line.Degree = degree;
    line.MirrorNumber = mirrorNumber;
    line.SecondMirrorFlag = secondMirror;
    StoreLine(line, edge, divide, false);
}

// The unnamed bool, int and vector arguments are ignored, so a caller must still make the later
// heating call to have any heating data on the line. The line itself is built like the short
// straight line, but with the caller's fixedDivide and without mirror data.
void COCCGeometry::BuildStraightLine_HeatCoil(double x1, double y1, double z1, double x2, double y2,
                                              double z2, double s1, double s2, double s3, double e1,
                                              double e2, double e3, double divide, bool cooler,
                                              int profile, double degree, bool, int,
                                              std::vector<double>&, bool fixedDivide) {
    // The heating data come later, from SetHeatCoilParameterToVolumeLines.
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    const TopoDS_Edge edge = StraightEdge(Point(x1, y1, z1), Point(x2, y2, z2));
    VolumeLines line = LineOfEdge(edge, section, 0);
    line.Cooler = cooler;
    line.ProfileType = profile;
    line.Degree = degree;
    StoreLine(line, edge, divide, fixedDivide);
}

// The arc is given by three points and becomes a B-spline fitted to them, not an exact circle. The
// fit may use degrees 3 to 8, asks for C2 continuity and allows a deviation of 0.001. No centre or
// radius is available here, and the sections are used in the order given, since the points already
// run from start to end.
void COCCGeometry::BuildArc(double x1, double y1, double z1, double x2, double y2, double z2,
                            double x3, double y3, double z3, double s1, double s2, double s3,
                            double e1, double e2, double e3, int divide, bool cooler, int profile,
                            double degree) {
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    // The kernel array is declared with bounds 1 to 3, so the indices below start at 1.
    TColgp_Array1OfPnt points(1, 3);
    points(1) = Point(x1, y1, z1);
    points(2) = Point(x2, y2, z2);
    points(3) = Point(x3, y3, z3);
    GeomAPI_PointsToBSpline fit(points, 3, 8, GeomAbs_C2, 0.001);
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(fit.Curve()).Edge();
    VolumeLines line = LineOfEdge(edge, section, 2);
    line.Cooler = cooler;
    line.ProfileType = profile;
    line.Degree = degree;
    // This builder stores through StorePropertyLine, as BuildApproximateHelix_and_BSpline does,
    // and not through StoreLine. Its divide count is an int and is widened for that call.
    StorePropertyLine(line, edge, static_cast<double>(divide));
}

// Builds the arc from centre, axis and radius, trimmed between the two end points, and leaves the
// direction check, the tail and the storing to StoreArc.
void COCCGeometry::BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay,
                                          double az, double radius, double x1, double y1, double z1,
                                          double x2, double y2, double z2, double s1, double s2,
                                          double s3, double e1, double e2, double e3, double divide,
                                          bool cooler, int profile, double degree,
                                          double* thirdPoint, bool fixedDivide, short kind,
                                          double baffle1, double baffle2, Vec3f inlet,
                                          int designNumber, CString hostReference) {
    // Equal ends would mean a full circle, which is refused with a message and stores nothing. The
    // comparison is exact: ends that differ only in the last digit pass as an arc.
    if (x1 == x2 && y1 == y2 && z1 == z2) {
        ReportClosedStyle(L"Doesn't Accept the Circle Style");
        return;
    }
    const gp_Pnt start = Point(x1, y1, z1), end = Point(x2, y2, z2);
    Handle(Geom_TrimmedCurve) arc = CircleArc(Point(cx, cy, cz), ax, ay, az, radius, start, end);
    // A non-null thirdPoint must address three doubles. It replaces the arc made above by one
    // determined by three points, so centre, axis and radius then have no influence on the result.
    if (thirdPoint)
        arc = GC_MakeArcOfCircle(start, end, Point(thirdPoint[0], thirdPoint[1], thirdPoint[2]))
                  .Value();
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    StoreArc(arc, start, section,
             MakeTail(divide, cooler, profile, degree, fixedDivide, kind, baffle1, baffle2, inlet,
                      designNumber, hostReference));
}

// The ellipse follows the same path as the circle arc: refuse equal ends, build the trimmed curve,
// then let StoreArc match the sections to its direction. arcChoice is passed on to EllipseArc, and
// the lookups must be given the same value to rebuild the same arc.
void COCCGeometry::BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz,
                                double nx, double ny, double nz, double x1, double y1, double z1,
                                double x2, double y2, double z2, long arcChoice, double s1,
                                double s2, double s3, double e1, double e2, double e3,
                                double divide, bool cooler, int profile, double degree,
                                bool fixedDivide, short kind, double baffle1, double baffle2,
                                Vec3f inlet, int designNumber, CString hostReference) {
    if (x1 == x2 && y1 == y2 && z1 == z2) {
        ReportClosedStyle(L"Don't Accept the Ellipse Style");
        return;
    }
    const gp_Pnt start = Point(x1, y1, z1), end = Point(x2, y2, z2);
    Handle(Geom_TrimmedCurve) arc =
        EllipseArc(Point(cx, cy, cz), Point(mx, my, mz), Point(nx, ny, nz), start, end, arcChoice);
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    StoreArc(arc, start, section,
             MakeTail(divide, cooler, profile, degree, fixedDivide, kind, baffle1, baffle2, inlet,
                      designNumber, hostReference));
}

void COCCGeometry::BuildParabola(double vx, double vy, double vz, double fx, double fy, double fz,
                                 double x1, double y1, double z1, double x2, double y2, double z2,
                                 double s1, double s2, double s3, double e1, double e2, double e3,
                                 double divide, bool cooler, int profile, double degree,
                                 bool fixedDivide, short kind, double baffle1, double baffle2,
                                 Vec3f inlet, int designNumber, CString hostReference) {
    const gp_Pnt start = Point(x1, y1, z1), end = Point(x2, y2, z2);
    Handle(Geom_TrimmedCurve) arc = ParabolaArc(Point(vx, vy, vz), Point(fx, fy, fz), start, end);
    // ParabolaArc reports data it cannot turn into an arc by a null handle. The call then ends
    // without a message and without a stored line, unlike the closed circle and ellipse.
    if (arc.IsNull()) return;
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    StoreArc(arc, start, section,
             MakeTail(divide, cooler, profile, degree, fixedDivide, kind, baffle1, baffle2, inlet,
                      designNumber, hostReference));
}

// Takes an existing edge of FreeEdgeMap instead of building one. Its line type is 2 whatever the
// shape of the edge, even when it is straight.
void COCCGeometry::BuildFreeEdge(int index, double s1, double s2, double s3, double e1, double e2,
                                 double e3, double divide, bool cooler, int profile,
                                 double degree) {
    // index counts from 0 and the kernel map from 1. With 4 free edges, index 3 reads key 4, and
    // index 4 asks for key 5 and is refused here; FindKey would raise an exception for a key
    // beyond the extent.
    if (index + 1 > FreeEdgeMap.Extent()) return;
    const TopoDS_Edge edge = TopoDS::Edge(FreeEdgeMap.FindKey(index + 1));
    const double section[6] = {s1, s2, s3, e1, e2, e3};
    VolumeLines line = LineOfEdge(edge, section, 2);
    line.Cooler = cooler;
    line.ProfileType = profile;
    line.Degree = degree;
    StoreLine(line, edge, divide, false);
}
