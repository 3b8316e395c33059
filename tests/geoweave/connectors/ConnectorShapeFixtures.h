// Small Open CASCADE shapes shared by the connector and channel-mesher tests.
#pragma once

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <cmath>
#include <vector>

#include "connectors/internal/ConnectorShapes.h"

namespace connector_fixtures {

/// The first face of `solid` on a surface of the given type; null when none.
inline TopoDS_Face FaceOfType(const TopoDS_Shape& solid, GeomAbs_SurfaceType type) {
    for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() == type)
            return TopoDS::Face(f.Current());
    return TopoDS_Face();
}

/// The lateral face of a cylinder of radius 2 and height 3 about z: two closed circles and a
/// seam.
inline TopoDS_Face CylinderSide() {
    return FaceOfType(BRepPrimAPI_MakeCylinder(2.0, 3.0).Shape(), GeomAbs_Cylinder);
}

/// The lateral face of a cone of base radius 2 and height 3 about z: its apex is a
/// degenerated edge.
inline TopoDS_Face ConeSide() {
    return FaceOfType(BRepPrimAPI_MakeCone(2.0, 0.0, 3.0).Shape(), GeomAbs_Cone);
}

/// A compound of the shapes, in order.
inline TopoDS_Compound Compound(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound c;
    BRep_Builder b;
    b.MakeCompound(c);
    for (const auto& s : shapes) b.Add(c, s);
    return c;
}

/// A direction in the z = 0 plane, `degrees` from +X.
inline gp_Vec InPlane(double degrees) {
    const double a = degrees * M_PI / 180.0;
    return gp_Vec(std::cos(a), std::sin(a), 0.0);
}

/// `count` points along an edge at equal parameter steps, its two ends included.
inline std::vector<gp_Pnt> PointsAlong(const TopoDS_Edge& edge, int count = 9) {
    const BRepAdaptor_Curve c(edge);
    std::vector<gp_Pnt> points;
    for (int k = 0; k < count; ++k)
        points.push_back(c.Value(c.FirstParameter() +
                                 k * (c.LastParameter() - c.FirstParameter()) / (count - 1)));
    return points;
}

/// Junction ends (any record with Direction, Stub and Outward) at the origin leaving along
/// `directions`: stubs 40 long and outward cylinders 100 radii long at every end, so that only
/// the section cutter decides where the outward ones are cut.
template <class End>
std::vector<End> EndsAlong(const std::vector<gp_Vec>& directions, double radius) {
    std::vector<End> ends(directions.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        ends[i].Direction = directions[i];
        ends[i].Stub =
            MakeCylinderLoftBetweenPoints(gp::Origin(), gp_Pnt(40 * directions[i].XYZ()), &radius);
        ends[i].Outward = MakeCylinderLoftBetweenPoints(
            gp::Origin(), gp_Pnt(-100 * radius * directions[i].XYZ()), &radius);
    }
    return ends;
}

}  // namespace connector_fixtures
