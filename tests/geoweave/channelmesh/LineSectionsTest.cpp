// Line sections and section rings: how many sections a line gets and where, set-back ends,
// lines that define no sections, and the node blocks of full and sector rings.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <ElCLib.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "ChannelSolidFixture.h"
#include "network/internal/NetworkGeometry.h"

namespace geoweave_test {
namespace {

struct Sections {
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> tangents;
    std::vector<double> radii;
};

class LineSectionsTest : public ChannelSolidTest {
protected:
    Sections Runner(int line) {
        Sections s;
        builder.ComputeLineSections(line, s.points, s.tangents, s.radii);
        return s;
    }
    Sections SolidPipe(int line) {
        Sections s;
        builder.ComputeSolidPipeLineSections(line, s.points, s.tangents, s.radii);
        return s;
    }
    /// A node of the given first end size for set-back ends set by hand.
    static int AddNode(double size) {
        ChannelNode node;
        node.MaxSectionSize = size;
        return static_cast<int>(ChannelNodeTable.Add(node));
    }
    static void SetBack(int line, int side, Vec3f at, int node) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
        rec.EndTrimmed[side] = true;
        rec.TrimPoints[side] = at;
        rec.EndNodeIndex[side] = node;
    }
};

TEST_F(LineSectionsTest, SectionsStandAboutSizeRatioMeanRadiiApart) {
    const struct {
        double length, sizeRatio;
        int sections;
    } cases[] = {{100, 1.0, 22}, {100, 4.0, 7}, {3, 1.0, 2}};
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(0, 0, 0), Vec3f(c.length, 0, 0), 5, 5);
        Work();
        double ratio = c.sizeRatio;
        builder.SetSizeRatio(ratio);
        for (const Sections& s : {Runner(0), SolidPipe(0)}) {
            ASSERT_EQ(static_cast<int>(s.points.size()), c.sections) << c.length;
            ASSERT_EQ(s.tangents.size(), s.points.size());
            ASSERT_EQ(s.radii.size(), s.points.size());
            for (int i = 0; i < c.sections; ++i) {
                EXPECT_NEAR(s.points[i].X(), i * c.length / (c.sections - 1), 1e-9) << i;
                EXPECT_NEAR(s.tangents[i].X(), 1.0, 1e-15);
                EXPECT_EQ(s.radii[i], 5.0);
            }
        }
    }
}

TEST_F(LineSectionsTest, SetBackEndsMoveInAndTaperOnlyForTheRunner) {
    // Radii 4 to 8 trimmed by 10 at the start; the start node is no wider than the line.
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 4, 8);
    // Radius 5 trimmed to 90 at the end; the end node has size 12 and moves the end 6 further.
    Line(Vec3f(0, 50, 0), Vec3f(100, 50, 0), 5, 5);
    Work();
    SetBack(0, 0, Vec3f(10, 0, 0), AddNode(4.0));
    SetBack(1, 1, Vec3f(90, 50, 0), AddNode(12.0));

    const Sections tapered = Runner(0), straight = SolidPipe(0);
    EXPECT_NEAR(tapered.points.front().X(), 10.0, 1e-12);
    EXPECT_NEAR(tapered.radii.front(), 4.4, 1e-12);
    EXPECT_NEAR(tapered.radii.back(), 8.0, 1e-12);
    EXPECT_NEAR(straight.points.front().X(), 10.0, 1e-12);
    EXPECT_EQ(straight.radii.front(), 4.0);

    EXPECT_NEAR(Runner(1).points.back().X(), 84.0, 1e-12);
    EXPECT_NEAR(SolidPipe(1).points.back().X(), 90.0, 1e-12);
    // The end node is wider: the runner's radius at the moved end tapers towards the start's.
    EXPECT_EQ(Runner(1).radii.back(), 5.0);
}

