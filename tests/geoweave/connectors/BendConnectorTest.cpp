// Bend connector: the discs and cells at two-end nodes of meshed rings (a right-angle bend of
// straight and curved lines, a straight joint of two sizes), the ring reversal, and the nodes
// it refuses without appending anything.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "JunctionFixture.h"

namespace geoweave_test {
namespace {

// Restart, MeshAllLines and NodeWithEnds come from the junction connectors' fixture.
class BendConnectorTest : public JunctionConnectorTest {
protected:
    static const std::vector<int>& EndDisc(int line, int side) {
        return *WorkingVolumeLineTable[line].EndRingNodeIds[side];
    }
    /// The nodes used by the hexahedra and prisms from the given cell counts on.
    static std::set<int> NodesOfCellsFrom(int hexahedra, int prisms) {
        std::set<int> used;
        for (int c = hexahedra; c < Hexahedra(); ++c) {
            const int32_t* ids = (*Solid().m_HexahedralDataVector)[c].m_NodeIndex;
            used.insert(ids, ids + 8);
        }
        for (int c = prisms; c < Prisms(); ++c) {
            const int32_t* ids = (*Solid().m_PrismDataVector)[c].m_NodeIndex;
            used.insert(ids, ids + 6);
        }
        return used;
    }
    static Vec3f At(int node) { return (*Solid().m_VertexDataVector)[node]; }
};

// Two lines meeting at the origin: the incoming one along +X (straight, or an arc of radius
// 40 ending there), the outgoing one along +Y (straight or an arc) or straight on along +X.
enum class Shape { kRightAngle, kCurvedIn, kCurvedOut, kStraightOn };

// The connectors of turning nodes and of a straight joint of two sizes: counts, every end-disc
// node used, the new discs as wide as the larger pipe, and a closed skin of positive cells
// after the flip.
TEST_F(BendConnectorTest, TwoEndNodesGetClosedPositiveConnectorsMatchingBothEndDiscs) {
    const struct {
        const char* name;
        Shape shape;
        double radiusIn, radiusOut;
        int discs;  // new discs of 25 nodes; cells join discs + 1 pairs
    } cases[] = {
        {"right angle, equal sizes", Shape::kRightAngle, 5, 5, 1},
        {"right angle, larger pipe first", Shape::kRightAngle, 5, 4, 2},
        {"right angle, larger pipe second", Shape::kRightAngle, 4, 5, 2},
        {"arc into a straight line", Shape::kCurvedIn, 5, 5, 1},
        {"straight line into an arc", Shape::kCurvedOut, 5, 5, 1},
        {"straight joint, sizes 4 and 5", Shape::kStraightOn, 4, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const double in = c.radiusIn, out = c.radiusOut;
        if (c.shape == Shape::kCurvedIn)
            Arc(Vec3f(0, -40, 0), 40, 90, 135, in);  // from 135 to 90 degrees: +X at the end
        else
            Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), in, in);
        if (c.shape == Shape::kCurvedOut)
            Arc(Vec3f(40, 0, 0), 40, 135, 180, out);  // from 180 degrees: +Y at the start
        else if (c.shape == Shape::kStraightOn)
            Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), out, out);
        else
            Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), out, out);
        MeshAllLines();
        const int node = NodeWithEnds(2);
        ASSERT_GE(node, 0);
        EXPECT_EQ(ChannelNodeTable[node].StraightJoint, c.shape == Shape::kStraightOn);
        ASSERT_FALSE(IsPlainBendNode(ChannelNodeTable[node]));
        const int nodes = Nodes(), hexahedra = Hexahedra(), prisms = Prisms();
        ASSERT_TRUE(builder.BuildBendConnectorMesh(node));
        EXPECT_EQ(Nodes() - nodes, 25 * c.discs);
        EXPECT_EQ(Hexahedra() - hexahedra, 18 * (c.discs + 1));
        EXPECT_EQ(Prisms() - prisms, 6 * (c.discs + 1));
        ExpectCountsInStep();
        for (int d = 0; d < c.discs; ++d) {
            const int disc = nodes + 25 * d;
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(At(disc + j).distance(At(disc + 24)), std::max(in, out), 1e-6)
                    << "disc " << d << " ring node " << j;
        }
        // Every node of both pipes' end discs is a corner of a connector cell.
        const std::set<int> used = NodesOfCellsFrom(hexahedra, prisms);
        for (int id : EndDisc(0, 1)) EXPECT_EQ(used.count(id), 1u) << "line 0 node " << id;
        for (int id : EndDisc(1, 0)) EXPECT_EQ(used.count(id), 1u) << "line 1 node " << id;
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.name);
    }
}

