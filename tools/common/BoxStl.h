// A box as a closed ASCII STL surface, shared by the generators of the bundled examples: every
// side a grid of equal rectangles laid out in absolute coordinates (so that two boxes sharing
// a side get the same nodes and triangles there), each split into two triangles along the
// same diagonal, normals pointing out of the box. Coordinates are printed with 17 significant
// digits, so the box's own faces come back exactly.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace box_stl {

using Point = std::array<double, 3>;

/// One triangle in STL text, with the normal of its corner order.
inline void Facet(std::FILE* out, const Point& a, const Point& b, const Point& c) {
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x = len > 0 ? x / len : 0;
    std::fprintf(out, "  facet normal %g %g %g\n    outer loop\n", n[0], n[1], n[2]);
    for (const Point* p : {&a, &b, &c})
        std::fprintf(out, "      vertex %.17g %.17g %.17g\n", (*p)[0], (*p)[1], (*p)[2]);
    std::fprintf(out, "    endloop\n  endfacet\n");
}

/// Grid line i of n from lo to hi, the ends exact.
inline double At(double lo, double hi, int i, int n) {
    return i == n ? hi : lo + (hi - lo) * i / n;
}

/// Writes the box [lo, hi] with cells[a] rectangles along axis a; false when the file cannot
/// be written.
inline bool WriteBox(const std::string& path, const char* name, const Point& lo, const Point& hi,
                     const std::array<int, 3>& cells) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out, "solid %s\n", name);
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < cells[size_t(u)]; ++i)
                for (int j = 0; j < cells[size_t(w)]; ++j) {
                    const auto corner = [&](int di, int dj) {
                        Point p{};
                        p[size_t(axis)] = side ? hi[size_t(axis)] : lo[size_t(axis)];
                        p[size_t(u)] = At(lo[size_t(u)], hi[size_t(u)], i + di, cells[size_t(u)]);
                        p[size_t(w)] = At(lo[size_t(w)], hi[size_t(w)], j + dj, cells[size_t(w)]);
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
    std::fprintf(out, "endsolid %s\n", name);
    return std::fclose(out) == 0;
}

}  // namespace box_stl
