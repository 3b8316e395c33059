// The solid-pipe connectors: restrict points on a connector's free boundary, the append of the
// connector volumes on the pipes' own end nodes, and the whole stage on a tee with a bend.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChannelSolidFixture.h"
#include "corvane/DataModel.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

constexpr double kPi = 3.141592653589793;

using PositionKey = std::tuple<float, float, float>;
PositionKey KeyOf(const Vec3f& p) { return {p.x, p.y, p.z}; }

class ConnectorSolidPipes : public ChannelSolidTest {
protected:
    void TearDown() override {
        FreeNodeWork();
        ChannelSolidTest::TearDown();
    }
    // The request's per-node work data: created here, freed here.
    static void CreateNodeWork() {
        for (ChannelNode& node : ChannelNodeTable) {
            node.ConnectorNodeIds = new std::vector<int>;
            node.ConnectorPoints = new std::vector<ConnectorRestrictPoint>;
            node.ConnectorAuxList = new std::vector<int>;
            node.ConnectorSurface = new CSurfaceData;
        }
    }
    static void FreeNodeWork() {
        for (ChannelNode& node : ChannelNodeTable) {
            delete node.ConnectorNodeIds;
            delete node.ConnectorPoints;
            delete node.ConnectorAuxList;
            delete node.ConnectorSurface;
        }
        ChannelNodeTable.RemoveAll();
    }

    /// One node whose end discs are the `ring` points (no faces needed for the lookup), its
    /// ring list naming them all, and `shape` as its connector.
    static ChannelNode& NodeWithRing(const TopoDS_Shape& shape, const std::vector<Vec3f>& ring) {
        FreeNodeWork();
        ChannelNodeTable.Add(ChannelNode());
        CreateNodeWork();
        ChannelNode& node = ChannelNodeTable[0];
        node.JoinedEnds = {0, 2};
        node.ConnectorShape = shape;
        for (size_t i = 0; i < ring.size(); ++i) {
            node.ConnectorSurface->m_VertexArray.push_back(new CVertexData(ring[i]));
            node.ConnectorNodeIds->push_back(int(i));
        }
        return node;
    }

    /// The working lines run through the stages the solid-pipe request runs before its
    /// connectors, into a new solid of domain 1.
    void MeshRings() {
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        builder.LabelLineRoutes();
        for (int r = 1; r <= VolumeLineRouteCount; ++r) {
            builder.BuildRouteSectionWires(r);
            builder.BuildRouteEndsAndJunctions(r);
        }
        CSolidDataNewImplement solids;
        DeleteSolidDataNew(SolidMeshUnderConstruction, true);
        SolidMeshUnderConstruction = solids.InitialSolidDataNew(1);
        CreateNodeWork();
        builder.PropagateSectionStartVertex(true, 2);
        builder.PropagateSectionStartVertex(false, 2);
        for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i)
            ASSERT_EQ(builder.BuildSolidPipePrisms(i), 1) << i;
    }
    /// Two lines of radius 5 meeting at a right-angle bend; returns the bend's node.
    int MeshBendRings() {
        Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0), 5, 5);
        Line(Vec3f(60, 0, 0), Vec3f(60, 60, 0), 5, 5);
        MeshRings();
        int bend = -1;
        for (int i = 0; i < ChannelNodeTable.GetSize(); ++i)
            if (ChannelNodeTable[i].JoinedEnds.size() == 2) bend = i;
        EXPECT_GE(bend, 0);
        return bend;
    }
    /// The tee of radius 5 with a bend and three free ends.
    void MeshTeeRings() {
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
        Line(Vec3f(100, 0, 0), Vec3f(200, 0, 0), 5, 5);
        Line(Vec3f(100, 0, 0), Vec3f(100, 80, 0), 5, 5);
        Line(Vec3f(100, 80, 0), Vec3f(100, 80, 60), 5, 5);
        MeshRings();
    }

    static int Tetrahedra() { return int(Solid().m_TetrahedralDataVector->size()); }
    static int Pyramids() { return int(Solid().m_PyramidDataVector->size()); }
};

