// Mirror-node connector: the roles of a mirror node's two ends, the star of rotated branch
// copies lent to the working tables and taken back, the star's section curves, and the
// connector in the solid: whole (sharing every end-disc node, positive cells) for every kind
// of star or, when a stage stops, absent with the solid, the end discs and the tables as they
// were.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "MirrorNodeFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "connectors/internal/MirrorNodeConnector.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

using connectors_internal::MirrorNodeRoles;

CSolidDataNew* NoVolume(CSurfaceData*, double, bool) { return nullptr; }

// How many core boundaries the mesher was handed, and the edges of the last one that do not
// lie between exactly two of its triangles.
struct CoreBoundary {
    int calls = 0, unpaired = 0;
};
CoreBoundary lastCore;

// The real core mesher, after a look at the closed surface it is given.
CSolidDataNew* InspectCore(CSurfaceData* surface, double gradation, bool acceptStepOne) {
    std::map<std::pair<const void*, const void*>, int> uses;
    for (const CTriangleData* face : surface->m_FaceArray)
        for (int c = 0; c < 3; ++c)
            ++uses[std::minmax<const void*>(face->m_Vertex[c], face->m_Vertex[(c + 1) % 3])];
    lastCore = CoreBoundary{lastCore.calls + 1, 0};
    for (const auto& edge : uses)
        if (edge.second != 2) ++lastCore.unpaired;
    return ExecuteTetMesh_2(surface, gradation, acceptStepOne);
}

class MirrorNodeConnectorTest : public MirrorNodeTest {
protected:
    static int LogLines(const HostViewScope& host, int node) {
        return LogLinesStartingWith(host,
                                    "Mirror-node connector of node " + std::to_string(node) + ": ");
    }
    std::string LogText() const {
        std::string log;
        for (const auto& m : host.view.Messages()) log += m.text.ToUtf8() + "\n";
        return log;
    }
    static gp_Pnt FarEnd(int line) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
        return gp_Pnt(rec.EndPoint.x, rec.EndPoint.y, rec.EndPoint.z);
    }
};

// Which end is the axis, how many copies the star has and which way its axis points, for the
// flags either line may carry; a node of other than two ends has no roles.
TEST_F(MirrorNodeConnectorTest, RolesFollowTheMirroredLine) {
    const struct {
        const char* name;
        int mirror[2], mirrorEnd[2];
        bool second[2];
        int axisSlot, starCount;
        bool secondMirror;
    } cases[] = {
        {"first line mirrored at the node", {3, 1}, {0, 0}, {false, false}, 0, 3, false},
        {"first line mirrored at its far end", {3, 1}, {1, 0}, {false, false}, 1, 1, false},
        {"second line mirrored", {1, 2}, {0, 0}, {false, false}, 1, 2, false},
        {"second-mirror line second", {2, 1}, {0, 0}, {false, true}, 1, 1, true},
        {"second-mirror line first", {1, 1}, {0, 0}, {true, false}, 0, 1, true},
        {"second-mirror flag on a mirrored line", {2, 1}, {0, 0}, {true, false}, 0, 2, false},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        // Line 0 starts at the node and runs along +Z; line 1 ends at the node from +X.
        Line(Vec3f(0, 0, 0), Vec3f(0, 0, 30), 5, 5);
        Line(Vec3f(20, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Work();
        for (int k = 0; k < 2; ++k) {
            WorkingVolumeLineTable[k].MirrorNumber = c.mirror[k];
            WorkingVolumeLineTable[k].MirrorEnd = c.mirrorEnd[k];
            WorkingVolumeLineTable[k].SecondMirrorFlag = c.second[k];
        }
        ChannelNode node;
        node.JoinedEnds = {0, 3};
        MirrorNodeRoles roles;
        std::string why;
        ASSERT_TRUE(connectors_internal::MirrorNodeRolesOf(node, roles, why)) << c.name << why;
        EXPECT_EQ(roles.axisSlot, c.axisSlot) << c.name;
        EXPECT_EQ(roles.branchSlot, 1 - c.axisSlot) << c.name;
        EXPECT_EQ(roles.starCount, c.starCount) << c.name;
        EXPECT_EQ(roles.secondMirror, c.secondMirror) << c.name;
        const gp_Vec want = c.axisSlot == 0 ? gp_Vec(0, 0, 1) : gp_Vec(1, 0, 0);
        EXPECT_LT((roles.axis - want).Magnitude(), 1e-12) << c.name;
        node.JoinedEnds = {0, 3, 1};
        EXPECT_FALSE(connectors_internal::MirrorNodeRolesOf(node, roles, why)) << c.name;
    }
}

TEST_F(MirrorNodeConnectorTest, SizesAndStraightLimits) {
    EXPECT_NEAR(connectors_internal::MirrorConnectorMeshSize(2.0, 6), 1.5707963, 1e-7);
    EXPECT_EQ(connectors_internal::MirrorStarStraightLimit(3), 150.0);
    EXPECT_EQ(connectors_internal::MirrorStarStraightLimit(2), 171.0);
    EXPECT_EQ(connectors_internal::MirrorStarStraightLimit(4), 171.0);
}

// The copies of the branch lie at k turns of 360 / n degrees about the axis, each paired with
// its turned edge and without a disc of its own; when the star goes, the tables are as before
// and the real lines still share their discs.
TEST_F(MirrorNodeConnectorTest, StarLendsTurnedCopiesAndTakesThemBack) {
    for (const int n : {2, 3, 4}) {
        SCOPED_TRACE("mirror number " + std::to_string(n));
        ResetVolumeLines();
        Star(n, 90.0);
        auto disc = std::make_shared<std::vector<int>>(std::vector<int>{7, 8, 9});
        WorkingVolumeLineTable[1].EndRingNodeIds[0] = disc;
        const int lines = WorkingVolumeLineTable.GetSize();
        MirrorNodeRoles roles;
        std::string why;
        ASSERT_TRUE(connectors_internal::MirrorNodeRolesOf(ChannelNodeTable[node], roles, why));
        ASSERT_EQ(roles.starCount, n);
        {
            const connectors_internal::MirrorStar star(node, roles);
            ASSERT_EQ(WorkingVolumeLineTable.GetSize(), lines + n - 1);
            ExpectPaired();
            const std::vector<int>& ends = star.Node().JoinedEnds;
            ASSERT_EQ(ends.size(), size_t(n + 1));
            for (int k = 1; k < n; ++k) {
                const int line = lines + k - 1;
                EXPECT_EQ(ends[size_t(k + 1)], line * 2) << k;
                const double angle = k * 2 * M_PI / n;
                const gp_Pnt want(kLength * std::cos(angle), kLength * std::sin(angle), 0);
                EXPECT_LT(FarEnd(line).Distance(want), 1e-4) << k;
                EXPECT_FALSE(WorkingVolumeLineTable[line].EndRingNodeIds[0]) << k;
            }
        }
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), lines);
        ExpectPaired();
        EXPECT_EQ(WorkingVolumeLineTable[1].EndRingNodeIds[0], disc);
        EXPECT_EQ(disc.use_count(), 2);
    }
}

