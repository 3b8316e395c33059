// Entry points of the hybrid boundary-layer mesher: the session, its parameters and per-tag
// heights over the layer engine.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lattix/hybrid.h"
#include "layers/LayerSession.h"

namespace {

// What a session holds behind its header (kept apart: the handle must be standard layout).
struct HybridData {
    // The engine's part of the session: its context, its input and the settings that the setters
    // below write to.
    lattix::layers::SessionState state;
    // Decides at compute time whether tagHeights is used. Heights given while it is off are kept
    // and take effect once it is turned on.
    bool localSizes = false;
    // First layer height by surface tag. Kept out of the engine's settings because progression and
    // count are only joined to it when computing.
    std::map<int, double> tagHeights;
    std::vector<int> imprintingTags, snappingTags;
};

}  // namespace

struct lattix_hybrid_session_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::HybridSession;
    lattix::core::ObjectHeader header{kKind};
    // Made along with the session, so the entry points reach it through withSession without a null
    // test.
    std::unique_ptr<HybridData> data = std::make_unique<HybridData>();
};

namespace {

namespace layers = lattix::layers;
using Session = lattix_hybrid_session_t;

// Frees a session and what it lends (the context calls this for a session still attached).
void teardown(void* object) {
    auto* session = static_cast<Session*>(object);
    // Has to precede the delete, because the state being released is part of the session.
    layers::release(session->data->state);
    delete session;
}

// Resolves the handle and gives body the data behind it. When that fails there is no context to
// send a message through, so the caller only gets -1.
template <class F>
int withSession(Session* handle, F&& body) {
    Session* session = lattix::core::as<Session>(handle);
    if (session == nullptr) return -1;
    return lattix::core::guardStatus([&] { return body(session->data.get()); });
}

// Reads a value into the session; false when the parameter does not take it.
using Setter = std::function<bool(HybridData&, const std::string&)>;

// The match is exact and case-sensitive; value is a std::string, so == compares the characters and
// not the pointers.
bool choose(const std::string& value, std::initializer_list<const char*> choices) {
    for (const char* c : choices)
        if (value == c) return true;
    return false;
}

// Every parameter the mesher accepts.
const std::map<std::string, Setter>& setters() {
    using S = HybridData;
    using T = const std::string&;
    // This checker and the two after it only test the text and drop the parsed value, so a
    // parameter bound to one of them is accepted without changing the session.
    const auto anyInteger = [](S&, T v) {
        int x;
        return layers::parseInteger(v, &x);
    };
    const auto nonNegativeReal = [](S&, T v) {
        double x;
        return layers::parseReal(v, &x) && x >= 0;
    };
    const auto yesNo = [](S&, T v) {
        bool x;
        return layers::parseYesNo(v, &x);
    };
    // Filled at the first call. The std::function entries hold their own copies of the three
    // checkers above, so the table does not depend on those locals after the return. To add a
    // parameter, add an entry whose setter returns false for values it does not take.
    static const std::map<std::string, Setter> table = {
        {"number_of_boundary_layers",
         [](S& s, T v) {
             int x;
             // The limits are tested before the setting is written, so a refused value such as 0
             // or 101 leaves the earlier count in place.
             if (!layers::parseInteger(v, &x) || x < 1 || x > 100) return false;
             s.state.settings.global.count = x;
             return true;
         }},
        {"boundary_layer_global_initial_height",
         [](S& s, T v) {
             double x;
             // Zero is refused as well: a layer needs some height. The negated form also catches
             // NaN.
             if (!layers::parseReal(v, &x) || !(x > 0)) return false;
             s.state.settings.global.height = x;
             return true;
         }},
        {"boundary_layer_geometric_progression",
         [](S& s, T v) {
             double x;
             // Both ends are allowed, so 1 and 10 pass while 0.9 and 10.5 are refused.
             if (!layers::parseReal(v, &x) || x < 1 || x > 10) return false;
             s.state.settings.global.progression = x;
             return true;
         }},
        {"boundary_layer_height_relative_to_local_surface_size",
         [](S& s, T v) { return layers::parseYesNo(v, &s.state.settings.relativeHeight); }},
        {"smooth_normals",
         [](S& s, T v) { return layers::parseYesNo(v, &s.state.settings.smoothNormals); }},
        {"collision_mode",
         [](S& s, T v) {
             // Without this test any unknown text would count as "stop", because the next line
             // only compares with "decrease".
             if (!choose(v, {"decrease", "stop"})) return false;
             s.state.settings.decreaseOnCollision = v == "decrease";
             return true;
         }},
        {"element_generation",
         [](S& s, T v) {
             if (!choose(v,
                         {"tetra_dominant", "hexa_dominant", "extrusion_only", "cartesian_core"}))
                 return false;
             // Only "extrusion_only" leaves the core out; the other three choices all lead to a
             // tetrahedral core.
             s.state.settings.core =
                 v == "extrusion_only" ? layers::Core::None : layers::Core::Tetrahedra;
             // These two are accepted, but a message tells the caller that the core is made of
             // tetrahedra. "tetra_dominant" already says so and stays silent.
             if (v == "hexa_dominant" || v == "cartesian_core")
                 layers::send(s.state, layers::kTetraCoreInstead,
                              "element_generation \"" + v + "\": the core is made of tetrahedra\n");
             return true;
         }},
        {"gradation",
         [](S& s, T v) {
             double x;
             if (!layers::parseReal(v, &x) || x < 1) return false;
             s.state.settings.gradation = x;
             return true;
         }},
        {"boundary_layer_size_mode",
         [](S& s, T v) {
             // Any text: only the exact "local" turns the per-tag heights on.
             s.localSizes = v == "local";
             // "global" or "Local" therefore turns the per-tag heights off, and set_param still
             // reports success.
             return true;
         }},
        {"verbose", anyInteger},
        {"max_number_of_threads", anyInteger},
        {"normal_direction", anyInteger},
        {"boundary_layer_max_element_angle", nonNegativeReal},
        {"max_element_angle", nonNegativeReal},
        {"multinormal_angle_threshold", nonNegativeReal},
        {"global_physical_size", nonNegativeReal},
        {"add_multinormals", yesNo},
        {"boundary_layer_imprinting", yesNo},
        {"boundary_layer_snapping", yesNo},
        {"add_blending_constraints", yesNo},
    };
    return table;
}

}  // namespace

