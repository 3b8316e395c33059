// The pipe-surface request: route objects built on cleaned-up working copies, with the volume
// lines and their edge map left as they were.
#include <TopoDS_Iterator.hxx>
#include <string>
#include <vector>

#include "RouteRequestFixture.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"

namespace geoweave_test {
namespace {

class PipeSurfacesTest : public RouteRequestTest {
protected:
    static std::vector<TopoDS_Shape> Edges() {
        std::vector<TopoDS_Shape> edges;
        for (int i = 1; i <= VolumeLineEdgeMap.Extent(); ++i) edges.push_back(VolumeLineEdgeMap(i));
        return edges;
    }
    static void ExpectSameEdges(const std::vector<TopoDS_Shape>& before) {
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), int(before.size()));
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(VolumeLineEdgeMap(int(i) + 1).IsSame(before[i])) << i;
    }

    HostViewScope host;
};

// Two collinear lines and a bend: the copies merge the collinear pair into one pipe, so the
// route has no joint between them, while the volume lines keep three records and their edges;
// the object's shape is the route reversed, named as a pipe body but with no file.
TEST_F(PipeSurfacesTest, CollinearLinesMergeInTheCopiesOnlyAndTheRouteComesReversed) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(50, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    const std::vector<TopoDS_Shape> before = Edges();
    ASSERT_TRUE(gui.BuildVolumeLinesToPiples_Vexel(objects, PathIn("part7.bea")));
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
    ExpectSameEdges(before);
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 0);
    EXPECT_EQ(ChannelNodeTable.GetSize(), 0);
    EXPECT_TRUE(dir.Entries().empty());
    const CSurfaceData& surface = *objects[0];
    EXPECT_EQ(surface.m_Name.ToUtf8(), dir.Path("Cooling Channel1.step"));
    EXPECT_EQ(surface.m_RouteNumber, 1);
    EXPECT_EQ(surface.m_DomainCode, 1);
    const TopoDS_Shape shape = ObjectShapeTable[surface.m_ShapeIndex];  // the table grows below
    EXPECT_EQ(shape.Orientation(), TopAbs_REVERSED);
    EXPECT_NEAR(EnclosedVolume(shape), kPi * 25 * 200, 0.05 * kPi * 25 * 200);

    // The pipe bodies of the same lines keep the joint and their compound's orientation.
    ASSERT_TRUE(gui.BuildVolumeLinesToPiples(objects, PathIn("part7.bea")));
    ASSERT_EQ(objects.GetSize(), 2);
    const TopoDS_Shape& body = ObjectShapeTable[objects[1]->m_ShapeIndex];
    EXPECT_EQ(body.Orientation(), TopAbs_FORWARD);
    EXPECT_LT(CountOf(shape, TopAbs_FACE), CountOf(body, TopAbs_FACE));
}

// A curve tighter than its pipe: its message, false, the progress view told the request
// ended, no object, and every table as before with the working tables empty.
TEST_F(PipeSurfacesTest, ATightCurveEndsTheRequestWithEveryTableRestored) {
    CRecordingView progress;
    occ.SetFacetorInit(&progress);
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0));
    Curve(Vec3f(0, 0, 0), Vec3f(2, 2, 0), Vec3f(4, 0, 0));
    const std::vector<TopoDS_Shape> before = Edges();
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples_Vexel(objects, PathIn("part7.bea")));
    EXPECT_EQ(progress.Count(hostview::MSG_PROGRESS_END), 1);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_NE(host.view.Messages().back().text.ToUtf8().find("The Curvature of curved pipe"),
              std::string::npos);
    EXPECT_EQ(objects.GetSize(), 0);
    EXPECT_EQ(ObjectShapeTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
    ExpectSameEdges(before);
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 0);
    EXPECT_EQ(ChannelNodeTable.GetSize(), 0);

    ResetVolumeLines();
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples_Vexel(objects, PathIn("part7.bea")));
    EXPECT_EQ(objects.GetSize(), 0);
}

}  // namespace
}  // namespace geoweave_test