// The open side of a cylinder has two circles as free boundary (the seam is met twice and is
// not free). Points off the circles land on them; a point nearest the seam's end vertex takes
// the first free edge holding it. Records beyond the old length come in; a record that was
// there is overwritten when placed.
TEST_F(ConnectorSolidPipes, RestrictPointsLandOnTheFreeBoundary) {
    BRepPrimAPI_MakeCylinder cylinder(5.0, 10.0);
    const TopoDS_Shape side = cylinder.Face();
    ChannelNode& node = NodeWithRing(
        side, {Vec3f(0, 6, -0.5), Vec3f(-6, 0, 10.5), Vec3f(5.2f, 0, -0.2f), Vec3f(0, -7, 12)});
    node.ConnectorPoints->resize(1);
    (*node.ConnectorPoints)[0].State = 7;
    int index = 0;
    ASSERT_TRUE(builder.FindPipeEndRestrictPoints(&index));
    const std::vector<ConnectorRestrictPoint>& points = *node.ConnectorPoints;
    ASSERT_EQ(points.size(), 4u);
    const double expected[4][3] = {{0, 5, 0}, {-5, 0, 10}, {5, 0, 0}, {0, -5, 10}};
    std::set<int> edges;
    for (size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(points[j].State, 1);
        EXPECT_EQ(points[j].FaceNumber, 1);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(points[j].Point[c], expected[j][c], 1e-5);
        edges.insert(points[j].EdgeNumber);
    }
    EXPECT_EQ(edges.size(), 2u);  // a bottom circle and a top circle
    EXPECT_EQ(points[0].EdgeNumber, points[2].EdgeNumber);
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// A closed shell has no free edge: the lookup says so and answers false, the records sized to
// the ring but unplaced. An index outside the table or a node without work data is refused
// without a message.
TEST_F(ConnectorSolidPipes, AShapeWithoutFreeEdgesEndsTheLookupWithItsMessage) {
    ChannelNode& node =
        NodeWithRing(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), {Vec3f(0, 0, 0), Vec3f(10, 0, 0)});
    int index = 0;
    EXPECT_FALSE(builder.FindPipeEndRestrictPoints(&index));
    ASSERT_EQ(node.ConnectorPoints->size(), 2u);
    for (const ConnectorRestrictPoint& p : *node.ConnectorPoints) EXPECT_EQ(p.State, -1);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text.ToUtf8(),
              "can't find restrict point from pipe endpoint to connector surface ");

    index = 1;
    EXPECT_FALSE(builder.FindPipeEndRestrictPoints(&index));
    index = 0;
    delete node.ConnectorPoints;
    node.ConnectorPoints = nullptr;
    EXPECT_FALSE(builder.FindPipeEndRestrictPoints(&index));
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
}

