// The runner-and-cavity request: the settings taken from its arguments, the runner solid with
// its heating elements, the checks that stop it, and the model's tables afterwards.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../heater/HeaterFixture.h"
#include "RouteRequestFixture.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/HostViewScope.h"
#include "common/SurfaceFixtures.h"
#include "common/VolumeMeshCheck.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RunnerRoad.h"
#include "facade/internal/RunnerStages.h"
#include "heater/internal/HeatingElementSolids.h"
#include "hostview/HostMessages.h"
#include "runner/internal/RunnerCavityOverlap.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

// A heat tube's list: diameters 6, 10 and 16, then its direction.
const std::vector<double> kTube{6, 10, 16, 0, 0, -1};

// The arguments of one request; the defaults are those of the host's runner job.
struct Request {
    double sizeRatio = -1.0;
    int layers = 4, ringCut = 6;
    bool overlap = false;
    bool byEndCount = true;
    unsigned variant = 1;
};

class RunnerAndCavityTest : public RouteRequestTest {
protected:
    void SetUp() override {
        RouteRequestTest::SetUp();
        FacetorProgressView = &host.view;
        RequestRingCutNumber = 0;
    }
    void TearDown() override {
        heater_internal::FreeHeatingPartTable(table);
        FacetorProgressView = nullptr;
        RequestRingCutNumber = 0;
        RouteRequestTest::TearDown();
    }

    /// A runner line of radius r (not a cooling line), with its mirror data.
    void Runner(Vec3f a, Vec3f b, double r = 3.0, int mirror = 1, bool secondMirror = false) {
        occ.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, r, r, r, r, r, r, 1.0, false, 0, 0.0,
                              mirror, secondMirror);
    }
    /// The layout of the host's example: a heat tube coming down onto a runner that turns
    /// down to the part.
    void HeatTubeOnRunner() {
        Runner(Vec3f(-20, 20, 80), Vec3f(-20, 20, 40));
        std::vector<double> tube = kTube;
        occ.SetHeatCoilParameterToVolumeLines(-1, 1, tube);
        Runner(Vec3f(-20, 20, 40), Vec3f(30, 20, 40));
        Runner(Vec3f(30, 20, 40), Vec3f(30, 20, 10));
    }

    SolidPtr Run(const Request& r = Request()) {
        return SolidPtr(gui.BuildVolumeRunnerAndCavityWithHeatCoil(
            table, objects, status, r.byEndCount, r.variant, r.overlap, r.sizeRatio, r.layers,
            r.ringCut, 2, 2));
    }

    /// What every way out of the request leaves: the working tables and the solid pointer
    /// empty, one edge per volume line, each running between its line's end points.
    static void ExpectTablesReleased() {
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 0);
        EXPECT_EQ(ChannelNodeTable.GetSize(), 0);
        EXPECT_EQ(SolidMeshUnderConstruction, nullptr);
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), VolumeLineTable.GetSize());
        for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
            double first = 0.0, last = 0.0;
            const Handle(Geom_Curve) curve =
                BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)), first, last);
            const gp_Pnt a = curve->Value(first), b = curve->Value(last);
            EXPECT_LT(VolumeLineTable[i].StartPoint.distance(Vec3f(a.X(), a.Y(), a.Z())), 1e-6)
                << i;
            EXPECT_LT(VolumeLineTable[i].EndPoint.distance(Vec3f(b.X(), b.Y(), b.Z())), 1e-6) << i;
        }
    }
    /// The end points of the volume lines, in order.
    static std::vector<std::pair<Vec3f, Vec3f>> LineEnds() {
        std::vector<std::pair<Vec3f, Vec3f>> ends;
        for (const VolumeLines& line : VolumeLineTable)
            ends.emplace_back(line.StartPoint, line.EndPoint);
        return ends;
    }
    /// The edges of the edge map, in order.
    static std::vector<TopoDS_Shape> Edges() {
        std::vector<TopoDS_Shape> edges;
        for (int i = 1; i <= VolumeLineEdgeMap.Extent(); ++i) edges.push_back(VolumeLineEdgeMap(i));
        return edges;
    }
    static void ExpectEdges(const std::vector<TopoDS_Shape>& edges) {
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), int(edges.size()));
        for (size_t i = 0; i < edges.size(); ++i)
            EXPECT_TRUE(VolumeLineEdgeMap(int(i) + 1).IsSame(edges[i])) << i;
    }
    int MessageBoxes() const { return host.view.Count(CRecordingView::kMessageBox); }
    std::string LastMessageBox() const {
        for (auto m = host.view.Messages().rbegin(); m != host.view.Messages().rend(); ++m)
            if (m->message == CRecordingView::kMessageBox) return m->text.ToUtf8();
        return "";
    }

    HostViewScope host;
    GHashTable* table = nullptr;
    int status = -1;
};