// At a right angle the single new disc is disc A rotated by 45 degrees about the fourth corner
// of the square whose other corners are the node and the two section centres.
TEST_F(BendConnectorTest, RightAngleDiscIsTheFirstEndDiscTurnedHalfWay) {
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
    MeshAllLines();
    const int node = NodeWithEnds(2);
    ASSERT_GE(node, 0);
    const Vec3f c0 = WorkingVolumeLineTable[0].TrimPoints[1];
    const Vec3f c1 = WorkingVolumeLineTable[1].TrimPoints[0];
    ASSERT_GT(c1.y, 0.0);
    const Vec3f corner(c0.x, c1.y, 0.0);
    const int before = Nodes();
    ASSERT_TRUE(builder.BuildBendConnectorMesh(node));
    ASSERT_EQ(Nodes() - before, 25);
    const std::vector<int>& a = EndDisc(0, 1);
    const double h = std::sqrt(0.5);
    for (int i = 0; i < 25; ++i) {
        const Vec3f d = At(a[i]) - corner;
        const Vec3f expected = corner + Vec3f(h * d.x - h * d.y, h * d.x + h * d.y, d.z);
        EXPECT_LT(At(before + i).distance(expected), 1e-6) << "entry " << i;
    }
}

// A curved line's section is taken where its rings stop, normal to the curve there. A
// section on the tangent at the node, set back along it, would stand tilted against the
// pipe's own end disc and cut through it: part of its rim lies in front of that disc, part
// behind it, inside the pipe, so discs drawn from one to the other turn cells over on one
// side of the ring.
TEST_F(BendConnectorTest, ACurvedEndsSectionOnTheNodeTangentWouldCrossThePipesEndDisc) {
    Arc(Vec3f(0, -40, 0), 40, 90, 135, 5);  // ends at the origin heading along +X
    Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
    MeshAllLines();
    const int node = NodeWithEnds(2);
    ASSERT_GE(node, 0);
    const std::vector<int>& disc = EndDisc(0, 1);
    const Vec3f centre = At(disc[24]);
    // The pipe's end disc and its normal towards the node.
    Vec3f normal = (At(disc[0]) - centre).cross(At(disc[1]) - centre);
    normal = normal * (1.0 / normal.length());
    if (normal.dot(Vec3f(0, 0, 0) - centre) < 0) normal = normal * -1.0;
    const double setback = WorkingVolumeLineTable[0].EndSetbacks[1];
    ASSERT_GT(setback, 1.0);
    // The tangent section's rim: radius 5 about (-setback, 0, 0), normal to +X.
    double nearest = 0, farthest = 0;
    for (int k = 0; k < 72; ++k) {
        const double t = k * M_PI / 36;
        const Vec3f rim(-setback, 5 * std::cos(t), 5 * std::sin(t));
        const double ahead = (rim - centre).dot(normal);
        nearest = std::min(nearest, ahead);
        farthest = std::max(farthest, ahead);
    }
    EXPECT_LT(nearest, -0.1) << "part of the rim behind the pipe's end disc";
    EXPECT_GT(farthest, 0.1) << "part of the rim in front of it";
    // Taken where the rings stop, the bend's cells are all positive (the table above checks
    // the solid whole).
    const int hexahedra = Hexahedra();
    ASSERT_TRUE(builder.BuildBendConnectorMesh(node));
    EXPECT_GT(Hexahedra(), hexahedra);
    builder.FlipHexahedraOrientation();
    ExpectValidSolid("curved end");
}

