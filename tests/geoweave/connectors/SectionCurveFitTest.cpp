// Section curve approximation: arcs of one circle in any order and orientation fitted by angle,
// chains of touching pieces fitted from their last free end, and the arc groups of a node.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "../network/NetworkFixture.h"
#include "connectors/internal/JunctionSections.h"

namespace geoweave_test {
namespace {

using connectors_internal::SampleEdgeChainInOrder;
using connectors_internal::SampleEdgesInAngularOrder;

constexpr double kR = 5.0;

gp_Pnt OnCircleAt(double degrees) {
    return gp_Pnt(kR * std::cos(degrees * kDegree), kR * std::sin(degrees * kDegree), 0.0);
}

// The arc of the circle of radius 5 about the origin (z = 0) from `from` to `to` degrees
// (from < to); `reversed` gives the same arc on a curve that runs from `to` to `from`.
TopoDS_Edge ArcEdge(double from, double to, bool reversed = false) {
    if (!reversed) {
        const gp_Circ c(gp_Ax2(gp::Origin(), gp::DZ(), gp::DX()), kR);
        return BRepBuilderAPI_MakeEdge(c, from * kDegree, to * kDegree).Edge();
    }
    // About -Z the angle runs the other way: angle a there is -a about +Z.
    const gp_Circ c(gp_Ax2(gp::Origin(), -gp::DZ(), gp::DX()), kR);
    return BRepBuilderAPI_MakeEdge(c, -to * kDegree, -from * kDegree).Edge();
}

gp_Pnt Start(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    return c.Value(c.FirstParameter());
}
gp_Pnt Finish(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    return c.Value(c.LastParameter());
}

// The largest distance from the circle of radius 5 about the origin in z = 0 over 41 points.
double OffCircle(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    double worst = 0.0;
    for (int k = 0; k <= 40; ++k) {
        const gp_Pnt p =
            c.Value(c.FirstParameter() + k * (c.LastParameter() - c.FirstParameter()) / 40);
        worst = std::max(worst, std::abs(std::hypot(p.X(), p.Y()) - kR) + std::abs(p.Z()));
    }
    return worst;
}

// One edge through arcs of a circle whatever their order and orientation, its ends the
// curve's ends; the samples of the shared end points enter once.
TEST(SectionCurveFit, ArcsOfOneCircleInAnyOrderGiveOneCurve) {
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
    } cases[] = {
        {"in order", {ArcEdge(30, 70), ArcEdge(70, 110), ArcEdge(110, 150)}},
        {"shuffled", {ArcEdge(110, 150), ArcEdge(30, 70), ArcEdge(70, 110)}},
        {"reversed curves", {ArcEdge(70, 110, true), ArcEdge(110, 150), ArcEdge(30, 70, true)}},
        {"with a null edge", {ArcEdge(30, 70), TopoDS_Edge(), ArcEdge(70, 110), ArcEdge(110, 150)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gp_Pnt> points;
        ASSERT_TRUE(SampleEdgesInAngularOrder(c.edges, gp::Origin(), points));
        // 3 x 500 samples, the two joints once.
        EXPECT_EQ(points.size(), 1498u);
        // In order along the circle from one end to the other.
        double previous = std::atan2(points[0].Y(), points[0].X());
        const double sense = std::atan2(points[1].Y(), points[1].X()) > previous ? 1.0 : -1.0;
        for (size_t k = 1; k < points.size(); ++k) {
            const double a = std::atan2(points[k].Y(), points[k].X());
            ASSERT_GT(sense * (a - previous), 0.0) << k;
            previous = a;
        }
        const TopoDS_Edge fitted =
            PipeMeshBuilder::ApproximateEdgesInAngularOrder(c.edges, gp::Origin());
        ASSERT_FALSE(fitted.IsNull());
        EXPECT_LT(OffCircle(fitted), 1e-3);
        const gp_Pnt a = Start(fitted), b = Finish(fitted);
        EXPECT_LT(std::min(a.Distance(OnCircleAt(30)) + b.Distance(OnCircleAt(150)),
                           a.Distance(OnCircleAt(150)) + b.Distance(OnCircleAt(30))),
                  1e-6);
    }
}

// Nothing to order gives no edge: no edge, null edges only, samples centred on the node.
TEST(SectionCurveFit, NothingToOrderGivesNoEdge) {
    HostViewScope host;
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
    } cases[] = {
        {"no edge", {}},
        {"null edges only", {TopoDS_Edge(), TopoDS_Edge()}},
        {"a full circle about the centre", {ArcEdge(0, 180), ArcEdge(180, 360)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            PipeMeshBuilder::ApproximateEdgesInAngularOrder(c.edges, gp::Origin()).IsNull());
    }
}

// Lists of two or more edges become one; a lonely arc flag empties every arc list, two stay.
TEST(SectionCurveFit, GroupsAreFittedAndALonelyArcIsDropped) {
    const struct {
        const char* name;
        std::vector<bool> flags;
        bool arcsKept;
    } cases[] = {
        {"no flag", {false, false, false}, true},
        {"one flag", {false, true, false}, false},
        {"two flags", {true, false, true}, true},
    };
    const TopoDS_Edge single = ArcEdge(200, 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipeMeshBuilder::SectionEdgeGroups groups(3, std::vector<std::vector<TopoDS_Edge>>(4));
        groups[0][1] = {ArcEdge(70, 110), ArcEdge(30, 70)};
        groups[1][2] = {single};
        for (auto& entry : groups) entry[3] = {ArcEdge(300, 320)};
        std::vector<bool> flags = c.flags;
        PipeMeshBuilder::ApproximateSectionCurveGroups(groups, flags, gp::Origin());
        ASSERT_EQ(groups[0][1].size(), 1u);
        EXPECT_LT(OffCircle(groups[0][1][0]), 1e-3);
        ASSERT_EQ(groups[1][2].size(), 1u);
        EXPECT_TRUE(groups[1][2][0].IsSame(single));  // a lone edge is left as it is
        for (const auto& entry : groups) EXPECT_EQ(entry[3].size(), c.arcsKept ? 1u : 0u);
        EXPECT_EQ(flags, c.arcsKept ? c.flags : std::vector<bool>(3, false));
    }
}

// A chain of three arcs in any slot order and orientation: 148 points from F, the last free
// end point in slot order, to the other free end, each step short.
TEST(SectionCurveFit, ChainOfThreeArcsFromItsLastFreeEnd) {
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
        double from;  // where F lies
        double to;
    } cases[] = {
        {"in order", {ArcEdge(30, 70), ArcEdge(70, 110), ArcEdge(110, 150)}, 150, 30},
        {"shuffled", {ArcEdge(110, 150), ArcEdge(30, 70), ArcEdge(70, 110)}, 30, 150},
        {"mixed orientation",
         {ArcEdge(70, 110, true), ArcEdge(30, 70), ArcEdge(110, 150, true)},
         150,
         30},
        {"free end first in the last slot",
         {ArcEdge(110, 150), ArcEdge(70, 110), ArcEdge(30, 70, true)},
         30,
         150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gp_Pnt> points;
        std::string why;
        ASSERT_TRUE(SampleEdgeChainInOrder(c.edges, gp::Origin(), kR, points, why)) << why;
        ASSERT_EQ(points.size(), 148u);
        EXPECT_LT(points.front().Distance(OnCircleAt(c.from)), 1e-9);
        EXPECT_LT(points.back().Distance(OnCircleAt(c.to)), 1e-9);
        const double step = 2 * kR * std::sin(40.0 / 49 / 2 * kDegree);
        for (size_t k = 1; k < points.size(); ++k)
            ASSERT_NEAR(points[k].Distance(points[k - 1]), step, 1e-9) << k;
    }
}

// End points 0.005 apart join, 0.02 apart do not; a chain with no free or no joined end
// point has no order.
TEST(SectionCurveFit, ChainJoinsOnlyCloseEndPoints) {
    auto segment = [](double x0, double x1) {
        return BRepBuilderAPI_MakeEdge(gp_Pnt(x0, 5, 0), gp_Pnt(x1, 5, 0)).Edge();
    };
    const struct {
        const char* name;
        std::vector<TopoDS_Edge> edges;
        bool ordered;
    } cases[] = {
        {"0.005 apart", {segment(-10, 0), segment(0.005, 10)}, true},
        {"0.02 apart", {segment(-10, 0), segment(0.02, 10)}, false},
        {"closed triangle",
         {BRepBuilderAPI_MakeEdge(gp_Pnt(0, 5, 0), gp_Pnt(4, 9, 0)).Edge(),
          BRepBuilderAPI_MakeEdge(gp_Pnt(4, 9, 0), gp_Pnt(-4, 9, 0)).Edge(),
          BRepBuilderAPI_MakeEdge(gp_Pnt(-4, 9, 0), gp_Pnt(0, 5, 0)).Edge()},
         false},
        {"no edge", {}, false},
        {"a null edge", {segment(-10, 0), TopoDS_Edge()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gp_Pnt> points;
        std::string why;
        EXPECT_EQ(SampleEdgeChainInOrder(c.edges, gp::Origin(), kR, points, why), c.ordered);
        EXPECT_EQ(points.size(), c.ordered ? 99u : 0u);
        EXPECT_EQ(why.empty(), c.ordered);
    }
}

// Through the node table: the chain's curve runs from F along the arcs; a node outside the
// table and a chain without joints give a null edge.
class SectionChainTest : public NetworkTest {};

TEST_F(SectionChainTest, ChainEdgeThroughTheNodeTable) {
    ChannelNode node;
    node.Position = Vec3f(0, 0, 0);
    node.MaxSectionSize = kR;
    ChannelNodeTable.Add(node);
    const std::vector<TopoDS_Edge> chain = {ArcEdge(70, 110, true), ArcEdge(30, 70),
                                            ArcEdge(110, 150)};
    const TopoDS_Edge fitted = PipeMeshBuilder::ApproximateEdgeChain(chain, 0);
    ASSERT_FALSE(fitted.IsNull());
    EXPECT_LT(Start(fitted).Distance(OnCircleAt(150)), 1e-6);
    EXPECT_LT(Finish(fitted).Distance(OnCircleAt(30)), 1e-6);
    EXPECT_LT(OffCircle(fitted), 1e-3);
    EXPECT_TRUE(PipeMeshBuilder::ApproximateEdgeChain(chain, 1).IsNull());
    EXPECT_TRUE(
        PipeMeshBuilder::ApproximateEdgeChain({ArcEdge(30, 60), ArcEdge(90, 120)}, 0).IsNull());
}

}  // namespace
}  // namespace geoweave_test
