/*
 * Exercises the building of a quad surface from domains and the edits that change its faces:
 * adding, removing, splitting, edge flipping, node insertion and sorting. A built surface has its
 * faces in m_FaceArray and no hash table, so the editing cases call UpdataHastable first, edit
 * through the table, and mostly call HastableUpdataVector before they read the vector again.
 * Refused edits are tested as closely as successful ones, since they must leave the surface as it
 * was. Valid is the common check after an edit, next to counts and volumes worked out by hand.
 */
#include <algorithm>

#include "QuadFixtures.h"
#include "common/HostViewScope.h"
#include "mfc/Exceptions.h"

using namespace quadtest;

namespace {

// The edge between two vertices of a surface's vertex vector, by their positions.
CQEDGE* EdgeBetween(CQUSurface& s, const Vec3f& a, const Vec3f& b) {
    // Vertices are matched by position because edits can delete or replace edges, which makes
    // saved edge pointers unreliable. The result is null when either point has no vertex or when
    // no edge joins the two.
    CQVertex* va = nullptr;
    CQVertex* vb = nullptr;
    for (CQVertex* v : s.m_VertexArray) {
        if (v->m_Position.distance(a) < 1e-12) va = v;
        if (v->m_Position.distance(b) < 1e-12) vb = v;
    }
    return va && vb ? va->FindConnectEdge(vb) : nullptr;
}

int DistinctEdges(CQUSurface& s) { return s.Number_Edge(); }

}  // namespace

TEST(QuadBuild, TwoCubesSharingAFaceGiveTheTenQuadSkin) {
    auto s = Build({Cube(), Cube(Vec3f(1, 0, 0))});
    ASSERT_TRUE(Valid(*s));
    // The shared face is dropped from both cubes: 12 - 2 = 10 faces, 16 - 4 = 12 vertices and 24 -
    // 4 = 20 edges. As a check, 12 - 20 + 10 = 2, as for any closed surface of this kind.
    EXPECT_EQ(s->m_FaceArray.size(), 10u);
    EXPECT_EQ(s->m_VertexArray.size(), 12u);
    EXPECT_EQ(DistinctEdges(*s), 20);
    EXPECT_EQ(s->m_FaceTable, nullptr);
    EXPECT_TRUE(s->Check_Surface_IsClose());
    EXPECT_TRUE(s->CheckAllEdgeIsManifold());
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 2.0, 1e-12);
    for (CQVertex* v : s->m_VertexArray) {
        EXPECT_FALSE(v->m_Flag);
        EXPECT_EQ(v->m_AttachData, 0);
    }
    // Relations removed and rebuilt give the same mesh.
    s->RemoveAllRelation();
    EXPECT_EQ(DistinctEdges(*s), 0);
    EXPECT_TRUE(Valid(*s));
    s->BuildRelationship(false);
    EXPECT_TRUE(Valid(*s));
    EXPECT_EQ(DistinctEdges(*s), 20);
    // This time the relations already exist. The count must stay at 20, so a rebuild may not add a
    // second set of edges.
    s->BuildRelationship(true);
    EXPECT_TRUE(Valid(*s));
    EXPECT_EQ(DistinctEdges(*s), 20);
}

TEST(QuadBuild, DomainsOfCodeZeroAndAboveAreNotRead) {
    auto s = Build({Cube(), Cube(Vec3f(1, 0, 0), 1.0, 0), Cube(Vec3f(5, 0, 0), 1.0, 3)});
    // Had the neighbour with code 0 been read, the face between the two cubes would have gone and
    // the skin would have 10 faces.
    EXPECT_EQ(s->m_FaceArray.size(), 6u);
    EXPECT_EQ(s->m_VertexArray.size(), 8u);
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadBuild, BadArraysThrowAndLeakNothing) {
    Domain bad = Cube();
    // The faulty domain comes second, so the error arises after a good domain has been passed in
    // as well.
    bad.quadrangles[3][2] = 8;  // node 9 of 8
    EXPECT_THROW(Build({Cube(), bad}), CInvalidArgException);
    HostArrays arrays({Cube()});
    // One domain without any code: the array lengths disagree, which is refused too.
    arrays.codes.RemoveAll();
    EXPECT_THROW(arrays.Build(), CInvalidArgException);
}

