#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "display/internal/PickFrame.h"

namespace geoweave_test {
namespace {

// The stacked boxes of the face picking tests: the front one (z 20 to 30) over the middle of
// the wider back one (z -10 to 0). Window y runs downward: window (x, y) sees model (x, 64 - y).
class PickEdgesTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        back = AddBox(8, 8, -10, 56, 56, 0, -1);
        front = AddBox(16, 16, 20, 48, 48, 30, -2);
    }

    // The view's picture: the candidates' faces with depth, under the view's own projection,
    // as the host leaves it after drawing.
    void DrawScene() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
        glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
        glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
        Clear({0, 0, 0});
        glEnable(GL_DEPTH_TEST);
        COCCGeometry().DrawFacesForSelection(objects);
    }

    void Pick(CPoint press, CPoint current, unsigned int flags, bool pickThrough, bool facePick) {
        view.m_RubberStart = press;
        view.m_RubberEnd = current;
        COCCGeometry().PickEdges(objects, view, flags, pickThrough, facePick);
    }

    // The key of the object's edge whose middle lies at (x, y, z); 0 when none.
    static int EdgeKeyAt(const CSurfaceData* object, double x, double y, double z) {
        const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[object->m_ShapeIndex];
        for (int k = 1; k <= edges.Extent(); ++k) {
            BRepAdaptor_Curve curve(TopoDS::Edge(edges(k)));
            const gp_Pnt middle = curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2);
            if (middle.Distance(gp_Pnt(x, y, z)) < 1e-6) return k;
        }
        return 0;
    }

    static std::vector<int> SelectedEdges(const CSurfaceData* object) {
        std::vector<int> keys;
        for (int k = 1; k <= object->m_EdgeSelectedCount; ++k)
            if (object->m_pEdgeSelected[k - 1]) keys.push_back(k);
        return keys;
    }

    void ClearSelection() {
        for (CSurfaceData* o : objects)
            std::fill(o->m_pEdgeSelected, o->m_pEdgeSelected + o->m_EdgeSelectedCount, false);
    }

    CSurfaceData* back = nullptr;
    CSurfaceData* front = nullptr;
};

TEST_F(PickEdgesTest, AClickSelectsTheNearestEdgeOfTheFrontFaceAndCtrlAloneClearsIt) {
    DrawScene();
    // Model (32, 46) on the front top face: its nearest edge is the one along y = 48.
    const int top = EdgeKeyAt(front, 32, 48, 30);
    ASSERT_NE(top, 0);
    Pick({32, 18}, {32, 18}, 0, false, true);
    EXPECT_EQ(SelectedEdges(front), std::vector<int>{top});
    EXPECT_TRUE(SelectedEdges(back).empty());
    // A purely vertical drag is a click at the current point.
    const int left = EdgeKeyAt(front, 16, 32, 30);
    Pick({18, 40}, {18, 30}, 12, false, true);  // Ctrl and Shift set
    EXPECT_EQ(SelectedEdges(front), (std::vector<int>{std::min(top, left), std::max(top, left)}));
    Pick({32, 18}, {32, 18}, 8, false, true);
    EXPECT_EQ(SelectedEdges(front), std::vector<int>{left});
    // The background: nothing changes.
    Pick({2, 2}, {2, 2}, 8, false, true);
    EXPECT_EQ(SelectedEdges(front), std::vector<int>{left});
}

TEST_F(PickEdgesTest, ABoxSelectionTakesEveryEdgeCrossingItHiddenOnesIncluded) {
    Pick({2, 2}, {62, 62}, 0, false, false);
    EXPECT_EQ(SelectedEdges(front).size(), 12u);
    EXPECT_EQ(SelectedEdges(back).size(), 12u);
    // A click without the face-pick flag is a 5 x 5 box: two pixels off the edges along
    // y = 48, it reaches the top one and the hidden bottom one under it.
    ClearSelection();
    Pick({32, 18}, {32, 18}, 0, false, false);
    std::vector<int> expected = {EdgeKeyAt(front, 32, 48, 30), EdgeKeyAt(front, 32, 48, 20)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SelectedEdges(front), expected);
    EXPECT_TRUE(SelectedEdges(back).empty());
}

