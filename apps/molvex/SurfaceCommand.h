// `molvex surface`: the surface meshes of the bodies of a CAD file.
#pragma once

/// Runs the command with the arguments after "surface". Returns the process exit status: 0
/// when every body was meshed and written, 1 with a one-line message on standard error for a
/// file that cannot be read or a body left unmeshed (the others are still written), 2 for a
/// wrong argument.
int RunSurfaceCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kSurfaceUsage[];
