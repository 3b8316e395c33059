// Small helpers of the interface layer's entry points.
#pragma once

#include "api/Session.h"

namespace polish {

/// Runs an entry point's body so that no exception crosses the C interface: any exception
/// (an engine unwind that found no frame included) gives -1.
template <class F>
int guard_status(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

/// True while inputs and parameters may still change: compute has not read them and no
/// output mesh or output size map is held.
inline bool inputs_open(const PolishSession* session) {
    const PolishParams* p = session->params;
    return p->output_mesh_refs == 0 && p->output_sizemap_refs == 0 && p->input_read == 0;
}

}  // namespace polish
