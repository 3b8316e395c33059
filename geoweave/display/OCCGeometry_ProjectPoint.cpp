// The projection point: a point and normal picked on a CAD face, the disk of point size
// assignments laid around it on that face (and on the touching edges of earlier objects), and
// its marker.
#include <GL/gl.h>
#include <GL/glu.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "display/internal/DisplayObjects.h"
#include "display/internal/PickFrame.h"
#include "display/internal/ProjectionDisk.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "lumivex/GLConfig.h"
#include "trellis/Progress.h"

using namespace display_internal;

namespace {

constexpr int kClickWords = 512;
constexpr double kHalfPi = 1.570796327;
constexpr double kDegrees = 180.0 / M_PI;
// Stored in HostRefs[3] of a point record to tell interior points from edge points.
constexpr int kInsideFace = 2, kOnEdge = 1;

// Step 6-7 of the pick: the point of face `key` of objects[o] nearest to p, inside the face,
// with the surface normal there.
void TakePointOnFace(CArray<CSurfaceData*>& objects, int o, int key, const gp_Pnt& p,
                     double centre[3], double normal[3], int& object, int& face) {
    // The outputs are written for a solution inside the face with a defined normal; otherwise they
    // keep the caller's values. With several such solutions the last one stays.
    const TopoDS_Face f = TopoDS::Face(ObjectFaceMapTable[objects[o]->m_ShapeIndex](key));
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(f);
    BRepExtrema_DistShapeShape distance(f, BRepBuilderAPI_MakeVertex(p));
    if (surface.IsNull() || !distance.IsDone()) return;
    for (int i = 1; i <= distance.NbSolution(); ++i) {
        if (distance.SupportTypeShape1(i) != BRepExtrema_IsInFace) continue;
        double u = 0, v = 0;
        distance.ParOnFaceS1(i, u, v);
        GeomLProp_SLProps props(surface, u, v, 1, 0.01);
        if (!props.IsNormalDefined()) {
            WriteLogToFCPFromView(
                L"Projection point: the surface has no normal at the point "
                L"picked; pick another point");
            continue;
        }
        const gp_Pnt q = distance.PointOnShape1(i);
        const gp_Dir n = props.Normal();
        centre[0] = q.X(), centre[1] = q.Y(), centre[2] = q.Z();
        normal[0] = n.X(), normal[1] = n.Y(), normal[2] = n.Z();
        object = o, face = key;
    }
}

// Acts on a plain click; a box or pickThrough leaves the outputs as they were. ClickedFace gives a
// point taken from the depth of the drawn triangles, and TakePointOnFace then moves it onto the
// exact surface.
void PickProjectPointIn(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                        bool pickThrough, Edition edition, double centre[3], double normal[3],
                        int& object, int& face) {
    const Band band = BandOf(view);
    if (!band.click || pickThrough) return;
    gp_Pnt p;
    int key = 0;
    const int o = ClickedFace(
        objects, view, band, kClickWords, edition, [&] { worker.DrawFacesForSelection(objects); },
        p, key);
    if (o >= 0) TakePointOnFace(objects, o, key, p, centre, normal, object, face);
}

// The face at exploration position `position` (from 1) of the shape; null when there is none.
TopoDS_Face FaceAtPosition(const TopoDS_Shape& shape, int position) {
    int p = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next())
        if (++p == position) return TopoDS::Face(e.Current());
    return TopoDS_Face();
}

// The face's box from its triangulation, without gap, as xmin, ymin, zmin, xmax, ymax, zmax.
std::array<double, 6> FaceBox(const TopoDS_Face& face) {
    Bnd_Box box;
    BRepBndLib::Add(face, box, true);
    box.SetGap(0.0);
    std::array<double, 6> b{};
    if (!box.IsVoid()) box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

// Tests the box against a cube of side 2 * half around p, which spares faces far away the much
// costlier distance computation.
bool BoxMeetsPoint(COCCGeometry& worker, const std::array<double, 6>& b, const gp_Pnt& p,
                   double half) {
    return worker.CheckBoxOverlap(b[0], b[1], b[2], b[3], b[4], b[5], p.X() - half, p.Y() - half,
                                  p.Z() - half, p.X() + half, p.Y() + half, p.Z() + half);
}

// The edge's position (from 1) among the face's edges, wire by wire; the same edge in either
// orientation when no edge matches exactly; 0 when it is not an edge of the face.
int EdgeNumberOnFace(const TopoDS_Face& face, const TopoDS_Shape& edge) {
    int position = 0, same = 0;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        ++position;
        // A seam edge occurs twice on its face, with opposite orientations. IsEqual tells the two
        // apart; IsSame ignores orientation, so its first match is kept as a fallback while the
        // search goes on.
        if (e.Current().IsEqual(edge)) return position;
        if (same == 0 && e.Current().IsSame(edge)) same = position;
    }
    return same;
}

