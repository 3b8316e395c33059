// Entry points of the hexahedral mesher: the session record, its parameters and the compute
// step over the Cartesian mesher of HexaGrid.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ContextData.h"
#include "core/MeshData.h"
#include "core/SizemapData.h"
#include "hexa/HexaGrid.h"
#include "lattix/hexa.h"
#include "lattix/sizemap.h"

// Builds a hexahedral mesh from a surface mesh in one session record. The setters keep pointers to
// the input and size map and a few settings. Computing reads the surface, checks it, settles one
// cube size and runs the grid mesher, whose arrays stay in the session. Getting the mesh turns
// those arrays into a mesh object once and counts how often it is lent. While it is lent, a new
// surface, a new size map and a new computation are refused, so each get must be matched by a
// regain before the next run.
struct lattix_hexa_session_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::HexaSession;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    // Borrowed from the caller: read only when computing and not freed by teardown, so the mesh
    // must still exist at that point.
    lattix_mesh_t* input = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    // 0 means not set. When both are set, maxSize alone gives the cube size.
    double minSize = 0, maxSize = 0;
    bool outerOnly = false;
    // Null until a computation succeeds, and null again as soon as the next one starts or a new
    // surface is set.
    std::unique_ptr<lattix::hexa::HexaResult> result;
    // Built from result at the first get and owned by the session; null exactly while nothing is
    // lent.
    lattix_mesh_t* lentMesh = nullptr;
    // Gets not yet matched by a regain.
    int lentCount = 0;
};

