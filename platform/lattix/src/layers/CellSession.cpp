// Entry points of the second boundary-layer mesher: its session and size settings over
// the layer engine.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "lattix/cell.h"
#include "layers/LayerSession.h"

// Drives the layer engine from two kinds of handle, both attached to a context: a session, and a
// table of layer constraints keyed by face tag. The session keeps only a pointer to the table and
// copies its entries when computing, so entries added after the table was set still count, and the
// table must live until then. Parameters are checked against two lists of names before they reach
// the engine's settings. Computing rebuilds the per-tag settings and the layer count, then hands
// over to the engine, which also lends the mesh and takes it back.
struct lattix_cell_size_specification_t {
    static constexpr lattix::core::ObjectKind kKind =
        lattix::core::ObjectKind::CellSizeTable;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    // Kept apart: the handle must be standard layout.
    std::unique_ptr<std::map<int, lattix::layers::LayerSpec>> perTag =
        std::make_unique<std::map<int, lattix::layers::LayerSpec>>();
};

namespace {

// What a session holds behind its header.
struct CellData {
    lattix::layers::SessionState state;
    // Borrowed, and null when no table applies. Neither deleting the session nor replacing the
    // table frees it; set null here before deleting a table if the session will compute again.
    lattix_cell_size_specification_t* sizes = nullptr;
};

}  // namespace

struct lattix_cell_session_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::CellSession;
    lattix::core::ObjectHeader header{kKind};
    // Created together with the session, so withSession can pass the pointer on without testing
    // it.
    std::unique_ptr<CellData> data = std::make_unique<CellData>();
};

namespace {

namespace layers = lattix::layers;
using Session = lattix_cell_session_t;
using CellSizeTable = lattix_cell_size_specification_t;

void teardownSession(void* object) {
    auto* session = static_cast<Session*>(object);
    // The engine's state lives inside the session, so it has to be released before the delete.
    layers::release(session->data->state);
    delete session;
}

void teardownCellSizeTable(void* object) { delete static_cast<CellSizeTable*>(object); }

// Hands body the data behind the handle, not the session itself. A handle that does not resolve
// returns -1 with no message.
template <class F>
int withSession(Session* handle, F&& body) {
    Session* session = lattix::core::as<Session>(handle);
    if (session == nullptr) return -1;
    return lattix::core::guardStatus([&] { return body(session->data.get()); });
}

// The choices of the enumerated parameters; the other parameters by kind.
const std::map<std::string, std::vector<std::string>>& choices() {
    // A name belongs either here or in kinds(), not in both: take looks here first and returns, so
    // the entry in kinds() would have no effect.
    static const std::map<std::string, std::vector<std::string>> table = {
        {"element_target", {"tetra", "prism", "hexa"}},
        {"components", {"all", "outside_components"}},
        {"element_generation", {"regular", "orthogonal", "size_driven"}},
        {"metric", {"isotropic", "anisotropic"}},
        {"metric_propagation", {"in_all_directions", "in_direction", "toward_isotropic"}},
        {"optimisation_level", {"light", "standard", "strong"}},
        {"parallel_strategy",
         {"reproducible", "reproducible_given_max_number_of_threads", "aggressive"}},
    };
    return table;
}

enum class Kind { YesNo, Real, Integer };

const std::map<std::string, Kind>& kinds() {
    static const std::map<std::string, Kind> table = {
        {"boundary_layer_imprinting", Kind::YesNo},
        {"boundary_layer_smoothing", Kind::YesNo},
        {"complex_enforce_face_conformity", Kind::YesNo},
        {"internal_points", Kind::YesNo},
        {"optimisation", Kind::YesNo},
        {"split_overconstrained_edges", Kind::YesNo},
        {"split_overconstrained_elements", Kind::YesNo},
        {"split_overconstrained_tetrahedra", Kind::YesNo},
        {"boundary_layer_ridge_angle", Kind::Real},
        {"gradation", Kind::Real},
        {"max_edge_length", Kind::Real},
        {"max_size", Kind::Real},
        {"min_edge_length", Kind::Real},
        {"min_size", Kind::Real},
        {"max_number_of_threads", Kind::Integer},
        {"number_of_subdomains", Kind::Integer},
        {"verbose", Kind::Integer},
        {"volume_proximity_layers", Kind::Integer},
    };
    return table;
}

// Takes one parameter; false when the value does not fit it.
bool take(CellData& s, const std::string& name, const std::string& value) {
    const auto choice = choices().find(name);
    if (choice != choices().end()) {
        const auto& list = choice->second;
        if (std::find(list.begin(), list.end(), value) == list.end()) return false;
        // "prism" and "hexa" are accepted values: the caller gets a message about the tetrahedral
        // core, and the call still succeeds.
        if (name == "element_target" && value != "tetra")
            layers::send(s.state, layers::kTetraCoreInstead,
                         "element_target \"" + value + "\": the core is made of tetrahedra\n");
        return true;
    }
    // at() throws for a name that is not in the table, which is why set_param looks the name up in
    // both tables before calling take.
    const Kind kind = kinds().at(name);
    if (kind == Kind::YesNo) {
        // The parsed value only decides whether the text is accepted, and is then dropped; the
        // same holds for the integers below.
        bool x;
        return layers::parseYesNo(value, &x);
    }
    if (kind == Kind::Integer) {
        int x;
        return layers::parseInteger(value, &x);
    }
    double x;
    if (!layers::parseReal(value, &x) || x < 0) return false;
    // Every real must be at least 0, but gradation must be at least 1 and is the one that is
    // stored. So max_size takes 0.5, gradation refuses 0.5, and gradation 1.2 goes into the
    // settings.
    if (name != "gradation") return true;
    if (x < 1) return false;
    s.state.settings.gradation = x;
    return true;
}

}  // namespace

