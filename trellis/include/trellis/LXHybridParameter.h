// CLXHybridParameter: the parameters of a run of the hybrid boundary-layer mesher, with its
// per-tag settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The hybrid boundary-layer mesher's parameters, by option name. There is no default
/// constructor: the caller fills every field (value-initialise with {} and set what matters).
class CLXHybridParameter {
public:
    bool addMultinormals;
    double boundaryLayerGeometricProgression;
    double boundaryLayerGlobalInitialHeight;  ///< millimetres, or a fraction when relative
    double boundaryLayerMaxElementAngle;
    bool boundaryLayerImprinting;       ///< also sends imprintingTags
    bool boundaryLayerSnapping;         ///< also sends snappingTags
    std::string boundaryLayerSizeMode;  ///< exactly "local": the per-tag heights are sent too
    int32_t collisionMode;              ///< 0 "decrease", any other value "stop"
    int32_t elementGeneration;  ///< 0 "tetra_dominant", 1 "hexa_dominant", 2 "extrusion_only",
                                ///< 3 "cartesian_core", any other value "tetra_dominant"
    double globalPhysicalSize;  ///< sent only when above 0
    double gradation;
    double maxElementAngle;
    int32_t maxThreads;  ///< overwritten with CLattixTools::GetLattixMaxThreadNum()
    double multinormalAngleThreshold;
    int32_t normalDirection;
    int32_t numberOfBoundaryLayers;
    bool smoothNormals;
    bool addBlendingConstraints;
    int32_t verbose;
    std::vector<int32_t> initialHeightTags;  ///< face tags with their own initial height
    std::vector<double> initialHeights;      ///< the height of the tag at the same position
    std::vector<int32_t> imprintingTags;
    std::vector<int32_t> snappingTags;
    bool heightRelativeToLocalSurfaceSize;
};
