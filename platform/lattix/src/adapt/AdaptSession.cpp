// Entry points of the adaptation mesher: the session record, parameters by name, the compute
// step over the input mesh's and size map's getters and the lent result mesh.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "adapt/AdaptEngine.h"
#include "core/SessionSupport.h"
#include "lattix/adapt.h"

namespace core = lattix::core;
namespace adapt = lattix::adapt;
using core::Element;

namespace {

constexpr int kUnknownParameter = -7001010;
constexpr int kBadParameterValue = -7001011;
constexpr int kRefusedCall = -7001020;
constexpr int kUnreadableInput = -7001030;
constexpr int kRemeshFailed = -7001500;
constexpr int kSizemapType = -7004300;
constexpr const char* kPrefix = "adapt";

}  // namespace

struct lattix_adapt_session_t {
    static constexpr core::ObjectKind kKind = core::ObjectKind::AdaptSession;
    core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    lattix_mesh_t* input = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    int verbose = 0;
    std::unique_ptr<adapt::AdaptResult> result;
    core::LentMesh lent;
};

namespace {

void send(lattix_adapt_session_t* session, int number, const std::string& text) {
    core::deliver(session->context, core::MessageContent{number, text, {}, {}}, kPrefix);
}

void teardown(void* object) { delete static_cast<lattix_adapt_session_t*>(object); }

// Refuses a call that would change the result while it is lent.
bool refuseWhileLent(lattix_adapt_session_t* session) {
    if (!session->lent.isLent()) return false;
    send(session, kRefusedCall, "the result mesh is lent: give it back first\n");
    return true;
}

// Applies one parameter; false for a bad value. `known` is false for another name.
bool applyParameter(lattix_adapt_session_t* session, const std::string& name, const char* value,
                    bool& known) {
    known = true;
    if (name == "verbose") {
        char* end = nullptr;
        errno = 0;
        const long level = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || errno != 0 || level < 0 || level > 1000000000L)
            return false;
        session->verbose = int(level);
        return true;
    }
    if (name == "adaptation") return std::string(value) == "surface";
    known = false;
    return false;
}

// Reads the surface and its sizes through their getters; false (after a message) when a read
// fails, a corner lies outside the vertices or a size is not a positive number.
bool readInput(lattix_adapt_session_t* session, adapt::AdaptInput& in) {
    lattix_mesh_t* mesh = session->input;
    int nv = 0, nt = 0;
    auto fail = [&](const std::string& what) {
        send(session, kUnreadableInput, "the input is unreadable: " + what + "\n");
        return false;
    };
    if (core::vertexCount(mesh, &nv) != 0 || nv < 0) return fail("no vertex count");
    if (core::elementCount(mesh, Element::Triangle, &nt) != 0 || nt < 0)
        return fail("no triangle count");
    in.xyz.resize(size_t(nv));
    in.sizes.resize(size_t(nv));
    for (int i = 1; i <= nv; ++i) {
        double& size = in.sizes[size_t(i - 1)];
        if (core::vertexCoordinates(mesh, i, in.xyz[size_t(i - 1)].data()) != 0)
            return fail("vertex " + std::to_string(i));
        if (lattix_sizemap_iso_mesh_vertex_get_size(session->sizemap, i, &size) != 0 ||
            !std::isfinite(size) || size <= 0)
            return fail("the size of vertex " + std::to_string(i));
    }
    std::string what;
    if (!core::readTriangles(mesh, nt, nv, in.triangles, in.triangleTag, in.triangleRequired, what))
        return fail(what);
    return true;
}

// A new mesh (not attached to the context) holding the result.
lattix_mesh_t* buildResultMesh(lattix_adapt_session_t* session) {
    const adapt::AdaptResult& r = *session->result;
    return core::newTriangleMesh(session->context, r.xyz, r.triangles, r.triangleTag);
}

}  // namespace

