// The ASCII noboite reader: 1-based node numbers become 0-based, coordinates stay as written.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoTestSupport.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using iotest::TempDir;

struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { delete s; }
};
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

SolidPtr Read(const std::string& text) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("m.noboite"), text);
    return SolidPtr(CSolidDataNewImplement().ReadNoBoFileASCII(dir.Wide("m.noboite")));
}

TEST(NoboiteReadTest, TetrahedraAndNodesAsWritten) {
    // The 15 further header numbers and the rest of the header line play no part.
    for (const char* header : {"2 5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 rest of the header\n",
                               "2 5 7 9 11 13 15 17 19 21 23 25 27 29 31 33 35\n"}) {
        SolidPtr s = Read(std::string(header) +
                          "1 2 3 4\n2 3 4 5 rest of the last line\n"
                          "12.5 0 0  0 1 0\n0 0 1\n1 1 1\n0.25 -3 7\n");
        ASSERT_NE(s, nullptr) << header;
        ASSERT_EQ(s->m_TetrahedralDataVector->size(), 2u);
        const CTetrahedralDataNew& t = (*s->m_TetrahedralDataVector)[1];
        EXPECT_EQ(std::vector<int>(t.m_NodeIndex, t.m_NodeIndex + 4),
                  (std::vector<int>{1, 2, 3, 4}));
        ASSERT_EQ(s->m_VertexDataVector->size(), 5u);
        EXPECT_EQ((*s->m_VertexDataVector)[0].x, 12.5);
        EXPECT_EQ((*s->m_VertexDataVector)[4].y, -3.0);
        EXPECT_TRUE(s->m_HexahedralDataVector->empty());
        EXPECT_TRUE(s->m_PrismDataVector->empty());
        EXPECT_TRUE(s->m_PyramidDataVector->empty());
        EXPECT_EQ(s->m_TetrahedralCount, 0);  // counters are the caller's to set
    }
}

TEST(NoboiteReadTest, ZeroCounts) {
    SolidPtr empty = Read("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_TetrahedralDataVector->empty());
    EXPECT_TRUE(empty->m_VertexDataVector->empty());
    ASSERT_NE(empty->m_HexahedralDataVector, nullptr);
    // Without tetrahedra no connectivity line is dropped: the first node stays.
    SolidPtr nodes = Read("0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n1.5 2.5 3.5\n");
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(nodes->m_VertexDataVector->size(), 1u);
    EXPECT_EQ((*nodes->m_VertexDataVector)[0].z, 3.5);
    TempDir dir;
    EXPECT_EQ(CSolidDataNewImplement().ReadNoBoFileASCII(dir.Wide("none.noboite")), nullptr);
}

}  // namespace
