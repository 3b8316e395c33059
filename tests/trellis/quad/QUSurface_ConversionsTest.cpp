/*
 * Checks what a quad surface yields when it is converted, scaled, reoriented or merged. Most cases
 * build a CQUSurface from small hand-written domains, run an operation and compare the outcome
 * with counts, coordinates or volumes that can be worked out by hand. The signed volume is the
 * measure of orientation: positive when the faces look outward, negative when they look inward.
 * Per-face arrays follow the order of m_FaceArray, and the piece numbers in them start at 1.
 */
#include <gts.h>

#include "QuadFixtures.h"
#include "common/HostViewScope.h"
#include "lumivex/GtsBasicTools.h"
#include "lumivex/Mesh.h"

using namespace quadtest;

namespace {

const std::vector<Vec3f> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The corner numbers (in the surface's vertex vector) of each GTS triangle's vertices.
std::vector<std::pair<CQFACE*, int>> GtsFaces(GtsSurface* gts) {
    std::vector<std::pair<CQFACE*, int>> out;
    // A lambda without captures converts to the plain function pointer GTS expects, so the list
    // has to travel through the data pointer. The reserved field leads from a GTS face back to its
    // quad face, and returning 0 keeps the traversal going.
    gts_surface_foreach_face(
        gts,
        [](gpointer item, gpointer data) -> gint {
            auto* list = static_cast<std::vector<std::pair<CQFACE*, int>>*>(data);
            list->emplace_back(static_cast<CQFACE*>(GTS_OBJECT(item)->reserved), 0);
            return 0;
        },
        &out);
    return out;
}

}  // namespace

TEST(QuadConversions, ConverteMeshOfOneQuadrangle) {
    auto s = Build({OneFace(kSquare)});
    for (bool complete : {false, true}) {
        Mesh* mesh = complete ? s->ConverteMesh() : s->ConverteMesh_WithoutRelationShip();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->m_TriangleCount, 2);
        ASSERT_EQ(mesh->m_VertexCount, 4);
        // Both conversions cut the square between corners 0 and 2, and both triangles run the same
        // way round as the square.
        const int expected[2][3] = {{0, 1, 2}, {2, 3, 0}};
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(mesh->m_pTriangles[t].m_Vertex[k], expected[t][k]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(mesh->m_pVertices[k].m_Point.distance(kSquare[k]), 0.0);
        if (complete) {
            EXPECT_NEAR(mesh->m_pTriangles[1].m_Normal.z, 1.0, 1e-15);
        }
        // Either conversion hands the mesh over to the caller, so each pass deletes its own.
        delete mesh;
    }
}

TEST(QuadConversions, GtsSplitsASquareAlongP1P3) {
    auto s = Build({OneFace(kSquare), Tetrahedron()});
    // Only the first domain's square and the tetrahedron (a separate piece).
    GtsSurface* gts = s->ConverteQmeshToGts();
    // The square gives 2 triangles and the tetrahedron 4. Of their 4 + 4 corners, (0,0,0), (1,0,0)
    // and (0,1,0) coincide, which leaves 5.
    EXPECT_EQ(gts_surface_face_number(gts), 6u);
    EXPECT_EQ(gts_surface_vertex_number(gts), 5u);  // three corners are welded
    // Every GTS face leads back to its quad face.
    for (auto& [face, unused] : GtsFaces(gts))
        EXPECT_NE(std::find(s->m_FaceArray.begin(), s->m_FaceArray.end(), face),
                  s->m_FaceArray.end());
    // The square's two triangles share the diagonal P1P3: (1,0) and (0,1).
    bool foundP1P3 = false;
    gts_surface_foreach_edge(
        gts,
        [](gpointer item, gpointer data) -> gint {
            GtsSegment* e = GTS_SEGMENT(item);
            // The sums of x and of y are 1 for both diagonals of the square. The last term tells
            // them apart: |x - y| is 1 at (1,0) and (0,1), but 0 at (0,0) and (1,1).
            const bool p1p3 = std::fabs(e->v1->p.x + e->v2->p.x - 1.0) < 1e-12 &&
                              std::fabs(e->v1->p.y + e->v2->p.y - 1.0) < 1e-12 &&
                              std::fabs(e->v1->p.x - e->v2->p.x) == 1.0 && e->v1->p.z == 0 &&
                              e->v2->p.z == 0 && std::fabs(e->v1->p.x - e->v1->p.y) == 1.0;
            if (p1p3) *static_cast<bool*>(data) = true;
            return 0;
        },
        &foundP1P3);
    EXPECT_TRUE(foundP1P3);
    // The GTS surface is freed before the last check, which shows that the quad faces it pointed
    // back to outlive it.
    GtsBasicTools().DestroyGTSobj(gts);
    EXPECT_TRUE(Valid(*s));
}

TEST(QuadConversions, UnitsScaleEveryVertexOnceAndDoNotRoundTripExactly) {
    auto s = Build({Cube(Vec3f(), 3.0)});
    s->ConverTo_MatricUnit();
    Vec3f lo, hi;
    s->FindMinMax(lo, hi);
    // Each cube corner belongs to three faces. Scaling face by face would multiply it three times,
    // so 76.2 shows that the vertices are visited once.
    EXPECT_EQ(hi.x, 3.0 * 25.4);
    s->ConverToNon_MatricUnit();
    s->FindMinMax(lo, hi);
    // The two factors are not exact inverses: 76.2 comes back as about 3.00007, so repeated
    // switching of units makes the model drift.
    EXPECT_EQ(hi.x, 3.0 * 25.4 * 0.03937099128961563);
    EXPECT_NE(hi.x, 3.0);
    // Starting from -1 makes sure that the 0 triangles expected below were written by the call.
    int triangles = -1, quadrangles = -1;
    s->FindTriangleQuadNum(triangles, quadrangles);
    EXPECT_EQ(triangles, 0);
    EXPECT_EQ(quadrangles, 6);
    EXPECT_TRUE(s->HaveQData());
    CQUSurface empty;
    EXPECT_FALSE(empty.HaveQData());
    EXPECT_EQ(empty.CalCulMeshVolume_ForAutoReversecNormal(), 0.0);
}

TEST(QuadOrientation, AnInwardCubeComesOutOutward) {
    HostViewScope host;
    auto s = Build({InwardCube()});
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), -1.0, 1e-12);
    CArray<int> components;
    s->ReversedMeshOri_WithInputFace_Auto(components);
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 1.0, 1e-12);
    EXPECT_TRUE(Valid(*s));
    EXPECT_TRUE(s->Check_Surface_IsClose());
    for (int i = 0; i < components.GetSize(); ++i) EXPECT_EQ(components[i], 1);
    for (CQFACE* f : s->m_FaceArray) EXPECT_EQ(f->m_AttachData, 0);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
    // An outward cube stays outward; without a main view the pass runs all the same.
    m_mainframwindows_view = nullptr;
    s->ReversedMeshOri_WithInputFace_Auto();
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 1.0, 1e-12);
}