TEST_F(PickEdgesTest, RectanglesTakeTheEdgesSeenOrWithPickThroughAllOfThem) {
    // 7 x 5 pixels over the front box's edges along y = 48: the top one is seen, the bottom
    // one lies behind it.
    const int seen = EdgeKeyAt(front, 32, 48, 30), hidden = EdgeKeyAt(front, 32, 48, 20);
    ASSERT_TRUE(seen && hidden);
    struct Case {
        const char* name;
        bool pickThrough;
        std::vector<int> front;
    };
    for (const Case& c :
         std::vector<Case>{{"seen", false, {seen}},
                           {"through", true, {std::min(seen, hidden), std::max(seen, hidden)}}}) {
        ClearSelection();
        DrawScene();
        Pick({29, 14}, {36, 19}, 0, c.pickThrough, true);
        EXPECT_EQ(SelectedEdges(front), c.front) << c.name;
        EXPECT_TRUE(SelectedEdges(back).empty()) << c.name;
        // Ctrl alone clears exactly what the same rectangle sets.
        Pick({29, 14}, {36, 19}, 8, c.pickThrough, true);
        EXPECT_TRUE(SelectedEdges(front).empty()) << c.name;
    }
}

TEST_F(PickEdgesTest, AClickAsNearToTwoEdgesTakesTheFirstOfTheFace) {
    DrawScene();
    // Model (44, 44) on the front top face lies 4 from its edges along x = 48 and y = 48.
    const int alongY = EdgeKeyAt(front, 32, 48, 30), alongX = EdgeKeyAt(front, 48, 32, 30);
    ASSERT_TRUE(alongY && alongX);
    const TopoDS_Shape top = ObjectFaceMapTable[front->m_ShapeIndex](FaceKeyAtZ(front, 30));
    const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[front->m_ShapeIndex];
    int first = 0;
    for (TopExp_Explorer e(top, TopAbs_EDGE); e.More() && first == 0; e.Next()) {
        const int key = edges.FindIndex(e.Current());
        if (key == alongY || key == alongX) first = key;
    }
    Pick({44, 20}, {44, 20}, 0, false, true);
    EXPECT_EQ(SelectedEdges(front), std::vector<int>{first});
}

TEST_F(PickEdgesTest, AFaceInFrontHidesAnEdgeFromARectangle) {
    // A square between the boxes, under the front box's top face: its edge along y = 40 is
    // covered by that face, not by another edge.
    CSurfaceData* under = AddSquare(24, 24, 40, 40, 10, -1);
    const int edge = EdgeKeyAt(under, 32, 40, 10);
    ASSERT_NE(edge, 0);
    for (bool pickThrough : {false, true}) {
        SCOPED_TRACE(pickThrough ? "through" : "seen");
        ClearSelection();
        DrawScene();
        Pick({29, 22}, {36, 27}, 0, pickThrough, true);
        EXPECT_EQ(SelectedEdges(under), pickThrough ? std::vector<int>{edge} : std::vector<int>{});
        EXPECT_TRUE(SelectedEdges(front).empty());
    }
}

TEST_F(PickEdgesTest, ColourReadsArePackedWithoutRowPaddingAndTheHostsAlignmentComesBack) {
    // Mesa's pixel packing is not instrumented, so a write past a buffer sized for the
    // rectangle would go unseen: the reads must not pad rows at all.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    {
        display_internal::UnmixedColours unmixed;
        GLint alignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1);
    }
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST_F(PickEdgesTest, AClickOverManyStackedFacesStillFindsTheFrontOne) {
    // Thirty squares under the click: more hit records than a buffer of 25 holds.
    std::vector<CSurfaceData*> squares;
    for (int i = 0; i < 30; ++i) squares.push_back(AddSquare(20, 20, 44, 44, 40 + i, -1));
    DrawScene();
    Pick({32, 22}, {32, 22}, 0, false, true);  // model (32, 42), near the edge y = 44
    const int edge = EdgeKeyAt(squares.back(), 32, 44, 69);
    ASSERT_NE(edge, 0);
    EXPECT_EQ(SelectedEdges(squares.back()), std::vector<int>{edge});
    for (size_t i = 0; i + 1 < squares.size(); ++i) EXPECT_TRUE(SelectedEdges(squares[i]).empty());
}

TEST_F(PickEdgesTest, EdgesOfObjectsThatAreNoCandidatesAreNeverSelected) {
    front->m_State = CSurfaceData::kCadMeshed;
    Pick({2, 2}, {62, 62}, 0, false, false);
    EXPECT_TRUE(SelectedEdges(front).empty());
    EXPECT_EQ(SelectedEdges(back).size(), 12u);
}

TEST_F(PickEdgesTest, TheHostEditionPicksUnderItsStoredMatricesAndKeepsItsPicture) {
    DrawScene();
    Clear({10, 200, 30});  // the host's own picture, unlike the faces drawn for the depth
    view.m_RubberStart = view.m_RubberEnd = {32, 18};
    COCCGeometry().PickEdges_Halyard(objects, view, 0, false);
    EXPECT_EQ(SelectedEdges(front), std::vector<int>{EdgeKeyAt(front, 32, 48, 30)});
    // The picture the host had before the pick is back.
    EXPECT_EQ(PixelAt(32, 32), (Rgb{10, 200, 30}));
}

}  // namespace
}  // namespace geoweave_test
