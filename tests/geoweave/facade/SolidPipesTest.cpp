// The solid-pipe request: the builder settings it derives from its arguments, one volume mesh
// of the channels returned to the caller, and the model's tables as they were afterwards.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RouteRequestFixture.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/HostViewScope.h"
#include "common/VolumeMeshCheck.h"
#include "facade/internal/SolidPipeSettings.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

class SolidPipesTest : public RouteRequestTest {
protected:
    static std::vector<TopoDS_Shape> Edges() {
        std::vector<TopoDS_Shape> edges;
        for (int i = 1; i <= VolumeLineEdgeMap.Extent(); ++i) edges.push_back(VolumeLineEdgeMap(i));
        return edges;
    }
    /// What every way out of the request leaves: the volume lines and their edges as before,
    /// the working tables and the request's global state empty.
    static void ExpectModelAsBefore(int lines, const std::vector<TopoDS_Shape>& edges) {
        EXPECT_EQ(VolumeLineTable.GetSize(), lines);
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), int(edges.size()));
        for (size_t i = 0; i < edges.size(); ++i)
            EXPECT_TRUE(VolumeLineEdgeMap(int(i) + 1).IsSame(edges[i])) << i;
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 0);
        EXPECT_EQ(ChannelNodeTable.GetSize(), 0);
        EXPECT_EQ(SolidMeshUnderConstruction, nullptr);
        EXPECT_TRUE(ConnectorEndNodeIds.empty());
    }
    SolidPtr Run(double sizeRatio = -1.0, int layers = 4, int ringCut = 6) {
        return SolidPtr(gui.BuildVolumeLinesToSolidPiples_Vexel(PathIn("lines.bea"), sizeRatio,
                                                                layers, ringCut, 2, 2));
    }

    HostViewScope host;
};

// The size ratio -1 means 12 / ring cut, the ring cut asked for even when the setter refuses
// it; every value then passes its setter's range.
TEST_F(SolidPipesTest, SettingsComeFromTheArgumentsThroughTheSetters) {
    struct Case {
        double sizeRatio;
        int layers, ringCut, a, b;
        double wantRatio;
        int wantLayers, wantRingCut, wantA, wantB, messages;
    };
    const Case cases[] = {
        {-1.0, 4, 8, 2, 2, 1.5, 4, 8, 2, 2, 0},   {-1.0, 4, 4, 2, 2, 3.0, 4, 6, 2, 2, 1},
        {10.0, 3, 6, 1, 3, 4.0, 3, 6, 1, 3, 0},   {0.1, 0, 6, 0, 0, 0.2, 4, 6, 2, 2, 0},
        {-1.0, 2, 12, 2, 2, 1.0, 2, 12, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizeRatio << " " << c.layers << " " << c.ringCut);
        PipeMeshBuilder builder;
        const int before = host.view.Count(CRecordingView::kMessageBox);
        facade_internal::ApplySolidPipeSettings(builder, c.sizeRatio, c.layers, c.ringCut, c.a,
                                                c.b);
        EXPECT_DOUBLE_EQ(builder.SizeRatio, c.wantRatio);
        EXPECT_EQ(builder.LayerCount, c.wantLayers);
        EXPECT_EQ(builder.RingCutNumber, c.wantRingCut);
        EXPECT_EQ(builder.SectionCountA, c.wantA);
        EXPECT_EQ(builder.SectionCountB, c.wantB);
        EXPECT_EQ(builder.SectionRadiusSteps.size(), size_t(c.wantLayers));
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox) - before, c.messages);
    }
    EXPECT_EQ(host.view.Messages().back().text.ToUtf8(), "ring cut num must be greater than 6");
}

// One straight line is one pipe of prism rings and nothing else, in a solid of domain 1 that
// the caller owns; the request leaves nothing behind.
TEST_F(SolidPipesTest, OneStraightLineIsAPipeOfPrismsOnly) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    const std::vector<TopoDS_Shape> edges = Edges();
    const SolidPtr solid = Run(-1.0, 4, 8);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_DomainCode, 1);
    EXPECT_GT(CountOf(solid->m_PrismDataVector), 0);
    EXPECT_EQ(CountOf(solid->m_TetrahedralDataVector), 0);
    EXPECT_EQ(CountOf(solid->m_PyramidDataVector), 0);
    EXPECT_EQ(CountOf(solid->m_HexahedralDataVector), 0);
    const volumecheck::Result r = volumecheck::Check(solid.get());
    EXPECT_TRUE(r.ok()) << r.fault;
    // The prisms fill the pipe's cylinder up to the polygon of its 8 ring positions.
    const double polygon = 0.5 * 8 * 25 * std::sin(2 * 3.141592653589793 / 8) * 100;
    EXPECT_NEAR(r.volume, polygon, 1e-3 * polygon);
    ExpectModelAsBefore(1, edges);
}

