// Section start seams: the first seam point, seams carried through straight joints, bends and
// junctions, curved seams, and the start points of the end circles that follow from them.
#include <BRepAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopoDS_Vertex.hxx>
#include <memory>

#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

gp_Pnt P(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }

class SeamTest : public NetworkTest {
protected:
    void Prepare() {
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    }
    void Propagate() {
        EXPECT_TRUE(builder.PropagateSectionStartVertex(true, 2));
        EXPECT_TRUE(builder.PropagateSectionStartVertex(false, 2));
    }
    static const TopoDS_Edge& Reference(int line) {
        const std::shared_ptr<TopoDS_Shape>& ref =
            WorkingVolumeLineTable[line].SectionStartReference;
        EXPECT_TRUE(ref && !ref->IsNull()) << line;
        return TopoDS::Edge(*ref);
    }
    /// The reference's point at the line's start (`start`) or end.
    static gp_Pnt SeamEnd(int line, bool start) {
        const BRepAdaptor_Curve c(Reference(line));
        return c.Value(start == (Reference(line).Orientation() == TopAbs_FORWARD)
                           ? c.FirstParameter()
                           : c.LastParameter());
    }
};

TEST_F(SeamTest, FirstSeamPointLiesOnTheStartCircle) {
    // Along +Z or -Z (and within 2 degrees of them) the point is StartPoint + (0, r, 0);
    // elsewhere it lies on the start circle.
    const struct {
        Vec3f to;
        bool nearZ;
    } cases[] = {{Vec3f(0, 0, 100), true},   {Vec3f(0, 0, -100), true}, {Vec3f(0, 1, 100), true},
                 {Vec3f(0, 1, -100), true},  {Vec3f(100, 0, 0), false}, {Vec3f(30, -40, 70), false},
                 {Vec3f(0, 3.6, 100), false}};
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(1, 2, 3), Vec3f(1, 2, 3) + c.to, 5, 5);
        Work();
        const gp_Vec offset(gp_Pnt(1, 2, 3), builder.InitialSectionStartPoint(0));
        if (c.nearZ) {
            EXPECT_LT(offset.Subtracted(gp_Vec(0, 5, 0)).Magnitude(), 1e-9) << c.to.y << c.to.z;
        } else {
            EXPECT_NEAR(offset.Magnitude(), 5.0, 1e-9) << c.to.x;
            EXPECT_NEAR(offset.Dot(gp_Vec(c.to.x, c.to.y, c.to.z)), 0.0, 1e-6) << c.to.x;
        }
    }
}

// The seam point of the first line is carried to the next: unchanged through a straight joint,
// turned by the bend angle about the bend normal at a bend.
TEST_F(SeamTest, SeamsTurnWithTheirNode) {
    const struct {
        const char* name;
        Vec3f second;
        gp_Pnt seamAtNode;
    } cases[] = {{"straight", Vec3f(100, 0, 0), gp_Pnt(0, 5, 0)},
                 {"bend", Vec3f(0, 100, 0), gp_Pnt(-5, 0, 0)}};
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), c.second, 5, 5);
        Prepare();
        Propagate();
        EXPECT_LT(SeamEnd(0, true).Distance(gp_Pnt(-100, 5, 0)), 1e-6) << c.name;
        EXPECT_LT(SeamEnd(0, false).Distance(gp_Pnt(0, 5, 0)), 1e-6) << c.name;
        EXPECT_LT(SeamEnd(1, true).Distance(c.seamAtNode), 1e-6) << c.name;
        // Equal sizes: a straight seam runs parallel to its line.
        const gp_Vec along(SeamEnd(1, true), SeamEnd(1, false));
        EXPECT_LT(along.Crossed(gp_Vec(c.second.x, c.second.y, c.second.z)).Magnitude(), 1e-6);
    }
}

