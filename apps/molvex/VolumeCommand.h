// `molvex volume`: the tetrahedral volume mesh of a closed surface mesh file.
#pragma once

/// Runs the command with the arguments after "volume". Returns the process exit status: 0 on
/// success, 1 with a one-line message on standard error for a failure, 2 for a wrong argument.
int RunVolumeCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kVolumeUsage[];
