// Cutting, outermost pieces and the closing arc of junction section curves, on a ring of radius
// 10 about the origin in the XY plane with probes running out to radius 20.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax2.hxx>
#include <vector>

#include "PipeBodyFixture.h"
#include "lumivex/ANNTtool.h"

namespace geoweave_test {
namespace {

gp_Pnt Polar(double radius, double degrees) {
    const double a = degrees * kPi / 180.0;
    return gp_Pnt(radius * std::cos(a), radius * std::sin(a), 0.0);
}

TopoDS_Edge ArcAboutOrigin(double radius, double fromDegrees, double toDegrees) {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius);
    return BRepBuilderAPI_MakeEdge(
               GC_MakeArcOfCircle(circle, fromDegrees * kPi / 180.0, toDegrees * kPi / 180.0, true)
                   .Value())
        .Edge();
}

double DistanceTo(const TopoDS_Shape& shape, const gp_Pnt& p) {
    BRepExtrema_DistShapeShape d(shape, BRepBuilderAPI_MakeVertex(p).Vertex());
    return d.Value();
}

double Length(const TopoDS_Shape& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

class JunctionTrimTest : public PipeBodyTest {
protected:
    void SetUp() override {
        PipeBodyTest::SetUp();
        std::vector<Vec3f> points;
        for (int r = 0; r < 360; ++r) {
            const gp_Pnt a = Polar(10, r), b = Polar(20, r);
            ringA.Add(const_cast<gp_Pnt&>(a));
            ringB.Add(const_cast<gp_Pnt&>(b));
            points.push_back(Vec3f(a.X(), a.Y(), a.Z()));
        }
        tree = ANNTtool::MakeAnnTool(points);
    }
    void TearDown() override {
        ANNTtool::DestroyANNkdtree(tree);
        PipeBodyTest::TearDown();
    }

    /// Trims `edges` tagged with `tags`; returns the edges of the result in order.
    std::vector<TopoDS_Edge> Trim(const std::vector<TopoDS_Edge>& edges,
                                  const std::vector<int>& tags, double tolerance, bool& closed,
                                  TopoDS_Shape* whole = nullptr) {
        CArray<TopoDS_Edge, TopoDS_Edge&> curves;
        CArray<int, int&> lineTags;
        for (size_t k = 0; k < edges.size(); ++k) {
            TopoDS_Edge e = edges[k];
            int t = tags[k];
            curves.Add(e);
            lineTags.Add(t);
        }
        double query[3];
        int index = -1;
        double squared = 0.0;
        const TopoDS_Shape result = tool.TrimJunctionSections(
            curves, lineTags, query, 1, &index, &squared, tree, ringA, ringB, tolerance, closed);
        if (whole) *whole = result;
        std::vector<TopoDS_Edge> out;
        for (TopoDS_Iterator it(result); it.More(); it.Next())
            out.push_back(TopoDS::Edge(it.Value()));
        return out;
    }

    /// The arc runs from ring-A position `from` through `mid` to `to`.
    void ExpectArc(const TopoDS_Edge& arc, int from, int mid, int to) {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(arc, first, last);
        EXPECT_LT(c->Value(first).Distance(ringA[from]), 1e-6);
        EXPECT_LT(c->Value(last).Distance(ringA[to]), 1e-6);
        EXPECT_LT(DistanceTo(arc, ringA[mid]), 1e-6);
    }

    CArray<gp_Pnt, gp_Pnt&> ringA, ringB;
    ANNTree* tree = nullptr;
};

TEST_F(JunctionTrimTest, CrossingCurvesOfOtherLinesKeepTheOuterHalves) {
    // An X of two chords between radii 12 and 18 over 0 to 20 degrees, symmetric about the
    // ray at 10 degrees where they cross.
    const TopoDS_Edge rising = BRepBuilderAPI_MakeEdge(Polar(12, 0), Polar(18, 20)).Edge();
    const TopoDS_Edge falling = BRepBuilderAPI_MakeEdge(Polar(18, 0), Polar(12, 20)).Edge();
    const double full = Length(rising);
    // Other lines: cut at the crossing, the outer halves (the top of the V) survive.
    bool closed = false;
    std::vector<TopoDS_Edge> out = Trim({rising, falling}, {0, 1}, 0.01, closed);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_LT(DistanceTo(out[0], Polar(18, 20)), 1e-6);
    EXPECT_LT(DistanceTo(out[1], Polar(18, 0)), 1e-6);
    EXPECT_NEAR(Length(out[0]), Length(out[1]), 1e-6);
    EXPECT_LT(Length(out[0]), full - 1.0);
    EXPECT_TRUE(closed);
    // One line: never cut; the outer curve along the probes keeps its whole length.
    closed = false;
    out = Trim({rising, falling}, {4, 4}, 0.01, closed);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].IsSame(falling));
}