namespace {

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;
namespace hexa = lattix::hexa;
namespace core = lattix::core;

constexpr const char* kPrefix = "LX-Hexa";

void send(lattix_hexa_session_t* session, int number, const std::string& text,
          std::vector<int> integers = {}) {
    core::deliver(session->context, core::MessageContent{number, text, std::move(integers), {}},
                  kPrefix);
}

// Frees a session and what it lends (the context calls this for a session still attached).
void teardown(void* object) {
    // The lent mesh is reached through the session, so it goes first. A pointer the caller still
    // holds from a get is dead after this.
    auto* session = static_cast<lattix_hexa_session_t*>(object);
    core::deleteMesh(session->lentMesh);
    delete session;
}

// Turns the handle into a session and runs body on it. A handle that does not resolve gives -1
// with no message, because the context a message would go through is only known from the session.
template <class F>
int withSession(lattix_hexa_session_t* handle, F&& body) {
    lattix_hexa_session_t* session = as<lattix_hexa_session_t>(handle);
    if (session == nullptr) return -1;
    return guardStatus([&] { return body(session); });
}

// A step that would change the result is refused while it is lent.
template <class F>
int step(lattix_hexa_session_t* handle, F&& body) {
    // The parameter setter, get and regain use withSession directly, because they leave the result
    // as it is and regain must work while the mesh is lent.
    return withSession(handle, [&](lattix_hexa_session_t* session) {
        if (session->lentMesh != nullptr) {
            send(session, hexa::kRefusedCall, "the result mesh is lent: give it back first\n");
            return -1;
        }
        return body(session);
    });
}

enum class Kind { Integer, Real, YesNo, Text, Choice };

// The initializers in rules() fill these fields by position, so kind has to stay first.
struct ParameterRule {
    Kind kind;
    std::vector<std::string> choices;  // Choice only
};

// Every parameter the mesher accepts, with the values it takes.
const std::map<std::string, ParameterRule>& rules() {
    // Built at the first call and shared afterwards, which is why set_param may compare an
    // iterator from one call with end() from another. An entry here only makes a name and its
    // values acceptable; a parameter that should change the mesh also needs a line in set_param
    // that stores it.
    static const std::map<std::string, ParameterRule> table = {
        {"verbose", {Kind::Integer, {}}},
        {"components", {Kind::Choice, {"all", "outside_skin_only", "outside_components"}}},
        {"min_size", {Kind::Real, {}}},
        {"max_size", {Kind::Real, {}}},
        {"physical_size_mode", {Kind::Choice, {"local", "global"}}},
        {"manifold_geometry", {Kind::YesNo, {}}},
        {"flatten_hexa_sides", {Kind::YesNo, {}}},
        {"tags", {Kind::Choice, {"clear", "respect"}}},
        {"max_number_of_threads", {Kind::Integer, {}}},
        {"max_memory", {Kind::Integer, {}}},
        {"min_level", {Kind::Integer, {}}},
        {"max_level", {Kind::Integer, {}}},
        {"allow_invalid_elements", {Kind::YesNo, {}}},
        {"boundary_layer_size_mode", {Kind::Text, {}}},
        {"element_order", {Kind::Choice, {"linear", "quadratic"}}},
        {"enforce_constant_layer_size", {Kind::YesNo, {}}},
        {"compute_ridges", {Kind::YesNo, {}}},
        {"fill_holes", {Kind::YesNo, {}}},
        {"geometric_approximation_angle", {Kind::Real, {}}},
        {"geometric_size_mode", {Kind::Choice, {"local", "global"}}},
        {"recover_sharp_angles", {Kind::YesNo, {}}},
        {"ridge_angle", {Kind::Real, {}}},
        {"sizemap_level", {Kind::Integer, {}}},
    };
    return table;
}

// The value as a number >= 0 when the whole text is one; else -1.
double nonNegative(const std::string& value, bool integer) {
    char* end = nullptr;
    const double x = integer ? static_cast<double>(std::strtol(value.c_str(), &end, 10))
                             : std::strtod(value.c_str(), &end);
    // end must have reached the end of the text, so "12" gives 12 and "12mm" gives -1. Empty text
    // needs its own test: nothing is converted, end stays at the start, which is also the
    // terminator, and it would pass as 0. A real too large for a double, such as "1e999", becomes
    // infinite and is refused by isfinite.
    if (value.empty() || end == nullptr || *end != '\0' || !std::isfinite(x) || x < 0) return -1;
    return x;
}

// Numbers are tested against 0 because nonNegative reports a refusal as -1, which no accepted
// value can equal.
bool valueFits(const ParameterRule& rule, const std::string& value) {
    switch (rule.kind) {
        case Kind::Integer:
            return nonNegative(value, true) >= 0;
        case Kind::Real:
            return nonNegative(value, false) >= 0;
        case Kind::YesNo:
            return value == "yes" || value == "no";
        case Kind::Text:
            return true;
        case Kind::Choice:
            return std::find(rule.choices.begin(), rule.choices.end(), value) != rule.choices.end();
    }
    // Each Kind returns inside the switch; this line only serves a value outside the enumeration.
    return false;
}

// The smallest size of the size map (its parent's vertices); 0 when it has none. -1 when the
// map cannot be read.
double smallestSize(lattix_sizemap_t* sizemap) {
    lattix_mesh_t* parent = nullptr;
    // The map holds one size per vertex of its parent mesh, so the parent tells how many sizes to
    // read.
    if (lattix_sizemap_get_parent_mesh(sizemap, &parent) != 0) return -1;
    int count = 0;
    if (lattix_mesh_get_vertex_count(parent, &count) != 0 || count < 0) return -1;
    double smallest = 0;
    // Vertices are numbered from 1 in the mesh interface, hence the inclusive upper bound.
    for (int i = 1; i <= count; ++i) {
        double size = 0;
        if (lattix_sizemap_iso_mesh_vertex_get_size(sizemap, i, &size) != 0) return -1;
        // smallest == 0 stands for "none found yet". Sizes that are zero, negative or not finite
        // are passed over: 0, 0.5, 0.2 gives 0.2.
        if (std::isfinite(size) && size > 0 && (smallest == 0 || size < smallest)) smallest = size;
    }
    return smallest;
}

// Mean length of the sides of the input triangles.
double meanEdge(const lattix::volume::SurfaceInput& s) {
    // Sums the three sides of each triangle, so a side shared by two triangles counts twice. One
    // triangle with sides 3, 4 and 5 gives 12 / 3 = 4. With no triangles the result is 0, which
    // compute then refuses as a cube size.
    double sum = 0;
    for (const auto& t : s.triangles) {
        for (int k = 0; k < 3; ++k) {
            const double* a = s.point(t[k]);
            const double* b = s.point(t[(k + 1) % 3]);
            sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                             (a[2] - b[2]) * (a[2] - b[2]));
        }
    }
    return s.triangles.empty() ? 0 : sum / (3.0 * static_cast<double>(s.triangles.size()));
}

