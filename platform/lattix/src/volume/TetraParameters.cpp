// Parameters by name, and their translation into a TetGen run.
//
// The boundary step runs TetGen once (twice when the surface must be split) and the volume
// steps together once more, refining the boundary step's mesh (TetGen's -r) so that the
// boundary is recovered only once. Every run has the switches M (merge no facets or close
// vertices, so every input triangle and vertex stays itself), J (keep unused vertices, so
// input vertex numbers stay valid), Q (quiet) and, unless the surface had to be split, Y
// (keep the surface); the boundary step's also p (surface given):
// - the boundary step runs at once (after its checks) without refinement or optimisation:
//   cheap, and it alone can tell that the surface must be split (status 1, with the missing
//   faces and edges listed) or why the boundary cannot be meshed;
// - the volume steps only record what they ask (refused before the boundary step or while
//   the result is lent; -200 when interrupted); the one run with the switches of every step
//   asked so far is made when the result is first needed: by lattix_tetra_get_mesh, or by
//   lattix_tetra_compute_mesh before it answers. If that run fails, lattix_tetra_get_mesh
//   answers its failure (-1 or -5, message -1001500) and the session keeps the earlier
//   result and steps. A step already asked changes nothing; a step asked after the result
//   was lent and given back makes the next lattix_tetra_get_mesh run again with all of them.
// The steps' switches:
// - boundary step: no refinement and no optimisation (-O0): TetGen adds only the interior
//   vertices the boundary recovery needs;
// - volume-vertex insertion: Delaunay refinement (-q) with the radius-edge bound
//   min(2, 1.2 + 4 (gradation - 1)) (1.4 for the default 1.05: a smaller bound gives better
//   shaped and more slowly growing elements) and a volume bound (-a) of the regular
//   tetrahedron whose edge is the surface's mean edge length times
//   min(3, 1 + 4 (gradation - 1)), so that interior elements are not much larger than the
//   surface's;
// - regular optimisation: TetGen's mesh optimisation (-O level/7: flips, smoothing, vertex
//   insertion and deletion) at level 1, 2, 3 or 5 for "light", "medium", "standard" and
//   "strong";
// - over-constrained optimisation: one more optimisation level; TetGen's flips and interior
//   vertex insertion are what removes elements whose vertices all lie on the surface;
// - sliver optimisation: the optimisation aims below a dihedral angle of 150 degrees
//   instead of TetGen's 165, and the refinement (when asked) also bounds the smallest
//   dihedral angle to 10 degrees;
// - "max_number_of_threads" and "pthreads_mode": TetGen 1.5 runs on one thread, so they are
//   checked and kept but change nothing; likewise "centralpoint" and the volume-proximity
//   settings, which TetGen's refinement has no counterpart for.
#include "volume/TetraParameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace lattix::volume {

