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

struct Net {
    std::vector<Vec3f> points;
    std::vector<FaceNodes> faces;
};

// The n x n grid of unit squares in z = 0, each split into two triangles facing +z, square
// (i, j) giving faces 2 (j n + i) and 2 (j n + i) + 1.
Net GridNet(int n) {
    Net g;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) g.points.emplace_back(i, j, 0);
    const auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            g.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            g.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return g;
}

SurfacePtr Grid(int n) {
    const Net g = GridNet(n);
    return fixtures::MakeSurface(g.points, g.faces);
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

    // A square hole in the middle of a 4 x 4 grid wider than a quarter of the section.
    Net holed = GridNet(4);
    holed.faces.erase(holed.faces.begin() + 2 * 5, holed.faces.begin() + 2 * 5 + 2);
    SurfacePtr wide = fixtures::MakeSurface(holed.points, holed.faces);
    Corners(4);
    ChannelNodeTable[0].MinSectionSize = 5;
    m_DataSurfaceTool.BuildRelationship(true, wide.get(), false);
    EXPECT_EQ(channelmesh_internal::TrimConnectorBoundary(wide.get(), 0, why), nullptr);
    EXPECT_EQ(why, "a boundary loop of its surface holds no pipe ring point");

    host.view.Clear();
    EXPECT_EQ(builder.PasteConnectorMesh(nullptr, 0), nullptr);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"input connector mesh is null, can't paste !!"));
}

// What no ring point reaches is mended before the runs collapse: a piece apart from every ring
// point goes, a hole of a few nodes that missed each other (around, at most a hundredth of the
// section) is merged to one node, and a hole whose sides lie at most a quarter of the section
// apart is filled. Each mended grid then trims to its four corners like a whole one.
TEST_F(ConnectorCleanup, DropsMergesOrFillsWhatNoRingPointReaches) {
    // The grid with its square (1, 1) missing: a hole of four nodes, sides sqrt 2 apart.
    Net square = GridNet(4);
    square.faces.erase(square.faces.begin() + 2 * 5, square.faces.begin() + 2 * 5 + 2);
    // The grid with the first face of square (2, 2) (corners 12, 13, 18) cut around a triangle
    // of side about 1e-3 at its centre, which is left open: three faces around it to each side.
    Net tiny = GridNet(4);
    const int cut = 2 * (2 * 4 + 2), A = 12, B = 13, D = 18;
    const Vec3f corner[3] = {tiny.points[A], tiny.points[B], tiny.points[D]};
    const Vec3f centre = (corner[0] + corner[1] + corner[2]) / 3.0;
    const int t = int(tiny.points.size());
    for (const Vec3f& c : corner) tiny.points.push_back(centre + (c - centre) * 1e-3);
    tiny.faces[size_t(cut)] = {A, B, t + 1};
    for (const FaceNodes& f : std::vector<FaceNodes>{
             {A, t + 1, t}, {B, D, t + 2}, {B, t + 2, t + 1}, {D, A, t}, {D, t, t + 2}})
        tiny.faces.push_back(f);
    // The grid and a triangle far off it.
    Net apart = GridNet(4);
    const int a = int(apart.points.size());
    for (const Vec3f& p : {Vec3f(9, 0, 0), Vec3f(10, 0, 0), Vec3f(10, 1, 0)})
        apart.points.push_back(p);
    apart.faces.push_back({a, a + 1, a + 2});

    struct Case {
        const char* what;
        const Net& net;
        double section;
        bool trimmed;
        int faces, vertices;  // once trimmed
    };
    // The whole grid trims to 20 faces on 4 + 9 nodes; the filled square adds its two faces
    // back, the merged hole one node and three faces.
    for (const Case& c : {Case{"square filled", square, 6, true, 20, 13},
                          Case{"square too wide", square, 5, false, 0, 0},
                          Case{"tiny hole merged", tiny, 1, true, 22, 14},
                          Case{"tiny hole filled", tiny, 0.1, true, 26, 16},
                          Case{"piece apart dropped", apart, 0, true, 20, 13}}) {
        SCOPED_TRACE(c.what);
        SurfacePtr mesh = fixtures::MakeSurface(c.net.points, c.net.faces);
        Corners(4);
        ChannelNodeTable[0].MinSectionSize = c.section;
        m_DataSurfaceTool.BuildRelationship(true, mesh.get(), false);
        std::string why;
        CSurfaceData* trimmed = channelmesh_internal::TrimConnectorBoundary(mesh.get(), 0, why);
        if (!c.trimmed) {
            EXPECT_EQ(trimmed, nullptr);
            EXPECT_EQ(why, "a boundary loop of its surface holds no pipe ring point");
            continue;
        }
        ASSERT_EQ(trimmed, mesh.get()) << why;
        const Census census = Count(mesh.get());
        EXPECT_EQ(census.boundary,
                  (std::set<std::vector<double>>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
        EXPECT_EQ(census.boundaryEdges, 4);
        EXPECT_FALSE(census.degenerate);
        EXPECT_EQ(census.faces, c.faces);
        EXPECT_EQ(census.vertices, c.vertices);
        // Every face, a fill's too, still faces +z like the grid.
        for (const CTriangleData* f : mesh->m_FaceArray) {
            const Vec3f& p = f->m_Vertex[0]->m_Position;
            const Vec3f u = f->m_Vertex[1]->m_Position - p, v = f->m_Vertex[2]->m_Position - p;
            EXPECT_GT(u.x * v.y - u.y * v.x, 0);
        }
    }
}

}  // namespace
}  // namespace geoweave_test
