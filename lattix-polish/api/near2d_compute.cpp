// The proximity session's compute (an optimiser run that only checks the mesh, with the
// surface proximity on) and the per-vertex getters reading its proximity size maps.
#include <cstdio>
#include <string>

#include "api/Near2DSession.h"
#include "lattix/mesh.h"
#include "lattix/sizemap.h"

namespace polish {
namespace {

// Runs the optimiser in check-only mode on the session's input mesh and serves the proximity sizes
// and metrics it finds, vertex by vertex. A compute call goes through the settings messages, a new
// inner session, its parameters, the run and the fetching of results, and returns -1 when a
// required step fails. Parameters are built as a list of key, value, error number and error text,
// so one loop can set them and report a failure. Results stay in the session's data, so the
// getters answer only after a compute has filled it.
std::string real_text(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The two levels are independent: debug 2 with verbose 0 prints the second block alone. Number 1
// marks plain information, which near2d_emit prints without a prefix.
void say_settings(Near2DSession* s) {
    const Near2DData& d = *s->data;
    if (d.verbose >= 1) {
        near2d_say(s, 1, "%s: [verbose1] %s == %g\n", NEAR2D, "gradation", d.gradation);
        near2d_say(s, 1, "%s: [verbose1] %s == %d\n", NEAR2D, "nb_layers", d.nb_layers);
        near2d_say(s, 1, "%s: [verbose1] %s == %g\n", NEAR2D, "hmin", d.min_size);
        near2d_say(s, 1, "%s: [verbose1] %s == %g\n", NEAR2D, "hmax", d.max_size);
    }
    if (d.debug >= 2) {
        near2d_say(s, 1, "%s: [debug2] %s == %c\n", NEAR2D, "accelerator", d.accelerator);
        near2d_say(s, 1, "%s: [debug2] %s == %d\n", NEAR2D, "verbose", d.verbose);
        near2d_say(s, 1, "%s: [debug2] %s == %d\n", NEAR2D, "debug", d.debug);
    }
    if (d.verbose >= 1) near2d_say(s, 1, "   --- using Polish accelerator\n");
}

// Sets up the optimiser run on inner; false after the message of the step that failed.
bool configure(Near2DSession* s, lattix_polish_session_t* inner) {
    Near2DData& d = *s->data;
    if (lattix_polish_set_param(inner, "verbose", "0") != 0) {
        near2d_say(s, -99000494, "%s: unable to set verbosity\n", NEAR2D);
        return false;
    }
    // The session itself is the user data, because near2d_message_relay casts it back to find the
    // caller's callback. Set before the mesh and parameters so that the relay is in place when
    // those calls are made.
    if (lattix_polish_set_message_callback(inner, near2d_message_relay, s) != 0) {
        near2d_say(s, -99000497, "%s: unable to set polish message callback\n", NEAR2D);
        return false;
    }
    if (lattix_polish_set_surface_mesh(inner, d.input_mesh) != 0) {
        near2d_say(s, -99000509, "%s: unable to set Polish session surface mesh\n", NEAR2D);
        return false;
    }
    for (const InnerParam& p : near2d_inner_params(d)) {
        if (lattix_polish_set_param(inner, p.key, p.value.c_str()) != 0) {
            // p.text is itself the format, so it must hold exactly one %s, filled by NEAR2D.
            near2d_say(s, p.error, p.text, NEAR2D);
            return false;
        }
    }
    return true;
}

// Takes the output mesh and the two proximity maps, one reference each. A map that cannot
// be built stays null (the getters then say nothing was computed).
bool take_results(Near2DSession* s, lattix_polish_session_t* inner) {
    Near2DData& d = *s->data;
    if (lattix_polish_get_mesh(inner, &d.output_mesh) != 0) {
        // Nulled so that teardown does not hand back a mesh that was never received.
        d.output_mesh = nullptr;
        near2d_say(s, -99000546, "%s: unable to get mesh\n", NEAR2D);
        return false;
    }
    if (lattix_polish_get_proximity_sizemap(inner, &d.iso_sizemap) != 0) d.iso_sizemap = nullptr;
    if (lattix_polish_get_proximity_sizemap_aniso(inner, &d.aniso_sizemap) != 0)
        d.aniso_sizemap = nullptr;
    return true;
}

bool write_debug_results(Near2DSession* s) {
    const Near2DData& d = *s->data;
    if (lattix_mesh_write_mesh(d.output_mesh, "Near2D-debug-out.mesh") != 0) {
        near2d_say(s, -99000551, "%s: unable to write mesh [debug5]\n", NEAR2D);
        return false;
    }
    // A missing map is skipped, not an error, since take_results accepts runs without one.
    if (d.iso_sizemap != nullptr &&
        lattix_sizemap_write_sol(d.iso_sizemap, "Near2D-debug-out-iso.sol") != 0) {
        near2d_say(s, -99000552, "%s: unable to write iso sizemap [debug5]\n", NEAR2D);
        return false;
    }
    if (d.aniso_sizemap != nullptr &&
        lattix_sizemap_write_sol(d.aniso_sizemap, "Near2D-debug-out-aniso.sol") != 0) {
        near2d_say(s, -99000553, "%s: unable to write aniso sizemap [debug5]\n", NEAR2D);
        return false;
    }
    return true;
}

int near2d_compute_run(Near2DSession* s) {
    Near2DData& d = *s->data;
    if (d.debug >= 2)
        std::printf("lattix_proximity2D_compute  %s == %c\n", "accelerator", d.accelerator);
    // The one refusal here that says nothing; the caller sees only -1.
    if (d.input_mesh == nullptr) return -1;
    // One run per session: a second would lose the first's results.
    if (d.inner_session != nullptr) {
        near2d_say(s, -99000488, "%s: unable to create Polish session\n", NEAR2D);
        return -1;
    }
    // Done before the inner session exists, so after a failed write the compute can be called
    // again.
    if (d.debug >= 4 && lattix_mesh_write_mesh(d.input_mesh, "Near2D-debug-skin.mesh") != 0) {
        near2d_say(s, -99000444, "%s: unable to write surf mesh [debug4]\n", NEAR2D);
        return -1;
    }
    say_settings(s);
    // Stored at once in the session's data: if the setup or run then fails, teardown still finds
    // and deletes it, and a later compute is refused by the test above.
    d.inner_session = lattix_polish_session_new(s->context);
    if (d.inner_session == nullptr) {
        near2d_say(s, -99000488, "%s: unable to create Polish session\n", NEAR2D);
        return -1;
    }
    if (!configure(s, d.inner_session)) return -1;
    if (lattix_polish_compute(d.inner_session) != 0) {
        near2d_say(s, -99000544, "%s: unable to compute\n", NEAR2D);
        return -1;
    }
    if (!take_results(s, d.inner_session)) return -1;
    if (d.debug >= 5 && !write_debug_results(s)) return -1;
    return 0;
}

// The getters' common refusal.
int not_computed(Near2DSession* s) {
    near2d_say(s, -99000349, "%s: proximity2D not computed yet\n", NEAR2D);
    return -1;
}

}  // namespace

std::vector<InnerParam> near2d_inner_params(const Near2DData& d) {
    std::vector<InnerParam> params = {
        {"remove_bad_input_surface_elements", "no", -99000511,
         "%s: unable to set do not remove bad elements\n"},
        {"enrich", "no", -99000512, "%s: unable to set do not enrich\n"},
        {"optimisation", "check_only", -99000513, "%s: unable to set only check\n"},
        {"use_surface_proximity", "yes", -99000514, "%s: unable to set use prox\n"},
    };
    // The default of -1, like zero, means no minimum was chosen, and no min_size is sent.
    if (d.min_size > 0.0)
        params.push_back(
            {"min_size", real_text(d.min_size), -99000521, "%s: unable to set minsize\n"});
    // Without a positive maximum the box diagonal stands in: a flat 3 by 4 mesh sends "5". The
    // diagonal is worked out when the surface mesh is set.
    params.push_back({"max_size", real_text(d.max_size > 0.0 ? d.max_size : d.bbox_diagonal),
                      -99000525, "%s: unable to set maxsize\n"});
    // Zero is a real angle and turns ridges on; only a negative one, the default, turns them off.
    if (d.ridge_angle >= 0.0) {
        params.push_back({"compute_ridges", "yes", -99000530, "%s: unable to set ridges\n"});
        params.push_back({"ridge_angle", real_text(d.ridge_angle), -99000532,
                          "%s: unable to set ridge_angle\n"});
    } else {
        params.push_back({"compute_ridges", "no", -99000528, "%s: unable to set no ridges\n"});
    }
    params.push_back(
        {"gradation", real_text(d.gradation), -99000536, "%s: unable to set gradation\n"});
    // The one gradation of the session drives both settings: 1.05 is sent twice.
    params.push_back({"surface_proximity_gradation", real_text(d.gradation), -99000537,
                      "%s: unable to set surf gradation\n"});
    params.push_back({"surface_proximity_layers", std::to_string(d.nb_layers), -99000540,
                      "%s: unable to set nb_layers\n"});
    return params;
}

}  // namespace polish

using namespace polish;

extern "C" {

int lattix_proximity2D_compute(lattix_proximity2D_session_t* s) {
    if (s == nullptr) return -1;
    try {
        return near2d_compute_run(s);
    } catch (...) {
        // Exceptions must not cross the C interface; building the parameter strings and vector can
        // throw std::bad_alloc, for example.
        return -1;
    }
}

int lattix_proximity2D_get_vertex_size(lattix_proximity2D_session_t* s, int i, double* size) {
    if (s == nullptr || size == nullptr) return -1;
    const Near2DData& d = *s->data;
    // A null map covers a compute not yet run, one that failed early and a map that could not be
    // fetched.
    if (d.input_mesh == nullptr || d.iso_sizemap == nullptr) return not_computed(s);
    return lattix_sizemap_iso_mesh_vertex_get_size(d.iso_sizemap, i, size);
}

// metric needs room for six values: read_aniso gives the same library call an array of six,
// ordered xx, xy, yy, xz, yz, zz.
int lattix_proximity2D_get_vertex_metric(lattix_proximity2D_session_t* s, int i, double* metric) {
    if (s == nullptr || metric == nullptr) return -1;
    const Near2DData& d = *s->data;
    if (d.input_mesh == nullptr || d.aniso_sizemap == nullptr) return not_computed(s);
    return lattix_sizemap_aniso_mesh_vertex_get_metric(d.aniso_sizemap, i, metric);
}

}  // extern "C"
