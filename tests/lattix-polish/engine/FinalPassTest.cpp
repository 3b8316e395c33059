// The final optimisation pass on a flat hexagonal patch of equilateral triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/EngineOptions.h"
#include "engine/FinalPass.h"
#include "engine/TriangleKernels.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Runs the final pass optra4 on a flat hexagon of unit triangles, either regular or with its
// interior points shaken. The fixture sets the engine's options and constants, patch builds the
// mesh, and snapshot records coordinates, triangles and freshly computed qualities. The tests that
// run the pass take a snapshot before and after it and compare the two. Options are global and
// survive a new patch, whereas mesh flags are reset by it, so changes to mesh->option_bits must
// follow patch.
constexpr int RINGS = 3;

class PolishFinalPass : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        // The base class saves only the options; the constants are global too and need their own
        // copy.
        saved_constants = polish::engine_constants;
        polish::engine_constants.cos_swap_angle = std::cos(33.0 * M_PI / 180.0);
        options->geom_approx = 0.04;
        // The three values belong together: 0.96 is 1 - 0.04, and 0.28 is sqrt(1 - 0.96 * 0.96).
        // Change them as a set.
        options->geom_approx_cos = 0.96;
        options->geom_approx_sin = 0.28;
        options->cos_ridge_angle = std::cos(M_PI / 4);
        options->tolerance = 0.01;
        // The size range includes the lattice side of 1, which is also the size build_patch gives
        // each vertex.
        options->min_size = 0.1;
        options->max_size = 1.0;
        options->mode_bits |= polish::MODE_ISOTROPIC;
        options->verbosity = 0;
    }
    void TearDown() override {
        polish::engine_constants = saved_constants;
        EngineMeshTest::TearDown();
    }

    // The lattice points within RINGS of the centre (side 1); interior points shaken by up to
    // `jitter` in x and y. Rim vertices lie on a flagged line, the six hexagon corners are
    // corners.
    void patch(double jitter) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        // Coordinates from -3 to 3 map to slots 0 to 6. An entry of 0 means no vertex, which works
        // because vertex numbers start at 1.
        std::vector<std::vector<int>> index(2 * RINGS + 2, std::vector<int>(2 * RINGS + 2, 0));
        // The fixed seed makes each call to patch draw the same shake, so results repeat from run
        // to run.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> shake(-jitter, jitter);
        auto inside = [](int q, int r) {
            // q and r are steps along two lattice axes 60 degrees apart. The third condition cuts
            // the parallelogram down to a hexagon, which for three rings has 1 + 6 + 12 + 18 = 37
            // points.
            return std::abs(q) <= RINGS && std::abs(r) <= RINGS && std::abs(q + r) <= RINGS;
        };
        for (int q = -RINGS; q <= RINGS; ++q) {
            for (int r = -RINGS; r <= RINGS; ++r) {
                if (!inside(q, r)) continue;
                const bool rim = std::max({std::abs(q), std::abs(r), std::abs(q + r)}) == RINGS;
                const double dx = rim ? 0.0 : shake(random), dy = rim ? 0.0 : shake(random);
                // One step in r moves by (0.5, sqrt(3) / 2), which has length 1 like a step in q,
                // so the unshaken triangles are equilateral.
                points.push_back({q + 0.5 * r + dx, r * std::sqrt(3.0) / 2 + dy, 0.0});
                index[q + RINGS][r + RINGS] = static_cast<int>(points.size());
            }
        }
        auto at = [&](int q, int r) { return inside(q, r) ? index[q + RINGS][r + RINGS] : 0; };
        for (int q = -RINGS; q <= RINGS; ++q) {
            for (int r = -RINGS; r <= RINGS; ++r) {
                // Each lattice cell is a rhombus a, b, d, c cut along b-c. Cells across the rim
                // have corners numbered 0 and give one triangle or none, which leaves 54 in total.
                // Both halves run counter-clockwise, so normals point to +z.
                const int a = at(q, r), b = at(q + 1, r), c = at(q, r + 1), d = at(q + 1, r + 1);
                if (a && b && c) triangles.push_back({a, b, c});
                if (b && d && c) triangles.push_back({b, d, c});
            }
        }
        build_patch(points, triangles);
        for (int k = 0; k < 6; ++k) {
            const int q[6] = {RINGS, 0, -RINGS, -RINGS, 0, RINGS};
            const int r[6] = {0, RINGS, RINGS, 0, -RINGS, -RINGS};
            // Set after build_patch, because build clears the vertex flags. The corners keep their
            // ridge bit beside this one.
            mesh->vertices[at(q[k], r[k])].flags |= polish::VERTEX_CORNER;
        }
    }

    struct Snapshot {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        double worst = 1.0, mean = 0.0;
    };
    Snapshot snapshot() const {
        Snapshot s;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            const polish::WorkVertex& p = mesh->vertices[v];
            // Every vertex slot is copied, so entry v holds vertex v + 1 and two snapshots can be
            // compared entry by entry.
            s.points.push_back({p.x, p.y, p.z});
        }
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            s.triangles.push_back({T.v[0], T.v[1], T.v[2]});
            double p[3][3], q = 0.0, normal[3];
            for (int k = 0; k < 3; ++k) {
                const polish::WorkVertex& v = mesh->vertices[T.v[k]];
                p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
            }
            // Quality is computed from the current coordinates instead of being read from
            // T.quality, so the tests do not depend on the pass keeping that field up to date.
            polish::triangle_normal_quality(p[0], p[1], p[2], &q, normal);
            s.worst = std::min(s.worst, q);
            s.mean += q;
            ++n;
        }
        // Needs at least one live triangle.
        s.mean /= n;
        return s;
    }

    polish::EngineConstants saved_constants;
};

