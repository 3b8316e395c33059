// What the hybrid and cell sessions share: the input, the result and its lending, messages,
// and the parsing of parameter values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ContextData.h"
#include "core/MeshData.h"
#include "layers/LayerEngine.h"

namespace lattix::layers {

/// The state every layer session holds after its header.
struct SessionState {
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    LayerSettings settings;
    LayerSurface surface;  // as read by the last compute step
    std::unique_ptr<LayerResult> result;
    lattix_mesh_t* lentMesh = nullptr;
    int lentCount = 0;
};

/// Sends a message through the session's context.
void send(const SessionState& state, int number, const std::string& text,
          std::vector<int> integers = {});
/// Sends a fault.
void send(const SessionState& state, const LayerFault& fault);

/// The result dropped; -1 (with a message) while it is lent.
int dropResult(SessionState& state);
/// Reads the input and meshes it with the state's settings; -1 with a message on failure.
int compute(SessionState& state);
/// Lends the result (built on first lending); -1 before a compute step has succeeded.
int lend(SessionState& state, lattix_mesh_t** mesh);
/// Takes a lent result back; -1 for a mesh that is not the one lent.
int regain(SessionState& state, lattix_mesh_t* mesh);
/// Frees what the state lends.
void release(SessionState& state);

/// \name Values of parameters: true when the whole text is one.
bool parseInteger(const std::string& text, int* value);
bool parseReal(const std::string& text, double* value);
bool parseYesNo(const std::string& text, bool* value);

/// Refuses an unknown name or a value the parameter does not take, with its message.
int refuseName(const SessionState& state, const std::string& name);
int refuseValue(const SessionState& state, const std::string& name, const std::string& value);

}  // namespace lattix::layers
