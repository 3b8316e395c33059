// "Win7/v2.13-2/lattix-plyflow.exe": the second boundary-layer mesher as a program.
//
//   lattix-plyflow.exe --in SURFACE.mesh --out RESULT.mesh [--OPTION VALUE]...
//
// SURFACE is a closed GMF triangle surface. The options are the mesher's 32 (boundary_layer,
// boundary_layer_size_mode, boundary_layer_number, ... volume_proximity_layers); each needs a
// value, and an option without one, an unknown option or a value the option does not take is
// refused. The layers: boundary_layer_number of them, the first boundary_layer_initial_height
// high (a fraction of the local edge length when the value ends in "r"), each the one before
// times boundary_layer_progression; the core by element_target (tetrahedra in every case).
// "boundary_layer no" is refused: this program meshes boundary layers. The result is a GMF
// text volume mesh, right-handed, written whole or not at all. On failure one line
// "ERROR <number>: <text>" goes to standard output, nothing is written and the exit status
// is 1 (2 for a command line that cannot be used).
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "LayerProgramCommon.h"
#include "lattix/hybrid.h"
#include "lattix/mesh.h"

namespace {

using layer_program::Fail;

enum class Kind { YesNo, Integer, Real, Height, Choice };

struct Option {
    Kind kind;
    std::vector<std::string> choices;
};

// The program's options and the values each takes.
const std::map<std::string, Option>& options() {
    static const std::map<std::string, Option> table = {
        {"boundary_layer", {Kind::YesNo, {}}},
        {"boundary_layer_size_mode", {Kind::Choice, {"global", "local"}}},
        {"boundary_layer_number", {Kind::Integer, {}}},
        {"boundary_layer_number_max", {Kind::Integer, {}}},
        {"boundary_layer_initial_height", {Kind::Height, {}}},
        {"boundary_layer_progression", {Kind::Real, {}}},
        {"boundary_layer_blending", {Kind::Real, {}}},
        {"boundary_layer_imprinting", {Kind::YesNo, {}}},
        {"boundary_layer_ridge_angle", {Kind::Real, {}}},
        {"boundary_layer_smoothing", {Kind::YesNo, {}}},
        {"complex_enforce_face_conformity", {Kind::YesNo, {}}},
        {"components", {Kind::Choice, {"all", "outside_components"}}},
        {"element_generation", {Kind::Choice, {"regular", "orthogonal", "size_driven"}}},
        {"element_target", {Kind::Choice, {"tetra", "prism", "hexa"}}},
        {"gradation", {Kind::Real, {}}},
        {"internal_points", {Kind::YesNo, {}}},
        {"max_number_of_threads", {Kind::Integer, {}}},
        {"max_edge_length", {Kind::Real, {}}},
        {"max_size", {Kind::Real, {}}},
        {"metric", {Kind::Choice, {"isotropic", "anisotropic"}}},
        {"metric_propagation",
         {Kind::Choice, {"in_all_directions", "in_direction", "toward_isotropic"}}},
        {"min_edge_length", {Kind::Real, {}}},
        {"min_size", {Kind::Real, {}}},
        {"number_of_subdomains", {Kind::Integer, {}}},
        {"optimisation", {Kind::YesNo, {}}},
        {"optimisation_level", {Kind::Choice, {"light", "standard", "strong"}}},
        {"parallel_strategy",
         {Kind::Choice,
          {"reproducible", "reproducible_given_max_number_of_threads", "aggressive"}}},
        {"split_overconstrained_edges", {Kind::YesNo, {}}},
        {"split_overconstrained_elements", {Kind::YesNo, {}}},
        {"split_overconstrained_tetrahedra", {Kind::YesNo, {}}},
        {"verbose", {Kind::Integer, {}}},
        {"volume_proximity_layers", {Kind::Integer, {}}},
    };
    return table;
}

// True when the whole text is a number (an integer for integers).
bool IsNumber(const std::string& text, bool integer) {
    char* end = nullptr;
    if (integer)
        std::strtol(text.c_str(), &end, 10);
    else
        std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool Fits(const Option& option, const std::string& value) {
    switch (option.kind) {
        case Kind::YesNo:
            return value == "yes" || value == "no";
        case Kind::Integer:
            return IsNumber(value, true);
        case Kind::Real:
            return IsNumber(value, false);
        case Kind::Height:
            return IsNumber(
                !value.empty() && value.back() == 'r' ? value.substr(0, value.size() - 1) : value,
                false);
        case Kind::Choice:
            for (const std::string& c : option.choices)
                if (c == value) return true;
            return false;
    }
    return false;
}

// The family objects of the run, released on every path.
struct Run {
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* surface = nullptr;
    lattix_hybrid_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;
    ~Run() {
        if (result != nullptr) lattix_hybrid_regain_mesh(session, result);
        lattix_hybrid_session_delete(session);
        if (surface != nullptr) lattix_mesh_delete(surface);
        lattix_context_delete(context);
    }
};

// The mesher's parameters for the program's options.
std::vector<std::pair<std::string, std::string>> MesherParameters(
    std::map<std::string, std::string> given) {
    std::vector<std::pair<std::string, std::string>> p = {{"collision_mode", "decrease"}};
    if (given.count("boundary_layer_number"))
        p.emplace_back("number_of_boundary_layers", given["boundary_layer_number"]);
    if (given.count("boundary_layer_initial_height")) {
        std::string h = given["boundary_layer_initial_height"];
        const bool relative = h.back() == 'r';
        if (relative) h.pop_back();
        p.emplace_back("boundary_layer_global_initial_height", h);
        p.emplace_back("boundary_layer_height_relative_to_local_surface_size",
                       relative ? "yes" : "no");
    }
    if (given.count("boundary_layer_progression"))
        p.emplace_back("boundary_layer_geometric_progression", given["boundary_layer_progression"]);
    if (given.count("boundary_layer_smoothing"))
        p.emplace_back("smooth_normals", given["boundary_layer_smoothing"]);
    if (given.count("gradation")) p.emplace_back("gradation", given["gradation"]);
    if (given.count("element_target") && given["element_target"] != "tetra")
        p.emplace_back("element_generation", "hexa_dominant");
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0;
        if (arg.rfind("--", 0) != 0) {
            std::fprintf(stderr, "usage: %s --in SURFACE --out RESULT [--OPTION VALUE]...\n",
                         argv[0]);
            return 2;
        }
        if (!hasValue) return Fail(1011, "the option " + arg + " has no value");
        const std::string name = arg.substr(2), value = argv[++i];
        if (name == "in") {
            input = value;
        } else if (name == "out") {
            output = value;
        } else {
            const auto option = options().find(name);
            if (option == options().end()) return Fail(1010, "unknown option " + arg);
            if (!Fits(option->second, value))
                return Fail(1011, "the option " + arg + " does not take the value " + value);
            given[name] = value;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: %s --in SURFACE --out RESULT [--OPTION VALUE]...\n", argv[0]);
        return 2;
    }
    if (given.count("boundary_layer") && given["boundary_layer"] == "no")
        return Fail(1011, "boundary_layer no: this program meshes boundary layers only");
    Run run;
    layer_program::LastError last;
    lattix_context_set_message_callback(run.context, layer_program::Remember, &last);
    run.surface = lattix_mesh_new_read_mesh(run.context, input.c_str());
    if (run.surface == nullptr) return Fail(1030, "cannot read the surface " + input);
    run.session = lattix_hybrid_session_new(run.context);
    if (run.session == nullptr || lattix_hybrid_set_surface_mesh(run.session, run.surface) != 0)
        return Fail(last.number, last.text);
    for (const auto& [name, value] : MesherParameters(given))
        if (lattix_hybrid_set_param(run.session, name.c_str(), value.c_str()) != 0)
            return Fail(last.number, last.text);
    if (lattix_hybrid_compute_mesh(run.session) != 0 ||
        lattix_hybrid_get_mesh(run.session, &run.result) != 0)
        return Fail(last.number, last.text);
    if (lattix_mesh_write_mesh(run.result, output.c_str()) != 0)
        return Fail(1030, "cannot write the result " + output);
    return 0;
}
