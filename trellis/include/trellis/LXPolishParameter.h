// CLXPolishParameter: the parameters of one in-process surface remeshing run, passed by value
// to CLattixTools::RemeshCSurfaceData. Every caller states every field; each says what the run
// sends to the optimiser (by name, as text).
#pragma once

#include <cstdint>

class CLXPolishParameter {
public:
    CLXPolishParameter(bool enrich_, int32_t optimisation_, bool hausdorffLike_,
                       bool quadraticElements_, double gradation_, int32_t reservedValue_,
                       int32_t targetVertexCount_, double maxSize_, bool removeBadInputElements_)
        : enrich(enrich_),
          optimisation(optimisation_),
          hausdorffLike(hausdorffLike_),
          quadraticElements(quadraticElements_),
          gradation(gradation_),
          reservedValue(reservedValue_),
          targetVertexCount(targetVertexCount_),
          maxSize(maxSize_),
          removeBadInputElements(removeBadInputElements_) {}

    /// "enrich": "yes" or "no".
    bool enrich;
    /// "optimisation": 1 "no", 2 "only", any other value "yes".
    int32_t optimisation;
    /// "Hausdorff_like": "yes" or "no".
    bool hausdorffLike;
    /// "element_order": "quadratic" when set, "linear" otherwise.
    bool quadraticElements;
    /// "gradation", written with "%lf".
    double gradation;
    /// Not sent (callers store 0).
    int32_t reservedValue;
    /// "target_vertex_count", decimal, sent only when positive.
    int32_t targetVertexCount;
    /// "max_size", written with "%lf", sent only when positive.
    double maxSize;
    /// "remove_bad_input_surface_elements": "yes" or "no".
    bool removeBadInputElements;
};