int compute(lattix_hexa_session_t* session) {
    // Dropped before anything can fail, so after a failed run get_mesh reports that there is no
    // result and does not hand out the mesh of an earlier run.
    session->result.reset();
    if (session->input == nullptr) {
        send(session, hexa::kRefusedCall, "there is no surface mesh\n");
        return -1;
    }
    lattix::volume::SurfaceInput surface;
    std::string error;
    if (lattix::volume::readSurface(session->input, &surface, &error) != 0) {
        send(session, hexa::kBadInput, "cannot read the surface mesh: " + error + "\n");
        return -1;
    }
    hexa::HexaFault fault;
    // Runs before the size is chosen and the grid is built, so that an open or self-crossing
    // surface is reported as such.
    if (!hexa::checkSurface(surface, &fault)) {
        send(session, fault.number, fault.text, fault.integers);
        return -1;
    }
    // First match wins: max_size, then min_size, then the mean side of the input triangles. With
    // max_size 2 and min_size 1 the cubes start at 2; with min_size 1 alone they start at 1.
    double size = session->maxSize > 0   ? session->maxSize
                  : session->minSize > 0 ? session->minSize
                                         : meanEdge(surface);
    if (session->sizemap != nullptr) {
        const double smallest = smallestSize(session->sizemap);
        if (smallest < 0) {
            send(session, hexa::kBadInput, "cannot read the size map\n");
            return -1;
        }
        // The grid takes a single cube size, so the finest request of the map sets it everywhere.
        // The map can only lower the size: from 2, a smallest entry of 0.5 gives 0.5, while 3
        // leaves 2. A 0, meaning no usable entry, changes nothing.
        if (smallest > 0 && smallest < size) size = smallest;
    }
    // Written as a negation so that a NaN mean side, from NaN coordinates, is refused along with
    // 0.
    if (!(size > 0)) {
        send(session, hexa::kBadInput, "the surface gives no cube size\n");
        return -1;
    }
    // Filled apart from the session and moved in only on success, so a failing meshGrid leaves no
    // partial result behind.
    auto result = std::make_unique<hexa::HexaResult>();
    if (!hexa::meshGrid(surface, {size, session->outerOnly}, result.get(), &fault)) {
        send(session, fault.number, fault.text, fault.integers);
        return -1;
    }
    session->result = std::move(result);
    return 0;
}

// A new mesh (not attached to the context) holding the result.
lattix_mesh_t* buildMesh(lattix_hexa_session_t* session) {
    const hexa::HexaResult& r = *session->result;
    // The holder deletes the half-filled mesh if a later step throws; release() at the end passes
    // ownership to the caller, which stores it as lentMesh.
    std::unique_ptr<lattix_mesh_t, void (*)(lattix_mesh_t*)> mesh(
        core::newMesh(session->context, false), core::deleteMesh);
    if (!mesh) return nullptr;
    // The count must be set before the copy, since std::copy writes into existing room and does
    // not grow the array. 24 coordinates make 8 vertices.
    core::setVertexCount(mesh.get(), static_cast<int>(r.points.size() / 3));
    std::copy(r.points.begin(), r.points.end(), mesh->vertexItem.xyz.begin());
    // Writes one kind of element: cells and tags must run in the same order, with one tag per
    // cell. The vertex pointer is taken after the count is set because resizing may move the
    // storage.
    auto fill = [&mesh](core::Element e, const auto& cells, const std::vector<int>& tags) {
        core::ElementItem& item = mesh->item(e);
        core::setElementCount(mesh.get(), e, static_cast<int>(cells.size()));
        int* to = item.vertices.data();
        // The result counts vertices from 0 and the mesh from 1, so a quadrangle 0, 1, 2, 3 is
        // stored as 1, 2, 3, 4.
        for (const auto& cell : cells)
            for (int v : cell) *to++ = v + 1;
        item.tags.values = tags;
    };
    fill(core::Element::Quadrangle, r.quadrangles, r.quadrangleTags);
    fill(core::Element::Hexahedron, r.hexahedra, r.hexahedronTags);
    return mesh.release();
}

}  // namespace

