#include <gtest/gtest.h>

#include "QuadFixtures.h"
#include "QuadPicking.h"
#include "common/HostViewScope.h"
#include "common/OffscreenGL.h"
#include "lumivex/GLConfig.h"
#include "trellis/DelQuadMeshTool.h"
#include "trellis/DisplayQMesh.h"
#include "trellis/QMergeNodeTool.h"

using namespace quadtest;

namespace {

// A grid of n x n square quadrangles of `size` pixels from `origin`, faces row by row.
std::unique_ptr<CQUSurface> PixelGrid(int n, double size, Vec3f origin = Vec3f()) {
    Domain d;
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c) d.points.push_back(origin + Vec3f(c * size, r * size, 0));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int a = r * (n + 1) + c;
            d.quadrangles.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return Build({d});
}

uint32_t CodeAt(int x, int y) {
    GLubyte rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb[0] + 256u * rgb[1] + 65536u * rgb[2];
}

// The host's read-back: the context's pixels as a 24-bit bottom-up picture.
void ReadBack(Picture& picture) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, picture.Width(), picture.Height(), GL_BGR, GL_UNSIGNED_BYTE,
                 picture.Pixel(0, 0));
}

void ClearView() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

TEST(QuadDisplay, FacesAreDrawnInTheirSelectionCodes) {
    testgl::OffscreenGL gl(256, 256);
    ASSERT_TRUE(gl.IsCurrent());
    HostViewScope host;
    auto s = PixelGrid(16, 16);
    ClearView();
    GLConfig view;
    CDisplayQMesh().DrawForSelctFace_Visible(s.get(), view);
    EXPECT_EQ(CodeAt(8, 8), 1u);        // face 0: red 1
    EXPECT_EQ(CodeAt(248, 248), 256u);  // face 255: red 0, green 1
    EXPECT_EQ(CodeAt(232, 248), 255u);  // face 254: red 255
    EXPECT_TRUE(host.view.Messages().empty());
}

TEST(QuadDisplay, PointPassNumbersVerticesByFirstUseAndAClickSelectsOne) {
    // The picture is the window at four times its resolution: window (x, y) is read at
    // columns 4x .. 4x + 4 and rows 64 - 4y .. 64 - 4y + 3. Vertices at column 4x + 2, row
    // 64 - 4y + 1 for x = 2, 7, 12 and y = 14, 9, 4.
    testgl::OffscreenGL gl(64, 64);
    ASSERT_TRUE(gl.IsCurrent());
    auto s = PixelGrid(2, 20, Vec3f(10.5, 9.5, 0));
    s->m_VertexArray.assign(s->m_VertexArray.rbegin(), s->m_VertexArray.rend());
    ClearView();
    GLConfig view;
    CDisplayQMesh().DrawForSelctPoint_Visible(s.get(), view);
    // Order of first use over the faces: the first face's corners lead.
    ASSERT_EQ(s->m_VertexArray.size(), 9u);
    EXPECT_EQ(s->m_VertexArray[0]->m_Position, Vec3f(10.5, 9.5, 0));
    EXPECT_EQ(s->m_VertexArray[2]->m_Position, Vec3f(30.5, 29.5, 0));
    for (CQVertex* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 0);

    Picture picture(64, 64);
    ReadBack(picture);
    EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(s.get(), picture.Handle(), 7, 9, 7, 9, false),
              1);
    EXPECT_TRUE(s->m_VertexArray[2]->m_Flag);
    // A click where no vertex is drawn selects nothing more.
    EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(s.get(), picture.Handle(), 5, 5, 5, 5, false),
              1);
}

TEST(QuadDisplay, FaceClickOnTheReadBackSelectsTheVisibleFace) {
    testgl::OffscreenGL gl(64, 64);
    ASSERT_TRUE(gl.IsCurrent());
    auto s = PixelGrid(2, 32);
    ClearView();
    GLConfig view;
    CDisplayQMesh().DrawForSelctFace_Visible(s.get(), view);
    Picture picture(64, 64);
    ReadBack(picture);
    // Window (12, 4) reads rows 48 .. 51 and columns 48 .. 52: the face at the upper right.
    EXPECT_EQ(CDelQuadMeshTool().ReadSelect_Visible(s.get(), picture.Handle(), 12, 4, 12, 4, false),
              1);
    EXPECT_TRUE(s->m_FaceArray[3]->m_Flag);
}

TEST(QuadDelete, PickThroughTheModelSelectsHiddenFacesAndRestoresModelView) {
    testgl::OffscreenGL gl(256, 256);
    ASSERT_TRUE(gl.IsCurrent());
    // Two unit-pixel grids of 2 x 2 faces of 100 pixels, one above the other.
    Domain lower, upper;
    for (Domain* d : {&lower, &upper}) {
        const double z = d == &lower ? -10 : 10;
        for (int r = 0; r <= 2; ++r)
            for (int c = 0; c <= 2; ++c) d->points.push_back(Vec3f(100 * c, 100 * r, z));
        d->quadrangles = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
    }
    auto s = Build({lower, upper});
    ASSERT_EQ(s->m_FaceArray.size(), 8u);
    GLConfig view;
    view.m_ViewWidth = view.m_ViewHeight = 256;
    view.m_Left = view.m_Bottom = 0;
    view.m_Right = view.m_Top = 256;
    view.m_Near = -1000, view.m_Far = 1000;
    // (150, 256 - 50) in window pixels is model (150, 50): face 1 of each grid.
    EXPECT_EQ(
        CDelQuadMeshTool().SelectObjects(s.get(), CPoint(150, 206), CPoint(0, 0), 0, view, false),
        2);
    EXPECT_TRUE(s->m_FaceArray[1]->m_Flag);
    EXPECT_TRUE(s->m_FaceArray[5]->m_Flag);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The clear flag takes one back; deleting removes the other with what only it used.
    s->m_FaceArray[5]->m_Flag = false;
    s->UpdataHastable();
    CDelQuadMeshTool().ExecuteDeleteFunction(s.get());
    EXPECT_EQ(s->m_FaceArray.size(), 7u);
    EXPECT_TRUE(Valid(*s));
    for (const CQFACE* f : s->m_FaceArray) EXPECT_FALSE(f->m_Flag);
    // Nothing selected: nothing changes.
    const auto faces = s->m_FaceArray;
    CDelQuadMeshTool().ExecuteDeleteFunction(s.get());
    EXPECT_EQ(s->m_FaceArray, faces);
}
