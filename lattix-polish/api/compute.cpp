// The compute pipeline: check, preparation, the phase drivers, quadrangles, reports,
// quadratic elements and post-processing, under one recovery frame with weighted progress.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "api/ApiGuard.h"
#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "api/ParamCheck.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/Recovery.h"
#include "engine/SplitPasses.h"
#include "engine/Timers.h"
#include "lattix-polish/polish.h"
#include "lattix/shims.h"
#include "messages/Messages.h"
#include "messages/ProgressBar.h"

namespace polish {
namespace {

// Runs one complete computation for a session and answers 0 or -1. The exported entry resolves the
// handle and calls compute, which turns away unusable sessions, dumps the input if asked, and runs
// pipeline inside a recovery frame; a failing step throws its status back to that frame. The steps
// share the global phase, which fixes their order: prepare needs 0 and sets 1, quadrangles, when
// asked for, needs 4, and postprocess needs at least 4. Several steps reach the engine through
// operator pointers that may be null. The first constant is the status of a step called out of
// phase.
constexpr int WRONG_PHASE = -7000;
constexpr const char* SKIN_DUMP = "LX-Polish-debug-skin.mesh";
constexpr const char* RESULT_DUMP = "LX-Polish-debug-result.mesh";
constexpr const char* RESULT_SIZEMAP_DUMP = "LX-Polish-debug-result.sol";

// The milestones the pipeline jumps to, from the step declarations.
struct Milestones {
    int a, b, c, d, e, f, g;
};

// Verbosity is signed and this drops the sign, so -3 and 3 both count as level 3. Code that cares
// about the sign reads engine_options.verbosity directly.
int verbose_level() { return std::abs(static_cast<int>(engine_options.verbosity)); }
int isotropic() { return (engine_options.mode_bits & MODE_ISOTROPIC) != 0; }

// Control leaves through jmp_throw for the frame opened in compute, so callers need no return
// after it. Those that detect the error themselves set last_status first, which keeps the reason
// in the session.
[[noreturn]] void throw_status(int status) { jmp_throw(status, __FILE__, __LINE__); }

// A step that failed with an error status ends the run.
void throw_if_error(int result) {
    // Both tests must hold: a non-zero result with a last_status of 0 or more lets the pipeline go
    // on.
    if (result != 0 && current_session->last_status < 0) throw_status(current_session->last_status);
}

// Weighted steps; the quadratic step weighs in when this session asks for quadratic elements.
Milestones declare_steps(ProgressBar* bar, const PolishParams* p) {
    const char* order = p->element_order;
    // The null test comes first because strcmp must not be given a null order. Either spelling
    // selects the heavier step below.
    const bool quadratic = order != nullptr && (std::strcmp(order, "quadratic") == 0 ||
                                                std::strcmp(order, "order(2)") == 0);
    Milestones m{};
    // Steps are declared in the order in which pipeline passes them. The twelve declared here
    // match its twelve prog_bar_next calls, and the kept results are the targets of its
    // prog_bar_goto calls, so a step added or removed here needs the same change there.
    prog_bar_add_step(bar, 100.0);
    m.a = prog_bar_add_step(bar, 0.7);
    prog_bar_add_step(bar, 0.1);
    m.b = prog_bar_add_step(bar, 0.2);
    m.c = prog_bar_add_step(bar, 100.0);
    prog_bar_add_step(bar, 0.1);
    m.d = prog_bar_add_step(bar, 50.0);
    m.e = prog_bar_add_step(bar, 0.1);
    prog_bar_add_step(bar, 1.4);
    prog_bar_add_step(bar, 0.2);
    // The weight is 10.1 with quadratic elements and 0.1 without. The step is declared either way,
    // so the step count and the place of the last milestone do not depend on the option.
    m.f = prog_bar_add_step(bar, 10.0 * (quadratic ? 1 : 0) + 0.1);
    m.g = prog_bar_add_step(bar, 0.1);
    return m;
}

void quality_report(WorkMesh* mesh) {
    timer_start(T_STEP);
    // The report is optional: without an operator nothing is printed, and the timer pair stays
    // balanced.
    if (engine_operators.quality_report) engine_operators.quality_report(mesh, phase);
    timer_stop(T_STEP);
}

// 8. Preparation: the topology and the statistics the phases start from.
void prepare(WorkMesh* mesh) {
    if (phase != 0) {
        current_session->last_status = WRONG_PHASE;
        throw_status(WRONG_PHASE);
    }
    absolute_level = std::abs(engine_options.optim_level);
    // Every computation sets the length ratios afresh (a quadrangle result wants edges twice
    // as long), so that no computation inherits those of an earlier one.
    const bool quads = (mesh->option_bits & OPT_QUAD_OUTPUT) != 0;
    // Each long limit lies just above twice its short limit, so halving an edge at the long limit
    // does not make one that is too short: 1.4143 / 2 = 0.70715 is above 0.7071, and 2.8286 / 2 =
    // 1.4143 is above 1.4142. Keep this relation when changing a number.
    metric_edge_long = quads ? 2.8286 : 1.4143;
    metric_edge_short = quads ? 1.4142 : 0.7071;
    split_state.long_edge_ratio = metric_edge_long;
    short_edge_ratio = metric_edge_short;
    timer_start(T_STEP);
    timer_start(T_INIT_MEM);
    // The factor sqrt(3) / 6 is about 0.2887, so a quality_level_inv of 2 gives a threshold near
    // 0.577. Without a positive level the threshold is -1.
    bad_quality_threshold = engine_options.quality_level_inv > 0.0
                                ? std::sqrt(3.0) / 6.0 * engine_options.quality_level_inv
                                : -1.0;
    // Only an anisotropic run that has metrics calls updqua_a. The pointer is tested after the
    // call to tell two failures apart: a present operator that returns 0 is tolerated, while a
    // missing one ends the run.
    if (!isotropic() && mesh->metrics != nullptr &&
        !run_operator(engine_operators.updqua_a, "updqua_a", mesh) &&
        engine_operators.updqua_a == nullptr) {
        timer_stop(T_INIT_MEM);
        throw_status(current_session->last_status);
    }
    const int ok = run_operator(engine_operators.tabvo2, "tabvo2", mesh, &bad_quality_threshold);
    timer_stop(T_INIT_MEM);
    if (!ok) {
        // A present operator leaves its reason pending; a missing one has raised 505.
        if (engine_operators.tabvo2 != nullptr) prierr(KIND_ERROR, message_args.number, -1);
        throw_status(current_session->last_status);
    }
    phase = 1;
    timer_stop(T_STEP);
}

// 15. Quadrangles, when asked.
void quadrangles(WorkMesh* mesh) {
    if (!(mesh->option_bits & OPT_QUAD_OUTPUT)) return;
    if (phase != 4) {
        current_session->last_status = WRONG_PHASE;
        throw_status(WRONG_PHASE);
    }
    timer_start(T_STEP);
    message_args.ints[0] = phase;
    if (verbose_level() > 1) primsg(1000, 0);
    timer_start(T_REMESHING);
    timer_start(T_QUADS);
    if (!run_operator(engine_operators.gristq, "gristq", mesh, isotropic())) {
        throw_status(current_session->last_status);
    }
    timer_stop(T_QUADS);
    timer_stop(T_REMESHING);
    // message_args is global and the operator has run in between, so the phase is filled in again
    // along with the elapsed time.
    message_args.reals[0] = phase_timers[T_REMESHING].elapsed;
    message_args.ints[0] = phase;
    if (verbose_level() > 1) primsg(1001, 0);
    // A quadrangle result ends in phase 5, which still passes the "at least 4" tests in
    // postprocess and in the extra-data writer.
    ++phase;
    timer_stop(T_STEP);
}

// 17. The apparent volume before and after.
void volume_difference(WorkMesh* mesh) {
    if (verbose_level() <= 1) return;
    primsg(11, 0);
    const double after = engine_operators.apparent_volume
                             ? engine_operators.apparent_volume(mesh, "NEW APPARENT VOLUME")
                             : 0.0;
    const double d = after - apparent_volume_before;
    // The percentage is taken against the mean of both volumes, as d / 2 + before equals (before +
    // after) / 2. From 10 to 9, d is -1 and the result is -1 / 9.5, about -10.5 %. When the mean
    // is under 1e-6 the earlier volume is raised by 1e-6, so two zero volumes give 0 % instead of
    // 0 / 0.
    if (d / 2.0 + apparent_volume_before < 1e-6) apparent_volume_before += 1e-6;
    message_args.reals[0] = d;
    message_args.reals[1] = 100.0 * d / (d / 2.0 + apparent_volume_before);
    primsg(12, 0);
    primsg(1, 0);
}

// 18. Quadratic elements, falling back to linear ones when the vertex room runs out.
void quadratic(WorkMesh* mesh) {
    // The work depends on split_edges, whereas the weight of the progress step comes from
    // element_order. Quadrangle output rules the step out.
    if (engine_options.split_edges != 1 || (mesh->option_bits & OPT_QUAD_OUTPUT)) return;
    const int before = mesh->vertex_count;
    if (engine_options.verbosity != 0) primsg(13, 0);
    const int r = run_operator(engine_operators.tria3to6, "tria3to6", mesh);
    // A result below 1 means failure, and its size goes into the message: with 1000 vertices
    // before and r = -200, message 14 gets 1200 and 200.
    if (r < 1) {
        message_args.is_error = 0;
        message_args.number = 29;
        message_args.text1 = "split edges";
        prierr(KIND_WARNING, 29, -1);
        message_args.ints[0] = before - r;
        message_args.ints[1] = -r;
        primsg(14, 0);
        // The option and the vertex count are reset together, so that later steps see a linear
        // mesh and none of the vertices the attempt may have appended.
        engine_options.split_edges = 0;
        mesh->vertex_count = before;
        if (engine_options.verbosity != 0) primsg(11, 0);
    } else if (engine_options.verbosity != 0) {
        message_args.ints[0] = r;
        primsg(15, 0);
        primsg(11, 0);
    }
}

// 19. Post-processing of a mesh that went through optimisation.
void postprocess(WorkMesh* mesh) {
    if (phase < 4) {
        current_session->last_status = WRONG_PHASE;
        throw_status(WRONG_PHASE);
    }
    // With a single component there is nothing to choose between, so rchsub runs from two
    // components on. Its result is not used here.
    if (mesh->save_component != 0 && mesh_stats.component_count >= 2) {
        run_operator(engine_operators.rchsub, "rchsub", mesh, isotropic());
    }
    // lattix_polish_write_extra_data refuses to work until this is 1, so it is set only after the
    // component selection.
    extra_data_stage = 1;
    if (engine_options.verbosity != 0 && engine_operators.counts_report) {
        engine_operators.counts_report(mesh);
    }
}

// Steps 5 to 19, under compute's frame.
int pipeline(PolishSession* session, ProgressBar* bar, const Milestones& m) {
    PolishParams* p = session->params;
    // An input that is not yet read is checked now, before work_mesh is fetched from the
    // parameters below.
    if (!p->input_read && polish_internal_check_params(session) != 0 && session->last_status < 0) {
        throw_status(session->last_status);
    }
    WorkMesh* mesh = p->work_mesh;
    if (p->debug) {
        for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
            if (p->was_set[k] == 0) continue;
            emit_message(session, 0,
                         param_value_line(p, k, "debug", "(unset --> default)").c_str());
        }
    }
    prog_bar_next(bar, "PROGBAR -- after check params");
    prepare(mesh);
    prog_bar_next(bar, "PROGBAR -- after prepare");
    prog_bar_goto(bar, m.a, "PROGBAR -- after prepare");
    if (engine_options.verbosity != 0) quality_report(mesh);
    prog_bar_next(bar, "PROGBAR -- after print surface quality 1");
    throw_if_error(preprocess_pipeline(p->sand_paper));
    prog_bar_next(bar, "PROGBAR -- after preprocess");
    prog_bar_goto(bar, m.b, "PROGBAR -- after preprocess");
    throw_if_error(grist4());
    prog_bar_next(bar, "PROGBAR -- after remesh");
    prog_bar_goto(bar, m.c, "PROGBAR -- after remesh");
    // The sign matters here: a verbosity of -5 or below asks for this report, but +5 does not.
    if (engine_options.verbosity < -4) quality_report(mesh);
    prog_bar_next(bar, "PROGBAR -- after print surface quality 2");
    throw_if_error(optimise_pipeline());
    prog_bar_next(bar, "PROGBAR -- after optim");
    prog_bar_goto(bar, m.d, "PROGBAR -- after optim");
    quadrangles(mesh);
    prog_bar_next(bar, "PROGBAR -- after quads");
    prog_bar_goto(bar, m.e, "PROGBAR -- after quads");
    if (verbose_level() > 1 && absolute_level < 6) quality_report(mesh);
    prog_bar_next(bar, "PROGBAR -- after print surface quality 3");
    volume_difference(mesh);
    prog_bar_next(bar, "PROGBAR -- after print volume difference");
    quadratic(mesh);
    prog_bar_next(bar, "PROGBAR -- after quadratic");
    prog_bar_goto(bar, m.f, "PROGBAR -- after quadratic");
    postprocess(mesh);
    prog_bar_next(bar, "PROGBAR -- after postpare");
    prog_bar_goto(bar, m.g, "PROGBAR -- after postpare");
    prog_bar_end(bar, "PROGBAR -- END");
    return 0;
}

// 2. The input as a debug mesh file (written whole, or not at all).
bool dump_input(PolishSession* session) {
    PolishParams* p = session->params;
    // No dump requested counts as success, so compute carries on.
    if (!p->dump) return true;
    if (p->debug) emit_message(session, 0, "LX-Polish: [dump] dumping skin mesh\n");
    if (lattix_mesh_write_mesh(p->input_mesh, SKIN_DUMP) != -1) return true;
    // One number serves three places: 25 is the exit code, -25 the session status, and
    // CATALOGUE_BASE + 25, negated, the message code.
    exit_code = 25;
    exe_status = 0;
    session->last_status = -25;
    emit_message(session, -(CATALOGUE_BASE + 25), "LX-Polish: unable to write surf mesh [dump]\n");
    return false;
}

// A result dump that could not be written; false.
bool dump_failed(PolishSession* session, int code) {
    exit_code = code;
    exe_status = 1;
    session->last_status = -code;
    emit_message(session, -(CATALOGUE_BASE + code),
                 "LX-Polish: unable to write result mesh [debug5]\n");
    return false;
}

// 21. The result as debug mesh and solution files; the mesh built for it is the one the getter
// hands out later. False after its error.
bool dump_result(PolishSession* session) {
    PolishParams* p = session->params;
    if (!p->dump) return true;
    if (p->output_mesh == nullptr) {
        p->output_mesh = output_mesh_build(session->context, p->work_mesh, session);
    }
    if (p->output_mesh == nullptr) return true;
    if (p->debug) emit_message(session, 0, "LX-Polish: [dump] dumping resulting mesh\n");
    if (lattix_mesh_write_mesh(p->output_mesh, RESULT_DUMP) == -1) return dump_failed(session, 143);
    // The size map is built from the output mesh, so the mesh has to exist first. It is kept in
    // the parameters and not built again if present.
    if (p->output_sizemap == nullptr) {
        p->output_sizemap = output_sizemap_build(p->output_mesh, p->work_mesh, session);
    }
    if (p->output_sizemap == nullptr) return true;
    if (p->debug) emit_message(session, 0, "LX-Polish: [dump] dumping resulting sizemap\n");
    if (lattix_sizemap_write_sol(p->output_sizemap, RESULT_SIZEMAP_DUMP) == -1) {
        return dump_failed(session, 152);
    }
    return true;
}

int compute(PolishSession* session) {
    PolishParams* p = session->params;
    // One compute per session: a second one is refused before it sends anything.
    if (p->input_read && phase != 0) {
        session->last_status = WRONG_PHASE;
        return -1;
    }
    // Results that are still referenced, or a missing input mesh, stop the run before anything is
    // dumped, timed or allocated.
    if (p->output_mesh_refs != 0 || p->output_sizemap_refs != 0 || p->input_mesh == nullptr) {
        return -1;
    }
    if (!dump_input(session)) return -1;
    timer_start(T_TOTAL);
    ProgressBar* bar = prog_bar_new(p->verbose);
    const Milestones m = declare_steps(bar, p);
    // The bar and the milestones live outside the frame and are captured by reference, so they
    // outlast a throw. The bar can then be freed and the timer stopped on one path for success and
    // failure.
    const FrameResult r =
        run_in_recovery_frame(__FILE__, __LINE__, [&] { return pipeline(session, bar, m); });
    lattix_free(bar);
    timer_stop(T_TOTAL);
    // The frame's outcome decides: only a thrown negative status is a failure, since pipeline
    // itself returns nothing but 0.
    if (r.thrown && r.value < 0) return -1;
    return dump_result(session) ? 0 : -1;
}

}  // namespace
}  // namespace polish

extern "C" int lattix_polish_compute(lattix_polish_session_t* handle) {
    return polish::guard_status([&] {
        PolishSession* session = polish::live_session(handle);
        if (session == nullptr) return -1;
        polish::routine_stack_push("polish_compute");
        int result = -1;
        // The exception is passed on to guard_status only after the pop, which keeps the routine
        // stack balanced on both ways out.
        try {
            result = polish::compute(session);
        } catch (...) {
            polish::routine_stack_pop();
            throw;
        }
        polish::routine_stack_pop();
        return result;
    });
}
