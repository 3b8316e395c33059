// The curvature check and the joining of smoothly continuing curved pairs.
#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

TEST_F(NetworkTest, CurvatureCheckComparesTheBendWithTheSection) {
    struct Case {
        double radius;
        bool fails;
    };
    for (const Case& c : {Case{20, false}, Case{8, true}}) {
        ResetVolumeLines();
        Line(Vec3f(0, -100, 0), Vec3f(50, -100, 0));
        Arc(Vec3f(), c.radius, 0, 120);
        Work();
        const int before = host.view.Count(CRecordingView::kMessageBox);
        EXPECT_EQ(builder.CheckCurvedPipeCurvature(), c.fails) << c.radius;
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox) - before, c.fails ? 1 : 0);
        if (c.fails) {
            EXPECT_EQ(
                host.view.Messages().back().text,
                CString(L"The Curvature of curved pipe is to large\n maxCurvature = 0.125000"));
        }
    }
}

TEST_F(NetworkTest, ACurvedLineWithoutCurvaturePasses) {
    // A curved line whose curve is straight: no centre of curvature, nothing to fold.
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Work();
    WorkingVolumeLineTable[0].LineType = 2;
    EXPECT_FALSE(builder.CheckCurvedPipeCurvature());
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// Arc A arrives at the origin along +X; arc B leaves it turned by `turn` degrees, so their
// outward tangents make 180 - turn degrees.
class CurvedPairTest : public NetworkTest {
protected:
    void Pair(double turn, double sizeB = 10.0) {
        Arc(Vec3f(0, 100, 0), 100, -150, -90);
        farA = OnCircle(Vec3f(0, 100, 0), 100, -150);
        // B's centre lies to the left of its tangent (cos turn, sin turn) at the origin.
        const Vec3f c(-100 * std::sin(turn * kDegree), 100 * std::cos(turn * kDegree), 0);
        const double at = turn - 90.0;
        Arc(c, 100, at, at + 60, sizeB);
        farB = OnCircle(c, 100, at + 60);
        Work();
    }
    Vec3f farA, farB;
};

TEST_F(CurvedPairTest, PairsJoinAt175DegreesButNotAt165) {
    struct Case {
        double turn, sizeB;
        int lines;
    };
    for (const Case& c : {Case{5, 10.0, 1}, Case{15, 10.0, 2}, Case{5, 10.0000001, 2}}) {
        ResetVolumeLines();
        Pair(c.turn, c.sizeB);
        builder.MergeCurvedLinePairs();
        ExpectPaired();
        ASSERT_EQ(WorkingVolumeLineTable.GetSize(), c.lines) << c.turn;
        if (c.lines == 1) {
            EXPECT_LT(WorkingVolumeLineTable[0].StartPoint.distance(farA), 1e-6);
            EXPECT_LT(WorkingVolumeLineTable[0].EndPoint.distance(farB), 1e-6);
        }
    }
}

TEST_F(NetworkTest, AChainOfArcsJoinsIntoOneLine) {
    // Three arcs of one circle, end to end, and a straight line that never joins.
    Arc(Vec3f(), 100, 0, 40);
    Arc(Vec3f(), 100, 40, 80);
    Arc(Vec3f(), 100, 80, 120);
    Line(OnCircle(Vec3f(), 100, 120), Vec3f(-200, 200, 0));
    Work();
    builder.MergeCurvedLinePairs();
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 2);
    EXPECT_NE(WorkingVolumeLineTable[0].LineType, 0);
    EXPECT_EQ(WorkingVolumeLineTable[1].LineType, 0);
    // The joined line still runs on the circle.
    EXPECT_NEAR(WorkingVolumeLineTable[0].MiddlePoint.distance(Vec3f()), 100.0, 0.01);
}

}  // namespace
}  // namespace geoweave_test
