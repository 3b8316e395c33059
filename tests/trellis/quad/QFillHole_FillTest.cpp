#include <cmath>
#include <set>

#include "HoleFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "trellis/QDFS_Algorithm.h"
#include "trellis/QFillHole.h"

using namespace quadtest;

namespace {

double TriangleArea(const CQFACE* f) {
    const Vec3f& a = f->m_Vertex[0]->m_Position;
    return 0.5 * (f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a).length();
}

// The sum of the areas of a new-face list's triangles, each checked to lie in the plane z.
double PatchArea(GSList* faces, double z) {
    double area = 0.0;
    for (GSList* l = faces; l; l = l->next) {
        auto* f = static_cast<CQFACE*>(l->data);
        EXPECT_TRUE(f->m_bTriangle);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f->m_Vertex[i]->m_Position.z, z);
        area += TriangleArea(f);
    }
    return area;
}

// The loop of the hole next to the given boundary edge.
GSList* LoopAt(CQUSurface& s, const Vec3f& a, const Vec3f& b) {
    CQDFS_Algorithm search;
    return search.SearchHoleWithDFS_Algorithm_Main(EdgeAt(s, a, b), &s);
}

}  // namespace

TEST(QuadHoleFill, ThreeEdgeHoleGetsOneTriangleAndOneProgressStep) {
    HostViewScope host;
    auto s = Build({OpenTetrahedron()});
    CQFillHole fill;
    EXPECT_EQ(fill.FillInputEdge(s.get(), EdgeAt(*s, {1, 0, 0}, {0, 1, 0})), s.get());
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_TRUE(s->Check_Surface_IsClose());
    EXPECT_TRUE(Valid(*s));
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 1.0 / 6.0, 1e-12) << "faces agree";
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 1);
    EXPECT_TRUE(NoAttachWords(*s));
    // An inner edge, or a closed surface, is left as it is.
    EXPECT_EQ(fill.FillInputEdge(s.get(), EdgeAt(*s, {1, 0, 0}, {0, 1, 0})), s.get());
    fill.AutoQFillHole(s.get());
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 1);
}

TEST(QuadHoleFill, SmallestAngleEntryFillsOnlyThreeEdgeLoops) {
    auto s = Build({OpenTetrahedron()});
    GSList* loop = LoopAt(*s, {1, 0, 0}, {0, 1, 0});
    CQFillHole fill;
    fill.Fill_Triangle_With_Input_Main_with_Smallest_Angle(s.get(), loop);
    g_slist_free(loop);  // still the caller's
    s->HastableUpdataVector();
    EXPECT_TRUE(s->Check_Surface_IsClose());
    auto box = Build({BoxWithTopHoles(3, {{1, 1}})});
    loop = LoopAt(*box, {1, 1, 1}, {2, 1, 1});
    fill.Fill_Triangle_With_Input_Main_with_Smallest_Angle(box.get(), loop);
    g_slist_free(loop);
    box->HastableUpdataVector();
    EXPECT_FALSE(box->Check_Surface_IsClose());
}

TEST(QuadHoleFill, LShapedHoleIsDividedAtItsReflexCornerAndClosed) {
    // Three cells missing from the 4 by 4 top of a box: an L of eight unit edges whose one
    // reflex corner is (2,2,1).
    const Cells hole = {{1, 1}, {2, 1}, {1, 2}};
    auto s = Build({BoxWithTopHoles(4, hole)});
    ASSERT_TRUE(Valid(*s));
    CQFillHole fill;
    GSList* loop = LoopAt(*s, {1, 1, 1}, {2, 1, 1});
    ASSERT_EQ(g_slist_length(loop), 8u);
    fill.MarkHoleConcaveVertex(s.get(), loop);
    std::set<CQVertex*> marked;
    for (CQEDGE* e : Edges(loop))
        for (CQVertex* v : e->m_Vertex)
            if (v->m_Flag) marked.insert(v);
    EXPECT_EQ(marked, std::set<CQVertex*>{VertexAt(*s, {2, 2, 1})});
    GSList* made = nullptr;
    fill.Fill_Triangle_With_Input_Main(loop, s.get(), made);
    EXPECT_EQ(g_slist_length(made), 6u);
    // The triangles cover the L exactly: no overlap, nothing outside.
    EXPECT_NEAR(PatchArea(made, 1.0), 3.0, 1e-12);
    g_slist_free(made);
    s->HastableUpdataVector();
    EXPECT_TRUE(s->Check_Surface_IsClose());
    EXPECT_TRUE(Valid(*s));
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 16.0, 1e-12);
}

