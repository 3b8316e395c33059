// Small working meshes for the engine's tests, built in code: a session's work mesh filled
// with vertices and triangles, adjacency through the edge hash, normals and qualities as the
// topology preparation leaves them.
#pragma once

#include <array>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;  ///< 1-based vertex numbers

/// \name Named surfaces (outward oriented, closed unless said)
/// Cube [0, size]^3 with n segments along each edge, two triangles per square.
void cube_surface(int n, double size, std::vector<Point>& points, std::vector<Triangle>& triangles);
/// Torus with radii r_major, r_minor, m x n quadrangles cut in two.
void torus_surface(int m, int n, double r_major, double r_minor, std::vector<Point>& points,
                   std::vector<Triangle>& triangles);
/// Flat open grid of nx x ny squares of side h in the plane z = 0, normals +z.
void grid_surface(int nx, int ny, double h, std::vector<Point>& points,
                  std::vector<Triangle>& triangles);

/// A session whose work mesh the tests fill.
class EngineMeshTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Fills the work mesh: vertices, triangles, adjacency (boundary sides get the ridge bit
    /// as the adjacency step gives it), unit normals and shape qualities.
    void build(const std::vector<Point>& points, const std::vector<Triangle>& triangles);
    /// One normal record per corner, equal to its triangle's normal (cone 1).
    void corner_normals_from_triangles();
    /// build, corner normals from the triangles, unit sizes, quadric fits allowed and every
    /// boundary vertex on a ridge: a patch ready for the relocation passes.
    void build_patch(const std::vector<Point>& points, const std::vector<Triangle>& triangles);
    /// Appends a normal record n; its number.
    int add_normal(const Point& n);
    /// Side of triangle t joining vertices a and b (-1 when none).
    int side_of(int t, int a, int b) const;
    /// Sets bits on the side (a, b) in every triangle that has it.
    void flag_edge(int a, int b, std::uint8_t bits);

    polish::WorkMesh* mesh = nullptr;
    polish::EngineOptions* options = nullptr;
    polish::EngineOptions saved_options;
};

}  // namespace polish_test
