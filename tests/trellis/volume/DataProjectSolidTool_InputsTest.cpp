/*
 * Checks the input files that CDataProjectSolidTool writes for the volume programs, by reading
 * them back from a temporary folder. The binary mesh goes through the GMF reader, the text mesh is
 * compared as a string, and the point and face files are taken apart byte by byte with Bytes and
 * At. Writing also numbers the nodes from 1 in m_AttachData, and the tests compare these numbers
 * with those in the files. The last two tests cover cleaning up: after a failed write, and of old
 * results before a new one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "gmf/BinaryMeshIO.h"
#include "trellis/DataProjectSolidTool.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the size checks of the callers also catch
// a missing file.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copying the bytes avoids a misaligned read. The offset is not checked here: the caller must
// first assert that the file is long enough.
template <class T>
T At(const std::vector<unsigned char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A tetrahedron (4 nodes) and a square pyramid's skin (5 nodes) with a first node at 0.1.
CArray<CSurfaceData*> TwoSurfaces(fixtures::SurfacePtr& a, fixtures::SurfacePtr& b) {
    // The array returned holds plain pointers, so a and b of the caller own the surfaces and must
    // outlive it. The value 0.1 has no exact binary form, which lets the tests tell single from
    // double precision.
    a = fixtures::Tetrahedron();
    a->m_VertexArray[0]->m_Position = Vec3f(0.1, 0.1, 0.1);
    b = fixtures::MakeSurface({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}, {0.5, 0.5, 6}},
                              {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(a.get());
    surfaces.Add(b.get());
    return surfaces;
}

TEST(SaveMeshBFile, NumbersNodesAcrossSurfacesWithSurfaceReferences) {
    DataFolder data;
    fixtures::SurfacePtr a, b;
    CArray<CSurfaceData*> surfaces = TwoSurfaces(a, b);
    const CString base = CString::FromUtf8(data.Path("solidmesh"));
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile(surfaces, base), 1);
    // Numbering runs on across the surfaces: the tetrahedron takes 1 to 4, so the five nodes of
    // the second surface get 5 to 9.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(b->m_VertexArray[size_t(k)]->m_AttachData, 5 + k);

    int version = 0, dimension = 0;
    const int file = BinaryMeshIO::GmfOpenMesh(data.Path("solidmesh.meshb").c_str(), GmfRead,
                                               &version, &dimension);
    ASSERT_NE(file, 0);
    EXPECT_EQ(version, 2);
    ASSERT_EQ(BinaryMeshIO::GmfStatKwd(file, GmfVertices), 9);
    ASSERT_EQ(BinaryMeshIO::GmfStatKwd(file, GmfTriangles), 4 + 6);
    BinaryMeshIO::GmfGotoKwd(file, GmfVertices);
    std::vector<int> refs;
    double first[3] = {};
    for (int i = 0; i < 9; ++i) {
        double x, y, z;
        int ref;
        BinaryMeshIO::GmfGetLin(file, GmfVertices, &x, &y, &z, &ref);
        if (i == 0) first[0] = x;
        refs.push_back(ref);
    }
    EXPECT_EQ(refs, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 2}));
    // Single precision, widened.
    EXPECT_EQ(first[0], double(0.1f));
    // The reader has to be moved to the section before its lines are read. The first four
    // triangles belong to the tetrahedron; the fifth, i == 4, is the first of the second surface
    // and may only use nodes from 5 up.
    BinaryMeshIO::GmfGotoKwd(file, GmfTriangles);
    for (int i = 0; i < 5; ++i) {
        int v[3], ref;
        BinaryMeshIO::GmfGetLin(file, GmfTriangles, &v[0], &v[1], &v[2], &ref);
        if (i == 4) {
            EXPECT_EQ(ref, 2);
            EXPECT_GE(std::min({v[0], v[1], v[2]}), 5);
        }
    }
    BinaryMeshIO::GmfCloseMesh(file);
}

TEST(SaveMeshFile, WritesTheTextFormWithoutEnd) {
    DataFolder data;
    fixtures::SurfacePtr s = fixtures::Tetrahedron();
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshFile(s.get(), CString::FromUtf8(data.Path("b"))), 1);
    std::ifstream in(data.Path("b.mesh"));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with exactly this header.
    EXPECT_EQ(text.rfind("MeshVersionFormatted 1 \nDimension\n3\n\n# Set of mesh vertices\n"
                         "Vertices\n4\n",
                         0),
              0u);
    EXPECT_NE(text.find("# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n4\n"),
              std::string::npos);
    EXPECT_EQ(text.find("End"), std::string::npos);
    // The file stops right after the last triangle line, whose final field, the reference, is 0.
    EXPECT_EQ(text.substr(text.size() - 2), "0\n");
}

TEST(SavePointbAndFaceBFile, WritesFixedSizeRecordsAndNumbersNodes) {
    DataFolder data;
    fixtures::SurfacePtr s = fixtures::Cube();
    // A quadrangle contributes its first three nodes.
    s->m_FaceArray[0]->m_bTriangle = false;
    s->m_FaceArray[0]->m_Vertex[3] = s->m_VertexArray[7];
    CArray<CTriangleData*> faces;
    CArray<CVertexData*> nodes;
    for (CTriangleData* f : s->m_FaceArray) faces.Add(f);
    for (CVertexData* v : s->m_VertexArray) nodes.Add(v);
    nodes[0]->m_Position = Vec3f(0.1, 0, 0);
    const CString base = CString::FromUtf8(data.Path("solidmesh"));
    ASSERT_GE(CDataProjectSolidTool::SavePointbAndFaceBFile(faces, nodes, base), 0);
    const auto points = Bytes(data.Path("solidmesh.pointsb"));
    const auto facesb = Bytes(data.Path("solidmesh.facesb"));
    // The point file is a 4-byte count and 16 bytes a point, three floats and an integer: 4 + 16 *
    // 8 = 132. The first point's integer therefore lies at 4 + 12 = 16. The face file has an
    // 8-byte head and eight 4-byte integers a face: 8 + 32 * 12 = 392.
    ASSERT_EQ(points.size(), 4 + 16 * 8u);
    ASSERT_EQ(facesb.size(), 8 + 32 * 12u);
    EXPECT_EQ(At<int32_t>(points, 0), 8);
    EXPECT_EQ(At<float>(points, 4), 0.1f);
    EXPECT_EQ(At<int32_t>(points, 16), 0);
    EXPECT_EQ(At<int32_t>(facesb, 0), 12);
    EXPECT_EQ(At<int32_t>(facesb, 4), 0);
    // The node numbers are read from m_AttachData after the call, since the call assigns them; the
    // loop at the end checks that they are the 1-based positions in the node list. The leading 3
    // stands even though this face was turned into a quadrangle.
    const int32_t expected[8] = {3,
                                 int32_t(faces[0]->m_Vertex[0]->m_AttachData),
                                 int32_t(faces[0]->m_Vertex[1]->m_AttachData),
                                 int32_t(faces[0]->m_Vertex[2]->m_AttachData),
                                 5,
                                 0,
                                 0,
                                 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(At<int32_t>(facesb, 8 + 4 * size_t(k)), expected[k]);
    for (int i = 0; i < nodes.GetSize(); ++i) EXPECT_EQ(nodes[i]->m_AttachData, i + 1);
}

TEST(SavePointbAndFaceBFile, AFaceFileThatCannotBeWrittenTakesThePointFileWithIt) {
    DataFolder data;
    fixtures::SurfacePtr s = fixtures::Tetrahedron();
    // A folder that already has the name of the face file makes opening that file for writing
    // fail, while the point file can still be written.
    fs::create_directory(data.Path("solidmesh.facesb"));
    EXPECT_EQ(CDataProjectSolidTool::SavePointbAndFaceBFile(
                  s.get(), CString::FromUtf8(data.Path("solidmesh"))),
              -1);
    EXPECT_FALSE(fs::exists(data.Path("solidmesh.pointsb")));
}

TEST(SavePointbAndFaceBFile, TheOneSurfaceFormClearsOldFilesButKeepsTheClaim) {
    DataFolder data;
    const CString base = CDataProjectSolidTool::GetExecuteName();
    // The extension matters: this leftover must go, whereas the file named solidmesh without an
    // extension, which holds the claim on the name, has to survive the call.
    std::ofstream(data.Path("solidmesh.noboiteb8")) << "old";
    fixtures::SurfacePtr s = fixtures::Tetrahedron();
    ASSERT_GE(CDataProjectSolidTool::SavePointbAndFaceBFile(s.get(), base), 0);
    EXPECT_FALSE(fs::exists(data.Path("solidmesh.noboiteb8")));
    EXPECT_TRUE(fs::exists(data.Path("solidmesh")));
    EXPECT_TRUE(fs::exists(data.Path("solidmesh.facesb")));
}

}  // namespace
