#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/OffscreenGL.h"
#include "hostview/TextFont.h"

namespace {

TEST(TextFontTest, PrintableCharactersGetListsThatDrawTheirGlyph) {
    testgl::OffscreenGL gl(32, 16);
    ASSERT_TRUE(gl.IsCurrent());
    ASSERT_EQ(hostview::MakeTextFontLists(), 95);
    EXPECT_FALSE(glIsList(hostview::kTextFontListBase + 31));
    EXPECT_FALSE(glIsList(hostview::kTextFontListBase + 127));
    // "I" then "-": the I's stem fills the middle column, the dash one row; a space nothing.
    struct Case {
        char c;
        int lit;  // pixels drawn
    };
    for (const Case& k : {Case{'I', 7 + 2 + 2}, Case{'-', 5}, Case{' ', 0}, Case{'.', 4}}) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3ub(255, 255, 255);
        glRasterPos2i(4, 4);
        glCallList(hostview::kTextFontListBase + static_cast<unsigned>(k.c));
        std::vector<GLubyte> red(32 * 16);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 32, 16, GL_RED, GL_UNSIGNED_BYTE, red.data());
        EXPECT_EQ(std::count(red.begin(), red.end(), 255), k.lit) << k.c;
        GLint position[4];
        glGetIntegerv(GL_CURRENT_RASTER_POSITION, position);
        EXPECT_EQ(position[0], 4 + hostview::kTextFontAdvance) << k.c;
    }
}

}  // namespace
