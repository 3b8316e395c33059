#include <gtest/gtest.h>

#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "lumivex/BEALineData.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

using Surfaces = CArray<CSurfaceData*, CSurfaceData*>;

// A beam element between two points with end sizes of 5 mm (attach threshold 0.5 on the
// squared distance), of the given kind and polyline.
void AddBeam(CBEALineData& lines, Vec3f a, Vec3f b, int kind = 0,
             std::vector<Vec3f> polyline = {}) {
    BEASUBDATA e;
    e.AllocateSizes(1);
    *e.m_StartSize = *e.m_EndSize = 5.0;
    e.m_ElementKind = static_cast<int8_t>(kind);
    e.m_PolylinePoints = std::move(polyline);
    lines.Addelement(a, b, e);
}

// A runner from just above the top of the unit cube at the origin to just above the top of
// the cube at (3, 0, 0): both free ends 0.2 from a face.
void BridgeRunner(CBEALineData& lines) {
    AddBeam(lines, {0.5, 0.5, 1.2}, {0.5, 0.5, 2});
    AddBeam(lines, {0.5, 0.5, 2}, {3.5, 0.5, 2});
    AddBeam(lines, {3.5, 0.5, 2}, {3.5, 0.5, 1.2});
}

// A second runner group attached under the origin cube whose last element, a polyline, dips
// into that cube and comes out again.
void DippingRunner(CBEALineData& lines, int kind) {
    AddBeam(lines, {0.5, 0.5, -0.2}, {0.5, 0.5, -1});
    AddBeam(lines, {0.5, 0.5, -1}, {0.6, 0.5, -1.5}, kind,
            {{0.5, 0.5, -1}, {0.5, 0.5, 0.5}, {0.6, 0.5, -1.5}});
}

struct Scene {
    SurfacePtr a = Related(CubeAt(0, 0, 0));
    SurfacePtr b = Related(CubeAt(3, 0, 0));
    Surfaces surfaces;
    explicit Scene(bool both) {
        surfaces.Add(a.get());
        if (both) surfaces.Add(b.get());
    }
};

}  // namespace

TEST(FlowDomainBeams, RunnerGroupsJoinCavitiesAndFreeEndsMustTouchThem) {
    struct Case {
        const char* name;
        bool bothCubes;
        void (*lines)(CBEALineData&);
        bool expected;
        int groups;  ///< flow groups counted after the check
    };
    const Case cases[] = {
        {"a runner joins two apart cavities", true, BridgeRunner, true, 1},
        {"a free end beyond the threshold", false,
         [](CBEALineData& l) {
             AddBeam(l, {0.5, 0.5, 1.9}, {0.5, 0.5, 3});
         },
         false, 0},
        {"a free end within it", false,
         [](CBEALineData& l) {
             AddBeam(l, {0.5, 0.5, 1.2}, {0.5, 0.5, 3});
         },
         true, 1},
        {"two cavities, one reached by no runner", true,
         [](CBEALineData& l) {
             AddBeam(l, {0.5, 0.5, 1.2}, {0.5, 0.5, 3});
         },
         false, 2},
        {"a crossing polyline with one cavity", false, [](CBEALineData& l) { DippingRunner(l, 7); },
         true, 1},
        {"a crossing polyline with two cavities", true,
         [](CBEALineData& l) {
             BridgeRunner(l);
             DippingRunner(l, 7);
         },
         false, 0},
        {"the same path not a polyline element", true,
         [](CBEALineData& l) {
             BridgeRunner(l);
             DippingRunner(l, 0);
         },
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.bothCubes);
        CBEALineData lines;
        c.lines(lines);
        EXPECT_EQ(m_DataSurfaceTool.CheckSurfaceConnect_ForFlowDomain(scene.surfaces, lines),
                  c.expected);
        if (c.groups > 0) {
            EXPECT_EQ(
                m_DataSurfaceTool.GetMeshRunnerGrpNum_ForFlowDomain(scene.surfaces, lines, 0.1),
                c.groups);
        }
        EXPECT_EQ(CheckRelations(scene.a.get()), "");
    }
}

TEST(FlowDomainBeams, TheCheckRecordsAttachedEndsOnTheLines) {
    Scene scene(true);
    CBEALineData lines;
    BridgeRunner(lines);
    AddBeam(lines, {8, 8, 8}, {9, 9, 9});  // a runner group far from everything
    for (int run = 0; run < 2; ++run) {    // a second check replaces the first one's record
        EXPECT_FALSE(m_DataSurfaceTool.CheckSurfaceConnect_ForFlowDomain(scene.surfaces, lines));
        ASSERT_EQ(lines.m_NodeFaceArray.size(), 6u);
        ASSERT_EQ(lines.m_SurfaceFlagArray.GetSize(), 6);
        const std::vector<uint8_t> flags{1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(lines.m_SurfaceFlagArray[i], flags[i]) << i;
            EXPECT_EQ(lines.m_NodeFaceArray[i] != nullptr, flags[i] == 1) << i;
        }
        EXPECT_TRUE(g_hash_table_contains(scene.a->m_FaceTable, lines.m_NodeFaceArray[0]));
        EXPECT_TRUE(g_hash_table_contains(scene.b->m_FaceTable, lines.m_NodeFaceArray[3]));
    }
    // The cavities form one group (the far runner touches none); the count needs the record
    // of the lines' own points.
    EXPECT_EQ(m_DataSurfaceTool.GetMeshRunnerGrpNum_ForFlowDomain(scene.surfaces, lines, 0.1), 1);
    lines.m_NodeFaceArray.pop_back();
    EXPECT_EQ(m_DataSurfaceTool.GetMeshRunnerGrpNum_ForFlowDomain(scene.surfaces, lines, 0.1), 0);
    lines.clearall();
    EXPECT_TRUE(lines.m_NodeFaceArray.empty());
    EXPECT_EQ(m_DataSurfaceTool.GetMeshRunnerGrpNum_ForFlowDomain(scene.surfaces, lines, 0.1), 0);
}

TEST(FlowDomainBeams, LinesWithoutElementsDeferToTheCheckWithoutLines) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        Scene scene(both);
        CBEALineData lines;
        EXPECT_EQ(m_DataSurfaceTool.CheckSurfaceConnect_ForFlowDomain(scene.surfaces, lines),
                  m_DataSurfaceTool.CheckSurfaceConnect_ForFlowDomain(scene.surfaces));
        EXPECT_EQ(m_DataSurfaceTool.CheckSurfaceConnect_ForFlowDomain(scene.surfaces, lines),
                  !both);
    }
}
