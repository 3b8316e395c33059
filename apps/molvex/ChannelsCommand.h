// `molvex channels`: the cooling channels of a BEA file meshed into one volume mesh of prism
// rings along the pipes and meshed connectors at their junctions and bends.
#pragma once

/// Runs the command with the arguments after "channels". Returns the process exit status: 0
/// on success; 1 with a one-line message on standard error when the file cannot be read,
/// holds no lines, a curve is too tight for its pipe, the channels cannot be meshed or a file
/// or folder cannot be made (nothing written); 1 as well, after warnings and with the files
/// written, when a line or a connector node got no cells; 2 for a wrong argument.
int RunChannelsCommand(int argc, char** argv);

/// The usage line of the command.
extern const char kChannelsUsage[];
