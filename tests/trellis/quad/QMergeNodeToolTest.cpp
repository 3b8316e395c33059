#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "QuadFixtures.h"
#include "QuadPicking.h"
#include "common/HostViewScope.h"
#include "trellis/QMergeNodeTool.h"

using namespace quadtest;

namespace {

// A 2 x 2 grid of unit quadrangles in z = 0: vertices 0..8 row by row (vertex 3r + c at
// (c, r)), faces q0 (0,1,4,3), q1 (1,2,5,4), q2 (3,4,7,6), q3 (4,5,8,7).
std::unique_ptr<CQUSurface> Grid() {
    Domain d;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d.points.push_back(Vec3f(c, r, 0));
    d.quadrangles = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
    return Build({d});
}

// The grid's vertex at (c, r).
CQVertex* At(CQUSurface& s, int c, int r) {
    for (CQVertex* v : s.m_VertexArray)
        if (v->m_Position == Vec3f(c, r, 0)) return v;
    return nullptr;
}

// A surface of `n` bare vertices (no faces), for the picture reads.
std::unique_ptr<CQUSurface> Vertices(int n) {
    auto s = std::make_unique<CQUSurface>();
    for (int i = 0; i < n; ++i) s->m_VertexArray.push_back(new CQVertex(Vec3f(i, 0, 0)));
    return s;
}

// The (row, column) cells whose vertex is selected, vertex i standing for pixel i of the
// picture (row i / width from the bottom, column i % width).
std::set<std::pair<int, int>> SelectedCells(const CQUSurface& s, int width) {
    std::set<std::pair<int, int>> cells;
    for (size_t i = 0; i < s.m_VertexArray.size(); ++i)
        if (s.m_VertexArray[i]->m_Flag) cells.insert({int(i) / width, int(i) % width});
    return cells;
}

std::set<std::pair<int, int>> Block(int row0, int row1, int col0, int col1) {
    std::set<std::pair<int, int>> cells;
    for (int r = row0; r <= row1; ++r)
        for (int c = col0; c <= col1; ++c) cells.insert({r, c});
    return cells;
}

}  // namespace

TEST(QuadMergeSelection, PictureReadsTheRectangleAtFourTimesAndStaysInside) {
    // 13 x 12 pixels: 39 bytes of pixels, rows padded to 40. Pixel i holds code i + 1.
    Picture picture(13, 12);
    ASSERT_EQ(picture.Width(), 13);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 13; ++c) picture.SetCode(r, c, 13 * r + c + 1);
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> cells;
    };
    const std::vector<Case> cases = {
        // A click: rows 12 - 4 .. 11 from the bottom, columns 4 .. 8.
        {"click", 1, 1, 1, 1, Block(8, 11, 4, 8)},
        {"click twice as far", 2, 2, 2, 2, Block(4, 7, 8, 12)},
        {"rectangle either way round", 2, 2, 1, 1, Block(4, 7, 4, 8)},
        // Past the right and top edges and above the picture: only what lies inside.
        {"over the edges", 2, -1, 5, 2, Block(4, 11, 8, 12)},
        {"outside", 10, 10, 12, 12, {}},
    };
    for (const Case& c : cases) {
        auto s = Vertices(13 * 12);
        EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(s.get(), picture.Handle(), c.x0, c.y0, c.x1,
                                                       c.y1, false),
                  int(c.cells.size()))
            << c.name;
        EXPECT_EQ(SelectedCells(*s, 13), c.cells) << c.name;
        // The same rectangle with the clear flag takes the selection back.
        EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(s.get(), picture.Handle(), c.x0, c.y0, c.x1,
                                                       c.y1, true),
                  0)
            << c.name;
    }
    // Codes past the vertex vector are ignored: the click at the lower left reads codes 1..5
    // and 14..18, and 40..44 of its last row.
    auto few = Vertices(3);
    EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(few.get(), picture.Handle(), 0, 3, 0, 3, false),
              3);
    // No picture: nothing read, the selection stays.
    HBITMAP none = nullptr;
    EXPECT_EQ(CQMergeNodeTool().ReadSelect_Visible(few.get(), none, 0, 0, 1, 1, true), 3);
}

