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

#include "../common/BoxStl.h"

namespace {

using box_stl::Point;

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
    // Cells of side at most maxSide / sqrt(2) keep the diagonals within maxSide.
    std::array<int, 3> cells{};
    for (size_t a = 0; a < 3; ++a)
        cells[a] = std::max(1, int(std::ceil((hi[a] - lo[a]) * std::sqrt(2.0) / maxSide - 1e-9)));
    if (!box_stl::WriteBox(argv[1], "mould_block", lo, hi, cells)) {
        std::fprintf(stderr, "make_mould_block: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
