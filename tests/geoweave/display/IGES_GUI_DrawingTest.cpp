/*
 * Runs the facade's drawing calls in an off-screen context and checks what reaches OpenGL, chiefly
 * through gl.Feedback, which returns the primitives a callback issues with their tokens, window
 * positions and colours. Display-list names, GL state left behind and depth read back are checked
 * directly. The fixture tests share one DrawAll call over the objects of the current test, while
 * the GTS test needs no model and makes its own smaller context. FacetorRestrictPtTable and
 * FacetorBusy are globals that outlive a test, so whatever a test puts there has to be taken out
 * again before the next one draws.
 */
#include <gtest/gtest.h>
#include <gts.h>

#include "DisplayFixture.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/TextFont.h"

namespace geoweave_test {
namespace {

class FacadeDrawingTest : public DisplayTest {
protected:
    // The point table is global, so points left in it would turn up as extra primitives in the
    // next test's feedback.
    void TearDown() override {
        FacetorRestrictPtTable.RemoveAll();
        DisplayTest::TearDown();
    }

    // All ten entries of the one palette are equal and it serves every kind, so a test using this
    // helper can tell whether something was drawn, but not which palette entry was chosen.
    void DrawAll(bool translucent = false) {
        static const uint32_t palette[10] = {
            Word(200, 10, 10), Word(200, 10, 10), Word(200, 10, 10), Word(200, 10, 10),
            Word(200, 10, 10), Word(200, 10, 10), Word(200, 10, 10), Word(200, 10, 10),
            Word(200, 10, 10), Word(200, 10, 10)};
        gui.Draw(objects, view, 0, Word(0, 0, 255), Word(0, 255, 0), palette, 0, palette, 0,
                 palette, 0, palette, 0, palette, 0, false, translucent);
    }

    IGES_GUI gui;
};

// A face and a point are both waiting to be drawn, so empty feedback shows that neither gets
// through. The two list names must stay 0 as well: the second call then makes both lists, which
// shows the blocked call left nothing half built.
TEST_F(FacadeDrawingTest, NothingIsDrawnWhileMeshingRuns) {
    CSurfaceData* square = AddSquare(8, 8, 56, 56, 0, -1);
    FacetorRestrictPt point;
    point.Kind = 2;
    FacetorRestrictPtTable.Add(point);
    FacetorBusy = true;
    EXPECT_TRUE(gl.Feedback([&] { DrawAll(); }).empty());
    EXPECT_EQ(square->m_DisplayList[0], 0u);
    EXPECT_EQ(square->m_DisplayList[1], 0u);
    // The checks before this are non-fatal, so the global flag is cleared even when one of them
    // fails.
    FacetorBusy = false;
    EXPECT_FALSE(gl.Feedback([&] { DrawAll(); }).empty());
    EXPECT_NE(square->m_DisplayList[0], 0u);
    EXPECT_NE(square->m_DisplayList[1], 0u);
}

TEST_F(FacadeDrawingTest, RequiredPointsOfSideZeroAreDrawnInTheirKindsColour) {
    struct Pt {
        double x;
        int side, kind;
    };
    // Kind 2 comes out blue, 1 green and 0 magenta, in table order. The last point repeats kind 2
    // but lies on side 1, so it must be missing: four go in, three come out.
    for (const Pt& p : {Pt{10, 0, 2}, Pt{20, 0, 1}, Pt{30, 0, 0}, Pt{40, 1, 2}}) {
        FacetorRestrictPt point;
        point.x = p.x, point.y = 5;
        point.ObjectIndex = p.side;
        point.Kind = p.kind;
        FacetorRestrictPtTable.Add(point);
    }
    const auto drawn = gl.Feedback([&] { DrawAll(); });
    std::vector<std::array<float, 4>> points;  // x, r, g, b
    for (const auto& p : drawn)
        if (p.token == GL_POINT_TOKEN)
            points.push_back({p.vertices[0].x, p.vertices[0].r, p.vertices[0].g, p.vertices[0].b});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (std::array<float, 4>{10, 0, 0, 1}));
    EXPECT_EQ(points[1], (std::array<float, 4>{20, 0, 1, 0}));
    EXPECT_EQ(points[2], (std::array<float, 4>{30, 1, 0, 1}));
}

TEST_F(FacadeDrawingTest, DrawLeavesBlendingOffAndLineStateAsItWas) {
    AddSquare(8, 8, 56, 56, 0, 0);  // a mould block: drawn blended
    // Blending starts on, so finding it off afterwards shows that Draw switches it off and does
    // not restore it. The width 3 differs from GL's default of 1, so a reset to the default would
    // show too.
    glEnable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
    DrawAll(true);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.0f);
    EXPECT_TRUE(gui.m_ViewFlags[1] && gui.m_ViewFlags[2]);
}

