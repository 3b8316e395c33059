// The legacy object slots written as PG2 files through the facade.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <memory>

#include "CadTestSupport.h"
#include "facade/internal/ModelState.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

using cadtest::ReadBytes;
using cadtest::TempDir;

namespace {

// Fills slots 0 and 1 for one test and frees them again.
struct TwoSlots : ::testing::Test {
    void SetUp() override {
        LegacyObjectSlot& a = LegacyObjectSlots[0];
        // Four points, the third absent; two triangles, one of them naming the absent point,
        // and an empty one (node 0).
        a.PointCount = 4;
        a.Points = {0, 0, 0, 10, 0, 0, -DBL_MAX, -DBL_MAX, -DBL_MAX, 0, 20, 5};
        a.TriangleCount = 3;
        a.Triangles = {1, 2, 4, 1, 3, 2, 0, 1, 2};
        LegacyObjectSlot& b = LegacyObjectSlots[1];
        b.PointCount = 3;
        b.Points = {1, 2, 3, 4, 5, 6, 7, 8, 10};
        b.TriangleCount = 1;
        b.Triangles = {3, 2, 1};
        LegacyLastSlot = 1;
    }
    void TearDown() override {
        LegacyObjectSlots[0].Clear();
        LegacyObjectSlots[1].Clear();
        LegacyLastSlot = -1;
    }
};

}  // namespace

TEST(SavePG2, NothingIsWrittenWhileNoSlotIsUsed) {
    TempDir dir;
    ASSERT_EQ(LegacyLastSlot, -1);
    IGES_GUI().SavePG2(dir.Wide("part.pg2"));
    IGES_GUI().SaveSTEP(dir.Wide("part.step"));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(TwoSlots, EachSlotGetsItsFileInCentimetresWithCrLf) {
    TempDir dir;
    IGES_GUI().SavePG2(dir.Wide("part.pg2"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"part0.pg2", "part1.pg2"}));
    EXPECT_EQ(ReadBytes(dir.Path("part0.pg2")),
              "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\r\n"
              "       1       3   1.000000   1.000000\r\n"
              "       1        1        2        3        0.000000       1       0       0"
              "       1.0\r\n"
              "       1 0.000000e+00 0.000000e+00 0.000000e+00   -1\r\n"
              "       2 1.000000e+00 0.000000e+00 0.000000e+00   -1\r\n"
              "       3 0.000000e+00 2.000000e+00 5.000000e-01   -1\r\n");

    // The engine's reader takes the file back to millimetres.
    CDataFileImplement files;
    std::unique_ptr<CSurfaceData, void (*)(CSurfaceData*)> surface(
        files.ReadPg2File(dir.Wide("part1.pg2")),
        [](CSurfaceData* s) { DeleteCsurfaceData(s, true, true); });
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->m_FaceArray.size(), 1u);
    ASSERT_EQ(surface->m_VertexArray.size(), 3u);
    const CTriangleData* face = surface->m_FaceArray[0];
    EXPECT_NEAR(face->m_Vertex[0]->m_Position.x, 7, 1e-5);
    EXPECT_NEAR(face->m_Vertex[0]->m_Position.z, 10, 1e-5);
    EXPECT_NEAR(face->m_Vertex[2]->m_Position.y, 2, 1e-5);
}

TEST_F(TwoSlots, NamesAndFailures) {
    TempDir dir;
    // A dot in a folder name is not an extension.
    const std::string folder = dir.Path("v1.2");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    IGES_GUI().SavePG2(CString::FromUtf8(folder + "/part"));
    EXPECT_TRUE(cadtest::ReadBytes(folder + "/part0.pg2").size() > 0);
    EXPECT_TRUE(cadtest::ReadBytes(folder + "/part1.pg2").size() > 0);

    // An existing file is replaced; a folder that does not exist ends the save quietly.
    cadtest::WriteBytes(dir.Path("old0.pg2"), "old");
    IGES_GUI().SavePG2(dir.Wide("old.pg2"));
    EXPECT_NE(ReadBytes(dir.Path("old0.pg2")), "old");
    IGES_GUI().SavePG2(dir.Wide("missing/part.pg2"));
    EXPECT_FALSE(gmftest::Exists(dir.Path("missing")));
}
