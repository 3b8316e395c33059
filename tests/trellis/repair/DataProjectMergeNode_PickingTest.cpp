// Picking nodes to merge with a window rectangle, drawn off screen: node projection and
// visible-face modes, the cluster judgement, and narrow rectangles read back in full.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/OffscreenGL.h"
#include "common/SurfaceFixtures.h"
#include "lumivex/GLConfig.h"
#include "trellis/DataProjectMergeNode.h"
#include "trellis/ToolObjects.h"

namespace {

using fixtures::FaceNodes;
using fixtures::SurfacePtr;

constexpr int kSize = 256;

// The view of the off-screen context: one model unit per pixel, model y upward, so the
// window point of model (x, y) is (x, kSize - y).
GLConfig ContextView() {
    GLConfig view;
    view.m_ViewWidth = view.m_ViewHeight = kSize;
    glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    return view;
}

// The window point of model (x, y).
CPoint At(double x, double y) { return CPoint(static_cast<LONG>(x), kSize - static_cast<LONG>(y)); }

SurfacePtr Surface(const std::vector<Vec3f>& points, const std::vector<FaceNodes>& faces) {
    SurfacePtr s = fixtures::MakeSurface(points, faces);
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

std::vector<int> Marked(const CSurfaceData* s) {
    std::vector<int> marked;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
        if (s->m_VertexArray[i]->m_Flag) marked.push_back(static_cast<int>(i));
    return marked;
}

class MergeNodePicking : public ::testing::Test {
protected:
    testgl::OffscreenGL gl{kSize, kSize};
    GLConfig view = ContextView();
    CDataProjectMergeNode tool;
    CDataProjectMergeNode::Surfaces surfaces;
    CSurfaceData* picked = nullptr;

    char Pick(CPoint a, CPoint b, int mode) {
        picked = nullptr;
        return tool.GetNodeData_ForMergeNode(surfaces, a, b, view, picked, mode);
    }
};

TEST_F(MergeNodePicking, ProjectionModeJudgesClusters) {
    // Four triangles; node 5 lies on node 0 in the window but in front of it, and the mesh
    // joins them only through nodes 2 and 4 (two rings apart).
    SurfacePtr s =
        Surface({{20, 20, 0}, {26, 20, 0}, {60, 20, 0}, {60, 60, 0}, {100, 60, 0}, {20, 20, 5}},
                {{0, 1, 3}, {1, 2, 3}, {2, 4, 3}, {2, 5, 4}});
    surfaces.Add(s.get());
    const struct {
        const char* what;
        CPoint a, b;
        char answer;
        std::vector<int> marked;
    } cases[] = {
        {"a click 3 px beside node 2", At(63, 20), At(63, 20), 1, {2}},
        {"nothing near", At(150, 150), At(160, 160), 0, {}},
        {"two nodes joined by an edge", At(100, 58), At(60, 62), 1, {3, 4}},
        {"three nodes in two rings", At(60, 20), At(100, 60), 1, {2, 3, 4}},
        {"two nodes with a ring between them", At(18, 20), At(18, 20), 2, {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pick(c.a, c.b, 0), c.answer);
        EXPECT_EQ(Marked(s.get()), c.marked);
        EXPECT_EQ(picked, c.marked.empty() ? nullptr : s.get());
    }
}

TEST_F(MergeNodePicking, RingsAreWalkedUntilEveryMarkedNodeIsMet) {
    // A strip of squares along x: node 0 at (10, 10) and node 2 at (30, 10) lie two rings
    // apart through node 1 on the bottom row; picking 0, 1 and 2 is one cluster.
    SurfacePtr s =
        Surface({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {10, 40, 0}, {20, 40, 0}, {30, 40, 0}},
                {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
    surfaces.Add(s.get());
    EXPECT_EQ(Pick(At(10, 10), At(30, 10), 0), 1);
    EXPECT_EQ(Marked(s.get()), (std::vector<int>{0, 1, 2}));
}

TEST_F(MergeNodePicking, NodesOnTwoSurfacesAreRefusedWithTheSecondSurface) {
    SurfacePtr a = Surface({{20, 20, 0}, {60, 20, 0}, {20, 60, 0}}, {{0, 1, 2}});
    SurfacePtr b = Surface({{22, 22, 0}, {60, 100, 0}, {100, 60, 0}}, {{0, 2, 1}});
    surfaces.Add(a.get());
    surfaces.Add(b.get());
    EXPECT_EQ(Pick(At(21, 21), At(21, 21), 0), 2);
    EXPECT_EQ(picked, b.get());
    // The marks stay on both.
    EXPECT_EQ(Marked(a.get()), (std::vector<int>{0}));
    EXPECT_EQ(Marked(b.get()), (std::vector<int>{0}));
}

TEST_F(MergeNodePicking, VisibleModeSkipsNodesBehindAFrontFace) {
    // A back triangle with a corner at (50, 50) and a front square over it.
    SurfacePtr back = Surface({{50, 50, 0}, {150, 60, 0}, {60, 150, 0}}, {{0, 1, 2}});
    SurfacePtr front =
        Surface({{30, 30, 10}, {90, 30, 10}, {90, 90, 10}, {30, 90, 10}}, {{0, 1, 2}, {0, 2, 3}});
    surfaces.Add(back.get());
    surfaces.Add(front.get());
    EXPECT_EQ(Pick(At(45, 55), At(55, 45), 1), 0);
    EXPECT_TRUE(Marked(back.get()).empty());
    // The projection mode sees through the front square.
    EXPECT_EQ(Pick(At(45, 55), At(55, 45), 0), 1);
    EXPECT_EQ(Marked(back.get()), (std::vector<int>{0}));
    // Corners of the front square that are seen are picked; one node alone answers 0 here.
    EXPECT_EQ(Pick(At(85, 85), At(95, 95), 1), 0);
    EXPECT_EQ(Marked(front.get()), (std::vector<int>{2}));
    for (const CTriangleData* f : front->m_FaceArray) EXPECT_EQ(f->m_Flag, 0);
    // Two seen corners joined by an edge: one cluster.
    EXPECT_EQ(Pick(At(25, 95), At(95, 85), 1), 1);
    EXPECT_EQ(Marked(front.get()), (std::vector<int>{2, 3}));
}

TEST_F(MergeNodePicking, NarrowAndOutsideRectanglesReadOnlyTheirPixels) {
    SurfacePtr s =
        Surface({{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {0, 255, 0}}, {{0, 1, 2}, {0, 2, 3}});
    surfaces.Add(s.get());
    const struct {
        CPoint a, b;
    } cases[] = {
        {CPoint(10, 10), CPoint(11, 210)},     // 1 x 200
        {CPoint(10, 10), CPoint(210, 11)},     // 200 x 1
        {CPoint(7, 9), CPoint(8, 10)},         // 1 x 1
        {CPoint(400, 400), CPoint(500, 500)},  // wholly outside
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pick(c.a, c.b, 1), 0);
        EXPECT_EQ(Pick(c.b, c.a, 1), 0);
    }
    // The pack alignment of the host's context is restored.
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    // A rectangle beyond the viewport on every side is read clamped: the whole square is seen
    // and its four corners picked.
    EXPECT_EQ(Pick(CPoint(-50, -50), CPoint(300, 300), 1), 1);
    EXPECT_EQ(Marked(s.get()).size(), 4u);
    EXPECT_EQ(tool.LButtonUp(surfaces, CPoint(0, 0), CPoint(5, 5)), 0);
}

}  // namespace
