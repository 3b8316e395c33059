/*
 * Checks hole finding, hole filling and refinement on small cubes and flat grids whose edge
 * counts, areas and normals can be worked out by hand. A search turns a boundary edge or node into
 * a GSList of edges; the filler takes that list and appends the new faces to a second list, which
 * the refinement step takes in turn. A loop that is only inspected is freed by the test, while one
 * given to the filler is not touched again. After a change, CheckRelations and the orientation
 * check confirm that faces, edges and nodes still agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "RepairFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;
using namespace repairfix;

namespace {

// Gathers the edges with fewer than two faces, each once. The vector keeps face order and the set
// only filters repeats, so open[0] does not depend on pointer values.
std::vector<CEdgeData*> BoundaryEdges(CSurfaceData* s) {
    std::vector<CEdgeData*> out;
    std::set<CEdgeData*> seen;
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i)
            if (f->m_Edge[i]->m_FaceArray.size() < 2 && seen.insert(f->m_Edge[i]).second)
                out.push_back(f->m_Edge[i]);
    return out;
}

// The edge joining the grid nodes (ai, aj) and (bi, bj).
CEdgeData* GridEdge(CSurfaceData* s, int ai, int aj, int bi, int bj) {
    // Nodes are found by position, so this works only while the grid nodes still sit at their
    // whole-number places with z = 0.
    return m_DataVertexTool.FindConnectEdge(NodeAt(s, Vec3f(ai, aj, 0)),
                                            NodeAt(s, Vec3f(bi, bj, 0)));
}

// Faces that overlap count twice here, so comparing the sum before and after a fill exposes
// overlapping triangles as well as gaps.
double TotalArea(CSurfaceData* s) {
    double area = 0;
    for (CTriangleData* f : s->m_FaceArray) area += m_DataTriangleTool.Face_Area(f);
    return area;
}

TEST(HoleSearch, SingleLoopSearchFollowsTheHoleAndRefusesInteriorEdges) {
    SurfacePtr s = Related(Cube());
    m_DataSurfaceTool.RemoveFace(s->m_FaceArray[0], s.get());
    // BoundaryEdges reads m_FaceArray, so the vectors are rebuilt after the removal and before the
    // edges are collected.
    s->HastableUpdataVector(nullptr);
    CDataProjectDFS_Algorithm dfs;
    const std::vector<CEdgeData*> open = BoundaryEdges(s.get());
    ASSERT_EQ(open.size(), 3u);
    GSList* loop = dfs.SearchHoleWithDFS_Algorithm_Main(open[0], s.get());
    EXPECT_EQ(g_slist_length(loop), 3u);
    EXPECT_TRUE(IsChained(loop));
    EXPECT_EQ(g_slist_last(loop)->data, open[0]);  // the start edge comes last
    g_slist_free(loop);
    // An interior edge has no hole.
    CEdgeData* inner = nullptr;
    // The scan keeps the last match; any edge with two faces will do. The opened cube has 18 - 3 =
    // 15 of them.
    for (CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i)
            if (f->m_Edge[i]->m_FaceArray.size() == 2) inner = f->m_Edge[i];
    EXPECT_EQ(dfs.SearchHoleWithDFS_Algorithm_Main(inner, s.get()), nullptr);
    // Through a node of the hole.
    loop = dfs.FindOneHoleLoopWithInputNode(s.get(), open[0]->m_Vertex[0]);
    // Only the length is checked, because a search from a node has no start edge that could be
    // expected last.
    EXPECT_EQ(g_slist_length(loop), 3u);
    g_slist_free(loop);
}

TEST(HoleSearch, AllHolesClosesTriangleHolesAndSeparatesHolesTouchingAtANode) {
    CDataProjectDFS_Algorithm dfs;
    CArray<HoleLeadLine> leads;
    // A triangular hole in a closed cube: closed at once, not reported.
    SurfacePtr cube = Related(Cube());
    m_DataSurfaceTool.RemoveFace(cube->m_FaceArray[3], cube.get());
    cube->HastableUpdataVector(nullptr);
    // The returned table holds one edge list per reported hole as its key. A triangle hole is
    // filled during the search, so both the table and the leads stay empty.
    GHashTable* holes = dfs.SearchHoleWithDFS_Algorithm_ALLHoleMain(cube.get(), leads);
    EXPECT_EQ(g_hash_table_size(holes), 0u);
    EXPECT_EQ(leads.GetSize(), 0);
    g_hash_table_destroy(holes);
    // Eleven faces were left after the removal, and the one closing triangle brings back twelve.
    EXPECT_EQ(cube->m_FaceArray.size(), 12u);
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(cube.get()));
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(cube.get()));

    // Two square holes touching at node (2, 2), and the grid's own border.
    SurfacePtr grid = GridWithout(5, {{1, 1}, {2, 2}});
    // Four open edges meet at node (2, 2), so the walk has to pick the continuation that belongs
    // to its own hole. A wrong pick would join the two squares into one loop of eight.
    holes = dfs.SearchHoleWithDFS_Algorithm_ALLHoleMain(grid.get(), leads);
    std::multiset<guint> sizes;
    std::set<CEdgeData*> used;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, holes);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* loop = static_cast<GSList*>(key);
        sizes.insert(g_slist_length(loop));
        EXPECT_TRUE(IsChained(loop));
        // The set is shared by all loops, so an edge that turns up twice, in one loop or in two,
        // fails the insert.
        for (GSList* l = loop; l; l = l->next)
            EXPECT_TRUE(used.insert(static_cast<CEdgeData*>(l->data)).second);
        // The lists are freed one by one here, since destroying the table below is not relied on
        // to release them.
        g_slist_free(loop);
    }
    g_hash_table_destroy(holes);
    // Each missing square gives four edges, and the border of the 5 x 5 grid gives 4 x 5 = 20.
    EXPECT_EQ(sizes, (std::multiset<guint>{4, 4, 20}));
    ASSERT_EQ(leads.GetSize(), 3);
    for (const HoleLeadLine& lead : leads) {
        EXPECT_NEAR(lead.direction.z, 1.0, 1e-12);
        EXPECT_NEAR(lead.centre.z, 0.0, 1e-12);
    }
}

TEST(HoleFill, ConcavePlanarHoleGetsNMinusTwoConsistentTriangles) {
    // An L-shaped hole of three unit squares: eight boundary nodes, one reflex corner.
    SurfacePtr grid = GridWithout(6, {{2, 2}, {3, 2}, {2, 3}});
    const size_t before = grid->m_FaceArray.size();
    const double area = TotalArea(grid.get());
    CDataProjectDFS_Algorithm dfs;
    // The loop runs (2,2), (3,2), (4,2), (4,3), (3,3), (3,4), (2,4), (2,3) and back; the reflex
    // corner is (3,3). Cutting ears from eight nodes gives 8 - 2 = 6 triangles.
    GSList* loop =
        dfs.SearchHoleWithDFS_Algorithm_Main(GridEdge(grid.get(), 2, 2, 3, 2), grid.get());
    ASSERT_EQ(g_slist_length(loop), 8u);
    HostViewScope host;  // no question may be asked
    GSList* made = nullptr;
    dfs.Fill_Triangle_With_Input_Main(loop, grid.get(), made);
    EXPECT_EQ(g_slist_length(made), 6u);
    EXPECT_EQ(grid->m_FaceArray.size(), before + 6);
    for (GSList* l = made; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        // The normal is computed afresh before it is read, so the check does not rest on what the
        // filler stored.
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        EXPECT_GT(f->m_Normal.z, 0.99);  // all facing as the grid does, none outside the hole
    }
    g_slist_free(made);
    // The hole covers three unit squares. With every new normal along +z, an exact gain of 3
    // leaves no room for a triangle laid across the reflex corner.
    EXPECT_NEAR(TotalArea(grid.get()), area + 3.0, 1e-9);
    EXPECT_EQ(CheckRelations(grid.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(grid.get()));
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// A square hole of eight nodes pulled up and down so far that no corner can be cut off
// cleanly: the filler asks, and Cancel leaves the hole open, OK closes it; a caller that
// must close the hole it opened fills it without a question.
TEST(HoleFill, AStuckHoleIsFilledOnlyWhenTheAnswerOrTheCallerSaysSo) {
    const struct {
        const char* name;
        bool ask;
        int answer;
        int questions;
        // True when only the 4 x 6 = 24 border edges of the grid remain open.
        bool closed;
    } cases[] = {
        {"asked, Cancel", true, IDCANCEL, 1, false},
        {"asked, OK", true, IDOK, 1, true},
        {"not asked", false, IDCANCEL, 0, true},
    };
    // The last case sets IDCANCEL although nothing is asked: the hole must close whatever the
    // answer would have been.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr grid = GridWithout(6, {{2, 2}, {3, 2}, {2, 3}, {3, 3}});
        const std::pair<Vec3f, Vec3f> moves[] = {
            {{2, 2, 0}, {2.245, 1.821, 1.358}},  {{3, 2, 0}, {2.558, 2.071, -1.735}},
            {{4, 2, 0}, {4.238, 1.974, 1.045}},  {{4, 3, 0}, {4.299, 2.792, -0.163}},
            {{4, 4, 0}, {3.975, 3.613, 0.257}},  {{3, 4, 0}, {2.968, 3.723, 1.214}},
            {{2, 4, 0}, {1.738, 4.007, -1.348}}, {{2, 3, 0}, {1.705, 3.017, -2.253}},
        };
        // Each node is looked up at its old place and then moved, so later lookups must use the
        // new position. That is why the start edge below is found through moves[..].second.
        for (const auto& [from, to] : moves) NodeAt(grid.get(), from)->m_Position = to;
        CDataProjectDFS_Algorithm dfs;
        GSList* loop = dfs.SearchHoleWithDFS_Algorithm_Main(
            m_DataVertexTool.FindConnectEdge(NodeAt(grid.get(), moves[0].second),
                                             NodeAt(grid.get(), moves[1].second)),
            grid.get());
        ASSERT_EQ(g_slist_length(loop), 8u);
        // A new recording view for each case starts the message box count at zero.
        HostViewScope host;
        host.view.messageBoxAnswer = c.answer;
        GSList* made = nullptr;
        dfs.Fill_Triangle_With_Input_Main(loop, grid.get(), made, c.ask);
        g_slist_free(made);
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), c.questions);
        // The grid's own border alone is open once the hole is closed.
        EXPECT_EQ(BoundaryEdges(grid.get()).size() == 24u, c.closed);
        // The relations must hold after Cancel too, when the hole is left open.
        EXPECT_EQ(CheckRelations(grid.get()), "");
    }
}

TEST(HoleFill, ReusesAnExistingEdgeBetweenTheNeighboursOfACorner) {
    // A triangle hole whose three edges exist: the one triangle uses them all.
    SurfacePtr s = Related(Cube());
    m_DataSurfaceTool.RemoveFace(s->m_FaceArray[0], s.get());
    s->HastableUpdataVector(nullptr);
    CDataProjectDFS_Algorithm dfs;
    GSList* loop = dfs.SearchHoleWithDFS_Algorithm_Main(BoundaryEdges(s.get())[0], s.get());
    GSList* made = nullptr;
    dfs.Fill_Triangle_With_Input_Main(loop, s.get(), made);
    EXPECT_EQ(g_slist_length(made), 1u);
    g_slist_free(made);
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    // A closed mesh of 12 triangles has 12 x 3 / 2 = 18 edges. A second edge made between two
    // already joined nodes would raise this count.
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 18);
}

TEST(Refine, LargeFillTrianglesAreSplitTowardsTheSurroundingSizes) {
    CDataProjectDFS_Algorithm dfs;
    // A 4 x 4 hole in a grid of unit squares, filled by ear cutting: long thin triangles.
    SurfacePtr grid = GridWithout(8, {{2, 2},
                                      {3, 2},
                                      {4, 2},
                                      {5, 2},
                                      {2, 3},
                                      {3, 3},
                                      {4, 3},
                                      {5, 3},
                                      {2, 4},
                                      {3, 4},
                                      {4, 4},
                                      {5, 4},
                                      {2, 5},
                                      {3, 5},
                                      {4, 5},
                                      {5, 5}});
    const double area = TotalArea(grid.get());
    GSList* loop =
        dfs.SearchHoleWithDFS_Algorithm_Main(GridEdge(grid.get(), 2, 2, 3, 2), grid.get());
    ASSERT_EQ(g_slist_length(loop), 16u);
    GSList* made = nullptr;
    dfs.Fill_Triangle_With_Input_Main(loop, grid.get(), made);
    // Sixteen nodes give 14 triangles over an area of 16, about 1.14 each, against 0.5 for a grid
    // triangle. That difference is what the refinement has to even out.
    ASSERT_EQ(g_slist_length(made), 14u);
    const size_t filled = grid->m_FaceArray.size();
    // The list of new faces is handed over here and not used or freed afterwards. The call returns
    // the surface it was given.
    ASSERT_EQ(dfs.AutoFillHolePostProcess(grid.get(), made, 0.0), grid.get());
    EXPECT_GT(grid->m_FaceArray.size(), filled);
    EXPECT_EQ(CheckRelations(grid.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(grid.get()));
    // Splitting and swapping within the plane must not change the area, so the gain is still the 4
    // x 4 hole. Together with the normals below this rules out folded triangles.
    EXPECT_NEAR(TotalArea(grid.get()), area + 16.0, 1e-9);
    for (CTriangleData* f : grid->m_FaceArray) {
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        EXPECT_GT(f->m_Normal.z, 0.99);
    }
    for (CVertexData* v : grid->m_VertexArray) EXPECT_LE(v->m_AttachData, 0);  // sizes freed

    // A patch already as fine as its surroundings is left as it is.
    SurfacePtr fine = GridWithout(4, {});
    GSList* patch = nullptr;
    // Four neighbouring entries of the face vector stand in for a fill. They have the same size as
    // the rest of the grid, so the count stays at 4 x 4 x 2 = 32.
    for (int k = 10; k < 14; ++k) patch = g_slist_prepend(patch, fine->m_FaceArray[k]);
    dfs.AutoFillHolePostProcess(fine.get(), patch, 0.0);
    EXPECT_EQ(fine->m_FaceArray.size(), 32u);
}

TEST(Refine, CircumcentreAndDelaunaySwap) {
    CDataProjectDFS_Algorithm dfs;
    SurfacePtr s = Related(MakeSurface({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 4, 0}, {1, 0, 0}},
                                       {{0, 1, 2}, {0, 1, 4}}));
    CVertexData* c = dfs.CalgtsTriangle_CircumCenter(s->m_FaceArray[0]);
    // In a right triangle the circumcentre is the middle of the hypotenuse, here between (2,0) and
    // (0,2).
    EXPECT_NEAR((c->m_Position - Vec3f(1, 1, 0)).length(), 0.0, 1e-12);
    // The centre comes back as a new node that the caller owns and must delete.
    delete c;
    // Collinear corners: the centre of their box.
    c = dfs.CalgtsTriangle_CircumCenter(s->m_FaceArray[1]);
    // The corners lie at x = 0, 2 and 1 on one line, where no circumcircle exists; their box spans
    // 0 to 2, so its centre is at 1.
    EXPECT_NEAR((c->m_Position - Vec3f(1, 0, 0)).length(), 0.0, 1e-12);
    delete c;
    EXPECT_TRUE(dfs.PointIsInSideCircle(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0.5, 0, 0)));
    EXPECT_FALSE(dfs.PointIsInSideCircle(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)));

    // A convex quadrilateral split along its longer diagonal is swapped; the other way is kept.
    for (bool longDiagonal : {true, false}) {
        // In the first shape the shared edge is 4 long and the other diagonal 2. The circle
        // through (-2,0), (2,0), (0,1) has centre (0,-1.5) and radius 2.5, so (0,-1) lies inside
        // and the edge is swapped. In the second, the circle through (0,1), (0,-1), (2,0) has
        // centre (0.75,0) and radius 1.25, which leaves (-2,0) outside.
        SurfacePtr q = longDiagonal
                           ? Related(MakeSurface({{-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                                                 {{0, 1, 2}, {1, 0, 3}}))
                           : Related(MakeSurface({{0, 1, 0}, {0, -1, 0}, {-2, 0, 0}, {2, 0, 0}},
                                                 {{0, 1, 3}, {1, 0, 2}}));
        // Both faces start with nodes 0 and 1, in opposite order, so the first edge of the first
        // face is the shared diagonal.
        CEdgeData* e = q->m_FaceArray[0]->m_Edge[0];
        // Starts as true so that the kept case proves the call writes false itself.
        bool swapped = true;
        CEdgeData* made = nullptr;
        dfs.AfterAddTriangleReleaxEdge(q.get(), e, swapped, made);
        EXPECT_EQ(swapped, longDiagonal);
        EXPECT_EQ(made != nullptr, longDiagonal);
        EXPECT_EQ(CheckRelations(q.get()), "");
    }
}

}  // namespace
