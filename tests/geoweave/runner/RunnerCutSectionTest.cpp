// The runner cut at a gate, on the synthetic ring mesh: the depth of the cut, the order of the
// section, the refusals and what they leave, and independence from the order of the cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "RingMeshFixture.h"
#include "runner/internal/GateAssembly.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace geoweave_test {
namespace {

class RunnerCutSectionTest : public RingMeshTest {
protected:
    void TearDown() override {
        ReleaseNodeCellIndex(index);
        g_hash_table_destroy(removal);
        RingMeshTest::TearDown();
    }

    /// Builds the runner of `layout` and a gate at the origin with axis +z, its face normal at
    /// `theta` to the axis.
    void Build(const RingMeshLayout& ringLayout, double theta = 0.0) {
        layout = ringLayout;
        BuildRingMesh(layout, Solid());
        gate.GatePoint = Vec3f(0, 0, 0);
        gate.Axis = Vec3f(0, 0, 1);
        gate.FaceNormal = Vec3f(std::sin(theta), 0, std::cos(theta));
        gate.Radius = gate.RingRadius = layout.radius;
        Index();
    }
    void Index() {
        BuildNodeCellIndex(index, SolidMeshUnderConstruction);
        tree.CreateANNKdTree(*Solid().m_VertexDataVector, 30);
    }
    bool Cut(double factor) {
        return FindRunnerCutSection(removal, index, &gate, &tree, section, K, n, factor);
    }
    const Vec3f& At(int node) const {
        return (*Solid().m_VertexDataVector)[static_cast<size_t>(node)];
    }
    std::vector<int64_t> Words() const {
        std::vector<int64_t> words;
        for (const NodeCellEntry& e : index) words.push_back(e.Word);
        return words;
    }
    /// The removal set as sorted node lists of its cells, comparable across cell orders.
    std::set<std::vector<int>> RemovedCells() const {
        std::set<std::vector<int>> cells;
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, removal);
        while (g_hash_table_iter_next(&it, &key, nullptr)) {
            auto* c = static_cast<CSolidBasicCell*>(key);
            std::vector<int> nodes(c->GetNodeIndices(), c->GetNodeIndices() + c->GetNodeCount());
            std::sort(nodes.begin(), nodes.end());
            cells.insert(nodes);
        }
        return cells;
    }

    RingMeshLayout layout;
    GateNode gate;
    NodeCellIndex index;
    ANNKdTree_Vexel_Base tree;
    GHashTable* removal = g_hash_table_new(g_direct_hash, g_direct_equal);
    SectionNodeList section;
    int K = 0, n = 0;
};