// A point record at q (millimetres) on `face` of object `object`, face number `faceNumber`.
AssignTriangleSize PointRecord(const gp_Pnt& q, double t, double u, double v, int edgeNumber,
                               int faceNumber, int object, int kind) {
    AssignTriangleSize r;
    r.Point[0] = q.X(), r.Point[1] = q.Y(), r.Point[2] = q.Z();
    r.PointParams[0] = t, r.PointParams[1] = u, r.PointParams[2] = v;
    r.HostRefs[0] = edgeNumber, r.HostRefs[1] = faceNumber, r.HostRefs[2] = object;
    r.HostRefs[3] = kind;
    return r;
}

// The edge record of solution i of a face-to-point distance at point q.
AssignTriangleSize EdgeRecord(const BRepExtrema_DistShapeShape& distance, int i,
                              const TopoDS_Face& face, const gp_Pnt& q, int faceNumber,
                              int object) {
    // Solution i must be supported by an edge, or the cast and the edge parameter have no meaning.
    // The edge's curve in the face's parameter plane turns t into u and v, which stay 0 when there
    // is no such curve.
    const TopoDS_Edge edge = TopoDS::Edge(distance.SupportOnShape1(i));
    double t = 0, u = 0, v = 0, first = 0, last = 0;
    distance.ParOnEdgeS1(i, t);
    const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (!curve.IsNull()) curve->Value(t).Coord(u, v);
    return PointRecord(q, t, u, v, EdgeNumberOnFace(face, edge), faceNumber, object, kOnEdge);
}

struct Supports {
    bool onEdge = false, atVertex = false;
};

// Gathered over all solutions beforehand, because one on a vertex rules out the whole point and,
// for the disk, one on an edge rules out the interior solutions.
Supports SupportsOf(const BRepExtrema_DistShapeShape& distance) {
    Supports s;
    for (int i = 1; i <= distance.NbSolution(); ++i) {
        s.onEdge |= distance.SupportTypeShape1(i) == BRepExtrema_IsOnEdge;
        s.atVertex |= distance.SupportTypeShape1(i) == BRepExtrema_IsVertex;
    }
    return s;
}

// The deflection of the distance computations for size s; a size of 0 keeps it above 0.
double DeflectionFor(double size) { return std::max(size / 10.0, 1e-7); }

}  // namespace

namespace display_internal {

// Lays rings of points around centre in the plane across normal, with the centre itself last. With
// radius 10 and size 4, h is 2 and n is 5: rings at 2, 4, 6, 8 and 10 with 6, 12, 18, 24 and 30
// points, 91 in all. A size of 0 or less gives the centre alone.
std::vector<gp_Pnt> ProjectionDiskPoints(const double centre[3], const double normal[3],
                                         double radius, double size) {
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // The negated comparison also catches a length that is not a number. A zero normal must not
    // get through, as gp_Dir raises an exception for it.
    if (!(length > 1e-12) || !std::isfinite(length) || !std::isfinite(radius) ||
        !std::isfinite(size) || !std::isfinite(centre[0] + centre[1] + centre[2]))
        return {};
    const gp_Pnt c(centre[0], centre[1], centre[2]);
    gp_Trsf move;
    move.SetDisplacement(gp_Ax3(), gp_Ax3(c, gp_Dir(normal[0], normal[1], normal[2])));
    std::vector<gp_Pnt> points;
    const double h = size / 2.0;
    if (h > 0) {
        // The count is rounded down and the radius then shared out evenly, so the outer ring lies
        // on the radius: radius 5 and size 4 give 2 rings, at 2.5 and 5. A radius below h still
        // gets one ring.
        const int n = std::max(1, static_cast<int>(radius / h));
        for (int i = 1; i <= n; ++i) {
            const double rho = i * radius / n;
            for (int j = 1; j <= 6 * i; ++j) {
                // Ring i has points 60 / i degrees apart, 30 degrees for ring 2, which keeps
                // neighbours on a ring about as far apart as the rings themselves.
                const double theta = j * (60.0 / i) / kDegrees;
                points.push_back(
                    gp_Pnt(rho * std::cos(theta), rho * std::sin(theta), 0).Transformed(move));
            }
        }
    }
    points.push_back(gp_Pnt(0, 0, 0).Transformed(move));
    return points;
}

}  // namespace display_internal

