// Junction connector, second variant: Y, corner and X nodes of meshed rings get connectors
// that reuse the pipes' end-disc nodes and close the solid; a node that stops at any stage
// leaves the solid as it was, with one log line naming it.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <memory>
#include <string>

#include "JunctionFixture.h"
#include "channelmesh/internal/ConnectorCore.h"

namespace geoweave_test {
namespace {

using channelmesh_internal::ConnectorTetMesherScope;

CSolidDataNew* NoVolume(CSurfaceData*, double, bool) { return nullptr; }

enum class Node { kWye, kCorner, kCross, kTee };

class JunctionConnector2Test : public JunctionConnectorTest {
protected:
    /// The lines of a node at the origin, pipes of radius 5 and 40 long.
    void Lines(Node shape) {
        const Vec3f o(0, 0, 0);
        switch (shape) {
            case Node::kWye:
                for (double a : {90.0, 210.0, 330.0}) Line(o, OnCircle(o, 40, a), 5, 5);
                break;
            case Node::kCorner:
                for (const Vec3f& to : {Vec3f(40, 0, 0), Vec3f(0, 40, 0), Vec3f(0, 0, 40)})
                    Line(o, to, 5, 5);
                break;
            case Node::kCross:
                // Two lines end at the node and two start there, so both disc senses meet.
                Line(Vec3f(-40, 0, 0), o, 5, 5);
                Line(Vec3f(0, -40, 0), o, 5, 5);
                Line(o, Vec3f(40, 0, 0), 5, 5);
                Line(o, Vec3f(0, 40, 0), 5, 5);
                break;
            case Node::kTee:
                Line(Vec3f(-40, 0, 0), o, 5, 5);
                Line(o, Vec3f(40, 0, 0), 5, 5);
                Line(o, Vec3f(0, 40, 0), 5, 5);
                break;
        }
    }
    /// The rings of every line, then the section start points, as the runner road has them
    /// (its set-back ratio, 1 + pi / R, first).
    void MeshNode(Node shape) {
        double ratio = 1.0 + 0.5 * 6.2831852 / builder.RingCutNumber;
        builder.SetRatio(ratio);
        Lines(shape);
        MeshAllLines();
        builder.ComputeSectionStartPoints();
    }
    static int LogLines(const HostViewScope& host, int node) {
        return LogLinesStartingWith(
            host, "Junction connector (second variant) of node " + std::to_string(node) + ": ");
    }
};

// Y, corner, cross and tee nodes: the connector touches the pipes only at their end discs and
// at all of their nodes, no node doubles another, and after the flip the whole solid is one
// closed skin of positive cells. The planar nodes leave no opening for a hole face; the corner
// does.
TEST_F(JunctionConnector2Test, ConnectorsCloseTheSolidOnTheEndDiscs) {
    const struct {
        const char* name;
        Node shape;
        size_t ends;
    } cases[] = {
        {"wye", Node::kWye, 3},
        {"corner", Node::kCorner, 3},
        {"cross", Node::kCross, 4},
        {"tee", Node::kTee, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        MeshNode(c.shape);
        const int node = NodeWithEnds(c.ends);
        ASSERT_GE(node, 0);
        const int nodesBefore = Nodes();
        const Marks before = Mark();
        HostViewScope host;
        const bool built = builder.BuildJunctionConnector2(node);
        std::string log;
        for (const auto& m : host.view.Messages()) log += m.text.ToUtf8() + "\n";
        ASSERT_TRUE(built) << log;
        EXPECT_EQ(LogLines(host, node), 0);
        EXPECT_GT(Solid().m_TetrahedralDataVector->size(), before.tetrahedra);
        ExpectCountsInStep();
        EXPECT_EQ(Solid().m_TetrahedralCount,
                  static_cast<int>(Solid().m_TetrahedralDataVector->size()));

        std::set<int> oldUsed;
        for (int id : NodesOfCellsAfter(before))
            if (id < nodesBefore) oldUsed.insert(id);
        EXPECT_EQ(oldUsed, EndDiscNodes(node));
        EXPECT_EQ(SharedPosition(), "");
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.name);
    }
}

// A node that stops at any stage leaves no node and no cell behind and keeps the end discs
// where they were; one log line names it. Stops after the restrict points are appended (the
// core mesher gives nothing) are taken back as well as those before.
TEST_F(JunctionConnector2Test, NodesThatStopLeaveTheSolidAsItWas) {
    enum class Fault { kCoreMesher, kNoEndDisc, kZeroLength, kFreeEnd, kNoSuchNode };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"the core mesher gives no mesh", Fault::kCoreMesher},
        {"a pipe without its end disc", Fault::kNoEndDisc},
        {"straight line of zero length", Fault::kZeroLength},
        {"node of one end", Fault::kFreeEnd},
        {"node index outside the table", Fault::kNoSuchNode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        MeshNode(Node::kCorner);
        int node = NodeWithEnds(3);
        ASSERT_GE(node, 0);
        std::unique_ptr<ConnectorTetMesherScope> core;
        switch (c.fault) {
            case Fault::kCoreMesher:
                core = std::make_unique<ConnectorTetMesherScope>(NoVolume);
                break;
            case Fault::kNoEndDisc:
                WorkingVolumeLineTable[2].EndRingNodeIds[0] = nullptr;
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
        const std::vector<Vec3f> nodes = *Solid().m_VertexDataVector;
        const int cells = Cells();
        HostViewScope host;
        EXPECT_FALSE(builder.BuildJunctionConnector2(node));
        ASSERT_EQ(Nodes(), static_cast<int>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i)
            ASSERT_EQ((*Solid().m_VertexDataVector)[i].distance(nodes[i]), 0.0) << "node " << i;
        EXPECT_EQ(Cells(), cells);
        ExpectCountsInStep();
        // A core that will not mesh is tried each of the three ways, each try taken back with
        // a line of its own; every other stop comes before the tries and is named once.
        EXPECT_EQ(LogLines(host, node), c.fault == Fault::kCoreMesher ? 3 : 1);
    }
}

}  // namespace
}  // namespace geoweave_test