TEST_F(RunnerCutSectionTest, CutsAtTheFirstSectionBeyondTheDepth) {
    // Sections every 2 behind the gate, R = 5: the depth is R |tan theta| + f R.
    struct Case {
        double tanTheta, factor, depth;
    };
    const Case cases[] = {{0.0, 1.0, 6.0}, {0.0, 1.5, 8.0}, {0.8, 1.0, 10.0}, {0.8, 0.5, 8.0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        removal = g_hash_table_new(g_direct_hash, g_direct_equal);
        RingMeshLayout ring;
        ring.sections = 12;
        Build(ring, std::atan(c.tanTheta));
        ASSERT_TRUE(Cut(c.factor)) << c.tanTheta << " " << c.factor;
        for (const auto& entry : section) EXPECT_DOUBLE_EQ(At(entry.first).z, -c.depth);
        // Every cell in front of the section goes; the layers passed are marked, no other node.
        const int layers = static_cast<int>(c.depth / ring.spacing);
        EXPECT_EQ(g_hash_table_size(removal), static_cast<unsigned>(18 * layers));
        for (size_t node = 0; node < index.size(); ++node)
            EXPECT_EQ(index[node].Word, At(static_cast<int>(node)).z > -c.depth ? -1 : 0) << node;
    }
}

TEST_F(RunnerCutSectionTest, OrdersRingsOutermostFirstInDescendingAngleWithTheCentreLast) {
    // The runner runs down -z from the gate plane. The overlap driver hands the axis pointing
    // into the runner (-z); the order is the same either way: clockwise seen from the gate.
    for (const double axisZ : {1.0, -1.0}) {
        TearDown();
        SetUp();
        removal = g_hash_table_new(g_direct_hash, g_direct_equal);
        Build(RingMeshLayout());
        gate.Axis = Vec3f(0, 0, axisZ);
        // A gate point off the centre in the gate plane: the new axis runs from the centre to it.
        gate.GatePoint = Vec3f(0.5, 0.0, 0.0);
        ASSERT_TRUE(Cut(1.0)) << axisZ;
        EXPECT_EQ(K, 6);
        EXPECT_EQ(n, 3);
        ASSERT_EQ(section.size(), 19u);
        const Vec3f centre = At(section.back().first);
        EXPECT_EQ(centre.x, 0.0);
        EXPECT_EQ(centre.y, 0.0);
        Vec3f expected = gate.GatePoint - centre;
        expected.normalize();
        EXPECT_NEAR(gate.Axis.distance(expected), 0.0, 1e-12) << axisZ;
        const double step = 6.283185307179586 / 6;
        for (int ring = 0; ring < 3; ++ring)
            for (int j = 0; j < 6; ++j) {
                const Vec3f p = At(section[static_cast<size_t>(ring * 6 + j)].first);
                EXPECT_NEAR(std::hypot(p.x, p.y), 5.0 * (3 - ring) / 3, 1e-9) << ring << " " << j;
                // The next entry is one step clockwise about the axis, seen from the gate.
                const Vec3f q = At(section[static_cast<size_t>(ring * 6 + (j + 1) % 6)].first);
                const double turn = std::remainder(std::atan2(q.y, q.x) - std::atan2(p.y, p.x),
                                                   6.283185307179586);
                EXPECT_NEAR(turn, -step, 1e-9) << axisZ << " " << ring << " " << j;
                // Rings line up: entry j of every ring lies on one ray.
                const Vec3f outer = At(section[static_cast<size_t>(j)].first);
                EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(outer.y, outer.x), 1e-9);
            }
    }
}

TEST_F(RunnerCutSectionTest, RefusesUnevenSectionsAndLeavesMarksAndRemovalAsTheyWere) {
    struct Case {
        std::vector<int> rings;
        int sections;
        const char* message;  // null: refused silently
    };
    const Case cases[] = {
        {{6, 6, 7}, 8, "each ring has different point in one section~! at gate point"},
        {{5, 5, 5}, 8, "each ring cut number must bigger than 6 at gate point"},
        {{6, 6, 6}, 2, "each ring cut number must bigger than 6~! at gate point"},  // mesh ends
    };
    CPrismDataNew foreign;
    for (const Case& c : cases)
        for (double factor : {1.0, 0.5}) {
            TearDown();
            SetUp();
            removal = g_hash_table_new(g_direct_hash, g_direct_equal);
            g_hash_table_insert(removal, &foreign, &foreign);
            RingMeshLayout ring;
            ring.ringNodes = c.rings;
            ring.sections = c.sections;
            Build(ring);
            const std::vector<int64_t> before = Words();
            const int logged = LogLines(c.message), any = LogLines("each ring");
            EXPECT_FALSE(Cut(factor)) << c.message;
            EXPECT_EQ(Words(), before) << c.message;
            EXPECT_EQ(g_hash_table_size(removal), 1u);
            EXPECT_EQ(gate.Axis.z, 1.0);
            // One line, on the last try only.
            EXPECT_EQ(LogLines(c.message) - logged, factor <= 0.5 ? 1 : 0)
                << c.message << " " << factor;
            EXPECT_EQ(LogLines("each ring") - any, factor <= 0.5 ? 1 : 0);
        }
}

