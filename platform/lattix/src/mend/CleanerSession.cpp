// Entry points of the cleaner: the session record, parameters by name, the fix over the input
// mesh's getters and the lent result mesh.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/SessionSupport.h"
#include "lattix/cleaner.h"
#include "mend/MendEngine.h"

namespace core = lattix::core;
namespace mend = lattix::mend;
using core::Element;

namespace {

// Wraps the mesh mending engine in a C interface built around a session handle. A caller sets a
// surface mesh and parameters by name, runs the fix, and then borrows the result and gives it
// back. The fix copies the input into a MendMesh through the getters, lets the engine change that
// copy, and keeps it as the session's result. While the result is lent, setting a new input and
// running the fix are both refused, whereas parameters may still be changed and take effect at the
// next fix.
constexpr int kRefusedCall = -2001020;
constexpr int kUnreadableInput = -2001030;
constexpr int kUnknownParameter = -2001010;
constexpr int kBadParameterValue = -2001011;
constexpr const char* kPrefix = "cleaner";

}  // namespace

// The record behind the handle. The context and the input are plain pointers that its destructor
// does not free, while the result is owned.
struct lattix_cleaner_session_t {
    static constexpr core::ObjectKind kKind = core::ObjectKind::CleanerSession;
    core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    // The parsed values the engine works with; texts below keeps the same settings as strings for
    // reading back.
    mend::MendParameters parameters;
    // Every parameter accepted, as given (a later value replaces an earlier one).
    std::vector<std::pair<std::string, std::string>> texts;
    std::unique_ptr<mend::MendMesh> result;
    core::LentMesh lent;
};

namespace {

void send(lattix_cleaner_session_t* session, int number, const std::string& text) {
    core::deliver(session->context, core::MessageContent{number, text, {}, {}}, kPrefix);
}

// The cast restores the real type, without which delete could not run the members' destructors.
void teardown(void* object) { delete static_cast<lattix_cleaner_session_t*>(object); }

// Refuses a call that would change the result while it is lent.
bool refuseWhileLent(lattix_cleaner_session_t* session) {
    // True means the call was refused and the message already sent, so callers just return -1.
    if (!session->lent.isLent()) return false;
    send(session, kRefusedCall, "the result mesh is lent: give it back first\n");
    return true;
}

// Accepts a whole decimal number from low up to 1000000000 and leaves out untouched otherwise.
bool parseInteger(const char* text, int low, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good value look bad.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > 1000000000L)
        return false;
    out = int(value);
    return true;
}

bool parseLength(const char* text, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Written as a negation so that NaN is refused along with negative lengths; the upper bound
    // also refuses infinity. Zero is accepted.
    if (end == text || *end != '\0' || !(value >= 0) || value > 1e300) return false;
    out = value;
    return true;
}

// The first word stands for true and the second for false. For "topology" these are "respect" and
// "ignore".
bool parseChoice(const std::string& text, const char* yes, const char* no, bool& out) {
    if (text != yes && text != no) return false;
    out = text == yes;
    return true;
}

// Applies one parameter; false for a bad value. `known` is false for another name.
bool applyParameter(mend::MendParameters& p, const std::string& name, const char* value,
                    bool& known) {
    known = true;
    if (name == "verbose") return parseInteger(value, 0, p.verbose);
    // "fix" is the only mode accepted, and it changes nothing in the parameters.
    if (name == "mode") return std::string(value) == "fix";
    if (name == "min_hole_size") return parseLength(value, p.minHoleSize);
    if (name == "topology") return parseChoice(value, "respect", "ignore", p.respectTopology);
    if (name == "number_of_passes") return parseInteger(value, 1, p.passes);
    if (name == "remesh_planes") return parseChoice(value, "yes", "no", p.remeshPlanes);
    if (name == "resolution_length") return parseLength(value, p.resolution);
    // Both a bad value and an unknown name return false; known is what lets the caller pick the
    // right message number.
    known = false;
    return false;
}

// Reads the input through its getters; false (after a message) when a read fails, a count is
// negative or a corner lies outside the vertices.
bool readInput(lattix_cleaner_session_t* session, mend::MendMesh& m) {
    lattix_mesh_t* in = session->input;
    int nv = 0, nt = 0;
    auto fail = [&](const std::string& what) {
        send(session, kUnreadableInput, "the input mesh is unreadable: " + what + "\n");
        return false;
    };
    // Both counts are checked before the arrays are sized, since a negative one would turn into a
    // huge size.
    if (core::vertexCount(in, &nv) != 0 || nv < 0) return fail("no vertex count");
    if (core::elementCount(in, Element::Triangle, &nt) != 0 || nt < 0)
        return fail("no triangle count");
    m.xyz.resize(size_t(nv));
    m.vertexTag.resize(size_t(nv));
    m.vertexRequired.resize(size_t(nv));
    // The mesh numbers its vertices from 1 and the arrays from 0, so vertex 1 goes to entry 0.
    for (int i = 1; i <= nv; ++i) {
        int required = 0;
        if (core::vertexCoordinates(in, i, m.xyz[size_t(i - 1)].data()) != 0 ||
            core::vertexTag(in, i, &m.vertexTag[size_t(i - 1)]) != 0 ||
            core::vertexRequired(in, i, &required) != 0)
            return fail("vertex " + std::to_string(i));
        m.vertexRequired[size_t(i - 1)] = required != 0;
    }
    std::string what;
    // Given nv so that corners can be checked against the vertices read above; what receives the
    // text for the failure message.
    if (!core::readTriangles(in, nt, nv, m.triangles, m.triangleTag, m.triangleRequired, what))
        return fail(what);
    return true;
}

