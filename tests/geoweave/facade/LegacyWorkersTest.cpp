// The drawing, print and query methods of the earlier per-object meshing path: the tables they
// hand out, fresh array per thickness call, and indices outside the 400 slots.
#include <memory>

#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/facade/ModelFixture.h"
#include "lumivex/GLConfig.h"

namespace {

using geoweave_test::ModelTest;

class LegacyWorkers : public ModelTest {
protected:
    IGES_GUI gui;
};

TEST_F(LegacyWorkers, TablesAreHandedOutAsNothingFillsThem) {
    EXPECT_EQ(gui.GetVolumnLineTriangleNum(0), -1);
    EXPECT_EQ(gui.GetVolumnLineVertexNum(399), -1);
    EXPECT_EQ(gui.GetVolumnLinePoiontData(7), nullptr);
    EXPECT_EQ(gui.GetVolumnLineTriangleToPtData(7), nullptr);
    EXPECT_EQ(gui.GetVolumnLineTotalRoutes(), 0);
    VolumeLineRouteCount = 3;
    EXPECT_EQ(gui.GetVolumnLineTotalRoutes(), 3);
    VolumeLineRouteCount = 0;

    double*** points = gui.GetFacetorPointData();
    int*** triangles = gui.GetFacetorTriangleToPtData();
    int* pointCounts = gui.GetFacetorPointNum();
    int* triangleCounts = gui.GetFacetorTriangleNum();
    ASSERT_EQ(points, LegacyMeshResultArrays.Points);
    ASSERT_EQ(triangleCounts, LegacyMeshResultArrays.TriangleCount);
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(points[i], nullptr);
        EXPECT_EQ(triangles[i], nullptr);
        EXPECT_EQ(pointCounts[i], 0);
        EXPECT_EQ(triangleCounts[i], 0);
    }
    EXPECT_FALSE(gui.GetMultiDoSurf(5));
    EXPECT_FALSE(gui.GetMultiObjectExistMold());
    gui.SetMultiObjectShow(3, true);
    EXPECT_TRUE(gui.GetMultiObjectShow(3));
    gui.SetMultiObjectShow(3, false);
    EXPECT_FALSE(gui.GetMultiObjectShow(3));
}

TEST_F(LegacyWorkers, IndicesOutsideTheSlotsAnswerAsAFreeSlot) {
    // Counts that a read outside the tables would find: the neighbouring entries are set, so
    // a getter that does not check its index answers with them (or ASan reports the read).
    LegacyMeshResultArrays.PointCount[0] = LegacyMeshResultArrays.PointCount[399] = 5;
    LegacyMeshResultArrays.TriangleCount[0] = LegacyMeshResultArrays.TriangleCount[399] = 5;
    for (int bad : {-1, 400, -100000, 100000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(gui.GetFacetorPointNum(bad), 0);
        EXPECT_EQ(gui.GetFacetorTriangleNum(bad), 0);
        EXPECT_EQ(gui.GetFacetorQuadrangleNum(bad), 0);
        EXPECT_EQ(gui.GetVolumnLinePoiontData(bad), nullptr);
        EXPECT_EQ(gui.GetVolumnLineTriangleToPtData(bad), nullptr);
        EXPECT_EQ(gui.GetVolumnLineTriangleNum(bad), -1);
        EXPECT_EQ(gui.GetVolumnLineVertexNum(bad), -1);
        std::unique_ptr<double[]> thickness(gui.GetTriangleThickness(bad));
        EXPECT_NE(thickness, nullptr);
    }
    LegacyMeshResultArrays.PointCount[0] = LegacyMeshResultArrays.PointCount[399] = 0;
    LegacyMeshResultArrays.TriangleCount[0] = LegacyMeshResultArrays.TriangleCount[399] = 0;
}

TEST_F(LegacyWorkers, ThicknessIsANewEmptyArrayAndTheOtherMethodsChangeNothing) {
    std::unique_ptr<double[]> a(gui.GetTriangleThickness(2));
    std::unique_ptr<double[]> b(gui.GetTriangleThickness(2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());

    CString path = L"/nonexistent/runner.bea";
    EXPECT_FALSE(gui.SaveBEA_ForVolumeRunner(path));
    EXPECT_EQ(path, L"/nonexistent/runner.bea");

    GLConfig view;
    unsigned char pixels[16];
    for (unsigned char& p : pixels) p = 0xAB;
    double d[6] = {1, 2, 3, 4, 5, 6};
    gui.PrintPaper_GetRBGInformation(0, 0, 2, 2, 2, 2, pixels, view, 0, d[0], d[1], d[2], d[3],
                                     d[4], d[5]);
    for (unsigned char p : pixels) EXPECT_EQ(p, 0xAB);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i], i + 1);
    gui.DrawObject_PrintPaper();
    gui.DrawSelectObject_ForHalyard(view, 9);
    gui.DrawSelectTriangle_ForHalyard_ForFixTriangle(view, 1);
    gui.OnAssignThickness(2.0);
    gui.MeshVolumnLine();
    gui.SetCountConnectSurface();
    gui.SetRunnerFlag(true);
    gui.SetTestTimes();
    gui.SetTriangleType(2);
    gui.SetVolumnLinesShowTimes();
    gui.UnDoRunnerFuseObject();
    EXPECT_EQ(LegacyLastSlot, -1);
    EXPECT_EQ(gui.GetFacetorTriangleNum(0), 0);
    EXPECT_EQ(gui.GetVolumnLineVertexNum(0), -1);
}

}  // namespace