extern "C" {

lattix_cell_session_t* lattix_plyflow_session_new(lattix_context_t* context) {
    return lattix::core::guardPointer([&]() -> Session* {
        auto* c = lattix::core::as<lattix_context_t>(context);
        if (c == nullptr) return nullptr;
        auto* session = new Session;
        session->data->state.context = c;
        // Faces without a constraint: a tenth of the mean edge length, 1.2, three layers.
        session->data->state.settings.globalHeightUnset = true;
        // Until the context has accepted the session nobody else owns it, so a refusal has to free
        // it here. Nothing can be lent yet, so a plain delete is enough.
        if (!lattix::core::attach(c, session, teardownSession)) {
            delete session;
            return nullptr;
        }
        return session;
    });
}

void lattix_cell_session_delete(lattix_cell_session_t* handle) {
    Session* session = lattix::core::as<Session>(handle);
    if (session == nullptr) return;
    // The context is read from the session's data, so this must come before the teardown; it also
    // keeps the context from freeing the session again later.
    lattix::core::detach(session->data->state.context, session);
    teardownSession(session);
}

int lattix_cell_session_set_input_mesh(lattix_cell_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](CellData* s) {
        if (lattix::core::as<lattix_mesh_t>(mesh) == nullptr) {
            layers::send(s->state, layers::kRefusedCall, "the input mesh is null\n");
            return -1;
        }
        // When the engine refuses to drop its result, the previous input stays in place.
        if (layers::dropResult(s->state) != 0) return -1;
        s->state.input = mesh;
        return 0;
    });
}

int lattix_cell_session_set_param(lattix_cell_session_t* handle, const char* name,
                                  const char* value) {
    return withSession(handle, [&](CellData* s) {
        if (name == nullptr || value == nullptr) {
            layers::send(s->state, layers::kRefusedCall, "a parameter name or value is null\n");
            return -1;
        }
        // Separates the two refusals: a name in neither table is an unknown parameter, while a
        // known name with a bad value is refused after take.
        if (choices().count(name) == 0 && kinds().count(name) == 0)
            return layers::refuseName(s->state, name);
        if (!take(*s, name, value)) return layers::refuseValue(s->state, name, value);
        return 0;
    });
}