TEST(QuadMergeNodes, MergedCornersOfAGrid) {
    using Merge = std::function<bool(CQUSurface*)>;
    const Merge byVector = [](CQUSurface* s) { return CQMergeNodeTool().MergeSelectNode(s); };
    const Merge byTable = [](CQUSurface* s) {
        s->UpdataHastable();
        return CQMergeNodeTool().TMergeMarkNode(s);
    };
    struct Case {
        const char* name;
        Merge merge;
        std::vector<std::pair<int, int>> selected;
        size_t faces, triangles, vertices;
        Vec3f merged;
    };
    const std::vector<Case> cases = {
        {"adjacent corners, vector", byVector, {{0, 0}, {1, 0}}, 4, 1, 8, Vec3f(0.5, 0, 0)},
        {"opposite corners, vector", byVector, {{0, 0}, {1, 1}}, 3, 0, 8, Vec3f(0.5, 0.5, 0)},
        // Corner slots 1 and 3 of q1: it goes too, no triangle is left.
        {"opposite corners 1 and 3", byVector, {{2, 0}, {1, 1}}, 3, 0, 8, Vec3f(1.5, 0.5, 0)},
        {"all four corners, vector",
         byVector,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         3,
         2,
         6,
         Vec3f(0.5, 0.5, 0)},
        {"adjacent corners, table", byTable, {{0, 0}, {1, 0}}, 3, 0, 8, Vec3f(0.5, 0, 0)},
        {"opposite corners, table", byTable, {{0, 0}, {1, 1}}, 3, 0, 8, Vec3f(0.5, 0.5, 0)},
    };
    for (const Case& c : cases) {
        auto s = Grid();
        for (auto [x, y] : c.selected) At(*s, x, y)->m_Flag = true;
        ASSERT_TRUE(c.merge(s.get())) << c.name;
        EXPECT_TRUE(Valid(*s)) << c.name;
        int triangles = 0, quadrangles = 0;
        s->FindTriangleQuadNum(triangles, quadrangles);
        EXPECT_EQ(s->m_FaceArray.size(), c.faces) << c.name;
        EXPECT_EQ(size_t(triangles), c.triangles) << c.name;
        s->Number_Vertex();
        EXPECT_EQ(s->m_VertexArray.size(), c.vertices) << c.name;
        bool found = false;
        for (CQVertex* v : s->m_VertexArray) found = found || v->m_Position == c.merged;
        EXPECT_TRUE(found) << c.name;
        for (CQVertex* v : s->m_VertexArray) EXPECT_FALSE(v->m_Flag) << c.name;
    }
}

TEST(QuadMergeNodes, NothingSelectedChangesNothing) {
    for (bool table : {false, true}) {
        auto s = Grid();
        if (table) s->UpdataHastable();
        const auto faces = s->m_FaceArray;
        const auto vertices = s->m_VertexArray;
        CQMergeNodeTool tool;
        EXPECT_FALSE(table ? tool.TMergeMarkNode(s.get()) : tool.MergeSelectNode(s.get()));
        EXPECT_EQ(s->m_FaceArray, faces);
        EXPECT_EQ(s->m_VertexArray, vertices);
        EXPECT_TRUE(Valid(*s));
    }
    EXPECT_FALSE(CQMergeNodeTool().MergeSelectNode(nullptr));
}

TEST(QuadMergeNodes, SearchOrdersTheSelectionAndKeepsTheFlags) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> selected;
        bool connected;
    };
    const std::vector<Case> cases = {
        {"neighbours", {{0, 0}, {1, 0}}, true},
        {"a ring apart", {{0, 0}, {2, 0}}, false},
        {"one vertex", {{1, 1}}, false},
    };
    for (const Case& c : cases) {
        auto s = Grid();
        for (auto [x, y] : c.selected) At(*s, x, y)->m_Flag = true;
        std::vector<bool> before;
        for (CQVertex* v : s->m_VertexArray) before.push_back(v->m_Flag);
        std::list<CQVertex*> order;
        EXPECT_EQ(CQMergeNodeTool().SearchMergeMarkNodeList(order, s.get()), c.connected) << c.name;
        EXPECT_EQ(order.size(), c.selected.size()) << c.name;
        std::vector<bool> after;
        for (CQVertex* v : s->m_VertexArray) after.push_back(v->m_Flag);
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST(QuadReplaceNode, CollapsesRefusesAndReportsAProblem) {
    HostViewScope host;
    // Kept 4, removed 1: both faces on their edge go, and 1 with them.
    auto s = Grid();
    s->UpdataHastable();
    EXPECT_TRUE(CQMergeNodeTool().ReplaceNode(At(*s, 1, 1), At(*s, 1, 0), s.get()));
    s->HastableUpdataVector();
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_EQ(At(*s, 1, 0), nullptr);
    EXPECT_TRUE(Valid(*s));

    // Kept 0 would lose its only face while 1 keeps one: refused, nothing changed.
    s = Grid();
    s->UpdataHastable();
    const auto faces = s->m_FaceArray;
    EXPECT_FALSE(CQMergeNodeTool().ReplaceNode(At(*s, 0, 0), At(*s, 1, 0), s.get()));
    EXPECT_EQ(s->m_FaceArray, faces);
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 4u);
    EXPECT_TRUE(Valid(*s));

    // Kept 3, removed 5: the edge 5-4 of two faces folds into 3-4, which the call reports.
    s = Grid();
    s->UpdataHastable();
    EXPECT_FALSE(CQMergeNodeTool().ReplaceNode(At(*s, 0, 1), At(*s, 2, 1), s.get()));
    ASSERT_FALSE(host.view.Messages().empty());
    EXPECT_EQ(host.view.Messages().back().text, CString(L"some problem"));
    EXPECT_EQ(At(*s, 2, 1), nullptr);
}