TEST(QuadHoleFill, LargeHoleIsFilledRefinedAndLeavesNoSizes) {
    // A 4 by 4 hole in the 6 by 6 top of a box: the ear triangles are far larger than the
    // border's unit edges, so the patch is refined.
    Cells hole;
    for (int x = 1; x < 5; ++x)
        for (int y = 1; y < 5; ++y) hole.insert({x, y});
    auto s = Build({BoxWithTopHoles(6, hole)});
    const int before = s->Number_Vertex();
    CQFillHole fill;
    fill.FillInputEdge(s.get(), EdgeAt(*s, {1, 1, 1}, {2, 1, 1}));
    EXPECT_TRUE(s->Check_Surface_IsClose());
    EXPECT_TRUE(Valid(*s));
    EXPECT_TRUE(NoAttachWords(*s));
    EXPECT_GT(s->Number_Vertex(), before) << "centroids inserted";
    // Every inserted vertex lies in the hole.
    for (CQVertex* v : s->m_VertexArray)
        if (v->m_Position.x != std::round(v->m_Position.x)) {
            EXPECT_EQ(v->m_Position.z, 1.0);
            EXPECT_GT(std::min(v->m_Position.x, v->m_Position.y), 1.0);
            EXPECT_LT(std::max(v->m_Position.x, v->m_Position.y), 5.0);
        }
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 36.0, 1e-9);
}

TEST(QuadHoleFill, AutoFillClosesEveryHoleAlsoWhereHolesTouch) {
    HostViewScope host;
    auto s = Build({BoxWithTopHoles(4, {{1, 1}, {2, 2}, {0, 3}})});
    CQFillHole fill;
    fill.AutoQFillHole(s.get());
    EXPECT_TRUE(s->Check_Surface_IsClose());
    EXPECT_TRUE(Valid(*s));
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 16.0, 1e-12);
    EXPECT_EQ(s->m_FaceArray.size(), 16u * 3 - 3 + 6);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 6);
    EXPECT_TRUE(NoAttachWords(*s));
    // Without a main view the fill goes on silently.
    auto quiet = Build({BoxWithTopHoles(2, {{0, 0}})});
    m_mainframwindows_view = nullptr;
    fill.AutoQFillHole(quiet.get());
    m_mainframwindows_view = &host.view;
    EXPECT_TRUE(quiet->Check_Surface_IsClose());
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 6);
}

TEST(QuadHoleFill, EarsOfEqualAngleAreCutInLoopOrder) {
    auto s = Build({BoxWithTopHoles(3, {{1, 1}})});
    GSList* loop = LoopAt(*s, {1, 1, 1}, {2, 1, 1});
    const std::vector<CQEDGE*> e = Edges(loop);
    ASSERT_EQ(e.size(), 4u);
    CQFillHole fill;
    GSList* made = nullptr;
    fill.Fill_Triangle_With_Input_Data(loop, s.get(), made);
    ASSERT_EQ(g_slist_length(made), 2u);
    auto* first = static_cast<CQFACE*>(g_slist_last(made)->data);
    const std::set<CQEDGE*> sides(first->m_Edge, first->m_Edge + 3);
    EXPECT_TRUE(sides.count(e[0]) && sides.count(e[1])) << "the first pair's ear comes first";
    g_slist_free(made);
    s->HastableUpdataVector();
    EXPECT_TRUE(s->Check_Surface_IsClose());
}

