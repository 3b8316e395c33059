// Smoothing without shrinkage and denoising on noisy tori and a noisy plane.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/Smoothing.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// These radii give the noise-free torus a reach of 3 + 1 = 4 along x and y and 1 along z, the box
// from which noisy_torus takes its diagonal.
constexpr double R_MAJOR = 3.0, R_MINOR = 1.0;

// Each test builds a noisy surface, keeps a copy of the positions, runs one pass on the shared
// mesh and compares. The passes are steered through options and mesh_stats. mesh_stats is a global
// that the tests write, so SetUp saves it and TearDown puts it back; otherwise one test's bounding
// box would leak into the next.
class PolishSmoothing : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_stats = polish::mesh_stats;
        options->verbosity = 0;
        // The limit is stored as a cosine, so a larger value means a smaller angle: 45 degrees is
        // about 0.707.
        options->cos_ridge_angle = std::cos(M_PI / 4);
        options->geom_approx_cos = 0.96;
    }
    void TearDown() override {
        polish::mesh_stats = saved_stats;
        EngineMeshTest::TearDown();
    }

    // A torus whose vertices are pushed off the tube by up to `noise` along its normal.
    void noisy_torus(double noise) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        torus_surface(32, 16, R_MAJOR, R_MINOR, points, triangles);
        // The fixed seed repeats the same noise in each run, so the bounds on spread and mean do
        // not depend on luck.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> u(-noise, noise);
        for (Point& p : points) {
            // Scaling the offset from the core circle by 1 + u / d turns a distance d into d + u:
            // with d = 1 and u = 0.05 the vertex ends at 1.05. A vertex on the core circle itself
            // would divide by zero.
            const double f = 1.0 + u(random) / tube_distance(p);
            // The nearest point of the core circle: x and y scaled to length R_MAJOR, z zero. It
            // is worked out in full before the loop below overwrites p.
            const double c[3] = {p[0] * R_MAJOR / std::hypot(p[0], p[1]),
                                 p[1] * R_MAJOR / std::hypot(p[0], p[1]), 0.0};
            for (int k = 0; k < 3; ++k) p[k] = c[k] + f * (p[k] - c[k]);
        }
        build(points, triangles);
        // Diagonal of the 8 x 8 x 2 box around the torus without noise, sqrt(132) or about 11.49.
        polish::mesh_stats.bbox_diagonal = std::sqrt(2 * 8.0 * 8.0 + 2.0 * 2.0);
    }
    // The distance to the z axis less R_MAJOR is the offset within the plane, which is then
    // combined with z. For (4, 0, 0) this gives hypot(4 - 3, 0) = 1.
    static double tube_distance(const Point& p) {
        return std::hypot(std::hypot(p[0], p[1]) - R_MAJOR, p[2]);
    }
    // Mean and root-mean-square spread of the vertices' distance to the tube's core circle.
    void tube_stats(double* mean, double* spread) const {
        double sum = 0.0, sum2 = 0.0;
        const int n = mesh->vertex_count;
        for (int p = 1; p <= n; ++p) sum += tube_distance(at(p));
        *mean = sum / n;
        // The spread needs the finished mean, hence a second pass over the vertices.
        for (int p = 1; p <= n; ++p) sum2 += std::pow(tube_distance(at(p)) - *mean, 2);
        *spread = std::sqrt(sum2 / n);
    }
    Point at(int p) const {
        const polish::WorkVertex& v = mesh->vertices[p];
        return {v.x, v.y, v.z};
    }
    static double distance(const Point& a, const Point& b) {
        return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) +
                         std::pow(a[2] - b[2], 2));
    }
    // Vertex numbers start at 1 and this list at 0, so vertex p is found at index p - 1.
    std::vector<Point> positions() const {
        std::vector<Point> out;
        for (int p = 1; p <= mesh->vertex_count; ++p) out.push_back(at(p));
        return out;
    }

    polish::MeshStatistics saved_stats;
};

