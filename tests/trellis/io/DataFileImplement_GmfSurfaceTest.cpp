#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "gmf/BinaryMeshIO.h"
#include "trellis/DataFileImplement.h"
#include "trellis/ToolObjects.h"

namespace {

using iotest::TempDir;
using SurfacePtr = std::unique_ptr<CSurfaceData>;

// Four vertices; triangles of references 5 and 6 (the 6 one uses vertex 4 alone).
const char* const kTwoReferences =
    "MeshVersionFormatted 2\nDimension\n3\nVertices\n5\n"
    "0 0 0 0\n1 0 0 0\n0 1 0 0\n1 1 0 0\n9 9 9 0\n"
    "Triangles\n3\n1 2 3 5\n2 4 3 6\n3 2 1 5\n";

// A file whose first vertex block is empty; comments and other keywords around the blocks.
const char* const kWithNoise =
    "MeshVersionFormatted 1\n# Vertices mentioned in a comment start a block, as the form "
    "says, so this one comes with its count\n0\nDimension\n3\n"
    "Vertices\n  3\n0 0 0 1 trailing words\n1 0 0 2\n0 1 0 3\n"
    "RequiredVertices\n1\n1\nTriangles\n1\n1 2 3 0 # comment\nRequiredTriangles\n1\n1\nEnd\n";

TEST(GmfSurface, WholeTextFilesBecomeRelatedSurfaces) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.mesh"), kWithNoise);
    CDataFileImplement tool;
    SurfacePtr s(tool.ReadMeshFile(dir.Wide("a.mesh")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
    ASSERT_EQ(s->m_FaceArray.size(), 1u);
    EXPECT_EQ(s->m_VertexArray.size(), 3u);
    EXPECT_EQ(s->m_FaceArray[0]->m_Vertex[1]->m_Position, Vec3f(1, 0, 0));
    EXPECT_EQ(tool.ReadMeshFile(dir.Wide("missing.mesh")), nullptr);
}

TEST(GmfSurface, ReadingIntoASurfaceReplacesItsWholeMesh) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.mesh"), kTwoReferences);
    fixtures::SurfacePtr s = fixtures::Cube();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CDataFileImplement tool;
    ASSERT_EQ(tool.ReadMeshFile(s.get(), dir.Wide("a.mesh")), s.get());
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
    EXPECT_EQ(s->m_FaceArray.size(), 3u);
    EXPECT_EQ(s->m_VertexArray.size(), 4u);  // vertex 5 is used by no face
    EXPECT_EQ(s->m_FaceArray[0]->m_Normal, Vec3f(0, 0, 1));
    // A file that cannot be opened leaves the surface as it is.
    EXPECT_EQ(tool.ReadMeshFile(s.get(), dir.Wide("missing.mesh")), nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 3u);
}

TEST(GmfSurface, AReferenceSelectsItsTrianglesFromTextAndBinaryFiles) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.mesh"), kTwoReferences);
    // The same mesh as a binary file.
    const int out = BinaryMeshIO::GmfOpenMesh(dir.Path("a.meshb").c_str(), GmfWrite, 2, 3);
    ASSERT_NE(out, 0);
    const double xyz[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {9, 9, 9}};
    const int tri[3][4] = {{1, 2, 3, 5}, {2, 4, 3, 6}, {3, 2, 1, 5}};
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfVertices, 5), 5);
    for (const auto& p : xyz)
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfVertices, p[0], p[1], p[2], 0), 1);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfTriangles, 3), 3);
    for (const auto& t : tri)
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfTriangles, t[0], t[1], t[2], t[3]), 1);
    ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(out), 1);

    CDataFileImplement tool;
    SurfacePtr text(tool.ReadMeshFile(dir.Wide("a.mesh"), 5));
    SurfacePtr binary(tool.ReadMeshFileB(dir.Wide("a.meshb"), 5));
    for (CSurfaceData* s : {text.get(), binary.get()}) {
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->m_FaceArray.size(), 2u);
        ASSERT_EQ(s->m_VertexArray.size(), 3u);  // vertices 4 and 5 are not used by them
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_Flag, 1);
        EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 2u);
    }
    EXPECT_EQ(iotest::FacesOf(text.get()), iotest::FacesOf(binary.get()));
    EXPECT_EQ(tool.ReadMeshFileB(dir.Wide("missing.meshb"), 5), nullptr);
}

// Ten triangles and four quadrilaterals over a strip, written in the given version.
void WriteMixedFile(const std::string& path, int version) {
    const int out = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, version, 3);
    ASSERT_NE(out, 0);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfVertices, 20), 20);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfVertices, 0.5 * (i / 2), double(i % 2), 0.25, i),
                  1);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfTriangles, 10), 10);
    for (int i = 0; i < 5; ++i) {
        const int a = 2 * i + 1, b = a + 1, c = a + 2, d = a + 3;
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfTriangles, a, c, d, 0), 1);
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfTriangles, a, d, b, 0), 1);
    }
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfQuadrilaterals, 4), 4);
    for (int i = 5; i < 9; ++i) {
        const int a = 2 * i + 1;
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfQuadrilaterals, a, a + 2, a + 3, a + 1, 0), 1);
    }
    ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(out), 1);
}

