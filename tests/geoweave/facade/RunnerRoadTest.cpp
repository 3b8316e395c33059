// The runner road: hexahedral rings and cell-built connectors in one solid of positive cells,
// plain bends welded, and the model's tables as they were afterwards.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RouteRequestFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/HostViewScope.h"
#include "common/VolumeMeshCheck.h"
#include "facade/internal/RunnerRoad.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

class RunnerRoadTest : public RouteRequestTest {
protected:
    SolidPtr Run() {
        return SolidPtr(
            facade_internal::MeshRunnerRoad(facade_internal::RunnerRoadSettings(), report));
    }
    /// The working tables empty, the solid handed out, the edges as many as the lines.
    static void ExpectTablesReleased(int lines) {
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), lines);
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 0);
        EXPECT_EQ(ChannelNodeTable.GetSize(), 0);
        EXPECT_EQ(SolidMeshUnderConstruction, nullptr);
    }

    HostViewScope host;
    facade_internal::RunnerRoadReport report;
};

// Whether some free face of the solid has a node within 1e-9 of `p`.
bool FreeFaceTouches(const CSolidDataNew& solid, const volumecheck::Result& r, const Vec3f& p) {
    for (const std::vector<int>& face : r.freeFaces)
        for (int node : face)
            if ((*solid.m_VertexDataVector)[node].distance(p) < 1e-9) return true;
    return false;
}

// A right-angle bend gets the bend connector; a turn of a few degrees between pipes of one
// size is a plain bend, whose two end discs are welded into one. Either way the solid's cells
// are positive after the hexahedra are flipped, the skin closed and no gap reported; at a
// welded bend the discs' centre is inside the solid, not on a cap.
TEST_F(RunnerRoadTest, BendsGetConnectorsAndPlainBendsAreWelded) {
    const auto turned = [](double degrees) {
        return Vec3f(100, 50 * std::tan(degrees * 3.141592653589793 / 180), 0);
    };
    const struct {
        const char* name;
        Vec3f corner, end;
        int bendsBuilt;
        bool plainBend;
    } cases[] = {
        {"right angle", Vec3f(50, 0, 0), Vec3f(50, 50, 0), 1, false},
        {"5 degrees", Vec3f(50, 0, 0), turned(5), 0, true},
        {"8 degrees", Vec3f(50, 0, 0), turned(8), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetModel();
        Line(Vec3f(0, 0, 0), c.corner);
        Line(c.corner, c.end);
        const SolidPtr solid = Run();
        ASSERT_NE(solid, nullptr);
        ExpectTablesReleased(2);
        EXPECT_GT(solid->m_HexahedralDataVector->size(), 0u);
        const volumecheck::Result r = volumecheck::Check(solid.get());
        EXPECT_TRUE(r.ok()) << r.fault;
        EXPECT_EQ(report.connectors.bends, c.bendsBuilt);
        EXPECT_EQ(report.connectors.bendsBuilt, c.bendsBuilt);
        EXPECT_EQ(report.connectors.junctions, 0);
        EXPECT_EQ(report.connectors.plainBends.size(), c.plainBend ? 1u : 0u);
        EXPECT_TRUE(report.gaps.empty());
        if (c.plainBend) {
            EXPECT_FALSE(FreeFaceTouches(*solid, r, c.corner));
        }
    }
}

// A junction the first variant cannot build is a gap that says why: here its core, which the
// tetrahedral mesher refuses.
TEST_F(RunnerRoadTest, AJunctionWithoutCellsIsAGapThatSaysWhy) {
    const channelmesh_internal::ConnectorTetMesherScope refusing(
        [](CSurfaceData*, double, bool) -> CSolidDataNew* { return nullptr; });
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(50, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(50, 0, 0), Vec3f(50, 50, 0));
    const SolidPtr solid = Run();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(report.connectors.junctions, 1);
    EXPECT_EQ(report.connectors.junctionsBuilt, 0);
    ASSERT_EQ(report.gaps.size(), 1u);
    EXPECT_EQ(report.gaps[0].position.distance(Vec3f(50, 0, 0)), 0.0);
    EXPECT_EQ(report.gaps[0].why,
              "the junction connector (first variant) made no cells (the tetrahedral mesher "
              "refused its core)");
}

TEST_F(RunnerRoadTest, NoLinesGiveNull) {
    EXPECT_EQ(Run(), nullptr);
    ExpectTablesReleased(0);
    EXPECT_TRUE(report.gaps.empty());
}

}  // namespace
}  // namespace geoweave_test
