// Closest face, free boundary edges and the section imprint on small Open CASCADE fixtures.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include "gtest/gtest.h"
#include "runner/internal/ShapeCutting.h"

namespace {

// The lateral face of a cylinder of radius 5 and height 20 on the z axis: one face, a seam and
// two circular rims.
TopoDS_Face CylinderSkin() {
    const TopoDS_Shape solid = BRepPrimAPI_MakeCylinder(5.0, 20.0).Shape();
    for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face face = TopoDS::Face(f.Current());
        if (BRep_Tool::Surface(face)->DynamicType()->Name() != std::string("Geom_Plane"))
            return face;
    }
    return {};
}

// A square plane face of half-width `half` at height z, normal to z.
TopoDS_Face PlaneAtZ(double z, double half = 20.0) {
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()), -half, half, -half, half)
        .Face();
}

int CountFaces(const TopoDS_Shape& s) {
    int n = 0;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) ++n;
    return n;
}

Bnd_Box BoxOf(const TopoDS_Shape& s) {
    Bnd_Box box;
    BRepBndLib::Add(s, box);
    return box;
}

TEST(FindFaceClosestToVertices, PicksNearestFaceAndLaterOnTies) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    // An edge along the top face's middle: only the top face holds both ends at distance 0.
    const TopoDS_Edge mid = BRepBuilderAPI_MakeEdge(gp_Pnt(2, 5, 10), gp_Pnt(8, 5, 10)).Edge();
    TopoDS_Face face;
    double first = -1.0, last = -1.0;
    ASSERT_TRUE(FindFaceClosestToVertices(mid, box, face, first, last));
    EXPECT_NEAR(BoxOf(face).CornerMin().Z(), 10.0, 1e-6);

    // A box edge touches two faces at distance 0: the face met later wins, and it holds the
    // edge, so its parameter range is reported.
    TopoDS_Edge boxEdge;
    for (TopExp_Explorer e(box, TopAbs_EDGE); e.More(); e.Next())
        boxEdge = TopoDS::Edge(e.Current());
    TopoDS_Face lastTouching;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next())
            if (e.Current().IsSame(boxEdge)) lastTouching = TopoDS::Face(f.Current());
    ASSERT_TRUE(FindFaceClosestToVertices(boxEdge, box, face, first, last));
    EXPECT_TRUE(face.IsSame(lastTouching));
    EXPECT_NEAR(std::abs(last - first), 10.0, 1e-6);

    // No face: false, nothing written.
    const TopoDS_Face before = face;
    EXPECT_FALSE(FindFaceClosestToVertices(mid, mid, face, first, last));
    EXPECT_TRUE(face.IsEqual(before));
}

TEST(MapShapeEdgesByFace, FreeEdgesOnly) {
    ShapeEdgeMap edges;
    // A cylinder skin: the two rims, never the seam; ordered by centre (lower rim first).
    MapShapeEdgesByFace(CylinderSkin(), edges);
    ASSERT_EQ(edges.Extent(), 2);
    for (int i = 1; i <= 2; ++i)
        EXPECT_FALSE(BRep_Tool::IsClosed(TopoDS::Edge(edges(i)), CylinderSkin()));
    EXPECT_LT(BoxOf(edges(1)).CornerMax().Z(), BoxOf(edges(2)).CornerMin().Z());

    // A closed shell: every edge shared, nothing free.
    MapShapeEdgesByFace(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape(), edges);
    EXPECT_EQ(edges.Extent(), 0);

    // Two faces of a box sharing one edge: 8 edges met, the shared one left out.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    BRep_Builder b;
    TopoDS_Compound two;
    b.MakeCompound(two);
    TopExp_Explorer f(box, TopAbs_FACE);
    b.Add(two, f.Current());  // x = 0
    f.Next();
    f.Next();
    b.Add(two, f.Current());  // y = 0, shares the edge on the z axis
    MapShapeEdgesByFace(two, edges);
    EXPECT_EQ(edges.Extent(), 6);

    // A cone's apex edge is degenerated and left out: only the base rim remains.
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(5.0, 0.0, 10.0).Shape();
    TopExp_Explorer cf(cone, TopAbs_FACE);
    MapShapeEdgesByFace(cf.Current(), edges);
    EXPECT_EQ(edges.Extent(), 1);

    // A wire-level shape leaves the map as it was.
    MapShapeEdgesByFace(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(), edges);
    EXPECT_EQ(edges.Extent(), 1);
}

