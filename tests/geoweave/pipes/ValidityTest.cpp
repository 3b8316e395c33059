// The shape validity check and the defect it reports.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "PipeBodyFixture.h"

namespace geoweave_test {
namespace {

TopoDS_Wire Polygon(std::initializer_list<gp_Pnt> points) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points) polygon.Add(p);
    polygon.Close();
    return polygon.Wire();
}

TopoDS_Wire CircleWire(const gp_Pnt& centre, double r) {
    return BRepBuilderAPI_MakeWire(
               BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp::DZ()), r)).Edge())
        .Wire();
}

// A square face of side 10 with a hole whose circle crosses the square's right side.
TopoDS_Face FaceWithCrossingHole() {
    BRepBuilderAPI_MakeFace face(
        Polygon({gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)}));
    face.Add(TopoDS::Wire(CircleWire(gp_Pnt(10, 5, 0), 2).Reversed()));
    return face.Face();
}

TEST_F(PipeBodyTest, ValidityCheckNamesIntersectingWiresOnlyWhenTheyComeFirst) {
    int flag = 0;
    // A box: valid, the flag untouched.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    EXPECT_TRUE(tool.CheckShapeValidity(box));
    EXPECT_TRUE(tool.CheckShapeValidity2(box, flag));
    EXPECT_EQ(flag, 0);
    // Wires of one face crossing each other.
    const TopoDS_Face crossing = FaceWithCrossingHole();
    EXPECT_FALSE(tool.CheckShapeValidity(crossing));
    EXPECT_FALSE(tool.CheckShapeValidity2(crossing, flag));
    EXPECT_EQ(flag, 1);
    // The crossing face next to a face whose wire crosses itself: the analyser records
    // intersecting wires on the first face and a self-intersecting wire on the second's wire,
    // and wires come before faces.
    const TopoDS_Face bowTie = BRepBuilderAPI_MakeFace(
        gp_Pln(gp::XOY()),
        Polygon({gp_Pnt(20, 0, 0), gp_Pnt(30, 10, 0), gp_Pnt(30, 0, 0), gp_Pnt(20, 10, 0)}));
    BRep_Builder builder;
    TopoDS_Compound both;
    builder.MakeCompound(both);
    builder.Add(both, crossing);
    builder.Add(both, bowTie);
    flag = 0;
    EXPECT_FALSE(tool.CheckShapeValidity2(both, flag));
    EXPECT_EQ(flag, 0);
}

TEST_F(PipeBodyTest, ValidityCheckLooksNoHigherThanShells) {
    // Two disjoint closed shells in one solid: each shell is clean, the solid is not.
    BRep_Builder builder;
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    for (double x : {0.0, 50.0}) {
        TopExp_Explorer shell(BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 10, 10, 10).Shape(),
                              TopAbs_SHELL);
        builder.Add(solid, shell.Current());
    }
    ASSERT_FALSE(BRepCheck_Analyzer(solid).IsValid());
    int flag = 0;
    EXPECT_TRUE(tool.CheckShapeValidity2(solid, flag));
    EXPECT_EQ(flag, 0);
}

}  // namespace
}  // namespace geoweave_test
