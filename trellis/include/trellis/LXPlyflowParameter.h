// The records of a run of the second boundary-layer mesher, in process or as its program:
// CLXPlyflowParameter (its parameters) and FaceLayerConstraint (one per-face boundary-layer
// constraint, handed to the mesher unchanged).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One per-face boundary-layer constraint; its meaning is the mesher's (real1 the initial
/// height, real2 the progression, count1 the number of layers).
struct FaceLayerConstraint {
    int32_t faceTag;
    bool flag;
    double real1;
    double real2;
    double real3;
    int32_t count1;
    int32_t count2;
};

/// The second boundary-layer mesher's parameters, by option name. There is no default
/// constructor: the caller fills every field (value-initialise with {} and set what matters).
/// Fields marked "program" are read only by the program run. An enumerated field outside its
/// list fails the run with a log line naming it.
class CLXPlyflowParameter {
public:
    bool boundaryLayer;                       ///< program: "boundary_layer"
    std::string boundaryLayerSizeMode;        ///< "global" or "local" (any other text: local)
    int32_t boundaryLayerNumber;              ///< program
    int32_t boundaryLayerNumberMax;           ///< program
    bool boundaryLayerInitialHeightRelative;  ///< program: the height is a fraction ("r")
    double boundaryLayerInitialHeight;        ///< program, millimetres or a fraction
    std::vector<FaceLayerConstraint> faceLayerConstraints;  ///< in process, "local" mode only
    double boundaryLayerProgression;                        ///< program
    double boundaryLayerBlending;                           ///< program
    bool boundaryLayerImprinting;
    double boundaryLayerRidgeAngle;
    bool boundaryLayerSmoothing;
    bool complexEnforceFaceConformity;
    int32_t components;         ///< 0 "all", 1 "outside_components"
    int32_t elementGeneration;  ///< 0 "regular", 1 "orthogonal", 2 "size_driven"
    int32_t elementTarget;      ///< 0 "tetra", 1 "prism", 2 "hexa"
    double gradation;
    bool internalPoints;
    int32_t maxThreads;  ///< overwritten with CLattixTools::GetLattixMaxThreadNum()
    double maxEdgeLength;
    double maxSize;
    int32_t metric;             ///< 0 "isotropic", 1 "anisotropic"
    int32_t metricPropagation;  ///< 0 "in_all_directions", 1 "in_direction", 2 "toward_isotropic"
    double minEdgeLength;
    double minSize;
    int32_t numberOfSubdomains;
    bool optimisation;
    int32_t optimisationLevel;  ///< 0 "light", 1 "standard", 2 "strong"; only with optimisation
    int32_t parallelStrategy;   ///< 0 "reproducible", 1 "reproducible_given_max_number_of_threads",
                                ///< 2 "aggressive"
    bool splitOverconstrainedEdges;
    bool splitOverconstrainedElements;
    bool splitOverconstrainedTetrahedra;
    int32_t verbose;
    int32_t volumeProximityLayers;
};
