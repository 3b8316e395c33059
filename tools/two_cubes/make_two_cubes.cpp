// make_two_cubes: writes two stacked 20 mm cubes, (0,0,0)-(20,20,20) and (0,0,20)-(20,20,40),
// as two ASCII STL surfaces, the lower and the upper domain of a two-domain hexahedral run.
// Every face is a 5 x 5 grid of squares, each split into two triangles along the same
// diagonal, so that the face the cubes share has the same nodes and triangles in both files.
// Normals point out of each cube.
//
//   make_two_cubes LOWER.stl UPPER.stl
//
// Exit status 0 on success, 1 when a file cannot be written, 2 on a wrong argument.
#include <cstdio>
#include <string>

#include "../common/BoxStl.h"

namespace {

constexpr double kSide = 20.0;
constexpr int kCells = 5;

// The cube with its low corner at height z0.
bool WriteCube(const std::string& path, double z0) {
    return box_stl::WriteBox(path, "cube", {0, 0, z0}, {kSide, kSide, z0 + kSide},
                             {kCells, kCells, kCells});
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
