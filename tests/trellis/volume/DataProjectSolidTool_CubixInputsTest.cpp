/*
 * Checks the input prepared for the hexahedral mesher from two stacked cubes that share a face,
 * both as a merged surface in memory and as files read back from disk. GridCube builds cubes whose
 * common face matches node for node, and the TwoCubes fixture owns them and lends plain pointers
 * to the calls under test. The merged surface must hold the common face once, with a seed
 * triangle, an orientation and a tag for each cube. One test passes that surface to the mesher and
 * adds up cell volumes, and the others reopen the written files, including the size files made
 * from a table keyed by vertex.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "gmf/BinaryMeshIO.h"
#include "trellis/CellVolume.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace volume_fixtures;
namespace fs = std::filesystem;

// The cube [0, side]^2 x [z0, z0 + side], every face an n x n grid of squares split along the
// same diagonal in absolute coordinates, normals outward, relations built: two such cubes
// stacked share one face node for node and triangle for triangle.
SurfacePtr GridCube(double z0, double side, int n) {
    SurfacePtr s(new CSurfaceData);
    // Maps a grid position to its vertex index, so that squares and cube sides meeting at a corner
    // reuse one vertex.
    std::map<std::array<long, 3>, int> numbers;
    const double h = side / n;
    auto node = [&](const std::array<double, 3>& p) {
        // Rounding to whole grid steps gives equal keys for coordinates that differ by rounding
        // error. With h = 10 the point (10, 20, 0) has the key (1, 2, 0).
        const std::array<long, 3> key{std::lround(p[0] / h), std::lround(p[1] / h),
                                      std::lround(p[2] / h)};
        // The index offered is that of the next vertex; when the key is already there, emplace
        // keeps the old number and no vertex is made.
        auto [it, added] = numbers.emplace(key, int(s->m_VertexArray.size()));
        if (added) s->m_VertexArray.push_back(new CVertexData(p[0], p[1], p[2]));
        return it->second;
    };
    for (int axis = 0; axis < 3; ++axis) {
        // The cyclic choice makes u, w and axis a right-handed triple, so a, b, c turn
        // counterclockwise seen from the positive end of the axis.
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int side01 = 0; side01 < 2; ++side01)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto corner = [&](int di, int dj) {
                        std::array<double, 3> p{};
                        p[axis] = side01 * side;
                        p[u] = (i + di) * h;
                        p[w] = (j + dj) * h;
                        // The shift comes after the three assignments because z may be the axis, u
                        // or w, depending on the side being built.
                        p[2] += z0;
                        return node(p);
                    };
                    const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1),
                              d = corner(0, 1);
                    // Both branches split the square along a-c and differ only in winding. The top
                    // of one cube and the bottom of the next thus have the same triangles, facing
                    // opposite ways.
                    if (side01 == 1) {
                        fixtures::AddFace(s.get(), {a, b, c});
                        fixtures::AddFace(s.get(), {a, c, d});
                    } else {
                        fixtures::AddFace(s.get(), {a, c, b});
                        fixtures::AddFace(s.get(), {a, d, c});
                    }
                }
    }
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

// The SubDomainFromGeom lines of a GMF file (seed, orientation, tag each), and its triangle
// count.
struct InputFile {
    int triangles = 0;
    std::vector<std::array<int, 3>> seeds;
};
InputFile ReadInput(const std::string& path) {
    InputFile in;
    int version = 0, dimension = 0;
    const int f = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfRead, &version, &dimension);
    // A fatal assertion needs a void function, so a failed open is recorded here and an empty
    // InputFile returned.
    EXPECT_NE(f, 0);
    if (f == 0) return in;
    in.triangles = BinaryMeshIO::GmfStatKwd(f, GmfTriangles);
    const int n = BinaryMeshIO::GmfStatKwd(f, GmfSubDomainFromGeom);
    // Moves to the start of the block before its lines are read. For a file without the block n is
    // 0 and the loop is skipped.
    BinaryMeshIO::GmfGotoKwd(f, GmfSubDomainFromGeom);
    for (int i = 0; i < n; ++i) {
        int kind = 0, seed = 0, orientation = 0, tag = 0;
        BinaryMeshIO::GmfGetLin(f, GmfSubDomainFromGeom, &kind, &seed, &orientation, &tag);
        EXPECT_EQ(kind, 3);
        in.seeds.push_back({seed, orientation, tag});
    }
    BinaryMeshIO::GmfCloseMesh(f);
    return in;
}

struct TwoCubes : ::testing::Test {
    // With n = 2 a cube has 6 sides of 4 squares, so 48 triangles, and 26 nodes: the 27 grid
    // points less the centre. The lower cube ends at z = 20, where the upper begins.
    SurfacePtr lower = GridCube(0, 20, 2), upper = GridCube(20, 20, 2);
    CArray<CSurfaceData*> surfaces;
    // A folder of each test's own: ctest runs these tests side by side.
    std::string folder;
    void SetUp() override {
        surfaces.Add(lower.get());
        surfaces.Add(upper.get());
        std::string pattern = (fs::temp_directory_path() / "cubix_inputs.XXXXXX").string();
        // mkdtemp writes the final name into the pattern itself. The folder member is set only
        // after success, so TearDown removes nothing when this step fails.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // The first face of the lower cube on its top (z = 20), 1-based in the merged order.
    int FirstLowerTopFace() const {
        // The lower cube is first in the list, so its face index plus one is also the merged
        // number. GridCube adds the top last, after 40 other triangles, which makes the first top
        // face number 41.
        for (size_t i = 0; i < lower->m_FaceArray.size(); ++i) {
            const CTriangleData* f = lower->m_FaceArray[i];
            if (f->m_Vertex[0]->m_Position.z == 20 && f->m_Vertex[1]->m_Position.z == 20 &&
                f->m_Vertex[2]->m_Position.z == 20)
                return int(i) + 1;
        }
        return -1;
    }
};

TEST_F(TwoCubes, TheMergedInputHoldsTheSharedFaceOnceAndSeedsBothDomains) {
    int nodes = 0, faces = 0;
    std::vector<LXSizemapData> sizes;
    std::vector<CSolidSubDomainData> subdomains;
    // The null argument means no size table. The SurfacePtr takes over the returned surface and
    // frees it.
    SurfacePtr merged(CDataProjectSolidTool::CreateMesh_Cubix_RemoveOverlapRegion(
        surfaces, CString(), nullptr, nodes, faces, sizes, subdomains));
    ASSERT_TRUE(merged);
    // 48 faces a cube; the upper cube's 8 copies of the shared face are left out.
    EXPECT_EQ(faces, 88);
    EXPECT_EQ(merged->m_FaceArray.size(), 88u);
    // The common face is a 3 x 3 grid of nodes, so 9 of the 52 nodes are counted once, leaving 43.
    EXPECT_EQ(nodes, 26 + 26 - 9);
    const int shared = FirstLowerTopFace();
    ASSERT_EQ(subdomains.size(), 2u);
    EXPECT_EQ(subdomains[0].seedFace, shared);
    // The kept triangles come from the lower cube and face up, out of it. The lower domain
    // therefore has orientation -1 and the upper, on the side the normals point to, has 1.
    EXPECT_EQ(subdomains[0].orientation, -1);
    EXPECT_EQ(subdomains[0].tag, 1);
    EXPECT_EQ(subdomains[1].orientation, 1);
    EXPECT_EQ(subdomains[1].tag, 2);
    // The upper cube's seed is a shared face as the lower cube numbered it.
    const CTriangleData* seed = merged->m_FaceArray[size_t(subdomains[1].seedFace - 1)];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seed->m_Vertex[k]->m_Position.z, 20);
    // The mesher takes the input as it is: one solid per cube, 8000 mm3 each.
    CLXHexaOptParameter p{};
    p.maxSize = 2;
    p.computeRidges = p.recoverSharpAngles = true;
    p.componentsMode = 3;
    p.tagsMode = 0;
    p.elementOrder = 2;
    std::vector<CSolidDataNew*> solids =
        CLattixTools::TransformTriangleToCubix_Multi(merged.get(), sizes, p, subdomains);
    ASSERT_EQ(solids.size(), 2u);
    for (CSolidDataNew* solid : solids) {
        double volume = 0;
        for (const auto& cell : *solid->m_HexahedralDataVector) {
            Vec3f corners[8];
            for (int k = 0; k < 8; ++k)
                corners[k] = (*solid->m_VertexDataVector)[size_t(cell.GetNodeIndices()[k])];
            // Checked cell by cell, because an inverted cell could otherwise cancel out in the
            // sum.
            EXPECT_GT(trellis::TableHexahedronVolume(corners), 0);
            volume += trellis::TableHexahedronVolume(corners);
        }
        EXPECT_NEAR(volume, 8000.0, 1e-6);
        DeleteSolidDataNew(solid, true);
    }
}

TEST_F(TwoCubes, TheFileSaysTheSameAndOneSurfaceWritesNoSubdomainBlock) {
    int nodes = 0, faces = 0;
    const CString base = CString::FromUtf8(folder + "two");
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile_Cubix_RemoveOverlapRegion(surfaces, base,
                                                                             nullptr, nodes, faces),
              1);
    const InputFile two = ReadInput(folder + "two.meshb");
    EXPECT_EQ(two.triangles, 88);
    EXPECT_EQ(nodes, 43);
    ASSERT_EQ(two.seeds.size(), 2u);
    EXPECT_EQ(two.seeds[0], (std::array<int, 3>{FirstLowerTopFace(), -1, 1}));
    // Orientation and tag are compared here without the seed number, which the in-memory test
    // covers by position.
    EXPECT_EQ(two.seeds[1][1], 1);
    EXPECT_EQ(two.seeds[1][2], 2);
    // The plain writer keeps every face and names no subdomain.
    ASSERT_EQ(
        CDataProjectSolidTool::SaveMeshBFile_Cubix(surfaces, base + L"all", nullptr, nodes, faces),
        1);
    EXPECT_EQ(ReadInput(folder + "twoall.meshb").triangles, 96);
    CArray<CSurfaceData*> one;
    one.Add(lower.get());
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile_Cubix_RemoveOverlapRegion(one, base + L"one",
                                                                             nullptr, nodes, faces),
              1);
    const InputFile single = ReadInput(folder + "twoone.meshb");
    // A single surface has nothing to overlap with, so its 48 faces stay and no seed is needed.
    EXPECT_EQ(single.triangles, 48);
    EXPECT_TRUE(single.seeds.empty());
}

// A size stored as the low half of a table value.
gpointer SizeValue(float size) {
    // Copies the bit pattern, since a numeric conversion to an integer would turn 1.5 into 1.
    uint32_t bits = 0;
    std::memcpy(&bits, &size, sizeof bits);
    return reinterpret_cast<gpointer>(uintptr_t(bits));
}

TEST_F(TwoCubes, SizeFilesAreWrittenWithTheMeshOrNothingIsWritten) {
    GHashTable* sizes = g_hash_table_new(g_direct_hash, g_direct_equal);
    // The direct hash compares addresses, so a size belongs to this very vertex object and not to
    // its coordinates.
    g_hash_table_insert(sizes, lower->m_VertexArray[0], SizeValue(1.5f));
    g_hash_table_insert(sizes, lower->m_VertexArray[1], SizeValue(0.0f));
    int nodes = 0, faces = 0;
    const CString base = CString::FromUtf8(folder + "sized");
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile_Cubix(surfaces, base, sizes, nodes, faces), 1);
    std::ifstream sol(folder + "sizedsol.sol");
    const std::string text((std::istreambuf_iterator<char>(sol)), std::istreambuf_iterator<char>());
    // Two sizes went into the table, but the count is 1: the vertex with size 0 is left out of the
    // file.
    EXPECT_EQ(text, "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n1\n1 1\n1.500000\nEnd");
    EXPECT_TRUE(fs::exists(folder + "sizedsol.mesh"));
    // A size file that cannot be made fails the call before anything is written.
    fs::create_directories(folder + "blockedsol.sol");
    // A directory already has the name of the size file, so that file cannot be created. The
    // missing .meshb and .mesh below show that the size file is tried first.
    EXPECT_EQ(CDataProjectSolidTool::SaveMeshBFile_Cubix(
                  surfaces, CString::FromUtf8(folder + "blocked"), sizes, nodes, faces),
              -1);
    EXPECT_FALSE(fs::exists(folder + "blocked.meshb"));
    EXPECT_FALSE(fs::exists(folder + "blockedsol.mesh"));
    g_hash_table_destroy(sizes);
}

}  // namespace
