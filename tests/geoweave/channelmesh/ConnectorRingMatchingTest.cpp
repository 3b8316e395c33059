#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ChannelSolidFixture.h"
#include "common/SurfaceFixtures.h"
#include "corvane/DataModel.h"
#include "trellis/ToolObjects.h"

namespace geoweave_test {
namespace {

using Lists = std::vector<std::vector<int>>;

class ConnectorRingMatching : public ChannelSolidTest {
protected:
    // Appends the points as solid nodes, then the same points 1 lower (the second layer).
    static void TwoLayers(const std::vector<Vec3f>& outer) {
        for (const Vec3f& p : outer) Solid().m_VertexDataVector->push_back(p);
        for (const Vec3f& p : outer) Solid().m_VertexDataVector->push_back(p - Vec3f(0, 0, 1));
    }
    static Vec3f Node(int i) { return (*Solid().m_VertexDataVector)[size_t(i)]; }
    // The outer layer list and the one under it, whose nodes are `count` further on.
    static Lists OuterAndInner(const std::vector<int>& outer, int count) {
        std::vector<int> inner;
        for (int n : outer) inner.push_back(n + count);
        return {outer, inner};
    }
};

// Two pairs of needles. In the first pass A-B (the first pair's shortest edge) collapses in both
// layers, and the faces around A take B; the second pair's shortest edge B-G touches B, locked
// by that collapse, and waits for the second pass, where B and its follower A both move onto G.
TEST_F(ConnectorRingMatching, CollapsesNeedlesThroughEveryLayerAndMovesFollowers) {
    const Vec3f A(0, 0, 0), B(0.1, 0, 0), C(2.5, 2, 0), D(0.05, -2, 0), F(-2, 0, 0),
        G(0.1, 0.08, 0), H(3, 0.04, 0), K(-3, 0.04, 0);
    TwoLayers({A, B, C, D, F, G, H, K});
    const std::vector<int> outer = {0, 1, 2, 1, 0, 3, 0, 3, 4, 0, 4, 2, 1, 5, 6, 5, 1, 7};
    Lists layers = OuterAndInner(outer, 8);
    Lists followers;
    builder.LayerCount = 2;

    EXPECT_TRUE(builder.CollapseBadConnectorTrianglesPass(layers, followers));
    EXPECT_EQ(layers[0], (std::vector<int>{1, 3, 4, 1, 4, 2, 1, 5, 6, 5, 1, 7}));
    EXPECT_EQ(Node(0), B);
    EXPECT_EQ(Node(8), B - Vec3f(0, 0, 1));
    EXPECT_EQ(followers[1], std::vector<int>{0});

    followers.clear();
    layers = OuterAndInner(outer, 8);
    (*Solid().m_VertexDataVector)[0] = A, (*Solid().m_VertexDataVector)[8] = A - Vec3f(0, 0, 1);
    builder.CollapseBadConnectorTriangles(layers, followers);
    EXPECT_EQ(layers[0], (std::vector<int>{5, 3, 4, 5, 4, 2}));
    EXPECT_EQ(layers[1], (std::vector<int>{13, 11, 12, 13, 12, 10}));
    for (int n : {0, 1}) EXPECT_EQ(Node(n), G) << n;
    for (int n : {8, 9}) EXPECT_EQ(Node(n), G - Vec3f(0, 0, 1)) << n;
    EXPECT_EQ(followers[5], (std::vector<int>{1, 0}));
    EXPECT_EQ(followers[13], (std::vector<int>{9, 8}));
    EXPECT_EQ(followers.size(), Solid().m_VertexDataVector->size());
}

// Three needles meeting at B, one collapse a pass (each waits for B's lock): X onto B, Y onto
// B, then B onto G. B's followers must then be X and Y together, so that both go with B to G
// in every layer; keeping only the last node collapsed onto B left X behind, and the prisms
// naming X and its old partner turned inside out.
TEST_F(ConnectorRingMatching, ANodeCollapsedOntoAnotherGoesWhereverThatOneGoesLater) {
    const Vec3f B(0, 0, 0), X(0.1f, 0, 0), Y(0, 0.1f, 0), G(-0.07f, -0.07f, 0);
    TwoLayers({B,
               X,
               Y,
               G,
               {0.05f, 3, 0},
               {0.05f, -3, 0},
               {-3, 0.05f, 0},
               {3, 0.05f, 0},
               {2.1f, -2.2f, 0},
               {-2.2f, 2.1f, 0}});
    // Each needle's first face runs along its short edge from the node that moves.
    const std::vector<int> outer = {1, 0, 4, 0, 1, 5, 2, 0, 6, 0, 2, 7, 0, 3, 8, 3, 0, 9};
    Lists layers = OuterAndInner(outer, 10);
    Lists followers;
    builder.LayerCount = 2;
    builder.CollapseBadConnectorTriangles(layers, followers);
    EXPECT_TRUE(layers[0].empty());
    for (int n : {0, 1, 2}) EXPECT_EQ(Node(n), G) << n;
    for (int n : {10, 11, 12}) EXPECT_EQ(Node(n), G - Vec3f(0, 0, 1)) << n;
    EXPECT_EQ(std::set<int>(followers[3].begin(), followers[3].end()), (std::set<int>{0, 1, 2}));
}

// A needle of aspect ratio 20 loses its shortest edge; one just below does not.
TEST_F(ConnectorRingMatching, TheBadRatioIsTwentyOrMore) {
    // The base (0,0)-(1,0) with the apex at height h above it and its mirror image below, so
    // that the base, the shortest edge, has two faces.
    const auto ratioAt = [](double h) {
        auto s = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0.5, float(h), 0}}, {{0, 1, 2}});
        m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
        return m_DataTriangleTool.AspectRatio(s->m_FaceArray[0]);
    };
    // The ratio grows with the height: the least height where it reaches `target`.
    const auto heightFor = [&](double target) {
        double lo = 1, hi = 100;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (ratioAt(mid) >= target ? hi : lo) = mid;
        }
        return hi;
    };
    for (double target : {20.0, 19.99}) {
        const double h = heightFor(target);
        const double r = ratioAt(h);
        ASSERT_GE(r, target);
        ASSERT_LT(r, target + 1e-3);
        Solid().m_VertexDataVector->clear();
        TwoLayers({{0, 0, 0}, {1, 0, 0}, {0.5, float(h), 0}, {0.5, -float(h), 0}});
        Lists layers = {{0, 1, 2, 1, 0, 3}, {4, 5, 6, 5, 4, 7}};
        Lists followers;
        builder.LayerCount = 2;
        builder.CollapseBadConnectorTriangles(layers, followers);
        EXPECT_EQ(layers[0].size(), r >= 20.0 ? 0u : 6u) << r;
    }
}