extern "C" {

lattix_hybrid_session_t* lattix_hybrid_session_new(lattix_context_t* context) {
    return lattix::core::guardPointer([&]() -> Session* {
        auto* c = lattix::core::as<lattix_context_t>(context);
        if (c == nullptr) return nullptr;
        auto* session = new Session;
        session->data->state.context = c;
        // A refused attach leaves the session without an owner, so it is freed here. Once
        // accepted, either lattix_hybrid_session_delete or the context frees it through teardown.
        if (!lattix::core::attach(c, session, teardown)) {
            delete session;
            return nullptr;
        }
        return session;
    });
}

void lattix_hybrid_session_delete(lattix_hybrid_session_t* handle) {
    Session* session = lattix::core::as<Session>(handle);
    if (session == nullptr) return;
    // Must come before teardown: it needs the context stored in the session, and it stops the
    // context from tearing down the same session again.
    lattix::core::detach(session->data->state.context, session);
    teardown(session);
}

int lattix_hybrid_set_surface_mesh(lattix_hybrid_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](HybridData* s) {
        if (lattix::core::as<lattix_mesh_t>(mesh) == nullptr) {
            layers::send(s->state, layers::kRefusedCall, "the surface mesh is null\n");
            return -1;
        }
        // Asked before the input changes, so a refusal leaves the session with its old surface.
        if (layers::dropResult(s->state) != 0) return -1;
        s->state.input = mesh;
        return 0;
    });
}

int lattix_hybrid_set_param(lattix_hybrid_session_t* handle, const char* name, const char* value) {
    return withSession(handle, [&](HybridData* s) {
        if (name == nullptr || value == nullptr) {
            layers::send(s->state, layers::kRefusedCall, "a parameter name or value is null\n");
            return -1;
        }
        const auto found = setters().find(name);
        // setters() returns the same table each time, so the iterator and end() belong together.
        if (found == setters().end()) return layers::refuseName(s->state, name);
        // The setter both checks and stores. A false return means the text was not taken, and the
        // refusal names the parameter and the value.
        if (!found->second(*s, value)) return layers::refuseValue(s->state, name, value);
        return 0;
    });
}

int lattix_hybrid_set_initial_height_on_surface_tag(lattix_hybrid_session_t* handle, int tag,
                                                    double height) {
    return withSession(handle, [&](HybridData* s) {
        // The first test refuses zero, negative numbers and NaN; infinity passes it and is stopped
        // by isfinite.
        if (!(height > 0) || !std::isfinite(height)) {
            layers::send(
                s->state, layers::kBadParameterValue,
                "the initial height of tag " + std::to_string(tag) + " must be a number above 0\n");
            return -1;
        }
        // A later call for the same tag replaces the height. It is used only if the size mode is
        // "local" when the mesh is computed.
        s->tagHeights[tag] = height;
        return 0;
    });
}

int lattix_hybrid_set_boundary_layer_imprinting_tag(lattix_hybrid_session_t* handle, int tag) {
    return withSession(handle, [&](HybridData* s) {
        s->imprintingTags.push_back(tag);
        return 0;
    });
}

int lattix_hybrid_set_boundary_layer_snapping_tag(lattix_hybrid_session_t* handle, int tag) {
    return withSession(handle, [&](HybridData* s) {
        s->snappingTags.push_back(tag);
        return 0;
    });
}

int lattix_hybrid_compute_mesh(lattix_hybrid_session_t* handle) {
    return withSession(handle, [&](HybridData* s) {
        layers::LayerSettings& settings = s->state.settings;
        // Rebuilt for every run. Without the clear, heights from an earlier "local" run would
        // still apply after the mode was changed.
        settings.perTag.clear();
        // Progression and count are read from the global settings now, so the order in which the
        // caller set them and the heights does not matter. Tag 3 with height 0.01, progression 1.2
        // and 5 layers becomes {0.01, 1.2, 5}. Tags without a height get no entry.
        if (s->localSizes)
            for (const auto& [tag, height] : s->tagHeights)
                settings.perTag[tag] = {height, settings.global.progression, settings.global.count};
        return layers::compute(s->state);
    });
}

int lattix_hybrid_get_mesh(lattix_hybrid_session_t* handle, lattix_mesh_t** mesh) {
    // Lending and taking back are counted by the engine's state, not here, so both calls must go
    // to the same session.
    return withSession(handle, [&](HybridData* s) { return layers::lend(s->state, mesh); });
}

int lattix_hybrid_regain_mesh(lattix_hybrid_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](HybridData* s) { return layers::regain(s->state, mesh); });
}

}  // extern "C"
