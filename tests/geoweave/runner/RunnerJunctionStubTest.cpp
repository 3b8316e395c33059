// The runner junction stub: the push of the ring past its footprint, the loft's refusals, the
// stub meshed on a flat gate against a ring-mesh runner, and the collapse of short edges on the
// gate-side loop.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <cmath>
#include <gp_Pln.hxx>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../../common/SurfaceFixtures.h"
#include "RingMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateOverlapSteps.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using namespace runner_internal;
using geoweave_test::RingMeshLayout;

namespace {

constexpr double kPi = 3.141592653589793;

TopoDS_Shape FlatPatch(double h = 15.0) {
    return BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), -h, h, -h, h).Face();
}

// Boundary loops of a surface as lists of positions (relations built and removed).
std::vector<std::vector<Vec3f>> LoopPositions(CSurfaceData* s) {
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, s, true);
    std::vector<std::vector<Vec3f>> out;
    for (Boundary_Loop_Verex& l : loops) {
        out.emplace_back();
        // The loop's vertices are numbered from 1, hence the inclusive upper bound.
        for (int i = 1; i <= l.Vertex_Num(); ++i) out.back().push_back(l.GetVertex(i)->m_Position);
        // The positions have been copied by now, so the result doesn't depend on the loop object
        // or on the surface's vertices.
        l.Destroy();
    }
    return out;
}

// A fan from `centre` over the closed polygon `loop` (one boundary loop).
fixtures::SurfacePtr Fan(const std::vector<Vec3f>& loop, const Vec3f& centre) {
    std::vector<Vec3f> p = loop;
    p.push_back(centre);
    const int c = static_cast<int>(loop.size());
    std::vector<fixtures::FaceNodes> f;
    // The centre is appended after the loop points, so its index is c. The modulo joins the last
    // point back to the first; without it the last triangle would use the centre twice.
    for (int i = 0; i < c; ++i) f.push_back({c, i, (i + 1) % c});
    return fixtures::MakeSurface(p, f);
}

// The axis points down, to the side where the runner lies in these tests. The stub therefore
// occupies negative z, and pushing the ring past the patch moves it towards +z.
GateNode GateAt(const Vec3f& p) {
    GateNode gate;
    gate.GatePoint = p;
    gate.Axis = Vec3f(0, 0, -1);
    gate.Radius = gate.RingRadius = 5.0;
    return gate;
}

}  // namespace

// With d the distance to the footprint and a the angle to -A, the expected values fit raw = r / (d
// * tan a) and factor = 1 + (raw - 1) / 2, held between 1.1 and 2. At 45 degrees and d = 1 raw is
// simply r: 1.3 gives 1.15, while 1.1 would give 1.05 and is raised to 1.1. Straight along -A the
// tangent is zero, and the factor is 1.5.
TEST(PushedStubPoint, FactorFollowsTheAngleAndDistanceToTheFootprint) {
    // Axis -z, so -A is +z; the ring point is the origin.
    const double s45 = std::sqrt(0.5);
    const struct {
        const char* name;
        Vec3f footprint;
        double r;
        double factor;
    } cases[] = {
        {"straight along -A", {0, 0, 4}, 5.0, 1.5},
        {"raw 1.1", {s45, 0, s45}, 1.1, 1.1},
        {"raw 1.2", {s45, 0, s45}, 1.2, 1.1},
        {"raw 1.3", {s45, 0, s45}, 1.3, 1.15},
        {"45 degrees at distance r", {3 * s45, 0, 3 * s45}, 3.0, 1.1},
        {"30 degrees at distance r", {1.0, 0, std::sqrt(3.0)}, 2.0, (std::sqrt(3.0) - 1) / 2 + 1},
        {"large raw", {s45, 0, s45}, 100.0, 2.0},
        {"90 degrees", {2, 0, 0}, 5.0, 1.1},
        {"pointing along A", {0, 1, -3}, 5.0, 1.1},
    };
    for (const auto& c : cases) {
        Vec3f pushed;
        ASSERT_TRUE(PushedStubPoint(Vec3f(), c.footprint, Vec3f(0, 0, -1), c.r, pushed)) << c.name;
        // The push scales the vector from the ring point to the footprint. The ring point is the
        // origin here, so scaling the footprint itself gives the expected position.
        const Vec3f expected = c.footprint * c.factor;
        EXPECT_NEAR((pushed - expected).length(), 0.0, 1e-9) << c.name;
    }
    // When the ring point and the footprint coincide there is no direction to push in. The call
    // must report that and leave the output as the caller set it.
    Vec3f untouched(7, 7, 7);
    EXPECT_FALSE(PushedStubPoint(Vec3f(1, 2, 3), Vec3f(1, 2, 3), Vec3f(0, 0, -1), 5.0, untouched));
    EXPECT_EQ(untouched.x, 7.0);
}

