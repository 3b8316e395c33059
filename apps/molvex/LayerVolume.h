// `molvex volume SURFACE --cells layers|extrude`: boundary layers of prisms grown inward from
// a closed surface around a core of tetrahedra, or the two extruded layers alone.
#pragma once

/// Runs the command with the arguments after "volume" (including "--cells layers" or
/// "--cells extrude"). Returns the exit status: 0 on success, 1 with a one-line message on
/// standard error for a failure, 2 for a wrong argument (with the usage line).
int RunLayerVolumeCommand(int argc, char** argv);

/// The usage lines of the layer road and of the extrusion road.
extern const char kLayerVolumeUsage[];
extern const char kExtrudeVolumeUsage[];
