// The tetrahedral mesher's parameters by name, and how they translate into TetGen's
// switches.
#pragma once

#include <string>

namespace lattix::volume {

enum class Components { All, OutsideOnly };

struct TetraParameters {
    int verbose = 0;
    Components components = Components::OutsideOnly;
    int optimisationLevel = 2;  // 0 light, 1 medium, 2 standard, 3 strong
    double gradation = 1.05;
    bool centralPoint = true;
    int pthreadsMode = 0;  // 0 none, 1 safe, 2 aggressive
    int maxThreads = 1;
    bool useVolumeProximity = false;
    int volumeProximityLayers = 0;
    bool useDeprecatedErrors = false;
    int maxErrorCount = 100;
    double timeLimit = 0;  // seconds a TetGen run may take; 0: no limit
};

/// Sets the parameter called name from its text. On failure returns false and explains
/// why in *error (an unknown name or a value outside the parameter's set or range).
bool setParameter(TetraParameters& parameters, const std::string& name, const std::string& value,
                  std::string* error);

/// The volume steps asked for so far.
struct VolumeSteps {
    bool insertVertices = false;
    bool optimiseRegular = false;
    bool optimiseOverconstrained = false;
    bool optimiseSliver = false;
};

/// What one TetGen run is asked to do.
struct TetgenPlan {
    bool boundaryOnly = true;    // no quality refinement: only vertices needed for the boundary
    double radiusEdgeRatio = 0;  // -q bound on circumradius / shortest edge
    double minDihedral = 0;      // -q second bound, degrees (0: none)
    double maxVolume = 0;        // -a bound (0: none)
    int optimisationLevel = 0;   // -O level, 0: no optimisation
    int optimisationScheme = 0;  // -O scheme bits: 1 flips, 2 smoothing, 4 vertex insertion
    double optMaxDihedral = 0;   // dihedral angle the optimisation aims below (0: TetGen's)
};

/// Translates the parameters and the steps into a TetGen run for a surface whose triangle
/// sides have the mean length meanEdge.
TetgenPlan planTetgenRun(const TetraParameters& parameters, const VolumeSteps& steps,
                         double meanEdge);

}  // namespace lattix::volume
