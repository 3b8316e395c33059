// Volume proximity: the Near3D session (divisor, parameters, triangle hash, distances,
// intersection marks) and the driver over the tetrahedral mesher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "engine/EngineOptions.h"
#include "engine/Near3DSession.h"
#include "engine/VolumeProximity.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "lattix/message.h"
#include "lattix/shims.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// A session on its own context, with the messages it sends counted by number.
struct Near3D {
    lattix_context_t* context = lattix_context_new();
    polish::Near3DData data;
    polish::Near3DSession session{};
    std::vector<int> numbers;
    lattix_mesh_t* view = nullptr;  ///< deleted after the volume session that reads it

    // Hands the session a pointer to this object's data and to the object itself, so a Near3D must
    // stay where it was built; a copy would leave the callback writing to the first one.
    Near3D() {
        polish::near3d_data_init(&data);
        session.context = context;
        session.data = &data;
        // The lambda captures nothing, as a plain function pointer is needed, and finds its object
        // through the user data. It records the number and returns 0.
        session.message_callback = [](lattix_message_t* m, void* self) {
            int n = 0;
            lattix_message_get_number(m, &n);
            static_cast<Near3D*>(self)->numbers.push_back(n);
            return 0;
        };
        session.message_user_data = this;
    }
    // Order matters: the volume session goes before the view it reads, and the context goes last
    // because the other objects were made on it. The arrays are released with lattix_free, so a
    // test that fills one must use lattix_malloc.
    ~Near3D() {
        if (data.volume_session != nullptr) lattix_tetra_session_delete(data.volume_session);
        lattix_free(data.vertex_size);
        lattix_free(data.normals);
        polish::hashtri_delete(data.triangle_hash);
        if (view != nullptr) lattix_mesh_delete(view);
        lattix_context_delete(context);
    }
};

TEST(PolishNear3D, DivisorFromLayersAndGradation) {
    const double g = 1.05;
    // The divisor is the sum of layer thicknesses across a gap, with the layer at each wall as 1
    // and growth by g towards the middle. Three layers give 1 + g + 1 = 3.05, four give 1 + g + g
    // + 1 = 4.1, and five put g * g in the middle. With no layers it is 1 / g, about 0.952.
    const double expected[] = {1 / g, 1, 2, 2 + g, 2 + 2 * g, 2 + 2 * g + g * g};
    Near3D n;
    n.data.gradation = g;
    for (int k = 0; k <= 5; ++k) {
        n.data.nb_layers = k;
        EXPECT_EQ(polish::lattix_proximity_compute_divisor(&n.session), 0);
        EXPECT_NEAR(n.data.divisor, expected[k], 1e-12) << "layers " << k;
    }
    EXPECT_NEAR(expected[3], 3.05, 1e-12);
}

TEST(PolishNear3D, ParametersByFirstLetter) {
    struct Case {
        const char *key, *value;
        int result, number;  ///< number of the message sent, 0 for none
    };
    // A refused value returns -1 with message -99000436, an unknown key returns -1 with -99000429.
    // The gradation of 5 differs from both: a message is sent, yet the call returns 0.
    const Case cases[] = {
        {"nbLayers", "4", 0, 0},         {"nb_layers", "-1", -1, -99000436},
        {"holes", "2", -1, -99000436},   {"holes", "0", 0, 0},
        {"verbose", "x", -1, -99000436}, {"gradation", "1.2", 0, 0},
        {"gradation", "5", 0, 99000315},  // said, and kept
        {"cosangle", "0.8", 0, 0},       {"accelerator", "T", 0, 0},
        {"zeta", "1", -1, -99000429},
    };
    Near3D n;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Emptied for each case so that the count below belongs to a single call.
        n.numbers.clear();
        EXPECT_EQ(polish::lattix_proximity_set_param(&n.session, c.key, c.value), c.result);
        if (c.number == 0) {
            EXPECT_TRUE(n.numbers.empty());
        } else {
            ASSERT_EQ(n.numbers.size(), 1u);
            EXPECT_EQ(n.numbers[0], c.number);
        }
    }
    // The cases share one session, so these values show what lasted: the refused -1 did not
    // replace the 4 layers, and the gradation of 5 replaced the earlier 1.2.
    EXPECT_EQ(n.data.nb_layers, 4);
    EXPECT_EQ(n.data.holes, 0);
    EXPECT_EQ(n.data.gradation, 5.0);
    EXPECT_EQ(n.data.cosangle, 0.8);
}

