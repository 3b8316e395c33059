#include <cfloat>
#include <cmath>
#include <type_traits>

#include "QuadFixtures.h"

using namespace quadtest;

namespace {

const double kPi = 3.14159265358979323846;

}  // namespace

TEST(QuadModel, FaceQueriesOverATableOfShapes) {
    struct Case {
        const char* name;
        std::vector<Vec3f> points;
        double quality;  // < 0: not checked
        int concaveCross;
        int concaveNode;
    };
    const double h = std::sqrt(3.0) / 2.0;
    const std::vector<Case> cases = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0.0, 0, -1},
        {"equilateral", {{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}}, 2.0, 0, -1},
        // Reflex corner at slot 1: concave, diagonal through slots 1 and 3.
        {"arrow", {{0, 0, 0}, {0.5, 1.5, 0}, {2, 2, 0}, {0, 2, 0}}, -1, 1, 1},
        {"bow tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, -1, 2, -1},
    };
    for (const Case& c : cases) {
        auto s = Build({OneFace(c.points)});
        ASSERT_TRUE(Valid(*s)) << c.name;
        CQFACE* f = s->m_FaceArray.at(0);
        if (c.quality >= 0) {
            EXPECT_NEAR(f->CheckElementQuality(), c.quality, 1e-12) << c.name;
        }
        EXPECT_EQ(f->CheckQuadSituation_Concave_Cross(), c.concaveCross) << c.name;
        EXPECT_EQ(f->CheckQuadSituation_Concave_Node_Index(f), c.concaveNode) << c.name;
    }
}

TEST(QuadModel, GeometryOfOneFace) {
    auto s = Build({OneFace({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}})});
    CQFACE* f = s->m_FaceArray[0];
    EXPECT_NEAR(f->m_Normal.z, 1.0, 1e-15);
    double* departures = f->CalculateEveryCenterid_To_MidNode_Angle();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(departures[i], 0.0, 1e-12);
    delete[] departures;
    // Corner angles are all equal on a rectangle, so the diagonal choice of GTS is a tie.
    double* corners = f->CalculateEveryCornerAngle();
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(corners[i], corners[0], 1e-12);
    delete[] corners;
    // A degenerate triangle has the worst quality, not a division by zero.
    auto line = Build({OneFace({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})});
    EXPECT_EQ(line->m_FaceArray[0]->CheckElementQuality(), DBL_MAX);
}

TEST(QuadModel, ReversalAndAgreementAlongASharedEdge) {
    auto s = Build({SquareOfTwoTriangles()});
    CQFACE* a = s->m_FaceArray[0];
    CQFACE* b = s->m_FaceArray[1];
    CQVertex* v[3] = {a->m_Vertex[0], a->m_Vertex[1], a->m_Vertex[2]};
    a->Reversed_Element();
    EXPECT_EQ(a->m_Vertex[0], v[1]);
    EXPECT_EQ(a->m_Vertex[1], v[0]);
    EXPECT_EQ(a->m_Vertex[2], v[2]);
    EXPECT_LT(a->m_Normal.z, 0.0);
    ASSERT_TRUE(Valid(*s));
    // Agreement reverses a back to run against b along the diagonal.
    EXPECT_TRUE(a->Adjust_Ori_InputFaceData(a, b));
    EXPECT_GT(a->m_Normal.z, 0.0);
    EXPECT_TRUE(Valid(*s));
    for (CQEDGE* e : a->m_Edge)
        if (e) {
            EXPECT_EQ(e->m_AttachData, 0);
            EXPECT_FALSE(e->m_Flag);
        }
    // Faces sharing no edge: false, nothing changed.
    auto other = Build({Tetrahedron()});
    CQFACE* far = other->m_FaceArray[0];
    CQVertex* before = far->m_Vertex[0];
    EXPECT_FALSE(far->Adjust_Ori_InputFaceData(far, a));
    EXPECT_EQ(far->m_Vertex[0], before);
    // A quadrangle reverses as (D, C, B, A).
    auto q = Build({OneFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})});
    CQFACE* f = q->m_FaceArray[0];
    CQVertex* A = f->m_Vertex[0];
    CQVertex* D = f->m_Vertex[3];
    f->Reversed_Element();
    EXPECT_EQ(f->m_Vertex[0], D);
    EXPECT_EQ(f->m_Vertex[3], A);
    EXPECT_TRUE(Valid(*q));
}