extern "C" {

lattix_hexa_session_t* lattix_hexa_session_new(lattix_context_t* context) {
    if (as<lattix_context_t>(context) == nullptr) return nullptr;
    return guardPointer([&]() -> lattix_hexa_session_t* {
        auto session = std::make_unique<lattix_hexa_session_t>();
        session->context = context;
        // Ownership stays with the unique_ptr until the context has accepted the session. Released
        // earlier, a refused attach would leak it.
        if (!core::attach(context, session.get(), teardown)) return nullptr;
        return session.release();
    });
}

void lattix_hexa_session_delete(lattix_hexa_session_t* handle) {
    lattix_hexa_session_t* session = as<lattix_hexa_session_t>(handle);
    if (session == nullptr) return;
    // Detached first, so that the context no longer holds a session that is about to be freed and
    // does not tear it down a second time.
    core::detach(session->context, session);
    teardown(session);
}

int lattix_hexa_set_surface_mesh(lattix_hexa_session_t* handle, lattix_mesh_t* mesh) {
    return step(handle, [&](lattix_hexa_session_t* session) {
        if (as<lattix_mesh_t>(mesh) == nullptr) {
            send(session, hexa::kRefusedCall, "the surface mesh is null\n");
            return -1;
        }
        session->input = mesh;
        // The old result belongs to the previous surface, so a new compute is needed before the
        // next get.
        session->result.reset();
        return 0;
    });
}

int lattix_hexa_set_sizemap(lattix_hexa_session_t* handle, lattix_sizemap_t* sizemap) {
    return step(handle, [&](lattix_hexa_session_t* session) {
        int type = 0;
        // Null is accepted and takes the current map away. For a real map the type is compared
        // only once the query has succeeded.
        if (sizemap != nullptr && (lattix_sizemap_get_type(sizemap, &type) != 0 ||
                                   type != LATTIX_SIZEMAP_ISO_MESH_VERTEX)) {
            send(session, hexa::kRefusedCall, "the size map is not one size per mesh vertex\n");
            return -1;
        }
        session->sizemap = sizemap;
        return 0;
    });
}

int lattix_hexa_set_param(lattix_hexa_session_t* handle, const char* name, const char* value) {
    return withSession(handle, [&](lattix_hexa_session_t* session) {
        if (name == nullptr || value == nullptr) {
            send(session, hexa::kRefusedCall, "a parameter name or value is null\n");
            return -1;
        }
        const auto rule = rules().find(name);
        if (rule == rules().end()) {
            send(session, hexa::kUnknownParameter,
                 std::string("unknown parameter \"") + name + "\"\n");
            return -1;
        }
        if (!valueFits(rule->second, value)) {
            send(session, hexa::kBadParameterValue,
                 std::string("parameter \"") + name + "\" does not take the value \"" + value +
                     "\"\n");
            return -1;
        }
        // valueFits has already shown that the whole text is a finite number of at least 0, so
        // strtod needs no checks here. A size of "0" returns it to not set.
        const std::string key = name;
        if (key == "min_size") session->minSize = std::strtod(value, nullptr);
        if (key == "max_size") session->maxSize = std::strtod(value, nullptr);
        // Both other choices, "outside_skin_only" and "outside_components", switch outerOnly on.
        if (key == "components") session->outerOnly = std::string(value) != "all";
        return 0;
    });
}

int lattix_hexa_compute_volume_mesh(lattix_hexa_session_t* handle) { return step(handle, compute); }

int lattix_hexa_get_mesh(lattix_hexa_session_t* handle, lattix_mesh_t** mesh) {
    return withSession(handle, [&](lattix_hexa_session_t* session) {
        if (mesh == nullptr || session->result == nullptr) {
            send(session, hexa::kRefusedCall, "there is no result mesh yet\n");
            return -1;
        }
        // Later gets return the same mesh and only raise the count.
        if (session->lentMesh == nullptr) session->lentMesh = buildMesh(session);
        // Nothing has been counted yet and lentMesh is still null, so the caller owes no regain
        // and may try again.
        if (session->lentMesh == nullptr) return -5;
        ++session->lentCount;
        *mesh = session->lentMesh;
        return 0;
    });
}

int lattix_hexa_regain_mesh(lattix_hexa_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](lattix_hexa_session_t* session) {
        // Only the pointer handed out by get_mesh is accepted; anything else gives -1 without a
        // message.
        if (mesh == nullptr || mesh != session->lentMesh || session->lentCount <= 0) return -1;
        // After two gets the first regain goes from 2 to 1 and keeps the mesh; the second reaches
        // 0, deletes it and lifts the refusal in step. The result arrays stay, so another get
        // builds a new mesh.
        if (--session->lentCount == 0) {
            core::deleteMesh(session->lentMesh);
            session->lentMesh = nullptr;
        }
        return 0;
    });
}

}  // extern "C"
