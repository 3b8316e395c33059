// Mirror-node connector: the roles of a mirror node's two ends, the star of rotated branch
// copies lent to the working tables and taken back, the star's section curves, and the
// connector in the solid: either whole (sharing every end-disc node, positive cells) or, when
// a stage stops, absent with the solid, the end discs and the tables as they were.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <memory>
#include <string>

#include "MirrorNodeFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "connectors/internal/MirrorNodeConnector.h"

namespace geoweave_test {
namespace {

using connectors_internal::MirrorNodeRoles;

CSolidDataNew* NoVolume(CSurfaceData*, double, bool) { return nullptr; }

class MirrorNodeConnectorTest : public MirrorNodeTest {
protected:
    static int LogLines(const HostViewScope& host, int node) {
        return LogLinesStartingWith(host,
                                    "Mirror-node connector of node " + std::to_string(node) + ": ");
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
        MeshStar({0, 60, 120});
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
