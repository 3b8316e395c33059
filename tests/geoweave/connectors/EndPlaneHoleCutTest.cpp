// The mirror-node connector's hole shapes: the cut by the plane through an end's first section
// point (which side is kept, ties, refusals) and the split filling of an end's free stretch
// together with a section (which edges reach the filler).
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <cmath>

#include "ConnectorShapeFixtures.h"
#include "MirrorEndFixture.h"
#include "runner/internal/ShapeCutting.h"

namespace geoweave_test {
namespace {

using connector_fixtures::Compound;

class EndPlaneCutTest : public MirrorEndTest {
protected:
    TopoDS_Shape Cut(const gp_Vec& d, const TopoDS_Shape& shape) {
        const double direction[3] = {d.X(), d.Y(), d.Z()};
        return builder.CutHoleShapeAtEndPlane(&node, &slot, direction, shape);
    }
    /// The star axis of the tests: into line 0 from the node.
    const gp_Vec axis{-1, 0, 0};
};

// The square's faces on both sides of the plane through the node, u = towards the first
// section point and the axis: the side whose box centre is nearer the middle section point is
// kept (a hemisphere of the node's sphere here).
TEST_F(EndPlaneCutTest, KeepsTheSideFacingTheMiddleSectionPoint) {
    const std::vector<double> lists[] = {{0, 90, 180}, {0, 270, 180}, {0, 45, 90, 135}, {0, 300}};
    for (const auto& angles : lists) {
        SCOPED_TRACE(::testing::PrintToString(angles));
        Restart();
        BuildNode(angles);
        const std::vector<gp_Pnt> points = SectionPoints();
        const gp_Vec w = gp_Vec(points.front().XYZ()).Crossed(axis);
        const gp_Vec middle(points[points.size() / 2].XYZ());
        ASSERT_GT(std::abs(middle.Dot(w)), 1.0);  // the case has a side to choose
        const TopoDS_Shape kept = Cut(axis, Sphere());
        ASSERT_FALSE(kept.IsNull());
        EXPECT_GT(gp_Vec(BoxCentre(kept).XYZ()).Dot(w) * middle.Dot(w), 0.0);
        EXPECT_NEAR(Area(kept), 2 * M_PI * kRadius * kRadius, 0.01 * 2 * M_PI * kRadius * kRadius);
        EXPECT_EQ(LogLines("End-plane cut"), 0);
    }
}

// A single angle makes the first section point the middle one; it lies on the plane, so a
// shape symmetric about the plane is a tie, and a tie keeps side two.
TEST_F(EndPlaneCutTest, SingleAngleTiesAndATieKeepsSideTwo) {
    BuildNode({30});
    const std::vector<gp_Pnt> points = SectionPoints();
    ASSERT_EQ(points.size(), 1u);
    const gp_Dir u(gp_Vec(points[0].XYZ()));
    const gp_Dir w(gp_Vec(u).Crossed(axis));
    const TopoDS_Shape square =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp::Origin(), gp_Dir(axis), u)), -20, 20, -20, 20)
            .Face();
    // The sides as the cut makes them, to know which is side two and that they tie.
    TopoDS_Shape one, two;
    const TopoDS_Face plane =
        BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), w), -50, 50, -50, 50).Face();
    ASSERT_TRUE(ImprintSectionsOnFaces(square, plane, one, two, false, true, false, nullptr));
    ASSERT_EQ(BoxCentre(one).SquareDistance(points[0]), BoxCentre(two).SquareDistance(points[0]));
    ASSERT_GT(BoxCentre(one).Distance(BoxCentre(two)), 1.0);

    const TopoDS_Shape kept = Cut(axis, square);
    ASSERT_FALSE(kept.IsNull());
    EXPECT_LT(BoxCentre(kept).Distance(BoxCentre(two)), 1e-9);
}

// What cannot be cut gives the null shape and one log line, never an exception.
TEST_F(EndPlaneCutTest, RefusalsGiveTheNullShapeAndALogLine) {
    enum Shape { kSphere, kFarSphere, kOneSide };
    const struct {
        const char* name;
        std::vector<double> angles;
        Shape shape;
        bool axisAlongU;
        int nodeShift, slot;  // slot -1: the line's own
        const char* why;      // in the log line
    } cases[] = {
        {"no mirror angles", {}, kSphere, false, 0, -1, "no mirror angles"},
        {"axis along the first section point", {0, 90}, kSphere, true, 0, -1, "span no plane"},
        {"shape apart from the plane", {0, 90}, kFarSphere, false, 0, -1, "without faces"},
        {"shape on one side, touching the plane", {0, 90}, kOneSide, false, 0, -1, "without faces"},
        {"node outside the table", {0, 90}, kSphere, false, 1000, -1, "no such node"},
        {"end slot outside the node", {0, 90}, kSphere, false, 0, 5, "no such end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        BuildNode(c.angles);
        gp_Vec u(0, 1, 0);  // any direction across the axis when there is no point
        if (!c.angles.empty()) u = gp_Vec(SectionPoints().front().XYZ()).Normalized();
        const gp_Dir w(u.Crossed(axis));
        TopoDS_Shape shape = Sphere();
        if (c.shape == kFarSphere) shape = Sphere(gp_Pnt(0, 0, 500));
        // A square standing on the plane along the axis, all on the side of +w.
        if (c.shape == kOneSide)
            shape =
                BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp::Origin(), gp_Dir(u), w)), 0, 20, -20, 20)
                    .Face();
        const int realNode = node, realSlot = slot;
        node += c.nodeShift;
        if (c.slot >= 0) slot = c.slot;
        TopoDS_Shape kept;
        EXPECT_NO_THROW(kept = Cut(c.axisAlongU ? u : axis, shape));
        EXPECT_TRUE(kept.IsNull());
        ASSERT_EQ(LogLines("End-plane cut of node"), 1);
        EXPECT_NE(host.view.Messages().back().text.ToUtf8().find(c.why), std::string::npos)
            << host.view.Messages().back().text.ToUtf8();
        node = realNode;
        slot = realSlot;
    }
}