// A flat sheet facing +z around the hole A(0,0) P(5,-10) B(10,0) C(10,5) D(6,5) E(5,-2) F(4,5)
// G(0,5): the notch D E F reaches into the triangle A P B, so the sharpest ear, at P, would
// get the side A-B across the hole edges D-E and E-F. The sheet is the ring between the hole
// and its copy scaled by 3 about (5,-4), from where the whole hole is seen.
Domain HoleWithANotchAcrossItsSharpestEar() {
    const std::vector<Vec3f> hole = {{0, 0, 0}, {5, -10, 0}, {10, 0, 0}, {10, 5, 0},
                                     {6, 5, 0}, {5, -2, 0},  {4, 5, 0},  {0, 5, 0}};
    const Vec3f centre(5, -4, 0);
    const int n = static_cast<int>(hole.size());
    Domain d;
    d.points = hole;
    for (const Vec3f& p : hole) d.points.push_back(centre + (p - centre) * 3.0);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        d.triangles.push_back({j, i, n + i});
        d.triangles.push_back({j, n + i, n + j});
    }
    return d;
}

TEST(QuadHoleFill, AnEarWhoseSideCrossesAnotherHoleEdgeIsNotCut) {
    auto s = Build({HoleWithANotchAcrossItsSharpestEar()});
    ASSERT_TRUE(Valid(*s));
    GSList* loop = LoopAt(*s, {0, 0, 0}, {5, -10, 0});
    ASSERT_EQ(g_slist_length(loop), 8u);
    CQFillHole fill;
    GSList* made = nullptr;
    fill.Fill_Triangle_With_Input_Data(loop, s.get(), made);
    ASSERT_EQ(g_slist_length(made), 6u);
    // The triangles cover the hole (area 93) exactly, each facing +z.
    EXPECT_NEAR(PatchArea(made, 0.0), 93.0, 1e-9);
    for (GSList* l = made; l; l = l->next) {
        auto* f = static_cast<CQFACE*>(l->data);
        const Vec3f& a = f->m_Vertex[0]->m_Position;
        EXPECT_GT((f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a).z, 0.0);
    }
    g_slist_free(made);
    s->HastableUpdataVector();
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadHoleFill, EarWithJoinedEndsIsUsedWhenConvexAndRefusedWhenTurningWithTheNormal) {
    // A square hole whose two diagonals already stand as bare edges. In the search's order every
    // corner turns against the normal and its ear takes the existing diagonal; in the reversed
    // order every corner turns with it, the clearance test refuses every ear, and the fill
    // stops instead of examining the same loop again.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "search order");
        HostViewScope host;
        auto s = Build({BoxWithTopHoles(3, {{1, 1}})});
        CQEDGE* d1 = CQEDGE::AddEdge(VertexAt(*s, {1, 1, 1}), VertexAt(*s, {2, 2, 1}));
        CQEDGE* d2 = CQEDGE::AddEdge(VertexAt(*s, {2, 1, 1}), VertexAt(*s, {1, 2, 1}));
        GSList* loop = LoopAt(*s, {1, 1, 1}, {2, 1, 1});
        if (reversed) loop = g_slist_reverse(loop);
        const int edges = s->Number_Edge();
        CQFillHole fill;
        GSList* made = nullptr;
        fill.Fill_Triangle_With_Input_Data(loop, s.get(), made);
        EXPECT_EQ(g_slist_length(made), reversed ? 0u : 2u);
        g_slist_free(made);
        s->HastableUpdataVector();
        EXPECT_EQ(s->Check_Surface_IsClose(), !reversed);
        if (!reversed) {
            EXPECT_NE(d1->m_FaceArray.size() == 2, d2->m_FaceArray.size() == 2) << "one diagonal";
            EXPECT_EQ(s->Number_Edge(), edges + 1);
        }
        int logs = 0;
        for (const auto& m : host.view.Messages()) logs += m.message == hostview::MSG_LOG_LINE;
        EXPECT_EQ(logs, reversed ? 1 : 0);
        for (CQEDGE* d : {d1, d2})
            if (d->m_FaceArray.empty()) delete d;
    }
}

