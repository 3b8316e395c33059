#include <gtest/gtest.h>

#include <BRepTools.hxx>
#include <cmath>
#include <string>

#include "DisplayFixture.h"
#include "corvane/DataModelGlobals.h"

namespace geoweave_test {
namespace {

// Distinct palettes: entry i of kind k is (40 k + 20, 10 i + 30, 200 - 10 i); highlights
// their own colours.
struct TestPalettes {
    uint32_t table[5][10];
    uint32_t highlight[5];
    TestPalettes() {
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 10; ++i) table[k][i] = Word(40 * k + 20, 10 * i + 30, 200 - 10 * i);
            highlight[k] = Word(250, 250 - 20 * k, 10 * k);
        }
    }
};

constexpr uint32_t kSelectedFace = Word(9, 99, 199);
constexpr Rgb kBackground = {64, 64, 64};

// What a colour shows over the background with alpha 50, blended.
Rgb Blended(const Rgb& c) {
    Rgb out;
    for (int i = 0; i < 3; ++i)
        out[i] =
            static_cast<int>(std::lround(c[i] * 50.0 / 255.0 + kBackground[i] * 205.0 / 255.0));
    return out;
}

void ExpectNear(const Rgb& seen, const Rgb& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], expected[i], 2) << what << " component " << i;
}

class DrawTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        PassColourThroughLighting();
        Clear(kBackground);
    }

    // One drawing entry point over the objects with the test palettes.
    enum class Entry { kDraw, kDrawTranslucent, kBesidesMold, kMold };
    void DrawWith(Entry entry, bool skipRoutes = false, bool nullPalettes = false) {
        const TestPalettes p;
        const uint32_t* t[5];
        for (int k = 0; k < 5; ++k) t[k] = nullPalettes ? nullptr : p.table[k];
        const uint32_t* h = p.highlight;
        COCCGeometry worker;
        switch (entry) {
            case Entry::kDraw:
            case Entry::kDrawTranslucent:
                worker.Draw(objects, skipRoutes, kSelectedFace, t[0], h[0], t[1], h[1], t[2], h[2],
                            t[3], h[3], t[4], h[4], entry == Entry::kDrawTranslucent);
                break;
            case Entry::kBesidesMold:
                worker.Draw_Besides_Mold(objects, skipRoutes, kSelectedFace, t[0], h[0], t[1], h[1],
                                         t[2], h[2], t[3], h[3], t[4], h[4]);
                break;
            case Entry::kMold:
                worker.Draw_Mold(objects, skipRoutes, 0, t[0], h[0], t[1], h[1], t[2], h[2], t[3],
                                 h[3], t[4], h[4]);
                break;
        }
    }

    // A square over the middle of the picture.
    CSurfaceData* MiddleSquare(int code) { return AddSquare(8, 8, 56, 56, 0, code); }
};

TEST_F(DrawTest, EachDomainCodeShowsThePaletteEntryItNames) {
    const TestPalettes p;
    struct Case {
        int code;
        bool runner, selected;
        Entry entry;
        Rgb expected;
        bool blended;
    };
    const Case cases[] = {
        {-1, false, false, Entry::kBesidesMold, RgbOf(p.table[0][0]), false},
        {-99, false, false, Entry::kBesidesMold, RgbOf(p.table[0][8]), false},
        {-100, false, false, Entry::kBesidesMold, RgbOf(p.table[1][0]), false},
        {-199, false, false, Entry::kBesidesMold, RgbOf(p.table[1][9]), false},
        {201, false, false, Entry::kBesidesMold, RgbOf(p.table[4][1]), false},
        {299, false, false, Entry::kBesidesMold, RgbOf(p.table[4][4]), false},
        {301, false, false, Entry::kBesidesMold, RgbOf(p.table[2][0]), false},
        {200, false, false, Entry::kDraw, RgbOf(p.table[3][0]), true},
        {300, false, false, Entry::kDraw, RgbOf(p.table[3][0]), true},
        // An even heater code is drawn with the mould blocks, in its own palette, opaque.
        {202, false, false, Entry::kMold, RgbOf(p.table[4][2]), false},
        // Part cavities of the blended road take the data model's tables, alpha 50.
        {-1, false, false, Entry::kDraw, RgbOf(m_cavity_color[0]), false},
        {-3, false, false, Entry::kDrawTranslucent, RgbOf(m_cavity_color[2]), true},
        {-1, true, false, Entry::kDrawTranslucent, RgbOf(m_runner_color[0]), true},
        {-1, true, false, Entry::kBesidesMold, Rgb{255, 0, 92}, false},
        {-10, true, false, Entry::kBesidesMold, Rgb{0, 0, 0}, false},
        // A selected object takes its kind's highlight, with the kind's alpha.
        {-100, false, true, Entry::kBesidesMold, RgbOf(p.highlight[1]), false},
        {0, false, true, Entry::kDraw, RgbOf(p.highlight[3]), true},
        // No kind: no colour call, so the colour set before (the selected-face colour).
        {-200, false, false, Entry::kBesidesMold, RgbOf(kSelectedFace), false},
    };
    for (const Case& c : cases) {
        const std::string what = "code " + std::to_string(c.code);
        Clear(kBackground);
        CSurfaceData* box = MiddleSquare(c.code);
        box->m_bRunner = c.runner;
        box->m_bSelected = c.selected;
        DrawWith(c.entry);
        ExpectNear(PixelAt(32, 32), c.blended ? Blended(c.expected) : c.expected, what);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << what;
        box->m_bVisible = 0;  // out of the next case's picture
    }
}

