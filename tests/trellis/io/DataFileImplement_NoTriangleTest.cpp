// Files with vertices but no triangle: every surface reader hands over a surface without faces
// whose nodes the usual release frees (the run's leak check sees any node left behind).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "IoTestSupport.h"
#include "gmf/BinaryMeshIO.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using iotest::TempDir;

void WriteBinaryVerticesOnly(const std::string& path) {
    const int out = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    ASSERT_NE(out, 0);
    ASSERT_EQ(BinaryMeshIO::GmfSetKwd(out, GmfVertices, 3), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(BinaryMeshIO::GmfSetLin(out, GmfVertices, double(i), 0.5, 0.25, 0), 1);
    ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(out), 1);
}

TEST(NoTriangle, SurfacesWithoutFacesAreReleasedWhole) {
    const std::string gmfText =
        "MeshVersionFormatted 2\nDimension 3\nVertices\n3\n0 0 0 0\n1 0 0 0\n0 1 0 0\nEnd\n";
    using Read = std::function<CSurfaceData*(CDataFileImplement&, const CString&)>;
    const struct {
        const char* file;
        std::string text;
        Read read;
    } cases[] = {
        {"a.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n",
         [](CDataFileImplement& t, const CString& p) { return t.ReadOFFFile(p); }},
        {"a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n",
         [](CDataFileImplement& t, const CString& p) { return t.ReadObjFile(p); }},
        {"a.mesh", gmfText,
         [](CDataFileImplement& t, const CString& p) { return t.ReadMeshFile(p); }},
        {"b.mesh", gmfText,
         [](CDataFileImplement& t, const CString& p) { return t.ReadMeshFile_b(p); }},
        {"c.meshb", "",
         [](CDataFileImplement& t, const CString& p) { return t.ReadMeshFile_b(p); }},
    };
    TempDir dir;
    CDataFileImplement tool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.text.empty())
            WriteBinaryVerticesOnly(dir.Path(c.file));
        else
            iotest::WriteBytes(dir.Path(c.file), c.text);
        CSurfaceData* s = c.read(tool, dir.Wide(c.file));
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->m_FaceArray.empty());
        EXPECT_EQ(DeleteCsurfaceData(s, true, true), nullptr);
    }
}

}  // namespace
