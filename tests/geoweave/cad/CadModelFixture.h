// A small CAD model made in the test and written by Open CASCADE as STEP, IGES and BREP: two
// touching plates, a tube (a cylinder with a hole) and a free face on a periodic surface.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
#include <gp_Cylinder.hxx>
#include <string>
#include <vector>

namespace cadtest {

/// Plate A (100 x 60 x 5) with plate B (80 x 50 x 4) standing on its top face.
inline TopoDS_Shape PlateA() {
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 60, 5)).Shape();
}
inline TopoDS_Shape PlateB() {
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 5), gp_Pnt(80, 50, 9)).Shape();
}

/// A tube along Z at (200, 0): radii 27 and 30, height 200 (the rectangle revolved once).
inline TopoDS_Shape Tube() {
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(227, 0, 0), gp_Pnt(230, 0, 0), gp_Pnt(230, 0, 200),
                                       gp_Pnt(227, 0, 200), true);
    const TopoDS_Face section = BRepBuilderAPI_MakeFace(outline.Wire()).Face();
    return BRepPrimAPI_MakeRevol(section, gp_Ax1(gp_Pnt(200, 0, 0), gp_Dir(0, 0, 1))).Shape();
}

/// A whole cylindrical face (radius 20, height 30, with its seam) around (400, 0).
inline TopoDS_Shape PeriodicFace() {
    const gp_Cylinder cylinder(gp_Ax3(gp_Pnt(400, 0, 0), gp_Dir(0, 0, 1)), 20.0);
    return BRepBuilderAPI_MakeFace(cylinder, 0.0, 2.0 * M_PI, 0.0, 30.0).Face();
}

/// The bodies in the order the import meets them: solids, then the free face.
inline std::vector<TopoDS_Shape> ModelBodies() {
    return {PlateA(), PlateB(), Tube(), PeriodicFace()};
}

inline TopoDS_Shape Compound(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes) builder.Add(compound, s);
    return compound;
}

inline bool WriteStep(const TopoDS_Shape& shape, const std::string& path) {
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

/// IGES with B-Rep entities, so that solids keep their faces' topology.
inline bool WriteIges(const TopoDS_Shape& shape, const std::string& path) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 1);
    writer.AddShape(shape);
    writer.ComputeModel();
    return writer.Write(path.c_str());
}

inline bool WriteBrep(const TopoDS_Shape& shape, const std::string& path) {
    return BRepTools::Write(shape, path.c_str());
}

}  // namespace cadtest
