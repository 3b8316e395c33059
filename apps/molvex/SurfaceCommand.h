// `molvex surface`: the surface meshes of the bodies of a CAD file.
#pragma once

#include <cstddef>

/// What one run meshed, summed over its bodies (for measuring the command).
struct SurfaceSummary {
    size_t triangles = 0;
    double smallestAngle = 0;  ///< degrees
    double shareAbove20 = 0;   ///< percent of the triangles whose smallest angle is above 20
    double size = 0;           ///< the element size used (the smallest of them), millimetres
};

/// Runs the command with the arguments after "surface". Returns the process exit status: 0
/// when every body was meshed and written, 1 with a one-line message on standard error for a
/// file that cannot be read or a body left unmeshed (the others are still written), 2 for a
/// wrong argument. `summary`, when given, receives what was meshed.
int RunSurfaceCommand(int argc, char** argv, SurfaceSummary* summary = nullptr);

/// The usage line of the command.
extern const char kSurfaceUsage[];