// A new mesh (not attached to the context) holding the result.
lattix_mesh_t* buildResultMesh(lattix_cleaner_session_t* session) {
    // Dereferences the result without a check, so callers must make sure there is one.
    const mend::MendMesh& m = *session->result;
    return core::newTriangleMesh(session->context, m.xyz, m.triangles, m.triangleTag, &m.vertexTag);
}

}  // namespace

extern "C" {

lattix_cleaner_session_t* lattix_cleaner_session_new(lattix_context_t* context) {
    return core::newSession<lattix_cleaner_session_t>(context, teardown);
}

void lattix_cleaner_session_delete(lattix_cleaner_session_t* handle) {
    core::deleteSession(handle, teardown);
}

int lattix_cleaner_set_surface_mesh(lattix_cleaner_session_t* handle, lattix_mesh_t* mesh) {
    return core::withSession(handle, [&](lattix_cleaner_session_t* session) {
        // Checked first, because accepting a new input discards the result below.
        if (refuseWhileLent(session)) return -1;
        if (core::as<lattix_mesh_t>(mesh) == nullptr) {
            send(session, kRefusedCall, "the surface mesh is null\n");
            return -1;
        }
        // Only the pointer is kept. The mesh is read when the fix runs, so it must still exist
        // then, and changes made to it in the meantime are picked up.
        session->input = mesh;
        // The old result belongs to the previous input, so lattix_cleaner_get_mesh refuses until
        // the next fix.
        session->result.reset();
        return 0;
    });
}

int lattix_cleaner_set_param(lattix_cleaner_session_t* handle, const char* name,
                             const char* value) {
    return core::withSession(handle, [&](lattix_cleaner_session_t* session) {
        if (name == nullptr || value == nullptr) {
            send(session, kRefusedCall, "a parameter name or value is null\n");
            return -1;
        }
        bool known = false;
        // Changes go to a copy that is stored only after success, so a refused parameter leaves
        // the session as it was.
        mend::MendParameters changed = session->parameters;
        if (!applyParameter(changed, name, value, known)) {
            core::refuseParameter(session->context, known ? kBadParameterValue : kUnknownParameter,
                                  known, name, value, kPrefix);
            return -1;
        }
        session->parameters = changed;
        auto& texts = session->texts;
        const auto same = [&](const auto& entry) { return entry.first == name; };
        // One entry per name: setting "mode" twice overwrites its text instead of adding a second
        // one.
        const auto found = std::find_if(texts.begin(), texts.end(), same);
        if (found != texts.end())
            found->second = value;
        else
            texts.emplace_back(name, value);
        return 0;
    });
}

int lattix_cleaner_get_param(lattix_cleaner_session_t* handle, const char* name,
                             const char** value) {
    return core::withSession(handle, [&](lattix_cleaner_session_t* session) {
        if (name == nullptr || value == nullptr) return -1;
        const auto& texts = session->texts;
        const auto found = std::find_if(texts.begin(), texts.end(),
                                        [&](const auto& entry) { return entry.first == name; });
        // A parameter that was never set has no text, so its default cannot be read here. No
        // message is sent. The text handed out belongs to the session, and a later
        // lattix_cleaner_set_param may invalidate the pointer.
        if (found == texts.end()) return -1;
        *value = found->second.c_str();
        return 0;
    });
}

int lattix_cleaner_fix(lattix_cleaner_session_t* handle) {
    return core::withSession(handle, [&](lattix_cleaner_session_t* session) {
        if (refuseWhileLent(session)) return -1;
        if (session->input == nullptr) {
            send(session, kRefusedCall, "no surface mesh was given\n");
            return -1;
        }
        // The engine works on this fresh copy, so the input mesh is not modified, and a failed
        // read leaves an earlier result in place.
        auto mesh = std::make_unique<mend::MendMesh>();
        if (!readInput(session, *mesh)) return -1;
        const mend::MendReport report = mend::fixMesh(*mesh, session->parameters);
        // The report goes out as message number 0, and only when "verbose" is above 0.
        if (session->parameters.verbose > 0) send(session, 0, mend::describe(report));
        session->result = std::move(mesh);
        return 0;
    });
}

int lattix_cleaner_get_mesh(lattix_cleaner_session_t* handle, lattix_mesh_t** mesh) {
    return core::withSession(handle, [&](lattix_cleaner_session_t* session) {
        if (mesh == nullptr || session->result == nullptr) {
            send(session, kRefusedCall, "there is no result mesh yet\n");
            return -1;
        }
        // The builder is passed as a callback and reads the session's result, which is why the
        // null check comes first.
        return session->lent.lend(mesh, [&] { return buildResultMesh(session); });
    });
}

int lattix_cleaner_regain_mesh(lattix_cleaner_session_t* handle, lattix_mesh_t* mesh) {
    // Returning the mesh is what lets the input be replaced or the fix be run again.
    return core::withSession(
        handle, [&](lattix_cleaner_session_t* session) { return session->lent.regain(mesh); });
}

}  // extern "C"
