#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "VolumeFixtures.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"

namespace {

using volume_fixtures::DataFolder;
using volume_fixtures::SolidPtr;

std::vector<std::array<CVertexData*, 3>> Corners(const CSurfaceData* s) {
    std::vector<std::array<CVertexData*, 3>> out;
    for (const CTriangleData* f : s->m_FaceArray)
        out.push_back({f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]});
    return out;
}

TEST(CheckTriMeshNormalByTetra, AnInwardCubeComesBackWithEveryFaceReversed) {
    DataFolder data;
    fixtures::SurfacePtr inward(new CSurfaceData);
    volume_fixtures::AddBox(inward.get(), Vec3f(0, 0, 0), Vec3f(1, 2, 3), true);
    ASSERT_LT(volume_fixtures::EnclosedVolume(inward.get()), 0);
    CLattixTools::CheckTriMeshNormalByTetra(inward.get());
    EXPECT_NEAR(volume_fixtures::EnclosedVolume(inward.get()), 6.0, 1e-12);
    // An outward cube is left exactly as it was.
    fixtures::SurfacePtr outward = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 2, 3));
    const auto before = Corners(outward.get());
    CLattixTools::CheckTriMeshNormalByTetra(outward.get());
    EXPECT_EQ(Corners(outward.get()), before);
    CLattixTools::CheckTriMeshNormalByTetra(nullptr);
}

TEST(CheckTriMeshNormalByTetra, AnOpenSurfaceIsLeftAlone) {
    DataFolder data;
    // The unit cube without its two top triangles.
    fixtures::SurfacePtr cube = fixtures::Cube();
    std::vector<Vec3f> points;
    for (CVertexData* v : cube->m_VertexArray) points.push_back(v->m_Position);
    fixtures::SurfacePtr open = fixtures::MakeSurface(points, {{0, 2, 3},
                                                               {0, 3, 1},
                                                               {0, 1, 5},
                                                               {0, 5, 4},
                                                               {2, 6, 7},
                                                               {2, 7, 3},
                                                               {0, 4, 6},
                                                               {0, 6, 2},
                                                               {1, 3, 7},
                                                               {1, 7, 5}});
    const auto before = Corners(open.get());
    CLattixTools::CheckTriMeshNormalByTetra(open.get());
    EXPECT_EQ(Corners(open.get()), before);
}

TEST(TransformMeshFileToTetra, MeshesAFileWithTheGivenDomain) {
    DataFolder data;
    fixtures::SurfacePtr cube = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(2, 2, 2));
    const CString base = CString::FromUtf8(data.Path("cube"));
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile(cube.get(), base), 1);
    SolidPtr solid(
        CLattixTools::TransformMeshFileToTetra(base + L".meshb", -5, CLXTetraParameter()));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_DomainCode, -5);
    volume_fixtures::ExpectValidTetMesh(cube.get(), solid.get(), 8.0);
    EXPECT_EQ(CLattixTools::TransformMeshFileToTetra(CString::FromUtf8(data.Path("none.meshb")), 1,
                                                     CLXTetraParameter()),
              nullptr);
}

}  // namespace