void COCCGeometry::PickProjectPoint(CArray<CSurfaceData*>& objects, GLConfig& view,
                                    unsigned int keyFlags, bool pickThrough, double centre[3],
                                    double normal[3], int& object, int& face) {
    (void)keyFlags;
    PickProjectPointIn(*this, objects, view, pickThrough, Edition::kOwn, centre, normal, object,
                       face);
}

void COCCGeometry::PickProjectPoint_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view,
                                            long keyFlags, bool pickThrough, double centre[3],
                                            double normal[3], int& object, int& face) {
    (void)keyFlags;
    PickProjectPointIn(*this, objects, view, pickThrough, Edition::kHostCad, centre, normal, object,
                       face);
}

// Files a size record under object for each accepted projection of a disk point, and hands edge
// points on to the earlier objects. An invalid object or face number files nothing.
void COCCGeometry::CalculateProjectCirclePoints(CArray<CSurfaceData*>& objects, double centre[3],
                                                double normal[3], double radius, int object,
                                                int face, double size, double ratio) {
    // 1. A picked point on an object with a CAD shape.
    if (object < 0 || face < 1 || object >= objects.GetSize() || objects[object] == nullptr) return;
    const int shape = objects[object]->m_ShapeIndex;
    if (shape < 0 || shape >= ObjectShapeTable.GetSize()) return;
    const TopoDS_Face target = FaceAtPosition(ObjectShapeTable[shape], face);
    if (target.IsNull()) return;
    const std::array<double, 6> box = FaceBox(target);
    const double half = radius / 10.0;
    // 2.-5. Every disk point projected onto the face.
    for (const gp_Pnt& p : ProjectionDiskPoints(centre, normal, radius, size)) {
        // With radius 20, half is 2, so a disk point up to about 2 outside the face's box is still
        // projected.
        if (!BoxMeetsPoint(*this, box, p, half)) continue;
        BRepExtrema_DistShapeShape distance(target, BRepBuilderAPI_MakeVertex(p),
                                            DeflectionFor(size));
        if (!distance.IsDone() || distance.NbSolution() == 0) continue;
        const Supports supports = SupportsOf(distance);
        if (supports.atVertex) continue;
        for (int i = 1; i <= distance.NbSolution(); ++i) {
            const gp_Pnt q = distance.PointOnShape1(i);
            const BRepExtrema_SupportType support = distance.SupportTypeShape1(i);
            // When the same disk point also has a solution on an edge, that one is filed and the
            // interior ones are dropped.
            if (support == BRepExtrema_IsInFace && !supports.onEdge) {
                double u = 0, v = 0;
                distance.ParOnFaceS1(i, u, v);
                AddAssignTriangleSizeVertex(
                    object, PointRecord(q, 0, u, v, 0, face, object, kInsideFace), size, ratio);
            } else if (support == BRepExtrema_IsOnEdge) {
                AddAssignTriangleSizeVertex(
                    object, EdgeRecord(distance, i, target, q, face, object), size, ratio);
                const double at[3] = {q.X(), q.Y(), q.Z()};
                ProjectCircleEdgePointToOtherObjects(objects, object, at, half, size, ratio);
            }
        }
    }
}

