// make_two_cubes: writes two stacked 20 mm cubes, (0,0,0)-(20,20,20) and (0,0,20)-(20,20,40),
// as two ASCII STL surfaces, the lower and the upper domain of a two-domain hexahedral run.
// Every face is a 5 x 5 grid of squares, each split into two triangles along the same
// diagonal, so that the face the cubes share has the same nodes and triangles in both files.
// Normals point out of each cube.
//
//   make_two_cubes LOWER.stl UPPER.stl
//
// Exit status 0 on success, 1 when a file cannot be written, 2 on a wrong argument.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Point = std::array<double, 3>;

constexpr double kSide = 20.0;
constexpr int kCells = 5;

// One triangle in STL text, with the normal of its corner order.
void Facet(std::FILE* out, const Point& a, const Point& b, const Point& c) {
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    for (double& x : n) x = len > 0 ? x / std::sqrt(len) : 0;
    std::fprintf(out, "  facet normal %g %g %g\n    outer loop\n", n[0], n[1], n[2]);
    for (const Point* p : {&a, &b, &c})
        std::fprintf(out, "      vertex %g %g %g\n", (*p)[0], (*p)[1], (*p)[2]);
    std::fprintf(out, "    endloop\n  endfacet\n");
}

// The cube with its low corner at height z0. Each face is a grid over (u, v) directions
// chosen so that u x v points outward; the grid is laid out in absolute coordinates, so a
// face seen from both cubes gets the same nodes and the same diagonals.
bool WriteCube(const std::string& path, double z0) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out, "solid cube\n");
    const double h = kSide / kCells;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < kCells; ++i) {
                for (int j = 0; j < kCells; ++j) {
                    auto corner = [&](int di, int dj) {
                        Point p{};
                        p[axis] = side * kSide;
                        p[u] = (i + di) * h;
                        p[w] = (j + dj) * h;
                        p[2] += z0;
                        return p;
                    };
                    const Point a = corner(0, 0), b = corner(1, 0), c = corner(1, 1),
                                d = corner(0, 1);
                    // (u, w) turns about +axis: the high side as is, the low side reversed.
                    if (side == 1) {
                        Facet(out, a, b, c);
                        Facet(out, a, c, d);
                    } else {
                        Facet(out, a, c, b);
                        Facet(out, a, d, c);
                    }
                }
            }
        }
    }
    std::fprintf(out, "endsolid cube\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_two_cubes LOWER.stl UPPER.stl\n");
        return 2;
    }
    if (!WriteCube(argv[1], 0.0) || !WriteCube(argv[2], kSide)) {
        std::fprintf(stderr, "make_two_cubes: cannot write the STL files\n");
        return 1;
    }
    return 0;
}
