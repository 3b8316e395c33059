// Display arrays of volume meshes: counts, colours, scale, the range form and buffer objects.
#include <gtest/gtest.h>

#include <cmath>

#include "ExtractionFixtures.h"
#include "common/OffscreenGL.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"
#include "corvane/SurfaceData.h"
#include "corvane/VboArray.h"

namespace {

using namespace extractfix;

// Sets a process-wide data-model setting for one test.
template <class T>
struct Setting {
    T& slot;
    T old;
    Setting(T& s, T value) : slot(s), old(s) { slot = value; }
    ~Setting() { slot = old; }
};

// The solid of one reference cell of the kind (5 to 8), or two hexahedra for 9.
void OneCell(CSolidDataNew* s, int kind) {
    const std::vector<Vec3f> points = kind == 5   ? ReferenceTetrahedron()
                                      : kind == 6 ? ReferencePyramid()
                                      : kind == 7 ? ReferencePrism()
                                                  : ReferenceHexahedron();
    if (kind == 9) {
        TwoHexahedra(s);
    } else {
        for (const Vec3f& p : points) AddNode(s, p);
        if (kind == 5) AddTet(s, {0, 1, 2, 3});
        if (kind == 6) AddPyramid(s, {0, 1, 2, 3, 4});
        if (kind == 7) AddPrism(s, {0, 1, 2, 3, 4, 5});
        if (kind == 8) AddHex(s, {0, 1, 2, 3, 4, 5, 6, 7});
    }
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

TEST(ExtractDisplayMesh, CountsOfEachKindAndOfTwoHexahedra) {
    struct Case {
        int kind, triangles, quads;
    };
    for (const Case& c :
         {Case{5, 4, 0}, Case{6, 4, 1}, Case{7, 2, 3}, Case{8, 0, 6}, Case{9, 0, 10}}) {
        SolidPtr s;
        s->m_DomainCode = -1;
        OneCell(s.get(), c.kind);
        CSolidDataNewImplement().ExtractDisplayMesh(s.get(), 100, 0, 100, 0, 100, 0);
        EXPECT_EQ(s->m_TriangleCount, c.triangles) << c.kind;
        EXPECT_EQ(s->m_QuadCount, c.quads) << c.kind;
        ASSERT_NE(s->m_TriColor, nullptr);
        // Every normal is a unit vector.
        for (int i = 0; i < 9 * c.triangles; i += 3)
            EXPECT_NEAR(std::hypot(s->m_TriNormal[i], s->m_TriNormal[i + 1], s->m_TriNormal[i + 2]),
                        1.0, 1e-6);
    }
    // Upper below lower selects nothing: empty arrays, counts 0.
    SolidPtr s;
    OneCell(s.get(), 8);
    CSolidDataNewImplement().ExtractDisplayMesh(s.get(), 0, 100, 100, 0, 100, 0);
    EXPECT_EQ(s->m_TriangleCount + s->m_QuadCount, 0);
}

TEST(ExtractDisplayMesh, DomainColoursRunnersAndMouldsWithoutColours) {
    const auto rgb = [](uint32_t c) {
        return std::vector<int>{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    };
    const auto first = [](const CSolidDataNew* s) {
        return std::vector<int>{s->m_QuadColor[0], s->m_QuadColor[1], s->m_QuadColor[2]};
    };
    CSolidDataNewImplement tool;
    SolidPtr part;
    part->m_DomainCode = -1;
    OneCell(part.get(), 9);
    tool.ExtractDisplayMesh(part.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(first(part.get()), rgb(m_cavity_color[0]));
    // A runner: cold unless the solid or the cell is hot.
    part->m_bRunner = 1;
    tool.ExtractDisplayMesh(part.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(first(part.get()), rgb(m_cold_runner_color));
    (*part->m_HexahedralDataVector)[0].m_Temperature = 200;
    tool.ExtractDisplayMesh(part.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(first(part.get()), rgb(m_runner_color[0])) << "the hot cell's faces come first";
    EXPECT_EQ(std::vector<int>(part->m_QuadColor + 12 * 5, part->m_QuadColor + 12 * 5 + 3),
              rgb(m_cold_runner_color))
        << "the other cell stays cold";
    part->m_HotRunnerTemp = 230;
    tool.ExtractDisplayMesh(part.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(std::vector<int>(part->m_QuadColor + 12 * 5, part->m_QuadColor + 12 * 5 + 3),
              rgb(m_runner_color[0]));
    SolidPtr mould;
    mould->m_DomainCode = 2;
    OneCell(mould.get(), 8);
    tool.ExtractDisplayMesh(mould.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(mould->m_QuadCount, 6);
    EXPECT_EQ(mould->m_QuadColor, nullptr);
    EXPECT_EQ(mould->m_TriColor, nullptr);
}

TEST(ExtractDisplayMesh, ScaleRangeFormHiddenDomainsAndShowFlags) {
    Setting<double> scale(m_AddInDisplayScale, 0.001);
    CSolidDataNewImplement tool;
    SolidPtr s;
    s->m_DomainCode = -1;
    OneCell(s.get(), 8);
    tool.ExtractDisplayMesh(s.get(), 100, 0, 100, 0, 100, 0);
    float largest = 0;
    for (int i = 0; i < 12 * 6; ++i) largest = std::max(largest, std::fabs(s->m_QuadVertex[i]));
    EXPECT_FLOAT_EQ(largest, 0.001f);
    for (int i = 0; i < 12 * 6; i += 3)
        EXPECT_NEAR(std::hypot(s->m_QuadNormal[i], s->m_QuadNormal[i + 1], s->m_QuadNormal[i + 2]),
                    1.0, 1e-6);
    // A box over the left half of two hexahedra shows the left cell closed.
    SolidPtr two;
    two->m_DomainCode = -1;
    OneCell(two.get(), 9);
    CArray<CSolidDataNew*> solids;
    solids.Add(two.get());
    tool.ExtractInputRangeDisplayMesh(solids, 1, 0, 1, 0, 1, 0);
    EXPECT_EQ(two->m_QuadCount, 6);
    // A hidden domain kind, or a solid not shown, keeps its arrays.
    CDsplayDataProject::SetDomainDisplay(0, false);
    tool.ExtractInputRangeDisplayMesh(two.get(), 2, 0, 1, 0, 1, 0);
    CDsplayDataProject::SetDomainDisplay(0, true);
    EXPECT_EQ(two->m_QuadCount, 6);
    two->m_bShow = 0;
    tool.ExtractInputRangeDisplayMesh(solids, 2, 0, 1, 0, 1, 0);
    EXPECT_EQ(two->m_QuadCount, 6);
    two->m_bShow = 1;
    tool.ExtractInputRangeDisplayMesh(solids, 2, 0, 1, 0, 1, 0);
    EXPECT_EQ(two->m_QuadCount, 10);
}

TEST(ExtractDisplayMesh, SectionViewWhenTheSolidHasASkin) {
    SolidPtr s;
    s->m_DomainCode = -1;
    Lattice l(s.get(), 3, 1, 1);
    for (int i = 0; i < 3; ++i) AddHex(s.get(), l.Cell(i, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    s->m_pSkinSurface = new CSurfaceData;
    CSolidDataNewImplement().ExtractInputRangeDisplayMesh(s.get(), 1.5, 0, 1, 0, 1, 0);
    EXPECT_EQ(s->m_QuadCount, 6) << "only the cut cell";
}

TEST(ExtractDisplayMesh, BufferObjectsReplaceTheClientArrays) {
    testgl::OffscreenGL gl;
    ASSERT_TRUE(gl.IsCurrent());
    ASSERT_TRUE(LoadVboEntryPoints());
    Setting<bool> vbo(m_is_vbo_use, true);
    CSolidDataNewImplement tool;
    SolidPtr s;
    s->m_DomainCode = -1;
    OneCell(s.get(), 6);
    tool.ExtractDisplayMesh(s.get(), 100, 0, 100, 0, 100, 0);
    EXPECT_EQ(s->m_TriangleCount, 4);
    EXPECT_EQ(s->m_QuadCount, 1);
    EXPECT_EQ(s->m_TriVertex, nullptr);
    EXPECT_EQ(s->m_QuadNormal, nullptr);
    EXPECT_EQ(s->m_TriColor, nullptr);
    for (uint32_t id : s->m_VboId) EXPECT_TRUE(lpfnGLIsBufferARB(id)) << id;
    tool.ClearArrayData(s.get());
    for (uint32_t id : s->m_VboId) EXPECT_EQ(id, 0u);
}

}  // namespace

namespace {

std::vector<int> Colour(CSolidDataNewImplement& tool, float value, float w, float minimum) {
    unsigned char rgb[3] = {1, 2, 3};
    tool.CalculteCorrespondColoer(value, w, minimum, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(QualityColours, FiveBandScaleAndDegenerateBand) {
    CSolidDataNewImplement tool;
    struct Case {
        float value;
        std::vector<int> rgb;
    };
    for (const Case& c :
         {Case{0.0f, {0, 0, 255}}, Case{0.125f, {0, 127, 255}}, Case{0.25f, {0, 255, 255}},
          Case{0.375f, {0, 255, 128}}, Case{0.5f, {0, 255, 0}}, Case{0.625f, {127, 255, 0}},
          Case{0.75f, {255, 255, 0}}, Case{0.875f, {255, 128, 0}}, Case{1.0f, {255, 0, 0}}})
        EXPECT_EQ(Colour(tool, c.value, 0.25f, 0.0f), c.rgb) << c.value;
    // Maximum equal to minimum: red without dividing by the zero band (UBSan watches).
    EXPECT_EQ(Colour(tool, 3.0f, 0.0f, 3.0f), (std::vector<int>{255, 0, 0}));
    // Far past the top or NaN never reaches the integer conversion.
    EXPECT_EQ(Colour(tool, 1e30f, 1e-30f, 0.0f), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Colour(tool, std::nanf(""), 0.25f, 0.0f), (std::vector<int>{0, 0, 255}));
    // Below the minimum the band truncates towards zero: half a band below is band 0 with
    // the low byte of -127 (129); a whole band below is off the scale.
    EXPECT_EQ(Colour(tool, -0.125f, 0.25f, 0.0f), (std::vector<int>{0, 129, 255}));
    EXPECT_EQ(Colour(tool, -0.25f, 0.25f, 0.0f), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Colour(tool, -0.3f, 0.25f, 0.0f), (std::vector<int>{255, 0, 0}));
}

std::vector<int> QuadColourAt(const CSolidDataNew* s, int face) {
    const uint8_t* c = s->m_QuadColor + 12 * face;
    return {c[0], c[1], c[2]};
}

TEST(ExtractForQuality, ColoursByCellRangeAndMouldSolids) {
    CSolidDataNewImplement tool;
    SolidPtr s;
    s->m_DomainCode = 2;  // a mould: quality colours all the same
    TwoHexahedra(s.get());
    ASSERT_TRUE(tool.BuildRelation_New(s.get(), false));
    float quality[2] = {0.0f, 0.5f};
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality, 1.0f,
                                                  0.0f);
    ASSERT_EQ(s->m_QuadCount, 10);
    ASSERT_NE(s->m_QuadColor, nullptr);
    const std::vector<int> blue{0, 0, 255}, green{0, 255, 0};
    for (int f = 0; f < 10; ++f) EXPECT_EQ(QuadColourAt(s.get(), f), f < 5 ? blue : green) << f;
    // The second cell outside the range: the first shows its face towards it.
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality,
                                                  0.25f, 0.0f);
    EXPECT_EQ(s->m_QuadCount, 6);
    // Maximum equal to minimum: only the cell of that quality, red.
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality, 0.5f,
                                                  0.5f);
    ASSERT_EQ(s->m_QuadCount, 6);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(QuadColourAt(s.get(), f), (std::vector<int>{255, 0, 0}));
}

TEST(ExtractForQuality, LeaderLinesPerShownCell) {
    Setting<double> scale(m_AddInDisplayScale, 2.0);
    CSolidDataNewImplement tool;
    SolidPtr s;
    s->m_DomainCode = -1;
    TwoHexahedra(s.get());
    ASSERT_TRUE(tool.BuildRelation_New(s.get(), false));
    float quality[2] = {0.2f, 0.8f};
    CArray<CDataProjectLeaderLine, CDataProjectLeaderLine&> leaders;
    leaders.SetSize(5);
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality, 1.0f,
                                                  0.0f, leaders, 3.0);
    ASSERT_EQ(leaders.GetSize(), 2);
    // Each cell hides its face towards the other, so it points away from it; ends scaled.
    const auto expect = [&](int k, const Vec3f& start, const Vec3f& end) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_DOUBLE_EQ(leaders[k].m_Point[0][a], start[a]) << k << " " << a;
            EXPECT_NEAR(leaders[k].m_Point[1][a], end[a], 1e-9) << k << " " << a;
        }
    };
    expect(0, Vec3f(1, 1, 1), Vec3f(1 - 6, 1, 1));
    expect(1, Vec3f(3, 1, 1), Vec3f(3 + 6, 1, 1));
    // One cell alone: its six normals cancel, so the line runs along +x.
    quality[1] = 2.0f;
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality, 1.0f,
                                                  0.0f, leaders, 3.0);
    ASSERT_EQ(leaders.GetSize(), 1);
    expect(0, Vec3f(1, 1, 1), Vec3f(1 + 6, 1, 1));
    // A range upside down shows nothing and leaves no lines.
    tool.ExtractInputRangeDisplayMesh_For_Quality(s.get(), 10, -10, 10, -10, 10, -10, quality, 0.0f,
                                                  1.0f, leaders, 3.0);
    EXPECT_EQ(s->m_TriangleCount + s->m_QuadCount, 0);
    EXPECT_EQ(leaders.GetSize(), 0);
}

}  // namespace
