#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "../../trellis/volume/VolumeFixtures.h"
#include "common/VolumeMeshCheck.h"
#include "stratum/ConvertDataprojectToHybridMesh.h"
#include "trellis/LXHybridParameter.h"

namespace {

using namespace volume_fixtures;

CSolidDataNew* Convert(CSurfaceData* surface, CLXHybridParameter* hybrid = nullptr) {
    CConvertDataprojectToHybridMesh conversion;
    conversion.m_LayerHeightRatio = 0.1;
    return conversion.ExecuteHybrid(surface, 1.05, hybrid, nullptr, nullptr);
}

// A closed icosphere becomes one layer of prisms on its triangles around tetrahedra: the input
// nodes lead the node list unmoved, the skin is exactly the input's triangles, and every cell
// is positive with the skin closed.
TEST(ConvertDataprojectToHybridMesh, ClosedSurfaceGetsAPrismLayerOnItsOwnNodesAroundTetrahedra) {
    SurfacePtr sphere = Sphere(5.0, 2);
    std::vector<Vec3f> before;
    for (const CVertexData* v : sphere->m_VertexArray) before.push_back(v->m_Position);
    SolidPtr solid(Convert(sphere.get()));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_PrismDataVector->size(), sphere->m_FaceArray.size());
    EXPECT_FALSE(solid->m_TetrahedralDataVector->empty());
    EXPECT_TRUE(solid->m_HexahedralDataVector->empty());
    EXPECT_EQ(size_t(solid->m_TetrahedralCount), solid->m_TetrahedralDataVector->size());
    EXPECT_EQ(size_t(solid->m_VertexDataVectorCount), solid->m_VertexDataVector->size());
    const auto& nodes = *solid->m_VertexDataVector;
    ASSERT_GE(nodes.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(nodes[k].x, before[k].x);
        EXPECT_EQ(nodes[k].y, before[k].y);
        EXPECT_EQ(nodes[k].z, before[k].z);
    }
    EXPECT_EQ(OpenCellFaces(*solid), SurfaceFaces(sphere.get()));
    const volumecheck::Result check = volumecheck::Check(solid.get());
    EXPECT_TRUE(check.ok()) << check.fault;
    EXPECT_NEAR(check.volume, EnclosedVolume(sphere.get()), 1e-3 * check.volume);
    // The surface is left as it was.
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(sphere->m_VertexArray[k]->m_Position.x, before[k].x);
}

// The layer is a tenth of the mean edge length high: no inner node lies closer to the sphere.
TEST(ConvertDataprojectToHybridMesh, TheLayerHeightIsTheRatioOfTheMeanEdge) {
    SurfacePtr sphere = Sphere(5.0, 2);
    double sum = 0;
    int sides = 0;
    for (const CTriangleData* f : sphere->m_FaceArray)
        for (int k = 0; k < 3; ++k, ++sides)
            sum += f->m_Vertex[k]->m_Position.distance(f->m_Vertex[(k + 1) % 3]->m_Position);
    const double height = 0.1 * sum / sides;
    SolidPtr solid(Convert(sphere.get()));
    ASSERT_NE(solid, nullptr);
    const auto& nodes = *solid->m_VertexDataVector;
    double deepest = 0, shallowest = 1e9;
    for (const auto& prism : *solid->m_PrismDataVector)
        for (int k = 0; k < 6; ++k) {
            const int n = prism.GetNodeIndices()[k];
            if (n < int(sphere->m_VertexArray.size())) continue;
            const double depth = 5.0 - Vec3f(nodes[size_t(n)]).length();
            deepest = std::max(deepest, depth);
            shallowest = std::min(shallowest, depth);
        }
    EXPECT_GT(shallowest, 0.5 * height);
    EXPECT_LT(deepest, 1.5 * height);
}

// No mesh for a surface that encloses nothing or crosses itself; the caller's record, when
// given, is used instead of the defaults.
TEST(ConvertDataprojectToHybridMesh, OpenOrSelfCrossingSurfacesGiveNoMeshAndARecordIsUsed) {
    std::vector<Vec3f> corners;
    const SurfacePtr cube = fixtures::Cube();
    for (const CVertexData* v : cube->m_VertexArray) corners.push_back(v->m_Position);
    SurfacePtr open = fixtures::MakeSurface(corners, {{0, 2, 3},
                                                      {0, 3, 1},
                                                      {4, 5, 7},
                                                      {4, 7, 6},
                                                      {0, 1, 5},
                                                      {0, 5, 4},
                                                      {2, 6, 7},
                                                      {2, 7, 3},
                                                      {0, 4, 6},
                                                      {0, 6, 2},
                                                      {1, 3, 7}});
    std::vector<SurfacePtr> two;
    two.push_back(fixtures::CubeAt(0, 0, 0));
    two.push_back(fixtures::CubeAt(0.5, 0.5, 0.5));
    SurfacePtr crossing = fixtures::Join(two);
    SurfacePtr empty(new CSurfaceData);
    for (CSurfaceData* s : {open.get(), crossing.get(), empty.get()}) {
        SolidPtr solid(Convert(s));
        EXPECT_EQ(solid, nullptr);
    }
    EXPECT_EQ(
        CConvertDataprojectToHybridMesh().ExecuteHybrid(nullptr, 1.05, nullptr, nullptr, nullptr),
        nullptr);

    SurfacePtr sphere = Sphere(5.0, 1);
    CLXHybridParameter three{};
    three.numberOfBoundaryLayers = 3;
    three.boundaryLayerGlobalInitialHeight = 0.1;
    three.boundaryLayerGeometricProgression = 1.2;
    three.boundaryLayerSizeMode = "global";
    three.gradation = 1.05;
    SolidPtr solid(Convert(sphere.get(), &three));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_PrismDataVector->size(), 3 * sphere->m_FaceArray.size());
}

}  // namespace
