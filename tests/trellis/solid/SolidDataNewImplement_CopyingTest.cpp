// Empty solids, copies without relations, the cell list, display data release and the
// conversion of the older cell-array representation.
#include <gtest/gtest.h>

#include <vector>

#include "SolidFixtures.h"
#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"

using namespace solidfix;

namespace {

// An old cell of the type and domain with the given node indices.
PG3Cell_new OldCell(uint8_t type, int32_t domain, std::vector<int32_t> nodes) {
    PG3Cell_new c(type, domain);
    for (size_t k = 0; k < nodes.size(); ++k) c.m_pNodeIndex[k] = nodes[k];
    return c;
}

// Owns the solids of a conversion's output.
struct SolidArray {
    CArray<CSolidDataNew*> a;
    ~SolidArray() {
        for (int i = 0; i < a.GetSize(); ++i) DeleteSolidDataNew(a[i], true);
    }
};

// Ten points on the x axis, point i at x = i.
CArray<Vec3f> AxisPoints() {
    CArray<Vec3f> points;
    for (int i = 0; i < 10; ++i) points.Add(Vec3f(i, 0.5 * i, 0));
    return points;
}

}  // namespace

TEST(SolidCopyingTest, InitialSolidHasOnlyTheFiveVectors) {
    CSolidDataNewImplement tool;
    SolidPtr s(tool.InitialSolidDataNew(42));
    EXPECT_EQ(s->m_DomainCode, 42);
    ASSERT_TRUE(s->m_VertexDataVector && s->m_TetrahedralDataVector && s->m_PyramidDataVector &&
                s->m_PrismDataVector && s->m_HexahedralDataVector);
    EXPECT_TRUE(s->m_VertexDataVector->empty());
    EXPECT_EQ(s->m_pVertexFlag, nullptr);
    EXPECT_EQ(s->m_pVertexBit, nullptr);
    EXPECT_EQ(s->m_pCellGroup[0], nullptr);
    EXPECT_EQ(s->m_pCellTable[0], nullptr);
}

TEST(SolidCopyingTest, CopyOfARelatedSolidHasNoRelationsAndTheSourceKeepsItsOwn) {
    SolidPtr source;
    TwoTetrahedra(source.get());
    source->m_DomainCode = 7;
    source->m_bRunner = 1;
    source->m_RunnerExtra = 3;
    source->m_bDivided = 1;
    source->m_bSecondOrder = 1;
    source->m_HotRunnerTemp = 230.0;
    source->m_TetrahedralCount = 2;
    source->m_MaxPoint = Vec3f(1, 1, 1);
    source->m_MinPoint = Vec3f(0, 0, -1);
    delete source->m_PrismDataVector;  // a vector the source lacks
    source->m_PrismDataVector = nullptr;
    // A second cell across the shared face, so the extra list is in use.
    AddTet(source.get(), {0, 2, 1, 4});
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.BuildRelation_New(source.get(), false));
    ASSERT_TRUE(tool.BuildAllRelation(source.get()));

    SolidPtr copy(tool.CopyWithoutRelationship(source.get()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->m_DomainCode, 7);
    EXPECT_EQ(copy->m_bRunner, 1);
    EXPECT_EQ(copy->m_RunnerExtra, 3);
    EXPECT_EQ(copy->m_bDivided, 1);
    EXPECT_EQ(copy->m_bSecondOrder, 1);
    EXPECT_EQ(copy->m_TetrahedralCount, 2);
    EXPECT_EQ(copy->m_MinPoint, Vec3f(0, 0, -1));
    EXPECT_FALSE(copy->IsHotRunner());
    EXPECT_EQ(copy->m_PrismDataVector, nullptr);
    EXPECT_EQ(copy->m_pSVertexData, nullptr);
    EXPECT_EQ(*copy->m_VertexDataVector, *source->m_VertexDataVector);
    ASSERT_EQ(copy->m_TetrahedralDataVector->size(), 3u);
    for (CSolidBasicCell* c : AllCells(copy.get())) {
        EXPECT_EQ(tool.CalNeighborCount(c), 0);
        EXPECT_TRUE(c->m_EdgeArray.empty());
    }
    EXPECT_EQ((*copy->m_TetrahedralDataVector)[1].m_NodeIndex[3], 4);

    // Rebuilding and removing the copy's relations leaves the source's intact.
    ASSERT_TRUE(tool.BuildRelation_New(copy.get(), false));
    ASSERT_TRUE(tool.BuildAllRelation(copy.get()));
    tool.RemoveAllRelation(copy.get());
    tool.RemoveBuildRelation(copy.get());
    const CTetrahedralDataNew& first = source->m_TetrahedralDataVector->front();
    EXPECT_NE(first.m_Neighbor[0], nullptr);
    EXPECT_EQ(Extras(first).size(), 1u);
    EXPECT_EQ(CheckFaceRelation(source.get()), "");
    EXPECT_EQ(first.m_EdgeArray.size(), 6u);
    ASSERT_NE(source->m_pSVertexData, nullptr);
    EXPECT_EQ(tool.CopyWithoutRelationship(nullptr), nullptr);
}

