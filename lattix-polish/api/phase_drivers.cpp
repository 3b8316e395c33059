// The phase drivers that change the mesh: preprocessing, remeshing and optimisation.
#include <cstdlib>

#include "api/EngineSeam.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/Recovery.h"
#include "engine/Timers.h"
#include "messages/Messages.h"

namespace polish {

// Stays 0.0 unless preprocess_pipeline runs with a verbose level above 1 and the apparent_volume
// operator is set.
double apparent_volume_before = 0.0;
// Picks the work in all three phases: preprocessing skips delnul, norpoi and tgepoi from 6 up,
// grist4_body gives up at 0 or above 5, and decimate acts only at 1 and 2.
int absolute_level = 0;
double metric_edge_long = 1.4143;
double metric_edge_short = 0.7071;

namespace internal {
// The name has to be in message_args before prierr is called. This only reports; the caller still
// has to return or throw.
void raise_missing(const char* name) {
    message_args.text1 = name;
    prierr(KIND_ERROR, 505, -1);
}
}  // namespace internal

namespace {

constexpr int WRONG_PHASE = -7000;

// Needs a current session with params, so the drivers check the phase first and call this
// afterwards.
WorkMesh* work() { return current_session->params->work_mesh; }
int isotropic() { return (engine_options.mode_bits & MODE_ISOTROPIC) != 0; }
// The sign is dropped here but counts in debug(): a verbosity of -5 gives level 5 with the debug
// reports, 5 gives level 5 without them.
int verbose_level() { return std::abs(static_cast<int>(engine_options.verbosity)); }
bool debug() { return engine_options.verbosity < -4; }

// A call out of order changes neither the phase nor the timers; it leaves -7000 in the session and
// returns -1.
int wrong_phase() {
    if (current_session != nullptr) current_session->last_status = WRONG_PHASE;
    return -1;
}

// Raises 505 for a failed operator of name and answers the failure.
int abnormal(const char* name) {
    internal::raise_missing(name);
    return -1;
}

// For code running under run_in_recovery_frame only. The drivers turn the thrown value into -1
// only when it is negative.
[[noreturn]] void throw_status() { jmp_throw(current_session->last_status, __FILE__, __LINE__); }

// A negative timer means an opening banner, with no elapsed time to show. The message arguments
// are filled even when the banner is not printed.
void phase_banner(int number, int timer) {
    if (timer >= 0) message_args.reals[0] = phase_timers[timer].elapsed;
    message_args.ints[0] = phase;
    if (verbose_level() > 1) primsg(number, 0);
}

// Recomputes the metric qualities in anisotropic work; throws on failure.
void anisotropic_qualities(WorkMesh* mesh) {
    if (isotropic()) return;
    if (!run_operator(engine_operators.updqua_a, "updqua_a", mesh)) {
        internal::raise_missing("updqua_a");
        throw_status();
    }
}

// 5. of grist4: the enrichment chosen by the level.
void enrich(WorkMesh* mesh, int level) {
    timer_start(T_ENRICH);
    // Becomes false when the level selects no enrichment. step_result then keeps its earlier
    // value, so the test at the end judges the step before this one.
    bool ran = true;
    if (level == 4) {
        routine_stack_push("grist4");
        // Kept so that message 2008 can give the growth: 100 vertices grown to 400 are reported as
        // 300.
        const int vertices = mesh->vertex_count, triangles = mesh->triangle_count;
        bool failed = false;
        // With subdiv_level at 1 or less there is nothing to subdivide, and the step counts as a
        // success.
        if (engine_options.subdiv_level > 1) {
            if (!run_operator(engine_operators.subdvd, "subdvd", mesh,
                              engine_options.subdiv_level)) {
                failed = true;
            } else {
                // Done only after a successful subdivision, since the mesh has changed. The result
                // of tabvo2 is not looked at, so it cannot fail the step.
                edge_hash_reset(mesh->vertex_capacity);
                if (!isotropic() && mesh->metrics != nullptr) anisotropic_qualities(mesh);
                double off = -1.0;
                run_operator(engine_operators.tabvo2, "tabvo2", mesh, &off);
            }
        }
        if (mesh->vertex_count != mesh->input_vertex_count && engine_options.verbosity != 0) {
            message_args.ints[0] = mesh->vertex_count - vertices;
            message_args.ints[1] = mesh->triangle_count - triangles;
            primsg(2008, 0);
        }
        routine_stack_pop();
        step_result = failed ? 0 : 1;
    } else if (level == 1 || level == 3) {
        // Levels 1 and 3 enrich whatever the target. Level 2 does so only with a negative target
        // or one above the present count: with 3000 vertices, a target of 5000 runs grist3 and
        // 2000 does not.
        step_result = run_operator(engine_operators.grist3, "grist3", mesh);
    } else if (level == 2 && (engine_options.target_points < 0 ||
                              engine_options.target_points > mesh->vertex_count)) {
        step_result = run_operator(engine_operators.grist3, "grist3", mesh);
    } else {
        ran = false;
    }
    if (ran && debug() && engine_operators.gap_report) engine_operators.gap_report(mesh);
    timer_stop(T_ENRICH);
    // Thrown only after the timer has stopped, because the jump would skip the stop.
    if (step_result == 0) throw_status();
}

// 6. of grist4: the decimation chosen by the level.
void decimate(WorkMesh* mesh) {
    // Leaves its outcome in step_result for grist4_body to test. At levels other than 1 and 2 it
    // does nothing and step_result is unchanged.
    if (absolute_level == 1) {
        step_result = run_operator(engine_operators.compute_size_map, "compute_size_map", mesh, 0);
        anisotropic_qualities(mesh);
        if (step_result != 0) {
            timer_start(T_SIMPLIFY);
            step_result = run_operator(engine_operators.grist1, "grist1", mesh);
            timer_stop(T_SIMPLIFY);
        }
    } else if (absolute_level == 2) {
        timer_start(T_SIMPLIFY);
        // A negative target_points means no target: grist2 runs without one, grist22 when one is
        // given.
        step_result = engine_options.target_points < 0
                          ? run_operator(engine_operators.grist2, "grist2", mesh)
                          : run_operator(engine_operators.grist22, "grist22", mesh);
        timer_stop(T_SIMPLIFY);
    }
}

int grist4_body() {
    WorkMesh* mesh = work();
    const int level = engine_options.optim_level;
    // The thrown 1 is positive, so grist4 still returns 0 and moves to the next phase with the
    // mesh untouched.
    if (absolute_level == 0 || absolute_level > 5) jmp_throw(1, __FILE__, __LINE__);
    phase_banner(1000, -1);
    timer_start(T_REMESHING);
    if (absolute_level == 1 || level == 3) {
        step_result = run_operator(engine_operators.compute_size_map, "compute_size_map", mesh, 1);
        anisotropic_qualities(mesh);
        if (debug() && engine_operators.length_report)
            engine_operators.length_report(mesh, isotropic());
    }
    if (level > 0) enrich(mesh, level);
    decimate(mesh);
    timer_stop(T_REMESHING);
    if (step_result == 0) throw_status();
    phase_banner(1001, T_REMESHING);
    return 0;
}

int optimise_body() {
    WorkMesh* mesh = work();
    const int level = engine_options.optim_level;
    message_args.ints[0] = phase;
    // When the message number is 4000 on entry, smoothing, swaps and the FEM correction are
    // skipped, but the size map below may still be computed.
    const bool no_point_room = message_args.number == 4000;
    if (absolute_level < 4 && absolute_level != 2 && !no_point_room) {
        phase_banner(1000, -1);
        if (mesh->option_bits & (OPT_POINT_SMOOTHING | OPT_SWAPS)) {
            timer_start(T_OPTIM);
            step_result = run_operator(engine_operators.optra4, "optra4", mesh, 0);
            timer_stop(T_OPTIM);
            if (!step_result) {
                // Error 505 is raised here only for an operator that exists and failed; a null one
                // is not reported at this point.
                if (engine_operators.optra4 != nullptr) internal::raise_missing("optra4");
                throw_status();
            }
        }
        if (absolute_level == 1 && engine_options.fem_correction) {
            if (!run_operator(engine_operators.optfem, "optfem", mesh, isotropic())) {
                if (engine_operators.optfem != nullptr) internal::raise_missing("optfem");
                throw_status();
            }
        }
        phase_banner(1001, T_OPTIM);
    }
    if ((mesh->option_bits & OPT_SAVE_SOLUTION) || absolute_level == 1 || level == 3) {
        timer_start(T_REMESHING);
        // Under the same condition grist4_body has already called compute_size_map with 1, so 0 is
        // passed here. When only OPT_SAVE_SOLUTION asks for the map, grist4_body made no such call
        // and 1 is passed.
        const int first = absolute_level == 1 || level == 3 ? 0 : 1;
        step_result =
            run_operator(engine_operators.compute_size_map, "compute_size_map", mesh, first);
        if (!step_result) throw_status();
        anisotropic_qualities(mesh);
        if (debug() && engine_operators.length_report)
            engine_operators.length_report(mesh, isotropic());
        timer_stop(T_REMESHING);
    }
    return 0;
}

}  // namespace

// Works without a recovery frame: each failure returns through fail, and the phase stays 1. The
// operators run in a fixed order, ending with smoothing if sand_paper is set, otherwise with
// norpoi and tgepoi.
int preprocess_pipeline(int sand_paper) {
    if (phase != 1) return wrong_phase();
    WorkMesh* mesh = work();
    timer_start(T_STEP);
    if (engine_options.verbosity != 0) primsg(0, 0);
    if (verbose_level() > 1) {
        message_args.ints[0] = mesh->vertex_capacity;
        message_args.ints[1] = mesh->triangle_capacity;
        primsg(2, 0);
    }
    message_args.ints[0] = phase;
    extra_data_stage = 0;
    if (verbose_level() > 1) primsg(1000, 0);
    timer_start(T_INIT_MEM);
    int result = 0;
    // Stops both timers started above, so it may be used only while both are running.
    const auto fail = [&](int r) {
        timer_stop(T_INIT_MEM);
        timer_stop(T_STEP);
        return r;
    };
    if (!run_operator(engine_operators.setvoi, "setvoi", mesh, isotropic())) return fail(-1);
    if (verbose_level() > 1 && engine_operators.apparent_volume) {
        apparent_volume_before = engine_operators.apparent_volume(mesh, "APPARENT VOLUME");
    }
    if (!run_operator(engine_operators.ptmult, "ptmult", mesh, isotropic())) {
        return fail(engine_operators.ptmult ? abnormal("ptmult") : -1);
    }
    if (absolute_level < 6 &&
        !run_operator(engine_operators.delnul, "delnul", mesh, bad_quality_threshold)) {
        return fail(engine_operators.delnul ? abnormal("delnul") : -1);
    }
    // Gives 0 without ridge detection, 1 with it, and 3 when ridge_on_ref is set as well;
    // ridge_on_ref alone has no effect.
    const int mode =
        (mesh->option_bits & OPT_RIDGE_DETECTION) ? (engine_options.ridge_on_ref ? 3 : 1) : 0;
    if (!run_operator(engine_operators.sident, "sident", mesh, mode)) {
        return fail(engine_operators.sident ? abnormal("sident") : -1);
    }
    if (sand_paper) {
        timer_start(T_SMOOTHING);
        // A negative count means unset. The default is written back to the options, so later steps
        // see 50 here, or 5 in the other branch.
        if (engine_options.smoothing_iterations < 0) engine_options.smoothing_iterations = 50;
        const bool use_denois = engine_options.optim_level < 1;
        const char* name = use_denois ? "denois" : "noshrk";
        const int ok = use_denois ? run_operator(engine_operators.denois, name, mesh)
                                  : run_operator(engine_operators.noshrk, name, mesh);
        timer_stop(T_SMOOTHING);
        if (!ok) {
            const bool present = use_denois ? engine_operators.denois : engine_operators.noshrk;
            return fail(present ? abnormal(name) : -1);
        }
    } else {
        if (engine_options.smoothing_iterations < 0) engine_options.smoothing_iterations = 5;
        if (absolute_level < 6) {
            if (!run_operator(engine_operators.norpoi, "norpoi", mesh, 0, 1)) return fail(-1);
            if (!run_operator(engine_operators.tgepoi, "tgepoi", mesh, 0, 1)) {
                return fail(engine_operators.tgepoi ? abnormal("tgepoi") : -1);
            }
        }
    }
    timer_stop(T_INIT_MEM);
    message_args.reals[0] = phase_timers[T_INIT_MEM].elapsed;
    message_args.ints[0] = phase;
    if (verbose_level() > 1) {
        primsg(1001, 0);
        if (debug() && engine_operators.balance_reports) engine_operators.balance_reports(mesh);
    }
    // Reached only on success; grist4 accepts no phase but 2.
    ++phase;
    timer_stop(T_STEP);
    return result;
}

int grist4() {
    if (phase != 2) return wrong_phase();
    timer_start(T_STEP);
    const FrameResult r = run_in_recovery_frame(__FILE__, __LINE__, [] { return grist4_body(); });
    ++phase;  // also after a failure
    timer_stop(T_STEP);
    return r.thrown && r.value < 0 ? -1 : 0;
}

int optimise_pipeline() {
    // Phase 4 is accepted too, so optimisation can be repeated. Setting it back to 3 lets a
    // success end at 4 again, while a failure leaves it at 3, ready for another call.
    if (phase != 3 && phase != 4) return wrong_phase();
    phase = 3;
    timer_start(T_STEP);
    const FrameResult r = run_in_recovery_frame(__FILE__, __LINE__, [] { return optimise_body(); });
    timer_stop(T_STEP);
    if (r.thrown && r.value < 0) return -1;
    if (phase < 4) ++phase;
    return 0;
}

}  // namespace polish
