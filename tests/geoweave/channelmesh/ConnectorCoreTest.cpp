// Connector tetrahedral cores: an octahedral core meshed into the solid with its boundary
// nodes reused, refused lists, the mesher retries, the mapping of a result through the node
// map, the fan that closes one open loop, and the kd-tree over Open CASCADE points.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "ChannelSolidFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace geoweave_test {
namespace {

using channelmesh_internal::ConnectorTetMesherScope;

// Nodes put into the solid before the core's, which nothing may use.
constexpr int kUnrelatedNodes = 3;
// The octahedron's half-diagonal (mm).
constexpr double kRadius = 10.0;

// The mesher runs of one test: how many, what they were asked, how many fail first, and
// the size of the last result.
struct MesherLog {
    int calls = 0;
    int failFirst = 0;
    std::vector<bool> accepts;
    int resultNodes = 0, resultTetrahedra = 0;
};
MesherLog mesherLog;

// Fails the first failFirst runs, then meshes as the engine does.
CSolidDataNew* CountingMesher(CSurfaceData* surface, double gradation, bool accept) {
    ++mesherLog.calls;
    mesherLog.accepts.push_back(accept);
    if (mesherLog.calls <= mesherLog.failFirst) return nullptr;
    CSolidDataNew* result = ExecuteTetMesh_2(surface, gradation, accept);
    if (result) {
        mesherLog.resultNodes = static_cast<int>(result->m_VertexDataVector->size());
        mesherLog.resultTetrahedra = static_cast<int>(result->m_TetrahedralDataVector->size());
    }
    return result;
}

class ConnectorCoreTest : public ChannelSolidTest {
protected:
    void SetUp() override {
        ChannelSolidTest::SetUp();
        mesherLog = MesherLog();
        // Three unrelated nodes, then the octahedron's corners +x -x +y -y +z -z.
        auto& nodes = *Solid().m_VertexDataVector;
        nodes = {{50, 50, 50}, {-50, 0, 0}, {0, 60, 0}};
        for (int axis = 0; axis < 3; ++axis)
            for (const double sign : {1.0, -1.0}) {
                Vec3f p;
                p[axis] = sign * kRadius;
                nodes.push_back(p);
            }
        Solid().m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    }