TEST(QuadHoleFill, PartialLoopClosesAnOpenChainOnly) {
    // An L-shaped sheet: the two boundary edges at its reflex corner (1,1) form a chain whose
    // ends are not joined.
    auto build = [] { return Build({Sheet(2, 2, {{1, 1}})}); };
    const Vec3f corner(1, 1, 0), right(2, 1, 0), up(1, 2, 0), far(0, 2, 0);
    CQFillHole fill;
    {
        auto s = build();
        CQUSurface* surface = s.get();
        CArray<CQEDGE*> chain;
        chain.Add(EdgeAt(*s, right, corner));
        chain.Add(EdgeAt(*s, corner, up));
        EXPECT_TRUE(fill.FillPartialLoop(surface, chain));
        EXPECT_EQ(s->m_FaceArray.size(), 4u);
        EXPECT_NE(EdgeAt(*s, right, up), nullptr);
        EXPECT_TRUE(Valid(*s));
    }
    struct Case {
        const char* what;
        std::vector<std::pair<Vec3f, Vec3f>> edges;
    } const refused[] = {
        {"branched", {{right, corner}, {corner, up}, {corner, Vec3f(1, 0, 0)}}},
        {"two pieces", {{right, corner}, {up, far}}},
        {"out of chain order", {{right, corner}, {up, far}, {corner, up}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto s = build();
        CQUSurface* surface = s.get();
        CArray<CQEDGE*> chain;
        for (const auto& e : c.edges) chain.Add(EdgeAt(*s, e.first, e.second));
        const int edges = s->Number_Edge();
        EXPECT_FALSE(fill.FillPartialLoop(surface, chain));
        EXPECT_EQ(s->m_FaceArray.size(), 3u);
        EXPECT_EQ(s->Number_Edge(), edges);
        EXPECT_EQ(VertexAt(*s, right)->m_EdgeArray.size(), 2u);
    }
}

TEST(QuadHoleFill, OneTriangleOverThreeVertices) {
    CQFillHole fill;
    {
        // All three sides exist: the hole of the open tetrahedron.
        auto s = Build({OpenTetrahedron()});
        EXPECT_TRUE(fill.FillOneTriangle(s.get(), VertexAt(*s, {1, 0, 0}), VertexAt(*s, {0, 1, 0}),
                                         VertexAt(*s, {0, 0, 1})));
        EXPECT_TRUE(s->Check_Surface_IsClose());
        EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 1.0 / 6.0, 1e-12);
    }
    {
        // One side exists: the other two are made.
        auto s = Build({Sheet(2, 2, {{1, 1}})});
        const int edges = s->Number_Edge();
        EXPECT_TRUE(fill.FillOneTriangle(s.get(), VertexAt(*s, {1, 1, 0}), VertexAt(*s, {2, 1, 0}),
                                         VertexAt(*s, {1, 2, 0})));
        EXPECT_EQ(s->m_FaceArray.size(), 4u);
        EXPECT_EQ(s->Number_Edge(), edges + 1);
    }
    {
        // No side exists: the host's text 167 and nothing changed.
        HostViewScope host;
        auto s = Build({Sheet(3, 1, {})});
        const int edges = s->Number_Edge();
        EXPECT_FALSE(fill.FillOneTriangle(s.get(), VertexAt(*s, {0, 0, 0}), VertexAt(*s, {2, 1, 0}),
                                          VertexAt(*s, {3, 0, 0})));
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
        EXPECT_EQ(s->m_FaceArray.size(), 3u);
        EXPECT_EQ(s->Number_Edge(), edges);
    }
}

TEST(QuadHoleFill, QueriesOnLoopsAndEdges) {
    auto s = Build({OpenTetrahedron()});
    CQFillHole fill;
    // Boundary edges and their vertices; tables given are emptied first.
    GHashTable* edges = g_hash_table_new(nullptr, nullptr);
    GHashTable* vertices = nullptr;
    g_hash_table_insert(edges, &fill, &fill);
    EXPECT_TRUE(fill.FindHoleEdgeAndVertex(s.get(), edges, vertices));
    EXPECT_EQ(g_hash_table_size(edges), 3u);
    EXPECT_EQ(g_hash_table_size(vertices), 3u);
    auto closed = Build({Cube()});
    EXPECT_FALSE(fill.FindHoleEdgeAndVertex(closed.get(), edges, vertices));
    EXPECT_EQ(g_hash_table_size(vertices), 0u);
    g_hash_table_destroy(edges);
    g_hash_table_destroy(vertices);
    // Shared vertex and far ends, for each way two edges can meet.
    CQVertex a, b, c, d;
    CQEDGE ab, bc, cb, ba, cd;
    ab.m_Vertex[0] = &a, ab.m_Vertex[1] = &b;
    ba.m_Vertex[0] = &b, ba.m_Vertex[1] = &a;
    bc.m_Vertex[0] = &b, bc.m_Vertex[1] = &c;
    cb.m_Vertex[0] = &c, cb.m_Vertex[1] = &b;
    cd.m_Vertex[0] = &c, cd.m_Vertex[1] = &d;
    struct Case {
        CQEDGE *e1, *e2;
        CQVertex *shared, *far1, *far2;
    } const cases[] = {
        {&ba, &bc, &b, &a, &c},
        {&ba, &cb, &b, &a, &c},
        {&ab, &bc, &b, &a, &c},
        {&ab, &cb, &b, &a, &c},
        {&ab, &cd, nullptr, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        CQVertex* far1 = &d;
        CQVertex* far2 = &d;
        EXPECT_EQ(fill.FindJointVertexAndOnterVertex(k.e1, k.e2, &far1, &far2), k.shared);
        EXPECT_EQ(far1, k.far1);
        EXPECT_EQ(far2, k.far2);
    }
    for (CQEDGE* e : {&ab, &bc, &cb, &ba, &cd}) e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
    // Mean length; an empty loop has none.
    GSList* loop = LoopAt(*s, {1, 0, 0}, {0, 1, 0});
    EXPECT_DOUBLE_EQ(fill.CalculateHoleEdgeAverageLength(loop), std::sqrt(2.0));
    EXPECT_EQ(fill.CalculateHoleEdgeAverageLength(nullptr), 0.0);
    g_slist_free(loop);
}

TEST(QuadHoleFill, BoundaryEdgeIsTurnedByTheFirstThreeCornersOnly) {
    // A lone quadrangle: sides 0-1 and 1-2 follow the face; sides 2-3 and 3-0 keep their way.
    auto s = Build({OneFace({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)})});
    CQFACE* q = s->m_FaceArray[0];
    CQFillHole fill;
    for (int i = 0; i < 4; ++i) {
        CQEDGE* e = q->m_Edge[i];
        CQVertex* from = q->m_Vertex[i];
        CQVertex* to = q->m_Vertex[(i + 1) % 4];
        e->m_Vertex[0] = to, e->m_Vertex[1] = from;  // against the face
        fill.Check_Edge_direction(e);
        EXPECT_EQ(e->m_Vertex[0], i < 2 ? from : to) << "side " << i;
    }
}

TEST(QuadHoleFill, CrossingAndClearanceTests) {
    // The ear at p = (1,-1) would get the side a-b along y = 0, which another hole edge
    // crosses at (1,0).
    CQVertex a(Vec3f(0, 0, 0)), p(Vec3f(1, -1, 0)), b(Vec3f(2, 0, 0)), c(Vec3f(1, 1, 0)),
        d(Vec3f(1, -2, 0));
    CQEDGE* e1 = CQEDGE::AddEdge(&a, &p);
    CQEDGE* e2 = CQEDGE::AddEdge(&p, &b);
    CQEDGE* across = CQEDGE::AddEdge(&c, &d);  // crosses a-b at (1,0)
    CQEDGE* beside = CQEDGE::AddEdge(&c, &a);  // ends at a: not looked at
    CQFillHole fill;
    GSList* hole = g_slist_append(g_slist_append(g_slist_append(nullptr, e1), e2), beside);
    EXPECT_FALSE(fill.Check_FillTriangle_Intersection_withHoleEdge(e1, e2, &a, &b, hole));
    hole = g_slist_append(hole, across);
    EXPECT_TRUE(fill.Check_FillTriangle_Intersection_withHoleEdge(e1, e2, &a, &b, hole));
    g_slist_free(hole);
    // Clearance: far ends already joined refuse the ear.
    const Vec3f d1 = p.m_Position - a.m_Position, d2 = b.m_Position - p.m_Position;
    Vec3f h = d2.cross(d1);
    h.normalize();
    CQEDGE* joined = CQEDGE::AddEdge(&a, &b);
    EXPECT_FALSE(fill.Method2Check(nullptr, &p, e1, e2, d1, h));
    for (CQEDGE* e : {e1, e2, across, beside, joined}) delete e;
}