TEST(QuadOrientation, TwoBoxesAreNumberedOneAndTwo) {
    // The second box inward and with one face flipped against the rest.
    Domain second = InwardCube();
    for (Vec3f& p : second.points) p += Vec3f(5, 0, 0);
    // Reversing the corner list turns the face over but keeps its edges. The box is now
    // inconsistent in itself, so turning the whole piece at once could not repair it.
    std::reverse(second.quadrangles[2].begin(), second.quadrangles[2].end());
    Domain both = Cube();
    for (const Vec3f& p : second.points) both.points.push_back(p);
    for (auto q : second.quadrangles) {
        // The second box's points follow the first cube's eight, so its corner numbers move up by
        // 8. The loop variable is a copy, which leaves the original list alone.
        for (int& k : q) k += 8;
        both.quadrangles.push_back(q);
    }
    auto s = Build({both});
    CArray<int> pieces;
    EXPECT_EQ(s->CheckHowManyMeshWithInputMesh(pieces), 2);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pieces[i], i < 6 ? 1 : 2) << i;
    CArray<int> components;
    s->ReversedMeshOri_WithInputFace_Auto(components);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(components[i], i < 6 ? 1 : 2) << i;
    // Each unit box adds 1 when it looks outward. Had the second stayed inward, the sum would be 1
    // - 1 = 0.
    EXPECT_NEAR(s->CalCulMeshVolume_ForAutoReversecNormal(), 2.0, 1e-12);
    EXPECT_TRUE(Valid(*s));
    // Flags and attached numbers are scratch data of the passes and must be back at zero for the
    // next operation.
    for (CQFACE* f : s->m_FaceArray) {
        EXPECT_FALSE(f->m_Flag);
        EXPECT_EQ(f->m_AttachData, 0);
    }
}

