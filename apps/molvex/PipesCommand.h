// `molvex pipes`: the volume lines of a BEA file built into one closed pipe body per channel
// route, each written as a STEP file.
#pragma once

/// Runs the command with the arguments after "pipes". Returns the process exit status: 0 on
/// success (a route whose shell stays open is written, with a warning), 1 with a one-line
/// message on standard error when the file cannot be read, holds no lines, a route is refused
/// or a file or folder cannot be made (the output folder keeps what it held), 2 for a wrong
/// argument.
int RunPipesCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kPipesUsage[];