// The refusal is a null shape. In the first case the last two ring points are 5e-6 apart; in the
// second the ring is shorter than the map that goes with it.
TEST(LoftRunnerJunctionStub, RefusesCoincidentRingPointsAndShortRings) {
    GateNode gate = GateAt(Vec3f());
    const std::vector<Vec3f> footprint{{5, 0, 0}, {0, 5, 0}, {-5, 0, 0}, {0, -5, 0}};
    const std::vector<int> map{0, 1, 2, 3};
    const struct {
        const char* name;
        std::vector<Vec3f> ring;
    } cases[] = {
        {"two ring points closer than the tolerance",
         {{5, 0, -4}, {0, 5, -4}, {-5, 0, -4}, {-5, 5e-6, -4}}},
        {"one ring point", {{5, 0, -4}}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(LoftRunnerJunctionStub(FlatPatch(), c.ring, footprint, map, &gate).IsNull())
            << c.name;
    // A footprint point on its ring point gives no push direction.
    EXPECT_TRUE(LoftRunnerJunctionStub(FlatPatch(), footprint, footprint, map, &gate).IsNull());
}

TEST(MeshRunnerJunctionStubPiece, APieceWithoutAFaceGivesNullAndOneLogLineWithoutMeshing) {
    BRep_Builder builder;
    TopoDS_Compound empty, edgeOnly;
    builder.MakeCompound(empty);
    builder.MakeCompound(edgeOnly);
    // This compound is not empty but still has no face, so a check for emptiness alone would let
    // it through to the mesher.
    builder.Add(edgeOnly, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0)).Edge());
    const GateNode gate = GateAt(Vec3f(1, 2, 3));
    for (const TopoDS_Shape& piece : {TopoDS_Shape(empty), TopoDS_Shape(edgeOnly)}) {
        // The scope is made anew for each piece, so the expected single log line belongs to this
        // call alone.
        HostViewScope host;
        int meshed = 0;
        const CadMesherRun mesher = [&](const TopoDS_Shape&, const CadMesherInput&) {
            ++meshed;
            return new CSurfaceData;
        };
        CSurfaceData* mesh = MeshRunnerJunctionStubPiece(piece, &gate, 1.0, mesher);
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(meshed, 0);
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
        // Reached only if the null expectation above has failed; it then frees the surface the
        // mesher handed out.
        if (mesh != nullptr) DeleteCsurfaceData(mesh, false, true);
    }
}

class RunnerJunctionStub : public geoweave_test::RingMeshTest {};