TEST(PolishNear3D, TriangleHashMatchesTriplesInAnyOrderAndGrows) {
    polish::HashTri* h = polish::hashtri_new(3, 2);
    ASSERT_NE(h, nullptr);
    // The second triple is a rotation of the first and must get the same number. Numbers start at
    // 1 in order of entry, which leaves 0 free to mean not found.
    const int a[3] = {1, 2, 3}, a2[3] = {3, 1, 2}, b[3] = {4, 5, 6};
    EXPECT_EQ(polish::hashtri_add(h, a), 1);
    EXPECT_EQ(polish::hashtri_add(h, a2), 1);
    EXPECT_EQ(polish::hashtri_add(h, b), 2);
    // Consecutive triples share two vertices, so a match on fewer than three would return an old
    // number. The new numbers run from 3 to 42, and the lookups after the loop check that growth
    // kept the first two.
    for (int k = 0; k < 40; ++k) {  // past the capacity of 2
        const int t[3] = {10 + k, 11 + k, 12 + k};
        EXPECT_EQ(polish::hashtri_add(h, t), 3 + k);
    }
    EXPECT_EQ(polish::hashtri_find(h, a2), 1);
    const int c[3] = {6, 4, 5}, missing[3] = {1, 2, 4};
    EXPECT_EQ(polish::hashtri_find(h, c), 2);
    EXPECT_EQ(polish::hashtri_find(h, missing), 0);
    polish::hashtri_delete(h);
}

TEST(PolishNear3D, PointTriangleDistanceAndWhereItWasTaken) {
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 1, 0};
    struct Case {
        double p[3];
        int code;
        double d;
    };
    // The code tells where the nearest point lies: 0 for the inside, 2, 3 and 4 for the corners A,
    // B and C. For the third case the offset from B is (1, -0.5, 0), which gives the square root
    // of 1.25.
    const Case cases[] = {
        {{0.2, 0.2, 2}, 0, 2},                       // foot inside
        {{-1, -1, 0}, 2, std::sqrt(2.0)},            // nearest A
        {{2, -0.5, 0}, 3, std::sqrt(1.25)},          // past B
        {{-0.5, 2, 1}, 4, std::sqrt(0.25 + 1 + 1)},  // past C
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a code left unwritten fails the comparison.
        int code = -1;
        EXPECT_NEAR(polish::point_triangle_distance(c.p, A, B, C, &code), c.d, 1e-12);
        EXPECT_EQ(code, c.code);
    }
}

TEST(PolishNear3D, IntersectionMarksCheckTheVertexNumbers) {
    Near3D n;
    n.data.mark_intersections = 1;
    // The count includes the unused slot 0, so four entries hold vertices 1 to 3.
    n.data.vertex_size_count = 4;
    n.data.vertex_size = static_cast<double*>(lattix_malloc(4 * sizeof(double)));
    for (int k = 0; k < 4; ++k) n.data.vertex_size[k] = 7.0;
    lattix_message_t* m = lattix_message_new(n.context, -1003105, "edges cross\n", "LX");
    // The 4 tests the boundary: it equals the count and would land one entry past the end of the
    // array. A marked vertex gets the size -1, while its neighbours keep the 7 they started with.
    const int vertices[4] = {2, 4, 0, 1000000};  // only 2 is a vertex the session holds
    ASSERT_EQ(lattix_message_set_integer_data(m, vertices, 4), 0);
    EXPECT_EQ(polish::lattix_proximity_volume_message_callback(m, &n.session), 0);
    lattix_message_delete(m);
    EXPECT_EQ(n.data.vertex_size[1], 7.0);
    EXPECT_EQ(n.data.vertex_size[2], -1.0);
    EXPECT_EQ(n.data.vertex_size[3], 7.0);
    ASSERT_EQ(n.numbers.size(), 1u);  // forwarded to the session's callback
}