// No lines give null. A pipe of size 0 stops the request with an Open CASCADE error in the
// route ends: null, one log line naming the stage, and the model as it was.
TEST_F(SolidPipesTest, NoLinesOrAGeometryErrorGiveNullWithTheModelRestored) {
    EXPECT_EQ(Run(), nullptr);
    ExpectModelAsBefore(0, {});
    EXPECT_EQ(host.view.Messages().size(), 0u);

    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 0.0);
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    const std::vector<TopoDS_Shape> edges = Edges();
    EXPECT_EQ(Run(), nullptr);
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_EQ(host.view.Messages()[0].text.ToUtf8().rfind(
                  "Solid pipes stopped in the route ends and junctions: ", 0),
              0u)
        << host.view.Messages()[0].text.ToUtf8();
    ExpectModelAsBefore(2, edges);
}

// The tee with a bend and three free ends becomes one volume: prism rings and connector cells,
// every cell positive, the skin closed, every node used.
TEST_F(SolidPipesTest, TheTeeIsOneClosedVolumeOfPositiveCells) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(200, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 80, 0));
    Line(Vec3f(100, 80, 0), Vec3f(100, 80, 60));
    const std::vector<TopoDS_Shape> edges = Edges();
    const SolidPtr solid = Run();
    ASSERT_NE(solid, nullptr);
    ExpectModelAsBefore(4, edges);
    const int nodes = CountOf(solid->m_VertexDataVector);
    const int prisms = CountOf(solid->m_PrismDataVector);
    const int tetrahedra = CountOf(solid->m_TetrahedralDataVector);
    EXPECT_GT(prisms, 0);
    EXPECT_GT(tetrahedra, 0);
    EXPECT_EQ(solid->m_VertexDataVectorCount, nodes);
    EXPECT_EQ(solid->m_PrismCount, prisms);
    EXPECT_EQ(solid->m_TetrahedralCount, tetrahedra);
    const volumecheck::Result r = volumecheck::Check(solid.get());
    EXPECT_TRUE(r.ok()) << r.fault;
    std::vector<bool> used(size_t(nodes), false);
    const auto mark = [&](const auto* cells) {
        if (cells == nullptr) return;
        for (const auto& cell : *cells)
            for (int k = 0; k < cell.GetNodeCount(); ++k)
                used[size_t(cell.GetNodeIndices()[k])] = true;
    };
    mark(solid->m_PrismDataVector);
    mark(solid->m_TetrahedralDataVector);
    mark(solid->m_PyramidDataVector);
    mark(solid->m_HexahedralDataVector);
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    // The skin is one piece: its faces joined through shared nodes reach one another.
    std::vector<int> root(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i) root[size_t(i)] = i;
    const auto find = [&](int i) {
        while (root[size_t(i)] != i) i = root[size_t(i)] = root[size_t(root[size_t(i)])];
        return i;
    };
    for (const std::vector<int>& face : r.freeFaces)
        for (int n : face) root[size_t(find(n))] = find(face[0]);
    std::set<int> pieces;
    for (const std::vector<int>& face : r.freeFaces) pieces.insert(find(face[0]));
    EXPECT_EQ(pieces.size(), 1u);
    // The hexagonal pipes without their overlaps: about 200 + 80 + 60 mm of circumradius 5.
    const double pipes = 0.5 * 6 * 25 * std::sin(3.141592653589793 / 3) * 340;
    EXPECT_NEAR(r.volume, pipes, 0.05 * pipes);
    std::cout << "tee: " << nodes << " nodes, " << prisms << " prisms, " << tetrahedra
              << " tetrahedra, " << CountOf(solid->m_PyramidDataVector) << " pyramids, "
              << CountOf(solid->m_HexahedralDataVector) << " hexahedra, " << r.freeFaces.size()
              << " boundary faces\n";
}

}  // namespace
}  // namespace geoweave_test