TEST_F(RunnerJunctionStub, RunnerSideBoundaryRunsThroughTheRingNodes) {
    // The runner ends at z = 0 on the patch plane; its cut section is taken 4 below it.
    RingMeshLayout layout;
    geoweave_test::BuildRingMesh(layout, Solid());
    // The last entry of ringNodes belongs to the outermost ring and gives the number of nodes on
    // it, which is also the number of ring points handed to the stub.
    const int outer = static_cast<int>(layout.ringNodes.size()) - 1, k = layout.ringNodes.back();
    const int s = layout.sections - 3;  // z = -4
    SectionNodeList section;
    std::vector<Vec3f> ringNodes, ringPoints;
    for (int j = 0; j < k; ++j) {
        const int node = geoweave_test::RingNode(layout, s, outer, j);
        section.emplace_back(node, 0.0);
        ringNodes.push_back((*Solid().m_VertexDataVector)[static_cast<size_t>(node)]);
        // Each ring point is its section node moved straight up to the patch plane, so the index j
        // pairs the two lists.
        ringPoints.push_back(Vec3f(ringNodes.back().x, ringNodes.back().y, 0.0));
    }
    // Guards the section index chosen above: if the fixture's spacing changes, the test stops here
    // and not in the stub checks that rely on -4.
    ASSERT_NEAR(ringNodes[0].z, -4.0, 1e-12);
    GateNode gate = GateAt(Vec3f());
    int count = k;
    CSurfaceData* stub = MeshRunnerJunctionStub(FlatPatch(), &gate, section, ringPoints, &count);
    ASSERT_NE(stub, nullptr);
    // The ring is pushed beyond the patch before lofting, so a vertex above z = 0 would mean that
    // the surplus was not cut off. The lower bound is the runner's cut section.
    for (const CVertexData* v : stub->m_VertexArray) {
        EXPECT_LE(v->m_Position.z, 1e-6);
        EXPECT_GE(v->m_Position.z, -4.0 - 1e-6);
    }
    const std::vector<std::vector<Vec3f>> loops = LoopPositions(stub);
    ASSERT_EQ(loops.size(), 2u);
    // The order of the two loops is not relied on. The runner side is the one whose first point
    // lies below -2, halfway between the section and the patch.
    const std::vector<Vec3f>& runnerSide = loops[0][0].z < -2.0 ? loops[0] : loops[1];
    for (const Vec3f& p : runnerSide) EXPECT_NEAR(p.z, -4.0, 1e-7);
    // The search goes from the ring nodes to the loop, not the other way round: the boundary may
    // hold further points, but each runner node must be among them for the meshes to join.
    for (const Vec3f& node : ringNodes) {
        bool found = false;
        for (const Vec3f& p : runnerSide) found = found || (p - node).length() <= 1e-9;
        EXPECT_TRUE(found) << node.x << " " << node.y;
    }
    for (size_t j = 0; j < ringPoints.size(); ++j) EXPECT_NEAR(ringPoints[j].z, 0.0, 1e-7) << j;
    DeleteCsurfaceData(stub, false, true);
}

// In a regular 12-gon no edge is short compared with the others, so the counts stay at 12
// triangles and 12 + 1 vertices even with five passes allowed.
TEST(CollapseShortEdgesOnGateLoop, EqualEdgesMergeNothing) {
    std::vector<Vec3f> loop;
    for (int i = 0; i < 12; ++i)
        loop.emplace_back(10 * std::cos(2 * kPi * i / 12), 10 * std::sin(2 * kPi * i / 12), 0);
    fixtures::SurfacePtr fan = Fan(loop, Vec3f());
    GateNode gate = GateAt(Vec3f());
    CollapseShortEdgesOnGateLoop(fan.get(), &gate, 5);
    EXPECT_EQ(fan->m_FaceArray.size(), 12u);
    EXPECT_EQ(fan->m_VertexArray.size(), 13u);
    CollapseShortEdgesOnGateLoop(nullptr, &gate, 5);  // nothing to do
}