// The working mesh as a closed box [0,10] x [0,10] x [0,e]: two plates at gap e.
class PolishVolumeProximity : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        // The operator table is shared by the whole process, so it is saved before the replacement
        // below and put back in TearDown. Otherwise a test that clears the operator would affect
        // the ones after it.
        saved_ops = polish::engine_operators;
        // The compaction changes nothing on a mesh without deleted slots.
        polish::engine_operators.moteur_taspoi = [](polish::WorkMesh*) { return 1; };
        options->verbosity = 0;
    }
    void TearDown() override {
        polish::engine_operators = saved_ops;
        EngineMeshTest::TearDown();
    }
    void plates(double e) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        cube_surface(4, 10.0, points, triangles);
        // Squeezes the cube in z alone: a gap of 1 scales by 0.1, while the plates keep their 10 x
        // 10 extent and their cells 2.5 wide.
        for (Point& p : points) p[2] *= e / 10.0;
        build(points, triangles);
    }
    // Vertices strictly inside the top or bottom face.
    bool on_plate(int p) const {
        const polish::WorkVertex& v = mesh->vertices[p];
        // The side walls have x or y at 0 or 10, so the margin of 0.1 drops them together with the
        // rims of the plates.
        return v.x > 0.1 && v.x < 9.9 && v.y > 0.1 && v.y < 9.9;
    }
    polish::EngineOperators saved_ops;
};

TEST_F(PolishVolumeProximity, ThicknessesAcrossParallelPlates) {
    plates(1.0);
    Near3D n;
    // Kept in the Near3D as well, so the view is deleted even if an assertion ends the test early.
    // The callbacks set below read the working mesh itself, which must therefore outlive the view.
    lattix_mesh_t* view = n.view = lattix_mesh_new(n.context);
    ASSERT_EQ(lattix_mesh_set_get_vertex_count(view, polish::workmesh_get_vertex_count, mesh), 0);
    ASSERT_EQ(
        lattix_mesh_set_get_vertex_coordinates(view, polish::workmesh_get_vertex_coordinates, mesh),
        0);
    ASSERT_EQ(lattix_mesh_set_get_triangle_count(view, polish::workmesh_get_triangle_count, mesh),
              0);
    ASSERT_EQ(
        lattix_mesh_set_get_triangle_vertices(view, polish::workmesh_get_triangle_vertices, mesh),
        0);
    n.data.surface_mesh = view;
    n.data.nb_layers = 3;
    ASSERT_EQ(polish::lattix_proximity_compute_tetra(&n.session), 0);
    EXPECT_NEAR(n.data.divisor, 3.05, 1e-12);
    EXPECT_NEAR(n.data.hmax, 1.0 / 3.05, 1e-12);  // the smallest extent over the divisor
    // A measured thickness may exceed the gap by the logarithm of the gradation times the diagonal
    // of a cell: 1 + 0.0488 * 3.5355, about 1.1725.
    const double widest = 1.0 + std::log(1.05) * 2.5 * std::sqrt(2.0);
    int measured = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        if (!on_plate(p)) continue;
        const double t = n.data.vertex_size[p];
        // This value marks a vertex for which no gap was found, so it is not a thickness to
        // compare.
        if (t == n.data.no_gap) continue;
        ++measured;
        EXPECT_GE(t, 1.0 - 1e-9) << "vertex " << p;
        EXPECT_LE(t, widest + 1e-9) << "vertex " << p;
    }
    // Without a minimum count the loop would pass even if it had skipped every vertex.
    EXPECT_GE(measured, 9);  // every plate vertex faces the other plate
}