TEST(GmfSurface, LibraryReadsKeepQuadrilateralsInEveryForm) {
    TempDir dir;
    const char* names[] = {"v2.meshb", "v1.meshb", "v2.mesh", "v1.mesh"};
    const int versions[] = {2, 1, 2, 1};
    for (int k = 0; k < 4; ++k) WriteMixedFile(dir.Path(names[k]), versions[k]);
    CDataFileImplement tool;
    std::vector<iotest::Corners> first;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SurfacePtr s(tool.ReadMeshFile_b(dir.Wide(name)));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->m_FaceArray.size(), 14u);
        for (size_t i = 0; i < 14; ++i) EXPECT_EQ(s->m_FaceArray[i]->m_bTriangle, i < 10);
        EXPECT_EQ(s->m_FaceArray[13]->m_Vertex[3]->m_Position, Vec3f(4, 1, 0.25));
        EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 14u);
        if (first.empty()) first = iotest::FacesOf(s.get());
        EXPECT_EQ(iotest::FacesOf(s.get()), first);
    }
}

TEST(GmfSurface, ThreadedReadsShareNothing) {
    TempDir dir;
    WriteMixedFile(dir.Path("a.meshb"), 2);
    std::vector<size_t> faces(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < faces.size(); ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) {
                SurfacePtr s(CDataFileImplement().ReadMeshFile_b_Thread(dir.Wide("a.meshb")));
                if (s) faces[t] += s->m_FaceArray.size();
            }
        });
    for (std::thread& t : threads) t.join();
    for (size_t n : faces) EXPECT_EQ(n, 20u * 14u);
}

TEST(GmfSurface, WriteMeshFileWritesThePlainFormAndLeavesTheScratchWords) {
    TempDir dir;
    fixtures::SurfacePtr s =
        fixtures::MakeSurface({{0, 0, 0}, {1.5, 0, 0}, {0, -2, 1e-9}}, {{0, 1, 2}});
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WriteMeshFile(s.get(), dir.Wide("a.mesh")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.mesh")),
              "MeshVersionFormatted 1\n\n\n Dimension \n 3\nVertices\n3\n"
              "0.00000000e+00 0.00000000e+00 0.00000000e+00 0\n"
              "1.50000000e+00 0.00000000e+00 0.00000000e+00 0\n"
              "0.00000000e+00 -2.00000000e+00 1.00000000e-09 0\n"
              "Triangles\n1\n1 2 3 0\n");
    // Numbered beside the surface: other work may be reading its scratch words meanwhile.
    for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, -1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.mesh"});  // no temporary file left
}

TEST(GmfSurface, WrittenSurfacesReadBackTheSame) {
    TempDir dir;
    fixtures::SurfacePtr cube = fixtures::Cube();
    for (CVertexData* v : cube->m_VertexArray) v->m_Position *= 1.0 / 3.0;
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WriteMeshFile(cube.get(), dir.Wide("a.mesh")));
    SurfacePtr back(tool.ReadMeshFile(dir.Wide("a.mesh")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(fixtures::CheckRelations(back.get()), "");
    // Nine significant digits: equal to 1e-9 relative.
    const auto want = iotest::FacesOf(cube.get()), got = iotest::FacesOf(back.get());
    ASSERT_EQ(got.size(), want.size());
    for (size_t f = 0; f < got.size(); ++f)
        for (size_t i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[f][i][k], want[f][i][k], 1e-9);
}

TEST(GmfSurface, SaveMeshFileForMeshClearNumbersEachVertex) {
    TempDir dir;
    fixtures::SurfacePtr s = fixtures::TwoTriangles();
    CDataFileImplement tool;
    EXPECT_EQ(tool.SaveMeshFileForMeshClear(s.get(), dir.Wide("in")), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("in.mesh")),
              "MeshVersionFormatted 1 \nDimension\n3\n\n# Set of mesh vertices\nVertices\n4\n"
              "0.000000 0.000000 0.000000 1\n1.000000 0.000000 0.000000 2\n"
              "0.000000 1.000000 0.000000 3\n1.000000 1.000000 0.000000 4\n"
              "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n2\n1 2 3 0\n3 2 4 0\n");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s->m_VertexArray[i]->m_AttachData, int64_t(i + 1));
}

TEST(GmfSurface, FailedWritesKeepThePreviousFile) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.mesh"), "previous");
    iotest::WriteBytes(dir.Path("in.mesh"), "previous");
    fixtures::SurfacePtr s = fixtures::TwoTriangles();
    // A corner outside the node vector has no number to write.
    CVertexData stray(5, 5, 5);
    s->m_FaceArray[1]->m_Vertex[2] = &stray;
    CDataFileImplement tool;
    EXPECT_EQ(tool.SaveMeshFileForMeshClear(s.get(), dir.Wide("in")), -1);
    s->m_FaceArray[1]->m_Vertex[2] = s->m_VertexArray[3];
    // No such folder.
    EXPECT_FALSE(tool.WriteMeshFile(s.get(), dir.Wide("none/a.mesh")));
    EXPECT_EQ(tool.SaveMeshFileForMeshClear(s.get(), dir.Wide("none/in")), -1);
    EXPECT_FALSE(tool.WriteMeshFile(nullptr, dir.Wide("a.mesh")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.mesh")), "previous");
    EXPECT_EQ(iotest::ReadBytes(dir.Path("in.mesh")), "previous");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.mesh", "in.mesh"}));
}

}  // namespace