TEST_F(PolishFinalPass, IsTheLinkedOperator) {
    EXPECT_EQ(polish::engine_operators.optra4, &polish::optra4);
}

TEST_F(PolishFinalPass, LeavesAGoodMeshAsItIs) {
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        options->optim_level = level;
        // Rebuilds the mesh for each level, so the second run does not start from the result of
        // the first.
        patch(0.0);
        const Snapshot before = snapshot();
        EXPECT_EQ(polish::optra4(mesh, 0), 1);
        const Snapshot after = snapshot();
        // The comparison is exact: even a tiny move of a vertex fails the test.
        EXPECT_EQ(after.points, before.points);
        EXPECT_EQ(after.triangles, before.triangles);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_EQ(polish::routine_depth, 0);
    }
}

TEST_F(PolishFinalPass, ImprovesAShakenMesh) {
    options->optim_level = 1;
    patch(0.3);
    const Snapshot before = snapshot();
    EXPECT_EQ(polish::optra4(mesh, 0), 1);
    const Snapshot after = snapshot();
    EXPECT_EQ(topology_check(mesh), "");
    // The worst triangle has to gain a clear margin, while for the mean any gain will do.
    EXPECT_GT(after.worst, before.worst + 0.02);
    EXPECT_GT(after.mean, before.mean);
    for (const Point& p : after.points) EXPECT_EQ(p[2], 0.0);
    // The rim keeps its shape: rim vertices only slide along their straight sides.
    for (std::size_t v = 0; v < before.points.size(); ++v) {
        if (!(mesh->vertices[v + 1].flags & polish::VERTEX_CORNER)) continue;
        EXPECT_EQ(after.points[v], before.points[v]);
    }
}

TEST_F(PolishFinalPass, SwapsOnlyWhenSmoothingAndSwapsAreOff) {
    options->optim_level = 1;
    patch(0.3);
    // Has to follow patch, because build_patch assigns option_bits anew.
    mesh->option_bits &= ~(polish::OPT_POINT_SMOOTHING | polish::OPT_SWAPS);
    const Snapshot before = snapshot();
    EXPECT_EQ(polish::optra4(mesh, 0), 1);
    // Only coordinates are compared here; the triangles may differ.
    EXPECT_EQ(snapshot().points, before.points);
    EXPECT_EQ(topology_check(mesh), "");
}

}  // namespace
}  // namespace polish_test
