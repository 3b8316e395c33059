// Relocation of free vertices, each run followed by the topology checker.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/Relocation.h"
#include "engine/TriangleKernels.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Runs three vertex relocation routines on small meshes whose ideal shape is known in closed form,
// then measures how far the vertices ended from it. The fixtures build mesh and options, a test
// sets flags or fit bits on them, and run() picks the routine, checks the state it leaves and
// hands back its move count. The mesh is changed in place, so each case builds a fresh one first.
// The closing test needs no mesh: it puts two points back into a fitted parabola.
enum class Routine { Optpo1, Optpo2, Optlen };

class PolishRelocation : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        // The three values belong together: 0.96 is 1 - 0.04, and 0.28 is the sine for that
        // cosine, sqrt(1 - 0.9216). A change to one must reach the others and the 0.96 that run()
        // passes on.
        options->geom_approx = 0.04;
        options->geom_approx_cos = 0.96;
        options->geom_approx_sin = 0.28;
        options->cos_ridge_angle = std::cos(M_PI / 4);
        options->tolerance = 0.01;
        options->min_size = 0.01;
        options->max_size = 1.0;
    }

    // A flat hexagon of radius 1 round vertex 1 at `centre`; the rim is a flagged line.
    void hexagon(const Point& centre) {
        std::vector<Point> points{centre};
        std::vector<Triangle> triangles;
        for (int k = 0; k < 6; ++k) {
            points.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0.0});
            // Vertex numbers start at 1 and the centre takes the first, so the rim is 2 to 7. The
            // modulo closes the ring: k = 5 gives {1, 7, 2}.
            triangles.push_back({1, 2 + k, 2 + (k + 1) % 6});
        }
        build_patch(points, triangles);
    }

    // Relocates with one routine and returns its move count; `bound` reaches optpo2() alone. The
    // checks are EXPECTs, so a broken mesh is reported and the caller's own checks still run.
    int run(Routine r, double bound = 1.0) {
        // No valid count, so the check for 0 or more below fails if a routine leaves it unwritten.
        int swaps = -1;
        int moved = 0;
        switch (r) {
            case Routine::Optpo1:
                moved = polish::optpo1(mesh, 1, 1.0, 0.96, &swaps);
                break;
            case Routine::Optpo2:
                moved = polish::optpo2(mesh, 1.0, bound, 0.96, &swaps);
                break;
            case Routine::Optlen:
                EXPECT_EQ(polish::zaldy3(mesh, 3), 1);  // the unit metric of max_size
                EXPECT_EQ(polish::updqua_a(mesh), 1);
                moved = polish::optlen(mesh, 1, 1.0, 0.96, &swaps);
                break;
        }
        EXPECT_GE(swaps, 0);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_EQ(polish::routine_depth, 0);
        return moved;
    }

    Point at(int v) const {
        const polish::WorkVertex& p = mesh->vertices[v];
        return {p.x, p.y, p.z};
    }
};

const char* name_of(Routine r) {
    return r == Routine::Optpo1 ? "optpo1" : r == Routine::Optpo2 ? "optpo2" : "optlen";
}

TEST_F(PolishRelocation, HexagonCentreMovesBackOnlyWhenFreeAndDisplaced) {
    struct Case {
        const char* name;
        Point centre;
        std::uint8_t flags;
        bool smoothing;
        bool moves;
    };
    const Case cases[] = {
        {"regular", {0.0, 0.0, 0.0}, 0, true, false},
        {"displaced", {0.35, 0.15, 0.0}, 0, true, true},
        {"displaced on a line", {0.35, 0.15, 0.0}, polish::FLAG_RIDGE, true, false},
        {"displaced corner", {0.35, 0.15, 0.0}, polish::VERTEX_CORNER, true, false},
        {"displaced, smoothing off", {0.35, 0.15, 0.0}, 0, false, false},
    };
    for (Routine r : {Routine::Optpo1, Routine::Optpo2, Routine::Optlen}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name_of(r)) + ": " + c.name);
            hexagon(c.centre);
            mesh->vertices[1].flags = c.flags;
            if (!c.smoothing) mesh->option_bits &= ~polish::OPT_POINT_SMOOTHING;
            const int moved = run(r);
            const Point p = at(1);
            const double before = std::hypot(c.centre[0], c.centre[1]);
            const double after = std::hypot(p[0], p[1]);
            EXPECT_EQ(p[2], 0.0);
            if (c.moves) {
                EXPECT_GE(moved, 1);
                // The displaced centre starts sqrt(0.35^2 + 0.15^2) = 0.381 from the origin and
                // has to end within 0.190 of it; full convergence is not asked for.
                EXPECT_LT(after, 0.5 * before);
            } else {
                EXPECT_EQ(moved, 0);
                EXPECT_EQ(p, c.centre);
            }
            for (int v = 2; v <= 7; ++v) {
                EXPECT_NEAR(std::hypot(at(v)[0], at(v)[1]), 1.0, 1e-15) << "rim vertex " << v;
            }
        }
    }
}