// The set-back ratio comes from the ring cut number asked for, then the solid pipes' settings:
// -1 asks for a size ratio of 12 / ring cut, and each value passes its setter's range.
TEST_F(RunnerAndCavityTest, SettingsComeFromTheRingCutNumberAskedFor) {
    const struct {
        double sizeRatio;
        int ringCut;
        double wantRatio, wantSizeRatio;
        int wantRingCut;
    } cases[] = {
        {-1.0, 6, 1.5235987666666667, 2.0, 6},
        {-1.0, 12, 1.2617993833333333, 1.0, 12},
        {-1.0, 40, 1.1, 0.3, 40},  // the set-back ratio's floor
        {7.0, 8, 1.392699075, 4.0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ringCut);
        PipeMeshBuilder builder;
        facade_internal::ApplyRunnerSettings(builder, c.sizeRatio, 4, c.ringCut, 2, 2);
        EXPECT_NEAR(builder.Ratio, c.wantRatio, 1e-9);
        EXPECT_DOUBLE_EQ(builder.SizeRatio, c.wantSizeRatio);
        EXPECT_EQ(builder.RingCutNumber, c.wantRingCut);
    }
    EXPECT_EQ(MessageBoxes(), 0);
}

// A ring cut number below 6 is refused with the builder's message before anything changes:
// the heating line is not trimmed, the status word is cleared, the progress ended.
TEST_F(RunnerAndCavityTest, ARingCutNumberBelowSixStopsBeforeAnythingChanges) {
    HeatTubeOnRunner();
    const std::vector<TopoDS_Shape> edges = Edges();
    for (int ringCut : {5, 3, 0, -6}) {
        SCOPED_TRACE(ringCut);
        host.view.Clear();
        status = 99;
        RequestRingCutNumber = 17;
        Request r;
        r.ringCut = ringCut;
        EXPECT_EQ(Run(r), nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(RequestRingCutNumber, 17);
        EXPECT_EQ(MessageBoxes(), 1);
        EXPECT_EQ(LastMessageBox(), "ring cut num must be greater than 6");
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
        EXPECT_EQ(VolumeLineTable.GetSize(), 3);
        EXPECT_EQ(VolumeLineTable[0].HeatingKind, 1);
        ExpectEdges(edges);
        ExpectTablesReleased();
        EXPECT_EQ(table, nullptr);
    }
}

// No lines: null and the status word untouched.
TEST_F(RunnerAndCavityTest, NoLinesGiveNullWithTheStatusUntouched) {
    status = 77;
    EXPECT_EQ(Run(), nullptr);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(host.view.Messages().size(), 0u);
    ExpectTablesReleased();
}

// The host's example: the heat tube is trimmed back from the bend and meshed as an element,
// not as a pipe; its extra parts join the caller's table beside an entry it held already.
// The runner solid's cells are positive, and the request leaves one edge per line as the
// trimming made them.
TEST_F(RunnerAndCavityTest, TheHeatTubeBecomesAnElementBesideTheRunner) {
    HeatTubeOnRunner();
    table = g_hash_table_new(nullptr, nullptr);
    auto* earlier = new CSurfaceData;
    earlier->m_DomainCode = 7;
    earlier->m_State = CSurfaceData::kHeatingPart;
    g_hash_table_insert(table, earlier, InitialSolidDataNew(7));

    const SolidPtr solid = Run();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RequestRingCutNumber, 6);
    EXPECT_EQ(solid->m_DomainCode, 1);
    EXPECT_EQ(solid->m_MirrorNumber, 0) << "no mirrored line";
    EXPECT_EQ(heaterfix::TableCodes(table), (std::vector<int>{0, 7, 201}));
    EXPECT_GT(VolumeLineTable.GetSize(), 3) << "the tube split into its pieces";
    ExpectTablesReleased();
    // The lines and edges are those of the heating-line preparation alone.
    const std::vector<std::pair<Vec3f, Vec3f>> after = LineEnds();
    ResetModel();
    HeatTubeOnRunner();
    TopTools_IndexedMapOfShape copy = VolumeLineEdgeMap;
    ASSERT_TRUE(occ.PrepareHeatingLines(objects, copy));
    const std::vector<std::pair<Vec3f, Vec3f>> prepared = LineEnds();
    ASSERT_EQ(after.size(), prepared.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_LT(after[i].first.distance(prepared[i].first), 1e-9) << i;
        EXPECT_LT(after[i].second.distance(prepared[i].second), 1e-9) << i;
    }
    EXPECT_GT(CountOf(solid->m_HexahedralDataVector), 0);
    EXPECT_GT(CountOf(solid->m_PrismDataVector), 0);
    const volumecheck::Result r = volumecheck::Check(solid.get());
    EXPECT_TRUE(r.ok()) << r.fault;
}

