// A PG3H file written by the solid tool reads back into the same cells, domains, runner and
// hot-runner cells, nodes and cell groups.
#include <gtest/gtest.h>

#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using iotest::TempDir;
using pg3test::SolidsGuard;

// A solid of one cell at `x`: a tetrahedron with 10 mm legs or a 10 mm cube.
CSolidDataNew* OneCell(int code, double x, bool cube) {
    CSolidDataNew* s = InitialSolidDataNew(code);
    const std::vector<Vec3f> tet = {{x, 0, 0}, {x + 10, 0, 0}, {x, 10, 0}, {x, 0, 10}};
    const std::vector<Vec3f> hex = {{x, 0, 0},  {x + 10, 0, 0},  {x + 10, 10, 0},  {x, 10, 0},
                                    {x, 0, 10}, {x + 10, 0, 10}, {x + 10, 10, 10}, {x, 10, 10}};
    *s->m_VertexDataVector = cube ? hex : tet;
    CSolidBasicCell* cell = nullptr;
    if (cube) {
        s->m_HexahedralDataVector->resize(1);
        cell = &(*s->m_HexahedralDataVector)[0];
    } else {
        s->m_TetrahedralDataVector->resize(1);
        cell = &(*s->m_TetrahedralDataVector)[0];
    }
    for (int i = 0; i < (cube ? 8 : 4); ++i) cell->m_NodeIndex[i] = i;
    return s;
}

// The only cell of a solid made by OneCell.
const CSolidBasicCell& OnlyCell(const CSolidDataNew& s) {
    if (!s.m_HexahedralDataVector->empty()) return (*s.m_HexahedralDataVector)[0];
    return (*s.m_TetrahedralDataVector)[0];
}

TEST(PG3RoundTripTest, WrittenFileReadsBack) {
    TempDir dir;
    SolidsGuard in;
    in.solids.Add(OneCell(-1, 0.0, false));
    in.solids.Add(OneCell(-1, 20.0, false));
    in.solids[1]->m_bRunner = 1;
    in.solids[1]->m_HotRunnerTemp = 250.0;
    in.solids.Add(OneCell(0, 40.0, true));
    CArray<int> index;
    for (int v : {7, 8, 9}) index.Add(v);
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.WritePG3File(dir.Wide("m.pg3h"), in.solids, index, false));

    SolidsGuard out;
    CArray<int> groups;
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("m.pg3h"), out.solids, groups));
    ASSERT_EQ(out.solids.GetSize(), 3);
    ASSERT_EQ(groups.GetSize(), 3);
    EXPECT_EQ(groups[2], 9);
    const int codes[] = {-1, -1, 0};
    for (int i = 0; i < 3; ++i) {
        const CSolidDataNew& a = *in.solids[i];
        const CSolidDataNew& b = *out.solids[i];
        EXPECT_EQ(b.m_DomainCode, codes[i]) << i;
        EXPECT_EQ(b.m_bRunner, a.m_bRunner) << i;
        EXPECT_EQ(b.m_TetrahedralDataVector->size(), a.m_TetrahedralDataVector->size()) << i;
        EXPECT_EQ(b.m_HexahedralDataVector->size(), a.m_HexahedralDataVector->size()) << i;
        ASSERT_EQ(b.m_VertexDataVector->size(), a.m_VertexDataVector->size()) << i;
        // The cell's corners land on the same points (centimetres in the file).
        const CSolidBasicCell& ca = OnlyCell(a);
        const CSolidBasicCell& cb = OnlyCell(b);
        for (int c = 0; c < ca.GetNodeCount(); ++c) {
            const Vec3f& pa = (*a.m_VertexDataVector)[size_t(ca.m_NodeIndex[c])];
            const Vec3f& pb = (*b.m_VertexDataVector)[size_t(cb.m_NodeIndex[c])];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(pa[k], pb[k], 1e-6) << i << " " << c;
        }
        const int kind = i == 2 ? CSolidDataNew::kGroupHexahedra : CSolidDataNew::kGroupTetrahedra;
        ASSERT_NE(b.m_pCellGroup[kind], nullptr);
        EXPECT_EQ((*b.m_pCellGroup[kind])[0], 6 + i);
    }
    EXPECT_DOUBLE_EQ((*out.solids[1]->m_TetrahedralDataVector)[0].m_Temperature, 250.0);
    EXPECT_FALSE((*out.solids[0]->m_TetrahedralDataVector)[0].IsHotRunner());
}

}  // namespace