// Two pipes 179 degrees apart meet on one circle in their bisecting plane, which the curve
// preparation takes (the chain closes on itself) instead of refusing; a three-copy star comes
// back as the node's two ends, three groups each, their flat lists holding every group's
// edges, with the copies taken back.
TEST_F(MirrorNodeConnectorTest, SectionCurvesOfTheStar) {
    Star(1, 179.0, true);
    MirrorNodeRoles roles;
    std::string why;
    ASSERT_TRUE(connectors_internal::MirrorNodeRolesOf(ChannelNodeTable[node], roles, why));
    connectors_internal::MirrorSectionCurves curves;
    host.view.Clear();
    const bool made = connectors_internal::BuildMirrorSectionCurves(builder, node, roles, curves);
    std::string log;
    for (const auto& m : host.view.Messages()) log += m.text.ToUtf8() + "\n";
    ASSERT_TRUE(made) << log;
    ASSERT_EQ(curves.groups.size(), 2u);
    // The circle comes back refitted in two halves: together they are the whole circle of
    // the node's radius in the plane bisecting the two directions.
    const gp_Vec normal = (curves.directions[0] - curves.directions[1]).Normalized();
    double length = 0.0;
    for (const TopoDS_Shape& piece : curves.groups[0][1]) {
        const BRepAdaptor_Curve c(TopoDS::Edge(piece));
        length += GCPnts_AbscissaPoint::Length(c);
        for (int k = 0; k <= 8; ++k) {
            const gp_Pnt p =
                c.Value(c.FirstParameter() + k * (c.LastParameter() - c.FirstParameter()) / 8);
            EXPECT_NEAR(p.Distance(gp_Pnt(0, 0, 0)), kRadius, 1e-3);
            EXPECT_NEAR(gp_Vec(p.XYZ()).Dot(normal), 0.0, 1e-3);
        }
    }
    EXPECT_NEAR(length, 2 * M_PI * kRadius, 1e-2);
    EXPECT_TRUE(curves.rim.empty());

    ResetVolumeLines();
    Star(3, 90.0);
    ASSERT_TRUE(connectors_internal::MirrorNodeRolesOf(ChannelNodeTable[node], roles, why));
    ASSERT_TRUE(connectors_internal::BuildMirrorSectionCurves(builder, node, roles, curves));
    for (size_t e = 0; e < 2; ++e) {
        ASSERT_EQ(curves.groups[e].size(), 3u);
        size_t edges = 0;
        for (const auto& list : curves.groups[e]) edges += list.size();
        EXPECT_EQ(curves.flat[e].size(), edges);
        EXPECT_GT(edges, 0u);
    }
    EXPECT_GT(curves.minEdgeLength, 0.0);
    EXPECT_LE(curves.minEdgeLength, kRadius / 50.0);
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 2);
}