// The request with a table of its own gives the same solid and frees the table with its
// placeholders and parts (the leak checker sees any that stays).
TEST_F(RunnerAndCavityTest, TheRequestWithoutATableGivesTheSameSolid) {
    HeatTubeOnRunner();
    const SolidPtr withTable = Run();
    ASSERT_NE(withTable, nullptr);
    ASSERT_NE(table, nullptr);
    ResetModel();
    HeatTubeOnRunner();
    status = -1;
    const SolidPtr own(
        gui.BuildVolumeRunnerAndCavity(objects, status, true, 1, false, -1.0, 4, 6, 2, 2));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(own->m_VertexDataVectorCount, withTable->m_VertexDataVectorCount);
    EXPECT_EQ(own->m_HexahedralCount, withTable->m_HexahedralCount);
    EXPECT_EQ(own->m_PrismCount, withTable->m_PrismCount);
    EXPECT_EQ(own->m_TetrahedralCount, withTable->m_TetrahedralCount);
    EXPECT_EQ(own->m_PyramidCount, withTable->m_PyramidCount);
    ExpectTablesReleased();
}

// The overlap step's bits pass into the status word only when it is asked for: without a
// cavity no runner end is matched.
TEST_F(RunnerAndCavityTest, TheOverlapStepsBitsPassThrough) {
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        ResetModel();
        Runner(Vec3f(0, 0, 0), Vec3f(60, 0, 0));
        Runner(Vec3f(60, 0, 0), Vec3f(60, 0, -40));
        Request r;
        r.overlap = overlap;
        const SolidPtr solid = Run(r);
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(status, overlap ? kOverlapNoEndMatched : 0);
        ExpectTablesReleased();
    }
}

// Asked for, the request reports its connector stage: a bend at (60, 0, 0) sent to the bend
// connector and built, where it lies, and no gap; a report of an earlier request is replaced,
// also by a request that stops before the connectors.
TEST_F(RunnerAndCavityTest, TheReportSaysWhatTheConnectorStageJoined) {
    Runner(Vec3f(0, 0, 0), Vec3f(60, 0, 0));
    Runner(Vec3f(60, 0, 0), Vec3f(60, 0, -40));
    facade_internal::RunnerRoadReport report;
    report.gaps.push_back({Vec3f(1, 2, 3), false, "an earlier request's"});
    COCCGeometry worker;
    const SolidPtr solid(facade_internal::MeshRunnerRequest(worker, table, objects, status, true, 1,
                                                            false, -1.0, 4, 6, 2, 2, &report));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(report.connectors.bends, 1);
    EXPECT_EQ(report.connectors.bendsBuilt, 1);
    EXPECT_EQ(report.connectors.junctions, 0);
    EXPECT_TRUE(report.gaps.empty());
    ASSERT_EQ(report.joined.size(), 1u);
    EXPECT_LT(report.joined[0].distance(Vec3f(60, 0, 0)), 1e-6);
    ExpectTablesReleased();

    ResetModel();
    const SolidPtr none(facade_internal::MeshRunnerRequest(worker, table, objects, status, true, 1,
                                                           false, -1.0, 4, 6, 2, 2, &report));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(report.connectors.bends, 0);
    EXPECT_TRUE(report.joined.empty());
}

