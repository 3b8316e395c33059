// make_mould_block: writes a box as a closed ASCII STL surface for `molvex channels --mould`:
// every side a grid of equal rectangles, each split into two triangles, fine enough that no
// triangle side (diagonals included) is longer than MAX_SIDE. Normals point out of the box.
// Coordinates in millimetres, printed with 17 significant digits so that the box's own
// faces come back exactly.
//
//   make_mould_block OUT.stl XMIN XMAX YMIN YMAX ZMIN ZMAX MAX_SIDE
//
// The bundled example: make_mould_block cooling_mould.stl 50 150 -30 30 -30 30 5
//
// Exit status 0 on success, 1 when the file cannot be written, 2 on a wrong argument.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Point = std::array<double, 3>;

void Facet(std::FILE* out, const Point& a, const Point& b, const Point& c) {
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

// Grid lines along one axis: n + 1 values from lo to hi, the ends exact.
double At(double lo, double hi, int i, int n) { return i == n ? hi : lo + (hi - lo) * i / n; }

bool WriteBox(const std::string& path, const Point& lo, const Point& hi, double maxSide) {
    // Cells of side at most maxSide / sqrt(2) keep the diagonals within maxSide.
    int cells[3];
    for (int a = 0; a < 3; ++a)
        cells[a] = std::max(1, int(std::ceil((hi[a] - lo[a]) * std::sqrt(2.0) / maxSide - 1e-9)));
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out, "solid mould_block\n");
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < cells[u]; ++i)
                for (int j = 0; j < cells[w]; ++j) {
                    const auto corner = [&](int di, int dj) {
                        Point p{};
                        p[axis] = side ? hi[axis] : lo[axis];
                        p[u] = At(lo[u], hi[u], i + di, cells[u]);
                        p[w] = At(lo[w], hi[w], j + dj, cells[w]);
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
    std::fprintf(out, "endsolid mould_block\n");
    return std::fclose(out) == 0;
}

bool Number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
    Point lo{}, hi{};
    double maxSide = 0;
    bool good = argc == 9;
    for (int a = 0; good && a < 3; ++a)
        good = Number(argv[2 + 2 * a], lo[a]) && Number(argv[3 + 2 * a], hi[a]) && lo[a] < hi[a];
    good = good && Number(argv[8], maxSide) && maxSide > 0;
    if (!good) {
        std::fprintf(stderr,
                     "usage: make_mould_block OUT.stl XMIN XMAX YMIN YMAX ZMIN ZMAX MAX_SIDE\n");
        return 2;
    }
    if (!WriteBox(argv[1], lo, hi, maxSide)) {
        std::fprintf(stderr, "make_mould_block: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
