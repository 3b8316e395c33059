#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "gmf/BinaryMeshIO.h"
#include "trellis/DataFileImplement.h"
#include "trellis/RightHandedCells.h"

namespace {

using iotest::TempDir;
using SolidPtr = std::unique_ptr<CSolidDataNew>;

// Twelve vertices and one cell of each kind (1-based numbers as in the file).
const std::vector<int> kTet = {1, 2, 3, 4};
const std::vector<int> kPyramid = {1, 2, 5, 6, 7};
const std::vector<int> kPrism = {1, 2, 3, 8, 9, 10};
const std::vector<int> kHex = {1, 2, 5, 6, 8, 9, 11, 12};

std::string Line(const std::vector<int>& numbers) {
    std::string s;
    for (int n : numbers) s += std::to_string(n) + " ";
    return s + "0\n";
}

std::string TextSolid() {
    std::string s =
        "MeshVersionFormatted 2\n\nDimension 3\n# Vertices of the part\n\n"
        "Vertices\n12\n";
    for (int i = 0; i < 12; ++i) s += std::to_string(i) + " " + std::to_string(i % 3) + " 0.5 0\n";
    s += "\r\n\r\nTetrahedra\n1\n" + Line(kTet) + "\nPyramids\n1\n" + Line(kPyramid) +
         "Prisms\n1\n" + Line(kPrism) + "Hexahedra\n1\n" + Line(kHex);
    // A keyword that only begins like a block keyword is another keyword.
    s += "VerticesOnGeometricEdges\n1\n3 1 0.5 0\nEnd\n";
    return s;
}

void WriteBinarySolid(const std::string& path) {
    const int out = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    ASSERT_NE(out, 0);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfVertices, 12), 12);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfVertices, double(i), double(i % 3), 0.5, 0), 1);
    const auto& t = kTet;
    const auto& y = kPyramid;
    const auto& p = kPrism;
    const auto& h = kHex;
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfTetrahedra, 1), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfTetrahedra, t[0], t[1], t[2], t[3], 0), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfPrisms, 1), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfPrisms, p[0], p[1], p[2], p[3], p[4], p[5], 0), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfHexahedra, 1), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfHexahedra, h[0], h[1], h[2], h[3], h[4], h[5], h[6],
                                      h[7], 0),
              1);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfPyramids, 1), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfPyramids, y[0], y[1], y[2], y[3], y[4], 0), 1);
    ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(out), 1);
}

// The file's right-handed cell comes out in the tables' order.
template <class Cell>
void ExpectOneCell(const std::vector<Cell>* cells, const std::vector<int>& numbers) {
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->size(), 1u);
    const int32_t* nodes = (*cells)[0].GetNodeIndices();
    const int* order = trellis::RightHandedOrder(static_cast<int>(numbers.size()));
    for (size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(nodes[k], numbers[order[k]] - 1);
}

void ExpectSolid(const CSolidDataNew* s) {
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_VertexDataVector, nullptr);
    ASSERT_EQ(s->m_VertexDataVector->size(), 12u);
    EXPECT_EQ((*s->m_VertexDataVector)[11], Vec3f(11, 2, 0.5));
    ExpectOneCell(s->m_TetrahedralDataVector, kTet);
    ExpectOneCell(s->m_PyramidDataVector, kPyramid);
    ExpectOneCell(s->m_PrismDataVector, kPrism);
    ExpectOneCell(s->m_HexahedralDataVector, kHex);
    EXPECT_EQ(s->m_VertexDataVectorCount, 0);  // counters are the caller's to complete
}

TEST(GmfSolid, OneCellOfEachKindFromTextAndBinaryFiles) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.mesh"), TextSolid());
    WriteBinarySolid(dir.Path("a.meshb"));
    CDataFileImplement tool;
    SolidPtr text(tool.ReadMeshFile_Solid(dir.Wide("a.mesh")));
    SolidPtr binary(tool.ReadMeshFile_b_Solid(dir.Wide("a.meshb")));
    SolidPtr textThroughLibrary(tool.ReadMeshFile_b_Solid(dir.Wide("a.mesh")));
    ExpectSolid(text.get());
    ExpectSolid(binary.get());  // pyramids included
    ExpectSolid(textThroughLibrary.get());
}

TEST(GmfSolid, VertexBlocksOfCountZero) {
    TempDir dir;
    const std::string cells = "Tetrahedra\n1\n1 2 3 4 0\n";
    iotest::WriteBytes(dir.Path("empty.mesh"), "Vertices\n0\n" + cells);
    iotest::WriteBytes(dir.Path("stop.mesh"), "Vertices\n4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" +
                                                  cells +
                                                  "Vertices\n0\nTetrahedra\n1\n4 3 2 1 0\n");
    CDataFileImplement tool;
    EXPECT_EQ(tool.ReadMeshFile_Solid(dir.Wide("empty.mesh")), nullptr);
    SolidPtr s(tool.ReadMeshFile_Solid(dir.Wide("stop.mesh")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_VertexDataVector->size(), 4u);
    ExpectOneCell(s->m_TetrahedralDataVector, {1, 2, 3, 4});
    EXPECT_TRUE(s->m_PyramidDataVector->empty());
    EXPECT_EQ(tool.ReadMeshFile_Solid(dir.Wide("missing.mesh")), nullptr);
    EXPECT_EQ(tool.ReadMeshFile_b_Solid(dir.Wide("missing.meshb")), nullptr);
}

}  // namespace
