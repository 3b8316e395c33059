#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using iotest::TempDir;
using SurfacePtr = std::unique_ptr<CSurfaceData>;

// A tetrahedron skin in centimetres, written as the skin writer lays it out: banner, counts,
// four outward triangles and a beam line (third node 0, no face), four nodes of which node 1
// carries a gate of kind 2 with its values and node 4 a gate of kind 1 without values, then
// the index of every face.
const char kHead[] =
    "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\r\n"
    "5\t4   1.000000   1.000000\r\n"
    "1 1 3 2 0.000000 1 0 0 1.0\r\n"
    "2 1 2 4 0.000000 1 0 0 1.0\r\n"
    "3 1 2 0 0.500000\t1\t0\t0\r\n"
    "4 2 3 4 0.000000 1 0 0 1.0\r\n"
    "5 1 4 3 0.000000 1 0 0 1.0\r\n";
const char kNodes[] =
    "1 0.00000000e+00 0.00000000e+00 0.00000000e+00    2  1.50     0.00      0.00      0.00      "
    "7.25\r\n"
    "2 1.00000000e+00 0.00000000e+00 0.00000000e+00 -1\r\n"
    "3 0.00000000e+00 1.00000000e+00 0.00000000e+00 -1\r\n"
    "4 0.00000000e+00 0.00000000e+00 1.00000000e+00 1\r\n";
const char kIndex[] =
    "[PG3S_Index]\r\n"
    "1 11\r\n"
    "2 12\r\n"
    "4 14\r\n"
    "3 13\r\n";

std::string Skin() { return std::string(kHead) + kNodes + kIndex; }

struct SolidOwner {
    CSolidDataNew* solid = new CSolidDataNew;
    ~SolidOwner() { delete solid; }
};

TEST(Pg3s, RawSkinNodesGatesAndIndex) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("part.PG3S"), Skin());
    CDataFileImplement tool;
    CArray<int> index;
    SurfacePtr s(tool.ReadP3HSFile_Mult(dir.Wide("part.PG3S"), index));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->m_VertexArray.size(), 4u);
    EXPECT_EQ(s->m_VertexArray[3]->m_Position.z, 10.0);  // centimetres to millimetres
    EXPECT_EQ(s->m_VertexArray[1]->m_Position.x, 10.0);
    ASSERT_EQ(s->m_FaceArray.size(), 4u);  // the beam line is no face
    const int corners[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s->m_FaceArray[f]->m_Vertex[k], s->m_VertexArray[corners[f][k]]);
    ASSERT_EQ(s->m_GateArray.GetSize(), 2);
    EXPECT_EQ(s->m_GateArray[0].m_GateKind, 2);
    EXPECT_EQ(s->m_GateArray[0].m_GateValue[0], 1.5f);
    EXPECT_EQ(s->m_GateArray[0].m_GateValue[4], 7.25f);
    EXPECT_EQ(s->m_GateArray[1].m_GateKind, 1);
    EXPECT_EQ(s->m_GateArray[1].m_GatePoint.z, 10.0);
    EXPECT_EQ(s->m_GateArray[1].m_GateValue[0], 0.f);
    ASSERT_EQ(index.GetSize(), 4);
    EXPECT_EQ(index[0], 11);
    EXPECT_EQ(index[2], 13);
    EXPECT_EQ(index[3], 14);

    // The counts line's factor scales the coordinates; without an index block the array is
    // sized to the faces and left unfilled.
    std::string scaled = std::string(kHead) + kNodes;
    scaled.replace(scaled.find("1.000000\r\n"), 8, "2.000000");
    iotest::WriteBytes(dir.Path("scaled.PG3S"), scaled);
    CArray<int> bare;
    SurfacePtr twice(tool.ReadP3HSFile_Mult(dir.Wide("scaled.PG3S"), bare));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->m_VertexArray[3]->m_Position.z, 20.0);
    ASSERT_EQ(bare.GetSize(), 4);
    EXPECT_EQ(bare[1], 0);
}

TEST(Pg3s, OnlyTheExactIndexHeaderOpensAnIndexBlock) {
    TempDir dir;
    CDataFileImplement tool;
    for (const char* header : {"[PG3S_Index]x", "[PG3S_IndexZ]", "[Pg3S_Index]", " [PG3S_Index]"}) {
        SCOPED_TRACE(header);
        iotest::WriteBytes(dir.Path("other.PG3S"), std::string(kHead) + kNodes + header +
                                                       "\r\n1 11\r\n2 12\r\n3 13\r\n4 14\r\n");
        CArray<int> index;
        SurfacePtr s(tool.ReadP3HSFile_Mult(dir.Wide("other.PG3S"), index));
        ASSERT_TRUE(s);
        ASSERT_EQ(index.GetSize(), 4);
        EXPECT_EQ(index[0], 0);
    }
    // Blanks after the header are no part of it.
    iotest::WriteBytes(dir.Path("blank.PG3S"),
                       std::string(kHead) + kNodes + "[PG3S_Index]  \n1 11\n2 12\n3 13\n4 14\n");
    CArray<int> index;
    SurfacePtr s(tool.ReadP3HSFile_Mult(dir.Wide("blank.PG3S"), index));
    ASSERT_TRUE(s);
    EXPECT_EQ(index[3], 14);
}

