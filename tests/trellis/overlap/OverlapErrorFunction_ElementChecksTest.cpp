#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/SurfaceFixtures.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using fixtures::SurfacePtr;

CEdgeData* EdgeBetween(CSurfaceData* s, int a, int b) {
    return m_DataEdgeTool.FindConnectEdge(s->m_VertexArray[size_t(a)], s->m_VertexArray[size_t(b)]);
}

// A flat grid of 4 x 4 points (node i + 4 j at (i, j, 0)), each square split along its
// diagonal from (i, j) to (i + 1, j + 1); relations and normals built.
SurfacePtr FlatGrid() {
    std::vector<Vec3f> p;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) p.emplace_back(i, j, 0);
    std::vector<fixtures::FaceNodes> faces;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int a = i + 4 * j, b = a + 1, c = a + 5, d = a + 4;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    SurfacePtr s = fixtures::MakeSurface(p, faces);
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    for (CTriangleData* f : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    return s;
}

TEST(CalculateTriangleCornerAngle, DegreesRadiansAndForeignNodes) {
    SurfacePtr s = fixtures::MakeSurface(
        {{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}, {9, 9, 9}}, {{0, 1, 2}});
    CTriangleData* f = s->m_FaceArray[0];
    EXPECT_NEAR(COverlapErrorFunction::CalculateTriangleCornerAngle(f, s->m_VertexArray[1], true),
                60.0, 1e-9);
    EXPECT_NEAR(COverlapErrorFunction::CalculateTriangleCornerAngle(f, s->m_VertexArray[1], false),
                M_PI / 3, 1e-12);
    EXPECT_EQ(COverlapErrorFunction::CalculateTriangleCornerAngle(f, s->m_VertexArray[3], true),
              0.0);
}

TEST(CheckElementQuality, IsCappedForDegenerateFaces) {
    SurfacePtr s =
        fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}});
    EXPECT_EQ(COverlapErrorFunction::CheckElementQuality(s->m_FaceArray[0]), 1e6);
    EXPECT_EQ(COverlapErrorFunction::CheckElementQuality(s->m_FaceArray[1]),
              m_DataTriangleTool.CheckElementQuality(s->m_FaceArray[1]));
}

TEST(SwapChecks, InnerEdgeBoundaryEdgeAndOutline) {
    SurfacePtr s = FlatGrid();
    CEdgeData* inner = EdgeBetween(s.get(), 5, 10);  // the middle square's diagonal
    CEdgeData* boundary = EdgeBetween(s.get(), 0, 1);
    CEdgeData* nearBoundary = EdgeBetween(s.get(), 0, 5);  // its outline runs on the boundary
    ASSERT_NE(inner, nullptr);
    // Two coplanar triangles of a convex square: 90 degrees at each end of the diagonal.
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeAngle(inner, 180, 180));
    EXPECT_FALSE(COverlapErrorFunction::CheckSwapEdgeAngle(inner, 180, 80));
    EXPECT_FALSE(COverlapErrorFunction::CheckSwapEdgeAngle(boundary, 180, 180));
    EXPECT_FALSE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(inner, 1));
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(boundary, 10));
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(nearBoundary, 10));
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(nullptr, 10));
    // A neighbour folded up against a new triangle refuses the swap.
    s->m_VertexArray[1]->m_Position.z = 5;  // tilts the face 1-6-5 beyond the outline edge 5-6
    for (CTriangleData* f : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(inner, 30));
    EXPECT_FALSE(COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(inner, 89));
    CEdgeData* crease = EdgeBetween(s.get(), 5, 6);
    EXPECT_FALSE(COverlapErrorFunction::CheckSwapEdgeAngle(crease, 30, 360));
    EXPECT_TRUE(COverlapErrorFunction::CheckSwapEdgeAngle(crease, 89, 360));
}

}  // namespace
