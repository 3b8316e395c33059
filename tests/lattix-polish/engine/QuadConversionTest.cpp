// Quadrangle quality, the conversion of a triangle mesh into quadrangles only, and the
// smoothing of the quadrangle mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/QuadConversion.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

constexpr double PI = 3.14159265358979323846;

TEST(PolishQuadQuality, MeasuresShapeAndRefusesFoldedOrFlatQuadrangles) {
    struct Case {
        const char* name;
        Point p[4];
        int valid;
        double quality;
    };
    const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
    const Case cases[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1.0},
        {"long rectangle", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}}, 1, 1.0},
        // Corners of 60 and 120 degrees: 2/3 either way.
        {"rhombus", {{0, 0, 0}, {1, 0, 0}, {1 + c60, s60, 0}, {c60, s60, 0}}, 1, 2.0 / 3.0},
        {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1, 1.0},
        {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, 0, 0.0},
        {"flat", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, 0.0},
        {"bow tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0.0},
        {"arrow head", {{0, 0, 0}, {2, 0, 0}, {0.5, 0.5, 0}, {0, 2, 0}}, 0, 0.0},
    };
    for (const Case& c : cases) {
        double q = -1.0, n[3] = {9, 9, 9};
        EXPECT_EQ(
            polish::quad_quality(c.p[0].data(), c.p[1].data(), c.p[2].data(), c.p[3].data(), &q, n),
            c.valid)
            << c.name;
        EXPECT_NEAR(q, c.quality, 1e-12) << c.name;
        if (c.valid) {
            EXPECT_NEAR(std::fabs(n[2]), 1.0, 1e-12) << c.name;
        }
    }
}

class PolishQuadConversion : public EngineMeshTest {
protected:
    void prepare(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                 int vertex_room) {
        build(points, triangles);
        const int nt = static_cast<int>(triangles.size());
        ASSERT_EQ(polish::zaldy1(nt + 8, vertex_room, 12 * nt + 8, -1, mesh, 2), 1);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits &= ~polish::OPT_MAPPING;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        options->verbosity = 0;
    }
    // Unit square cut along its diagonal (2, 3), its corner 4 lifted to fold it by `degrees`.
    void square(double degrees = 0.0) {
        const double a = degrees * PI / 180.0;
        // Vertex 4 turns about the diagonal from (1, 1, 0).
        const double h = std::sqrt(0.5);
        const double c[3] = {0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::cos(a), h * std::sin(a)};
        prepare({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {c[0], c[1], c[2]}}, {{1, 2, 3}, {3, 2, 4}}, 32);
    }
    Point at(int v) const {
        const polish::WorkVertex& w = mesh->vertices[v];
        return {w.x, w.y, w.z};
    }
    // Every vertex after the first `given` lies at the middle of an input edge or at the
    // centre of an input triangle.
    double worst_quad_quality() const {
        double worst = 1.0;
        for (int q = 1; q <= mesh->quad_count; ++q) worst = std::min(worst, mesh->quads[q].quality);
        return worst;
    }
};

TEST_F(PolishQuadConversion, TwoRightTrianglesBecomeFourSquaresAroundTheCentre) {
    square();
    mesh->option_bits |= polish::OPT_POINT_SMOOTHING;
    ASSERT_EQ(polish::gristq(mesh, 1), 1);
    ASSERT_EQ(mesh->quad_count, 4);
    ASSERT_EQ(mesh->vertex_count, 9);  // 5 edge midpoints, the diagonal's is the centre
    std::vector<Point> expected_new = {
        {0.5, 0, 0}, {0, 0.5, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}, {0.5, 1, 0}};
    std::vector<Point> made;
    for (int v = 5; v <= 9; ++v) made.push_back(at(v));
    std::sort(made.begin(), made.end());
    std::sort(expected_new.begin(), expected_new.end());
    EXPECT_EQ(made, expected_new);
    int centre = 0;
    for (int v = 5; v <= 9; ++v)
        if (at(v) == Point{0.5, 0.5, 0}) centre = v;
    const int corners[] = {1, 2, 4, 3};  // the pair's quadrangle, counter-clockwise
    for (int q = 1; q <= 4; ++q) {
        const polish::WorkQuad& Q = mesh->quads[q];
        SCOPED_TRACE(q);
        EXPECT_EQ(Q.v[0], corners[q - 1]);  // around corner k, starting at it
        EXPECT_EQ(Q.v[2], centre);
        EXPECT_DOUBLE_EQ(Q.quality, 1.0);
        EXPECT_NEAR(Q.normal[2], 1.0, 1e-12);
        // Outer sides are the square's boundary (ridge), inner ones carry nothing.
        EXPECT_EQ(Q.edge_flags[0], polish::FLAG_RIDGE);
        EXPECT_EQ(Q.edge_flags[3], polish::FLAG_RIDGE);
        EXPECT_EQ(Q.edge_flags[1] | Q.edge_flags[2], 0);
        // Linked to the two quadrangles sharing its inner sides.
        EXPECT_NE(Q.adj[1], 0);
        EXPECT_NE(Q.adj[2], 0);
        EXPECT_EQ(Q.adj[0], 0);
    }
}

