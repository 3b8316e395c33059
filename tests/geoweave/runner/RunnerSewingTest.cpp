// The sewing walk of a runner route and the route's assembly with its cavity into one shell.
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "RunnerCavityFixture.h"
#include "pipes/internal/RouteSewing.h"

namespace geoweave_test {
namespace {

using namespace runner_internal;
using Order = std::vector<SewPiece>;
constexpr SewPiece::Kind kPipe = SewPiece::kPipe, kStart = SewPiece::kStartCap,
                         kEnd = SewPiece::kEndCap;

// Records without geometry: `n` lines of route 1, every cap present.
void PlainLines(int n) {
    // Emptying the table also drops the neighbour codes and sewn marks that an earlier case left
    // behind.
    VolumeLineTable.RemoveAll();
    for (int i = 0; i < n; ++i) {
        VolumeLines rec;
        rec.RouteId = 1;
        rec.StartPieceMeshed = rec.EndPieceMeshed = true;
        VolumeLineTable.Add(rec);
    }
}

// Joins end `sideA` of line a to end `sideB` of line b in both lists (next free slot).
void Join(int a, int sideA, int b, int sideB) {
    auto add = [](int line, int side, int code) {
        // A slot of -1 is free. The scan has no bound of its own, so a test must leave room for
        // one more code.
        int32_t* list = VolumeLineTable[line].NeighbourEnds[side];
        int s = 0;
        while (list[s] != -1) ++s;
        list[s] = code;
    };
    add(a, sideA, 2 * b + sideB);
    add(b, sideB, 2 * a + sideA);
}

TEST_F(RunnerCavityTest, SewingWalkTakesEachPieceOnceInWalkOrder) {
    {
        SCOPED_TRACE("one line: pipe, start cap, end cap");
        PlainLines(1);
        EXPECT_EQ(PlanRunnerSewing(0, kNeighbourEndSlots),
                  (Order{{0, kPipe}, {0, kStart}, {0, kEnd}}));
        PlainLines(1);
        VolumeLineTable[0].StartPieceMeshed = false;
        EXPECT_EQ(PlanRunnerSewing(0, kNeighbourEndSlots), (Order{{0, kPipe}, {0, kEnd}}));
    }
    {
        SCOPED_TRACE("two lines joined end to start");
        PlainLines(2);
        Join(0, 1, 1, 0);
        // The first line gives its pipe before its caps, while a line reached through a joint
        // gives the cap at that joint first.
        EXPECT_EQ(PlanRunnerSewing(0, kNeighbourEndSlots),
                  (Order{{0, kPipe}, {0, kStart}, {0, kEnd}, {1, kStart}, {1, kPipe}, {1, kEnd}}));
        EXPECT_TRUE(VolumeLineTable[1].SewVisited && VolumeLineTable[1].StartPieceSewn);
        EXPECT_TRUE(PlanRunnerSewing(1, kNeighbourEndSlots).empty()) << "a line already sewn";
    }
    {
        SCOPED_TRACE("three lines meeting at their starts");
        PlainLines(3);
        Join(0, 0, 1, 0);
        Join(0, 0, 2, 0);
        Join(1, 0, 2, 0);
        EXPECT_EQ(PlanRunnerSewing(0, kNeighbourEndSlots), (Order{{0, kPipe},
                                                                  {0, kStart},
                                                                  {1, kStart},
                                                                  {1, kPipe},
                                                                  {2, kStart},
                                                                  {2, kPipe},
                                                                  {2, kEnd},
                                                                  {1, kEnd},
                                                                  {0, kEnd}}));
    }
}

TEST_F(RunnerCavityTest, SewingALineAlreadySewnLeavesTheBodyAsItIs) {
    AddRunnerLine(Vec3f(0, 0, 0), Vec3f(0, 0, 50));
    MakeRunnerObjects();
    RunnerSewingShape.Nullify();
    for (VolumeLines& rec : VolumeLineTable)
        rec.SewVisited = rec.StartPieceSewn = rec.EndPieceSewn = false;
    COCCGeometry occ;
    occ.SewVolumeLineShapes(0, 0.05);
    EXPECT_EQ(pipes_internal::CountFreeEdges(RunnerSewingShape), 0);
    const TopoDS_Shape body = RunnerSewingShape;
    occ.SewVolumeLineShapes(0, 0.05);
    // IsSame compares the underlying shape and its location, not the geometry, so a body rebuilt
    // with equal form would fail here.
    EXPECT_TRUE(RunnerSewingShape.IsSame(body));
}

class RouteAssemblyTest : public RunnerCavityTest {
protected:
    // Two runner lines of their own routes beside a box cavity; returns the cavity's index.
    int TwoRunnersAndACavity() {
        const int cavity = AddCavity()->m_ShapeIndex;
        AddRunnerLine(Vec3f(200, 0, 0), Vec3f(200, 0, 50));
        AddRunnerLine(Vec3f(300, 0, 0), Vec3f(300, 0, 50));
        MakeRunnerObjects();
        return cavity;
    }
    int Assemble(int route, int cavity) {
        TopoDS_Compound bridges;
        // A default TopoDS_Compound is a null shape; MakeCompound turns it into a valid, empty
        // one.
        TopoDS_Builder().MakeCompound(bridges);
        COCCGeometry occ;
        return AssembleRunnerRoute(occ, objects, route, cavity, bridges, 1.0);
    }
};

TEST_F(RouteAssemblyTest, RouteWithoutCavityChangesNothing) {
    TwoRunnersAndACavity();
    const int before = objects.GetSize();
    // Set by hand so that a reset of the walk marks during the call would show in the last check.
    VolumeLineTable[0].SewVisited = true;
    EXPECT_EQ(Assemble(1, -1), -1);
    EXPECT_EQ(objects.GetSize(), before);
    EXPECT_TRUE(VolumeLineTable[0].SewVisited);
}

TEST_F(RouteAssemblyTest, EveryChainOfTheRouteReachesTheImportedShell) {
    const int cavity = TwoRunnersAndACavity();
    const int before = objects.GetSize();
    {
        SCOPED_TRACE("one walk reaches the route");
        EXPECT_EQ(Assemble(1, cavity), 0);
        // The cavity and the runner: two closed bodies, domain -1.
        ASSERT_EQ(objects.GetSize(), before + 2);
        for (int k = before; k < objects.GetSize(); ++k) EXPECT_EQ(objects[k]->m_DomainCode, -1);
    }
    {
        SCOPED_TRACE("a line the walk does not reach starts a second chain");
        const int next = objects.GetSize();
        // Both lines now belong to route 1 but have no joint between them. The three new objects
        // are the cavity and two separate runners.
        VolumeLineTable[1].RouteId = 1;
        EXPECT_EQ(Assemble(1, cavity), 0);
        EXPECT_EQ(objects.GetSize(), next + 3);
    }
}

TEST_F(RouteAssemblyTest, FreeEdgesOfTheRouteShellAreCountedAndLogged) {
    const int cavity = TwoRunnersAndACavity();
    // A cap left out: the runner stays open at its start circle.
    VolumeLineTable[0].StartPieceMeshed = false;
    const int freeEdges = Assemble(1, cavity);
    // Only the sign of the count is fixed here; the log line must then carry the same number,
    // once.
    EXPECT_GT(freeEdges, 0);
    EXPECT_EQ(LogLines("Runner route 1: the rebuilt shell has " + std::to_string(freeEdges) +
                       " free edges"),
              1);
}

}  // namespace
}  // namespace geoweave_test
