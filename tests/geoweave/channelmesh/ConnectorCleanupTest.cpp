#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChannelSolidFixture.h"
#include "channelmesh/internal/ConnectorBoundaryTrim.h"
#include "common/SurfaceFixtures.h"
#include "corvane/DataModel.h"
#include "trellis/ToolObjects.h"

namespace geoweave_test {
namespace {

using fixtures::FaceNodes;
using fixtures::SurfacePtr;

// The n x n grid of unit squares in z = 0, each split into two triangles facing +z.
SurfacePtr Grid(int n) {
    std::vector<Vec3f> points;
    std::vector<FaceNodes> faces;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) points.emplace_back(i, j, 0);
    const auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return fixtures::MakeSurface(points, faces);
}

struct Census {
    int vertices = 0, edges = 0, faces = 0, boundaryEdges = 0;
    std::set<std::vector<double>> boundary;  // positions of the boundary vertices
    bool degenerate = false;
};

// Counts on freshly built relations, which are left in place.
Census Count(CSurfaceData* s) {
    m_DataSurfaceTool.BuildRelationship(true, s, false);
    Census c;
    c.vertices = int(s->m_VertexArray.size());
    c.faces = int(s->m_FaceArray.size());
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    c.edges = int(edges.size());
    for (CEdgeData* e : edges) {
        if (e->m_FaceArray.size() != 1) continue;
        ++c.boundaryEdges;
        for (CVertexData* v : e->m_Vertex)
            c.boundary.insert({v->m_Position.x, v->m_Position.y, v->m_Position.z});
    }
    for (CTriangleData* f : s->m_FaceArray)
        c.degenerate = c.degenerate || f->m_Vertex[0] == f->m_Vertex[1] ||
                       f->m_Vertex[1] == f->m_Vertex[2] || f->m_Vertex[2] == f->m_Vertex[0];
    return c;
}

class ConnectorCleanup : public ChannelSolidTest {
protected:
    void TearDown() override {
        FreeNodes();
        ChannelSolidTest::TearDown();
    }
    // The nodes' work data belongs to whoever made it: here, the test.
    static void FreeNodes() {
        for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
            delete ChannelNodeTable[i].ConnectorSurface;
            delete ChannelNodeTable[i].ConnectorNodeIds;
        }
        ChannelNodeTable.RemoveAll();
    }

    /// Node 0 with end discs: a fan of triangles from the `ring` points (slightly off the
    /// given places, as a pipe's end disc lies) to a centre at `centre`; its ring list names
    /// the ring points. Every disc vertex's attach word is its own index.
    void Discs(const std::vector<Vec3f>& ring, Vec3f centre) {
        std::vector<Vec3f> points;
        for (const Vec3f& p : ring) points.push_back(p + Vec3f(1e-3, -1e-3, 0));
        points.push_back(centre);
        std::vector<FaceNodes> faces;
        const int n = int(ring.size());
        for (int k = 0; k < n; ++k) faces.push_back({k, n, (k + 1) % n});
        ChannelNode node;
        node.JoinedEnds = {0, 2};
        node.ConnectorSurface = fixtures::MakeSurface(points, faces).release();
        for (size_t i = 0; i < points.size(); ++i)
            node.ConnectorSurface->m_VertexArray[i]->m_AttachData = int64_t(i);
        node.ConnectorNodeIds = new std::vector<int>;
        for (int k = 0; k < n; ++k) node.ConnectorNodeIds->push_back(k);
        FreeNodes();
        ChannelNodeTable.Add(node);
    }
    void Corners(int n) {
        Discs({Vec3f(0, 0, 0), Vec3f(n, 0, 0), Vec3f(n, n, 0), Vec3f(0, n, 0)},
              Vec3f(n / 2.0, n / 2.0, -1));
    }
};

// The tolerance is a thousandth of the mean of the n / 10 + 1 shortest edges: with 8 edges the
// shortest alone (0.02), with 12 the two shortest (0.02 and about 0.2). A lone triangle's tip
// sits d below a node of a unit strip, joined to it by no edge.
TEST_F(ConnectorCleanup, MergesNodesCloserThanAThousandthOfTheShortestEdges) {
    struct Case {
        int strip;  // triangles of the strip
        double d;
        bool merged;
    };
    const double k1 = 0.02 / 1000, k2 = (0.02 + std::hypot(0.01, 0.2)) / 2000;
    for (const Case& c : {Case{2, 0.9 * k1, true}, Case{2, 1.5 * k1, false},
                          Case{4, 0.9 * k2, true}, Case{4, 1.1 * k2, false}}) {
        SCOPED_TRACE(testing::Message() << c.strip << " " << c.d);
        std::vector<Vec3f> points;
        std::vector<FaceNodes> faces;
        for (int i = 0; i <= c.strip / 2; ++i)
            points.emplace_back(i, 0, 0), points.emplace_back(i, 1, 0);
        for (int t = 0; t < c.strip / 2; ++t) {
            faces.push_back({2 * t, 2 * t + 2, 2 * t + 3});
            faces.push_back({2 * t, 2 * t + 3, 2 * t + 1});
        }
        const int tip = int(points.size());
        points.emplace_back(0, -c.d, 0);
        points.emplace_back(0.01, -0.2, 0);
        points.emplace_back(-0.01, -0.2, 0);
        faces.push_back({tip, tip + 2, tip + 1});
        SurfacePtr mesh = fixtures::MakeSurface(points, faces);
        const int before = int(mesh->m_VertexArray.size());
        ASSERT_EQ(PipeMeshBuilder::MergeCloseConnectorNodes(mesh.get()), mesh.get());
        EXPECT_EQ(int(mesh->m_VertexArray.size()), before - (c.merged ? 1 : 0));
        EXPECT_NE(mesh->m_FaceArray.front()->m_Edge[0], nullptr);  // relations rebuilt
    }
    SurfacePtr empty(new CSurfaceData);
    EXPECT_EQ(PipeMeshBuilder::MergeCloseConnectorNodes(empty.get()), nullptr);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, CString(L"No any edge at connector mesh error!!"));
}