// Sharp turns into and out of arcs whose rings stop far from the node: the line where the two
// end sections' planes meet passes between the end discs (a hairpin from a straight line back
// along an arc: the arc's disc stands behind the straight pipe's) or through one of them (an
// arc turning back onto a straight line). A turn about that line folds the cells on the
// inside; the connector must still be closed and positive.
TEST_F(BendConnectorTest, SharpTurnsBetweenAnArcAndAStraightLineGetPositiveCells) {
    const Vec3f hairpinCentre(45.786, 51.064, 0), turnBackCentre(20.282, -11.785, 0);
    const struct {
        const char* name;
        bool arcFirst;
        Vec3f centre;
        double radius, from, to, section;
        Vec3f far;  // the straight line's other end
    } cases[] = {
        {"straight line back along an arc", false, hairpinCentre, 54.725, -137.549, -68.924, 3.874,
         Vec3f(0, 0, 0)},
        {"arc back onto a straight line", true, turnBackCentre, 23.457, 30.159, 149.841, 2.425,
         Vec3f(-24.76, 11.842, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const Vec3f node = OnCircle(c.centre, c.radius, c.arcFirst ? c.from : c.to);
        if (c.arcFirst) {
            Arc(c.centre, c.radius, c.from, c.to, c.section);  // runs from `to` into the node
            Line(node, c.far, c.section, c.section);
        } else {
            Line(c.far, node, c.section, c.section);
            Arc(c.centre, c.radius, c.from, c.to, c.section);  // starts at the node
        }
        MeshAllLines();
        const int at = NodeWithEnds(2);
        ASSERT_GE(at, 0);
        ASSERT_FALSE(ChannelNodeTable[at].StraightJoint);
        const int nodes = Nodes();
        ASSERT_TRUE(builder.BuildBendConnectorMesh(at));
        EXPECT_GT(Nodes(), nodes) << "the discs of a turn";
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.name);
    }
}

// A turn too tight for the discs it must carry: line 1's end disc widened to radius 12 about
// its centre, 5.5 mm from the node, so every turn from line 0's disc folds its cells on the
// inside. The builder tries its ways, keeps none, appends nothing and names both lines and
// the angle; through the dispatch the reason reaches the tally that the job's warning reads.
TEST_F(BendConnectorTest, ATurnTooTightForItsDiscsIsRefusedNamingTheLinesAndTheAngle) {
    for (const bool viaDispatch : {false, true}) {
        SCOPED_TRACE(viaDispatch ? "through the dispatch" : "the builder alone");
        Restart();
        Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
        MeshAllLines();
        const int node = NodeWithEnds(2);
        ASSERT_GE(node, 0);
        const std::vector<int>& disc = EndDisc(1, 0);
        const Vec3f centre = At(disc.back());
        for (size_t i = 0; i + 1 < disc.size(); ++i)
            (*Solid().m_VertexDataVector)[size_t(disc[i])] = centre + (At(disc[i]) - centre) * 2.4;
        const int nodes = Nodes(), hexahedra = Hexahedra(), prisms = Prisms();
        std::string why;
        if (viaDispatch) {
            const PipeMeshBuilder::ConnectorTally tally = builder.BuildConnectors(1);
            EXPECT_EQ(tally.bendsBuilt, 0);
            ASSERT_EQ(tally.refused.size(), 1u);
            EXPECT_EQ(tally.refused.front().first, node);
            why = tally.refused.front().second;
        } else {
            EXPECT_FALSE(builder.BuildBendConnectorMesh(node));
            why = builder.BendConnectorRefusal;
        }
        EXPECT_EQ(Nodes(), nodes);
        EXPECT_EQ(Hexahedra(), hexahedra);
        EXPECT_EQ(Prisms(), prisms);
        EXPECT_NE(why.find("no turn from line 0 to line 1 (90 degrees"), std::string::npos) << why;
        EXPECT_NE(why.find("radius 12 mm"), std::string::npos) << why;
    }
}

TEST_F(BendConnectorTest, ReversedRingsKeepTheirFirstEntryAndTheCentre) {
    std::vector<int> disc(25);
    for (int i = 0; i < 25; ++i) disc[i] = i;
    PipeMeshBuilder::ReverseDiscRings(disc, 4, 6);
    EXPECT_EQ(disc, (std::vector<int>{0,  5,  4,  3,  2,  1,  6,  11, 10, 9,  8,  7, 12,
                                      17, 16, 15, 14, 13, 18, 23, 22, 21, 20, 19, 24}));
    std::vector<int> tooShort = {0, 1, 2};
    PipeMeshBuilder::ReverseDiscRings(tooShort, 4, 6);
    EXPECT_EQ(tooShort, (std::vector<int>{0, 1, 2}));
}

// Nodes the builder cannot fill keep nothing and say why in the log.
TEST_F(BendConnectorTest, RefusedNodesAppendNothingAndSayWhy) {
    enum Fault {
        kNoSuchNode,
        kThreeEnds,
        kEmptyEndDisc,
        kForeignEndDisc,
        kZeroDirection,
        kShorterThanSetback
    };
    const struct {
        const char* name;
        Fault fault;
        const wchar_t* logged;
    } cases[] = {
        {"node index past the table", kNoSuchNode, L"no such node"},
        {"node of three ends", kThreeEnds, L"3 ends"},
        {"end disc never filled", kEmptyEndDisc, L"holds 0 nodes"},
        {"end disc naming a node the solid lacks", kForeignEndDisc, L"names node"},
        {"line of zero length", kZeroDirection, L"no direction"},
        // The second line ends before its end disc (5.5 mm out): its pipe runs back from it.
        {"line shorter than its set-back", kShorterThanSetback, L"shorter than its set-back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
        if (c.fault == kThreeEnds) Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 5, 5);
        MeshAllLines();
        int node = NodeWithEnds(c.fault == kThreeEnds ? 3 : 2);
        ASSERT_GE(node, 0);
        switch (c.fault) {
            case kNoSuchNode:
                node = ChannelNodeTable.GetSize();
                break;
            case kEmptyEndDisc:
                WorkingVolumeLineTable[1].EndRingNodeIds[0]->clear();
                break;
            case kForeignEndDisc:
                (*WorkingVolumeLineTable[1].EndRingNodeIds[0])[3] = Nodes();
                break;
            case kZeroDirection:
                WorkingVolumeLineTable[0].StartPoint = WorkingVolumeLineTable[0].EndPoint;
                break;
            case kShorterThanSetback:
                WorkingVolumeLineTable[1].EndPoint = Vec3f(0, 4, 0);
                break;
            default:
                break;
        }
        const int nodes = Nodes(), hexahedra = Hexahedra(), prisms = Prisms();
        host.view.Clear();
        EXPECT_FALSE(builder.BuildBendConnectorMesh(node));
        EXPECT_EQ(Nodes(), nodes);
        EXPECT_EQ(Hexahedra(), hexahedra);
        EXPECT_EQ(Prisms(), prisms);
        ASSERT_EQ(host.view.Messages().size(), 1u);
        EXPECT_NE(host.view.Messages().front().text.Find(c.logged), -1);
    }
}

}  // namespace
}  // namespace geoweave_test
