// The records of an in-process hexahedral mesher run: CLXHexaOptParameter (the parameters,
// each sent to the mesher by name as text under the condition its comment gives), one point
// of a size map (LXSizemapData) and one subdomain (CSolidSubDomainData).
#pragma once

#include <cstdint>
#include <string>

/// The hexahedral mesher's parameters. There is no default constructor: the caller fills
/// every field (value-initialise with {} and set what matters).
class CLXHexaOptParameter {
public:
    /// "verbose", decimal.
    int32_t verbose;
    /// "components": 0 "all", 1 "outside_skin_only", 2 "outside_components"; other values
    /// send nothing.
    int32_t componentsMode;
    /// "min_size" and "max_size" in millimetres, "%lf", each only when above 0.
    float minSize;
    float maxSize;
    /// "physical_size_mode" "local", only when set (a run with a size map sets it in its own
    /// copy of the record).
    bool physicalSizeLocal;
    /// "manifold_geometry" "yes" or "no", always sent.
    bool manifoldGeometry;
    /// "flatten_hexa_sides" "yes", only when set.
    bool flattenHexaSides;
    /// "tags": 1 "clear", 2 "respect"; other values send nothing.
    int32_t tagsMode;
    /// Overwritten with CLattixTools::GetLattixMaxThreadNum(); "max_number_of_threads" when
    /// above 0.
    int32_t maxThreads;
    /// Not sent: the subdomain form leaves the mesher's last error number here (|number| mod
    /// 1000000), for CLattixTools::GetCubixErrorMsg.
    int32_t lastErrorNumber;
    /// "min_level" and "max_level", each only when above 0.
    int32_t minLevel;
    int32_t maxLevel;
    /// "allow_invalid_elements" "yes", only when set.
    bool allowInvalidElements;
    /// "boundary_layer_size_mode", the text unchanged, always sent.
    std::string boundaryLayerSizeMode;
    /// "element_order": 0 "linear", 1 "quadratic"; other values send nothing.
    int32_t elementOrder;
    /// "enforce_constant_layer_size" "yes", only when set.
    bool enforceConstantLayerSize;
    /// "compute_ridges" "no" when cleared; nothing when set.
    bool computeRidges;
    /// "fill_holes" "yes", only when set.
    bool fillHoles;
    /// "geometric_approximation_angle" in degrees, "%lf", only when above 0.
    float geometricApproximationAngle;
    /// "geometric_size_mode" "global", only when set.
    bool geometricSizeGlobal;
    /// "recover_sharp_angles" "no" when cleared; nothing when set.
    bool recoverSharpAngles;
    /// "ridge_angle" in degrees, "%lf", always sent.
    float ridgeAngle;
    /// "sizemap_level", only when above 0.
    int32_t sizemapLevel;
    /// Overwritten with CLattixTools::GetLattixMaxMemory(1024.0); "max_memory" in MB when
    /// above 0.
    int32_t maxMemory;
};

/// One point of a size map: the size in millimetres at x, y, z. A size of 0 means "no size"
/// at that point; a vector without records means no size map.
struct LXSizemapData {
    float size;
    double x, y, z;
};

/// One subdomain of a subdomain run: the region on the side `orientation` (1: the side the
/// face's normal points to, -1: the other) of face `seedFace` (from 1; -1: the record is
/// skipped) carries `tag`.
struct CSolidSubDomainData {
    int32_t orientation;
    int32_t seedFace;
    int32_t tag;
};