TEST_F(PolishSmoothing, NoShrinkSmoothsWithoutShrinkingAndKeepsFrozenVertices) {
    noisy_torus(0.05);
    options->tolerance = polish::mesh_stats.bbox_diagonal;  // no chordal error given
    options->smoothing_iterations = 50;
    const std::uint8_t frozen[] = {polish::VERTEX_CORNER, polish::FLAG_RIDGE,
                                   polish::FLAG_REQUIRED};
    // Vertices 10, 47 and 84 get one flag each, so each flag has to hold its vertex without help
    // from the others.
    for (int k = 0; k < 3; ++k) mesh->vertices[10 + 37 * k].flags = frozen[k];
    double mean0, spread0;
    tube_stats(&mean0, &spread0);
    const std::vector<Point> before = positions();

    ASSERT_EQ(polish::noshrk(mesh), 1);

    // The pass is expected to write the option back, raised from 50 to at least three times as
    // much.
    EXPECT_GE(options->smoothing_iterations, 150);
    for (int k = 0; k < 3; ++k) {
        const int p = 10 + 37 * k;
        // Exact equality is meant: a frozen vertex must not be written at all, not even with a
        // rounding difference.
        EXPECT_EQ(at(p), before[p - 1]) << "flags " << int(frozen[k]);
        EXPECT_EQ(mesh->vertices[p].size, 0.0);
    }
    double mean, spread;
    tube_stats(&mean, &spread);
    EXPECT_LT(spread, 0.5 * spread0);
    // Smoothing that merely averaged neighbours would cut the spread too, but pull the tube
    // inwards; the mean distance tells the two apart.
    EXPECT_NEAR(mean, mean0, 0.02) << "the tube did not shrink";
    int moved = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        // After the pass the size field holds how far the vertex has moved from its starting
        // position, so it is 0 for the frozen ones.
        EXPECT_NEAR(mesh->vertices[p].size, distance(at(p), before[p - 1]), 1e-12);
        moved += mesh->vertices[p].size > 0.0;
    }
    EXPECT_GT(moved, mesh->vertex_count / 2);
    // The torus is symmetric about z = 0, so top and bottom should nearly cancel. The noise alone
    // can shift each of them by at most 0.05.
    EXPECT_NEAR(polish::mesh_stats.bbox_max[2], -polish::mesh_stats.bbox_min[2], 0.1);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        // Records are numbered from 1; a corner still at 0 would have no normal.
        for (int k = 0; k < 3; ++k) EXPECT_GT(mesh->triangles[t].corner_normal[k], 0);
    }
}

TEST_F(PolishSmoothing, NoShrinkKeepsEveryVertexWithinTheTolerance) {
    noisy_torus(0.05);
    // Well below the noise of 0.05, so that the tolerance really limits the movement.
    options->tolerance = 0.004;
    const std::vector<Point> before = positions();
    ASSERT_EQ(polish::noshrk(mesh), 1);
    double largest = 0.0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        largest = std::max(largest, distance(at(p), before[p - 1]));
    }
    EXPECT_LT(largest, 0.004);
    // Without this a pass that moved nothing would also meet the bound above.
    EXPECT_GT(largest, 0.0);
}

TEST_F(PolishSmoothing, DenoisingFlattensANoisyPlaneAndLeavesOpenBallsAlone) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(12, 12, 0.5, points, triangles);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    for (Point& p : points) p[2] = u(random);
    points.push_back({9.0, 9.0, 9.0});  // used by no triangle
    build(points, triangles);
    // The extra point was added last, so it has the highest vertex number. It is marked deleted
    // because no triangle refers to it.
    mesh->vertices[mesh->vertex_count].flags = polish::VERTEX_DELETED;
    options->smoothing_iterations = 50;
    const std::vector<Point> before = positions();
    // Measures only the 11 x 11 inner vertices. A row has 13 vertices, so column i of row j is at
    // index j * 13 + i; the boundary is left out because it has to keep its noise.
    auto rms_z = [&](const std::vector<Point>& pts) {
        double s = 0.0;
        int n = 0;
        for (int j = 1; j < 12; ++j) {
            for (int i = 1; i < 12; ++i, ++n) s += std::pow(pts[j * 13 + i][2], 2);
        }
        return std::sqrt(s / n);
    };

    ASSERT_EQ(polish::denois(mesh), 1);

    const std::vector<Point> after = positions();
    EXPECT_LT(rms_z(after), 0.5 * rms_z(before));
    for (int j = 0; j <= 12; ++j) {
        for (int i = 0; i <= 12; ++i) {
            if (i > 0 && i < 12 && j > 0 && j < 12) continue;
            EXPECT_EQ(after[j * 13 + i], before[j * 13 + i]) << "boundary " << i << "," << j;
        }
    }
    EXPECT_EQ(after.back(), before.back()) << "an unused vertex keeps its position";
}