int lattix_cell_session_set_size_specification(lattix_cell_session_t* handle,
                                               lattix_cell_size_specification_t* sizes) {
    return withSession(handle, [&](CellData* s) {
        // Null passes and removes the table from the session; a handle of another kind gives -1
        // and leaves the current table set.
        if (sizes != nullptr && lattix::core::as<CellSizeTable>(sizes) == nullptr)
            return -1;
        s->sizes = sizes;
        return 0;
    });
}

int lattix_cell_session_compute_mesh(lattix_cell_session_t* handle) {
    return withSession(handle, [&](CellData* s) {
        layers::LayerSettings& settings = s->state.settings;
        // The settings outlive a run, so both values are set afresh each time. Otherwise the tags
        // and the count of 1 from a run with a table would carry over into a run without one.
        settings.perTag.clear();
        settings.global.count = 3;
        if (s->sizes != nullptr) {
            // A copy, so later additions to the table do not reach these settings until the next
            // compute. Lowering the count to 1 keeps the default of 3 from winning over a table
            // that asks for at most 2 layers. An empty table leaves the default at 3.
            settings.perTag = *s->sizes->perTag;
            // One count for every face keeps the layers conforming: the largest asked for.
            if (!settings.perTag.empty()) settings.global.count = 1;
        }
        return layers::compute(s->state);
    });
}

int lattix_cell_session_get_mesh(lattix_cell_session_t* handle, lattix_mesh_t** mesh) {
    return withSession(handle, [&](CellData* s) { return layers::lend(s->state, mesh); });
}

int lattix_cell_session_regain_mesh(lattix_cell_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](CellData* s) { return layers::regain(s->state, mesh); });
}

lattix_cell_size_specification_t* lattix_cell_size_specification_new(lattix_context_t* context) {
    return lattix::core::guardPointer([&]() -> CellSizeTable* {
        auto* c = lattix::core::as<lattix_context_t>(context);
        if (c == nullptr) return nullptr;
        auto* sizes = new CellSizeTable;
        sizes->context = c;
        // Attached in its own right, so the context can free a table that the caller never
        // deletes, whether or not a session uses it.
        if (!lattix::core::attach(c, sizes, teardownCellSizeTable)) {
            delete sizes;
            return nullptr;
        }
        return sizes;
    });
}

void lattix_cell_size_specification_delete(lattix_cell_size_specification_t* handle) {
    CellSizeTable* sizes = lattix::core::as<CellSizeTable>(handle);
    if (sizes == nullptr) return;
    // Same order as for a session: leave the context first, then free.
    lattix::core::detach(sizes->context, sizes);
    teardownCellSizeTable(sizes);
}

// Stores first height, progression and layer count (r1, r2, c1) for one face tag. The unnamed
// arguments are ignored. A second call for the same tag replaces the first, and a refused call
// leaves the earlier entry as it was.
int lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
    lattix_cell_size_specification_t* handle, double r1, double r2, double, int c1, int, int,
    int tag) {
    CellSizeTable* sizes = lattix::core::as<CellSizeTable>(handle);
    if (sizes == nullptr) return -1;
    return lattix::core::guardStatus([&] {
        // The negated comparisons also refuse NaN, for which every comparison is false. r1 has no
        // upper limit and so needs isfinite; the range of r2 already excludes infinity. 0.01, 1.2
        // and 3 pass, while a progression of 0.9 or a count of 0 does not.
        if (!(r1 > 0) || !std::isfinite(r1) || !(r2 >= 1 && r2 <= 10) || c1 < 1 || c1 > 100) {
            // Sent straight through the table's own context, since a table has no engine state for
            // layers::send to use.
            lattix::core::deliver(sizes->context,
                                  lattix::core::MessageContent{
                                      layers::kBadParameterValue,
                                      "the layer constraint of face tag " + std::to_string(tag) +
                                          " is out of range (height > 0, progression in "
                                          "[1, 10], 1 to 100 layers)\n",
                                      {tag},
                                      {}},
                                  "LX-Layer");
            return -1;
        }
        (*sizes->perTag)[tag] = {r1, r2, c1};
        return 0;
    });
}

}  // extern "C"
