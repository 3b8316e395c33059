// Junction connector, first variant: tee, wye, corner and bend nodes of meshed rings get
// connectors that meet the pipes' end discs node for node and close the solid; the hole filler
// by the closing arcs; the nodes it leaves without cells.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "JunctionFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "connectors/internal/JunctionConnector1.h"

namespace geoweave_test {
namespace {

using HoleFiller = PipeMeshBuilder::HoleFiller;
using channelmesh_internal::ConnectorTetMesherScope;

CSolidDataNew* NoVolume(CSurfaceData*, double, bool) { return nullptr; }

using JunctionConnector1Test = JunctionConnectorTest;

enum class Node { kTee, kWye, kTeeThinBranch, kTeeCurvedBranch, kCorner, kBend };

// Tee, wye, corner and bend nodes: the walls are open only at the end sections, the connector's
// nodes on the pipes are exactly their end-disc nodes, no two nodes of the solid share a position,
// and after the flip the whole solid is one closed skin of positive cells.
TEST_F(JunctionConnector1Test, ConnectorsCloseTheSolidOnTheEndDiscs) {
    const struct {
        const char* name;
        Node shape;
    } cases[] = {
        {"tee of equal pipes", Node::kTee},
        {"wye of equal pipes", Node::kWye},
        {"tee with a thinner branch", Node::kTeeThinBranch},
        {"tee with a curved branch", Node::kTeeCurvedBranch},
        {"corner of three square pipes", Node::kCorner},
        {"right-angle bend", Node::kBend},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        size_t ends = 3;
        if (c.shape == Node::kBend) {
            ends = 2;
            Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
            Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
        } else if (c.shape == Node::kCorner) {
            for (const Vec3f& to : {Vec3f(40, 0, 0), Vec3f(0, 40, 0), Vec3f(0, 0, 40)})
                Line(Vec3f(0, 0, 0), to, 5, 5);
        } else if (c.shape == Node::kWye) {
            for (double a : {90.0, 210.0, 330.0})
                Line(Vec3f(0, 0, 0), OnCircle(Vec3f(0, 0, 0), 40, a), 5, 5);
        } else {
            Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
            Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 5, 5);
            const double branch = c.shape == Node::kTeeThinBranch ? 3 : 5;
            if (c.shape == Node::kTeeCurvedBranch)
                Arc(Vec3f(40, 0, 0), 40, 135, 180, 5);  // leaves the node along +Y
            else
                Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), branch, branch);
        }
        MeshAllLines();
        const int node = NodeWithEnds(ends);
        ASSERT_GE(node, 0);
        // The walls leave open exactly the pipes' end sections: the hole face closes the rest.
        const ShapeAnalysis_FreeBounds free(BuildJunctionConnectorShell(builder, node));
        int openings = 0;
        for (TopExp_Explorer w(free.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next()) ++openings;
        EXPECT_EQ(openings, static_cast<int>(ends));
        EXPECT_FALSE(TopExp_Explorer(free.GetOpenWires(), TopAbs_EDGE).More());

        const int nodesBefore = Nodes();
        const Marks before = Mark();
        ASSERT_TRUE(builder.BuildJunctionConnector(node));
        ASSERT_GT(Cells(), 0);
        ExpectCountsInStep();

        // The connector touches the pipes' nodes only on their end discs, and all of them.
        const std::set<int> disc = EndDiscNodes(node);
        std::set<int> oldUsed;
        for (int id : NodesOfCellsAfter(before))
            if (id < nodesBefore) oldUsed.insert(id);
        EXPECT_EQ(oldUsed, disc);

        // No node of the solid doubles another.
        EXPECT_EQ(SharedPosition(), "");
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.name);
    }
}

// The hole face by the number of ends closed by an arc and how many of those arcs were split.
TEST(JunctionHoleFiller, ChosenByFlaggedAndSplitEnds) {
    const struct {
        int flagged, split;
        HoleFiller filler;
    } cases[] = {
        {3, 0, HoleFiller::ConstrainedFilling},
        {3, 1, HoleFiller::Split},
        {2, 2, HoleFiller::RevolvedBend},
        {2, 1, HoleFiller::Split},
        {2, 0, HoleFiller::Split},
        {4, 0, HoleFiller::Split},
        {4, 2, HoleFiller::Split},
        {1, 1, HoleFiller::None},
        {1, 0, HoleFiller::None},
        {0, 0, HoleFiller::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseJunctionHoleFiller(c.flagged, c.split), c.filler)
            << c.flagged << " flagged, " << c.split << " split";
}

// A node the connector cannot be built for keeps no cells, the solid is untouched, one log
// line names the node, and the node keeps the reason the job's warning gives.
TEST_F(JunctionConnector1Test, NodesWithoutConnectorAppendNothingAndAreLogged) {
    enum class Fault { kVolumeMesher, kCurveNotAnEdge, kZeroLength, kFreeEnd, kNoSuchNode };
    const struct {
        const char* name;
        Fault fault;
        const char* why;  ///< the start of the node's reason; null where the node has none
    } cases[] = {
        {"volume mesher gives no mesh", Fault::kVolumeMesher,
         "the tetrahedral mesher refused its core"},
        {"geometry error: a curved line whose edge is not an edge", Fault::kCurveNotAnEdge,
         "a geometry error in its shell"},
        {"straight line of zero length", Fault::kZeroLength,
         "its shell could not be built: line 2 at the node has no direction"},
        {"node of one end", Fault::kFreeEnd, nullptr},
        {"node index outside the table", Fault::kNoSuchNode, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
        MeshAllLines();
        int node = NodeWithEnds(3);
        ASSERT_GE(node, 0);
        std::unique_ptr<ConnectorTetMesherScope> volumeMesher;
        switch (c.fault) {
            case Fault::kVolumeMesher:
                volumeMesher = std::make_unique<ConnectorTetMesherScope>(NoVolume);
                break;
            case Fault::kCurveNotAnEdge:
                WorkingVolumeLineTable[2].LineType = 1;
                VolumeLineEdgeMap.Substitute(3,
                                             BRepBuilderAPI_MakeVertex(gp_Pnt(0, 40, 0)).Vertex());
                break;
            case Fault::kZeroLength:
                WorkingVolumeLineTable[2].EndPoint = WorkingVolumeLineTable[2].StartPoint;
                break;
            case Fault::kFreeEnd:
                node = NodeWithEnds(1);
                break;
            case Fault::kNoSuchNode:
                node = ChannelNodeTable.GetSize();
                break;
        }
        const int nodes = Nodes(), cells = Cells();
        HostViewScope host;
        EXPECT_FALSE(builder.BuildJunctionConnector(node));
        EXPECT_EQ(Nodes(), nodes);
        EXPECT_EQ(Cells(), cells);
        EXPECT_EQ(
            LogLinesStartingWith(host, "Junction connector of node " + std::to_string(node) + ": "),
            1);
        if (c.why != nullptr)
            EXPECT_EQ(ChannelNodeTable[node].NoCellsWhy.rfind(c.why, 0), 0u)
                << ChannelNodeTable[node].NoCellsWhy;
    }
}

}  // namespace
}  // namespace geoweave_test
