// Entry points of the tetrahedral mesher: thin shells that check their arguments and run
// the session's steps.
#include "lattix/tetra.h"
#include "volume/TetraSessionData.h"

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;
namespace volume = lattix::volume;

namespace {

// Frees a session and what it lends (the context calls this for a session still attached).
void teardown(void* object) {
    auto* session = static_cast<lattix_tetra_session_t*>(object);
    lattix::core::deleteMesh(session->lentMesh);
    delete session;
}

// Runs body on the session behind handle; -1 for a null or foreign handle.
template <class F>
int withSession(lattix_tetra_session_t* handle, F&& body) {
    lattix_tetra_session_t* session = as<lattix_tetra_session_t>(handle);
    if (session == nullptr) return -1;
    return guardStatus([&] { return body(session); });
}

// Runs a step unless the result is lent out (it would change under its reader).
template <class F>
int step(lattix_tetra_session_t* handle, F&& body) {
    return withSession(handle, [&](lattix_tetra_session_t* session) {
        if (session->lentMesh != nullptr) {
            volume::sendMessage(session, volume::kRefusedCall,
                                "the result mesh is lent: give it back first\n");
            return -1;
        }
        return body(session);
    });
}

}  // namespace

extern "C" {

lattix_tetra_session_t* lattix_tetra_session_new(lattix_context_t* context) {
    if (as<lattix_context_t>(context) == nullptr) return nullptr;
    return guardPointer([&]() -> lattix_tetra_session_t* {
        auto session = std::make_unique<lattix_tetra_session_t>();
        session->context = context;
        if (!lattix::core::attach(context, session.get(), teardown)) return nullptr;
        return session.release();
    });
}

void lattix_tetra_session_delete(lattix_tetra_session_t* handle) {
    lattix_tetra_session_t* session = as<lattix_tetra_session_t>(handle);
    if (session == nullptr) return;
    lattix::core::detach(session->context, session);
    teardown(session);
}

int lattix_tetra_set_surface_mesh(lattix_tetra_session_t* handle, lattix_mesh_t* mesh) {
    return step(handle, [&](lattix_tetra_session_t* session) {
        if (as<lattix_mesh_t>(mesh) == nullptr) {
            volume::sendMessage(session, volume::kRefusedCall, "the surface mesh is null\n");
            return -1;
        }
        session->input = mesh;
        volume::resetResult(session);
        return 0;
    });
}

int lattix_tetra_set_param(lattix_tetra_session_t* handle, const char* name, const char* value) {
    return withSession(handle, [&](lattix_tetra_session_t* session) {
        if (name == nullptr || value == nullptr) {
            volume::sendMessage(session, volume::kRefusedCall,
                                "a parameter name or value is null\n");
            return -1;
        }
        std::string error;
        if (volume::setParameter(session->parameters, name, value, &error)) return 0;
        bool unknown = error.rfind("unknown", 0) == 0;
        volume::sendMessage(session,
                            unknown ? volume::kUnknownParameter : volume::kBadParameterValue,
                            error + "\n");
        return -1;
    });
}

int lattix_tetra_set_message_callback(lattix_tetra_session_t* handle,
                                      lattix_message_callback_t callback, void* userData) {
    return withSession(handle, [&](lattix_tetra_session_t* session) {
        session->messageCb = {callback, callback != nullptr ? userData : nullptr};
        return 0;
    });
}

int lattix_tetra_mesh_boundary(lattix_tetra_session_t* handle) {
    return step(handle, volume::meshBoundary);
}

int lattix_tetra_mesh_before_boundary_integrity(lattix_tetra_session_t* handle) {
    return step(handle, volume::meshBeforeBoundaryIntegrity);
}

int lattix_tetra_insert_volume_vertices(lattix_tetra_session_t* handle) {
    return step(handle, [](auto* s) {
        return volume::runVolumeSteps(s, {true, false, false, false});
    });
}

int lattix_tetra_optimise_volume_regular(lattix_tetra_session_t* handle) {
    return step(handle, [](auto* s) {
        return volume::runVolumeSteps(s, {false, true, false, false});
    });
}

int lattix_tetra_optimise_volume_overconstrained(lattix_tetra_session_t* handle) {
    return step(handle, [](auto* s) {
        return volume::runVolumeSteps(s, {false, false, true, false});
    });
}

int lattix_tetra_optimise_volume_sliver(lattix_tetra_session_t* handle) {
    return step(handle, [](auto* s) {
        return volume::runVolumeSteps(s, {false, false, false, true});
    });
}

int lattix_tetra_compute_mesh(lattix_tetra_session_t* handle) {
    return step(handle, [](lattix_tetra_session_t* session) {
        // A failure anywhere leaves the session as it was before the call.
        volume::TetraState before = std::move(session->state);
        session->state = volume::TetraState{};
        int status = volume::meshBoundary(session);
        int volumeStatus =
            status < 0 ? status : volume::runVolumeSteps(session, {true, true, false, false});
        if (volumeStatus == 0) volumeStatus = volume::completeResult(session);
        if (volumeStatus < 0) {
            session->state = std::move(before);
            return volumeStatus;
        }
        return status;
    });
}

int lattix_tetra_get_mesh(lattix_tetra_session_t* handle, lattix_mesh_t** mesh) {
    return withSession(handle, [&](lattix_tetra_session_t* session) {
        if (mesh == nullptr ||
            (session->state.result == nullptr && session->state.unbuilt == nullptr)) {
            volume::sendMessage(session, volume::kRefusedCall, "there is no result mesh yet\n");
            return -1;
        }
        // Nothing is lent while steps are pending (steps are refused while lent).
        int status = volume::completeResult(session);
        if (status != 0) return status;
        if (session->lentMesh == nullptr) session->lentMesh = volume::buildResultMesh(session);
        if (session->lentMesh == nullptr) return -5;
        ++session->lentCount;
        *mesh = session->lentMesh;
        return 0;
    });
}

int lattix_tetra_regain_mesh(lattix_tetra_session_t* handle, lattix_mesh_t* mesh) {
    return withSession(handle, [&](lattix_tetra_session_t* session) {
        if (mesh == nullptr || mesh != session->lentMesh || session->lentCount <= 0) return -1;
        if (--session->lentCount == 0) {
            lattix::core::deleteMesh(session->lentMesh);
            session->lentMesh = nullptr;
        }
        return 0;
    });
}

int lattix_tetra_regain_sizemap(lattix_tetra_session_t* handle, lattix_sizemap_t* sizemap) {
    return withSession(handle,
                       [&](lattix_tetra_session_t*) { return sizemap == nullptr ? 0 : -1; });
}

}  // extern "C"