TEST(CollapseShortEdgesOnGateLoop, EquallyStraightEndsLoseTheSecondVertex) {
    // A short edge a-b mirrored across the x-axis, so both ends turn alike.
    const Vec3f a(-10, 0.2, 0), b(-10, -0.2, 0);
    // The edge a-b is 0.4 long while its neighbours measure about 9.7, so it is the one to
    // collapse. The mirror symmetry leaves straightness undecided between a and b.
    const std::vector<Vec3f> loop{{10, 0, 0}, {5, 8.5, 0},   {-5, 8.5, 0}, a,
                                  b,          {-5, -8.5, 0}, {5, -8.5, 0}};
    fixtures::SurfacePtr fan = Fan(loop, Vec3f());
    // The edge runs from the node earlier in the sorted node order.
    fixtures::SurfacePtr sorted = Fan(loop, Vec3f());
    // The sort is done on a second, identical fan to learn the order, so the fan under test goes
    // into the collapse as it was built.
    m_DataSurfaceTool.SortData(sorted.get());
    int rankA = -1, rankB = -1;
    for (size_t i = 0; i < sorted->m_VertexArray.size(); ++i) {
        // An exact comparison is enough to find the two ends, and it also keeps them apart from
        // the other points.
        if ((sorted->m_VertexArray[i]->m_Position - a).length() == 0.0) rankA = static_cast<int>(i);
        if ((sorted->m_VertexArray[i]->m_Position - b).length() == 0.0) rankB = static_cast<int>(i);
    }
    // The end with the lower rank is the edge's first vertex and stays; the other one is merged
    // into it.
    const Vec3f survivor = rankA < rankB ? a : b, removed = rankA < rankB ? b : a;
    GateNode gate = GateAt(Vec3f());
    CollapseShortEdgesOnGateLoop(fan.get(), &gate, 5);
    // Seven loop points and the centre make 8 vertices, and one merge leaves 7.
    EXPECT_EQ(fan->m_VertexArray.size(), 7u);
    bool hasSurvivor = false, hasRemoved = false;
    for (const CVertexData* v : fan->m_VertexArray) {
        hasSurvivor = hasSurvivor || (v->m_Position - survivor).length() == 0.0;
        hasRemoved = hasRemoved || (v->m_Position - removed).length() == 0.0;
    }
    EXPECT_TRUE(hasSurvivor);
    EXPECT_FALSE(hasRemoved);
}

TEST(CollapseShortEdgesOnGateLoop, StopsAfterTheGivenNumberOfPasses) {
    // A triangle whose base is a chain of 64 tiny collinear edges: each pass shortens the chain,
    // and a call makes no more passes than it is given.
    auto chainFan = [] {
        std::vector<Vec3f> loop;
        for (int i = 0; i <= 64; ++i) loop.emplace_back(-0.32 + 0.01 * i, 0, 0);
        loop.emplace_back(0, 10, 0);
        std::vector<Vec3f> p = loop;
        std::vector<fixtures::FaceNodes> f;
        // The 65 chain points take indices 0 to 64, so 65 is the apex. The fan has no inner
        // vertex, and its boundary is the chain and the two long sides.
        for (int i = 0; i < 64; ++i) f.push_back({i, i + 1, 65});
        return fixtures::MakeSurface(p, f);
    };
    GateNode gate = GateAt(Vec3f(0, 3, 0));
    std::vector<size_t> afterPasses;
    for (int passes = 1; passes <= 6; ++passes) {
        // The collapse edits the surface in place, so each round needs two fresh fans with the
        // same start.
        fixtures::SurfacePtr once = chainFan(), stepwise = chainFan();
        CollapseShortEdgesOnGateLoop(once.get(), &gate, passes);
        // One call with n passes must end where n calls with one pass end. Together with the
        // strict decrease checked below, this shows that the limit is kept: a call that ran one
        // pass too many would have fewer vertices.
        for (int p = 0; p < passes; ++p) CollapseShortEdgesOnGateLoop(stepwise.get(), &gate, 1);
        EXPECT_EQ(once->m_VertexArray.size(), stepwise->m_VertexArray.size()) << passes;
        afterPasses.push_back(once->m_VertexArray.size());
    }
    for (size_t i = 1; i < afterPasses.size(); ++i)
        EXPECT_LT(afterPasses[i], afterPasses[i - 1]) << "pass " << i + 1 << " merged nothing";
}