// Files the edge point again for earlier objects with an edge touching it. Objects from `object`
// onwards are not visited, so object 0 has no work here.
void COCCGeometry::ProjectCircleEdgePointToOtherObjects(CArray<CSurfaceData*>& objects, int object,
                                                        const double point[3], double halfSize,
                                                        double size, double ratio) {
    if (object < 0) return;
    const gp_Pnt p(point[0], point[1], point[2]);
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(p);
    for (int j = 0; j < std::min(object, objects.GetSize()); ++j) {
        // An object without CAD shape has no edges to share; the ones after it still may.
        if (objects[j] == nullptr) continue;
        const int shape = objects[j]->m_ShapeIndex;
        if (shape < 0 || shape >= ObjectShapeTable.GetSize()) continue;
        int position = 0;
        for (TopExp_Explorer e(ObjectShapeTable[shape], TopAbs_FACE); e.More(); e.Next()) {
            const TopoDS_Face face = TopoDS::Face(e.Current());
            // Counted before the tests so that skipped faces keep their place; the position goes
            // into the record as the face number.
            ++position;
            if (!BoxMeetsPoint(*this, FaceBox(face), p, halfSize)) continue;
            BRepExtrema_DistShapeShape distance(face, vertex, DeflectionFor(size));
            // Touching means closer than a tenth of the size: size 2 accepts distances below 0.2.
            // The comparison is strict, so a size of 0 accepts nothing.
            if (!distance.IsDone() || SupportsOf(distance).atVertex ||
                !(distance.Value() < size / 10.0))
                continue;
            // The record takes p itself, not the nearest point on this face, so both objects hold
            // the point with the same coordinates.
            for (int i = 1; i <= distance.NbSolution(); ++i)
                if (distance.SupportTypeShape1(i) == BRepExtrema_IsOnEdge)
                    AddAssignTriangleSizeVertex(j, EdgeRecord(distance, i, face, p, position, j),
                                                size, ratio);
        }
    }
}

// Draws two cones with their tips at centre, one each way along the normal, and a disk of the
// given radius. The cones are sized in multiples of OnePixelLength, the disk in model units.
// normal must have unit length for the angles to be right.
void COCCGeometry::DrawProjectPoint(GLConfig& view, double centre[3], double normal[3],
                                    double radius) {
    const double scale = m_AddInDisplayScale;
    const double pixel = view.OnePixelLength();
    GLUquadric* quadric = gluNewQuadric();
    if (quadric == nullptr) return;
    gluQuadricDrawStyle(quadric, GLU_FILL);
    glColor3ub(0, 255, 255);
    const double opposite[3] = {-normal[0], -normal[1], -normal[2]};
    for (const double* direction : {static_cast<const double*>(normal), opposite}) {
        double aboutX = 0, aboutZ = 0;
        CalculateDirectionAngles(direction, aboutX, aboutZ);
        glPushMatrix();
        // GL applies the last call first: the shape is tilted about x, turned about z and then
        // moved. In another order the rotations would swing it away from the centre.
        glTranslated(centre[0] * scale, centre[1] * scale, centre[2] * scale);
        glRotated(-aboutZ * kDegrees, 0, 0, 1);
        glRotated(-aboutX * kDegrees, 1, 0, 0);
        gluCylinder(quadric, 0, 10 * pixel, 20 * pixel, 15, 1);
        // A cylinder of height 0 that narrows to radius 0 is a flat disk. Comparing the pointers
        // draws it once, on the pass for normal itself.
        if (direction == normal) gluCylinder(quadric, radius * scale, 0, 0, 15, 1);
        glPopMatrix();
    }
    gluDeleteQuadric(quadric);
}

// Gives the angles that, applied negated, about x first and then about z, turn the z axis into
// direction. For (1, 0, 0) both are a quarter turn: z goes to y, then to x. direction must have
// unit length, as its z is taken as the cosine of the tilt.
void COCCGeometry::CalculateDirectionAngles(const double direction[3], double& aboutX,
                                            double& aboutZ) {
    const double x = direction[0], y = direction[1], z = direction[2];
    const double planar = x * x + y * y;
    // Along the z axis the turn about z is undefined and rho would be a divisor near 0. Upwards
    // gives a tilt of 0, downwards half a turn.
    if (std::abs(planar) < 1e-10) {
        aboutX = z < 0 ? M_PI : 0.0;
        aboutZ = 0.0;
        return;
    }
    const double rho = std::sqrt(planar);
    aboutX = std::acos(std::clamp(z, -1.0, 1.0));
    // For (0.6, 0.8, 0), asin(0.6) gives about 36.9 degrees; a negative x turns the other way.
    if (y > 0) {
        aboutZ = std::asin(std::abs(x) / rho);
        if (x < 0) aboutZ = -aboutZ;
    } else {
        // asin reaches a quarter turn at most, so directions with y of 0 or less add another. For
        // (0.6, -0.8, 0), asin(0.8) is about 53.1 degrees and the result about 143.1.
        const double a = std::asin(std::min(1.0, std::abs(y) / rho));
        aboutZ = x > 0 ? a + kHalfPi : -a - kHalfPi;
    }
}