TEST_F(LineSectionsTest, AnEndMovedInTapersTowardsTheOtherEndsRadius) {
    // Radii 4 to 8, the end set back to 90 and moved 6 further by its node of size 12: 16 of
    // the 100 from the end, the radius there is 8 + 0.16 (4 - 8); the start keeps 4.
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 4, 8);
    Work();
    SetBack(0, 1, Vec3f(90, 0, 0), AddNode(12.0));
    const Sections s = Runner(0);
    EXPECT_NEAR(s.points.back().X(), 84.0, 1e-12);
    EXPECT_NEAR(s.radii.back(), 7.36, 1e-12);
    EXPECT_NEAR(s.radii.front(), 4.0, 1e-12);
}

TEST_F(LineSectionsTest, LinesWithoutSectionsAreRefusedWithNothingAppended) {
    const struct {
        const char* name;
        void (*spoil)(int wide);
    } cases[] = {
        {"zero-length chord",
         [](int) { WorkingVolumeLineTable[0].EndPoint = WorkingVolumeLineTable[0].StartPoint; }},
        {"set back onto its own end at a wider node",
         [](int wide) {
             WorkingVolumeLineTable[0].EndTrimmed[1] = true;
             WorkingVolumeLineTable[0].TrimPoints[1] = WorkingVolumeLineTable[0].EndPoint;
             WorkingVolumeLineTable[0].EndNodeIndex[1] = wide;
         }},
        {"zero radius", [](int) { WorkingVolumeLineTable[0].SectionSize[0] = 0.0; }},
        {"negative radius", [](int) { WorkingVolumeLineTable[0].SectionSize[1] = -5.0; }},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 5, 5);
        Work();
        c.spoil(AddNode(12.0));
        EXPECT_TRUE(Runner(0).points.empty()) << c.name;
        host.view.Clear();
        EXPECT_EQ(builder.BuildPipePrismsByLine(0), 0) << c.name;
        EXPECT_EQ(Nodes() + Hexahedra() + Prisms(), 0) << c.name;
        ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1) << c.name;
        EXPECT_EQ(host.view.Messages().back().text,
                  CString(L"when create pipe prism, each pipe must have 2 sections at least"));
    }
}

TEST_F(LineSectionsTest, CurvedEndsMovedPastEachOtherGiveNoSections) {
    // An arc of radius 20 over 30 degrees (about 10.5 long) whose two set-back ends meet nodes
    // of size 40: each end moves 20 along the curve, past the other.
    Arc(Vec3f(0, 0, 0), 20, 0, 30, 5);
    Work();
    double first = 0, last = 0;
    network_internal::LineCurve(0, first, last);
    const int wide = AddNode(40.0);
    for (int side = 0; side < 2; ++side) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[0];
        rec.EndTrimmed[side] = true;
        rec.TrimParameters[side] = side == 0 ? first : last;
        rec.EndNodeIndex[side] = wide;
    }
    EXPECT_TRUE(Runner(0).points.empty());
    EXPECT_EQ(SolidPipe(0).points.size(), 4u);
}