// Each check ends the request with null, the progress ended and the edges put back; the
// status word carries the check's bit and the user sees its message.
TEST_F(RunnerAndCavityTest, ChecksStopTheRequestWithTheirBitsAndMessages) {
    // A wall at y = 4, one free end of a short stub 1 away from it.
    const fixtures::SurfacePtr wall = fixtures::MakeSurface(
        {Vec3f(-10, 4, -10), Vec3f(10, 4, -10), Vec3f(0, 4, 10)}, {{0, 1, 2}});
    const struct {
        const char* name;
        std::function<void()> lines;
        bool wall;
        int status;
        const char* message;  // the message box's text, from its start
    } cases[] = {
        {"a curve tighter than its pipe",
         [this] { Curve(Vec3f(0, 0, 0), Vec3f(5, 5, 0), Vec3f(10, 0, 0), 8.0); }, false, 0,
         "The Curvature of curved pipe is to large"},
        {"a short stub against the part",
         [this] {
             Runner(Vec3f(-50, 0, 0), Vec3f(0, 0, 0), 5.0);
             Runner(Vec3f(0, 0, 0), Vec3f(50, 0, 0), 5.0);
             Runner(Vec3f(0, 0, 0), Vec3f(0, 3, 0), 5.0);
         },
         true, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetModel();
        host.view.Clear();
        objects.RemoveAll();
        if (c.wall) objects.Add(wall.get());
        c.lines();
        const std::vector<TopoDS_Shape> edges = Edges();
        EXPECT_EQ(Run(), nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
        if (c.message) {
            EXPECT_EQ(LastMessageBox().rfind(c.message, 0), 0u) << LastMessageBox();
        } else {
            EXPECT_EQ(MessageBoxes(), 0);
        }
        ExpectEdges(edges);
        ExpectTablesReleased();
    }
    objects.RemoveAll();
}

// A pipe of size 0 stops the request with an Open CASCADE error: null, one log line naming the
// stage, the partial solid freed and the model put back.
TEST_F(RunnerAndCavityTest, AGeometryErrorIsCaughtAndTheModelPutBack) {
    Runner(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 0.0);
    Runner(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    const std::vector<TopoDS_Shape> edges = Edges();
    EXPECT_EQ(Run(), nullptr);
    int logged = 0;
    for (const auto& m : host.view.Messages())
        if (m.text.ToUtf8().rfind("Runner and cavity stopped in the ", 0) == 0) {
            ++logged;
            std::cout << m.text.ToUtf8() << "\n";
        }
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
    ExpectEdges(edges);
    ExpectTablesReleased();
}

// A line mirrored three times without the second-mirror flag is refused with its message,
// the progress ended and the model put back.
TEST_F(RunnerAndCavityTest, AThreeFoldMirrorWithoutTheSecondMirrorIsRefused) {
    Runner(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 3.0, 3);
    Runner(Vec3f(0, 0, 0), Vec3f(0, 100, 0));
    const std::vector<TopoDS_Shape> edges = Edges();
    EXPECT_EQ(Run(), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(MessageBoxes(), 1);
    EXPECT_EQ(LastMessageBox(), "second mirror number must be equal to 2 ~ !!");
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
    ExpectEdges(edges);
    ExpectTablesReleased();
}

// A second-mirror line mirrored three times feeding a line mirrored twice: the solid counts 6
// mirror images, the rings take 2 x 3 x 5 = 30 nodes while the heating elements keep the ring
// cut number asked for, and the faces on the mirror planes are flagged cell by cell.
TEST_F(RunnerAndCavityTest, MirroredLinesSetTheMirrorCountAndRaiseTheRingCut) {
    Runner(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 3.0, 3, true);
    Runner(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 3.0, 2);
    Runner(Vec3f(0, 100, 0), Vec3f(100, 100, 0));
    const SolidPtr solid = Run();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(solid->m_MirrorNumber, 6);
    EXPECT_EQ(RequestRingCutNumber, 6);
    ExpectTablesReleased();
    // Used counts are the vectors' lengths.
    EXPECT_EQ(size_t(solid->m_VertexDataVectorCount), solid->m_VertexDataVector->size());
    EXPECT_EQ(size_t(solid->m_PrismCount), solid->m_PrismDataVector->size());
    EXPECT_EQ(size_t(solid->m_TetrahedralCount), solid->m_TetrahedralDataVector->size());
    // The plain line's sections: the nodes on its pipe wall in one plane x = const.
    std::map<long, int> wallNodesAt;
    for (const Vec3f& p : *solid->m_VertexDataVector) {
        if (p.x < 30 || p.x > 70) continue;
        if (std::fabs(std::hypot(p.y - 100, p.z) - 3.0) < 1e-4)
            ++wallNodesAt[std::lround(p.x * 1e4)];
    }
    ASSERT_FALSE(wallNodesAt.empty());
    for (const auto& section : wallNodesAt) EXPECT_EQ(section.second, 30) << section.first;
    const size_t cells = size_t(solid->m_HexahedralCount + solid->m_PrismCount +
                                solid->m_PyramidCount + solid->m_TetrahedralCount);
    EXPECT_EQ(solid->m_MirrorFaceMask.size(), cells);
    EXPECT_GT(std::count_if(solid->m_MirrorFaceMask.begin(), solid->m_MirrorFaceMask.end(),
                            [](uint32_t word) { return word != 0; }),
              0);
}

}  // namespace
}  // namespace geoweave_test