// When OpenGL gives no list name for an object's edges (it gives none between glBegin and
// glEnd), the entry draws nothing more: no selected face, no face list.
TEST_F(FacadeDrawingTest, NothingMoreIsDrawnWhenTheEdgesGetNoList) {
    CSurfaceData* square = AddSquare(8, 8, 56, 56, 0, -1);
    square->m_pFaceSelected[0] = true;
    const auto drawn = gl.Feedback([&] {
        // Vertices of anything drawn from here on become points of this primitive.
        glBegin(GL_POINTS);
        DrawAll();
        glEnd();
    });
    EXPECT_TRUE(drawn.empty()) << drawn.size() << " primitives";
    EXPECT_EQ(square->m_DisplayList[1], 0u);
    // GL can hold several error flags and glGetError clears one at a time; the calls made between
    // glBegin and glEnd leave some behind.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(FacadeDrawingTest, ColourBarsKeepTheRangeWithoutValues) {
    // The last three arguments are in and out: top comes back as 40 for a view reaching up to 50,
    // while max and min must keep 7 and -7 because no object supplies values.
    double top = 0, max = 7, min = -7;
    view.m_Right = view.m_Top = 50;
    view.m_DepthValue = 3;
    const auto bar = gl.Feedback([&] { gui.DrawColorBar(view, top, max, min); });
    EXPECT_EQ(top, 40.0);
    EXPECT_EQ(max, 7.0);
    EXPECT_EQ(min, -7.0);
    ASSERT_FALSE(bar.empty());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // The window form: a strip near the right edge, no text. The host's view is 400 pixels
    // high, pictured here squeezed into the 64 of the context.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 400, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    const int hostViewport[4] = {0, 0, 64, 400};
    std::copy(hostViewport, hostViewport + 4, view.m_Viewport);
    view.m_ViewWidth = 64, view.m_ViewHeight = 400;
    // The font has to exist here, otherwise text would leave no bitmap tokens anyway and the check
    // for their absence would prove nothing.
    hostview::MakeTextFontLists();
    const auto strip = gl.Feedback([&] { gui.DrawColorBar_ForHalyard(0, view); });
    ASSERT_FALSE(strip.empty());
    for (const auto& p : strip) {
        EXPECT_NE(p.token, static_cast<GLenum>(GL_BITMAP_TOKEN));
        // The strip may start at most 40 pixels from the right edge, at x = 24; half a pixel is
        // allowed for rounding.
        for (const auto& v : p.vertices) EXPECT_GE(v.x, 64 - 40 - 0.5);
    }
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
}

TEST_F(FacadeDrawingTest, TextIsDrawnWithTheHostFont) {
    // One list for each printable ASCII character, space to tilde. The space counts as a bitmap
    // too, hence 4 for "Ab 1".
    ASSERT_EQ(hostview::MakeTextFontLists(), 95);
    struct Case {
        const wchar_t* text;
        size_t bitmaps;
    };
    // Characters without a list are skipped, also those beyond 16 bits whose low bits name
    // a printable one.
    const Case cases[] = {{L"Ab 1", 4}, {L"A\u00e9B", 2}, {L"\U00010041", 0}, {L"", 0}};
    for (const Case& c : cases) {
        const auto drawn = gl.Feedback([&] {
            // The raster position must lie inside the picture: GL ignores bitmaps at an invalid
            // one, and every count would be 0.
            glRasterPos2i(4, 4);
            gui.DrawText2D_ForHalyard(CString(c.text));
        });
        size_t bitmaps = 0;
        for (const auto& p : drawn) bitmaps += p.token == GL_BITMAP_TOKEN;
        EXPECT_EQ(bitmaps, c.bitmaps) << CString(c.text).ToUtf8();
    }
}

