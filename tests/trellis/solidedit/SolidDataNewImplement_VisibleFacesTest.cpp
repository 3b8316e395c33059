// Visible cells and faces of volume meshes: the four marking variants on small meshes.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>

#include "ExtractionFixtures.h"
#include "corvane/SurfaceData.h"

namespace {

using namespace extractfix;

// Two related tetrahedra sharing face 0 of each.
void MakeTwoTetrahedra(SolidPtr& s) {
    TwoTetrahedra(s.get());
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
}

TEST(VisibleFaces, TwoTetrahedraShowTheirOuterFacesAndHideACellWithANodeOutside) {
    SolidPtr s;
    MakeTwoTetrahedra(s);
    Marking whole;
    MarkWhole(s.get(), whole);
    EXPECT_EQ(whole.Masks(), (std::vector<uint32_t>{0b1110, 0b1110}));
    EXPECT_EQ(whole.triangles, 6);
    EXPECT_EQ(whole.quads, 0);
    EXPECT_EQ(whole.nodeMarks.GetSize(), 5);
    // Node 4 (z = -1) outside: the second cell is hidden, the first shows all four faces.
    Marking clipped;
    MarkBox(s.get(), Vec3f(-5, -5, 0), Vec3f(5, 5, 5), clipped);
    EXPECT_EQ(clipped.Masks(), (std::vector<uint32_t>{0b1111, 0}));
    EXPECT_EQ(clipped.Cells(), (std::vector<int>{1, 0}));
    EXPECT_EQ(clipped.triangles, 4);
    // The table maps each cell to its global index + 1.
    EXPECT_EQ(
        GPOINTER_TO_INT(g_hash_table_lookup(clipped.cellIndex, &(*s->m_TetrahedralDataVector)[1])),
        2);
}

TEST(VisibleFaces, ResultsDoNotDependOnTheThreadCount) {
    // Large enough for the passes to run in parallel.
    SolidPtr s;
    Lattice l(s.get(), 12, 10, 10);
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 12; ++i) AddHex(s.get(), l.Cell(i, j, k));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    const int threads = omp_get_max_threads();
    std::vector<uint32_t> masks[2];
    std::vector<int> cells[2];
    int counts[2][2];
    for (int run = 0; run < 2; ++run) {
        omp_set_num_threads(run == 0 ? 1 : 4);
        Marking m;
        MarkBox(s.get(), Vec3f(0, 0, 0), Vec3f(6.5, 10, 4.5), m);
        masks[run] = m.Masks();
        cells[run] = m.Cells();
        counts[run][0] = m.triangles;
        counts[run][1] = m.quads;
    }
    omp_set_num_threads(threads);
    EXPECT_EQ(masks[0], masks[1]);
    EXPECT_EQ(cells[0], cells[1]);
    EXPECT_EQ(counts[0][1], counts[1][1]);
    // A 6 x 10 x 4 block is shown: its skin is 2 (60 + 24 + 40) quadrangles.
    EXPECT_EQ(counts[1][1], 248);
    EXPECT_EQ(counts[1][0], 0);
}

TEST(VisibleFaces, AHexahedronFaceUnderTwoTetrahedraAndTheQualityVariantsNeighbourSlot) {
    SolidPtr s;
    HexUnderTwoTets(s.get());
    // Global indices: tetrahedra 0 and 1, then the hexahedron 2.
    Marking whole;
    MarkWhole(s.get(), whole);
    EXPECT_EQ(whole.masks[2] & 1u, 0u) << "both halves covered by shown cells";
    EXPECT_EQ(whole.quads, 5);
    EXPECT_EQ(whole.triangles, 6);
    // The range leaves out the tetrahedron with apex 9 at z = 3: half the top face is open.
    Marking half;
    MarkBox(s.get(), Vec3f(-1, -1, -1), Vec3f(2, 2, 2.5), half);
    EXPECT_EQ(half.Cells(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(half.masks[2] & 1u, 1u);
    // The quality variant looks at the neighbour slot only: which tetrahedron is there?
    CHexahedralDataNew& hex = (*s->m_HexahedralDataVector)[0];
    const bool firstInSlot = hex.m_Neighbor[0] == &(*s->m_TetrahedralDataVector)[0];
    ASSERT_TRUE(firstInSlot || hex.m_Neighbor[0] == &(*s->m_TetrahedralDataVector)[1]);
    for (int hidden = 0; hidden < 2; ++hidden) {
        float quality[3] = {1, 1, 1};
        quality[hidden] = 9;  // outside the band
        Marking m;
        CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
            s.get(), 10, -10, 10, -10, 10, -10, m.cellIndex, m.nodeMarks, m.cellMarks, m.masks,
            quality, 2.0f, 0.0f, m.triangles, m.quads);
        const bool slotHidden = (hidden == 0) == firstInSlot;
        EXPECT_EQ((m.masks[2] & 1u) != 0, slotHidden) << "hidden tetrahedron " << hidden;
    }
}

TEST(VisibleFaces, QualityBandBoundsNaNAndMissingVectors) {
    SolidPtr s;
    MakeTwoTetrahedra(s);
    delete s->m_PyramidDataVector;
    s->m_PyramidDataVector = nullptr;
    delete s->m_HexahedralDataVector;
    s->m_HexahedralDataVector = nullptr;
    // The band [1, 2]: either bound is inside, below it or NaN never.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::vector<float> quality : {std::vector<float>{2.0f, nan}, {1.0f, 0.99f}}) {
        Marking m;
        CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
            s.get(), 10, -10, 10, -10, 10, -10, m.cellIndex, m.nodeMarks, m.cellMarks, m.masks,
            quality.data(), 2.0f, 1.0f, m.triangles, m.quads);
        EXPECT_EQ(m.Cells(), (std::vector<int>{1, 0})) << "quality " << quality[0];
        EXPECT_EQ(m.Masks(), (std::vector<uint32_t>{0b1111, 0}));
    }
    EXPECT_NE(s->m_PyramidDataVector, nullptr);
    EXPECT_NE(s->m_HexahedralDataVector, nullptr);
    // Without a quality map nothing is shown.
    Marking none;
    CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
        s.get(), 10, -10, 10, -10, 10, -10, none.cellIndex, none.nodeMarks, none.cellMarks,
        none.masks, nullptr, 2.0f, 1.0f, none.triangles, none.quads);
    EXPECT_EQ(none.Cells(), (std::vector<int>{0, 0}));
    EXPECT_EQ(none.triangles, 0);
}