namespace {

// Parses a whole text as an integer.
bool parseInt(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Parses a whole text as a finite real.
bool parseReal(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(*value);
}

// Looks a keyword up in a table of accepted values.
bool parseChoice(const std::string& text, const std::map<std::string, int>& choices, int* value) {
    auto found = choices.find(text);
    if (found == choices.end()) return false;
    *value = found->second;
    return true;
}

const std::map<std::string, int> kYesNo = {{"yes", 1}, {"no", 0}};

// One parameter: the description of its valid values and its setter.
struct Setter {
    const char* valid;
    std::function<bool(TetraParameters&, const std::string&)> set;
};

// An integer parameter at least `lowest`.
Setter integerAtLeast(int lowest, const char* valid, int TetraParameters::*field) {
    return {valid, [=](TetraParameters& p, const std::string& text) {
                int value = 0;
                if (!parseInt(text, &value) || value < lowest) return false;
                p.*field = value;
                return true;
            }};
}

// A yes/no parameter.
Setter yesNo(bool TetraParameters::*field) {
    return {"yes or no", [=](TetraParameters& p, const std::string& text) {
                int value = 0;
                if (!parseChoice(text, kYesNo, &value)) return false;
                p.*field = value != 0;
                return true;
            }};
}

// A keyword parameter stored as the keyword's number.
Setter choice(const char* valid, std::map<std::string, int> choices, int TetraParameters::*field) {
    return {valid, [=](TetraParameters& p, const std::string& text) {
                return parseChoice(text, choices, &(p.*field));
            }};
}

// The components parameter under its two names.
Setter components(const char* valid, std::map<std::string, int> choices) {
    return {valid, [=](TetraParameters& p, const std::string& text) {
                int value = 0;
                if (!parseChoice(text, choices, &value)) return false;
                p.components = value != 0 ? Components::OutsideOnly : Components::All;
                return true;
            }};
}

const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = {
        {"verbose", integerAtLeast(0, "an integer of 0 or more", &TetraParameters::verbose)},
        {"components",
         components("all or outside_components", {{"all", 0}, {"outside_components", 1}})},
        {"component", components("0 or 1", {{"0", 0}, {"1", 1}})},
        {"optimisation_level", choice("light, medium, standard or strong",
                                      {{"light", 0}, {"medium", 1}, {"standard", 2}, {"strong", 3}},
                                      &TetraParameters::optimisationLevel)},
        {"gradation",
         {"a real of 1 or more",
          [](TetraParameters& p, const std::string& text) {
              double value = 0;
              if (!parseReal(text, &value) || value < 1.0) return false;
              p.gradation = value;
              return true;
          }}},
        {"centralpoint", yesNo(&TetraParameters::centralPoint)},
        {"pthreads_mode",
         choice("safe, aggressive or none", {{"none", 0}, {"safe", 1}, {"aggressive", 2}},
                &TetraParameters::pthreadsMode)},
        {"max_number_of_threads",
         integerAtLeast(1, "an integer of 1 or more", &TetraParameters::maxThreads)},
        {"use_volume_proximity", yesNo(&TetraParameters::useVolumeProximity)},
        {"volume_proximity_layers",
         integerAtLeast(0, "an integer of 0 or more", &TetraParameters::volumeProximityLayers)},
        {"boundary_regeneration",
         {"safe", [](TetraParameters&, const std::string& text) { return text == "safe"; }}},
        {"use_deprecated_errors", yesNo(&TetraParameters::useDeprecatedErrors)},
        {"max_error_count",
         integerAtLeast(1, "an integer of 1 or more", &TetraParameters::maxErrorCount)},
        {"time_limit",
         {"a real of 0 or more (seconds; 0 for none)",
          [](TetraParameters& p, const std::string& text) {
              double value = 0;
              if (!parseReal(text, &value) || value < 0.0) return false;
              p.timeLimit = value;
              return true;
          }}},
    };
    return table;
}

}  // namespace

bool setParameter(TetraParameters& parameters, const std::string& name, const std::string& value,
                  std::string* error) {
    auto found = setters().find(name);
    if (found == setters().end()) {
        *error = "unknown parameter '" + name + "'";
        return false;
    }
    TetraParameters candidate = parameters;
    if (!found->second.set(candidate, value)) {
        *error = "invalid value '" + value + "' for parameter '" + name + "' (expected " +
                 found->second.valid + ")";
        return false;
    }
    parameters = candidate;
    return true;
}

TetgenPlan planTetgenRun(const TetraParameters& parameters, const VolumeSteps& steps,
                         double meanEdge) {
    constexpr int kLevels[] = {1, 2, 3, 5};
    const double growth = parameters.gradation - 1.0;
    TetgenPlan plan;
    plan.boundaryOnly = !steps.insertVertices;
    if (steps.insertVertices) {
        plan.radiusEdgeRatio = std::min(2.0, 1.2 + 4.0 * growth);
        double edge = meanEdge * std::min(3.0, 1.0 + 4.0 * growth);
        plan.maxVolume = edge * edge * edge / (6.0 * std::sqrt(2.0));
        if (steps.optimiseSliver) plan.minDihedral = 10.0;
    }
    if (steps.optimiseRegular || steps.optimiseOverconstrained || steps.optimiseSliver) {
        plan.optimisationLevel = kLevels[std::clamp(parameters.optimisationLevel, 0, 3)];
        if (steps.optimiseOverconstrained) plan.optimisationLevel += 1;
        plan.optimisationScheme = 7;
        plan.optMaxDihedral = steps.optimiseSliver ? 150.0 : 0.0;
    }
    return plan;
}

}  // namespace lattix::volume
