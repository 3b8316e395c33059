#include <gtest/gtest.h>

#include <string>

#include "DisplayFixture.h"
#include "display/internal/PickFrame.h"

namespace geoweave_test {
namespace {

using display_internal::CodesInPicture;
using display_internal::DecodeColourCode;
using display_internal::EncodeColourCode;

// Two boxes stacked along the view: the front one (z 20 to 30) over the middle, the back one
// (z -10 to 0) wider, so that it shows around the front one.
class PickTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        back = AddBox(8, 8, -10, 56, 56, 0, -1);
        front = AddBox(16, 16, 20, 48, 48, 30, -2);
        frontTop = FaceKeyAtZ(front, 30), frontBottom = FaceKeyAtZ(front, 20);
        backTop = FaceKeyAtZ(back, 0), backBottom = FaceKeyAtZ(back, -10);
        ASSERT_TRUE(frontTop && frontBottom && backTop && backBottom);
    }

    // A release after pressing at `press` with the band's current point at `current`.
    void Pick(CPoint press, CPoint current, unsigned int flags, bool pickThrough) {
        view.m_RubberStart = press;
        view.m_RubberEnd = current;
        COCCGeometry().PickFaces(objects, view, flags, pickThrough);
    }

    CSurfaceData* back = nullptr;
    CSurfaceData* front = nullptr;
    int frontTop = 0, frontBottom = 0, backTop = 0, backBottom = 0;
};

