// Points of arcs and ellipses given by a local axis system, as imported sketch data describes
// them, for the curve builders that take points.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <string>

#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"

namespace {

// The displacement that carries the standard axis system onto the local one (origin, main
// direction N, reference direction X). A zero or parallel direction raises
// Standard_ConstructionError.
gp_Trsf LocalSystem(const gp_Pnt& origin, const gp_Vec& x, const gp_Vec& n) {
    // The reference direction need not be perpendicular to the normal: gp_Ax3 keeps the normal and
    // uses the part of x that lies across it. With normal (0,0,1), x = (1,0,1) gives the local X
    // axis (1,0,0).
    const gp_Ax3 local(origin, gp_Dir(n), gp_Dir(x));
    gp_Trsf displacement;
    // The order of the two systems matters; swapped, it would give the inverse. With origin
    // (10,0,0), normal Z and x along Y, the local point (1,0) lands on (10,1,0) and (0,1) on
    // (9,0,0).
    displacement.SetDisplacement(gp_Ax3(gp::XOY()), local);
    return displacement;
}

// The model point of the local point (u, v, 0): a vertex made there and displaced.
gp_Pnt Place(const gp_Trsf& system, double u, double v) {
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(u, v, 0.0));
    // The last argument asks for a copy of the geometry, so the moved vertex carries the displaced
    // point itself.
    const TopoDS_Shape moved = BRepBuilderAPI_Transform(vertex, system, true).Shape();
    return BRep_Tool::Pnt(TopoDS::Vertex(moved));
}

// The point of the ellipse at polar angle t from the major axis.
gp_Pnt EllipsePoint(const gp_Trsf& system, double a, double b, double t) {
    const double c = std::cos(t), s = std::sin(t);
    // Polar form of the ellipse, because t is the true angle of the ray and not the curve
    // parameter. For a = 4, b = 2, t = π/4 rho is 8 / √10 ≈ 2.53 and the point (1.79, 1.79), where
    // the parametric form would give (2.83, 1.41). Both radii must be nonzero: b = 0 at t = 0
    // divides zero by zero.
    const double rho = a * b / std::sqrt(b * b * c * c + a * a * s * s);
    return Place(system, rho * c, rho * s);
}

void Write(const gp_Pnt& p, double& x, double& y, double& z) { x = p.X(), y = p.Y(), z = p.Z(); }

// Which direction made the local system impossible, for the log.
std::string BadDirection(const gp_Vec& x, const gp_Vec& n) {
    // The zero tests come first because a zero vector has no direction to compare. The last answer
    // is reached by elimination; the two vectors are not compared.
    if (n.Magnitude() <= gp::Resolution()) return "the normal is zero";
    if (x.Magnitude() <= gp::Resolution()) return "the reference direction is zero";
    return "the reference direction is parallel to the normal";
}

void LogBadSystem(const char* what, const gp_Vec& x, const gp_Vec& n,
                  const Standard_Failure& failure) {
    // The failure may carry no message, and a null pointer must not reach the string.
    const char* text = failure.GetMessageString();
    WriteLogToFCPFromView(CString::FromUtf8(std::string(what) + ": no points, " +
                                            BadDirection(x, n) + " (" + (text ? text : "") + ")"));
}

}  // namespace

// The three unnamed parameters, the second axis direction, are ignored: the normal and the
// reference direction already fix it. Angles are in radians from the reference direction, turning
// counter-clockwise about the normal.
void COCCGeometry::TranslateArcPt_ProE(double ox, double oy, double oz, double xx, double xy,
                                       double xz, double, double, double, double nx, double ny,
                                       double nz, double radius, double startAngle, double endAngle,
                                       double& sx, double& sy, double& sz, double& ex, double& ey,
                                       double& ez) {
    const gp_Trsf system = LocalSystem(gp_Pnt(ox, oy, oz), gp_Vec(xx, xy, xz), gp_Vec(nx, ny, nz));
    const gp_Pnt start =
        Place(system, radius * std::cos(startAngle), radius * std::sin(startAngle));
    const gp_Pnt end = Place(system, radius * std::cos(endAngle), radius * std::sin(endAngle));
    // Outputs are written only after both points exist, so a failure raised above leaves all six
    // as the caller had them.
    Write(start, sx, sy, sz);
    Write(end, ex, ey, ez);
}

void COCCGeometry::TranslateEllipsePt_ProE(double ox, double oy, double oz, double xx, double xy,
                                           double xz, double nx, double ny, double nz, double major,
                                           double minor, double startAngle, double endAngle,
                                           double& majorX, double& majorY, double& majorZ,
                                           double& minorX, double& minorY, double& minorZ,
                                           double& sx, double& sy, double& sz, double& ex,
                                           double& ey, double& ez) {
    const gp_Trsf system = LocalSystem(gp_Pnt(ox, oy, oz), gp_Vec(xx, xy, xz), gp_Vec(nx, ny, nz));
    // These are the model points at the tips of the half axes, origin included, and not direction
    // vectors.
    const gp_Pnt majorEnd = Place(system, major, 0.0);
    const gp_Pnt minorEnd = Place(system, 0.0, minor);
    // Start and end angles are polar, so equal angles on an arc and an ellipse lie on the same ray
    // from the centre.
    const gp_Pnt start = EllipsePoint(system, major, minor, startAngle);
    const gp_Pnt end = EllipsePoint(system, major, minor, endAngle);
    Write(majorEnd, majorX, majorY, majorZ);
    Write(minorEnd, minorX, minorY, minorZ);
    Write(start, sx, sy, sz);
    Write(end, ex, ey, ez);
}

// Keeps kernel failures from reaching the caller, but has no return value: after bad directions
// the outputs hold their old contents and the log is the only sign. A caller that must notice this
// has to preset them.
void IGES_GUI::TranslateArcPt_ProE(double ox, double oy, double oz, double xx, double xy, double xz,
                                   double ux, double uy, double uz, double nx, double ny, double nz,
                                   double radius, double startAngle, double endAngle, double& sx,
                                   double& sy, double& sz, double& ex, double& ey, double& ez) {
    try {
        COCCGeometry worker;
        worker.TranslateArcPt_ProE(ox, oy, oz, xx, xy, xz, ux, uy, uz, nx, ny, nz, radius,
                                   startAngle, endAngle, sx, sy, sz, ex, ey, ez);
    } catch (const Standard_Failure& failure) {
        LogBadSystem("Arc points", gp_Vec(xx, xy, xz), gp_Vec(nx, ny, nz), failure);
    }
}

// Follows the same contract as the arc version: all twelve outputs are set or, when the axis
// system cannot be built, none of them.
void IGES_GUI::TranslateEllipsePt_ProE(double ox, double oy, double oz, double xx, double xy,
                                       double xz, double nx, double ny, double nz, double major,
                                       double minor, double startAngle, double endAngle,
                                       double& majorX, double& majorY, double& majorZ,
                                       double& minorX, double& minorY, double& minorZ, double& sx,
                                       double& sy, double& sz, double& ex, double& ey, double& ez) {
    try {
        COCCGeometry worker;
        worker.TranslateEllipsePt_ProE(ox, oy, oz, xx, xy, xz, nx, ny, nz, major, minor, startAngle,
                                       endAngle, majorX, majorY, majorZ, minorX, minorY, minorZ, sx,
                                       sy, sz, ex, ey, ez);
    } catch (const Standard_Failure& failure) {
        LogBadSystem("Ellipse points", gp_Vec(xx, xy, xz), gp_Vec(nx, ny, nz), failure);
    }
}