TEST_F(SeamTest, JunctionTurnsTheFirstSeamOntoTheOthers) {
    Line(Vec3f(0, 0, 0), Vec3f(-100, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5, 5);
    Prepare();
    // Only two-end nodes first: the junction and free ends stay untouched.
    EXPECT_TRUE(builder.PropagateSectionStartVertex(true, 2));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(WorkingVolumeLineTable[i].SectionStartReference);
    EXPECT_TRUE(builder.PropagateSectionStartVertex(false, 2));
    EXPECT_LT(SeamEnd(0, true).Distance(gp_Pnt(0, 5, 0)), 1e-6);
    EXPECT_LT(SeamEnd(1, true).Distance(gp_Pnt(0, 5, 0)), 1e-6);   // straight on
    EXPECT_LT(SeamEnd(2, true).Distance(gp_Pnt(-5, 0, 0)), 1e-6);  // turned by 90 degrees
}

TEST_F(SeamTest, CurvedSeamRunsFromStartToEndThroughAtLeastTwentyPoints) {
    Line(Vec3f(100, -50, 0), Vec3f(100, 0, 0), 5, 5);
    Arc(Vec3f(), 100, 0, 15, 5.0);  // length 26 < 20 x 5 / 3; runs from 15 to 0 degrees
    Prepare();
    const TopoDS_Edge before = TopoDS::Edge(VolumeLineEdgeMap(2));
    Propagate();
    const TopoDS_Edge& seam = Reference(1);
    double f = 0, l = 0;
    const Handle(Geom_BSplineCurve) curve =
        Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(seam, f, l));
    ASSERT_FALSE(curve.IsNull());
    EXPECT_EQ(curve->NbPoles(), 20 + 2);  // a cubic through n points has n + 2 poles
    // The arc was reached at its end end, yet its seam runs from its start to its end, at the
    // section radius from the arc's ends.
    const VolumeLines_Vexel& arc = WorkingVolumeLineTable[1];
    EXPECT_NEAR(curve->Value(f).Distance(P(arc.StartPoint)), 5.0, 1e-6);
    EXPECT_NEAR(curve->Value(l).Distance(P(arc.EndPoint)), 5.0, 1e-6);
    EXPECT_LT(curve->Value(l).Distance(SeamEnd(0, false)), 1e-6);
    EXPECT_TRUE(TopoDS::Edge(VolumeLineEdgeMap(2)).IsSame(before));
}

TEST_F(SeamTest, StartPointsFollowTheReference) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0), 5, 5);
    Prepare();
    Propagate();
    builder.ComputeSectionStartPoints();
    // Both end points of a straight line lie on its parallel seam.
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[0];
    EXPECT_LT(P(rec.SectionStartPoints[0]).Distance(SeamEnd(0, true)), 1e-4);
    EXPECT_LT(P(rec.SectionStartPoints[1]).Distance(SeamEnd(0, false)), 1e-4);
    // Points at angles about the node circle: 0 and 360 give the start point itself.
    WorkingVolumeLineTable[0].SectionPointAngles = {0.0, 90.0, 360.0};
    int end = 1;
    std::vector<gp_Pnt> points = {gp_Pnt()};
    CalcLineEndSectionStartPoint(end, points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_LT(points[0].Distance(gp_Pnt(100, 5, 0)), 1e-4);
    EXPECT_LT(points[2].Distance(points[0]), 1e-6);
    EXPECT_NEAR(points[1].Distance(gp_Pnt(100, 0, 0)), 5.0, 1e-6);
    EXPECT_NEAR(points[1].Distance(points[0]), 5.0 * std::sqrt(2.0), 1e-4);
    WorkingVolumeLineTable[0].SectionPointAngles.clear();
    CalcLineEndSectionStartPoint(end, points);
    EXPECT_TRUE(points.empty());
}

TEST_F(SeamTest, EmptyReferenceGivesTheCirclesFirstPointAndALogLine) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Prepare();
    WorkingVolumeLineTable[0].SectionStartReference = std::make_shared<TopoDS_Shape>();
    WorkingVolumeLineTable[0].SectionPointAngles = {0.0};
    host.view.Clear();
    int end = 0;
    std::vector<gp_Pnt> points;
    CalcLineEndSectionStartPoint(end, points);
    ASSERT_EQ(points.size(), 1u);
    const gp_Ax2 axes(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
    EXPECT_LT(points[0].Distance(gp_Pnt(axes.XDirection().XYZ() * 5.0)), 1e-9);
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_NE(host.view.Messages()[0].text.ToUtf8().find("Line 0 start"), std::string::npos)
        << host.view.Messages()[0].text.ToUtf8();
}

// The walk gives every line of a network a seam; the worker's release frees every shape.
TEST_F(SeamTest, NetworkReferencesAreReleasedWithTheirRecords) {
    Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5, 5);
    Line(Vec3f(0, 100, 0), Vec3f(100, 100, 0), 5, 5);
    Prepare();
    Propagate();
    std::vector<std::weak_ptr<TopoDS_Shape>> seams;
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable) {
        ASSERT_TRUE(rec.SectionStartReference && !rec.SectionStartReference->IsNull());
        seams.push_back(rec.SectionStartReference);
        rec.SectionStartReference.reset();
    }
    for (const auto& s : seams) EXPECT_TRUE(s.expired());
}

}  // namespace
}  // namespace geoweave_test
