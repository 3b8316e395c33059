// Finding a volume line again from the parameters of the entity it was built from, for
// removal (its index) and for a new degree value.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>

#include "channels/internal/EntityCurves.h"
#include "channels/internal/LineBuilding.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/OCCGeometry.h"

using namespace channels_internal;

namespace {

// Line types the lookups search: straight lines, and every curve the entity builders make.
constexpr int kStraightLineType = 0;
// Must stay equal to the type that StoreArc and BuildBSpline write. BuildSpline_ProE stores its
// lines as type 1, which is neither of the two types searched here.
constexpr int kCurveLineType = 2;

// The index in the active table of the line of `lineType` whose start, middle and end points
// are those of `curve` (forwards or reversed, within 1e-7); -1 when there is none.
int FindLineOfCurve(const Handle(Geom_Curve) & curve, int lineType) {
    // Only the points and the line type of this record are filled in; it serves as a search
    // pattern and is not stored.
    VolumeLines query;
    // The rebuilt curve is not wrapped in an edge, so its own parameter bounds are used. For a
    // trimmed arc these are the arc's ends, which gives the same start, middle and end as the edge
    // range did when the line was built.
    SetLinePoints(query, curve, curve->FirstParameter(), curve->LastParameter());
    query.LineType = lineType;
    int index = -1;
    // The return value decides, not the index, so a failed search yields -1 whatever it may have
    // left in the variable.
    return FindCoincidentVolumeLine(query, index) ? index : -1;
}

// Writes `degree` into the line found, if any.
void SetDegreeOfLine(int index, double degree) {
    // The index is valid only for the table that was active during the search, so it is used
    // immediately. With -1 the table stays as it was.
    if (index >= 0) GetActiveVolumeLineTable()[index].Degree = degree;
}

// Exact comparison, as in the closed-style checks of the builders. Ends of 0 and 0.000000001 count
// as different here, although the later search would treat them as coincident. A tolerance added
// on one side only would let builder and lookup disagree on which arcs exist.
bool SamePoint(double x1, double y1, double z1, double x2, double y2, double z2) {
    return x1 == x2 && y1 == y2 && z1 == z2;
}

// The parabola's early refusals: apex at the focus, or both ends at the apex.
bool ParabolaRefused(double vx, double vy, double vz, double fx, double fy, double fz, double x1,
                     double y1, double z1, double x2, double y2, double z2) {
    // With the apex at the focus there is no axis direction and the focal length is zero; with
    // both ends at the apex the arc has no length. Both cases are turned away before the kernel is
    // asked for a curve.
    return SamePoint(vx, vy, vz, fx, fy, fz) ||
           (SamePoint(x1, y1, z1, vx, vy, vz) && SamePoint(x2, y2, z2, vx, vy, vz));
}

}  // namespace

// There is no early refusal for a straight line, so index is overwritten on each call. The last
// bool is ignored, as in the other removal lookups.
void COCCGeometry::Remove_BuildStraightLine(double x1, double y1, double z1, double x2, double y2,
                                            double z2, int& index, bool) {
    // Set first so that index already reads -1 if building the curve raises an exception.
    index = -1;
    index =
        FindLineOfCurve(StraightCurve(gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)), kStraightLineType);
}

void COCCGeometry::Remove_BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax,
                                                 double ay, double az, double radius, double x1,
                                                 double y1, double z1, double x2, double y2,
                                                 double z2, int& index, bool) {
    // A refused arc leaves index exactly as the caller passed it: a 7 stays a 7. Only a search
    // that was really made reports -1 for not found, so a caller that needs to tell the cases
    // apart must set index beforehand.
    if (SamePoint(x1, y1, z1, x2, y2, z2)) return;
    index = -1;
    // The arc is rebuilt from centre, axis and radius alone. A line that BuildArcToTrimmedCurve
    // made with a third point is therefore found only if both constructions share start, middle
    // and end.
    index = FindLineOfCurve(
        CircleArc(gp_Pnt(cx, cy, cz), ax, ay, az, radius, gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)),
        kCurveLineType);
}

void COCCGeometry::Remove_BuildEllipse(double cx, double cy, double cz, double mx, double my,
                                       double mz, double nx, double ny, double nz, double x1,
                                       double y1, double z1, double x2, double y2, double z2,
                                       long direction, int& index, bool) {
    // As for the circle, equal ends leave the caller's index untouched.
    if (SamePoint(x1, y1, z1, x2, y2, z2)) return;
    index = -1;
    // direction has to be the value that was given to BuildEllipse as arcChoice. The two ends
    // alone fit more than one arc of an ellipse, and the middle point is what separates them in
    // the search.
    index = FindLineOfCurve(EllipseArc(gp_Pnt(cx, cy, cz), gp_Pnt(mx, my, mz), gp_Pnt(nx, ny, nz),
                                       gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2), direction),
                            kCurveLineType);
}

