// CLXTetraParameter: the parameters of one in-process tetrahedral mesher run, passed by value
// to CLattixTools::TransformTriangleToTetra. Each field says what the run sends to the mesher
// (by name, as text) or which step it switches; fields marked "not sent" are kept for the
// record's layout only.
#pragma once

#include <cstdint>
#include <string>

class CLXTetraParameter {
public:
    /// "verbose", decimal.
    int32_t verbose = 10;
    /// "optimisation_level": 0 "light", 1 "medium", 2 "standard", 3 "strong"; any other value
    /// "standard".
    int32_t optimisationLevel = 3;
    /// "gradation", written with "%lf" (1.05 goes as "1.050000").
    double gradation = 1.05;
    /// "components": "all" (cavities enclosed by other regions are meshed too) when set,
    /// "outside_components" otherwise.
    bool allComponents = false;
    /// "centralpoint": "yes" or "no".
    bool centralPoint = true;
    /// Not sent.
    int32_t reservedOption = 1;
    /// "max_number_of_threads", decimal; lowered to the processor count when larger.
    int32_t maxThreads;
    /// "pthreads_mode": 1 "safe", 2 "aggressive", any other value "none"; "none" also when
    /// the machine runs the mesher on one thread only (CLattixTools::GetLattixMaxThreadNum).
    int32_t pthreadsMode = 1;
    /// Not sent.
    bool reservedFlag = false;
    /// \name Volume steps run after the boundary step, in this order, when set
    bool insertVolumeVertices = true;
    bool optimiseRegular = true;
    bool optimiseOverconstrained = false;
    bool optimiseSliver = false;
    /// 2 or more: "use_volume_proximity" "yes" and "volume_proximity_layers", decimal;
    /// otherwise neither is sent.
    int32_t volumeProximityLayers = -1;
    /// A boundary step that answers 1 (a mesh was made, but the surface had to be split)
    /// counts as success.
    bool acceptBoundaryStatusOne = false;
    /// "boundary_regeneration", unchanged.
    std::string boundaryRegeneration = "safe";
    /// Seconds one TetGen run may take ("time_limit", sent only when above 0); 0: no limit.
    double timeLimit = 0;

    /// The defaults above, with maxThreads the processor count.
    CLXTetraParameter();
};
