// `molvex lines`: the volume lines of a BEA file, read into an empty model and listed.
#pragma once

/// Runs the command with the arguments after "lines". Returns the process exit status: 0 on
/// success, 1 with a one-line message on standard error when the file cannot be read or holds
/// no readable lines block, 2 for a wrong argument.
int RunLinesCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kLinesUsage[];