// A boundary triangle folded against its neighbour by more than 60 degrees gets the other
// diagonal; a flat pair, a fold of 56 degrees and a lone triangle are left alone. The long
// diagonal 1-2 lies on the x axis; node 3 rises to h on the far side, so that the fold about
// the short diagonal 0-3 stays small and the swap is not undone.
TEST_F(ConnectorRingMatching, SwapsTheFoldedInnerEdgeOfBoundaryTriangles) {
    struct Case {
        float h;
        bool swapped;
    };
    for (const Case& c : {Case{0.f, false}, Case{2.f, true}, Case{1.5f, false}}) {
        auto s = fixtures::MakeSurface({{0, -1, 0}, {-10, 0, 0}, {10, 0, 0}, {0, 1, c.h}},
                                       {{0, 1, 2}, {2, 1, 3}});
        const std::vector<CVertexData*> v = s->m_VertexArray;  // a swap reorders the vector
        PipeMeshBuilder::SwapFoldedEdgesAtBoundary(s.get());
        std::set<std::set<CVertexData*>> pairs;
        for (CTriangleData* f : s->m_FaceArray)
            for (int k = 0; k < 3; ++k) pairs.insert({f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]});
        EXPECT_EQ(pairs.count({v[0], v[3]}) == 1, c.swapped) << c.h;
        EXPECT_EQ(pairs.count({v[1], v[2]}) == 1, !c.swapped) << c.h;
        EXPECT_EQ(s->m_FaceArray.size(), 2u);
        EXPECT_EQ(s->m_FaceArray[0]->m_Edge[0], nullptr);  // relations removed again
    }
    auto lone = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    PipeMeshBuilder::SwapFoldedEdgesAtBoundary(lone.get());
    EXPECT_EQ(lone->m_FaceArray.size(), 1u);
}

// The connector's nodes on the two pipe end rings take the rings' solid nodes; only the apex
// is new, and the cells come over renumbered with the used counts in step.
TEST_F(ConnectorRingMatching, ConnectorNodesOnTheRingsReuseTheRingNodes) {
    const std::vector<Vec3f> ring = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    for (const Vec3f& p : ring) Solid().m_VertexDataVector->push_back(p);
    WorkingVolumeLineTable.SetSize(2);
    WorkingVolumeLineTable[0].EndRingNodeIds[1] =
        std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 2});
    WorkingVolumeLineTable[1].EndRingNodeIds[0] =
        std::make_shared<std::vector<int>>(std::vector<int>{3, 4, 5});
    ChannelNode node;
    node.JoinedEnds = {1, 2};
    ChannelNodeTable.Add(node);

    for (bool apex : {false, true}) {
        SCOPED_TRACE(apex);
        CSolidDataNewImplement solids;
        std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> connector(
            solids.InitialSolidDataNew(0), [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
        // Connector nodes in another order, a hair off the rings.
        for (int i : {5, 4, 3, 2, 1, 0})
            connector->m_VertexDataVector->push_back(ring[size_t(i)] + Vec3f(1e-4f, 0, 0));
        CPrismDataNew prism;
        const int corners[6] = {5, 4, 3, 2, 1, 0};
        std::copy(corners, corners + 6, prism.GetNodeIndices());
        connector->m_PrismDataVector->push_back(prism);
        if (apex) {
            connector->m_VertexDataVector->push_back(Vec3f(0.3f, 0.3f, 2));
            CTetrahedralDataNew tet;
            const int four[4] = {2, 1, 0, 6};
            std::copy(four, four + 4, tet.GetNodeIndices());
            connector->m_TetrahedralDataVector->push_back(tet);
        }
        const size_t nodesBefore = Solid().m_VertexDataVector->size();
        const size_t prismsBefore = Solid().m_PrismDataVector->size();
        builder.MatchConnectorPointsToRings(connector.get(), 0);
        EXPECT_EQ(Solid().m_VertexDataVector->size(), nodesBefore + (apex ? 1 : 0));
        const CPrismDataNew& added = Solid().m_PrismDataVector->back();
        EXPECT_EQ(Solid().m_PrismDataVector->size(), prismsBefore + 1);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(added.GetNodeIndices()[k], k);
        if (apex) {
            const CTetrahedralDataNew& t = Solid().m_TetrahedralDataVector->back();
            EXPECT_EQ(t.GetNodeIndices()[3], int(nodesBefore));
            EXPECT_EQ(t.GetNodeIndices()[0], 3);
        }
        ExpectCountsInStep();
        EXPECT_EQ(Solid().m_TetrahedralCount, int(Solid().m_TetrahedralDataVector->size()));
    }
}

}  // namespace
}  // namespace geoweave_test