TEST_F(PickTest, ClicksAndRectanglesSelectWhatTheyShould) {
    struct Case {
        const char* name;
        CPoint press, current;
        bool pickThrough;
        std::vector<int> front, back;
    };
    // Window y runs downward: y 32 is the middle, y 50 lies over the back box only.
    const std::vector<Case> cases = {
        {"click, nearest", {32, 32}, {32, 32}, false, {frontTop}, {}},
        {"click, through",
         {32, 32},
         {32, 32},
         true,
         {frontTop, frontBottom},
         {backTop, backBottom}},
        {"one column wide: a click at the current point", {32, 32}, {32, 50}, false, {}, {backTop}},
        {"one row wide", {4, 32}, {12, 32}, false, {}, {backTop}},
        {"rectangle inside the front box, seen", {24, 24}, {40, 40}, false, {frontTop}, {}},
        {"rectangle inside the front box, through",
         {24, 24},
         {40, 40},
         true,
         {frontTop, frontBottom},
         {backTop, backBottom}},
        {"rectangle over both, seen", {4, 4}, {60, 60}, false, {frontTop}, {backTop}},
        {"rectangle reaching out of the view", {40, 40}, {200, 200}, false, {frontTop}, {backTop}},
    };
    for (const Case& c : cases) {
        for (CSurfaceData* o : objects)
            std::fill(o->m_pFaceSelected, o->m_pFaceSelected + o->m_FaceSelectedCount, false);
        Pick(c.press, c.current, 0, c.pickThrough);
        std::vector<int> f = c.front, b = c.back;
        std::sort(f.begin(), f.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(SelectedFaces(front), f) << c.name;
        EXPECT_EQ(SelectedFaces(back), b) << c.name;
    }
}

TEST_F(PickTest, OfTwoFacesAtEqualDepthAClickTakesTheFirstDrawn) {
    CSurfaceData* first = AddSquare(20, 20, 44, 44, 40, -1);
    CSurfaceData* second = AddSquare(20, 20, 44, 44, 40, -1);
    Pick({32, 32}, {32, 32}, 0, false);
    EXPECT_EQ(SelectedFaces(first), std::vector<int>{1});
    EXPECT_TRUE(SelectedFaces(second).empty());
    EXPECT_TRUE(SelectedFaces(front).empty());
}

TEST_F(PickTest, CtrlAloneClearsAndAnyOtherFlagsSet) {
    struct Case {
        unsigned int flags;
        bool before, after;
    };
    const Case cases[] = {{8, true, false}, {12, false, true}, {12, true, true},
                          {0, false, true}, {9, false, true},  {8, false, false}};
    for (const Case& c : cases) {
        front->m_pFaceSelected[frontTop - 1] = c.before;
        front->m_pFaceSelected[frontBottom - 1] = true;
        Pick({32, 32}, {32, 32}, c.flags, false);
        EXPECT_EQ(front->m_pFaceSelected[frontTop - 1], c.after) << "flags " << c.flags;
        EXPECT_TRUE(front->m_pFaceSelected[frontBottom - 1]) << "a face not hit keeps its flag";
    }
}

TEST_F(PickTest, MouldBlocksAreNumberedAfterAllOthers) {
    // The mould block comes first in the array, a hidden object and a plain mesh take no
    // numbers: the part box's faces are 1 to 6, the mould block's 7 to 12.
    ResetModel();
    for (CSurfaceData* o : objects) delete o;
    objects.RemoveAll();
    CSurfaceData* mould = AddBox(4, 4, -20, 60, 60, -15, 0);
    CSurfaceData* hidden = AddBox(4, 4, 40, 60, 60, 50, -1);
    hidden->m_bVisible = 0;
    CSurfaceData* meshed = AddBox(4, 4, 40, 60, 60, 50, 1);
    meshed->m_State = CSurfaceData::kCadMeshed;
    CSurfaceData* part = AddBox(24, 24, -5, 40, 40, 5, -1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    int faces = 0;
    COCCGeometry().DrawFacesForColorPick(objects, faces);
    EXPECT_EQ(faces, 12);
    GLubyte p[4];
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(DecodeColourCode(p[0], p[1], p[2]), FaceKeyAtZ(part, 5));
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(DecodeColourCode(p[0], p[1], p[2]), 6 + FaceKeyAtZ(mould, -15));
    // The pick marks the face of the number it decodes.
    view.m_RubberStart = {30, 30};
    view.m_RubberEnd = {34, 60};
    COCCGeometry().PickFaces(objects, view, 0, false);
    EXPECT_EQ(SelectedFaces(part), std::vector<int>{FaceKeyAtZ(part, 5)});
    EXPECT_EQ(SelectedFaces(mould), std::vector<int>{FaceKeyAtZ(mould, -15)});
    EXPECT_TRUE(SelectedFaces(hidden).empty());
    EXPECT_TRUE(SelectedFaces(meshed).empty());
}

TEST_F(PickTest, TheColourPassReadsAnyRectangleWhateverTheRowAlignment) {
    // 7 pixels make rows of 21 bytes: read with the host's alignment of four, the rows would
    // be padded and the last of them (the band's top, two rows over the back box only) would
    // fall beyond the buffer. The alignment is put back as it was.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    Pick({20, 14}, {27, 47}, 0, false);
    EXPECT_EQ(SelectedFaces(front), std::vector<int>{frontTop});
    EXPECT_EQ(SelectedFaces(back), std::vector<int>{backTop});
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST_F(PickTest, TheColourPassDrawsUnblendedAndPutsTheHostsSwitchesBack) {
    // Blending on while the codes are drawn would mix two codes into a third; the pass turns
    // it off and back on.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    Pick({20, 20}, {44, 44}, 0, false);
    EXPECT_EQ(SelectedFaces(front), std::vector<int>{frontTop});
    EXPECT_TRUE(SelectedFaces(back).empty());
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST(PickFrameTest, ColourCodesRoundTrip) {
    struct Case {
        int number;
        int r, g, b;
    };
    const Case cases[] = {
        {1, 1, 1, 1},         {255, 1, 1, 255}, {256, 1, 2, 1},           {510, 1, 2, 255},
        {65025, 1, 255, 255}, {65026, 2, 1, 1}, {16581375, 255, 255, 255}};
    for (const Case& c : cases) {
        uint8_t rgb[3] = {};
        ASSERT_TRUE(EncodeColourCode(c.number, rgb)) << c.number;
        EXPECT_EQ(rgb[0], c.r) << c.number;
        EXPECT_EQ(rgb[1], c.g) << c.number;
        EXPECT_EQ(rgb[2], c.b) << c.number;
        EXPECT_EQ(DecodeColourCode(rgb[0], rgb[1], rgb[2]), c.number);
    }
    uint8_t untouched[3] = {7, 7, 7};
    EXPECT_FALSE(EncodeColourCode(16581376, untouched));
    EXPECT_FALSE(EncodeColourCode(0, untouched));
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(DecodeColourCode(0, 5, 5), 0);
}

TEST(PickFrameTest, APixelOnTheBorderCountsOnlyWithANeighbourOfItsCode) {
    // 4 x 3 pixels: codes 1 and 2 fill the picture; 3 sits alone on the border (a colour
    // mixed at an edge), 4 alone inside, 5 twice on the border, 9 beyond the faces drawn.
    const int codes[3][4] = {{1, 1, 3, 2}, {1, 4, 2, 2}, {5, 5, 9, 9}};
    std::vector<uint8_t> rgb;
    for (const auto& row : codes)
        for (int m : row) {
            uint8_t c[3];
            ASSERT_TRUE(EncodeColourCode(m, c));
            rgb.insert(rgb.end(), c, c + 3);
        }
    EXPECT_EQ(CodesInPicture(rgb, 4, 3, 8), (std::vector<int>{1, 2, 4, 5}));
    // A single pixel has no neighbour and stands for itself.
    EXPECT_EQ(CodesInPicture({1, 1, 3}, 1, 1, 8), std::vector<int>{3});
    // Background (black) is no code.
    EXPECT_TRUE(CodesInPicture(std::vector<uint8_t>(12, 0), 2, 2, 8).empty());
}

}  // namespace
}  // namespace geoweave_test