TEST(SolidCopyingTest, AllElementsTetrahedraFirst) {
    SolidPtr s;
    TwoHexahedra(s.get());
    AddTet(s.get(), {0, 1, 2, 3});
    AddPrism(s.get(), {0, 1, 2, 3, 4, 5});
    AddPyramid(s.get(), {0, 1, 2, 3, 4});
    CSolidDataNewImplement tool;
    std::vector<CSolidBasicCell*> cells = {nullptr};
    tool.GetAllSolidDataNewElements(s.get(), cells);
    const std::vector<CSolidBasicCell*> expected = {
        &s->m_TetrahedralDataVector->front(), &s->m_PyramidDataVector->front(),
        &s->m_PrismDataVector->front(), &(*s->m_HexahedralDataVector)[0],
        &(*s->m_HexahedralDataVector)[1]};
    EXPECT_EQ(cells, expected);
    tool.GetAllSolidDataNewElements(nullptr, cells);
    EXPECT_TRUE(cells.empty());
}

TEST(SolidCopyingTest, ClearArrayDataReleasesOnceAndResetsBuffers) {
    const bool vbo = m_is_vbo_use;
    m_is_vbo_use = true;
    SolidPtr s;
    s->m_TriangleCount = 2;
    s->m_QuadCount = 1;
    s->m_TriColor = new uint8_t[18];
    s->m_QuadVertex = new float[12];
    s->m_TriNormal = new float[18];
    s->m_VboId[0] = 5;  // no current context: only the ids are dropped
    s->m_VboId[5] = 6;
    CSolidDataNewImplement tool;
    tool.ClearArrayData(s.get());
    EXPECT_EQ(s->m_TriColor, nullptr);
    EXPECT_EQ(s->m_QuadVertex, nullptr);
    EXPECT_EQ(s->m_TriNormal, nullptr);
    EXPECT_EQ(s->m_TriangleCount, 0);
    EXPECT_EQ(s->m_QuadCount, 0);
    EXPECT_EQ(s->m_VboId[0], 0u);
    EXPECT_EQ(s->m_VboId[5], 0u);
    tool.ClearArrayData(s.get());
    tool.ClearArrayData(nullptr);
    m_is_vbo_use = vbo;
}

TEST(SolidCopyingTest, ConversionGivesOneCompactedSolidPerDomain) {
    CArray<PG3Cell_new> cells;
    // Domain 3 first in the array; point 2 is used by both domains.
    cells.Add(OldCell(5, 3, {9, 2, 7, 8}));
    cells.Add(OldCell(5, 0, {0, 1, 2, 3}));
    cells.Add(OldCell(8, 0, {0, 1, 2, 3, 4, 5, 6, 1}));
    cells.Add(OldCell(6, 3, {7, 8, 9, 2, 6}));
    cells.Add(OldCell(9, 0, {0, 1, 2, 3}));  // unknown type: dropped
    CArray<Vec3f> points = AxisPoints();
    SolidArray out;
    out.a.Add(InitialSolidDataNew(5));  // found on entry: deleted
    CSolidDataNewImplement tool;
    HostViewScope host;
    SetProgessBar(L"convert", 100, nullptr);
    tool.Covert_OldSolid_NewData(out.a, cells, points);
    // One step per old cell of each domain (the dropped one too), one more per tetrahedron,
    // pyramid and prism.
    EXPECT_EQ(m_process_bar_step, 5 + 3);
    StepEnd(nullptr);
    ASSERT_EQ(out.a.GetSize(), 2);

    // Domain 0: nodes 0-6 kept in old order.
    CSolidDataNew* zero = out.a[0];
    EXPECT_EQ(zero->m_DomainCode, -1);
    ASSERT_EQ(zero->m_VertexDataVector->size(), 7u);
    EXPECT_EQ((*zero->m_VertexDataVector)[6], points[6]);
    ASSERT_EQ(zero->m_TetrahedralDataVector->size(), 1u);
    ASSERT_EQ(zero->m_HexahedralDataVector->size(), 1u);
    EXPECT_EQ(zero->m_HexahedralDataVector->front().m_Type, CSolidBasicCell::kHexahedron);
    EXPECT_EQ(zero->m_HexahedralDataVector->front().m_NodeIndex[7], 1);
    EXPECT_EQ(zero->m_MaxPoint, Vec3f(6, 3, 0));
    EXPECT_EQ(zero->m_MinPoint, Vec3f(0, 0, 0));

    // Domain 3: old points 2, 6, 7, 8, 9 become 0 to 4.
    CSolidDataNew* three = out.a[1];
    EXPECT_EQ(three->m_DomainCode, -2);
    const std::vector<Vec3f> kept = {points[2], points[6], points[7], points[8], points[9]};
    EXPECT_EQ(*three->m_VertexDataVector, kept);
    ASSERT_EQ(three->m_TetrahedralDataVector->size(), 1u);
    const int32_t* tet = three->m_TetrahedralDataVector->front().m_NodeIndex;
    EXPECT_EQ(std::vector<int32_t>(tet, tet + 4), (std::vector<int32_t>{4, 0, 2, 3}));
    ASSERT_EQ(three->m_PyramidDataVector->size(), 1u);
    const int32_t* pyr = three->m_PyramidDataVector->front().m_PyramidNodeIndex;
    EXPECT_EQ(std::vector<int32_t>(pyr, pyr + 5), (std::vector<int32_t>{2, 3, 4, 0, 1}));
    EXPECT_EQ(three->m_PyramidDataVector->front().m_pExtraNeighbor, nullptr);
    EXPECT_EQ(three->m_MinPoint, points[2]);

    // The old arrays are unchanged.
    EXPECT_EQ(cells[0].m_pNodeIndex[0], 9);
    EXPECT_EQ(points.GetSize(), 10);
}

