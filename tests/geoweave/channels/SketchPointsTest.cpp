// Points of arcs and ellipses given by a local axis system (imported sketch data).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/HostViewScope.h"
#include "geoweave/IGES_GUI.h"
#include "hostview/HostMessages.h"

namespace {

// A plain aggregate, so the case tables can use brace lists and P{} starts at zero.
struct P {
    double x, y, z;
};

// The log lines the host view received.
std::vector<std::string> LogLines(const CRecordingView& view) {
    std::vector<std::string> lines;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_LOG_LINE) lines.push_back(m.text.ToUtf8());
    return lines;
}

void ExpectNear(const P& a, const P& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

}  // namespace

// With Y = N x X, the point at angle t is origin + r (cos t X + sin t Y), where X and N are unit
// vectors. From 0 to a quarter turn at radius 2, the ends are therefore origin + 2X and origin +
// 2Y.
TEST(SketchPoints, ArcEndsInTheLocalSystem) {
    const double r = 2.0, quarter = M_PI / 2;
    // In the second case, X = (1, 0, 1) loses its part along N and becomes (1, 0, 0). In the last,
    // N = (1, 0, 0) and X = (0, 1, 0) give Y = (0, 0, 1), so the arc ends at (1, 2, 3 + 2).
    const struct {
        const char* what;
        P origin, x, ignored, n;
        P start, end;
    } cases[] = {
        {"standard system", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}},
        {"only X across N counts",
         {0, 0, 0},
         {1, 0, 1},
         {5, -3, 9},
         {0, 0, 1},
         {2, 0, 0},
         {0, 2, 0}},
        {"flipped normal", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}, {2, 0, 0}, {0, -2, 0}},
        {"moved and unnormalised",
         {1, 2, 3},
         {0, 3, 0},
         {0, 0, 0},
         {5, 0, 0},
         {1, 4, 3},
         {1, 2, 5}},
    };
    IGES_GUI gui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        P s{}, e{};
        // The second direction goes in as given, and the expected points show that it has no
        // influence.
        gui.TranslateArcPt_ProE(c.origin.x, c.origin.y, c.origin.z, c.x.x, c.x.y, c.x.z,
                                c.ignored.x, c.ignored.y, c.ignored.z, c.n.x, c.n.y, c.n.z, r, 0.0,
                                quarter, s.x, s.y, s.z, e.x, e.y, e.z);
        ExpectNear(s, c.start);
        ExpectNear(e, c.end);
    }
}

// The axis outputs are points at the ends of the half axes, here 4 along X and 2 along N x X.
TEST(SketchPoints, EllipseAxesAndPolarAngles) {
    IGES_GUI gui;
    P major{}, minor{}, s{}, e{};
    gui.TranslateEllipsePt_ProE(0, 0, 0, 1, 0, 0, 0, 0, 1, 4, 2, M_PI / 4, M_PI / 2, major.x,
                                major.y, major.z, minor.x, minor.y, minor.z, s.x, s.y, s.z, e.x,
                                e.y, e.z);
    ExpectNear(major, {4, 0, 0});
    ExpectNear(minor, {0, 2, 0});
    // At a quarter turn the polar and the parametric angle agree, so the end is the minor axis
    // point.
    ExpectNear(e, {0, 2, 0});
    // Polar angle pi/4: on the diagonal at 4 * 2 / sqrt(4 * 0.5 + 16 * 0.5) = 2.5298.
    EXPECT_NEAR(std::hypot(s.x, s.y), 8.0 / std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(std::hypot(s.x, s.y), 2.5298, 1e-4);
    // Equal coordinates show that the angle is polar. Taken as the ellipse parameter, pi/4 would
    // give (2.828, 1.414), at distance 3.162.
    EXPECT_NEAR(s.x, s.y, 1e-12);
    EXPECT_EQ(s.z, 0.0);
}

TEST(SketchPoints, BadDirectionsLeaveTheOutputsAndLogOneLine) {
    // In the parallel case X is not zero, but nothing of it remains across the normal, so no axis
    // system can be formed.
    const struct {
        const char* what;
        P x, n;
        const char* logged;
    } cases[] = {
        {"zero normal", {1, 0, 0}, {0, 0, 0}, "normal is zero"},
        {"zero reference", {0, 0, 0}, {0, 0, 1}, "reference direction is zero"},
        {"parallel", {0, 0, 3}, {0, 0, 1}, "parallel to the normal"},
    };
    IGES_GUI gui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each case keeps earlier log lines out of the count.
        HostViewScope host;
        double out[12];
        // Distinct values from 100 to 111 reveal any write to an output, even one that merely
        // swaps two of them.
        for (int i = 0; i < 12; ++i) out[i] = 100 + i;
        // The arc call is given the first six values, the ellipse call all twelve.
        EXPECT_NO_THROW(gui.TranslateArcPt_ProE(0, 0, 0, c.x.x, c.x.y, c.x.z, 0, 0, 0, c.n.x, c.n.y,
                                                c.n.z, 2, 0, 1, out[0], out[1], out[2], out[3],
                                                out[4], out[5]));
        EXPECT_NO_THROW(gui.TranslateEllipsePt_ProE(
            0, 0, 0, c.x.x, c.x.y, c.x.z, c.n.x, c.n.y, c.n.z, 4, 2, 0, 1, out[0], out[1], out[2],
            out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11]));
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], 100 + i);
        const std::vector<std::string> lines = LogLines(host.view);
        // Stops the test here if a line is missing, since both entries are indexed next.
        ASSERT_EQ(lines.size(), 2u);  // one per call
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(c.logged), std::string::npos) << lines[1];
    }
}
