// Junction section edge network: end points welded within the weld tolerance, long pieces
// refitted in two and joined again, and the network of a planar Y and of a corner of three
// pipes: one shared edge per pair, closing arcs between existing end points.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "../channelmesh/ChannelSolidFixture.h"
#include "connectors/internal/JunctionSections.h"

namespace geoweave_test {
namespace {

using connectors_internal::BuildJunctionSectionEnds;
using connectors_internal::BuildJunctionSectionNetwork;
using connectors_internal::JunctionSectionNetwork;
using connectors_internal::JunctionSections;
using connectors_internal::WeldAndRefitSectionPieces;

constexpr double kR = 5.0;
constexpr double kDeg = M_PI / 180.0;

gp_Pnt At(double degrees, double z = 0.0) {
    return gp_Pnt(kR * std::cos(degrees * kDeg), kR * std::sin(degrees * kDeg), z);
}

// The arc of the circle of radius 5 about (0, 0, z) from `from` to `to` degrees.
TopoDS_Edge CircleArc(double from, double to, double z = 0.0) {
    const gp_Circ c(gp_Ax2(gp_Pnt(0, 0, z), gp::DZ(), gp::DX()), kR);
    return BRepBuilderAPI_MakeEdge(c, from * kDeg, to * kDeg).Edge();
}

gp_Pnt First(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    return c.Value(c.FirstParameter());
}
gp_Pnt Last(const TopoDS_Edge& e) {
    const BRepAdaptor_Curve c(e);
    return c.Value(c.LastParameter());
}

// The largest distance of 21 points of `e` from the circle of radius 5 about (0, 0, z).
double OffCircle(const TopoDS_Edge& e, double z = 0.0) {
    const BRepAdaptor_Curve c(e);
    double worst = 0.0;
    for (int k = 0; k <= 20; ++k) {
        const gp_Pnt p =
            c.Value(c.FirstParameter() + k * (c.LastParameter() - c.FirstParameter()) / 20);
        worst = std::max(worst, std::abs(std::hypot(p.X(), p.Y()) - kR) + std::abs(p.Z() - z));
    }
    return worst;
}

// Piece A (0 to 4 degrees, chord 0.349) and piece B starting `gap` degrees after A's end: B's
// start takes A's end when the gap is within the smaller of 0.3 x the shortest chord and
// r / 50 = 0.1; a closed piece elsewhere (no chord) does not stop the weld.
TEST(SectionPieceWeld, EndPointsWithinTheToleranceMeet) {
    const struct {
        const char* name;
        double gap;  // degrees
        bool withClosedPiece;
        bool welded;
    } cases[] = {
        {"0.2 x the shortest chord apart", 0.8, false, true},
        {"with a closed piece elsewhere", 0.8, true, true},
        {"0.12 apart, beyond r / 50", 1.375, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipeMeshBuilder::SectionEdgeGroups grouped(2, std::vector<std::vector<TopoDS_Edge>>(3));
        grouped[0][1] = {CircleArc(0, 4)};
        grouped[1][0] = {TopoDS_Edge(), CircleArc(4 + c.gap, 40)};  // the null piece is skipped
        if (c.withClosedPiece) grouped[1][2] = {CircleArc(0, 360, 50)};
        PipeMeshBuilder::SectionEdgeGroups refitted;
        ASSERT_TRUE(WeldAndRefitSectionPieces(grouped, kR, refitted));
        ASSERT_EQ(refitted.size(), 2u);
        ASSERT_EQ(refitted[0][1].size(), 1u);
        ASSERT_EQ(refitted[1][0].size(), 1u);
        EXPECT_EQ(refitted[1][2].size(), c.withClosedPiece ? 2u : 0u);  // 2 pi r: in halves
        const TopoDS_Edge& a = refitted[0][1][0];
        const TopoDS_Edge& b = refitted[1][0][0];
        EXPECT_LT(First(a).Distance(At(0)), 1e-7);
        EXPECT_LT(Last(b).Distance(At(40)), 1e-7);
        if (c.welded) {
            EXPECT_LT(Last(a).Distance(First(b)), 1e-7);
            EXPECT_LT(First(b).Distance(At(4 + c.gap)), 1e-7);  // the start point claims first
        } else {
            EXPECT_LT(Last(a).Distance(At(4)), 1e-7);
            EXPECT_LT(First(b).Distance(At(4 + c.gap)), 1e-7);
        }
        EXPECT_LT(OffCircle(b), 1e-3);
    }
}

class SectionNetworkTest : public ChannelSolidTest {
protected:
    static int NodeWithEnds(size_t ends) {
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].JoinedEnds.size() == ends) return n;
        return -1;
    }
};

// A piece longer than pi r is refitted as two halves meeting at its middle, and the chain
// join makes one edge of them again, from the end of the second half to the start.
TEST_F(SectionNetworkTest, LongPieceIsSplitAndJoinedAgain) {
    PipeMeshBuilder::SectionEdgeGroups grouped(1, std::vector<std::vector<TopoDS_Edge>>(2));
    grouped[0][0] = {CircleArc(0, 200)};
    PipeMeshBuilder::SectionEdgeGroups refitted;
    ASSERT_TRUE(WeldAndRefitSectionPieces(grouped, kR, refitted));
    ASSERT_EQ(refitted[0][0].size(), 2u);
    const TopoDS_Edge& h1 = refitted[0][0][0];
    const TopoDS_Edge& h2 = refitted[0][0][1];
    EXPECT_LT(First(h1).Distance(At(0)), 1e-7);
    EXPECT_LT(Last(h1).Distance(At(100)), 1e-7);
    EXPECT_LT(First(h2).Distance(At(100)), 1e-7);
    EXPECT_LT(Last(h2).Distance(At(200)), 1e-7);
    EXPECT_LT(OffCircle(h1), 1e-3);
    EXPECT_LT(OffCircle(h2), 1e-3);

    ChannelNode node;
    node.MaxSectionSize = kR;
    ChannelNodeTable.Add(node);
    const TopoDS_Edge joined =
        PipeMeshBuilder::ApproximateEdgeChain(refitted[0][0], ChannelNodeTable.GetSize() - 1);
    ASSERT_FALSE(joined.IsNull());
    EXPECT_LT(First(joined).Distance(At(200)), 1e-6);
    EXPECT_LT(Last(joined).Distance(At(0)), 1e-6);
    EXPECT_LT(OffCircle(joined), 2e-3);  // two fits of tolerance 0.001
}

// The network of a node of three straight pipes: every list holds at most one edge; the pair
// lists of both ends hold the same edge object; a closing arc exactly where the flag is set,
// from an end point of the end's other edges to another, its middle on the end's section
// circle; the dense trees are released. The corner leaves an opening at every end.
TEST_F(SectionNetworkTest, PairsShareOneEdgeAndArcsCloseTheCircles) {
    const struct {
        const char* name;
        std::vector<Vec3f> others;  // the far ends of the three lines from the origin
        bool arcs;
    } cases[] = {
        {"planar Y", {Vec3f(40, 0, 0), Vec3f(-20, 34.641f, 0), Vec3f(-20, -34.641f, 0)}, false},
        {"corner", {Vec3f(40, 0, 0), Vec3f(0, 40, 0), Vec3f(0, 0, 40)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        for (const Vec3f& far : c.others) Line(Vec3f(0, 0, 0), far, kR, kR);
        PrepareNetwork();
        const int node = NodeWithEnds(3);
        ASSERT_GE(node, 0);
        JunctionSections sections;
        ASSERT_TRUE(BuildJunctionSectionEnds(builder, node, sections));
        JunctionSectionNetwork network;
        ASSERT_TRUE(BuildJunctionSectionNetwork(builder, sections, network));
        const size_t n = 3;
        ASSERT_EQ(network.Edges.size(), n);
        ASSERT_EQ(network.ArcFlags.size(), n);
        EXPECT_EQ(network.TwoArcFlags, std::vector<bool>(n, false));
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("end " + std::to_string(i));
            const auto& end = sections.Ends[i];
            EXPECT_FALSE(end.DenseTree);
            ASSERT_EQ(network.Edges[i].size(), n + 1);
            EXPECT_TRUE(network.Edges[i][i].empty());
            size_t total = 0;
            std::vector<gp_Pnt> ends;
            for (size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                ASSERT_EQ(network.Edges[i][j].size(), 1u) << j;
                EXPECT_TRUE(network.Edges[i][j][0].IsSame(network.Edges[j][i][0])) << j;
                ends.push_back(First(network.Edges[i][j][0]));
                ends.push_back(Last(network.Edges[i][j][0]));
                ++total;
            }
            const auto& arcs = network.Edges[i][n];
            EXPECT_EQ(arcs.size(), network.ArcFlags[i] ? 1u : 0u);
            EXPECT_EQ(network.ArcFlags[i], c.arcs);
            total += arcs.size();
            ASSERT_EQ(network.FlatEdges[i].size(), total);
            for (const TopoDS_Edge& arc : arcs) {
                // Both ends on existing end points, the middle on the section circle.
                for (const gp_Pnt& p : {First(arc), Last(arc)}) {
                    double nearest = 1e9;
                    for (const gp_Pnt& q : ends) nearest = std::min(nearest, p.Distance(q));
                    EXPECT_LT(nearest, 1e-6);
                }
                EXPECT_GT(First(arc).Distance(Last(arc)), 1.0);
                const BRepAdaptor_Curve curve(arc);
                const gp_Pnt mid =
                    curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2);
                EXPECT_NEAR(mid.Distance(end.EndPoint), sections.Radius, 1e-3);
                EXPECT_NEAR(gp_Vec(end.EndPoint, mid).Dot(end.Direction), 0.0, 1e-3);
            }
            if (network.FlatEdges[i].size() == total && !arcs.empty()) {
                EXPECT_TRUE(network.FlatEdges[i].back().IsSame(arcs[0]));
            }
        }
    }
}

}  // namespace
}  // namespace geoweave_test