TEST(Pg3s, DisplaySkinReplacesTheOldSkinAndItsTable) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("part.PG3S"), Skin());
    CDataFileImplement tool;
    SolidOwner owner;
    CSolidDataNew* solid = owner.solid;
    solid->m_pSkinSurface = new CSurfaceData;
    solid->m_pSkinSurface->m_VertexArray.push_back(new CVertexData(1, 2, 3));
    solid->m_pSkinFaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    ASSERT_TRUE(tool.ReadP3HSFile(solid, dir.Wide("part.PG3S")));
    CSurfaceData* skin = solid->m_pSkinSurface;
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->m_FaceArray.size(), 4u);
    EXPECT_EQ(skin->m_VertexArray.size(), 4u);
    EXPECT_EQ(fixtures::CheckRelations(skin), "");
    EXPECT_TRUE(fixtures::IsConsistentlyOriented(skin));
    ASSERT_NE(solid->m_pSkinFaceTable, nullptr);
    EXPECT_EQ(g_hash_table_size(solid->m_pSkinFaceTable), 4u);
    for (CTriangleData* face : skin->m_FaceArray) {
        EXPECT_NEAR(face->m_Normal.length(), 1.0, 1e-12);
        // The face with corners 2, 3, 4 (slanted, normal (1, 1, 1)) carries 13.
        const int value = GPOINTER_TO_INT(g_hash_table_lookup(solid->m_pSkinFaceTable, face));
        EXPECT_EQ(value == 13, face->m_Normal.x > 0.5);
    }
    // The gate at the origin points along the corner's normal, away from the body.
    ASSERT_EQ(skin->m_GateArray.GetSize(), 2);
    const Vec3f& direction = skin->m_GateArray[0].m_GateDirection;
    EXPECT_LT(direction.x, 0.0);
    EXPECT_LT(direction.y, 0.0);
    EXPECT_LT(direction.z, 0.0);

    // A skin without index block: the table of the freed skin goes with it.
    iotest::WriteBytes(dir.Path("bare.PG3S"), std::string(kHead) + kNodes);
    ASSERT_TRUE(tool.ReadP3HSFile(solid, dir.Wide("bare.PG3S")));
    EXPECT_NE(solid->m_pSkinSurface, nullptr);
    EXPECT_EQ(solid->m_pSkinFaceTable, nullptr);

    // Without an old skin an existing table is kept.
    SolidOwner fresh;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    fresh.solid->m_pSkinFaceTable = table;
    ASSERT_TRUE(tool.ReadP3HSFile(fresh.solid, dir.Wide("bare.PG3S")));
    EXPECT_EQ(fresh.solid->m_pSkinFaceTable, table);

    EXPECT_FALSE(tool.ReadP3HSFile(nullptr, dir.Wide("part.PG3S")));
}

TEST(Pg3s, RepeatedFacesLeaveTheIndexTable) {
    TempDir dir;
    std::string text = kHead;
    text.replace(text.find("5\t4"), 3, "6\t4");
    text += "6 1 3 2 0.000000 1 0 0 1.0\r\n";  // the first face again
    text += kNodes;
    text += "[PG3S_Index]\r\n1 11\r\n2 12\r\n3 13\r\n4 14\r\n5 15\r\n";
    iotest::WriteBytes(dir.Path("twice.PG3S"), text);
    CDataFileImplement tool;
    SolidOwner owner;
    ASSERT_TRUE(tool.ReadP3HSFile(owner.solid, dir.Wide("twice.PG3S")));
    CSurfaceData* skin = owner.solid->m_pSkinSurface;
    ASSERT_EQ(skin->m_FaceArray.size(), 4u);
    EXPECT_EQ(g_hash_table_size(owner.solid->m_pSkinFaceTable), 4u);
    for (CTriangleData* face : skin->m_FaceArray)
        EXPECT_TRUE(g_hash_table_contains(owner.solid->m_pSkinFaceTable, face));
}