TEST_F(LineSectionsTest, RingBlocksFollowTheLayerLayoutFromTheStartReference) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 12), 5, 5);  // S = 4
    PrepareNetwork();
    const Sections s = Runner(0);
    ASSERT_EQ(s.points.size(), 4u);
    const std::vector<Vec3f> nodes =
        builder.BuildSectionRingNodes(s.points, s.tangents, s.radii, 0);
    const int N = 4 * 6 + 1;
    ASSERT_EQ(nodes.size(), 4u * N);
    ASSERT_EQ(Nodes(), 4 * N);
    ExpectCountsInStep();
    const TopoDS_Shape& reference = *WorkingVolumeLineTable[0].SectionStartReference;
    for (int b = 0; b < 4; ++b) {
        const Vec3f* block = &nodes[b * N];
        const Vec3f centre(0, 0, s.points[b].Z());
        EXPECT_EQ(block[24], centre) << b;
        // Node 7: layer 1 at position 1, on position 1's ray at 0.75 of the radius.
        EXPECT_NEAR(block[7].distance(centre), 0.75 * 5.0, 1e-9);
        EXPECT_NEAR((block[7] - centre).cross(block[1] - centre).length(), 0.0, 1e-9);
        // Positions counter-clockwise about +Z, 60 degrees apart, position 0 the nearest to
        // the start reference.
        for (int k = 0; k < 6; ++k) {
            const Vec3f a = block[k] - centre, b1 = block[(k + 1) % 6] - centre;
            EXPECT_NEAR(a.cross(b1).z, 25.0 * std::sin(kDegree * 60), 1e-9) << k;
            BRepExtrema_DistShapeShape d(
                reference, BRepBuilderAPI_MakeVertex(gp_Pnt(block[k].x, block[k].y, block[k].z)));
            if (k == 0) {
                EXPECT_NEAR(d.Value(), 0.0, 1e-6) << b;
            } else {
                EXPECT_GT(d.Value(), 1.0) << b << k;
            }
        }
    }
    const std::vector<int>& startIds = *WorkingVolumeLineTable[0].EndRingNodeIds[0];
    const std::vector<int>& endIds = *WorkingVolumeLineTable[0].EndRingNodeIds[1];
    ASSERT_EQ(startIds.size(), 25u);
    ASSERT_EQ(endIds.size(), 25u);
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(startIds[k], k);
        EXPECT_EQ(endIds[k], 3 * N + k);
    }
}

TEST_F(LineSectionsTest, WithoutReferenceRingsStartAtTheCirclesFirstPoint) {
    Line(Vec3f(1, 2, 3), Vec3f(31, 42, 3), 5, 5);
    Work();
    const Sections s = Runner(0);
    const std::vector<Vec3f> nodes =
        builder.BuildSolidPipeSectionRingNodes(s.points, s.tangents, s.radii, 0);
    const gp_Pnt first =
        ElCLib::Value(0.0, gp_Circ(gp_Ax2(s.points[0], gp_Dir(s.tangents[0])), 5.0));
    EXPECT_LT(gp_Pnt(nodes[0].x, nodes[0].y, nodes[0].z).Distance(first), 1e-9);
    // The solid-pipe builder leaves the section-node lists alone.
    EXPECT_FALSE(WorkingVolumeLineTable[0].EndRingNodeIds[0]);
}

TEST_F(LineSectionsTest, SectorRingsStandAtTheirAngles) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 8), 5, 5);  // S = 3
    PrepareNetwork();
    WorkingVolumeLineTable[0].SectionPointAngles = {0.0, 45.0, 90.0};
    const Sections s = Runner(0);
    const std::vector<Vec3f> nodes = builder.BuildSectorRingNodes(s.points, s.tangents, s.radii, 0);
    const int N = 3 * 4 + 1;
    ASSERT_EQ(nodes.size(), s.points.size() * N);
    ASSERT_EQ(WorkingVolumeLineTable[0].EndRingNodeIds[1]->size(), static_cast<size_t>(N));
    EXPECT_EQ(WorkingVolumeLineTable[0].EndRingNodeIds[1]->front(),
              static_cast<int>(s.points.size() - 1) * N);
    for (int j = 0; j < 4; ++j) {
        const Vec3f a = nodes[j * 3], b = nodes[j * 3 + 1], c = nodes[j * 3 + 2];
        EXPECT_NEAR(network_internal::ToVec(a).Angle(network_internal::ToVec(b)), kDegree * 45,
                    1e-9);
        EXPECT_NEAR(network_internal::ToVec(a).Angle(network_internal::ToVec(c)), kDegree * 90,
                    1e-9);
        EXPECT_GT(a.cross(b).z, 0.0) << "counter-clockwise about the tangent";
    }
    EXPECT_EQ(nodes[12], Vec3f(0, 0, 0));
}

}  // namespace
}  // namespace geoweave_test
