// IGES_GUI: finding a volume line again from its entity's parameters (for removal or a new
// degree value), forwarded to a per-call worker.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

// Turns each request to find or re-degree a volume line into one call on a COCCGeometry made for
// that call alone and gone when the statement ends, so nothing can be carried in the worker from
// one lookup to the next. The removal lookups answer through index, which the worker receives by
// reference; the degree setters return nothing, so a caller cannot tell from them whether a line
// matched. No kernel exception is caught here. The sketch walks that call these methods wrap them
// in RunOnSegment for that reason.
void IGES_GUI::Remove_BuildStraightLine(double x1, double y1, double z1, double x2, double y2,
                                        double z2, int& index, bool unused) {
    COCCGeometry().Remove_BuildStraightLine(x1, y1, z1, x2, y2, z2, index, unused);
}

// Index is in and out: the removal walk sets it to -1 before the call and takes a -1 afterwards as
// no line found, so a value left from an earlier lookup must not be passed in.
void IGES_GUI::Remove_BuildArcToTrimmedCurve(double cx, double cy, double cz, double ax, double ay,
                                             double az, double radius, double x1, double y1,
                                             double z1, double x2, double y2, double z2, int& index,
                                             bool unused) {
    COCCGeometry().Remove_BuildArcToTrimmedCurve(cx, cy, cz, ax, ay, az, radius, x1, y1, z1, x2, y2,
                                                 z2, index, unused);
}

// The same two end points bound two arcs of an ellipse, so direction has to travel with them; the
// sketch walks fill it from the segment's orientation.
void IGES_GUI::Remove_BuildEllipse(double cx, double cy, double cz, double mx, double my, double mz,
                                   double nx, double ny, double nz, double x1, double y1, double z1,
                                   double x2, double y2, double z2, long direction, int& index,
                                   bool unused) {
    COCCGeometry().Remove_BuildEllipse(cx, cy, cz, mx, my, mz, nx, ny, nz, x1, y1, z1, x2, y2, z2,
                                       direction, index, unused);
}

void IGES_GUI::Remove_BuildParabola(double vx, double vy, double vz, double fx, double fy,
                                    double fz, double x1, double y1, double z1, double x2,
                                    double y2, double z2, int& index, bool unused) {
    COCCGeometry().Remove_BuildParabola(vx, vy, vz, fx, fy, fz, x1, y1, z1, x2, y2, z2, index,
                                        unused);
}

// Poles and knots are plain pointers to non-const data with their lengths beside them, so the
// counts must match the arrays. The sketch walks pass the arrays of a copied spline.
void IGES_GUI::Remove_BuildBSpline(double* poles, double* knots, int poleCount, int knotCount,
                                   int degree, int endMultiplicity, int periodic, int& index,
                                   bool unused) {
    COCCGeometry().Remove_BuildBSpline(poles, knots, poleCount, knotCount, degree, endMultiplicity,
                                       periodic, index, unused);
}

void IGES_GUI::SetStraightLineDegree(double x1, double y1, double z1, double x2, double y2,
                                     double z2, double degree) {
    COCCGeometry().SetStraightLineDegree(x1, y1, z1, x2, y2, z2, degree);
}

void IGES_GUI::SetArcToTrimmedCurveDegree(double cx, double cy, double cz, double ax, double ay,
                                          double az, double radius, double x1, double y1, double z1,
                                          double x2, double y2, double z2, double degree) {
    COCCGeometry().SetArcToTrimmedCurveDegree(cx, cy, cz, ax, ay, az, radius, x1, y1, z1, x2, y2,
                                              z2, degree);
}

void IGES_GUI::SetEllipseDegree(double cx, double cy, double cz, double mx, double my, double mz,
                                double nx, double ny, double nz, double x1, double y1, double z1,
                                double x2, double y2, double z2, long direction, double degree) {
    COCCGeometry().SetEllipseDegree(cx, cy, cz, mx, my, mz, nx, ny, nz, x1, y1, z1, x2, y2, z2,
                                    direction, degree);
}

void IGES_GUI::SetParabolaDegree(double vx, double vy, double vz, double fx, double fy, double fz,
                                 double x1, double y1, double z1, double x2, double y2, double z2,
                                 double degree) {
    COCCGeometry().SetParabolaDegree(vx, vy, vz, fx, fy, fz, x1, y1, z1, x2, y2, z2, degree);
}

// Two degrees meet here: the integer degree belongs to the curve and helps to identify it, while
// newDegree is the attribute value to set. Both are numbers, so a swapped pair would still
// compile.
void IGES_GUI::SetBSplineDegree(double* poles, double* knots, int poleCount, int knotCount,
                                int degree, int endMultiplicity, int periodic, double newDegree) {
    COCCGeometry().SetBSplineDegree(poles, knots, poleCount, knotCount, degree, endMultiplicity,
                                    periodic, newDegree);
}
