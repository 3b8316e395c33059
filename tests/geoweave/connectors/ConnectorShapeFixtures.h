// Small Open CASCADE shapes shared by the connector and channel-mesher tests.
#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <vector>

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

}  // namespace connector_fixtures
