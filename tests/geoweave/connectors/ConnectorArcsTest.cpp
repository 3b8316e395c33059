// Connector arcs: the uncovered stretch of a section circle of radius 5 about the origin
// (z = 0) closed by an arc between the section edges' end points, and the ends that get none.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "connectors/internal/ConnectorShapes.h"
#include "connectors/internal/JunctionSections.h"
#include "hostview/HostView.h"

namespace geoweave_test {
namespace {

constexpr double kR = 5.0;
constexpr double kDeg = M_PI / 180.0;

// The dense samples of the circle and the tree over them; sample 0 lies at angle 0.
struct DenseCircle {
    std::vector<gp_Pnt> samples;
    ANNKdTree_Vexel_Base tree;
    DenseCircle() {
        samples = SampleCircleByArcLength(MakeCircleEdge(gp::Origin(), gp_Vec(0, 0, 1), kR),
                                          connectors_internal::kDenseCircleSamples);
        channelmesh_internal::CreateANNKdTree(tree, samples, 30);
    }
};

gp_Pnt At(double degrees) {
    return gp_Pnt(kR * std::cos(degrees * kDeg), kR * std::sin(degrees * kDeg), 0.0);
}

// The arc of the circle from `from` to `to` degrees counter-clockwise (to > from, may pass 360).
TopoDS_Edge Arc(double from, double to) {
    const gp_Circ c(gp_Ax2(gp::Origin(), gp::DZ(), gp::DX()), kR);
    return BRepBuilderAPI_MakeEdge(c, from * kDeg, to * kDeg).Edge();
}

gp_Pnt Mid(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    return c.Value((c.FirstParameter() + c.LastParameter()) / 2);
}

class ConnectorArcsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { circle = new DenseCircle(); }
    static void TearDownTestSuite() {
        delete circle;
        circle = nullptr;
    }
    // BuildConnectorArcs over one end (N = 1) whose list 0 holds `edges`.
    static PipeMeshBuilder::SectionEdgeGroups Close(const std::vector<TopoDS_Edge>& edges,
                                                    std::vector<bool>& flags,
                                                    const std::vector<TopoDS_Edge>& arcs = {}) {
        PipeMeshBuilder::SectionEdgeGroups network(1, {edges, arcs});
        PipeMeshBuilder::BuildConnectorArcs(network, {&circle->tree}, {&circle->samples}, flags);
        return network;
    }
    static DenseCircle* circle;
    HostViewScope host;
};
DenseCircle* ConnectorArcsTest::circle = nullptr;

// The arc runs from an end point at one border of the opening, through its middle on the
// circle, to the end point at the other border: in the middle of the index range, and across
// sample 0 (both when the edges leave the wrap open and when an edge runs across sample 0).
TEST_F(ConnectorArcsTest, ArcThroughTheMiddleOfTheOpening) {
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
        double a, b;  // the opening's borders
        double middle;
    } cases[] = {
        {"opening across sample 0", {Arc(60, 170), Arc(170, 300)}, 300, 60, 0},
        {"one edge across sample 0", {Arc(300, 420)}, 60, 300, 180},
        {"two edges across sample 0", {Arc(250, 380), Arc(20, 100)}, 100, 250, 175},
        {"opening in the middle", {Arc(-90, 30), Arc(150, 270)}, 30, 150, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> flags = {false};
        const auto network = Close(c.edges, flags);
        ASSERT_EQ(network[0][1].size(), 1u);
        EXPECT_TRUE(flags[0]);
        const BRepAdaptor_Curve arc(network[0][1][0]);
        const gp_Pnt s = arc.Value(arc.FirstParameter()), e = arc.Value(arc.LastParameter());
        // It starts and ends exactly on the edges' end points.
        EXPECT_LT(std::min(s.Distance(At(c.a)) + e.Distance(At(c.b)),
                           s.Distance(At(c.b)) + e.Distance(At(c.a))),
                  1e-9);
        // Its middle is on the circle in the middle of the opening, every point on the circle.
        EXPECT_LT(Mid(network[0][1][0]).Distance(At(c.middle)), 0.01);
        for (int k = 0; k <= 10; ++k) {
            const gp_Pnt p = arc.Value(arc.FirstParameter() +
                                       k * (arc.LastParameter() - arc.FirstParameter()) / 10);
            EXPECT_NEAR(gp_Vec(p.XYZ()).Magnitude(), kR, 1e-6);
        }
    }
}

// No arc where one is there already, where the circle is covered, or where it is not defined
// (no edge, borders on one end point, three points in a line); no exception either. Each
// refusal is logged; the covered and the skipped end are not.
TEST_F(ConnectorArcsTest, EndsThatGetNoArc) {
    const TopoDS_Edge existing = Arc(10, 20);
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
        std::vector<TopoDS_Edge> arcs;
        bool flag;  // as given and as expected
        bool logged;
    } cases[] = {
        {"arc already there", {Arc(60, 170)}, {existing}, true, false},
        {"covered circle", {Arc(0, 180), Arc(180, 360)}, {}, false, false},
        {"covered by overlapping edges", {Arc(-30, 200), Arc(150, 340)}, {}, false, false},
        {"no section edge", {}, {}, false, true},
        {"only null edges", {TopoDS_Edge()}, {}, false, true},
        {"both borders on one end point", {Arc(180, 180.0001)}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> flags = {c.flag};
        host.view.Clear();
        std::vector<TopoDS_Edge> edges = c.edges;
        PipeMeshBuilder::SectionEdgeGroups network;
        ASSERT_NO_THROW(network = Close(edges, flags, c.arcs));
        EXPECT_EQ(flags[0], c.flag);
        ASSERT_EQ(network[0].size(), 2u);
        ASSERT_EQ(network[0][1].size(), c.arcs.size());
        if (!c.arcs.empty()) {
            EXPECT_TRUE(network[0][1][0].IsSame(existing));
        }
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE) > 0, c.logged);
    }
}

