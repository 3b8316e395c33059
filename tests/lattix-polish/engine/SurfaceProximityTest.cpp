// Surface proximity: the divisor, gaps between facing feature lines, and the sizes they bound.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/EngineOptions.h"
#include "engine/SurfaceProximity.h"
#include "lattix-polish/engine/EngineMeshes.h"

namespace polish_test {
namespace {

class PolishProximity : public EngineMeshTest {
protected:
    // A strip of nx x ny unit squares whose long sides y = 0 and y = ny are the facing lines;
    // the four corners of the strip are corners, so each side is its own chain. A U-shaped
    // strip has corners at its left end only: its two long sides and its right end make one
    // chain whose legs face each other.
    void strip(int nx, int ny, bool u_shaped = false) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        grid_surface(nx, ny, 1.0, points, triangles);
        build(points, triangles);
        for (int p : {1, nx + 1, ny * (nx + 1) + 1, (ny + 1) * (nx + 1)}) {
            if (u_shaped && p % (nx + 1) == 0) continue;
            mesh->vertices[p].flags |= polish::VERTEX_CORNER;
        }
        polish::mesh_stats.bbox_diagonal = 100.0;
    }
};

TEST_F(PolishProximity, DivisorFromLayersAndGradation) {
    struct Case {
        const char* what;
        int layers;
        double proximity_gradation, gradation;
        double factor;
    };
    const double g = 1.3;
    const Case cases[] = {
        {"three layers, gradation 1.3: divide by about 3.6", 3, -1.0, g,
         (1 + 2 * std::log(g) / (g - 1)) / (2 + g) / 3},
        {"one layer: the gap itself", 1, -1.0, g, 1.0},
        {"two layers", 2, 1.5, g, std::log(1.5) / 0.5 / 2},
        {"no layer count: one layer times the gradation", 0, -1.0, g, g},
        {"a gradation below 1 becomes 1.2071", 2, -1.0, 0.5,
         std::log(1.2071067811865475) / 0.2071067811865475 / 2},
        {"a gradation that hardly grows counts as 1", 4, 1.01, g, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options->near2d_layers = c.layers;
        options->near2d_gradation = c.proximity_gradation;
        options->gradation = c.gradation;
        EXPECT_EQ(polish::proximity_divisor(mesh), 0);
        EXPECT_NEAR(mesh->proximity_factor, c.factor, 1e-12);
        EXPECT_EQ(options->near2d_gradation, c.proximity_gradation);  // the option is kept
    }
    options->near2d_layers = 3;
    options->near2d_gradation = -1.0;
    options->gradation = 1.3;
    polish::proximity_divisor(mesh);
    EXPECT_NEAR(1.0 / mesh->proximity_factor, 3.6, 0.01);
}

TEST_F(PolishProximity, FacingLinesRecordTheirGap) {
    for (const auto& [height, u_shaped] :
         {std::pair{1, false}, std::pair{2, false}, std::pair{3, false}, std::pair{2, true}}) {
        SCOPED_TRACE(height);
        SCOPED_TRACE(u_shaped ? "one U-shaped chain" : "two straight chains");
        strip(8, height, u_shaped);
        ASSERT_EQ(polish::proximite(mesh), 0);
        const int row = 9;
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            const polish::ProximityRecord& r = mesh->proximity[p];
            const int j = (p - 1) / row;
            if (j == 0 || j == height) {
                EXPECT_NEAR(r.distance, height, 1e-12) << "vertex " << p;
                EXPECT_NEAR(std::fabs(r.dy), height, 1e-12) << "vertex " << p;
                EXPECT_EQ(r.dy > 0, j == 0) << "vertex " << p;  // towards the other line
            } else if (p % row != 1 && p % row != 0) {
                EXPECT_EQ(r.distance, -1.0) << "vertex " << p;  // off the feature lines
            }
        }
    }
}

// Two separate parallel plates 8 x 2, the second 0.5 above the first. The fronts spread over
// the triangles of one plate only, so each long side records its own plate's width (2), never
// the gap (0.5) between the plates: the proximity is measured within the surface.
TEST_F(PolishProximity, TwoParallelPlatesEachRecordTheirOwnWidth) {
    std::vector<Point> points, upper;
    std::vector<Triangle> triangles, upperTriangles;
    grid_surface(8, 2, 1.0, points, triangles);
    grid_surface(8, 2, 1.0, upper, upperTriangles);
    const int plate = static_cast<int>(points.size());  // 27 vertices per plate
    for (Point p : upper) {
        p[2] += 0.5;
        points.push_back(p);
    }
    for (Triangle t : upperTriangles) {
        for (int& v : t) v += plate;
        triangles.push_back(t);
    }
    build(points, triangles);
    for (int first : {0, plate})
        for (int p : {1, 9, 19, 27}) mesh->vertices[first + p].flags |= polish::VERTEX_CORNER;
    polish::mesh_stats.bbox_diagonal = 100.0;
    ASSERT_EQ(polish::proximite(mesh), 0);
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        const polish::ProximityRecord& r = mesh->proximity[p];
        const int j = ((p - 1) % plate) / 9;
        if (j == 0 || j == 2) {
            EXPECT_NEAR(r.distance, 2.0, 1e-12) << "vertex " << p;
            EXPECT_EQ(r.dz, 0.0) << "vertex " << p;  // across its own plate
        } else if (p % 9 != 1 && p % 9 != 0) {
            EXPECT_EQ(r.distance, -1.0) << "vertex " << p;
        }
    }
}

TEST_F(PolishProximity, SizesAreBoundedByTheScaledGap) {
    strip(8, 2);
    options->near2d_layers = 1;
    mesh->vertices[1].size = 0.5;   // already finer: kept
    mesh->vertices[3].size = 50.0;  // coarser: lowered
    ASSERT_EQ(polish::apply_surface_proximity(mesh), 1);
    EXPECT_EQ(mesh->proximity_factor, 1.0);
    EXPECT_EQ(mesh->vertices[1].size, 0.5);
    EXPECT_NEAR(mesh->vertices[3].size, 2.0, 1e-12);
    EXPECT_NEAR(mesh->vertices[5].size, 2.0, 1e-12);
    EXPECT_EQ(mesh->vertices[9 + 5].size, 100.0);  // middle row: the diagonal
    // Two layers halve the sizes (with a gradation so close to 1 that it does not count).
    strip(8, 2);
    options->near2d_layers = 2;
    options->near2d_gradation = 1.001;
    ASSERT_EQ(polish::apply_surface_proximity(mesh), 1);
    EXPECT_NEAR(mesh->vertices[5].size, 1.0, 1e-12);
    EXPECT_NEAR(mesh->proximity[5].distance, 1.0, 1e-12);
}

TEST_F(PolishProximity, NoFeatureLinesNoRecords) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(2, 1.0, points, triangles);
    build(points, triangles);
    polish::mesh_stats.bbox_diagonal = 7.0;
    mesh->vertices[2].size = 0.25;
    options->near2d_layers = 1;
    ASSERT_EQ(polish::apply_surface_proximity(mesh), 1);
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        EXPECT_EQ(mesh->proximity[p].distance, -1.0);
        EXPECT_EQ(mesh->vertices[p].size, p == 2 ? 0.25 : 7.0);
    }
}

}  // namespace
}  // namespace polish_test