void COCCGeometry::Remove_BuildParabola(double vx, double vy, double vz, double fx, double fy,
                                        double fz, double x1, double y1, double z1, double x2,
                                        double y2, double z2, int& index, bool) {
    // This refusal also leaves index untouched.
    if (ParabolaRefused(vx, vy, vz, fx, fy, fz, x1, y1, z1, x2, y2, z2)) return;
    index = -1;
    index = FindLineOfCurve(
        ParabolaArc(gp_Pnt(vx, vy, vz), gp_Pnt(fx, fy, fz), gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)),
        kCurveLineType);
}

// Rebuilds the curve with BSplineFromKnotSequence, the helper BuildBSpline uses, so poles, knots
// and counts must be passed in the same form as for building. The unnamed int after degree has no
// effect.
void COCCGeometry::Remove_BuildBSpline(double* poles, double* knots, int poleCount, int knotCount,
                                       int degree, int, int periodic, int& index, bool) {
    Handle(Geom_BSplineCurve) curve;
    try {
        // Built before index is reset, so both a rejected curve and a null one return with the
        // caller's index unchanged.
        curve = BSplineFromKnotSequence(poles, knots, poleCount, knotCount, degree, periodic);
    } catch (const Standard_Failure&) {
        return;  // data the kernel rejects names no line
    }
    if (curve.IsNull()) return;
    index = -1;
    index = FindLineOfCurve(curve, kCurveLineType);
}

// Changes nothing but the Degree field of the matching record; neither the geometry nor the
// sections are touched. When no line matches, the call has no effect and the caller is not told.
void COCCGeometry::SetStraightLineDegree(double x1, double y1, double z1, double x2, double y2,
                                         double z2, double degree) {
    SetDegreeOfLine(
        FindLineOfCurve(StraightCurve(gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)), kStraightLineType),
        degree);
}

void COCCGeometry::SetArcToTrimmedCurveDegree(double cx, double cy, double cz, double ax, double ay,
                                              double az, double radius, double x1, double y1,
                                              double z1, double x2, double y2, double z2,
                                              double degree) {
    // Same refusal as in the removal lookup, so both accept the same arcs.
    if (SamePoint(x1, y1, z1, x2, y2, z2)) return;
    SetDegreeOfLine(FindLineOfCurve(CircleArc(gp_Pnt(cx, cy, cz), ax, ay, az, radius,
                                              gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)),
                                    kCurveLineType),
                    degree);
}

void COCCGeometry::SetEllipseDegree(double cx, double cy, double cz, double mx, double my,
                                    double mz, double nx, double ny, double nz, double x1,
                                    double y1, double z1, double x2, double y2, double z2,
                                    long direction, double degree) {
    // BuildEllipse stores nothing for equal ends, so there is no line to look for.
    if (SamePoint(x1, y1, z1, x2, y2, z2)) return;
    SetDegreeOfLine(
        FindLineOfCurve(EllipseArc(gp_Pnt(cx, cy, cz), gp_Pnt(mx, my, mz), gp_Pnt(nx, ny, nz),
                                   gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2), direction),
                        kCurveLineType),
        degree);
}

void COCCGeometry::SetParabolaDegree(double vx, double vy, double vz, double fx, double fy,
                                     double fz, double x1, double y1, double z1, double x2,
                                     double y2, double z2, double degree) {
    // Shares ParabolaRefused with the removal lookup, which keeps the two in step.
    if (ParabolaRefused(vx, vy, vz, fx, fy, fz, x1, y1, z1, x2, y2, z2)) return;
    SetDegreeOfLine(FindLineOfCurve(ParabolaArc(gp_Pnt(vx, vy, vz), gp_Pnt(fx, fy, fz),
                                                gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)),
                                    kCurveLineType),
                    degree);
}

// degree is the polynomial degree used to rebuild the curve, while newDegree is the value written
// to the record. The knots come in another form than in Remove_BuildBSpline: the inner-knot helper
// takes them together with endMultiplicity, so the arrays of one call cannot simply be handed to
// the other.
void COCCGeometry::SetBSplineDegree(double* poles, double* knots, int poleCount, int knotCount,
                                    int degree, int endMultiplicity, int periodic,
                                    double newDegree) {
    SetDegreeOfLine(FindLineOfCurve(BSplineFromInnerKnots(poles, knots, poleCount, knotCount,
                                                          degree, endMultiplicity, periodic),
                                    kCurveLineType),
                    newDegree);
}