TEST_F(PolishVolumeProximity, DriverLowersSizesToThicknessOverDivisor) {
    plates(1.0);
    options->near3d_layers = 3;
    options->near3d_gradation = 1.05;
    options->gradation = 1.3;
    // Far above the sizes expected here, about 0.328 to 0.384, so a vertex the driver lowers is
    // easy to tell from one it left alone.
    for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].size = 5.0;
    mesh->vertices[1].size = 0.01;  // already finer: kept
    ASSERT_EQ(polish::apply_volume_proximity(mesh), 1);
    EXPECT_EQ(mesh->vertices[1].size, 0.01);
    const double widest = (1.0 + std::log(1.05) * 2.5 * std::sqrt(2.0)) / 3.05;
    // Starts at 2 because vertex 1 keeps its 0.01, which is below the lower bound. The upper bound
    // is asked of plate vertices alone, as those on the rims and walls need not face a gap.
    for (int p = 2; p <= mesh->vertex_count; ++p) {
        EXPECT_GE(mesh->vertices[p].size, 1.0 / 3.05 - 1e-9) << "vertex " << p;
        if (on_plate(p)) {
            EXPECT_LE(mesh->vertices[p].size, widest + 1e-9) << "vertex " << p;
        }
    }
}

TEST_F(PolishVolumeProximity, GradationOptionIsRewritten) {
    struct Case {
        double near3d_gradation, gradation, written;
    };
    // A near3d gradation of -1 takes the general gradation, and 1.1 is kept as given. In the third
    // case the general value of 0.8 is below 1 and is not taken over; a fixed value is written
    // instead.
    const Case cases[] = {{-1.0, 1.3, 1.3}, {1.1, 1.3, 1.1}, {-1.0, 0.8, 1.2071067811865475}};
    polish::engine_operators.moteur_taspoi = nullptr;  // stops right after the option
    for (const Case& c : cases) {
        options->near3d_gradation = c.near3d_gradation;
        options->gradation = c.gradation;
        EXPECT_EQ(polish::apply_volume_proximity(mesh), -1);
        EXPECT_DOUBLE_EQ(options->near3d_gradation, c.written);
    }
}

TEST_F(PolishVolumeProximity, FailuresLeaveTheSizesAsTheyWere) {
    struct Case {
        const char* what;
        bool open, compaction;
        int result, exit_code;
    };
    const Case cases[] = {
        {"an open surface: the mesher fails, warning 2001", true, true, 1, 7570},
        {"no compaction: no view, warning 32", false, false, -1, 7000},
    };
    // The case without compaction has to come last, since the operator it clears is not restored
    // until TearDown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open) {
            std::vector<Point> points;
            std::vector<Triangle> triangles;
            // A flat grid has a border and encloses no volume, so there is nothing for the
            // tetrahedral mesher to fill.
            grid_surface(3, 3, 1.0, points, triangles);
            build(points, triangles);
        } else {
            plates(1.0);
        }
        if (!c.compaction) polish::engine_operators.moteur_taspoi = nullptr;
        options->near3d_layers = 1;
        for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].size = 5.0;
        // The counter is not reset between cases, so the check is on the increase. The open
        // surface returns 1 like a successful run, which leaves the warning and the exit code to
        // tell the two apart.
        const int warnings = polish::warning_count;
        EXPECT_EQ(polish::apply_volume_proximity(mesh), c.result);
        EXPECT_EQ(polish::warning_count, warnings + 1);
        EXPECT_EQ(polish::exit_code, c.exit_code);
        for (int p = 1; p <= mesh->vertex_count; ++p) EXPECT_EQ(mesh->vertices[p].size, 5.0);
    }
}

}  // namespace
}  // namespace polish_test