TEST_F(JunctionTrimTest, APieceCrossingOneProbeTwiceSurvivesWhenFarthest) {
    // An inner arc at radius 12, and another line's hairpin between radii 14 and 18 whose two
    // legs cross every probe of the arc.
    TColgp_Array1OfPnt poles(1, 4);
    poles(1) = Polar(14, -2), poles(2) = Polar(14, 40), poles(3) = Polar(18, 40),
    poles(4) = Polar(18, -2);
    const TopoDS_Edge hairpin = BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles)).Edge();
    bool closed = false;
    const std::vector<TopoDS_Edge> out =
        Trim({ArcAboutOrigin(12, 0, 20), hairpin}, {0, 1}, 0.01, closed);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].IsSame(hairpin));
}

TEST_F(JunctionTrimTest, OnATieAlongAProbeTheLaterPieceWins) {
    // Two pieces of one line (never cut) through (12, 0, 0), 2 out from ring-A position 0 on
    // the probe along +x: the first piece's sample at a quarter of its length is that point,
    // and the second crosses the probe there, exactly as far out.
    const TopoDS_Edge first =
        BRepBuilderAPI_MakeEdge(gp_Pnt(12, -2.5, 0), gp_Pnt(12, 7.5, 0)).Edge();
    const TopoDS_Edge second = BRepBuilderAPI_MakeEdge(gp_Pnt(12, -5, -5), gp_Pnt(12, 5, 5)).Edge();
    bool closed = false;
    const std::vector<TopoDS_Edge> out = Trim({first, second}, {3, 3}, 1e-3, closed);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out[0].IsSame(second));
    for (const TopoDS_Edge& e : out) EXPECT_FALSE(e.IsSame(first));
}

TEST_F(JunctionTrimTest, TheClosingArcSpansTheGap) {
    struct Case {
        const char* what;
        std::vector<TopoDS_Edge> curves;
        std::vector<int> tags;
        size_t survivors;
        int arc[3];  // from, middle, to; from -1: no arc
    };
    const Case cases[] = {
        {"a gap inside the ring", {ArcAboutOrigin(15, 200, 460)}, {0}, 1, {100, 150, 200}},
        {"a gap across position 0", {ArcAboutOrigin(15, 30, 300)}, {0}, 1, {30, 345, 300}},
        {"ends at one position", {ArcAboutOrigin(15, 0, 360)}, {0}, 1, {359, 179, 0}},
        {"full coverage",
         {ArcAboutOrigin(15, 0, 180), ArcAboutOrigin(15, 180, 360)},
         {0, 1},
         2,
         {-1, 0, 0}},
        {"two gaps: the longer is closed",
         {ArcAboutOrigin(15, 0, 90), ArcAboutOrigin(15, 180, 300)},
         {0, 1},
         2,
         {90, 135, 180}},
        {"a piece no longer than the tolerance",
         {ArcAboutOrigin(15, 10, 13)},
         {0},
         0,
         {359, 179, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        const std::vector<TopoDS_Edge> out = Trim(c.curves, c.tags, 1.0, closed);
        const bool arc = c.arc[0] >= 0;
        ASSERT_EQ(out.size(), c.survivors + (arc ? 1 : 0));
        EXPECT_EQ(closed, arc);
        if (arc) ExpectArc(out.back(), c.arc[0], c.arc[1], c.arc[2]);
    }
}

TEST_F(JunctionTrimTest, NoCurveGivesANullShapeAndLeavesTheFlag) {
    bool closed = true;
    TopoDS_Shape whole;
    EXPECT_TRUE(Trim({TopoDS_Edge()}, {0}, 0.01, closed, &whole).empty());
    EXPECT_TRUE(whole.IsNull());
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace geoweave_test
