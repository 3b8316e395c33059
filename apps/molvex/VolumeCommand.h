// `molvex volume`: the tetrahedral volume mesh of a closed surface mesh file.
#pragma once

/// Seconds spent in each phase of one run (for measuring the host's own share).
struct VolumeTimings {
    double read = 0;    ///< reading the surface file
    double clean = 0;   ///< merging repeated nodes, dropping repeated faces, the closedness check
    double remesh = 0;  ///< the surface remeshed first (--remesh)
    double mesh = 0;    ///< CLattixTools::TransformTriangleToTetra (mesher and conversion)
    double write = 0;   ///< the NASTRAN, GMF and PG3 files
    double report = 0;  ///< counts and the quality summary
};

/// Runs the command with the arguments after "volume". Returns the process exit status: 0 on
/// success, 1 with a one-line message on standard error for a failure, 2 for a wrong argument.
/// `timings`, when given, receives the time of each phase reached.
int RunVolumeCommand(int argc, char** argv, VolumeTimings* timings = nullptr);

/// The usage line of the command.
extern const char kVolumeUsage[];