extern "C" {

lattix_adapt_session_t* lattix_adapt_session_new(lattix_context_t* context) {
    return core::newSession<lattix_adapt_session_t>(context, teardown);
}

void lattix_adapt_session_delete(lattix_adapt_session_t* handle) {
    core::deleteSession(handle, teardown);
}

int lattix_adapt_set_surface_mesh(lattix_adapt_session_t* handle, lattix_mesh_t* mesh) {
    return core::withSession(handle, [&](lattix_adapt_session_t* session) {
        if (refuseWhileLent(session)) return -1;
        if (core::as<lattix_mesh_t>(mesh) == nullptr) {
            send(session, kRefusedCall, "the surface mesh is null\n");
            return -1;
        }
        session->input = mesh;
        session->result.reset();
        return 0;
    });
}

int lattix_adapt_set_sizemap(lattix_adapt_session_t* handle, lattix_sizemap_t* sizemap) {
    return core::withSession(handle, [&](lattix_adapt_session_t* session) {
        if (refuseWhileLent(session)) return -1;
        int type = 0;
        if (sizemap == nullptr || lattix_sizemap_get_type(sizemap, &type) != 0) {
            send(session, kRefusedCall, "the size map is null\n");
            return -1;
        }
        if (type != LATTIX_SIZEMAP_ISO_MESH_VERTEX) {
            send(session, kSizemapType,
                 "incompatible sizemap type " + std::to_string(type) +
                     ": one size per mesh vertex (type 4) is needed\n");
            return -1;
        }
        session->sizemap = sizemap;
        session->result.reset();
        return 0;
    });
}

int lattix_adapt_set_param(lattix_adapt_session_t* handle, const char* name, const char* value) {
    return core::withSession(handle, [&](lattix_adapt_session_t* session) {
        if (name == nullptr || value == nullptr) {
            send(session, kRefusedCall, "a parameter name or value is null\n");
            return -1;
        }
        bool known = false;
        if (!applyParameter(session, name, value, known)) {
            core::refuseParameter(session->context, known ? kBadParameterValue : kUnknownParameter,
                                  known, name, value, kPrefix);
            return -1;
        }
        return 0;
    });
}

int lattix_adapt_compute(lattix_adapt_session_t* handle) {
    return core::withSession(handle, [&](lattix_adapt_session_t* session) {
        if (refuseWhileLent(session)) return -1;
        session->result.reset();
        lattix_mesh_t* parent = nullptr;
        if (session->input == nullptr || session->sizemap == nullptr) {
            send(session, kRefusedCall, "a surface mesh and a size map are needed\n");
            return -1;
        }
        if (lattix_sizemap_get_parent_mesh(session->sizemap, &parent) != 0 ||
            parent != session->input) {
            send(session, kRefusedCall, "the size map is not one of the surface mesh\n");
            return -1;
        }
        adapt::AdaptInput input;
        if (!readInput(session, input)) return -1;
        auto result = std::make_unique<adapt::AdaptResult>();
        std::string error;
        if (!adapt::adaptSurface(input, *result, error)) {
            send(session, kRemeshFailed, "the adaptation failed: " + error);
            return -1;
        }
        if (session->verbose > 0)
            send(session, 0,
                 std::to_string(result->keptTriangles) + " required triangles kept, " +
                     std::to_string(result->freeTriangles) + " free triangles remeshed into " +
                     std::to_string(result->madeTriangles) + "\n");
        session->result = std::move(result);
        return 0;
    });
}

int lattix_adapt_get_mesh(lattix_adapt_session_t* handle, lattix_mesh_t** mesh) {
    return core::withSession(handle, [&](lattix_adapt_session_t* session) {
        if (mesh == nullptr || session->result == nullptr) {
            send(session, kRefusedCall, "there is no result mesh yet\n");
            return -1;
        }
        return session->lent.lend(mesh, [&] { return buildResultMesh(session); });
    });
}

int lattix_adapt_regain_mesh(lattix_adapt_session_t* handle, lattix_mesh_t* mesh) {
    return core::withSession(
        handle, [&](lattix_adapt_session_t* session) { return session->lent.regain(mesh); });
}

int lattix_adapt_regain_sizemap(lattix_adapt_session_t* handle, lattix_sizemap_t* sizemap) {
    return core::withSession(handle,
                             [&](lattix_adapt_session_t*) { return sizemap == nullptr ? 0 : -1; });
}

}  // extern "C"
