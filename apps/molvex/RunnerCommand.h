// `molvex runner`: a CAD part and the runner lines of a BEA file meshed into one volume mesh
// set: the runner solid (prism and hexahedral rings, connectors, mirror planes, gates joined to
// the part), the part cavity filled with tetrahedra and the heating elements' parts.
#pragma once

/// Runs the command with the arguments after "runner". Returns the process exit status: 0 on
/// success; 1 with a one-line message on standard error when a file cannot be read or holds
/// nothing to mesh, the request or the tetrahedral mesher refuses, or a file or folder cannot
/// be made (nothing written then); 1 as well, after a warning line each and with the files
/// written, when the gates were not all joined or a line or connector node got no cells; 2 for
/// a wrong argument (nothing read).
int RunRunnerCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kRunnerUsage[];