TEST_F(DrawTest, ANullPaletteSetsNoColour) {
    MiddleSquare(-1);
    DrawWith(Entry::kBesidesMold, false, true);
    ExpectNear(PixelAt(32, 32), RgbOf(kSelectedFace), "null cavity palette");
}

TEST_F(DrawTest, ListsAreMadeOnceAndMadeAnewAfterDeletePatches) {
    CSurfaceData* box = AddBox(8, 8, -10, 56, 56, 10, -1);
    COCCGeometry worker;
    DrawWith(Entry::kDraw);
    worker.DrawObjectEdges(objects, false, 0, 0);
    const uint32_t faces = box->m_DisplayList[0], edges = box->m_DisplayList[1];
    ASSERT_NE(faces, 0u);
    ASSERT_NE(edges, 0u);
    ASSERT_TRUE(glIsList(faces));
    DrawWith(Entry::kDraw);
    worker.DrawObjectEdges(objects, false, 0, 0);
    EXPECT_EQ(box->m_DisplayList[0], faces);
    EXPECT_EQ(box->m_DisplayList[1], edges);

    IGES_GUI().DeletePatches(objects);
    EXPECT_EQ(box->m_DisplayList[0], 0u);
    EXPECT_EQ(box->m_DisplayList[1], 0u);
    EXPECT_FALSE(glIsList(faces));
    EXPECT_FALSE(glIsList(edges));
    DrawWith(Entry::kDraw);
    worker.DrawObjectEdges(objects, false, 0, 0);
    EXPECT_TRUE(glIsList(box->m_DisplayList[0]));
    EXPECT_TRUE(glIsList(box->m_DisplayList[1]));
}

TEST_F(DrawTest, OnlyCandidatesAreDrawnButSelectedFacesOfAnyStateAre) {
    struct Case {
        const char* name;
        uint8_t state, visible;
        int route;
        bool skipRoutes;
        bool bodyShown, selectedFaceShown;
    };
    const Case cases[] = {
        {"CAD object", CSurfaceData::kCadNotMeshed, 1, -1, false, true, true},
        {"plain mesh", CSurfaceData::kPlainMesh, 1, -1, false, false, true},
        {"meshed CAD object", CSurfaceData::kCadMeshed, 1, -1, false, false, true},
        {"hidden", CSurfaceData::kCadNotMeshed, 0, -1, false, false, false},
        {"route, kept", CSurfaceData::kCadNotMeshed, 1, 4, false, true, true},
        {"route, skipped", CSurfaceData::kCadNotMeshed, 1, 4, true, false, true},
    };
    const Rgb cavity = RgbOf(TestPalettes().table[0][0]);
    for (const Case& c : cases) {
        Clear(kBackground);
        CSurfaceData* square = MiddleSquare(-1);
        square->m_State = c.state;
        square->m_bVisible = c.visible;
        square->m_RouteNumber = c.route;
        DrawWith(Entry::kBesidesMold, c.skipRoutes);
        EXPECT_EQ(PixelAt(32, 32) == cavity, c.bodyShown) << c.name;
        Clear(kBackground);
        square->m_pFaceSelected[0] = true;
        COCCGeometry().DrawSelectedPointsAndFaces(objects, kSelectedFace);
        EXPECT_EQ(PixelAt(32, 32) == RgbOf(kSelectedFace), c.selectedFaceShown) << c.name;
        square->m_bVisible = 0;
    }
}

TEST_F(DrawTest, SelectionFlagsBeyondTheArrayAreNotRead) {
    CSurfaceData* box = AddBox(8, 8, -10, 56, 56, 10, -1);
    // A face-selected array shorter than the face map: the keys past it are not selected.
    delete[] box->m_pFaceSelected;
    box->m_pFaceSelected = new bool[1]{false};
    box->m_FaceSelectedCount = 1;
    delete[] box->m_pEdgeSelected;
    box->m_pEdgeSelected = nullptr;
    box->m_EdgeSelectedCount = 0;
    COCCGeometry worker;
    worker.DrawSelectedPointsAndFaces(objects, kSelectedFace);
    worker.DrawSelectedEdges(objects, kSelectedFace);
    EXPECT_EQ(PixelAt(32, 32), kBackground);
}

