// The output calls: the optimised mesh and the size maps built on it, counted while held.
#include "api/ApiGuard.h"
#include "api/OutputMesh.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "lattix-polish/polish.h"

namespace polish {
namespace {

// The optimisation phase of compute must have completed before anything is handed out.
constexpr int OUTPUT_PHASE = 4;

using SizemapBuilder = lattix_sizemap_t* (*)(lattix_mesh_t*, WorkMesh*, PolishSession*);

// Hands out a size map on the held output mesh, built by build on the first call: counts a
// reference. A map that could not be built is refused rather than handed out as null, and
// the next call tries again.
int hand_out(PolishSession* session, SizemapBuilder build, lattix_sizemap_t*& map, unsigned& refs,
             lattix_sizemap_t** out) {
    PolishParams* p = session->params;
    if (map == nullptr) {
        try {
            map = build(p->output_mesh, p->work_mesh, session);
        } catch (...) {
            map = nullptr;
        }
        if (map == nullptr) return -1;
    }
    *out = map;
    ++refs;
    return 0;
}

// Takes one reference of map back; the last one deletes it.
int take_back(lattix_sizemap_t*& map, unsigned& refs) {
    if (refs == 0) return -1;
    if (--refs == 0) {
        lattix_sizemap_delete(map);
        map = nullptr;
    }
    return 0;
}

}  // namespace
}  // namespace polish

using polish::live_session;

extern "C" {

int lattix_polish_get_mesh(lattix_polish_session_t* handle, lattix_mesh_t** out) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || out == nullptr || polish::phase < polish::OUTPUT_PHASE) return -1;
    PolishParams* p = session->params;
    // Built once from the working mesh; a build that fails hands out nothing and says so
    // (its message is sent), and the next call tries again.
    if (p->output_mesh == nullptr) {
        try {
            p->output_mesh = polish::output_mesh_build(session->context, p->work_mesh, session);
        } catch (...) {
            p->output_mesh = nullptr;
        }
        if (p->output_mesh == nullptr) return -1;
    }
    *out = p->output_mesh;
    ++p->output_mesh_refs;
    return 0;
}

int lattix_polish_regain_mesh(lattix_polish_session_t* handle, lattix_mesh_t* mesh) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || mesh == nullptr) return -1;
    PolishParams* p = session->params;
    if (p->output_mesh == nullptr || p->output_mesh_refs == 0 || mesh != p->output_mesh) return -1;
    if (--p->output_mesh_refs == 0) {
        lattix_mesh_delete(p->output_mesh);
        p->output_mesh = nullptr;
    }
    return 0;
}

int lattix_polish_get_sizemap(lattix_polish_session_t* handle, lattix_sizemap_t** out) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || out == nullptr || session->params->output_mesh == nullptr) return -1;
    PolishParams* p = session->params;
    return polish::hand_out(session, polish::output_sizemap_build, p->output_sizemap,
                            p->output_sizemap_refs, out);
}

int lattix_polish_get_proximity_sizemap(lattix_polish_session_t* handle, lattix_sizemap_t** out) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || out == nullptr || session->params->output_mesh == nullptr) return -1;
    PolishParams* p = session->params;
    return polish::hand_out(session, polish::output_prox_sizemap_build, p->proximity_sizemap,
                            p->proximity_sizemap_refs, out);
}

int lattix_polish_get_proximity_sizemap_aniso(lattix_polish_session_t* handle,
                                              lattix_sizemap_t** out) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || out == nullptr || session->params->output_mesh == nullptr) return -1;
    PolishParams* p = session->params;
    return polish::hand_out(session, polish::output_prox_sizemap_aniso_build,
                            p->proximity_sizemap_aniso, p->proximity_sizemap_aniso_refs, out);
}

int lattix_polish_regain_sizemap(lattix_polish_session_t* handle, lattix_sizemap_t* sizemap) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || sizemap == nullptr) return -1;
    PolishParams* p = session->params;
    if (sizemap == p->output_sizemap)
        return polish::take_back(p->output_sizemap, p->output_sizemap_refs);
    if (sizemap == p->proximity_sizemap) {
        return polish::take_back(p->proximity_sizemap, p->proximity_sizemap_refs);
    }
    if (sizemap == p->proximity_sizemap_aniso) {
        return polish::take_back(p->proximity_sizemap_aniso, p->proximity_sizemap_aniso_refs);
    }
    return -1;
}

}  // extern "C"