TEST(QuadChecks, ClosednessAndManifoldEdges) {
    auto cube = Build({Cube()});
    CArray<int> domains;
    domains.SetSize(6);
    for (int i = 0; i < 6; ++i) domains[i] = i < 3 ? -1 : -2;
    EXPECT_TRUE(cube->Check_Surface_IsClose_With_Input_DomainData(domains, -1));
    // The array needs one code per face; five codes for six faces give false.
    domains.SetSize(5);
    EXPECT_FALSE(cube->Check_Surface_IsClose_With_Input_DomainData(domains, -1));
    // Three triangles on one edge: closed nowhere, and not manifold.
    Domain fan;
    // Edge 0-1 carries three faces and the other six edges one each, so the surface fails both as
    // manifold and as closed.
    fan.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    fan.triangles = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
    auto s = Build({fan});
    EXPECT_TRUE(Valid(*s));
    EXPECT_FALSE(s->CheckAllEdgeIsManifold());
    EXPECT_FALSE(s->Check_Surface_IsClose());
    EXPECT_TRUE(cube->CheckAllEdgeIsManifold());
    // One face on an edge is still manifold, yet it leaves the surface open, so here the two
    // checks differ.
    auto open = Build({SquareOfTwoTriangles()});
    EXPECT_TRUE(open->CheckAllEdgeIsManifold());
    EXPECT_FALSE(open->Check_Surface_IsClose());
}

TEST(QuadMerge, TrianglePairsBecomeQuadrangles) {
    struct Case {
        const char* name;
        Domain mesh;
        double angle;
        size_t faces;
    };
    Domain arrow;  // two triangles whose union has a reflex corner
    // At corner 1 the path turns from (0.5, 1.5) to (1.5, 0.5). The cross product is 0.25 - 2.25 =
    // -2, against positive turns at the other corners, so the joined outline is not convex and the
    // pair stays apart.
    arrow.points = {{0, 0, 0}, {0.5, 1.5, 0}, {2, 2, 0}, {0, 2, 0}};
    arrow.triangles = {{0, 1, 3}, {1, 2, 3}};
    // A limit of 0 keeps even two coplanar triangles apart.
    const std::vector<Case> cases = {
        {"square at 10 degrees", SquareOfTwoTriangles(), 10.0, 1},
        {"square at 0 degrees", SquareOfTwoTriangles(), 0.0, 2},
        {"arrow", arrow, 10.0, 2},
    };
    for (const Case& c : cases) {
        auto s = Build({c.mesh});
        s->UpdataHastable();
        s->MergeTriangle_To_Quad(c.angle);
        // No HastableUpdataVector is called here: the merge itself has to leave the vector and the
        // table with the same number of faces.
        EXPECT_EQ(s->m_FaceArray.size(), c.faces) << c.name;
        EXPECT_EQ(g_hash_table_size(s->m_FaceTable), c.faces) << c.name;
        EXPECT_TRUE(Valid(*s)) << c.name;
        if (c.faces == 1) {
            EXPECT_FALSE(s->m_FaceArray[0]->m_bTriangle);
            EXPECT_NEAR(s->m_FaceArray[0]->m_Normal.z, 1.0, 1e-12);
            EXPECT_EQ(s->Number_Edge(), 4);
        }
    }
    // A tetrahedron's faces are too steep to merge at 10 degrees; a flat 2x1 strip of four
    // triangles merges into two quadrangles.
    Domain strip;
    strip.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    strip.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    auto s = Build({strip});
    s->MergeTriangle_To_Quad(10.0);
    // Triangles (0,1,4) and (1,5,4) would also form a flat convex quadrangle, but pairing them
    // would strand the outer two and leave three faces. Two faces mean that the pairs were taken
    // across 0-4 and 1-5.
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_TRUE(Valid(*s));
    auto tet = Build({Tetrahedron()});
    tet->MergeTriangle_To_Quad(10.0);
    EXPECT_EQ(tet->m_FaceArray.size(), 4u);
}
