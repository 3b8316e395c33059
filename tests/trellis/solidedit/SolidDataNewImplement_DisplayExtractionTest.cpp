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