// Connector nodes claimed by end nodes take those nodes (two claims of one connector node:
// the later wins) and are not copied; the rest are appended, the cells renumbered. A connector
// of prisms alone is appended like any other; one without cells adds nothing.
TEST_F(ConnectorSolidPipes, ConnectorVolumesAppendOnTheClaimedEndNodes) {
    std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
    nodes = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 0.001f)};
    ConnectorEndNodeIds = {0, 1, 2, 3};
    CSolidDataNewImplement solids;
    std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> connector(
        solids.InitialSolidDataNew(1), [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
    *connector->m_VertexDataVector = {Vec3f(0, 1, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 0),
                                      Vec3f(0, 1, 1), Vec3f(1, 0, 1), Vec3f(0, 0, 1)};
    CPrismDataNew prism;
    const int corners[6] = {0, 1, 2, 3, 4, 5};
    std::copy(corners, corners + 6, prism.GetNodeIndices());
    connector->m_PrismDataVector->push_back(prism);

    builder.AppendConnectorSolid(connector.get());
    ASSERT_EQ(nodes.size(), 7u);  // the three top corners only
    ASSERT_EQ(Prisms(), 1);
    const int* added = Solid().m_PrismDataVector->back().GetNodeIndices();
    EXPECT_EQ(std::vector<int>(added, added + 6), (std::vector<int>{2, 1, 3, 4, 5, 6}));
    EXPECT_EQ(Solid().m_VertexDataVectorCount, 7);
    EXPECT_EQ(Solid().m_PrismCount, 1);
    EXPECT_EQ(Solid().m_TetrahedralCount, 0);

    connector->m_PrismDataVector->clear();
    builder.AppendConnectorSolid(connector.get());
    EXPECT_EQ(nodes.size(), 7u);
    EXPECT_EQ(Prisms(), 1);
}

// The tee: every junction filled, the connector cells on the pipes' own end nodes, the whole
// mesh positive and closed with every node used; the free ends are never touched, and every
// connector node keeps its restrict points for a meshing retry.
TEST_F(ConnectorSolidPipes, TheTeeIsFilledOnThePipesOwnEndNodes) {
    MeshTeeRings();
    if (HasFatalFailure()) return;
    const int ringNodes = Nodes(), ringPrisms = Prisms();
    ASSERT_EQ(Tetrahedra(), 0);
    std::map<PositionKey, int> endNodeAt;
    for (int g : ConnectorEndNodeIds)
        endNodeAt[KeyOf((*Solid().m_VertexDataVector)[size_t(g)])] = g;
    std::vector<int> connectorNodes, freeEnds;
    std::vector<size_t> ringPoints;
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
        const ChannelNode& node = ChannelNodeTable[i];
        if (node.JoinedEnds.size() >= 2 && !node.ConnectorShape.IsNull()) {
            connectorNodes.push_back(i);
            ringPoints.push_back(node.ConnectorNodeIds->size());
        } else {
            freeEnds.push_back(i);
        }
    }
    ASSERT_EQ(connectorNodes.size(), 2u);  // the tee and the bend
    ASSERT_EQ(freeEnds.size(), 3u);

    builder.MeshSolidPipeConnectors();

    EXPECT_GT(Tetrahedra(), 0);
    EXPECT_GT(Nodes(), ringNodes);
    ExpectCountsInStep();
    EXPECT_EQ(Solid().m_TetrahedralCount, Tetrahedra());
    EXPECT_EQ(Solid().m_PyramidCount, Pyramids());
    ExpectValidSolid("tee");

    // Connector cells: every tetrahedron, every prism after the rings'.
    std::vector<std::vector<int>> cells;
    for (const CTetrahedralDataNew& t : *Solid().m_TetrahedralDataVector)
        cells.emplace_back(t.GetNodeIndices(), t.GetNodeIndices() + 4);
    for (int p = ringPrisms; p < Prisms(); ++p) {
        const int* n = (*Solid().m_PrismDataVector)[size_t(p)].GetNodeIndices();
        cells.emplace_back(n, n + 6);
    }
    std::set<int> endNodesUsed;
    for (const std::vector<int>& cell : cells)
        for (int n : cell) {
            const auto at = endNodeAt.find(KeyOf((*Solid().m_VertexDataVector)[size_t(n)]));
            if (at == endNodeAt.end()) continue;
            EXPECT_EQ(n, at->second) << "a copy of end node " << at->second;
            endNodesUsed.insert(n);
        }
    EXPECT_EQ(endNodesUsed.size(), endNodeAt.size());

    std::vector<bool> used(size_t(Nodes()), false);
    const auto mark = [&](const auto& vector) {
        for (const auto& cell : vector)
            for (int k = 0; k < cell.GetNodeCount(); ++k)
                used[size_t(cell.GetNodeIndices()[k])] = true;
    };
    mark(*Solid().m_PrismDataVector);
    mark(*Solid().m_TetrahedralDataVector);
    mark(*Solid().m_PyramidDataVector);
    mark(*Solid().m_HexahedralDataVector);
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);

    for (size_t c = 0; c < connectorNodes.size(); ++c) {
        const ChannelNode& node = ChannelNodeTable[connectorNodes[c]];
        SCOPED_TRACE(connectorNodes[c]);
        EXPECT_TRUE(node.ConnectorNodeIds->empty());
        EXPECT_TRUE(node.ConnectorSurface->m_FaceArray.empty());
        ASSERT_EQ(node.ConnectorPoints->size(), ringPoints[c]);
        for (const ConnectorRestrictPoint& p : *node.ConnectorPoints) EXPECT_EQ(p.State, 1);
    }
    for (int i : freeEnds) {
        const ChannelNode& node = ChannelNodeTable[i];
        EXPECT_TRUE(node.ConnectorPoints->empty()) << i;
        EXPECT_TRUE(node.ConnectorSurface->m_VertexArray.empty()) << i;
    }
}

