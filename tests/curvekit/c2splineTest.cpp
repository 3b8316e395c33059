#include <GL/gl.h>
#include <gtest/gtest.h>

#include "CurveOracles.h"
#include "GlFeedback.h"
#include "curvekit/c2spline.h"
#include "mfc/Exceptions.h"

using namespace curvetest;

namespace {
constexpr double kTol = 1e-4;
// Joint conditions are solved from float samples: a looser tolerance, still far below the
// jumps a kink would show.
constexpr double kJointTol = 5e-3;

using C2SplineDraw = GlDrawTest;
}  // namespace

TEST_F(C2SplineDraw, DrawsTheQuadraticSplineWithAMarkerAtEachJoint) {
    for (int n : {3, 4, 5, 8}) {
        SCOPED_TRACE(n);
        const std::vector<Point_3D> polygon = RandomPolygon(n, 500u + n);
        c2spline curve;
        Fill(curve.ctrlpts, polygon);
        const auto drawn = Capture([&] { curve.Draw(); });
        // n - 2 pieces; before each piece but the last, a marker at the joint it ends on.
        const int spans = n - 2;
        ExpectedDrawing expected;
        for (int i = 0; i < spans; ++i) {
            if (i + 1 < spans)
                expected.Points({BasisSumPoint(polygon, 2, (i + 1.0) / spans)}, kGreen);
            expected.Strip(SplinePieceSamples(polygon, 2, i), kWhite);
        }
        EXPECT_TRUE(Matches(drawn, expected, kTol));
        EXPECT_EQ(PointsOf(drawn).size(), size_t(n - 3 > 0 ? n - 3 : 0));
        EXPECT_EQ(PointSize(), n > 3 ? 1.0f : 7.0f);
    }
}

TEST_F(C2SplineDraw, JointsAreMidpointsAndThePiecesJoinWithMatchingTangents) {
    const std::vector<Point_3D> polygon = ZigZag(7);
    c2spline curve;
    Fill(curve.ctrlpts, polygon);
    const auto drawn = Capture([&] { curve.Draw(); });
    const auto strips = Strips(drawn);
    const auto markers = PointsOf(drawn);
    ASSERT_EQ(strips.size(), 5u);
    ASSERT_EQ(markers.size(), 4u);
    const auto pieces = PiecesFromStrips(strips, 2);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_TRUE(Near(pieces.front()[0], polygon.front(), kTol));
    EXPECT_TRUE(Near(pieces.back()[2], polygon.back(), kJointTol));
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const Point_3D mid =
            P((polygon[i + 1].x + polygon[i + 2].x) / 2, (polygon[i + 1].y + polygon[i + 2].y) / 2,
              (polygon[i + 1].z + polygon[i + 2].z) / 2);
        EXPECT_TRUE(Near(markers[i], mid, kTol));
        EXPECT_TRUE(Near(pieces[i + 1][0], mid, kTol));
        EXPECT_TRUE(JoinSmoothly(pieces[i], pieces[i + 1], 1, kJointTol));
    }
}

TEST_F(C2SplineDraw, NoPointsDrawNothingAndOneOrTwoAreAnInvalidArgument) {
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        c2spline curve;
        Fill(curve.ctrlpts, ZigZag(n));
        // Caught inside the capture, so that the feedback pass ends and shows what was drawn.
        bool invalid = false;
        const std::vector<Drawn> drawn = Capture([&] {
            try {
                curve.Draw();
            } catch (const CInvalidArgException&) {
                invalid = true;
            }
        });
        EXPECT_EQ(invalid, n > 0);
        EXPECT_TRUE(drawn.empty());
        EXPECT_TRUE(StateUntouched());
        EXPECT_EQ(curve.ctrlpts.GetSize(), n);
    }
}

TEST_F(C2SplineDraw, PieceStopsBeforeItsEndPoint) {
    c2spline curve;
    std::vector<Point_3D> piece = {P(0, 0, 0), P(10, 20, 0), P(20, 0, 5)};
    const auto drawn = Capture([&] { curve.drawpiececurve(piece.data(), 3); });
    std::vector<Point_3D> samples;
    for (int j = 0; j < 1000; ++j) samples.push_back(BernsteinPoint(piece, j / 1000.0));
    EXPECT_TRUE(Matches(drawn, ExpectedDrawing().Strip(samples, kWhite), kTol));
    EXPECT_TRUE(Capture([&] { curve.drawpiececurve(nullptr, 3); }).empty());
    EXPECT_TRUE(Capture([&] { curve.drawpiececurve(piece.data(), 0); }).empty());
}
