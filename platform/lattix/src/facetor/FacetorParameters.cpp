// Parameters of the CAD-surface mesher. Callers hand every value as text: reals as "%lf"
// ("0.100000"), sizes possibly relative ("0.02r"), switches as yes/no or 1/0.
//
// Switches about topology and clean-up ("merge_edges", "remove_nano_edges", ...) are checked
// and accepted: this mesher keeps the topology and the geometry of the CAD and makes no nano
// edges of its own, so they change nothing. "remove_tiny_edges" is the exception: CAD edges
// far shorter than the smallest size, and faces narrower than that, are closed up.
#include "facetor/FacetorParameters.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace lattix::facetor {

namespace {

// A whole text as a finite real ("%lf" and plain decimal forms).
bool readReal(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// A whole text as an integer.
bool readInteger(const std::string& text, int* value) {
    double v = 0.0;
    if (!readReal(text, &v) || v != std::floor(v) || std::fabs(v) > 2e9) return false;
    *value = static_cast<int>(v);
    return true;
}

// yes/no, 1/0 and true/false switches.
bool readSwitch(const std::string& text, bool* value) {
    static const std::map<std::string, bool> words = {
        {"yes", true}, {"no", false}, {"1", true}, {"0", false}, {"true", true}, {"false", false}};
    auto found = words.find(text);
    if (found == words.end()) return false;
    *value = found->second;
    return true;
}

// "none", "global", "local" (or 0, 1, 2 for the older flags).
bool readMode(const std::string& text, SizeMode* mode) {
    static const std::map<std::string, SizeMode> words = {
        {"none", SizeMode::None}, {"global", SizeMode::Global}, {"local", SizeMode::Local},
        {"0", SizeMode::None},    {"1", SizeMode::Global},      {"2", SizeMode::Local}};
    auto found = words.find(text);
    if (found == words.end()) return false;
    *mode = found->second;
    return true;
}

// A size, absolute or relative with a trailing 'r'.
bool readSize(const std::string& text, double* size, bool* relative) {
    bool rel = !text.empty() && text.back() == 'r';
    double v = 0.0;
    if (!readReal(rel ? text.substr(0, text.size() - 1) : text, &v) || v <= 0.0) return false;
    *size = v;
    *relative = rel;
    return true;
}

using Setter = std::function<bool(FacetorParameters&, const std::string&)>;

// A real parameter at least `lowest`, stored in field (or only checked when field is null).
Setter realAtLeast(double lowest, double FacetorParameters::*field) {
    return [=](FacetorParameters& p, const std::string& text) {
        double v = 0.0;
        if (!readReal(text, &v) || v < lowest) return false;
        if (field != nullptr) p.*field = v;
        return true;
    };
}

// An integer parameter at least `lowest`, stored (or only checked when field is null).
Setter integerAtLeast(int lowest, int FacetorParameters::*field) {
    return [=](FacetorParameters& p, const std::string& text) {
        int v = 0;
        if (!readInteger(text, &v) || v < lowest) return false;
        if (field != nullptr) p.*field = v;
        return true;
    };
}

// A switch that is checked and changes nothing here.
Setter acceptedSwitch() {
    return [](FacetorParameters&, const std::string& text) {
        bool v = false;
        return readSwitch(text, &v);
    };
}

// A yes/no switch stored in a field.
Setter switchOf(bool FacetorParameters::*field) {
    return [=](FacetorParameters& p, const std::string& text) {
        return readSwitch(text, &(p.*field));
    };
}

// A keyword out of a fixed set, checked only.
Setter oneOf(std::initializer_list<const char*> words) {
    std::vector<std::string> allowed(words.begin(), words.end());
    return [allowed](FacetorParameters&, const std::string& text) {
        for (const auto& w : allowed) {
            if (w == text) return true;
        }
        return false;
    };
}

Setter globalSize() {
    return [](FacetorParameters& p, const std::string& text) {
        return readSize(text, &p.globalSize, &p.globalSizeRelative);
    };
}

Setter mode(SizeMode FacetorParameters::*field) {
    return
        [=](FacetorParameters& p, const std::string& text) { return readMode(text, &(p.*field)); };
}

const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = {
        {"global_physical_size", globalSize()},
        {"hphydef", globalSize()},
        {"size_min", realAtLeast(-1e300, &FacetorParameters::sizeMin)},
        {"hphymin", realAtLeast(-1e300, &FacetorParameters::sizeMin)},
        {"gradation", realAtLeast(1.0, &FacetorParameters::gradation)},
        {"physical_size_mode", mode(&FacetorParameters::physicalMode)},
        {"hphy_flag", mode(&FacetorParameters::physicalMode)},
        {"geometric_size_mode", mode(&FacetorParameters::geometricMode)},
        {"hgeo_flag", mode(&FacetorParameters::geometricMode)},
        {"hgeomin", realAtLeast(0.0, &FacetorParameters::geometricMin)},
        {"chordal_error", realAtLeast(1e-9, &FacetorParameters::chordalError)},
        {"angle_meshs", realAtLeast(0.1, &FacetorParameters::angleSurface)},
        {"angle_meshc", realAtLeast(0.1, &FacetorParameters::angleCurve)},
        {"max_number_of_threads", integerAtLeast(1, &FacetorParameters::maxThreads)},
        {"verbose", integerAtLeast(0, &FacetorParameters::verbose)},
        {"verb", integerAtLeast(0, &FacetorParameters::verbose)},
        {"debug",
         [](FacetorParameters&, const std::string& text) {
             int level = 0;
             bool on = false;
             return (readInteger(text, &level) && level >= 0) || readSwitch(text, &on);
         }},
        {"memory", integerAtLeast(0, nullptr)},
        {"CheckWellDefined", integerAtLeast(0, nullptr)},
        {"bad_surface_element_aspect_ratio",
         [](FacetorParameters&, const std::string& text) {
             double v = 0.0;
             return readReal(text, &v) && v >= 1.0;
         }},
        {"tags", oneOf({"respect", "ignore", "clear"})},
        {"element",
         [](FacetorParameters& p, const std::string& text) {
             if (text != "q1.0" && text != "p1") return false;
             p.quadDominant = text == "q1.0";
             return true;
         }},
        // Newer names of the size settings.
        {"physic_size", mode(&FacetorParameters::physicalMode)},
        {"physic_global_size", globalSize()},
        {"geometric_size",
         [](FacetorParameters& p, const std::string& text) {
             if (text != "none" && text != "global") return false;
             return readMode(text, &p.geometricMode);
         }},
        {"relax_size", integerAtLeast(-2000000000, nullptr)},
        // Clean-up limits and sewing: checked and kept, as the clean-up switches are.
        {"eps_nano", realAtLeast(0.0, nullptr)},
        {"eps_sliver", realAtLeast(0.0, nullptr)},
        {"tiny_edge_length", realAtLeast(0.0, nullptr)},
        {"sewing_tolerance", realAtLeast(0.0, nullptr)},
        {"required_entities", oneOf({"clear", "respect"})},
        {"discard_input_topology", acceptedSwitch()},
        {"process_3d_topology", acceptedSwitch()},
        {"merge_edges", acceptedSwitch()},
        {"remove_tiny_edges", switchOf(&FacetorParameters::removeTinyEdges)},
        // Sent under this spelling by an older driver; same meaning as remove_tiny_edges.
        {"remove_tiny_edgyes", switchOf(&FacetorParameters::removeTinyEdges)},
        {"manifold_geometry", acceptedSwitch()},
        {"closed_geometry", acceptedSwitch()},
        {"remove_nano_edges", acceptedSwitch()},
        {"force_bad_surface_element_removal", acceptedSwitch()},
        {"respect_geometry", acceptedSwitch()},
        {"respect_topology", acceptedSwitch()},
        {"respect_tags", acceptedSwitch()},
        {"create_tag_on_collision", acceptedSwitch()},
        {"remove_slivers", acceptedSwitch()},
        {"patch_independent", acceptedSwitch()},
        {"topo_curves", acceptedSwitch()},
        {"topo_points", acceptedSwitch()},
        {"topo_project", acceptedSwitch()},
    };
    return table;
}

}  // namespace

bool setFacetorParameter(FacetorParameters& parameters, const std::string& name,
                         const std::string& value, std::string* error, bool* unknown) {
    auto found = setters().find(name);
    *unknown = found == setters().end();
    if (*unknown) {
        *error = "unknown parameter '" + name + "'";
        return false;
    }
    FacetorParameters candidate = parameters;
    if (!found->second(candidate, value)) {
        *error = "invalid value '" + value + "' for parameter '" + name + "'";
        return false;
    }
    parameters = candidate;
    return true;
}

}  // namespace lattix::facetor