TEST(QuadModel, VertexQueriesAndEmptyNeighbourhoods) {
    auto s = Build({Cube()});
    CQVertex* corner = s->m_FaceArray[0]->m_Vertex[0];
    GSList* faces = corner->FindVertexNeighborFace();
    EXPECT_EQ(g_slist_length(faces), 3u);
    g_slist_free(faces);
    GSList* others = corner->FindConnectVertex();
    EXPECT_EQ(g_slist_length(others), 3u);
    g_slist_free(others);
    EXPECT_NEAR(corner->CalculateVertexSurroundAverageLength(), 1.0, 1e-15);
    const Vec3f n = corner->CalPtNormal();
    EXPECT_NEAR(n.x + n.y + n.z, -1.0, 1e-12);  // corner at the origin: mean of -x, -y, -z
    // A vertex without edges or faces: the zero vector and 0, not 0/0.
    CQVertex lone;
    const Vec3f zero = lone.CalPtNormal();
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    EXPECT_EQ(lone.CalculateVertexSurroundAverageLength(), 0.0);
}

TEST(QuadModel, SharedEdgesNeighboursAndRepeats) {
    auto s = Build({Cube()});
    CQFACE* bottom = s->m_FaceArray[0];
    CQFACE* top = s->m_FaceArray[1];
    GSList* neighbours = bottom->FindFaceNeighborFace();
    EXPECT_EQ(g_slist_length(neighbours), 4u);
    EXPECT_EQ(g_slist_find(neighbours, top), nullptr);
    g_slist_free(neighbours);
    EXPECT_EQ(CQFACE::FindConnectEdge(bottom, top), nullptr);
    EXPECT_NE(CQFACE::FindConnectEdge(bottom, s->m_FaceArray[2]), nullptr);
    EXPECT_FALSE(bottom->Is_duplicate());

    // A quadrangle on two distinct vertices whose edge slots all hold their edge keeps it in
    // slot 0 only.
    CQVertex a, b;
    CQEDGE* e = CQEDGE::AddEdge(&a, &b);
    CQFACE folded;
    folded.m_bTriangle = false;
    CQVertex* vs[4] = {&a, &b, &a, &b};
    for (int i = 0; i < 4; ++i) folded.m_Vertex[i] = vs[i], folded.m_Edge[i] = e;
    EXPECT_TRUE(folded.Is_Duplicate_And_Adjust_T());
    EXPECT_EQ(folded.m_Edge[0], e);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(folded.m_Edge[i], nullptr);
    delete e;
    EXPECT_TRUE(a.m_EdgeArray.empty());
}

TEST(QuadModel, CopyingIsNotOfferedSoNothingIsFreedTwice) {
    static_assert(!std::is_copy_assignable_v<CQUSurface> &&
                  !std::is_copy_constructible_v<CQUSurface>);
    static_assert(!std::is_copy_assignable_v<CQFACE> && !std::is_copy_assignable_v<CQEDGE>);
    static_assert(!std::is_copy_assignable_v<CQVertex>);
    // The deep copy is Copy_Without_Relationship: both live and die on their own.
    auto s = Build({Cube()});
    std::unique_ptr<CQUSurface> copy(s->Copy_Without_Relationship());
    ASSERT_EQ(copy->m_FaceArray.size(), 6u);
    ASSERT_EQ(copy->m_VertexArray.size(), 8u);
    EXPECT_TRUE(Valid(*copy));
    EXPECT_NE(copy->m_FaceArray[0]->m_Vertex[0], s->m_FaceArray[0]->m_Vertex[0]);
    copy->m_FaceArray[0]->m_Vertex[0]->m_Position.x = 42.0;
    EXPECT_EQ(s->m_FaceArray[0]->m_Vertex[0]->m_Position.x, 0.0);
    for (CQFACE* f : copy->m_FaceArray)
        for (CQEDGE* e : f->m_Edge) EXPECT_EQ(e, nullptr);
    for (CQVertex* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 0);
    s.reset();
    EXPECT_TRUE(Valid(*copy));
}