TEST_F(PolishSmoothing, DenoisingASphereDoesNotShrinkItMuch) {
    // A sphere finely meshed against the Gaussian's width, as denoising expects.
    constexpr int RINGS = 60, SEGMENTS = 120;
    constexpr double RADIUS = 6.0;
    std::vector<Point> points = {{0, 0, RADIUS}};
    std::vector<Triangle> triangles;
    for (int i = 1; i < RINGS; ++i) {
        const double a = M_PI * i / RINGS;
        for (int j = 0; j < SEGMENTS; ++j) {
            const double b = 2 * M_PI * j / SEGMENTS;
            points.push_back({RADIUS * std::sin(a) * std::cos(b),
                              RADIUS * std::sin(a) * std::sin(b), RADIUS * std::cos(a)});
        }
    }
    points.push_back({0, 0, -RADIUS});
    // The south pole is pushed last, so the size is also its 1-based number: 1 + 59 * 120 + 1 =
    // 7082.
    const int south = static_cast<int>(points.size());
    // Vertex 1 is the north pole, so ring 1 starts at 2. The modulo closes each ring: id(1, 120)
    // is id(1, 0) = 2.
    auto id = [](int i, int j) { return 2 + (i - 1) * SEGMENTS + j % SEGMENTS; };
    for (int j = 0; j < SEGMENTS; ++j) {
        triangles.push_back({1, id(1, j), id(1, j + 1)});
        // The ring vertices are taken in the opposite order to the north cap, which keeps the
        // triangles facing outwards at both poles.
        triangles.push_back({south, id(RINGS - 1, j + 1), id(RINGS - 1, j)});
        for (int i = 1; i + 1 < RINGS; ++i) {
            triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    for (Point& p : points) {
        // Scaling about the origin moves a point along its radius by exactly the random amount,
        // between 5.95 and 6.05 from the centre.
        const double f = 1.0 + u(random) / RADIUS;
        for (double& c : p) c *= f;
    }
    build(points, triangles);
    // A Gaussian-weighted mean of the neighbours' heights also pulls a curved surface in by
    // about d^2 / 2 R per iteration: a few iterations remove the noise.
    options->smoothing_iterations = 4;
    auto stats = [&](double* mean, double* spread) {
        double sum = 0.0, sum2 = 0.0;
        const int n = mesh->vertex_count;
        for (int p = 1; p <= n; ++p) sum += distance(at(p), {0, 0, 0});
        *mean = sum / n;
        for (int p = 1; p <= n; ++p) sum2 += std::pow(distance(at(p), {0, 0, 0}) - *mean, 2);
        *spread = std::sqrt(sum2 / n);
    };
    double mean0, spread0;
    stats(&mean0, &spread0);
    ASSERT_EQ(polish::denois(mesh), 1);
    double mean, spread;
    stats(&mean, &spread);
    EXPECT_LT(spread, 0.5 * spread0);
    EXPECT_NEAR(mean, mean0, 0.01 * RADIUS);
}

TEST_F(PolishSmoothing, DenoisingRunsAtMostTheIterationsAsked) {
    noisy_torus(0.05);
    // With no iterations allowed the positions must come back bit for bit, so the pass may not
    // move a vertex before it checks the count.
    options->smoothing_iterations = 0;
    const std::vector<Point> before = positions();
    ASSERT_EQ(polish::denois(mesh), 1);
    EXPECT_EQ(positions(), before);
}

TEST_F(PolishSmoothing, IterationLinesGoThroughTheMessageLayer) {
    struct Case {
        const char* name;
        int (*pass)(polish::WorkMesh*);
        std::vector<std::string> texts;
    };
    // Most texts stop before the residual, whose value depends on the mesh; only the first denois
    // line is matched with its number.
    const Case cases[] = {{"noshrk",
                           polish::noshrk,
                           {"  ** NO-SHRINKAGE SURFACE SMOOTHING", "    iter        1  res "}},
                          {"denois",
                           polish::denois,
                           {"    iter        1  res 1.00E+00\r", "    iter        2  res "}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each pass, since the one before has moved the vertices and may have
        // changed the options.
        noisy_torus(0.05);
        options->tolerance = 0.1;
        options->smoothing_iterations = 2;
        options->verbosity = -5;
        log.clear();
        // The lines must reach the log and nothing else: output written straight to stdout would
        // be caught here and fail the test.
        testing::internal::CaptureStdout();
        ASSERT_EQ(c.pass(mesh), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string texts = log.texts(0);
        for (const std::string& t : c.texts) EXPECT_NE(texts.find(t), std::string::npos) << t;
    }
}

}  // namespace
}  // namespace polish_test