class HoleFillFromRimTest : public MirrorEndTest {
protected:
    using Groups = std::vector<std::vector<std::vector<TopoDS_Shape>>>;
    TopoDS_Shape Fill(const Groups& groups, int end, TopoDS_Shape section) {
        return builder.FillConnectorHoleFromBoundary(&node, groups, &end, section);
    }
};

// Arcs of the circle where the plane x = 8 meets the node's sphere: the rim of a cap of
// height 2 on the sphere of radius 10.
TopoDS_Edge RimArc(double from, double to) {
    const gp_Circ rim(gp_Ax2(gp_Pnt(8, 0, 0), gp::DX()), 6.0);
    return BRepBuilderAPI_MakeEdge(rim, from * M_PI / 180.0, to * M_PI / 180.0).Edge();
}

// The apex edge of a cone: degenerated, without a 3D curve.
TopoDS_Shape DegeneratedEdge() {
    for (TopExp_Explorer e(BRepPrimAPI_MakeCone(2.0, 0.0, 3.0).Shape(), TopAbs_EDGE); e.More();
         e.Next())
        if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) return e.Current();
    return TopoDS_Shape();
}

// The fill closes the end's last group (its free stretch) together with the section's proper
// edges; the end's other groups, the other ends' groups and degenerated edges stay out.
TEST_F(HoleFillFromRimTest, ClosesTheEndsFreeStretchAndTheSection) {
    BuildNode({0, 90});
    const TopoDS_Shape stray = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 50, 50), gp_Pnt(60, 50, 50));
    const TopoDS_Shape degenerated = DegeneratedEdge();
    ASSERT_FALSE(degenerated.IsNull());
    const TopoDS_Shape a = RimArc(0, 150), b = RimArc(150, 260), c = RimArc(260, 360);
    const double cap = 2 * M_PI * kRadius * 2.0;
    const struct {
        const char* name;
        Groups groups;
        int end;
        TopoDS_Shape section;
    } cases[] = {
        {"stretch and section share the rim",
         {{{stray}, {stray}, {a, b}}, {{}, {}, {stray}}},
         0,
         Compound({c, degenerated})},
        {"second end",
         {{{}, {}, {stray}}, {{stray}, {stray}, {c.Reversed()}}},
         1,
         Compound({degenerated, b, a})},
        {"empty stretch: the section bounds the hole", {{{stray}, {}, {}}}, 0, Compound({a, b, c})},
        {"no section", {{{stray}, {stray}, {a, b, c}}}, 0, TopoDS_Shape()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TopoDS_Shape fill = Fill(k.groups, k.end, k.section);
        ASSERT_FALSE(fill.IsNull());
        EXPECT_NEAR(Area(fill), cap, 0.01 * cap);
        for (TopExp_Explorer f(fill, TopAbs_FACE); f.More(); f.Next()) {
            const BRepAdaptor_Surface s(TopoDS::Face(f.Current()));
            ASSERT_EQ(s.GetType(), GeomAbs_Sphere);
            EXPECT_NEAR(s.Sphere().Radius(), kRadius, 1e-9);
            EXPECT_LT(s.Sphere().Location().Distance(gp::Origin()), 1e-9);
        }
    }
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// Fewer than two rim edges: the filler's own message and the null shape; groups that do not
// name the end: the null shape and a log line.
TEST_F(HoleFillFromRimTest, RefusalsGiveTheNullShape) {
    BuildNode({0, 90});
    const Groups groups = {{{}, {}, {RimArc(0, 180)}}};
    EXPECT_TRUE(Fill(groups, 0, Compound({DegeneratedEdge()})).IsNull());
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"when fill hole using split method, input edge most be 2 or more"));
    const struct {
        const char* name;
        int nodeShift, end;
    } cases[] = {{"end without groups", 0, 1}, {"negative end", 0, -1}, {"no such node", 1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.view.Clear();
        node += c.nodeShift;
        EXPECT_TRUE(Fill(groups, c.end, Compound({RimArc(180, 360)})).IsNull());
        EXPECT_EQ(LogLines("Hole fill from an end's rim of node"), 1);
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
        node -= c.nodeShift;
    }
}

}  // namespace
}  // namespace geoweave_test
