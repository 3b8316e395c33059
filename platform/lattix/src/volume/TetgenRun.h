// One run of TetGen (in the helper program) over the input surface, or refining the mesh of
// an earlier run, and the raw mesh it gives back.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "volume/SurfaceInput.h"
#include "volume/TetgenExchange.h"
#include "volume/TetraParameters.h"

namespace lattix::volume {

using Tetrahedron = std::array<int, 4>;  // point indices from 0

struct TetgenMesh {
    std::vector<double> points;           // 3 per point: every input vertex, unchanged, then
                                          // the vertices TetGen added
    std::vector<Tetrahedron> tetrahedra;  // each of positive volume
    std::vector<Triangle> faces;          // boundary faces, as TetGen orders them
    std::vector<int> faceTriangles;       // the input triangle (index) each face lies on
    // When TetGen gave them: 4 per tetrahedron, the tetrahedra across its faces (in no
    // particular order), and 2 per face, the tetrahedra on its sides; -1 for none. Else empty.
    std::vector<int> neighbours;
    std::vector<int> faceTetrahedra;
    std::string failure;  // after a failed run: what happened, when known
};

/// A run's mesh as TetGen numbers it, and the input vertices it was given (TetGen's first
/// points): what a later run refines without recovering the boundary again.
struct TetgenStart {
    std::vector<int> vertices;
    TetgenAnswer mesh;
};

/// How runs are made: a time limit in seconds (0: none), and a fault for tests to make.
struct TetgenOptions {
    double timeLimit = 0;
    HelperFault fault = HelperFault::None;
    /// Continued jobs: the boundary stage answers the neighbour tables too, for a result
    /// built from it at once (without them, one built later matches faces instead).
    bool boundaryNeighbours = false;
};

/// TetGen's failure codes, and ours for what happens around a run.
enum TetgenCode : int {
    kTetgenOk = 0,
    kTetgenNoMemory = 1,
    kTetgenInternal = 2,
    kTetgenInputMoved = 11,   // an input vertex did not come back unchanged
    kTetgenFlatElement = 12,  // an element without volume came back
    kHelperSignal = 13,       // the helper was ended by a signal (TetGen aborted or crashed)
    kHelperTimeLimit = 14,    // the time limit passed; the helper was ended
    kHelperNoAnswer = 15,     // the helper ended without a well-formed answer
    kHelperNotStarted = 16,   // the helper program could not be started
    kSurfaceChanged = 17,     // the surface read again after the run is not the one meshed
};

class HelperProcess;

/// A run of runTetgen started in the helper and finished later, so that the caller can work
/// meanwhile; destroying it unfinished ends the helper. The surface must outlive finish.
///
/// A continued job (keepBoundary only) keeps its helper and TetGen's mesh after finish, so
/// that refine can go on with that mesh as a later plan says: the boundary is recovered
/// once and never rebuilt. Destroying the job ends the helper.
class TetgenJob {
public:
    TetgenJob(const SurfaceInput& surface, const std::vector<int>& triangles,
              const TetgenPlan& plan, bool keepBoundary, const TetgenOptions& options,
              bool continued = false);
    ~TetgenJob();
    TetgenJob(const TetgenJob&) = delete;
    TetgenJob& operator=(const TetgenJob&) = delete;
    /// Waits for the run; as runTetgen. Once only.
    int finish(TetgenMesh* mesh, TetgenStart* start = nullptr);
    /// Continued jobs whose finish succeeded: refines and optimises that mesh as plan says
    /// (the same surface given); codes as runTetgen. Once only. surfaceBack, when given, is
    /// called once the helper has ended, whatever became of it, and before its answer is
    /// read: it brings back the surface, which the caller may drop while the helper works;
    /// false fails the run with kSurfaceChanged.
    int refine(const SurfaceInput& surface, const TetgenPlan& plan, const TetgenOptions& options,
               TetgenMesh* mesh, const std::function<bool()>& surfaceBack = {});

private:
    const SurfaceInput& surface_;
    std::vector<int> vertices_;
    TetgenOptions options_;
    bool continued_ = false;
    std::unique_ptr<HelperProcess> process_;
};

/// Meshes the volume bounded by the given triangles (indices into surface.triangles) as
/// plan says; keepBoundary forbids TetGen to split the surface. Returns kTetgenOk or a
/// failure code (TetGen's own: 1 memory, 2 internal error, 3 self-intersection, 4 small
/// feature, 5 close facets, 10 bad input; or ours above). When start is given, a successful
/// run leaves there what refineTetgen needs.
int runTetgen(const SurfaceInput& surface, const std::vector<int>& triangles,
              const TetgenPlan& plan, bool keepBoundary, const TetgenOptions& options,
              TetgenMesh* mesh, TetgenStart* start = nullptr);

/// Refines and optimises the mesh of an earlier run as plan says, its boundary kept as that
/// run recovered it. Codes as runTetgen.
int refineTetgen(const SurfaceInput& surface, const TetgenStart& start, const TetgenPlan& plan,
                 bool keepBoundary, const TetgenOptions& options, TetgenMesh* mesh);

/// The Delaunay tetrahedra of the vertices of the given triangles alone (their convex hull).
int runDelaunay(const SurfaceInput& surface, const std::vector<int>& triangles,
                const TetgenOptions& options, TetgenMesh* mesh);

/// Sets up TetGen's exact orientation predicate for use in this process (once; the setting
/// does not depend on the points, so concurrent sessions share it).
void useExactPredicates();

}  // namespace lattix::volume
