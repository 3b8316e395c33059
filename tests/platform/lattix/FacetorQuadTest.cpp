// The CAD-surface mesher's quadrangle-dominant output, the newer names of its settings and the
// face-id form of a failed face.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <array>
#include <string>
#include <vector>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "facetor/SurfaceMesh.h"

namespace lattix_test {
namespace fx = lattix::facetor;
namespace {

// Gives each test its own context, whose messages are collected in log_. The callback holds the
// address of log_, which stays valid because TearDown deletes the context before the fixture's
// members are destroyed.
class FacetorQuad : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

// One corner lies at the origin and the sides follow the axes. The tests below rely on what
// follows from this: six faces, centre (5, 4, 3) and volume 480.
TopoDS_Shape Box() { return BRepPrimAPI_MakeBox(10.0, 8.0, 6.0).Shape(); }

// A mesh with its quadrangles as well as its triangles.
struct QuadMesh {
    // Holds the points too: the quadrangles index triangles.points, so they mean nothing without
    // this member.
    TriangleMesh triangles;
    std::vector<std::array<int, 4>> quads;  // 0-based
    std::vector<int> quadTags;
};

// Runs the same session steps as meshCad but also reads quadrangles, before the mesh is handed
// back. The target size is fixed at 2, so two calls on one CAD differ only in element. A negative
// status leaves out as it was.
int MeshWith(lattix_context_t* context, lattix_cad_t* cad, const char* element, QuadMesh* out) {
    lattix_facetor_session_t* session = lattix_facetor_session_new(context);
    lattix_facetor_data_set_cad(session, cad);
    lattix_facetor_set_param(session, "physic_size", "global");
    lattix_facetor_set_param(session, "physic_global_size", "2.000000");
    lattix_facetor_set_param(session, "element", element);
    const int status = lattix_facetor_compute_mesh(session);
    lattix_mesh_t* mesh = nullptr;
    if (status >= 0 && lattix_facetor_data_get_mesh(session, &mesh) == 0) {
        out->triangles = TriangleMesh::read(mesh);
        int nq = 0;
        lattix_mesh_get_quadrangle_count(mesh, &nq);
        for (int q = 1; q <= nq; ++q) {
            int v[4] = {0, 0, 0, 0};
            int tag = 0;
            lattix_mesh_get_quadrangle_vertices(mesh, q, v);
            lattix_mesh_get_quadrangle_tag(mesh, q, &tag);
            // Shifted from 1-based to 0-based like the triangles, so both kinds index the same
            // points.
            out->quads.push_back({v[0] - 1, v[1] - 1, v[2] - 1, v[3] - 1});
            out->quadTags.push_back(tag);
        }
        lattix_facetor_data_regain_mesh(session, mesh);
    }
    lattix_facetor_session_delete(session);
    return status;
}

// Only sets parameters: no CAD is attached and nothing is computed, so this covers which names and
// values are accepted, not their effect on a mesh.
TEST_F(FacetorQuad, NewerSettingNamesAreAccepted) {
    const std::vector<std::pair<const char*, const char*>> sent = {{"physic_size", "none"},
                                                                   {"physic_size", "global"},
                                                                   {"physic_size", "local"},
                                                                   {"physic_global_size", "2.5"},
                                                                   {"geometric_size", "none"},
                                                                   {"geometric_size", "global"},
                                                                   {"relax_size", "0"},
                                                                   {"eps_nano", "0.000001"},
                                                                   {"eps_sliver", "1000.000000"},
                                                                   {"tiny_edge_length", "0.10"},
                                                                   {"sewing_tolerance", "0.05"},
                                                                   {"required_entities", "clear"},
                                                                   {"discard_input_topology", "no"},
                                                                   {"tags", "clear"},
                                                                   {"debug", "no"},
                                                                   {"debug", "yes"},
                                                                   {"debug", "0"},
                                                                   {"element", "q1.0"}};
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    for (const auto& [name, value] : sent)
        EXPECT_EQ(lattix_facetor_set_param(session, name, value), 0) << name << " " << value;
    // Checked between the two lists so that it speaks for the accepted settings alone; what a
    // refusal logs is not tested.
    EXPECT_TRUE(log_.messages.empty());
    // Each of these names was accepted above with another value, so -1 here is about the value and
    // not an unknown name. For instance "local" is accepted for physic_size but refused for
    // geometric_size.
    const std::vector<std::pair<const char*, const char*>> bad = {
        {"physic_size", "all"}, {"geometric_size", "local"}, {"eps_nano", "-1"},
        {"tags", "keep"},       {"relax_size", "1.5"},       {"element", "q2.0"}};
    for (const auto& [name, value] : bad)
        EXPECT_EQ(lattix_facetor_set_param(session, name, value), -1) << name << " " << value;
    lattix_facetor_session_delete(session);
}

// Meshes the same box with both element settings and compares them. The triangle-only run gives
// the count that pairing has to reduce to less than half. The mixed run is checked quadrangle by
// quadrangle, then as a whole after being cut back into triangles.
TEST_F(FacetorQuad, QuadDominantBoxStaysClosedWithConvexOutwardQuadrangles) {
    OccCad cad(context_, Box());
    QuadMesh plain, quad;
    ASSERT_EQ(MeshWith(context_, cad.cad(), "p1", &plain), 0);
    ASSERT_EQ(MeshWith(context_, cad.cad(), "q1.0", &quad), 0);
    EXPECT_TRUE(plain.quads.empty());
    ASSERT_FALSE(quad.quads.empty());
    // Most triangles pair up on a box's flat faces.
    EXPECT_LT(quad.triangles.triangles.size(), plain.triangles.triangles.size() / 2);
    // Every quadrangle turns outward at each corner (convex, orientation of its face) and
    // carries the tag of the face it lies on.
    const std::array<double, 3> centre{5.0, 4.0, 3.0};
    // A copy that gains two triangles per quadrangle, so the triangle checks can judge the mixed
    // mesh. triangleTags is not extended with them, so only checks that ignore tags may be used on
    // it.
    TriangleMesh split = quad.triangles;
    for (size_t q = 0; q < quad.quads.size(); ++q) {
        const auto& v = quad.quads[q];
        // The mean of the four corners. The box is convex, so the step from its centre to a point
        // on a face has a positive part along that face's outward normal: on the face x = 10 it is
        // 5 in x.
        std::array<double, 3> mid{0, 0, 0};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) mid[c] += 0.25 * split.points[v[i]][c];
        // Crosses the side arriving at corner i with the one leaving it; corner 0 uses v[3], v[0],
        // v[1]. The product points outward for a left turn seen from outside. A reflex corner or a
        // quadrangle wound the wrong way gives a negative value, and three corners in line give
        // about 0, which fails as well.
        for (int i = 0; i < 4; ++i) {
            const auto& a = split.points[v[(i + 3) % 4]];
            const auto& b = split.points[v[i]];
            const auto& c = split.points[v[(i + 1) % 4]];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            const double out = n[0] * (mid[0] - centre[0]) + n[1] * (mid[1] - centre[1]) +
                               n[2] * (mid[2] - centre[2]);
            EXPECT_GT(out, 0.0) << "quadrangle " << q << " corner " << i;
        }
        // OccCad numbers faces from 1, so a box has the tags 1 to 6.
        EXPECT_GE(quad.quadTags[q], 1);
        EXPECT_LE(quad.quadTags[q], 6);
        // Cut along v[0]-v[2]. The two halves run that diagonal in opposite directions and keep
        // the direction of the four outer sides, so closedProblem still sees how the quadrangle
        // meets its neighbours.
        split.triangles.push_back({v[0], v[1], v[2]});
        split.triangles.push_back({v[0], v[2], v[3]});
    }
    EXPECT_EQ(split.closedProblem(), "");
    // 10 x 8 x 6. The faces are flat, so the mesh loses no volume to chords and only rounding is
    // allowed for.
    EXPECT_NEAR(split.volume(), 480.0, 1e-6);
}

// Two triangles (0, 1, 2) and (0, 2, 3) sharing the side 0-2, with the fourth corner moved.
fx::SurfaceResult TrianglePair(const fx::Vec3& fourth, int secondTag, bool sideOnCad) {
    fx::SurfaceResult r;
    for (const fx::Vec3& p : {fx::Vec3{0, 0, 0}, fx::Vec3{2, 0, 0}, fx::Vec3{2, 2, 0}, fourth}) {
        fx::MeshNode n;
        n.xyz = p;
        r.nodes.push_back(n);
    }
    // The first triangle runs the shared side as 2-0 and the second as 0-2, as neighbours of one
    // orientation do.
    r.triangles = {{0, 1, 2}, {0, 2, 3}};
    r.triangleTags = {1, secondTag};
    if (sideOnCad) {
        r.edges = {{2, 0}};
        r.edgeTags = {1};
    }
    return r;
}

TEST(FacetorQuadPairs, OnlyConvexPairsOfOneFaceAcrossAnInnerSideMerge) {
    // Each refused case changes one thing from the convex square. In the dart, the outline 0, 1,
    // 2, 3 arrives at the fourth corner along (-0.4, -1.6) and leaves along (-1.6, -0.4); the
    // cross product is 0.16 - 2.56 = -2.4, a right turn, while the other three corners turn left.
    struct Case {
        const char* what;
        fx::Vec3 fourth;
        int secondTag;
        bool sideOnCad;
        bool merged;
    } cases[] = {
        {"convex square", {0, 2, 0}, 1, false, true},
        {"dart: reflex corner", {1.6, 0.4, 0.0}, 1, false, false},
        {"other face's tag", {0, 2, 0}, 2, false, false},
        {"shared side on a CAD edge", {0, 2, 0}, 1, true, false},
    };
    for (const Case& c : cases) {
        fx::SurfaceResult r = TrianglePair(c.fourth, c.secondTag, c.sideOnCad);
        fx::mergeTrianglePairs(&r);
        // A refused pair must come through with both triangles still there, not dropped or half
        // merged.
        if (!c.merged) {
            EXPECT_EQ(r.triangles.size(), 2u) << c.what;
            EXPECT_TRUE(r.quadrangles.empty()) << c.what;
            continue;
        }
        // An assertion rather than an expectation, because quadrangles[0] is read next.
        ASSERT_EQ(r.quadrangles.size(), 1u) << c.what;
        EXPECT_TRUE(r.triangles.empty());
        // Around the boundary in the triangles' turning order.
        const auto& q = r.quadrangles[0];
        // The outer sides left once 0-2 is gone: 1-2, 2-3, 3-0, 0-1.
        const std::array<int, 4> order{1, 2, 3, 0};
        bool rotation = false;
        // Tries the four starting corners, as the merge may begin at any of them. {0, 1, 2, 3}
        // matches at s = 3, while the reversed {0, 3, 2, 1} matches at none, so a flipped
        // quadrangle fails.
        for (int s = 0; s < 4; ++s) {
            bool same = true;
            for (int i = 0; i < 4; ++i) same &= q[i] == order[(i + s) % 4];
            rotation |= same;
        }
        EXPECT_TRUE(rotation);
    }
}

TEST_F(FacetorQuad, AFailedFaceIsAlsoNamedByItsCadId) {
    OccCad cad(context_, Box());
    // Has to come before meshing: surfaceCallback reads the flag at each evaluation and returns -1
    // for this face.
    cad.breakFace(4);
    QuadMesh m;
    // One failed face gives status 1, not a negative one, so the run still counts as having a
    // result. The content of m is not examined here.
    ASSERT_EQ(MeshWith(context_, cad.cad(), "p1", &m), 1);
    const auto patch = log_.withNumber(3008002);
    // Exactly one such message is expected, however many evaluations of the face failed. The id
    // must appear in the text and as the message's only integer, so callers need not parse the
    // description.
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0].description, "error for patch: face id is 4");
    ASSERT_EQ(patch[0].integers.size(), 1u);
    EXPECT_EQ(patch[0].integers[0], 4);
}

}  // namespace
}  // namespace lattix_test
