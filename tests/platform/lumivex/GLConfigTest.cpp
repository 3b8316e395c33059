#include <gtest/gtest.h>

#include "common/OffscreenGL.h"
#include "lumivex/GLConfig.h"

namespace {

TEST(GLConfigTest, RotateAndTranslateTurnsTheModelFirstThenMovesIt) {
    testgl::OffscreenGL gl(8, 8);
    ASSERT_TRUE(gl.IsCurrent());
    GLConfig view;
    // A quarter turn about z: x -> y, y -> -x.
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::copy(turn, turn + 9, view.m_Rotation);
    view.m_Translation[0] = 1, view.m_Translation[1] = 2, view.m_Translation[2] = 3;
    view.m_ViewWidth = 640, view.m_ViewHeight = 480;
    EXPECT_EQ(view.Width(), 640);
    EXPECT_EQ(view.Height(), 480);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.RotateAndTranslate();
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // The point (1, 0, 0) goes to (0, 1, 0), then to (1, 3, 3).
    const double p[4] = {1, 0, 0, 1};
    double q[3] = {};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) q[row] += m[col * 4 + row] * p[col];
    EXPECT_NEAR(q[0], 1, 1e-12);
    EXPECT_NEAR(q[1], 3, 1e-12);
    EXPECT_NEAR(q[2], 3, 1e-12);
}

}  // namespace
