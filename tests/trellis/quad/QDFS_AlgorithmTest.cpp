#include <algorithm>
#include <set>
#include <string>

#include "HoleFixtures.h"
#include "trellis/QDFS_Algorithm.h"

using namespace quadtest;

namespace {

// True when the edge's two vertices follow each other in that order in one of its faces.
bool RunsAlongAFace(const CQEDGE* e) {
    for (CQFACE* f : e->m_FaceArray) {
        const int n = f->GetFaceNodeNum();
        for (int i = 0; i < n; ++i)
            if (f->m_Vertex[i] == e->m_Vertex[0] && f->m_Vertex[(i + 1) % n] == e->m_Vertex[1])
                return true;
    }
    return false;
}

// The loop invariants: every edge a boundary edge running along its face, and consecutive
// entries chained against the edge directions (the last followed by the first).
::testing::AssertionResult IsHoleLoop(GSList* loop) {
    const std::vector<CQEDGE*> e = Edges(loop);
    if (e.size() < 3) return ::testing::AssertionFailure() << "only " << e.size() << " entries";
    for (size_t i = 0; i < e.size(); ++i) {
        if (!e[i]->IsBoundaryEdge()) return ::testing::AssertionFailure() << i << " is inner";
        if (!RunsAlongAFace(e[i])) return ::testing::AssertionFailure() << i << " not along";
        if (e[i]->m_Vertex[0] != e[(i + 1) % e.size()]->m_Vertex[1])
            return ::testing::AssertionFailure() << "entries " << i << " and next not chained";
    }
    return ::testing::AssertionSuccess();
}

// True when no vertex of the surface is marked.
bool NoVertexMarks(CQUSurface& s) {
    for (CQFACE* f : s.m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Vertex[i]->m_Flag) return false;
    return true;
}

}  // namespace

TEST(QuadHoleSearch, ThreeEdgeHoleGivesClosingEdgeFirstAndStartLast) {
    auto s = Build({OpenTetrahedron()});
    const Vec3f p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
    CQDFS_Algorithm search;
    for (bool turnedFirst : {false, true}) {
        CQEDGE* start = EdgeAt(*s, p1, p2);
        ASSERT_NE(start, nullptr);
        // The start edge given against its face is turned before the walk.
        if (turnedFirst) std::swap(start->m_Vertex[0], start->m_Vertex[1]);
        GSList* loop = search.SearchHoleWithDFS_Algorithm_Main(start, s.get());
        ASSERT_TRUE(IsHoleLoop(loop));
        const std::vector<CQEDGE*> e = Edges(loop);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e.back(), start);
        // The closing edge ends where the start edge begins.
        EXPECT_EQ(e.front()->m_Vertex[1], start->m_Vertex[0]);
        EXPECT_EQ((std::set<CQEDGE*>(e.begin(), e.end())),
                  (std::set<CQEDGE*>{EdgeAt(*s, p1, p2), EdgeAt(*s, p2, p3), EdgeAt(*s, p3, p1)}));
        EXPECT_TRUE(NoAttachWords(*s));
        EXPECT_TRUE(NoVertexMarks(*s));
        g_slist_free(loop);
    }
    // From a vertex: its first boundary edge starts the search; the apex has none.
    GSList* loop = search.FindOneHoleLoopWithInputNode(s.get(), VertexAt(*s, p2));
    EXPECT_EQ(g_slist_length(loop), 3u);
    g_slist_free(loop);
    EXPECT_EQ(search.FindOneHoleLoopWithInputNode(s.get(), VertexAt(*s, Vec3f(0, 0, 0))), nullptr);
}

TEST(QuadHoleSearch, ClosedSurfaceAndBareEdgesGiveNoLoop) {
    auto s = Build({Cube()});
    CQDFS_Algorithm search;
    for (CQFACE* f : s->m_FaceArray)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(search.SearchHoleWithDFS_Algorithm_Main(f->m_Edge[i], s.get()), nullptr);
    EXPECT_TRUE(NoAttachWords(*s));
    // An edge without faces cannot be turned along one.
    CQVertex a(Vec3f(0, 0, 0)), b(Vec3f(1, 0, 0));
    CQEDGE* bare = CQEDGE::AddEdge(&a, &b);
    EXPECT_FALSE(search.Adjust_Edge_direction(bare));
    EXPECT_EQ(search.SearchHoleWithDFS_Algorithm_Main(bare, s.get()), nullptr);
    delete bare;
}

