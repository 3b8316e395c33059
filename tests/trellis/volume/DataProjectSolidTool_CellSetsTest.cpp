/*
 * Exercises the steps that join, split and build cell sets from literal input small enough to
 * check by hand. The merge tests pass two point and cell arrays to CombineSolidDataForMix and
 * follow how node numbers move once near-equal points are joined. The split test goes the other
 * way, from one tagged tetrahedron list to separate solids. The cavity tests mesh surfaces into a
 * PG3Data and use a DataFolder, whose emptiness afterwards shows that no work file stayed behind.
 * Cells refer to points by 0-based index, so most checks compare indices and array sizes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidMesh.h"

namespace {

using volume_fixtures::DataFolder;
using volume_fixtures::TableVolume6;
namespace fs = std::filesystem;

// Fills the leading node slots in order and leaves the others as the constructor set them, so the
// list must not be longer than the cell's node array.
PG3Cell_new Cell(uint8_t type, int32_t domain, std::vector<int32_t> nodes) {
    PG3Cell_new c(type, domain);
    for (size_t k = 0; k < nodes.size(); ++k) c.m_pNodeIndex[k] = nodes[k];
    return c;
}

TEST(CombineSolidDataForMix, IntoEmptyArraysCopiesAndKeepsTheAddedOnes) {
    CArray<PG3Cell_new> cells, added;
    CArray<Vec3f> points, addedPoints;
    added.Add(Cell(5, 2, {0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) addedPoints.Add(Vec3f(i, 0, 0));
    // Empty target arrays leave nothing to merge with, so the answer is 0 even with check count
    // -1. On this path the added arrays keep their contents, while the test below expects them
    // emptied.
    EXPECT_EQ(CDataProjectSolidTool::CombineSolidDataForMix(cells, points, added, addedPoints, -1),
              0);
    EXPECT_EQ(cells.GetSize(), 1);
    EXPECT_EQ(points.GetSize(), 4);
    EXPECT_EQ(added.GetSize(), 1);
    EXPECT_EQ(addedPoints.GetSize(), 4);
}

TEST(CombineSolidDataForMix, MergesWithinTheToleranceOverTheCheckedPoints) {
    struct Case {
        const char* name;
        // Distance of the first two added points from the existing points 2 and 3. The largest
        // value that merges here is 5e-9 and the smallest that does not is 2e-8.
        double offset;
        // Limits how many of the added points are compared, with -1 for no limit. With 1, the
        // added point at x = 2 finds its partner while the one at x = 3 is appended as new.
        int checkCount;
        int merged;
    };
    const Case cases[] = {{"5e-9 apart merges", 5e-9, -1, 2},
                          {"2e-8 apart stays", 2e-8, -1, 0},
                          {"check count 0 compares none", 0, 0, 0},
                          {"check count 1 compares the first", 0, 1, 1}};
    for (const Case& c : cases) {
        CArray<PG3Cell_new> cells, added;
        CArray<Vec3f> points, addedPoints;
        cells.Add(Cell(5, 1, {0, 1, 2, 3}));
        for (int i = 0; i < 4; ++i) points.Add(Vec3f(i, 0, 0));
        // Two points on existing ones (2 and 3), one new; a cell of an unknown type.
        addedPoints.Add(Vec3f(2 + c.offset, 0, 0));
        addedPoints.Add(Vec3f(3, c.offset, 0));
        addedPoints.Add(Vec3f(9, 9, 9));
        // Node 2 is the new point (9, 9, 9), and node 3 repeats node 0.
        added.Add(Cell(42, 7, {0, 1, 2, 0}));
        const int merged = CDataProjectSolidTool::CombineSolidDataForMix(cells, points, added,
                                                                         addedPoints, c.checkCount);
        EXPECT_EQ(merged, c.merged) << c.name;
        // Seven points less the merged ones: 5 after two merges, 6 after one, 7 after none.
        EXPECT_EQ(points.GetSize(), 4 + 3 - c.merged) << c.name;
        ASSERT_EQ(cells.GetSize(), 2) << c.name;
        EXPECT_TRUE(added.IsEmpty() && addedPoints.IsEmpty()) << c.name;
        const PG3Cell_new& last = cells[1];
        EXPECT_EQ(last.m_DomainValue, 7) << c.name;
        EXPECT_EQ(last.m_Type, 42) << c.name;
        // Four nodes for an unknown type, each mapped.
        const int32_t third = 4 + 2 - c.merged;
        // The new point follows the four existing points and whichever of its two predecessors
        // were not merged: index 4 after two merges, 5 after one, 6 after none.
        EXPECT_EQ(last.m_pNodeIndex[2], third) << c.name;
        if (c.merged == 2) {
            EXPECT_EQ(last.m_pNodeIndex[0], 2);
        }
        // The slot after the four mapped nodes must hold -1, not a shifted index.
        EXPECT_EQ(last.m_pNodeIndex[4], -1) << c.name;
    }
}

TEST(SubdvisionSolidWithInputSolidData, OneSolidPerTagAscending) {
    std::vector<Vec3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}};
    std::vector<int> tets = {0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5};
    // The tags are neither sorted nor adjacent, so the split has to gather cells 0 and 2 under tag
    // 7 and put tag 3 in front.
    std::vector<int> tetTags = {7, 3, 7};
    std::vector<int> none, noTags;
    std::vector<CSolidDataNew*> solids = CDataProjectSolidTool::SubdvisionSolidWithInputSolidData(
        points, tets, none, none, none, tetTags, noTags, noTags, noTags);
    ASSERT_EQ(solids.size(), 2u);
    // Tag 3 first: one cell, its points renumbered from 0 in first use.
    EXPECT_EQ(solids[0]->m_TetrahedralDataVector->size(), 1u);
    EXPECT_EQ(solids[0]->m_VertexDataVector->size(), 4u);
    // The tag 3 cell uses points 1, 2, 3, 4, so its new point 0 is the old point 1 at x = 1.
    EXPECT_EQ((*solids[0]->m_VertexDataVector)[0].x, 1.0);
    EXPECT_EQ(solids[1]->m_TetrahedralDataVector->size(), 2u);
    EXPECT_EQ(solids[1]->m_VertexDataVector->size(), 6u);
    const int32_t* second = (*solids[1]->m_TetrahedralDataVector)[1].m_NodeIndex;
    // First use within tag 7 runs 0, 1, 2, 3 and then 4, 5, so renumbering leaves these indices
    // unchanged.
    EXPECT_EQ(std::vector<int>(second, second + 4), (std::vector<int>{2, 3, 4, 5}));
    for (CSolidDataNew* s : solids) DeleteSolidDataNew(s, true);
    // Points without cells give no solid at all, rather than one empty solid.
    EXPECT_TRUE(CDataProjectSolidTool::SubdvisionSolidWithInputSolidData(
                    points, none, none, none, none, noTags, noTags, noTags, noTags)
                    .empty());
}

TEST(ConvertOnlyCavityToSolid, TwoBoxesShareTheirBoundaryPoints) {
    DataFolder data;
    auto left = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    auto right = volume_fixtures::Box(Vec3f(1, 0, 0), Vec3f(2, 1, 1));
    auto hidden = volume_fixtures::Box(Vec3f(5, 5, 5), Vec3f(6, 6, 6));
    left->m_DomainCode = -1;
    right->m_DomainCode = -2;
    hidden->m_bVisible = 0;
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(left.get());
    // The hidden box stands between the visible ones, so skipping it must not disturb the domain
    // of the box after it.
    surfaces.Add(hidden.get());
    surfaces.Add(right.get());
    PG3Data result;
    result.m_PointArray.Add(Vec3f(99, 99, 99));  // emptied first
    ASSERT_TRUE(CDataProjectSolidTool::ConvertOnlyCavityToSolid(surfaces, result, 1.0));
    // Twelve corners: the four of the common face once.
    EXPECT_EQ(result.m_PointArray.GetSize(), 12);
    std::vector<int> domains;
    for (int i = 0; i < result.m_CellArray.GetSize(); ++i) {
        const PG3Cell_new& c = result.m_CellArray[i];
        const int32_t* n = c.m_pNodeIndex;
        // A positive value fixes the node order of the tetrahedron, not just its size.
        EXPECT_GT(TableVolume6(result.m_PointArray[n[0]], result.m_PointArray[n[1]],
                               result.m_PointArray[n[2]], result.m_PointArray[n[3]]),
                  0);
        // Records a domain only where it changes, so the expected pair also proves that the cells
        // of one box are contiguous and follow the surface order.
        if (domains.empty() || domains.back() != c.m_DomainValue)
            domains.push_back(c.m_DomainValue);
    }
    EXPECT_EQ(domains, (std::vector<int>{-1, -2}));
    EXPECT_TRUE(fs::is_empty(data.Path()));

    CArray<CSurfaceData*> none;
    // An empty list counts as success, yet it still clears the cells left from the run above.
    EXPECT_TRUE(CDataProjectSolidTool::ConvertOnlyCavityToSolid(none, result, 1.0));
    EXPECT_TRUE(result.m_CellArray.IsEmpty());
}

TEST(ConvertOnlyCavityToSolid, AFailedRunEmptiesTheResultAndReleasesTheClaims) {
    DataFolder data;
    auto first = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    // A second surface of nodes without faces: the program refuses it.
    fixtures::SurfacePtr second(new CSurfaceData);
    for (int i = 0; i < 4; ++i) second->m_VertexArray.push_back(new CVertexData(i, 0, 0));
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(first.get());
    surfaces.Add(second.get());
    PG3Data result;
    // One refused surface fails the whole call, and no cells of the valid first box may remain in
    // the result.
    EXPECT_FALSE(CDataProjectSolidTool::ConvertOnlyCavityToSolid(surfaces, result, 1.0));
    EXPECT_TRUE(result.m_CellArray.IsEmpty());
    EXPECT_TRUE(result.m_PointArray.IsEmpty());
    EXPECT_TRUE(fs::is_empty(data.Path()));
}

}  // namespace