TEST_F(RunnerCutSectionTest, InnermostRingNodesWithin1e5OfOneDistanceMakeOneRing) {
    // The innermost ring's nodes pushed out and in by turns, by d, in every section: their
    // distances from the centroid (which does not move) differ by 2d. Up to 1e-5 they are
    // one ring; beyond it the ring splits and the section is refused.
    struct Case {
        double d;
        bool cut;
    };
    for (const Case& c : {Case{4e-6, true}, Case{6e-6, false}}) {
        SCOPED_TRACE(c.d);
        TearDown();
        SetUp();
        removal = g_hash_table_new(g_direct_hash, g_direct_equal);
        layout = RingMeshLayout();
        BuildRingMesh(layout, Solid());
        std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
        for (int s = 0; s < layout.sections; ++s)
            for (int k = 0; k < layout.ringNodes[0]; ++k) {
                Vec3f& p = nodes[static_cast<size_t>(RingNode(layout, s, 0, k))];
                const double r = std::hypot(p.x, p.y);
                const double scale = (r + (k % 2 == 0 ? c.d : -c.d)) / r;
                p.x *= scale;
                p.y *= scale;
            }
        gate.GatePoint = Vec3f(0, 0, 0);
        gate.Axis = Vec3f(0, 0, 1);
        gate.FaceNormal = Vec3f(0, 0, 1);
        gate.Radius = gate.RingRadius = layout.radius;
        Index();
        // The last depth factor, the one that reports a refusal.
        EXPECT_EQ(Cut(0.5), c.cut);
        EXPECT_EQ(K, c.cut ? 6 : K);
        EXPECT_EQ(LogLines("each ring cut number must bigger than 6"), c.cut ? 0 : 1);
    }
}

TEST_F(RunnerCutSectionTest, RefusesSilentlyWhatIsNotACleanRingStack) {
    // A cell hanging off the gate layer brings a node the next layer does not have.
    Build(RingMeshLayout());
    Solid().m_VertexDataVector->push_back(Vec3f(10, 0, -1));
    CTetrahedralDataNew stray;
    const int last = layout.sections - 1;
    const int tet[4] = {RingNode(layout, last, 2, 0), RingNode(layout, last, 2, 1),
                        RingNode(layout, last - 1, 2, 0),
                        static_cast<int>(Solid().m_VertexDataVector->size()) - 1};
    std::copy(tet, tet + 4, stray.m_NodeIndex);
    Solid().m_TetrahedralDataVector->push_back(stray);
    Solid().m_VertexDataVectorCount += 1;
    Solid().m_TetrahedralCount = 1;
    Index();
    const std::vector<int64_t> before = Words();
    EXPECT_FALSE(Cut(0.5));
    EXPECT_EQ(Words(), before);
    EXPECT_EQ(g_hash_table_size(removal), 0u);
    EXPECT_EQ(LogLines("each ring"), 0);

    // A zero axis, an unplaced face normal and a gate away from every node are refused too.
    ReleaseNodeCellIndex(index);
    TearDown();
    SetUp();
    removal = g_hash_table_new(g_direct_hash, g_direct_equal);
    Build(RingMeshLayout());
    gate.Axis = Vec3f();
    EXPECT_FALSE(Cut(1.0));
    gate.Axis = Vec3f(0, 0, 1);
    gate.FaceNormal = Vec3f();
    EXPECT_FALSE(Cut(1.0));
    gate.FaceNormal = Vec3f(0, 0, 1);
    gate.GatePoint = Vec3f(100, 0, 0);
    EXPECT_FALSE(Cut(1.0));
    EXPECT_EQ(g_hash_table_size(removal), 0u);
}

TEST_F(RunnerCutSectionTest, GivesTheSameCutForAnyOrderOfTheCells) {
    Build(RingMeshLayout());
    ASSERT_TRUE(Cut(1.0));
    const SectionNodeList first = section;
    const std::set<std::vector<int>> removed = RemovedCells();
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        ReleaseNodeCellIndex(index);
        g_hash_table_remove_all(removal);
        std::shuffle(Solid().m_HexahedralDataVector->begin(), Solid().m_HexahedralDataVector->end(),
                     random);
        std::shuffle(Solid().m_PrismDataVector->begin(), Solid().m_PrismDataVector->end(), random);
        gate.Axis = Vec3f(0, 0, 1);
        Index();
        ASSERT_TRUE(Cut(1.0));
        std::vector<int> got, want;
        for (const auto& e : section) got.push_back(e.first);
        for (const auto& e : first) want.push_back(e.first);
        EXPECT_EQ(got, want) << "round " << round;
        EXPECT_EQ(RemovedCells(), removed);
    }
}

}  // namespace
}  // namespace geoweave_test
