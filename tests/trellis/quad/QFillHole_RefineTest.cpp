#include <cmath>

#include "HoleFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/QFillHole.h"

using namespace quadtest;

namespace {

// A tetrahedron whose face (-1,0,0) (1,0,0) (0,3,0) has its centroid at (0,1,0): at distance
// sqrt(2) from the first two corners and exactly 2 from the third.
Domain CentroidTetrahedron() {
    Domain d;
    d.points = {Vec3f(-1, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 3, 0), Vec3f(0, 1, 1)};
    d.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    return d;
}

// A kite split along its long diagonal (-2,0)-(2,0), which breaks the circumcircle condition.
Domain KiteOnLongDiagonal() {
    Domain d;
    d.points = {Vec3f(-2, 0, 0), Vec3f(0, -0.5, 0), Vec3f(2, 0, 0), Vec3f(0, 0.5, 0)};
    d.triangles = {{0, 1, 2}, {0, 2, 3}};
    return d;
}

// Frees the sizes the vertices of the list hold and the list.
void FreeSizes(GSList* sized) {
    for (GSList* l = sized; l; l = l->next) {
        auto* v = static_cast<CQVertex*>(l->data);
        delete reinterpret_cast<double*>(v->m_AttachData);
        v->m_AttachData = 0;
    }
    g_slist_free(sized);
}

int LiveFaces(CQUSurface& s) { return static_cast<int>(g_hash_table_size(s.m_FaceTable)); }

}  // namespace

TEST(QuadPatchRefinement, CentroidSplitsOnlyWhenFartherThanBothSizes) {
    // Corner sizes set by hand: the split needs a corner strictly farther from the centroid
    // than both the mean size and its own.
    struct Case {
        double sizes[3];
        bool split;
    } const cases[] = {
        {{1.5, 1.5, 2.0}, false},  // third corner exactly at its own size
        {{1.5, 1.5, 1.9}, true},
        {{2.5, 2.5, 1.0}, false},  // third corner exactly at the mean size (2)
        {{2.4, 2.5, 1.0}, true},
        {{0.0, 0.0, 0.0}, false},  // no size at all asks for nothing (else: splits for ever)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes[2]);
        auto s = Build({CentroidTetrahedron()});
        s->UpdataHastable();
        CQFACE* face = nullptr;
        for (CQFACE* f : s->m_FaceArray)
            if (f->Centroid().distance(Vec3f(0, 1, 0)) < 1e-12) face = f;
        ASSERT_NE(face, nullptr);
        GSList* sized = nullptr;
        for (int i = 0; i < 3; ++i) {
            CQVertex* v = face->m_Vertex[i];
            const int k = v->m_Position.y == 3 ? 2 : (v->m_Position.x < 0 ? 0 : 1);
            v->m_AttachData = reinterpret_cast<intptr_t>(new double(c.sizes[k]));
            sized = g_slist_prepend(sized, v);
        }
        GSList* patch = g_slist_prepend(nullptr, face);
        CQFillHole fill;
        fill.RefinePostStep1(s.get(), patch, sized);
        EXPECT_EQ(g_slist_length(sized), 3u) << "corners with a size keep it";
        EXPECT_EQ(fill.Step2PatchingMesh(s.get(), patch, sized), c.split);
        EXPECT_EQ(LiveFaces(*s), c.split ? 6 : 4);
        EXPECT_EQ(g_slist_length(patch), c.split ? 3u : 1u) << "the marked faces follow";
        if (c.split) {
            auto* centre = static_cast<CQVertex*>(sized->data);
            EXPECT_EQ(centre->m_Position, Vec3f(0, 1, 0));
            EXPECT_NEAR(*reinterpret_cast<double*>(centre->m_AttachData),
                        (c.sizes[0] + c.sizes[1] + c.sizes[2]) / 3.0, 1e-15);
            s->HastableUpdataVector();
            EXPECT_TRUE(s->Check_Surface_IsClose());
            EXPECT_TRUE(Valid(*s));
        }
        FreeSizes(sized);
        g_slist_free(patch);
    }
}