TEST(QuadEditing, AddFaceTakesItsOrientationAndRefusesBadEdges) {
    auto s = Build({Tetrahedron()});
    s->UpdataHastable();
    CQFACE* t = s->m_FaceArray[0];
    // Three edges of an existing triangle give it back.
    EXPECT_EQ(s->AddFace_T(t->m_Edge[2], t->m_Edge[0], t->m_Edge[1]), t);
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 4u);
    // Three edges that are not a triangle, or a repeated edge: refused, nothing changed.
    CQFACE* u = s->m_FaceArray[1];
    CQEDGE* notTriangle = nullptr;  // an edge of u that t does not have
    // A triangle leaves its fourth edge slot null, hence the test on e. Two faces of a tetrahedron
    // share one edge, so two of u's edges qualify and the last one found is kept.
    for (CQEDGE* e : u->m_Edge)
        if (e && std::find(t->m_Edge, t->m_Edge + 3, e) == t->m_Edge + 3) notTriangle = e;
    EXPECT_EQ(s->AddFace_T(t->m_Edge[0], t->m_Edge[1], notTriangle), nullptr);
    EXPECT_EQ(s->AddFace_T(t->m_Edge[0], t->m_Edge[0], t->m_Edge[1]), nullptr);
    // Three fresh edges carry no face to take an orientation from: refused.
    CQVertex a(Vec3f(5, 0, 0)), b(Vec3f(6, 0, 0)), c(Vec3f(5, 1, 0));
    CQEDGE* ab = CQEDGE::AddEdge(&a, &b);
    CQEDGE* bc = CQEDGE::AddEdge(&b, &c);
    CQEDGE* ca = CQEDGE::AddEdge(&c, &a);
    EXPECT_EQ(s->AddFace_T(ab, bc, ca), nullptr);
    // The refused call took over none of these edges, so the test deletes them itself while their
    // vertices on the stack still exist.
    delete ab, delete bc, delete ca;
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 4u);
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadEditing, RemoveFaceDeletesBareEdgesAndVertices) {
    auto s = Build({SquareOfTwoTriangles()});
    s->UpdataHastable();
    CQFACE* first = s->m_FaceArray[0];
    s->RemoveFace(first);
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 1u);
    // Vertex 1 lost its last face: it is gone from the vertex vector too.
    EXPECT_EQ(s->m_VertexArray.size(), 3u);
    // Brings the face vector into line with the table; the next removal takes its face from
    // m_FaceArray[0], which must be a live one.
    s->HastableUpdataVector();
    ASSERT_EQ(s->m_FaceArray.size(), 1u);
    EXPECT_TRUE(Valid(*s));
    // The square had five edges. The removed triangle took its two outer ones along, while the
    // diagonal stays because the other face still uses it.
    EXPECT_EQ(s->Number_Edge(), 3);
    s->RemoveFace(s->m_FaceArray[0]);
    s->HastableUpdataVector();
    EXPECT_TRUE(s->m_FaceArray.empty());
    EXPECT_TRUE(s->m_VertexArray.empty());
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadEditing, HastableUpdataVectorKeepsTheOrderOfSurvivors) {
    auto s = Build({Cube()});
    // A copy, so the indices below keep their meaning whatever the removals do to the surface's
    // own vector.
    std::vector<CQFACE*> before = s->m_FaceArray;
    s->UpdataHastable();
    s->RemoveFace(before[1]);
    s->RemoveFace(before[4]);
    s->HastableUpdataVector();
    // A GLib hash table has no useful order of its own, so the survivors must keep the sequence
    // they had in the vector.
    EXPECT_EQ(s->m_FaceArray, (std::vector<CQFACE*>{before[0], before[2], before[3], before[5]}));
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadEditing, InsertingANodeSplitsATriangleIntoThree) {
    auto s = Build({Tetrahedron()});
    s->UpdataHastable();
    CQFACE* t = s->m_FaceArray[3];  // (1, 2, 3), the slanted face
    auto* p = new CQVertex(Vec3f(0.4, 0.4, 0.4));
    GSList* added = nullptr;
    s->InsertOneNodeAndAddThreeTriangle(t, p, added);
    EXPECT_EQ(g_slist_length(added), 3u);
    // This frees the list cells only; the three faces in it belong to the surface.
    g_slist_free(added);
    s->HastableUpdataVector();
    s->Number_Vertex();
    EXPECT_EQ(s->m_FaceArray.size(), 6u);
    EXPECT_TRUE(Valid(*s));
    EXPECT_TRUE(s->Check_Surface_IsClose());
    // The new faces run with the old ones: the volume stays positive.
    EXPECT_GT(s->CalCulMeshVolume_ForAutoReversecNormal(), 1.0 / 6.0);

    // On an open triangle (edges without another face) it is refused, nothing changed.
    auto open = Build({OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
    open->UpdataHastable();
    // The vertex is on the stack, which works only because the refused call neither keeps it nor
    // links an edge to it.
    CQVertex q(Vec3f(0.2, 0.2, 0));
    GSList* none = nullptr;
    open->InsertOneNodeAndAddThreeTriangle(open->m_FaceArray[0], &q, none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(g_hash_table_size(open->m_FaceTable), 1u);
    EXPECT_TRUE(q.m_EdgeArray.empty());
    EXPECT_TRUE(Valid(*open));
}

TEST(QuadEditing, SplittingQuadrangles) {
    struct Case {
        const char* name;
        std::vector<Vec3f> points;
        int mode;
        int diagonalFrom;  // -1: no split
    };
    // Mode -1 chooses by shape: the square's diagonals are equal and P0P2 is taken, while in the
    // rhombus P1P3, of length 4, wins over P0P2, of length 2. Mode 1 takes P1P3 even on the
    // square.
    const std::vector<Case> cases = {
        {"mode 2 leaves it", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, -1},
        {"square, mode -1: P0P2", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, -1, 0},
        {"rhombus, longer P1P3", {{0, 0, 0}, {1, -2, 0}, {2, 0, 0}, {1, 2, 0}}, -1, 1},
        {"mode 1", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1},
    };
    for (const Case& c : cases) {
        auto s = Build({OneFace(c.points)});
        s->UpdataHastable();
        CQFACE* q = s->m_FaceArray[0];
        // The corners are saved first, because after a split q can no longer be relied on to hold
        // all four.
        CQVertex* P[4] = {q->m_Vertex[0], q->m_Vertex[1], q->m_Vertex[2], q->m_Vertex[3]};
        s->SplitQuadToTwoTriangles(q, c.mode);
        s->HastableUpdataVector();
        EXPECT_TRUE(Valid(*s)) << c.name;
        if (c.diagonalFrom < 0) {
            EXPECT_FALSE(q->m_bTriangle) << c.name;
            continue;
        }
        ASSERT_EQ(s->m_FaceArray.size(), 2u) << c.name;
        CQEDGE* d = P[c.diagonalFrom]->FindConnectEdge(P[c.diagonalFrom + 2]);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->m_FaceArray.size(), 2u) << c.name;
        s->BuildRelationship(true);
        EXPECT_TRUE(Valid(*s)) << c.name;
        // Both halves must face the same way; if one were wound backwards, the product would be
        // -1.
        EXPECT_NEAR(s->m_FaceArray[0]->m_Normal.dot(s->m_FaceArray[1]->m_Normal), 1.0, 1e-12)
            << c.name;
    }
}

TEST(QuadEditing, SplittingOnAnExistingDiagonalRegistersBothFaces) {
    // A quadrangle whose diagonal P0P2 is already an edge of another face.
    Domain d = OneFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    d.points.push_back(Vec3f(0.5, 0.5, 1));
    d.triangles.push_back({0, 2, 4});
    auto s = Build({d});
    s->UpdataHastable();
    // Triangles come before quadrangles in a built surface, so the quadrangle is picked by its
    // type and not by its index.
    CQFACE* q = s->m_FaceArray[0]->m_bTriangle ? s->m_FaceArray[1] : s->m_FaceArray[0];
    CQEDGE* diagonal = q->m_Vertex[0]->FindConnectEdge(q->m_Vertex[2]);
    ASSERT_NE(diagonal, nullptr);
    s->SplitQuadToTwoTriangles(q, 0);
    s->HastableUpdataVector();
    // The upright triangle and the two halves make three faces. A split that created a second edge
    // P0P2 would leave this one with fewer.
    EXPECT_EQ(diagonal->m_FaceArray.size(), 3u);
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadEditing, SwapEdgeFlipsTheDiagonal) {
    HostViewScope host;
    auto s = Build({SquareOfTwoTriangles()});
    s->UpdataHastable();
    CQEDGE* diagonal = EdgeBetween(*s, Vec3f(0, 0, 0), Vec3f(1, 1, 0));
    ASSERT_NE(diagonal, nullptr);
    CQEDGE* flipped = diagonal->SwapEdge(s.get());
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped, EdgeBetween(*s, Vec3f(1, 0, 0), Vec3f(0, 1, 0)));
    EXPECT_EQ(EdgeBetween(*s, Vec3f(0, 0, 0), Vec3f(1, 1, 0)), nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_TRUE(Valid(*s));
    for (CQFACE* f : s->m_FaceArray) EXPECT_NEAR(f->m_Normal.z, 1.0, 1e-12);
    // A boundary edge does not flip; nothing changes.
    CQEDGE* boundary = EdgeBetween(*s, Vec3f(0, 0, 0), Vec3f(1, 0, 0));
    // A flip needs a triangle on both sides, and this edge has only one.
    EXPECT_EQ(boundary->SwapEdge(s.get()), nullptr);
    EXPECT_TRUE(Valid(*s));
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);

    // In a strip, the flipped pair takes its turn from the neighbours that stay.
    Domain strip;
    strip.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    strip.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    auto t = Build({strip});
    t->UpdataHastable();
    // Edge 1-5 lies between (1,2,5) and (1,5,4) and becomes 2-4. Triangle (0,1,4), across edge
    // 1-4, is the neighbour that stays.
    ASSERT_NE(EdgeBetween(*t, Vec3f(1, 0, 0), Vec3f(2, 1, 0))->SwapEdge(t.get()), nullptr);
    EXPECT_TRUE(Valid(*t));
    EXPECT_EQ(t->m_FaceArray.size(), 4u);
    for (CQFACE* f : t->m_FaceArray) EXPECT_NEAR(f->m_Normal.z, 1.0, 1e-12);
}

TEST(QuadEditing, SortSurfaceDataOrdersFacesByVertexNumber) {
    auto s = Build({Cube(Vec3f(), 1.0), Cube(Vec3f(3, 0, 0))});
    s->SortSurfaceData();
    EXPECT_TRUE(Valid(*s));
    std::vector<int> number(0);
    for (size_t i = 1; i < s->m_VertexArray.size(); ++i) {
        const Vec3f& a = s->m_VertexArray[i - 1]->m_Position;
        const Vec3f& b = s->m_VertexArray[i]->m_Position;
        // Vertices are ordered by x, then y, then z. For example, (0,1,1) comes before (1,0,0)
        // because x decides first.
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z <= b.z)))) << i;
    }
    auto index = [&](CQVertex* v) {
        return std::find(s->m_VertexArray.begin(), s->m_VertexArray.end(), v) -
               s->m_VertexArray.begin();
    };
    for (size_t i = 1; i < s->m_FaceArray.size(); ++i)
        EXPECT_LE(index(s->m_FaceArray[i - 1]->m_Vertex[0]), index(s->m_FaceArray[i]->m_Vertex[0]));
    // No numbering may remain on the vertices after the sort.
    for (CQVertex* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 0);
}