class PolishCylinderRelocation : public PolishRelocation {
protected:
    // A patch of the cylinder of radius 1 round the z axis, 7 x 7 vertices, with the true
    // surface normals at the corners; vertex (3, 3) pushed along the surface.
    void cylinder_patch() {
        const int n = 6;
        const double da = 0.15, dz = 0.15;
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        auto id = [&](int i, int j) { return j * (n + 1) + i + 1; };
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                double a = i * da, z = j * dz;
                // Vertex 25 goes from angle 0.45 and height 0.45 to 0.51 and 0.495, about 0.075
                // along the surface. The radius does not change, so it still lies on the cylinder.
                if (i == 3 && j == 3) a += 0.4 * da, z += 0.3 * dz;
                points.push_back({std::cos(a), std::sin(a), z});
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
                triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            }
        }
        build_patch(points, triangles);
        // The normals go in after build_patch(), since the triangles' corner_normal indices are
        // needed to find the records. Every corner at one vertex computes the same vector.
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int k = 0; k < 3; ++k) {
                const Point p = at(mesh->triangles[t].v[k]);
                const double r = std::hypot(p[0], p[1]);
                polish::WorkNormal& N = mesh->normals[mesh->triangles[t].corner_normal[k]];
                N.n[0] = p[0] / r, N.n[1] = p[1] / r, N.n[2] = 0.0;
            }
        }
    }
    // The largest distance of a vertex from the cylinder.
    double off_cylinder() const {
        double worst = 0.0;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            const Point p = at(v);
            worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 1.0));
        }
        return worst;
    }
};

// All vertices start on the cylinder, so what off_cylinder() finds afterwards is the error of the
// relocation. Taking back the whole push of 0.075 in the tangent plane would leave about 0.075^2 /
// 2 = 0.0028, well over the 1e-4 asked for.
TEST_F(PolishCylinderRelocation, QuadricLiftKeepsMovedVerticesOnTheSurface) {
    double error[2] = {0.0, 0.0};
    for (int fit = 0; fit < 2; ++fit) {
        cylinder_patch();
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].fit_ok = fit;
        EXPECT_GE(run(Routine::Optpo1), 1);
        error[fit] = off_cylinder();
    }
    // The tangent plane leaves a moved vertex off the surface by about d^2 / 2R; the lift
    // takes it back to within the fit's accuracy.
    EXPECT_GT(error[0], 1e-4);
    EXPECT_LT(error[1], 0.1 * error[0]);
}

TEST_F(PolishCylinderRelocation, DeviationBoundHoldsTheVertices) {
    cylinder_patch();
    // A bound this tight has to refuse every move, and vertex 25 keeps its pushed height of 0.495.
    EXPECT_EQ(run(Routine::Optpo2, 1e-9), 0);
    EXPECT_EQ(at(3 * 7 + 4)[2], 3.3 * 0.15);

    cylinder_patch();
    EXPECT_GE(run(Routine::Optpo2, 0.01), 1);
    double worst = 0.0, sum = 0.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        worst = std::max(worst, mesh->triangles[t].deviation);
        sum += mesh->triangles[t].deviation;
    }
    // Without this the upper bound below would also pass on deviations that were all left at 0.
    EXPECT_GT(sum, 0.0);
    EXPECT_LE(worst, 0.01);
    EXPECT_GT(polish::message_args.reals[0], 0.0);  // the squared displacement left
}

TEST(PolishLineParabola, PassesThroughBothPointsOrRefuses) {
    struct Case {
        const char* name;
        Point o, p, q;
        int result;
    };
    // Result 1 means a curve, 2 collinear points or o straight over p, 0 p and q at the same
    // place. In the last case, measured along the line pq, p has s = 0 but height 1, which h = a
    // s^2 + b s cannot give.
    const Case cases[] = {
        {"circle arc",
         {1.0, 0.0, 0.0},
         {std::cos(0.3), std::sin(0.3), 0.0},
         {std::cos(-0.2), std::sin(-0.2), 0.0},
         1},
        {"tilted parabola", {0.0, 0.0, 1.0}, {-1.0, 1.0, 2.0}, {2.0, 4.0, 1.5}, 1},
        {"collinear", {0.0, 0.0, 0.0}, {-1.0, -1.0, -1.0}, {2.0, 2.0, 2.0}, 2},
        {"same point", {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0},
        {"o over p", {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t[3], w[3], coef[2];
        ASSERT_EQ(polish::line_parabola(c.o.data(), c.p.data(), c.q.data(), t, w, coef), c.result);
        if (c.result != 1) continue;
        for (const Point* x : {&c.p, &c.q}) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += t[k] * ((*x)[k] - c.o[k]);
            // There is no constant term, so the curve passes through o at s = 0 by construction
            // and only p and q need checking.
            const double h = coef[0] * s * s + coef[1] * s;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.o[k] + s * t[k] + h * w[k], (*x)[k], 1e-12);
        }
        EXPECT_NEAR(std::hypot(std::hypot(t[0], t[1]), t[2]), 1.0, 1e-15);
        EXPECT_NEAR(t[0] * w[0] + t[1] * w[1] + t[2] * w[2], 0.0, 1e-15);
    }
}

}  // namespace
}  // namespace polish_test