TEST(QuadPatchRefinement, CornerSizeIsTheMeanOfItsEdgesLeavingThePatch) {
    // The patch is the two faces on the edge (-1,0,0)-(1,0,0): that edge is the only one
    // inside it, and the only one a corner's size leaves out.
    auto s = Build({CentroidTetrahedron()});
    s->UpdataHastable();
    const Vec3f left(-1, 0, 0), right(1, 0, 0), far(0, 3, 0), apex(0, 1, 1);
    GSList* patch = nullptr;
    for (CQFACE* f : s->m_FaceArray) {
        bool onEdge[2] = {false, false};
        for (int i = 0; i < 3; ++i) {
            onEdge[0] = onEdge[0] || f->m_Vertex[i]->m_Position == left;
            onEdge[1] = onEdge[1] || f->m_Vertex[i]->m_Position == right;
        }
        if (onEdge[0] && onEdge[1]) patch = g_slist_prepend(patch, f);
    }
    ASSERT_EQ(g_slist_length(patch), 2u);
    GSList* sized = nullptr;
    CQFillHole fill;
    fill.RefinePostStep1(s.get(), patch, sized);
    const double side = std::sqrt(10.0), slant = std::sqrt(3.0), back = std::sqrt(5.0);
    struct Case {
        Vec3f corner;
        double size;
    } const cases[] = {
        {left, (side + slant) / 2},
        {right, (side + slant) / 2},
        {far, (2 * side + back) / 3},
        {apex, (2 * slant + back) / 3},
    };
    EXPECT_EQ(g_slist_length(sized), 4u);
    for (const Case& c : cases) {
        CQVertex* v = VertexAt(*s, c.corner);
        ASSERT_NE(v->m_AttachData, 0);
        EXPECT_NEAR(*reinterpret_cast<double*>(v->m_AttachData), c.size, 1e-12)
            << c.corner.x << "," << c.corner.y << "," << c.corner.z;
    }
    FreeSizes(sized);
    g_slist_free(patch);
}

TEST(QuadPatchRefinement, SwapsOnlyBetweenTwoPatchTrianglesThatBreakTheCircumcircle) {
    HostViewScope host;
    CQFillHole fill;
    const Vec3f left(-2, 0, 0), right(2, 0, 0), low(0, -0.5, 0), high(0, 0.5, 0);
    for (bool bothInPatch : {false, true}) {
        auto s = Build({KiteOnLongDiagonal()});
        s->UpdataHastable();
        s->m_FaceArray[0]->m_Flag = true;
        s->m_FaceArray[1]->m_Flag = bothInPatch;
        CQEDGE* diagonal = EdgeAt(*s, left, right);
        bool swapped = true;
        CQEDGE* made = diagonal;
        fill.AfterAddTriangleReleaxEdge(s.get(), diagonal, swapped, made);
        EXPECT_EQ(swapped, bothInPatch);
        if (bothInPatch) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made, EdgeAt(*s, low, high));
            EXPECT_EQ(EdgeAt(*s, left, right), nullptr);
            EXPECT_TRUE(Valid(*s));
        } else {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(EdgeAt(*s, left, right), diagonal);
        }
    }
    // Once on the short diagonal, a swap pass has nothing to do.
    auto s = Build({KiteOnLongDiagonal()});
    s->UpdataHastable();
    for (CQFACE* f : s->m_FaceArray) f->m_Flag = true;
    GHashTable* edges = g_hash_table_new(nullptr, nullptr);
    CQEDGE* diagonal = EdgeAt(*s, left, right);
    g_hash_table_insert(edges, diagonal, diagonal);
    EXPECT_TRUE(fill.RefinePostStep4(s.get(), edges));
    EXPECT_EQ(g_hash_table_lookup(edges, diagonal), EdgeAt(*s, low, high));
    EXPECT_FALSE(fill.RefinePostStep4(s.get(), edges));
    g_hash_table_destroy(edges);
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

TEST(QuadPatchRefinement, CircumcentreAndCircleTest) {
    auto s = Build({OneFace({Vec3f(0, 0, 5), Vec3f(4, 0, 5), Vec3f(0, 2, 5)})});
    EXPECT_NEAR(CQFillHole::CalgtsTriangle_CircumCenter(s->m_FaceArray[0]).distance({2, 1, 5}), 0.0,
                1e-12);
    auto line = Build({OneFace({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0)})});
    Vec3f none = CQFillHole::CalgtsTriangle_CircumCenter(line->m_FaceArray[0]);
    Vec3f p(0, 0, 0), q(1, 0, 0);
    EXPECT_FALSE(CQFillHole::PointIsInSideCircle(none, p, q)) << "collinear: no centre";
    Vec3f z(0, 0, 0), far(3, 0, 0), near(1, 0, 0);
    EXPECT_TRUE(CQFillHole::PointIsInSideCircle(z, far, near));
    EXPECT_FALSE(CQFillHole::PointIsInSideCircle(z, near, near));
}

TEST(QuadPatchRefinement, WellSizedPatchIsLeftAsItIsAndSizesAreFreed) {
    // The open tetrahedron closed by one triangle: every corner is nearer the centroid than
    // the mean length of its edges.
    auto s = Build({Tetrahedron()});
    s->UpdataHastable();
    const size_t vertices = s->m_VertexArray.size();
    GSList* patch = g_slist_prepend(nullptr, s->m_FaceArray[3]);
    CQFillHole fill;
    EXPECT_EQ(fill.AutoFillHolePostProcess(s.get(), patch, 100.0), s.get());
    EXPECT_EQ(LiveFaces(*s), 4);
    EXPECT_EQ(s->Number_Vertex(), static_cast<int>(vertices));
    EXPECT_TRUE(NoAttachWords(*s));
    g_slist_free(patch);
}