TEST_F(DrawTest, MouldBoxAndEdgesOfObjects) {
    // The mould box is drawn black while shown; object edges take the edge colour, a selected
    // object's the selected-edge colour.
    glDisable(GL_LIGHTING);
    MoldDisplayFlag = true;
    const double box[6] = {40, 20, 40, 20, 5, -5};  // xmax, xmin, ymax, ymin, zmax, zmin
    std::copy(box, box + 6, MoldBox);
    const auto lines = gl.Feedback([&] { COCCGeometry().DrawObjectEdges(objects, false, 0, 0); });
    ASSERT_EQ(lines.size(), 12u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.token, static_cast<GLenum>(GL_LINE_TOKEN));
        for (const auto& v : line.vertices) {
            EXPECT_TRUE(std::abs(v.x - 20) < 0.5 || std::abs(v.x - 40) < 0.5);
            EXPECT_TRUE(std::abs(v.y - 20) < 0.5 || std::abs(v.y - 40) < 0.5);
            EXPECT_EQ(v.r + v.g + v.b, 0.0f);
        }
    }
    MoldDisplayFlag = false;
    MiddleSquare(-1);
    CSurfaceData* object = objects[0];
    for (bool selected : {false, true}) {
        object->m_bSelected = selected;
        const auto edges = gl.Feedback([&] {
            COCCGeometry().DrawObjectEdges(objects, false, Word(255, 0, 0), Word(0, 0, 255));
        });
        ASSERT_FALSE(edges.empty());
        EXPECT_EQ(edges[0].vertices[0].b, selected ? 1.0f : 0.0f);
        EXPECT_EQ(edges[0].vertices[0].r, selected ? 0.0f : 1.0f);
    }
}

// The box's face at the second z value, then the one at the first, then the four edges along
// z, each from the second z value to the first.
TEST_F(DrawTest, MouldBoxEdgesComeFaceByFaceThenAlongZ) {
    glDisable(GL_LIGHTING);
    MoldDisplayFlag = true;
    const double box[6] = {40, 20, 40, 20, 5, -5};  // xmax, xmin, ymax, ymin, zmax, zmin
    std::copy(box, box + 6, MoldBox);
    const auto lines = gl.Feedback([&] { COCCGeometry().DrawObjectEdges(objects, false, 0, 0); });
    MoldDisplayFlag = false;
    ASSERT_EQ(lines.size(), 12u);
    // Depth grows away from the viewer: the face at z = -5 lies deeper than the one at 5.
    const float low = lines[0].vertices[0].z, high = lines[4].vertices[0].z;
    EXPECT_GT(low, high);
    for (size_t k = 0; k < 8; ++k)
        for (const auto& v : lines[k].vertices) EXPECT_EQ(v.z, k < 4 ? low : high) << "line " << k;
    for (size_t k = 8; k < 12; ++k) {
        const auto& v = lines[k].vertices;
        EXPECT_EQ(v[0].z, low) << "line " << k;
        EXPECT_EQ(v[1].z, high) << "line " << k;
        EXPECT_EQ(v[0].x, v[1].x) << "line " << k;
        EXPECT_EQ(v[0].y, v[1].y) << "line " << k;
    }
}

// A selected edge without a polygon on a triangulation is drawn through 501 points of its
// curve: 500 segments.
TEST_F(DrawTest, ASelectedEdgeWithoutTriangulationIsSampledAt501Points) {
    CSurfaceData* square = MiddleSquare(-1);
    BRepTools::Clean(ObjectShapeTable[square->m_ShapeIndex]);
    ASSERT_GE(square->m_EdgeSelectedCount, 1);
    square->m_pEdgeSelected[0] = true;
    const auto segments =
        gl.Feedback([&] { COCCGeometry().DrawSelectedEdges(objects, kSelectedFace); });
    EXPECT_EQ(segments.size(), 500u);
}

TEST_F(DrawTest, AReversedFaceGetsItsNormalsTurnedOutward) {
    CSurfaceData* box = AddBox(8, 8, -10, 56, 56, 10, -1);
    const int bottom = FaceKeyAtZ(box, -10);
    ASSERT_GT(bottom, 0);
    ASSERT_EQ(ObjectFaceMapTable[box->m_ShapeIndex](bottom).Orientation(), TopAbs_REVERSED);
    // A light along the view, lighting only what faces the viewer; the picture mirrored in z
    // so that the bottom face is in front.
    const GLfloat towardsViewer[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    Clear(kBackground);
    glPushMatrix();
    glScaled(1, 1, -1);
    COCCGeometry().DrawShapeFaces(objects, box->m_ShapeIndex);
    glPopMatrix();
    // The fixed material's blue, 0.8, lit head-on.
    EXPECT_NEAR(PixelAt(32, 32)[2], 204, 3);
}

}  // namespace
}  // namespace geoweave_test
