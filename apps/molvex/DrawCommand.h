// `molvex draw`: a picture of a CAD part or of a volume mesh, drawn off screen.
#pragma once

/// Runs the command with the arguments after "draw". Returns the process exit status: 0 when
/// the picture was written, 1 with one line on standard error for a file that cannot be read
/// or drawn (nothing written), 2 for a wrong argument.
int RunDrawCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kDrawUsage[];