// Mirror nodes meshed end to end, every kind whole: the connector uses every node of both end
// discs and no other node that was there before, no two nodes share a position, and after the
// flip every cell is positive and the skin closed; the real lines keep their own disc lists
// and the working tables their length. The core's boundary reaches the mesher closed, each
// edge between exactly two triangles: the second-mirror star's two half rings run opposite
// ways about their axes and each collar must take its own side of the opening, and a plain
// end's cap must leave out the stretch the other collar already closes.
TEST_F(MirrorNodeConnectorTest, MeshedStarsAreWhole) {
    const struct {
        const char* name;
        int mirror;
        double branchDegrees;
        bool secondMirror;
    } cases[] = {
        {"three copies, branch square to the axis", 3, 90.0, false},
        {"two copies, branch at 60 degrees", 2, 60.0, false},
        {"two copies, branch square to the axis", 2, 90.0, false},
        {"second-mirror axis beside a twice-mirrored branch", 2, 90.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Star(c.mirror, c.branchDegrees, c.secondMirror);
        MeshStar();
        const auto discA = WorkingVolumeLineTable[0].EndRingNodeIds[0];
        const auto discB = WorkingVolumeLineTable[1].EndRingNodeIds[0];
        const std::vector<int> idsA = *discA, idsB = *discB;
        const std::vector<Vec3f> nodes = *Solid().m_VertexDataVector;
        const int cells = Cells(), lines = WorkingVolumeLineTable.GetSize();
        const Marks before = Mark();
        host.view.Clear();
        lastCore = CoreBoundary();
        {
            const channelmesh_internal::ConnectorTetMesherScope inspect(InspectCore);
            ASSERT_TRUE(builder.BuildMirrorNodeConnector(node)) << LogText();
        }
        EXPECT_GE(lastCore.calls, 1);
        EXPECT_EQ(lastCore.unpaired, 0);
        EXPECT_GT(Cells(), cells);
        EXPECT_EQ(LogLines(host, node), 0);
        ExpectCountsInStep();
        std::set<int> oldUsed;
        for (int id : NodesOfCellsAfter(before))
            if (id < static_cast<int>(nodes.size())) oldUsed.insert(id);
        EXPECT_EQ(oldUsed, EndDiscNodes(node));
        EXPECT_EQ(SharedPosition(), "");
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.name);
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), lines);
        ExpectPaired();
        EXPECT_EQ(WorkingVolumeLineTable[0].EndRingNodeIds[0], discA);
        EXPECT_EQ(WorkingVolumeLineTable[1].EndRingNodeIds[0], discB);
        EXPECT_EQ(*discA, idsA);
        EXPECT_EQ(*discB, idsB);
    }
}

// A node that stops at any stage leaves no node and no cell behind, the end discs where they
// were and the working tables as they were; one log line names it.
TEST_F(MirrorNodeConnectorTest, NodesThatStopLeaveTheSolidAsItWas) {
    enum class Fault { kCoreMesher, kNoBranchDisc, kThreeEnds, kNoSuchNode, kNoAxisLength };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"the core mesher gives no mesh", Fault::kCoreMesher},
        {"the branch without its end disc", Fault::kNoBranchDisc},
        {"a node of three ends", Fault::kThreeEnds},
        {"node index outside the table", Fault::kNoSuchNode},
        {"an axis line of zero length", Fault::kNoAxisLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Star(3, 90.0);
        MeshStar();
        std::unique_ptr<channelmesh_internal::ConnectorTetMesherScope> core;
        switch (c.fault) {
            case Fault::kCoreMesher:
                core = std::make_unique<channelmesh_internal::ConnectorTetMesherScope>(NoVolume);
                break;
            case Fault::kNoBranchDisc:
                WorkingVolumeLineTable[1].EndRingNodeIds[0] = nullptr;
                break;
            case Fault::kThreeEnds:
                ChannelNodeTable[node].JoinedEnds.push_back(1);
                break;
            case Fault::kNoSuchNode:
                node = ChannelNodeTable.GetSize();
                break;
            case Fault::kNoAxisLength:
                WorkingVolumeLineTable[0].EndPoint = WorkingVolumeLineTable[0].StartPoint;
                break;
        }
        const std::vector<Vec3f> nodes = *Solid().m_VertexDataVector;
        const int cells = Cells(), lines = WorkingVolumeLineTable.GetSize();
        host.view.Clear();
        EXPECT_FALSE(builder.BuildMirrorNodeConnector(node));
        ASSERT_EQ(Nodes(), static_cast<int>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i)
            ASSERT_EQ((*Solid().m_VertexDataVector)[i].distance(nodes[i]), 0.0) << "node " << i;
        EXPECT_EQ(Cells(), cells);
        ExpectCountsInStep();
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), lines);
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), lines);
        EXPECT_EQ(LogLines(host, node), 1);
    }
}

}  // namespace
}  // namespace geoweave_test