    /// The octahedron's eight faces as solid node indices, outward, without the faces whose
    /// positions (0..7) are listed.
    static std::vector<int> Octahedron(std::set<int> without = {}) {
        static const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                        {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
        std::vector<int> list;
        for (int f = 0; f < 8; ++f)
            if (!without.count(f))
                for (const int c : faces[f]) list.push_back(kUnrelatedNodes + c);
        return list;
    }
    static int Tetrahedra() { return static_cast<int>(Solid().m_TetrahedralDataVector->size()); }

    /// The core fills the octahedron: its volume, every cell positive, each boundary node
    /// reused, the new nodes exactly the result's interior ones, no two used nodes at one
    /// place.
    void ExpectOctahedronCore(int nodesBefore) {
        EXPECT_EQ(Nodes(), nodesBefore + mesherLog.resultNodes - 6);
        EXPECT_EQ(Tetrahedra(), mesherLog.resultTetrahedra);
        EXPECT_EQ(Solid().m_TetrahedralCount, Tetrahedra());
        EXPECT_EQ(Solid().m_VertexDataVectorCount, Nodes());
        EXPECT_NEAR(ExpectValidSolid("octahedral core"), 4.0 / 3.0 * std::pow(kRadius, 3), 1e-6);
        std::set<int> used;
        for (const CTetrahedralDataNew& cell : *Solid().m_TetrahedralDataVector)
            used.insert(cell.m_NodeIndex, cell.m_NodeIndex + 4);
        for (int corner = 0; corner < 6; ++corner)
            EXPECT_TRUE(used.count(kUnrelatedNodes + corner)) << "corner " << corner;
        ASSERT_FALSE(used.empty());
        EXPECT_LT(kUnrelatedNodes - 1, *used.begin());
        std::map<std::tuple<double, double, double>, int> at;
        for (const int node : used) {
            const Vec3f& p = (*Solid().m_VertexDataVector)[node];
            EXPECT_TRUE(at.emplace(std::make_tuple(p.x, p.y, p.z), node).second)
                << "nodes " << at[std::make_tuple(p.x, p.y, p.z)] << " and " << node;
        }
    }
};

TEST_F(ConnectorCoreTest, OctahedralCoreReusesItsBoundaryNodes) {
    ConnectorTetMesherScope seam(&CountingMesher);
    const int before = Nodes();
    EXPECT_TRUE(builder.TetMeshConnectorCore(Octahedron()));
    EXPECT_EQ(mesherLog.calls, 1);
    ExpectOctahedronCore(before);
    EXPECT_TRUE(host.view.Messages().empty());
}

// Lists that bound no core: nothing reaches the mesher and nothing is appended.
TEST_F(ConnectorCoreTest, RefusedListsAppendNothing) {
    const struct {
        const char* name;
        std::vector<int> list;
        const wchar_t* message;  ///< box or log text, null for silence
    } cases[] = {
        {"empty list", {}, nullptr},
        {"four entries", {3, 4, 5, 6}, L"center tri mesh not correct error~"},
        {"node past the solid", {3, 4, 9}, L"node 9 outside the 9 nodes"},
        {"negative node", {3, -1, 4}, L"node -1 outside"},
    };
    ConnectorTetMesherScope seam(&CountingMesher);
    for (const auto& c : cases) {
        host.view.Clear();
        for (const bool mirror : {false, true}) {
            const bool done = mirror ? builder.TetMeshMirrorConnectorCore(c.list, Vec3f(), true)
                                     : builder.TetMeshConnectorCore(c.list);
            EXPECT_FALSE(done) << c.name;
        }
        EXPECT_EQ(Nodes(), kUnrelatedNodes + 6) << c.name;
        EXPECT_EQ(Tetrahedra(), 0) << c.name;
        if (!c.message) {
            EXPECT_TRUE(host.view.Messages().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(host.view.Messages().size(), 2u) << c.name;
        EXPECT_NE(host.view.Messages().front().text.Find(c.message), -1) << c.name;
    }
    EXPECT_EQ(mesherLog.calls, 0);
}

// Runs that fail are retried (the mirror core's third run accepts a boundary step of 1);
// a later success is appended once, and when every run fails nothing is.
TEST_F(ConnectorCoreTest, FailedRunsAreRetriedAndAppendedOnce) {
    const struct {
        const char* name;
        bool mirror;
        int failFirst;
        std::vector<bool> accepts;
        bool appended;
    } cases[] = {
        {"second run succeeds", false, 1, {false, false}, true},
        {"both runs fail", false, 2, {false, false}, false},
        {"mirror: third run succeeds", true, 2, {false, false, true}, true},
        {"mirror: every run fails", true, 3, {false, false, true}, false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        mesherLog.failFirst = c.failFirst;
        ConnectorTetMesherScope seam(&CountingMesher);
        const int before = Nodes();
        const bool done = c.mirror
                              ? builder.TetMeshMirrorConnectorCore(Octahedron(), Vec3f(), false)
                              : builder.TetMeshConnectorCore(Octahedron());
        EXPECT_EQ(done, c.appended) << c.name;
        EXPECT_EQ(mesherLog.accepts, c.accepts) << c.name;
        if (c.appended) {
            ExpectOctahedronCore(before);
        } else {
            EXPECT_EQ(Nodes(), before) << c.name;
            EXPECT_EQ(Tetrahedra(), 0) << c.name;
        }
        EXPECT_TRUE(host.view.Messages().empty()) << c.name;
    }
}

// A result of one tetrahedral core given by hand: its nodes in another order than the input
// and one interior node, its cells in the mesher's node order.
CSolidDataNew* HandMadeResult(CSurfaceData*, double, bool) {
    CSolidDataNew* result = InitialSolidDataNew(0);
    // Input corners +x, -x, +y, -y, +z, -z; the result lists them reversed, centre first.
    *result->m_VertexDataVector = {{0, 0, 0},        {0, 0, -kRadius}, {0, 0, kRadius},
                                   {0, -kRadius, 0}, {0, kRadius, 0},  {-kRadius, 0, 0},
                                   {kRadius, 0, 0}};
    result->m_VertexDataVectorCount = 7;
    const int cells[2][4] = {{6, 4, 2, 0}, {1, 0, 3, 5}};
    for (const auto& nodes : cells) {
        CTetrahedralDataNew cell;
        std::copy(nodes, nodes + 4, cell.m_NodeIndex);
        result->m_TetrahedralDataVector->push_back(cell);
    }
    result->m_TetrahedralCount = 2;
    return result;
}

// The same with the +z corner moved off its input position by `kDrift` mm.
constexpr double kDrift = 1e-6;
CSolidDataNew* DriftedResult(CSurfaceData* surface, double gradation, bool accept) {
    CSolidDataNew* result = HandMadeResult(surface, gradation, accept);
    (*result->m_VertexDataVector)[2].z += kDrift;
    return result;
}

TEST_F(ConnectorCoreTest, ResultCellsAreMappedThroughTheNodeMap) {
    ConnectorTetMesherScope seam(&HandMadeResult);
    const int before = Nodes();
    ASSERT_TRUE(builder.TetMeshConnectorCore(Octahedron()));
    // Result node i stands for solid node: centre new, then -z +z -y +y -x +x.
    const int solidOf[7] = {before, 3 + 5, 3 + 4, 3 + 3, 3 + 2, 3 + 1, 3 + 0};
    ASSERT_EQ(Nodes(), before + 1);
    EXPECT_EQ((*Solid().m_VertexDataVector)[before], Vec3f(0, 0, 0));
    ASSERT_EQ(Tetrahedra(), 2);
    const int cells[2][4] = {{6, 4, 2, 0}, {1, 0, 3, 5}};
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ((*Solid().m_TetrahedralDataVector)[c].m_NodeIndex[j], solidOf[cells[c][j]])
                << "cell " << c << " node " << j;
}

// A boundary node without an exact copy in the result (1e-6 against a tolerance of 1e-9 x
// the box diagonal) is a mesher result that does not fit the core: nothing is appended.
TEST_F(ConnectorCoreTest, ResultThatMovedABoundaryNodeIsNotAppended) {
    ConnectorTetMesherScope seam(&DriftedResult);
    const int before = Nodes();
    EXPECT_FALSE(builder.TetMeshConnectorCore(Octahedron()));
    EXPECT_EQ(Nodes(), before);
    EXPECT_EQ(Tetrahedra(), 0);
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_NE(host.view.Messages().front().text.Find(L"boundary node 7"), -1)
        << host.view.Messages().front().text.ToUtf8();
}

// The mirror core closes one open loop by a fan before meshing; with the fan asked for but
// two loops, or without the fan, the open surface is meshed as it is and the mesher fails.
TEST_F(ConnectorCoreTest, MirrorCoreClosesOneOpenLoop) {
    const struct {
        const char* name;
        std::set<int> removed;
        bool fill;
        bool appended;
    } cases[] = {
        {"one loop of 3, filled", {0}, true, true},
        {"one loop of 3, not asked", {0}, false, false},
        {"two loops", {0, 6}, true, false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        ConnectorTetMesherScope seam(&CountingMesher);
        const int before = Nodes();
        const bool done =
            builder.TetMeshMirrorConnectorCore(Octahedron(c.removed), Vec3f(20, 0, 0), c.fill);
        EXPECT_EQ(done, c.appended) << c.name;
        if (c.appended)
            ExpectOctahedronCore(before);
        else
            EXPECT_EQ(Tetrahedra(), 0) << c.name;
    }
}

TEST(ConnectorMirrorFan, FanFollowsTheLoopFromTheApex) {
    using Fan = std::vector<std::array<int, 3>>;
    const struct {
        int n, apex;
        Fan fan;
    } cases[] = {
        {5, 1, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}},
        {5, 5, {{5, 1, 2}, {5, 2, 3}, {5, 3, 4}}},
        {5, 3, {{3, 4, 5}, {3, 5, 1}, {3, 1, 2}}},
        {3, 2, {{2, 3, 1}}},
        {2, 1, {}},
        {4, 0, {}},
        {4, 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelmesh_internal::MirrorFanPositions(c.n, c.apex), c.fan)
            << "n " << c.n << " apex " << c.apex;
}

TEST(ConnectorKdTree, OpenCascadePointsAreSearchedByPosition) {
    ANNKdTree_Vexel_Base tree;
    channelmesh_internal::CreateANNKdTree(tree, {gp_Pnt(0, 0, 0), gp_Pnt(5, 1, 0), gp_Pnt(9, 9, 9)},
                                          30);
    int nearest = -1;
    double squared = 0.0;
    ASSERT_TRUE(tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(4, 0, 0), nearest, squared));
    EXPECT_EQ(nearest, 1);
    EXPECT_DOUBLE_EQ(squared, 2.0);
    channelmesh_internal::CreateANNKdTree(tree, {}, 30);
    EXPECT_EQ(tree.GetPointCount(), 0);
    EXPECT_FALSE(tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(4, 0, 0), nearest));
}

}  // namespace
}  // namespace geoweave_test