TEST(SolidCopyingTest, ConversionKeepsDomainZeroApartFromDomain1000) {
    CArray<PG3Cell_new> cells;
    cells.Add(OldCell(5, 1000, {4, 5, 6, 7}));
    cells.Add(OldCell(5, 0, {0, 1, 2, 3}));
    cells.Add(OldCell(7, 0, {0, 1, 2, 3, 4, 5}));
    cells.Add(OldCell(3, 12, {0, 1, 2}));  // a domain with no cell of a known type
    CArray<Vec3f> points = AxisPoints();
    SolidArray out;
    CSolidDataNewImplement tool;
    tool.Covert_OldSolid_NewData(out.a, cells, points);
    ASSERT_EQ(out.a.GetSize(), 3);
    // Ascending domain values: 0, 12, 1000.
    EXPECT_EQ(out.a[0]->m_TetrahedralDataVector->size(), 1u);
    EXPECT_EQ(out.a[0]->m_PrismDataVector->size(), 1u);
    EXPECT_EQ(tool.Solid_AllElement_Count(out.a[1]), 0);
    EXPECT_TRUE(out.a[1]->m_VertexDataVector->empty());
    EXPECT_EQ(out.a[2]->m_TetrahedralDataVector->size(), 1u);
    EXPECT_EQ(out.a[2]->m_VertexDataVector->front(), points[4]);
    EXPECT_EQ(out.a[2]->m_DomainCode, -3);
}

TEST(SolidCopyingTest, ConversionOfNothingAndOfBadIndices) {
    CSolidDataNewImplement tool;
    CArray<Vec3f> points = AxisPoints();
    SolidArray out;
    out.a.Add(InitialSolidDataNew(1));
    CArray<PG3Cell_new> none;
    tool.Covert_OldSolid_NewData(out.a, none, points);
    EXPECT_EQ(out.a.GetSize(), 0);

    // A cell naming point 10 of 10: refused before the output changes.
    out.a.Add(InitialSolidDataNew(1));
    CArray<PG3Cell_new> bad;
    bad.Add(OldCell(5, 0, {0, 1, 2, 3}));
    bad.Add(OldCell(6, 2, {0, 1, 2, 3, 10}));
    EXPECT_THROW(tool.Covert_OldSolid_NewData(out.a, bad, points), CInvalidArgException);
    ASSERT_EQ(out.a.GetSize(), 1);
    EXPECT_EQ(out.a[0]->m_DomainCode, 1);
    // Unused slots of an unknown type are never read.
    CArray<PG3Cell_new> odd;
    odd.Add(OldCell(200, 0, {}));
    tool.Covert_OldSolid_NewData(out.a, odd, points);
    ASSERT_EQ(out.a.GetSize(), 1);
    EXPECT_EQ(tool.Solid_AllElement_Count(out.a[0]), 0);
}

TEST(SolidCopyingTest, OldCellCopiesOwnTheirNodes) {
    PG3Cell_new a = OldCell(5, 4, {1, 2, 3, 4});
    PG3Cell_new b(a);
    PG3Cell_new c;
    c = a;
    a.m_pNodeIndex[0] = 99;
    EXPECT_EQ(b.m_pNodeIndex[0], 1);
    EXPECT_EQ(c.m_pNodeIndex[0], 1);
    EXPECT_EQ(c.m_DomainValue, 4);
    EXPECT_EQ(c.m_pNodeIndex[7], -1);
}
