#include <gtest/gtest.h>

#include <algorithm>

#include "DisplayFixture.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "mfc/ClientDC.h"

namespace geoweave_test {
namespace {

// The stacked boxes of the pick tests behind the facade's mouse handlers.
class MouseTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        back = AddBox(8, 8, -10, 56, 56, 0, -1);
        front = AddBox(16, 16, 20, 48, 48, 30, -2);
        gui.m_PickMode = 0;
        gui.m_ViewFlags[1] = true;
        gui.m_ViewFlags[3] = false;
    }

    // Press at `press`, the host moves the current point to `release`, release there.
    void Drag(CPoint press, CPoint release, unsigned int flags = 0) {
        gui.OnLButtonDown(0, press, view);
        view.m_RubberPrevious = view.m_RubberEnd;
        view.m_RubberEnd = release;
        gui.OnLButtonUp(objects, flags, release, view);
    }

    bool AnySelected() const {
        for (CSurfaceData* o : objects)
            if (!SelectedFaces(o).empty()) return true;
        return false;
    }

    IGES_GUI gui;
    CSurfaceData* back = nullptr;
    CSurfaceData* front = nullptr;
};

TEST_F(MouseTest, AReleaseRoutesTheBandToTheFacePicker) {
    // A click picks the face under it; a drag the faces seen in its rectangle.
    Drag({32, 32}, {32, 32});
    EXPECT_EQ(SelectedFaces(front), std::vector<int>{FaceKeyAtZ(front, 30)});
    EXPECT_TRUE(SelectedFaces(back).empty());
    EXPECT_FALSE(view.m_RubberBand);
    Drag({4, 4}, {12, 60});
    EXPECT_EQ(SelectedFaces(back), std::vector<int>{FaceKeyAtZ(back, 0)});
    // The face-pick flag off: nothing is picked.
    gui.m_ViewFlags[1] = false;
    Drag({40, 40}, {40, 40}, 8);
    EXPECT_EQ(SelectedFaces(front), std::vector<int>{FaceKeyAtZ(front, 30)});
}

TEST_F(MouseTest, EdgeAndProjectionModesReachTheirPickers) {
    // The picture the host shows, depth included, under the view's projection.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Clear({0, 0, 0});
    glEnable(GL_DEPTH_TEST);
    COCCGeometry().DrawFacesForSelection(objects);
    // Mode 1: a click selects one edge of the front box, and no face.
    gui.m_PickMode = 1;
    Drag({32, 18}, {32, 18});
    EXPECT_EQ(std::count(front->m_pEdgeSelected,
                         front->m_pEdgeSelected + front->m_EdgeSelectedCount, true),
              1);
    EXPECT_FALSE(AnySelected());
    // Mode 2: a rectangle leaves the projection point unset, a click sets it.
    gui.m_PickMode = 2;
    Drag({10, 10}, {50, 50});
    EXPECT_EQ(gui.m_ProjectObject, -1);
    Drag({32, 32}, {32, 32});
    EXPECT_EQ(gui.m_ProjectObject, 1);
    EXPECT_EQ(gui.m_ProjectFace, FaceKeyAtZ(front, 30));
    EXPECT_NEAR(gui.m_ProjectPoint[2], 30, 1e-6);
}

TEST_F(MouseTest, AReleaseOutsideTheViewDoesNothing) {
    gui.OnLButtonDown(0, {32, 32}, view);
    ASSERT_TRUE(view.m_RubberBand);
    for (CPoint outside : {CPoint(-1, 10), CPoint(64, 10), CPoint(10, 64), CPoint(10, -3)}) {
        view.m_RubberEnd = outside;
        gui.OnLButtonUp(objects, 0, outside, view);
        EXPECT_TRUE(view.m_RubberBand);
        EXPECT_FALSE(AnySelected());
    }
    // A press outside the view does not start a band.
    view.m_RubberBand = false;
    gui.OnLButtonDown(0, {70, 10}, view);
    EXPECT_FALSE(view.m_RubberBand);
    EXPECT_EQ(view.m_RubberStart, CPoint(32, 32));
}

TEST_F(MouseTest, TheHostCadFormsKeepTheBandThemselves) {
    gui.OnLButtonDown_Halyard(20, 20, 0, view);
    gui.OnMouseMove_Halyard(30, 30, 1, view, nullptr);
    gui.OnMouseMove_Halyard(44, 44, 1, view, nullptr);
    EXPECT_EQ(view.m_RubberPrevious, CPoint(30, 30));
    EXPECT_EQ(view.m_RubberEnd, CPoint(44, 44));
    gui.OnMouseMove_Halyard(99, 44, 1, view, nullptr);
    EXPECT_EQ(view.m_RubberEnd, CPoint(44, 44));
    // The host CAD's matrices: those of this view, stored.
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    gui.OnLButtonUp_Halyard(objects, 36, 36, 0, view, nullptr);
    EXPECT_EQ(SelectedFaces(front), std::vector<int>{FaceKeyAtZ(front, 30)});
    EXPECT_TRUE(SelectedFaces(back).empty());
    // A click at the release point: the one column at x 12 lies over the back box only.
    gui.OnLButtonDown_Halyard(12, 30, 0, view);
    gui.OnLButtonUp_Halyard(objects, 12, 50, 0, view, nullptr);
    EXPECT_EQ(SelectedFaces(back), std::vector<int>{FaceKeyAtZ(back, 0)});
}

TEST_F(MouseTest, AMoveWithTheLeftButtonRedrawsTheBandWithANotXorPen) {
    struct Case {
        unsigned int flags;
        bool drawn;
    };
    const Case cases[] = {{1, true}, {9, true}, {0, false}, {2, false}, {8, false}, {17, false}};
    for (const Case& c : cases) {
        CRecordingView window;
        view.m_RubberStart = {10, 10};
        view.m_RubberPrevious = {20, 30};
        view.m_RubberEnd = {25, 35};
        gui.OnMouseMove(c.flags, {25, 35}, view, &window);
        const auto& calls = window.DeviceContextCalls();
        if (!c.drawn) {
            EXPECT_TRUE(calls.empty()) << "flags " << c.flags;
            continue;
        }
        ASSERT_GE(calls.size(), 12u) << "flags " << c.flags;
        EXPECT_EQ(calls[0].kind, DeviceContextCall::kSetROP2);
        EXPECT_EQ(calls[0].a, R2_NOTXORPEN);
        // The old rectangle first (erased), then the new one.
        std::vector<CPoint> corners;
        for (const auto& call : calls)
            if (call.kind == DeviceContextCall::kMoveTo || call.kind == DeviceContextCall::kLineTo)
                corners.emplace_back(call.a, call.b);
        ASSERT_EQ(corners.size(), 10u);
        EXPECT_EQ(corners[2], CPoint(20, 30));
        EXPECT_EQ(corners[7], CPoint(25, 35));
        EXPECT_EQ(corners[0], CPoint(10, 10));
        EXPECT_EQ(corners[5], CPoint(10, 10));
    }
    // Outside the view, or without a window: nothing.
    CRecordingView window;
    gui.OnMouseMove(1, {64, 5}, view, &window);
    gui.OnMouseMove(1, {5, 5}, view, nullptr);
    EXPECT_TRUE(window.DeviceContextCalls().empty());
}

}  // namespace
}  // namespace geoweave_test