TEST(QuadHoleSearch, HolesTouchingAtAVertexEachGiveTheirOwnLoop) {
    // Cells (1,1) and (2,2) of a 4 by 4 sheet are missing: the holes share the vertex (2,2).
    // As triangles, the diagonals run through that vertex, so each side of it has a fan of
    // two faces.
    // The quadrangles come with each of the four first corners: the fan walk must cross a
    // quadrangle whichever corner its slots start at.
    const Cells holes = {{1, 1}, {2, 2}};
    for (int variant = 0; variant < 5; ++variant) {
        const bool triangles = variant == 4;
        SCOPED_TRACE(triangles ? "triangles"
                               : "quadrangles from corner " + std::to_string(variant));
        Domain sheet = Sheet(4, 4, holes, triangles);
        for (auto& q : sheet.quadrangles) std::rotate(q.begin(), q.begin() + variant, q.end());
        auto s = Build({sheet});
        ASSERT_TRUE(Valid(*s));
        for (auto cell : holes) {
            const double x = cell.first, y = cell.second;
            const std::set<CQEDGE*> expected = {
                EdgeAt(*s, {x, y, 0}, {x + 1, y, 0}), EdgeAt(*s, {x + 1, y, 0}, {x + 1, y + 1, 0}),
                EdgeAt(*s, {x + 1, y + 1, 0}, {x, y + 1, 0}), EdgeAt(*s, {x, y + 1, 0}, {x, y, 0})};
            for (CQEDGE* start : expected) {
                CQDFS_Algorithm search;
                GSList* loop = search.SearchHoleWithDFS_Algorithm_Main(start, s.get());
                EXPECT_TRUE(IsHoleLoop(loop));
                const std::vector<CQEDGE*> e = Edges(loop);
                EXPECT_EQ(std::set<CQEDGE*>(e.begin(), e.end()), expected);
                EXPECT_EQ(e.size(), 4u);
                EXPECT_TRUE(NoAttachWords(*s));
                // At the shared vertex the fan walk leaves exactly this hole's way on.
                CQVertex* shared = VertexAt(*s, {2, 2, 0});
                for (size_t i = 0; i < e.size(); ++i) {
                    CQEDGE* incoming = e[(i + 1) % e.size()];
                    if (incoming->m_Vertex[1] != shared) continue;
                    GSList* ways = search.FindBoundWithFanAndDirection(shared, s.get(), incoming);
                    EXPECT_EQ(Edges(ways), std::vector<CQEDGE*>{e[i]});
                    g_slist_free(ways);
                }
                g_slist_free(loop);
            }
        }
    }
}

TEST(QuadHoleSearch, FacesTurnedAgainstEachOtherEndTheSearchWithoutStaleLists) {
    // Every other triangle of a sheet with two touching holes is turned over, so the boundary
    // edges run into and out of vertices at random: dead ends everywhere.
    Domain d = Sheet(4, 4, {{1, 1}, {2, 2}}, true);
    for (size_t i = 0; i < d.triangles.size(); i += 2)
        std::swap(d.triangles[i][0], d.triangles[i][1]);
    // And two triangles of a square turned against each other: the walk has no way on.
    Domain pair;
    pair.points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)};
    pair.triangles = {{0, 1, 2}, {0, 3, 2}};
    for (const Domain& hostile : {d, pair}) {
        auto s = Build({hostile});
        CQDFS_Algorithm search;
        for (CQEDGE* start : BoundaryEdges(*s)) {
            GSList* loop = search.SearchHoleWithDFS_Algorithm_Main(start, s.get());
            if (loop) {
                EXPECT_TRUE(IsHoleLoop(loop));
            }
            g_slist_free(loop);
            EXPECT_TRUE(NoAttachWords(*s));
            EXPECT_TRUE(NoVertexMarks(*s));
        }
    }
    auto s = Build({pair});
    CQDFS_Algorithm search;
    EXPECT_EQ(search.SearchHoleWithDFS_Algorithm_Main(EdgeAt(*s, {0, 0, 0}, {1, 0, 0}), s.get()),
              nullptr);
}

TEST(QuadHoleSearch, BackingUpDropsTheAbandonedCandidateAndHandsOutTheNext) {
    // A path w -> x -> y; w kept two candidates, the first of which led here.
    CQVertex w(Vec3f(0, 0, 0)), x(Vec3f(1, 0, 0)), y(Vec3f(2, 0, 0)), z(Vec3f(0, 1, 0));
    CQEDGE* wx = CQEDGE::AddEdge(&w, &x);
    CQEDGE* xy = CQEDGE::AddEdge(&x, &y);
    CQEDGE* wz = CQEDGE::AddEdge(&w, &z);
    std::list<CQEDGE*> path = {xy, wx};
    w.m_AttachData = reinterpret_cast<intptr_t>(g_slist_append(g_slist_append(nullptr, wx), wz));
    CQDFS_Algorithm search;
    CQVertex* far = nullptr;
    CQEDGE* next = nullptr;
    GSList* popped = search.DivideLoop(path, &far, &next);
    EXPECT_EQ(Edges(popped), (std::vector<CQEDGE*>{xy, wx}));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(next, wz);
    EXPECT_EQ(far, &z);
    auto* left = reinterpret_cast<GSList*>(w.m_AttachData);
    EXPECT_EQ(Edges(left), (std::vector<CQEDGE*>{wz}));
    g_slist_free(popped);
    // The last candidate handed out and abandoned too: the list is gone and the path empties.
    path = {wz};
    z.m_Flag = true;
    popped = search.DivideLoop(path, &far, &next);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(far, nullptr);
    EXPECT_EQ(w.m_AttachData, 0);
    g_slist_free(popped);
    EXPECT_TRUE(search.DFS_CheckEdge_Is_TheSame_Direction(wx, xy));
    EXPECT_FALSE(search.DFS_CheckEdge_Is_TheSame_Direction(wx, wx));
    for (CQEDGE* e : {wx, xy, wz}) delete e;
}
