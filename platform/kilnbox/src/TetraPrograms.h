// The tetrahedral programs of the Kilnbox folder ("volumexV4.2.exe", "volumexV4.0.exe" and
// "Win7/lattix-volume.exe") are the TetGen helper started under those names with a command
// line: this is their front end. It reads the exchange files the command line names, meshes
// through the helper's one TetGen run, and writes the result files:
//
// - older program: -M 0 -f BASE -v 2 -c 1 -E -t -b -IPb -Dcpropa=X reads BASE.pointsb and
//   BASE.facesb and writes BASE.noboiteb8 ("volumexV4.0.exe": BASE.noboiteb), then the
//   marker BASE.bb that says the result is complete;
// - current program: -M 0 --in IN.meshb --out OUT.meshb -v 2 -c 1 -Dcpropa=X
//   --pthreads_mode safe [--no_internal_points --no_initial_central_point]
//   [--max_number_of_threads N] [--volume_proximity_layers K] reads the GMF surface and
//   writes the GMF volume mesh.
//
// The boundary is kept as given; the input points come first in the result, in input order;
// cells are right-handed (((p1 - p0) x (p2 - p0)) . (p3 - p0) > 0). With
// --no_internal_points only the boundary points are used. -Dcpropa, -v, -c and the thread
// options are accepted and checked but do not change the mesh. Result files appear whole or
// not at all.
#pragma once

#include "volume/TetgenExchange.h"

namespace kilnbox {

/// One TetGen run, as the helper makes it.
using TetraMesher = lattix::volume::TetgenAnswer (*)(const lattix::volume::TetgenRequest&);

/// Exit status: 0 with the result written, 1 when meshing failed or the result cannot be
/// written, 2 for a command line or input file that cannot be used (a message on standard
/// error says which).
int RunTetraProgram(int argc, char** argv, TetraMesher mesher);

}  // namespace kilnbox