TEST(Pg3s, SkinsWrittenByTheIndexWriterReadBack) {
    TempDir dir;
    CDataFileImplement tool;
    std::unique_ptr<CSurfaceData> cube = fixtures::Cube();
    GHashTable* values = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t f = 0; f < cube->m_FaceArray.size(); ++f)
        g_hash_table_insert(values, cube->m_FaceArray[f], GINT_TO_POINTER(int(f) + 100));
    ASSERT_TRUE(tool.WritePG2(cube.get(), dir.Wide("cube.PG3S"), values));
    CArray<int> index;
    SurfacePtr raw(tool.ReadP3HSFile_Mult(dir.Wide("cube.PG3S"), index));
    ASSERT_TRUE(raw);
    // The writer sorts the cube in place: file face i is cube face i.
    ASSERT_EQ(raw->m_FaceArray.size(), cube->m_FaceArray.size());
    for (size_t f = 0; f < raw->m_FaceArray.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(index[int(f)],
                  GPOINTER_TO_INT(g_hash_table_lookup(values, cube->m_FaceArray[f])));
        for (int k = 0; k < 3; ++k) {
            const Vec3f& read = raw->m_FaceArray[f]->m_Vertex[k]->m_Position;
            const Vec3f& written = cube->m_FaceArray[f]->m_Vertex[k]->m_Position;
            EXPECT_NEAR(read.distance(written), 0.0, 1e-9);
        }
    }
    g_hash_table_destroy(values);
}

struct Malformed {
    const char* what;
    std::string text;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(Pg3s, MalformedFilesAreRefusedWithTheCallersObjectsUnchanged) {
    const std::string skin = Skin();
    const std::vector<Malformed> cases = {
        {"empty file", ""},
        {"banner only", "banner\r\n"},
        {"counts missing a value", Replaced(skin, "5\t4   1.000000   1.000000", "5\t4   1.0")},
        {"negative face count", Replaced(skin, "5\t4", "-5\t4")},
        {"face count beyond the file", Replaced(skin, "5\t4", "500000\t4")},
        {"node count beyond the file", Replaced(skin, "5\t4", "5\t400000000000")},
        {"scale not finite", Replaced(skin, "   1.000000   1.000000", "   1.000000   nan")},
        {"fewer face lines", Replaced(skin, "5\t4", "9\t4")},
        {"face line cut", Replaced(skin, "4 2 3 4 0.000000 1 0 0 1.0", "4 2 3")},
        {"node number 0 in a face", Replaced(skin, "2 1 2 4 0.0", "2 0 2 4 0.0")},
        {"node number above N in a face", Replaced(skin, "2 1 2 4 0.0", "2 1 2 5 0.0")},
        {"node named twice by a face", Replaced(skin, "2 1 2 4 0.0", "2 1 2 1 0.0")},
        {"fewer node lines", std::string(kHead) + "1 0 0 0 -1\r\n"},
        {"node line twice", Replaced(skin, "3 0.00000000e+00 1.0", "2 0.00000000e+00 1.0")},
        {"node number above N", Replaced(skin, "3 0.00000000e+00 1.0", "7 0.00000000e+00 1.0")},
        {"coordinate missing", Replaced(skin, "0.00000000e+00 -1\r\n3", "\r\n3")},
        {"coordinate not a number", Replaced(skin, "2 1.00000000e+00", "2 abc")},
        {"gate field missing", Replaced(skin, "1.00000000e+00 1\r\n", "1.00000000e+00\r\n")},
        {"gate with four values", Replaced(skin, "     7.25", "")},
        {"gate kind too large", Replaced(skin, "    2  1.50", "    300  1.50")},
        {"index cut short", Replaced(skin, "3 13\r\n", "")},
        {"index face number above the faces", Replaced(skin, "4 14", "5 14")},
        {"index face number 0", Replaced(skin, "4 14", "0 14")},
        {"index value missing", Replaced(skin, "4 14", "4")},
    };
    TempDir dir;
    CDataFileImplement tool;
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        iotest::WriteBytes(dir.Path("bad.PG3S"), c.text);
        CArray<int> index;
        index.Add(42);
        EXPECT_EQ(tool.ReadP3HSFile_Mult(dir.Wide("bad.PG3S"), index), nullptr);
        ASSERT_EQ(index.GetSize(), 1);
        EXPECT_EQ(index[0], 42);

        SolidOwner owner;
        CSurfaceData* skin = new CSurfaceData;
        GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
        owner.solid->m_pSkinSurface = skin;
        owner.solid->m_pSkinFaceTable = table;
        EXPECT_FALSE(tool.ReadP3HSFile(owner.solid, dir.Wide("bad.PG3S")));
        EXPECT_EQ(owner.solid->m_pSkinSurface, skin);
        EXPECT_EQ(owner.solid->m_pSkinFaceTable, table);
    }
    CArray<int> index;
    EXPECT_EQ(tool.ReadP3HSFile_Mult(dir.Wide("missing.PG3S"), index), nullptr);
    SolidOwner owner;
    EXPECT_FALSE(tool.ReadP3HSFile(owner.solid, dir.Wide("missing.PG3S")));
    EXPECT_EQ(owner.solid->m_pSkinSurface, nullptr);
}

}  // namespace