// On a 4 x 4 grid whose corners are the ring points, each side's run of three boundary
// vertices collapses into the corner before it: the faces of the run's first three boundary
// edges go (12 of 32) and the boundary is the four corners; then the discs close it.
TEST_F(ConnectorCleanup, CollapsesRunsOntoTheRingPointsAndPastesTheDiscs) {
    SurfacePtr mesh = Grid(4);
    Corners(4);
    m_DataSurfaceTool.BuildRelationship(true, mesh.get(), false);
    ASSERT_EQ(builder.MergeUnwantedBoundaryPoints(mesh.get(), 0), mesh.get());
    Census merged = Count(mesh.get());
    EXPECT_EQ(merged.faces, 20);
    EXPECT_EQ(merged.boundaryEdges, 4);
    EXPECT_EQ(merged.boundary,
              (std::set<std::vector<double>>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
    EXPECT_FALSE(merged.degenerate);
    EXPECT_EQ(merged.vertices, 4 + 9);  // the corners and the inner nodes

    ASSERT_EQ(builder.PasteConnectorMesh(mesh.get(), 0), mesh.get());
    const Census closed = Count(mesh.get());
    EXPECT_EQ(closed.boundaryEdges, 0);
    EXPECT_EQ(closed.faces, 24);
    EXPECT_EQ(closed.vertices, 14);  // the disc's centre is new; its ring took the corners
    EXPECT_EQ(closed.vertices - closed.edges + closed.faces, 2);
    EXPECT_FALSE(closed.degenerate);
    EXPECT_TRUE(ChannelNodeTable[0].ConnectorSurface->m_FaceArray.empty());
    EXPECT_TRUE(ChannelNodeTable[0].ConnectorNodeIds->empty());
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// A boundary made only of ring points keeps every face; a ring point that no boundary vertex
// counts among its two nearest, a vertex with four boundary edges and a loop without a ring
// point give null, each with its reason for the job's report; a null mesh cannot be pasted.
TEST_F(ConnectorCleanup, KeepsAnExactBoundaryAndRefusesWhatItCannotMatch) {
    SurfacePtr square = Grid(1);
    Corners(1);
    m_DataSurfaceTool.BuildRelationship(true, square.get(), false);
    ASSERT_EQ(builder.MergeUnwantedBoundaryPoints(square.get(), 0), square.get());
    EXPECT_EQ(Count(square.get()).faces, 2);

    SurfacePtr grid = Grid(2);
    Discs({Vec3f(0, 0, 0), Vec3f(2, 0, 0), Vec3f(2, 2, 0), Vec3f(0, 2, 0), Vec3f(100, 100, 0)},
          Vec3f(1, 1, -1));
    m_DataSurfaceTool.BuildRelationship(true, grid.get(), false);
    std::string why;
    EXPECT_EQ(channelmesh_internal::TrimConnectorBoundary(grid.get(), 0, why), nullptr);
    EXPECT_EQ(why, "a pipe ring point has no boundary node of its surface near it");
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, CString(L"merge unwant boundary point error !! "));

    SurfacePtr bowTie = fixtures::BowTie();
    Discs({Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(-1, 0, 0)}, Vec3f(0, 0, -1));
    m_DataSurfaceTool.BuildRelationship(true, bowTie.get(), false);
    EXPECT_EQ(channelmesh_internal::TrimConnectorBoundary(bowTie.get(), 0, why), nullptr);
    EXPECT_EQ(why, "its surface's boundary is not made of simple loops");

    // Two grids apart, the ring points all on the first: the second loop has nothing to keep.
    SurfacePtr two = fixtures::MakeSurface(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    Discs({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0)}, Vec3f(0.5, 0.3, -1));
    m_DataSurfaceTool.BuildRelationship(true, two.get(), false);
    EXPECT_EQ(channelmesh_internal::TrimConnectorBoundary(two.get(), 0, why), nullptr);
    EXPECT_EQ(why, "a boundary loop of its surface holds no pipe ring point");

    host.view.Clear();
    EXPECT_EQ(builder.PasteConnectorMesh(nullptr, 0), nullptr);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"input connector mesh is null, can't paste !!"));
}

}  // namespace
}  // namespace geoweave_test