TEST_F(FacadeDrawingTest, DepthReadBackClampsItsPoints) {
    // A square at z = 5 over the whole picture; points outside the buffer read the nearest
    // pixel inside it.
    glEnable(GL_DEPTH_TEST);
    // The depth comes from the quad drawn directly below, not from the facade, and is written only
    // because the depth test is on.
    Clear({0, 0, 0});
    AddSquare(-10, -10, 80, 80, 5, -1);
    glBegin(GL_QUADS);
    glVertex3d(-10, -10, 5);
    glVertex3d(80, -10, 5);
    glVertex3d(80, 80, 5);
    glVertex3d(-10, 80, 5);
    glEnd();
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    double a[3] = {}, b[3] = {};
    // The first point is read where it is, with y counted upward: 20 stays 20. The second, (500,
    // -7), is clamped to pixel (63, 0) of the 64 x 64 buffer, and the square covers that pixel
    // too. The z tolerance is wider because the depth buffer stores z in steps.
    gui.PrintPaper_GetZbufferInformation(32, 20, 500, -7, 1000, 1000, view, a[0], a[1], a[2], b[0],
                                         b[1], b[2]);
    EXPECT_NEAR(a[0], 32, 1e-6);
    EXPECT_NEAR(a[1], 20, 1e-6);
    EXPECT_NEAR(a[2], 5, 1e-3);
    EXPECT_NEAR(b[0], 63, 1e-6);
    EXPECT_NEAR(b[1], 0, 1e-6);
    EXPECT_NEAR(b[2], 5, 1e-3);
    // One variable stands for all six results, so a write to any of them would change the 9.
    double untouched = 9;
    gui.PrintPaper_GetZbufferInformation(0, 0, 0, 0, 0, 10, view, untouched, untouched, untouched,
                                         untouched, untouched, untouched);
    EXPECT_EQ(untouched, 9);
}

TEST(GtsDrawingTest, MarkedVerticesEdgesAndBorderTriangles) {
    DisplayContext context(32);
    testgl::OffscreenGL& gl = context.gl;
    ASSERT_TRUE(gl.IsCurrent());
    GtsVertex* a = gts_vertex_new(gts_vertex_class(), 1, 1, 0);
    GtsVertex* b = gts_vertex_new(gts_vertex_class(), 9, 1, 0);
    GtsVertex* c = gts_vertex_new(gts_vertex_class(), 1, 9, 0);
    GtsEdge* ab = gts_edge_new(gts_edge_class(), a, b);
    GtsEdge* bc = gts_edge_new(gts_edge_class(), b, c);
    GtsEdge* ca = gts_edge_new(gts_edge_class(), c, a);
    GtsTriangle* t = gts_triangle_new(gts_triangle_class(), ab, bc, ca);
    // The callbacks only emit vertices, so glBegin and glEnd belong to the caller. Both lambdas
    // draw anew on each call and so follow the flags as they are set below.
    auto points = [&] {
        return gl.Feedback([&] {
            glBegin(GL_POINTS);
            for (GtsVertex* v : {a, b, c}) IGES_GUI::DrawSTLPoints(v, nullptr);
            glEnd();
        });
    };
    auto triangles = [&] {
        return gl.Feedback([&] {
            glBegin(GL_TRIANGLES);
            IGES_GUI::DrawSTLTriangles(t, nullptr);
            glEnd();
        });
    };
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(triangles().empty());
    // With only a marked, ab and ca each have exactly one marked end, which makes t a border
    // triangle.
    GTS_OBJECT(a)->flags |= GTS_USER_FLAG;
    const auto marked = points();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].vertices[0].x, 1.0f);
    EXPECT_EQ(marked[0].vertices[0].b, 1.0f);
    EXPECT_EQ(triangles().size(), 1u);
    // Both ends of ab marked: red; one end: black.
    GTS_OBJECT(b)->flags |= GTS_USER_FLAG;
    const auto lines = gl.Feedback([&] {
        glBegin(GL_LINES);
        IGES_GUI::DrawSTLLines(ab, nullptr);
        IGES_GUI::DrawSTLLines(bc, nullptr);
        glEnd();
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].vertices[0].r, 1.0f);
    EXPECT_EQ(lines[1].vertices[0].r, 0.0f);
    // With all three marked, each edge has two marked ends, so the triangle disappears again just
    // as it did with none marked.
    GTS_OBJECT(c)->flags |= GTS_USER_FLAG;
    EXPECT_TRUE(triangles().empty()) << "no edge has exactly one marked end";
    // A vertex takes its edges with it, and an edge its triangle.
    for (GtsVertex* v : {a, b, c}) gts_object_destroy(GTS_OBJECT(v));
}

}  // namespace
}  // namespace geoweave_test
