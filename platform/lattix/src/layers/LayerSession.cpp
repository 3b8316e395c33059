// The session services the hybrid and cell meshers share.
#include "layers/LayerSession.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lattix::layers {

namespace {
// Carries a layer session from input to lent mesh over one shared SessionState. compute reads the
// surface, has it meshed and stores the result; lend wraps that result in a mesh, and regain
// counts the loans back down. While a mesh is lent dropResult refuses, which also keeps compute
// from replacing the surface and result the mesh was built from. The parsers accept a parameter
// value only when the whole text fits.
constexpr const char* kPrefix = "LX-Layer";
}

void send(const SessionState& state, int number, const std::string& text,
          std::vector<int> integers) {
    core::deliver(state.context, core::MessageContent{number, text, std::move(integers), {}},
                  kPrefix);
}

void send(const SessionState& state, const LayerFault& fault) {
    send(state, fault.number, fault.text, fault.integers);
}

int dropResult(SessionState& state) {
    if (state.lentMesh != nullptr) {
        send(state, kRefusedCall, "the result mesh is lent: give it back first\n");
        return -1;
    }
    state.result.reset();
    return 0;
}

int compute(SessionState& state) {
    // The old result goes first, so after a failed run there is none left and lend refuses.
    if (dropResult(state) != 0) return -1;
    if (state.input == nullptr) {
        send(state, kRefusedCall, "there is no surface mesh\n");
        return -1;
    }
    LayerFault fault;
    state.surface = LayerSurface();
    auto result = std::make_unique<LayerResult>();
    if (!readLayerSurface(state.input, &state.surface, &fault) ||
        !meshLayers(state.context, state.surface, state.settings, result.get(), &fault)) {
        send(state, fault);
        return -1;
    }
    // Bare vertices are only reported; the run still succeeds.
    if (!result->bare.empty()) {
        const int v = result->bare.front();
        const double* p = &state.surface.xyz[3 * size_t(v)];
        char text[200];
        std::snprintf(text, sizeof text,
                      "layers stop at %zu vertices where the surface turns too sharply for them, "
                      "the first at (%g, %g, %g)\n",
                      result->bare.size(), p[0], p[1], p[2]);
        // The engine counts vertices from 0 and the message from 1: bare vertices {4, 9} send the
        // integers {2, 5}.
        send(state, kBareVertices, text, {int(result->bare.size()), v + 1});
    }
    state.result = std::move(result);
    return 0;
}

int lend(SessionState& state, lattix_mesh_t** mesh) {
    if (mesh == nullptr || state.result == nullptr) {
        send(state, kRefusedCall, "there is no result mesh yet\n");
        return -1;
    }
    // The mesh is built once and shared by later loans until the last one is returned.
    if (state.lentMesh == nullptr)
        state.lentMesh = buildResultMesh(state.context, state.surface, *state.result);
    if (state.lentMesh == nullptr) return -5;
    ++state.lentCount;
    *mesh = state.lentMesh;
    return 0;
}

int regain(SessionState& state, lattix_mesh_t* mesh) {
    if (mesh == nullptr || mesh != state.lentMesh || state.lentCount <= 0) return -1;
    // Each loan needs its own return: after two calls of lend, the first regain leaves the mesh
    // alive and the second deletes it.
    if (--state.lentCount == 0) {
        core::deleteMesh(state.lentMesh);
        state.lentMesh = nullptr;
    }
    return 0;
}

void release(SessionState& state) {
    core::deleteMesh(state.lentMesh);
    state.lentMesh = nullptr;
}

bool parseInteger(const std::string& text, int* value) {
    char* end = nullptr;
    const long x = std::strtol(text.c_str(), &end, 10);
    // An empty text would otherwise pass as 0, because strtol stops at once on the terminator.
    // Trailing characters, as in "12x", are refused.
    if (text.empty() || *end != '\0' || x < -2147483647L || x > 2147483647L) return false;
    *value = int(x);
    return true;
}

bool parseReal(const std::string& text, double* value) {
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    // The finiteness test turns away "inf", "nan" and numbers too large for a double.
    if (text.empty() || *end != '\0' || !std::isfinite(x)) return false;
    *value = x;
    return true;
}

bool parseYesNo(const std::string& text, bool* value) {
    if (text != "yes" && text != "no") return false;
    *value = text == "yes";
    return true;
}

int refuseName(const SessionState& state, const std::string& name) {
    send(state, kUnknownParameter, "unknown parameter \"" + name + "\"\n");
    return -1;
}

int refuseValue(const SessionState& state, const std::string& name, const std::string& value) {
    send(state, kBadParameterValue,
         "parameter \"" + name + "\" does not take the value \"" + value + "\"\n");
    return -1;
}

}  // namespace lattix::layers