// A junction without connector shape is passed by: its end discs stay, it gets no restrict
// point, and no connector cell is made for it.
TEST_F(ConnectorSolidPipes, AJunctionWithoutConnectorShapeIsLeftAlone) {
    const int bend = MeshBendRings();
    if (HasFatalFailure() || bend < 0) return;
    ChannelNode& node = ChannelNodeTable[bend];
    ASSERT_FALSE(node.ConnectorNodeIds->empty());
    const size_t ring = node.ConnectorNodeIds->size();
    const size_t discFaces = node.ConnectorSurface->m_FaceArray.size();
    node.ConnectorShape.Nullify();
    const int nodes = Nodes(), prisms = Prisms();

    builder.MeshSolidPipeConnectors();
    EXPECT_EQ(node.ConnectorNodeIds->size(), ring);
    EXPECT_EQ(node.ConnectorSurface->m_FaceArray.size(), discFaces);
    EXPECT_TRUE(node.ConnectorPoints->empty());
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    EXPECT_EQ(Nodes(), nodes);
    EXPECT_EQ(Prisms(), prisms);
    EXPECT_EQ(int(Solid().m_TetrahedralDataVector->size()), 0);
}

// A bend whose connector is a square beside it: the mesher's boundary cannot be cut down to
// the ring points, so the chain runs twice (the retry with the same restrict points) and the
// node is left without cells, its end discs kept, the log naming it and why; the meshes of
// both runs are freed.
TEST_F(ConnectorSolidPipes, AConnectorThatCannotBeCutToItsRingsIsTriedTwiceAndLeft) {
    const int bend = MeshBendRings();
    if (HasFatalFailure() || bend < 0) return;
    ChannelNode& node = ChannelNodeTable[bend];
    node.ConnectorShape =
        TopExp_Explorer(BRepPrimAPI_MakeBox(gp_Pnt(50, -10, -10), 20, 20, 20).Shape(), TopAbs_FACE)
            .Current();
    const size_t ring = node.ConnectorNodeIds->size();
    const size_t discFaces = node.ConnectorSurface->m_FaceArray.size();
    const int nodes = Nodes(), prisms = Prisms();

    builder.MeshSolidPipeConnectors();
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 2);
    const auto& messages = host.view.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].text.ToUtf8(), "merge unwant boundary point error !! ");
    EXPECT_EQ(messages.back().text.ToUtf8(),
              "Connector of node " + std::to_string(bend) +
                  ": a pipe ring point has no boundary node of its surface near it; no cells");
    ASSERT_EQ(node.ConnectorPoints->size(), ring);
    for (const ConnectorRestrictPoint& p : *node.ConnectorPoints) EXPECT_EQ(p.State, 1);
    EXPECT_EQ(node.ConnectorNodeIds->size(), ring);
    EXPECT_EQ(node.ConnectorSurface->m_FaceArray.size(), discFaces);
    EXPECT_EQ(Nodes(), nodes);
    EXPECT_EQ(Prisms(), prisms);
    EXPECT_EQ(Tetrahedra(), 0);
}

// A connector shape without faces cannot be sewn: the sewing's refusal is logged by the
// stage, and the node gets no cells.
TEST_F(ConnectorSolidPipes, AnUnsewableConnectorIsLoggedAndGetsNoCells) {
    NodeWithRing(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape(), {});
    const int nodes = Nodes();
    builder.MeshSolidPipeConnectors();
    bool logged = false;
    for (const auto& m : host.view.Messages())
        logged |= m.text.ToUtf8() ==
                  "Solid-pipe connectors: a connector shape has no face and is left unsewn";
    EXPECT_TRUE(logged);
    EXPECT_EQ(Nodes(), nodes);
    EXPECT_EQ(Tetrahedra(), 0);
}

}  // namespace
}  // namespace geoweave_test
