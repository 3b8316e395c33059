// `molvex volume SURFACE... --cells hexa`: the hexahedral volume mesh of one closed surface,
// or of several touching closed surfaces (one domain each, tag k + 1 for argument k).
#pragma once

/// Runs the command with the arguments after "volume" (including "--cells hexa"). Returns
/// the exit status: 0 on success, 1 with a one-line message on standard error for a failure,
/// 2 for a wrong argument (with the usage line).
int RunHexaVolumeCommand(int argc, char** argv);

/// The usage line of the hexahedral road.
extern const char kHexaVolumeUsage[];