// Samples on a straight line put the arc's three points in a line: no arc, no exception; an
// end without samples gets no arc either.
TEST_F(ConnectorArcsTest, UndefinedCircleGivesNoArc) {
    std::vector<gp_Pnt> line;
    for (int k = 0; k < 1000; ++k) line.emplace_back(k * 0.01, 0, 0);
    ANNKdTree_Vexel_Base tree;
    channelmesh_internal::CreateANNKdTree(tree, line, 30);
    PipeMeshBuilder::SectionEdgeGroups network(
        2, {{BRepBuilderAPI_MakeEdge(line[100], line[400]).Edge()}, {}, {}});
    std::vector<bool> flags;
    ASSERT_NO_THROW(
        PipeMeshBuilder::BuildConnectorArcs(network, {&tree, nullptr}, {&line, nullptr}, flags));
    EXPECT_EQ(flags, std::vector<bool>({false, false}));
    EXPECT_TRUE(network[0][2].empty());
    EXPECT_TRUE(network[1][2].empty());
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
}

// The samples an edge covers on a ring of 360, from its end and middle samples: the way round
// that holds the middle, across sample 0 when that way passes it. An edge one sample long whose
// middle falls on an end sample covers those two samples, either way round and across sample 0,
// never the whole ring (which left an arm's gap unseen and its section partly bare).
TEST(MarkCoveredSamples, CoversTheWayRoundThatHoldsTheMiddle) {
    const struct {
        int a, m, b;
        int count;        // samples covered
        int in, out;      // one sample covered, one not (-1: none to check)
    } cases[] = {
        {10, 20, 30, 21, 25, 31},     {30, 20, 10, 21, 15, 9},
        {350, 0, 10, 21, 359, 11},    {10, 0, 350, 21, 5, 349},
        {10, 180, 350, 341, 100, 0},  {5, 5, 5, 0, -1, 5},
        {359, 359, 0, 2, 0, 1},       {0, 0, 359, 2, 359, 1},
        {359, 0, 0, 2, 359, 358},     {100, 100, 101, 2, 101, 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.m) + " " + std::to_string(c.b));
        std::vector<bool> covered(360, false);
        connectors_internal::MarkCoveredSamples(covered, c.a, c.m, c.b);
        int count = 0;
        for (bool k : covered) count += k;
        EXPECT_EQ(count, c.count);
        if (c.in >= 0) EXPECT_TRUE(covered[static_cast<size_t>(c.in)]);
        EXPECT_FALSE(covered[static_cast<size_t>(c.out)]);
    }
}

}  // namespace
}  // namespace geoweave_test