TEST(ImprintSectionsOnFaces, PlaneDividesCylinderSkin) {
    const TopoDS_Face skin = CylinderSkin();
    TopoDS_Shape seed, other;
    int counter = 0;
    ASSERT_TRUE(
        ImprintSectionsOnFaces(skin, PlaneAtZ(8.0), seed, other, false, true, false, &counter));
    EXPECT_EQ(counter, 1);
    ASSERT_GE(CountFaces(seed), 1);
    ASSERT_GE(CountFaces(other), 1);
    // One group below the plane, the other above; both reach the cut.
    Bnd_Box a = BoxOf(seed), b = BoxOf(other);
    if (a.CornerMin().Z() > b.CornerMin().Z()) std::swap(a, b);
    EXPECT_NEAR(a.CornerMin().Z(), 0.0, 1e-3);
    EXPECT_NEAR(a.CornerMax().Z(), 8.0, 1e-3);
    EXPECT_NEAR(b.CornerMin().Z(), 8.0, 1e-3);
    EXPECT_NEAR(b.CornerMax().Z(), 20.0, 1e-3);
}

TEST(ImprintSectionsOnFaces, TwoCutsGiveSeedRegionAndTheRest) {
    BRep_Builder b;
    TopoDS_Compound tool;
    b.MakeCompound(tool);
    b.Add(tool, PlaneAtZ(5.0));
    b.Add(tool, PlaneAtZ(15.0));
    TopoDS_Shape seed, other;
    ASSERT_TRUE(
        ImprintSectionsOnFaces(CylinderSkin(), tool, seed, other, false, true, false, nullptr));
    EXPECT_EQ(CountFaces(seed) + CountFaces(other), 3);
}

TEST(ImprintSectionsOnFaces, RefusalsLeaveOutputsUntouched) {
    const TopoDS_Face skin = CylinderSkin();
    const TopoDS_Shape marker = PlaneAtZ(-100.0, 1.0);
    struct Case {
        const char* name;
        TopoDS_Shape tool;
        int counterIn;
        int counterOut;
    };
    const Case cases[] = {
        {"tool 2e-5 away", PlaneAtZ(20.0 + 2e-5), 0, 1},
        {"counter spent on entry", PlaneAtZ(8.0), 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopoDS_Shape seed = marker, other = marker;
        int counter = c.counterIn;
        EXPECT_FALSE(
            ImprintSectionsOnFaces(skin, c.tool, seed, other, false, true, false, &counter));
        EXPECT_EQ(counter, c.counterOut);
        EXPECT_TRUE(seed.IsSame(marker));
        EXPECT_TRUE(other.IsSame(marker));
    }
    // A faces argument without faces: false, not an exception.
    TopoDS_Shape seed = marker, other = marker;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(-30, 0, 8), gp_Pnt(30, 0, 8)).Edge();
    EXPECT_FALSE(
        ImprintSectionsOnFaces(edge, PlaneAtZ(8.0), seed, other, false, true, false, nullptr));
    EXPECT_TRUE(seed.IsSame(marker));
}

TEST(ImprintSectionsOnFaces, NonDividingToolStopsAfterSixAttempts) {
    // A vertex on the skin touches it but cuts nothing.
    const TopoDS_Shape tool = BRepBuilderAPI_MakeVertex(gp_Pnt(5.0, 0.0, 10.0)).Vertex();
    const TopoDS_Face skin = CylinderSkin();
    TopoDS_Shape seed, other;
    int counter = 0;
    EXPECT_FALSE(ImprintSectionsOnFaces(skin, tool, seed, other, false, true, false, &counter));
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(CountFaces(seed), 1);
    EXPECT_EQ(CountFaces(other), 0);
    // Without a counter the call ends too.
    EXPECT_FALSE(ImprintSectionsOnFaces(skin, tool, seed, other, false, true, false, nullptr));
}

}  // namespace