TEST(VisibleFaces, PercentRanges) {
    // A row of three unit hexahedra along x, nodes at x = 0, 1, 2, 3.
    SolidPtr s;
    Lattice l(s.get(), 3, 1, 1);
    for (int i = 0; i < 3; ++i) AddHex(s.get(), l.Cell(i, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    struct Case {
        int xUpper, xLower;
        std::vector<int> shown;
        int markedNodes, quads;
    };
    const Case cases[] = {
        {100, 0, {1, 1, 1}, 16, 14},   {50, 50, {0, 0, 0}, 0, 0},  // x = 1.5: no node
        {100, 34, {0, 0, 1}, 8, 6},                                // x >= 1.02
        {66, 0, {1, 0, 0}, 8, 6},                                  // x <= 1.98
        {0, 100, {0, 0, 0}, 0, 0},                                 // upper below lower
        {150, -50, {1, 1, 1}, 16, 14},
    };
    for (const Case& c : cases) {
        Marking m;
        CSolidDataNewImplement().Pre_ExtractDisplayMesh(s.get(), c.xUpper, c.xLower, 100, 0, 100, 0,
                                                        m.cellIndex, m.nodeMarks, m.cellMarks,
                                                        m.masks, m.triangles, m.quads);
        int marked = 0;
        for (int i = 0; i < m.nodeMarks.GetSize(); ++i) marked += m.nodeMarks[i];
        EXPECT_EQ(m.Cells(), c.shown) << c.xUpper << " " << c.xLower;
        EXPECT_EQ(marked, c.markedNodes) << c.xUpper << " " << c.xLower;
        EXPECT_EQ(m.quads, c.quads) << c.xUpper << " " << c.xLower;
    }
}

TEST(VisibleFaces, SectionShowsTheCutCellsAndGivesTheSkinItsBox) {
    SolidPtr s;
    Lattice l(s.get(), 3, 1, 1);
    for (int i = 0; i < 3; ++i) AddHex(s.get(), l.Cell(i, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    s->m_pSkinSurface = new CSurfaceData;
    Marking m;
    // x in [0, 1.5]: the first cell lies inside, the second is cut, the third lies outside.
    CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh_Section(
        s.get(), 1.5, 0, 10, 0, 10, 0, m.cellIndex, m.nodeMarks, m.cellMarks, m.masks, m.triangles,
        m.quads);
    EXPECT_EQ(m.Cells(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m.quads, 6);
    EXPECT_LT((s->m_pSkinSurface->m_SectionMax - Vec3f(1.5075, 10.05, 10.05)).length(), 1e-12);
    EXPECT_LT((s->m_pSkinSurface->m_SectionMin - Vec3f(-0.0075, -0.05, -0.05)).length(), 1e-12);
    // Two cut neighbours hide the face between them.
    Marking both;
    CSolidDataNewImplement().Pre_ExtractWithInputRangeDisplayMesh_Section(
        s.get(), 1.5, 0.5, 10, 0, 10, 0, both.cellIndex, both.nodeMarks, both.cellMarks, both.masks,
        both.triangles, both.quads);
    EXPECT_EQ(both.Cells(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(both.quads, 10);
}

TEST(VisibleFaces, UnrelatedSolidsBadNodesAndEmptySolids) {
    SolidPtr s;
    TwoTetrahedra(s.get());  // no relations: every face of a shown cell is visible
    Marking m;
    MarkWhole(s.get(), m);
    EXPECT_EQ(m.triangles, 8);
    // A cell naming a node the solid lacks is never shown, and nothing throws.
    (*s->m_TetrahedralDataVector)[1].m_NodeIndex[3] = 99;
    Marking bad;
    MarkWhole(s.get(), bad);
    EXPECT_EQ(bad.Cells(), (std::vector<int>{1, 0}));
    EXPECT_EQ(bad.triangles, 4);
    SolidPtr empty;
    Marking e;
    MarkWhole(empty.get(), e);
    ASSERT_NE(e.cellIndex, nullptr);
    EXPECT_EQ(g_hash_table_size(e.cellIndex), 0u);
    EXPECT_EQ(e.masks.GetSize(), 0);
    EXPECT_EQ(e.triangles + e.quads, 0);
    Marking null;
    MarkWhole(nullptr, null);
    EXPECT_EQ(null.cellIndex, nullptr);
    EXPECT_EQ(null.triangles + null.quads, 0);
}

}  // namespace
