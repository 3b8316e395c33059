#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "ChannelSolidFixture.h"

namespace geoweave_test {
namespace {

// The unit square in the z = 0 plane with its lower-left corner at (x, 0, 0), made on its own
// so that two of them share no edge before sewing.
TopoDS_Shape Square(double x) {
    BRepBuilderAPI_MakePolygon wire(gp_Pnt(x, 0, 0), gp_Pnt(x + 1, 0, 0), gp_Pnt(x + 1, 1, 0),
                                    gp_Pnt(x, 1, 0), true);
    return BRepBuilderAPI_MakeFace(wire.Wire()).Face();
}

TopoDS_Shape Compound(std::initializer_list<TopoDS_Shape> shapes) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes) builder.Add(compound, s);
    return compound;
}

// Edges with one face: the shape's free boundary.
int FreeEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int free = 0;
    for (int i = 1; i <= faces.Extent(); ++i) free += faces(i).Extent() == 1 ? 1 : 0;
    return free;
}

TopoDS_Shape AnEdge() { return BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(); }

// The side of a cylinder of radius 5 about the z axis from z0 to z1: a tube with one circle
// at each end.
TopoDS_Shape Tube(double z0, double z1) {
    const TopoDS_Shape solid =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, z0), gp_Dir(0, 0, 1)), 5, z1 - z0).Shape();
    for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next()) {
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(f.Current()));
        if (!Handle(Geom_CylindricalSurface)::DownCast(surface).IsNull()) return f.Current();
    }
    return TopoDS_Shape();
}

using ConnectorSewing = ChannelSolidTest;

// Two squares side by side share their middle edge once sewn; one face is sewn alone; a
// shape without a face is left as it was with its message.
TEST_F(ConnectorSewing, SewsFacesIntoOneShapeAndRefusesAShapeWithoutFaces) {
    TopoDS_Shape pair = Compound({Square(0), Square(1.05)});
    EXPECT_EQ(FreeEdges(pair), 8);
    EXPECT_TRUE(PipeMeshBuilder::SewConnectorFaces(pair, 0.1));
    EXPECT_EQ(FreeEdges(pair), 6);

    TopoDS_Shape apart = Compound({Square(0), Square(1.2)});
    EXPECT_TRUE(PipeMeshBuilder::SewConnectorFaces(apart, 0.1));
    EXPECT_EQ(FreeEdges(apart), 8);  // wider than the tolerance: stays open

    TopoDS_Shape single = Square(0);
    EXPECT_TRUE(PipeMeshBuilder::SewConnectorFaces(single, 0.1));
    EXPECT_EQ(FreeEdges(single), 4);

    TopoDS_Shape edge = AnEdge();
    const TopoDS_Shape before = edge;
    EXPECT_FALSE(PipeMeshBuilder::SewConnectorFaces(edge, 0.1));
    EXPECT_TRUE(edge.IsSame(before));
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"when sewing connector, it without any face error 4 !!"));
}

// Every connector node is sewn; a node of one end is skipped, and a faceless node keeps its
// shape with its message while the nodes after it are still sewn.
TEST_F(ConnectorSewing, SewsEveryConnectorNodeAndGoesOnPastAFacelessOne) {
    const auto node = [](std::vector<int> ends, TopoDS_Shape shape) {
        ChannelNode n;
        n.JoinedEnds = std::move(ends);
        n.ConnectorShape = shape;
        return n;
    };
    ChannelNodeTable.RemoveAll();
    ChannelNodeTable.Add(node({0, 2}, Compound({Square(0), Square(1.05)})));
    ChannelNodeTable.Add(node({1}, Compound({Square(0), Square(1.05)})));
    ChannelNodeTable.Add(node({3, 4}, AnEdge()));
    ChannelNodeTable.Add(node({5, 6, 7}, Compound({Square(0), Square(1.05)})));
    ChannelNodeTable.Add(node({8, 9}, TopoDS_Shape()));
    const TopoDS_Shape faceless = ChannelNodeTable[2].ConnectorShape;

    EXPECT_FALSE(builder.SewConnectorShapes());
    EXPECT_EQ(FreeEdges(ChannelNodeTable[0].ConnectorShape), 6);
    EXPECT_EQ(FreeEdges(ChannelNodeTable[1].ConnectorShape), 8);
    EXPECT_TRUE(ChannelNodeTable[2].ConnectorShape.IsSame(faceless));
    EXPECT_EQ(FreeEdges(ChannelNodeTable[3].ConnectorShape), 6);
    EXPECT_TRUE(ChannelNodeTable[4].ConnectorShape.IsNull());
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"when sewing connector, it without any face error 3 !!"));

    ChannelNodeTable.RemoveAt(2);
    EXPECT_TRUE(builder.SewConnectorShapes());
}

// A pipe of two ends whose connector is two tubes, one after the other along the axis with a
// gap between them: the common tolerance leaves the seam open (four free circles for two
// ends), so the node is sewn again at a share of its smallest section, as wide as needed and
// no wider than a tenth of it. A gap past that tenth, or a node whose loops already match its
// ends, keeps the common sewing.
TEST_F(ConnectorSewing, ASeamTheCommonToleranceLeavesOpenIsSewnAtTheSectionsScale) {
    const struct {
        double gap, section;
        int freeEdges;
    } cases[] = {
        {0.05, 5, 2},  // closed at 0.1 mm already
        {0.2, 5, 2},   // closed at 0.05 of the section (0.25 mm)
        {0.4, 5, 2},   // closed at 0.1 of the section (0.5 mm)
        {0.3, 2, 4},   // a tenth of this section is 0.2 mm: the seam stays open
        {0.8, 5, 4},   // wider than a tenth of the section: stays open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", section " << c.section);
        ChannelNode node;
        node.JoinedEnds = {0, 2};
        node.MinSectionSize = c.section;
        node.ConnectorShape = Compound({Tube(0, 10), Tube(10 + c.gap, 20)});
        ChannelNodeTable.RemoveAll();
        ChannelNodeTable.Add(node);
        EXPECT_TRUE(builder.SewConnectorShapes());
        EXPECT_EQ(FreeEdges(ChannelNodeTable[0].ConnectorShape), c.freeEdges);
    }
}

}  // namespace
}  // namespace geoweave_test