TEST_F(PolishQuadConversion, WithoutPointSmoothingQuadranglesAreNeitherLinkedNorMoved) {
    // A lopsided pair: smoothing would move the centre, so a still centre shows it is off.
    prepare({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2.5, 1.2, 0}}, {{1, 2, 3}, {3, 2, 4}}, 32);
    mesh->option_bits &= ~polish::OPT_POINT_SMOOTHING;
    ASSERT_EQ(polish::gristq(mesh, 1), 1);
    ASSERT_EQ(mesh->quad_count, 4);
    const Point centre = at(mesh->quads[1].v[2]);
    EXPECT_DOUBLE_EQ(centre[0], 1.0);
    EXPECT_DOUBLE_EQ(centre[1], 0.5);
    for (int q = 1; q <= 4; ++q)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh->quads[q].adj[i], 0);
}

TEST_F(PolishQuadConversion, TrianglesFoldedBeyondTwelveDegreesAreNotPaired) {
    struct Case {
        double fold;
        int quads, vertices;
    };
    const Case cases[] = {{0.0, 4, 9}, {11.0, 4, 9}, {13.0, 6, 11}, {90.0, 6, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fold);
        square(c.fold);
        ASSERT_EQ(polish::gristq(mesh, 1), 1);
        EXPECT_EQ(mesh->quad_count, c.quads);
        EXPECT_EQ(mesh->vertex_count, c.vertices);
        EXPECT_GT(worst_quad_quality(), 0.0);
    }
}

TEST_F(PolishQuadConversion, UnpairedTriangleGetsThreeQuadrangles) {
    // The diagonal of the square is a ridge: nothing pairs across it.
    square();
    flag_edge(2, 3, polish::FLAG_RIDGE);
    ASSERT_EQ(polish::gristq(mesh, 1), 1);
    ASSERT_EQ(mesh->quad_count, 6);
    const polish::WorkQuad& Q = mesh->quads[1];
    EXPECT_EQ(Q.v[0], 1);
    // The centre is the centroid of the first triangle.
    const Point c = at(Q.v[2]);
    EXPECT_NEAR(c[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(c[1], 1.0 / 3.0, 1e-12);
    EXPECT_EQ(mesh->vertices[Q.v[2]].flags, 0);
    // The split ridge passes its flag to the quadrangle sides along it, on both sides.
    int ridge_sides = 0;
    for (int q = 1; q <= 6; ++q)
        for (int i = 0; i < 4; ++i) {
            const polish::WorkQuad& R = mesh->quads[q];
            const Point a = at(R.v[i]), b = at(R.v[(i + 1) % 4]);
            if (std::fabs(a[0] + a[1] - 1) < 1e-12 && std::fabs(b[0] + b[1] - 1) < 1e-12) {
                EXPECT_EQ(R.edge_flags[i], polish::FLAG_RIDGE);
                ++ridge_sides;
            }
        }
    EXPECT_EQ(ridge_sides, 4);
}

TEST_F(PolishQuadConversion, TooLittleVertexRoomFailsWithACapacityError) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    grid_surface(3, 3, 1.0, p, t);
    prepare(p, t, 64);
    mesh->vertex_capacity = 40;  // 16 vertices; the 33 edges need more midpoints than that
    ASSERT_EQ(polish::gristq(mesh, 1), 0);
    EXPECT_EQ(polish::exit_code % 10000, 3200);  // "NOT ENOUGH MEMORY TO CREATE NEW %s."
}

class PolishQuadSmoothing : public PolishQuadConversion {
protected:
    // A 4 x 4 grid of unit squares cut in quadrangles of side 1/2, not yet smoothed.
    void grid() {
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(4, 4, 1.0, p, t);
        prepare(p, t, 200);
        ASSERT_EQ(polish::gristq(mesh, 1), 1);
        ASSERT_EQ(mesh->quad_count, 64);
        ASSERT_EQ(polish::updtop_q(mesh), 1);
    }
    void remeasure() {
        for (int q = 1; q <= mesh->quad_count; ++q) {
            polish::WorkQuad& Q = mesh->quads[q];
            Point c[4];
            for (int k = 0; k < 4; ++k) c[k] = at(Q.v[k]);
            polish::quad_quality(c[0].data(), c[1].data(), c[2].data(), c[3].data(), &Q.quality,
                                 Q.normal);
        }
    }
    int vertex_at(const Point& p) const {
        for (int v = 1; v <= mesh->vertex_count; ++v)
            if (at(v) == p) return v;
        return 0;
    }
};

TEST_F(PolishQuadSmoothing, SquareGridVerticesStay) {
    grid();
    std::vector<Point> before;
    for (int v = 1; v <= mesh->vertex_count; ++v) before.push_back(at(v));
    EXPECT_EQ(polish::optpo1_q(mesh, 0.95), 0);
    for (int v = 1; v <= mesh->vertex_count; ++v) EXPECT_EQ(at(v), before[size_t(v - 1)]) << v;
    EXPECT_DOUBLE_EQ(worst_quad_quality(), 1.0);
}

TEST_F(PolishQuadSmoothing, ShiftedVertexMovesBackAndTheWorstQuadrangleImproves) {
    grid();
    const int v = vertex_at({2.0, 2.0, 0.0});
    ASSERT_NE(v, 0);
    mesh->vertices[v].x += 0.15;
    mesh->vertices[v].y += 0.1;
    remeasure();
    const double worst_before = worst_quad_quality();
    EXPECT_GE(polish::optpo1_q(mesh, 0.95), 1);
    const Point p = at(v);
    EXPECT_LT(std::hypot(p[0] - 2.0, p[1] - 2.0), std::hypot(0.15, 0.1));
    EXPECT_DOUBLE_EQ(p[2], 0.0);  // stays in its plane
    EXPECT_GT(worst_quad_quality(), worst_before);
    EXPECT_GE(polish::message_args.reals[0], 0.0);
}

}  // namespace
}  // namespace polish_test
