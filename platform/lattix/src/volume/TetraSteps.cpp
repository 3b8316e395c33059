// The steps of a tetrahedral session: input checks, the boundary step, the volume steps.
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "volume/GeometryLimits.h"
#include "volume/MeshStash.h"
#include "volume/SurfaceChecks.h"
#include "volume/TetgenRun.h"
#include "volume/TetraSessionData.h"

namespace lattix::volume {

namespace {

// True (after telling so) when the context's interrupt callback asks to stop.
bool stopRequested(lattix_tetra_session_t* session) {
    if (!core::interrupted(session->context)) return false;
    sendMessage(session, kInterrupted, "computation interrupted\n");
    return true;
}

// Sends an information line when the session is verbose.
void tell(lattix_tetra_session_t* session, int number, const std::string& text) {
    if (session->parameters.verbose >= 1) sendMessage(session, number, text);
}

// True when both ask for the same volume steps.
bool sameSteps(const VolumeSteps& a, const VolumeSteps& b) {
    return a.insertVertices == b.insertVertices && a.optimiseRegular == b.optimiseRegular &&
           a.optimiseOverconstrained == b.optimiseOverconstrained &&
           a.optimiseSliver == b.optimiseSliver;
}

// Reads the surface into the step's new state. 0, or -1 after a message.
int readInput(lattix_tetra_session_t* session, TetraState& state) {
    if (session->input == nullptr) {
        sendMessage(session, kRefusedCall, "no surface mesh was given to the session\n");
        return -1;
    }
    std::string error;
    int status = readSurface(session->input, &state.surface, &error);
    if (status == -5) return -5;
    if (status != 0) {
        sendMessage(session, kBadInputMesh, "unable to read the surface mesh: " + error + "\n");
        return -1;
    }
    return 0;
}

// Checks that the surface is closed, and chooses the triangles to mesh. 0, or -1 after the
// diagnostics (with those of checkFlatTriangles, which then need not run).
int checkTopology(lattix_tetra_session_t* session, TetraState& state) {
    TopologyReport topology = checkTopology(state.surface);
    for (const Triangle& t : topology.duplicates) {
        sendMessage(session, kDuplicateFace,
                    "triangle (" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " +
                        std::to_string(t[2]) + ") is repeated; the repeat is ignored\n",
                    {t[0], t[1], t[2]});
    }
    if (!topology.errors.empty()) {
        std::vector<Diagnostic> errors = findFlatTriangles(state.surface, topology.meshed);
        errors.insert(errors.begin(), topology.errors.begin(), topology.errors.end());
        reportDiagnostics(session, errors);
        return -1;
    }
    state.meshed = std::move(topology.meshed);
    return 0;
}

// Checks that no triangle to mesh is flat. 0, or -1 after the diagnostics.
int checkFlatTriangles(lattix_tetra_session_t* session, const TetraState& state) {
    const std::vector<Diagnostic> errors = findFlatTriangles(state.surface, state.meshed);
    if (errors.empty()) return 0;
    reportDiagnostics(session, errors);
    return -1;
}

// Refuses geometry beyond what TetGen can take (it crashes or never ends on it). 0, or -1
// after the message.
int checkGeometry(lattix_tetra_session_t* session, const SurfaceInput& surface,
                  const std::vector<int>& triangles) {
    const GeometryProblem problem = findUnmeshableGeometry(surface, triangles);
    if (problem.reason.empty()) return 0;
    sendMessage(session, kBadInputMesh,
                "the surface mesh cannot be meshed: " + problem.reason + "\n", problem.vertices);
    return -1;
}

// Checks that the surface does not cut itself. 0, -1 after the diagnostics, or -200.
int checkIntersections(lattix_tetra_session_t* session, const TetraState& state) {
    bool stopped = false;
    auto interrupted = [session] { return core::interrupted(session->context); };
    std::vector<Diagnostic> errors = findSelfIntersections(
        state.surface, state.meshed, static_cast<size_t>(session->parameters.maxErrorCount),
        interrupted, &stopped);
    if (stopped) {
        sendMessage(session, kInterrupted, "computation interrupted\n");
        return LATTIX_TETRA_STATUS_INTERRUPTED;
    }
    if (!errors.empty()) {
        reportDiagnostics(session, errors);
        return -1;
    }
    return 0;
}

// Why TetGen failed, in words.
std::string tetgenFailure(int code) {
    switch (code) {
        case kTetgenNoMemory:
            return "memory is short";
        case 3:
            return "the surface intersects itself";
        case 4:
            return "the surface has a feature too small for the mesher's tolerance";
        case 5:
            return "two faces of the surface are too close";
        case kTetgenInputMoved:
            return "an input vertex was moved";
        case kTetgenFlatElement:
            return "an element without volume was made";
        case kHelperSignal:
            return "TetGen ended abnormally";
        case kHelperTimeLimit:
            return "the run took longer than its time limit";
        case kHelperNoAnswer:
            return "TetGen's helper program gave no usable answer";
        case kHelperNotStarted:
            return "TetGen's helper program could not be run";
        case kSurfaceChanged:
            return "the surface mesh changed after the boundary step, which must be made again";
        default:
            return "internal error " + std::to_string(code);
    }
}

// Reports a failed run: message -1001500 with the code; -5 when memory was short, else -1.
int reportFailure(lattix_tetra_session_t* session, int code, const TetgenMesh& raw) {
    std::string text = "the tetrahedral mesher failed: " + tetgenFailure(code);
    if (!raw.failure.empty()) text += " (" + raw.failure + ")";
    sendMessage(session, kMesherFailed, text + "\n", {code});
    return code == kTetgenNoMemory ? -5 : -1;
}

// How the session's runs are made.
TetgenOptions optionsOf(const lattix_tetra_session_t* session) {
    return {session->parameters.timeLimit, session->helperFault};
}

// Lists the input faces and edges the mesh lacks (message per item).
void reportChanges(lattix_tetra_session_t* session, const VolumeMesh& mesh) {
    for (const Triangle& t : mesh.missingFaces) {
        sendMessage(session, kMissingFace,
                    "input face (" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " +
                        std::to_string(t[2]) + ") is not a face of the volume mesh\n",
                    {t[0], t[1], t[2]});
    }
    for (const auto& e : mesh.missingEdges) {
        sendMessage(session, kMissingEdge,
                    "input edge (" + std::to_string(e[0]) + ", " + std::to_string(e[1]) +
                        ") is not an edge of the volume mesh\n",
                    {e[0], e[1]});
    }
}

// Tells a verbose session the sizes of a result.
void tellCounts(lattix_tetra_session_t* session, const VolumeCounts& counts) {
    tell(session, kResultInfo,
         "volume mesh: " + std::to_string(counts.points) + " vertices, " +
             std::to_string(counts.tetrahedra) + " tetrahedra, " + std::to_string(counts.boundary) +
             " boundary triangles\n");
}

// Keeps the result of a run in the state. Returns 0; 1 when the result lacks input faces or
// edges and reportChange is set (they are then listed); -1 when it holds no volume.
int keepResult(lattix_tetra_session_t* session, TetraState& state, const TetgenMesh& raw,
               bool reportChange) {
    auto result = std::make_unique<VolumeMesh>(
        buildVolumeMesh(state.surface, state.meshed, raw, session->parameters.components));
    if (result->tetrahedra.empty()) {
        sendMessage(session, kMesherFailed, "the surface encloses no volume\n", {0});
        return -1;
    }
    tellCounts(session,
               {result->points.size() / 3, result->tetrahedra.size(), result->boundary.size()});
    state.result = std::move(result);
    state.unbuilt.reset();
    state.meshedSteps = state.steps;
    const VolumeMesh& mesh = *state.result;
    if (!mesh.boundaryChanged() || !reportChange) return 0;
    reportChanges(session, mesh);
    return LATTIX_TETRA_STATUS_BOUNDARY_CHANGED;
}

// Keeps the boundary step's mesh as keepResult does, its result built when first asked for.
// The step's answer needs only the missing faces and edges and whether there is a
// tetrahedron at all (some region always touches the outside, so one is kept). A verbose
// session is told the result's counts at once: counted, not built.
int keepBoundaryResult(lattix_tetra_session_t* session, TetraState& state, TetgenMesh&& raw) {
    if (raw.tetrahedra.empty()) {
        sendMessage(session, kMesherFailed, "the surface encloses no volume\n", {0});
        return -1;
    }
    VolumeMesh changes;
    findMissing(state.surface, state.meshed, raw, &changes);
    if (session->parameters.verbose >= 1) {
        const VolumeCounts counts =
            countVolumeMesh(state.surface, state.meshed, raw, session->parameters.components,
                            changes.boundaryChanged());
        if (counts.tetrahedra == 0) {
            sendMessage(session, kMesherFailed, "the surface encloses no volume\n", {0});
            return -1;
        }
        tellCounts(session, counts);
    }
    state.result.reset();
    state.unbuilt = std::make_unique<TetgenMesh>(std::move(raw));
    state.unbuiltComponents = session->parameters.components;
    state.meshedSteps = state.steps;
    if (!changes.boundaryChanged()) return 0;
    reportChanges(session, changes);
    return LATTIX_TETRA_STATUS_BOUNDARY_CHANGED;
}

// The boundary step's TetGen run: the surface kept, or split when it cannot be kept; the mesh
// is kept for the volume run. The run that keeps the surface was started as job; when it
// succeeds its helper is kept in the state. Returns as keepResult, or -1 / -5 after a
// message.
int runBoundary(lattix_tetra_session_t* session, TetraState& state, std::unique_ptr<TetgenJob> job,
                const TetgenPlan& plan) {
    const TetgenOptions options = optionsOf(session);
    TetgenMesh raw;
    // The helper goes on holding TetGen's mesh; this process keeps no copy of it (a volume run
    // after the first, which takes the helper, recovers the boundary again).
    int code = job->finish(&raw);
    if (code == kTetgenOk) state.boundaryRun = std::move(job);
    // A second run may split the surface; not after the time limit (it would only take as
    // long again) or when the helper cannot be run at all.
    if (code != kTetgenOk && code != kHelperTimeLimit && code != kHelperNotStarted) {
        ++session->tetgenRuns;
        code = runTetgen(state.surface, state.meshed, plan, false, options, &raw, &state.boundary);
        if (code == kTetgenOk) state.boundarySplit = true;
    }
    if (code != kTetgenOk) return reportFailure(session, code, raw);
    return keepBoundaryResult(session, state, std::move(raw));
}

// A fingerprint of the surface's numbers (FNV-1a over 64-bit words), to tell the surface
// read again after a volume run from the one the boundary step meshed.
uint64_t fingerprint(const SurfaceInput& surface) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](uint64_t word) { hash = (hash ^ word) * 1099511628211ull; };
    auto addBytes = [&add](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        add(bytes);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            add(word);
        }
        uint64_t rest = 0;
        std::memcpy(&rest, p, bytes);
        add(rest);
    };
    addBytes(surface.xyz.data(), surface.xyz.size() * sizeof(double));
    addBytes(surface.triangles.data(), surface.triangles.size() * sizeof(Triangle));
    addBytes(surface.tags.data(), surface.tags.size() * sizeof(int));
    add(surface.hasTags ? 1 : 0);
    for (const core::Subdomain& d : surface.subdomains) {
        for (int field : {d.tag, d.seedType, d.seedId, d.orientation}) {
            add(static_cast<uint32_t>(field));
        }
    }
    return hash;
}

// Reads the input surface again into state, after the volume run it was dropped for; false
// when it cannot be read or is not the surface whose fingerprint is given.
bool readSurfaceAgain(lattix_tetra_session_t* session, TetraState& state, uint64_t print) {
    std::string error;
    return session->input != nullptr && readSurface(session->input, &state.surface, &error) == 0 &&
           fingerprint(state.surface) == print;
}

// Puts the boundary step's mesh set aside for a volume run that failed back as the result.
// Should its file not read back, the session is left without a result and says so.
void takeBack(lattix_tetra_session_t* session, TetraState& state, MeshStash& stash) {
    if (!stash.holds()) return;
    auto mesh = std::make_unique<TetgenMesh>();
    if (stash.take(mesh.get())) {
        state.unbuilt = std::move(mesh);
        return;
    }
    sendMessage(session, kMesherFailed,
                "the boundary step's mesh could not be read back from its temporary file\n");
}

}  // namespace

void resetResult(lattix_tetra_session_t* session) { session->state = TetraState{}; }

const VolumeMesh* resultOf(TetraState& state) {
    if (state.unbuilt != nullptr) {
        state.result = std::make_unique<VolumeMesh>(
            buildVolumeMesh(state.surface, state.meshed, *state.unbuilt, state.unbuiltComponents));
        state.unbuilt.reset();
    }
    return state.result.get();
}

int meshBoundary(lattix_tetra_session_t* session) {
    // The new state is made apart and replaces the session's only when the step succeeds.
    TetraState state;
    int status = readInput(session, state);
    if (status != 0) return status;
    tell(session, kPhaseInfo,
         "boundary meshing: " + std::to_string(state.surface.vertexCount()) + " vertices, " +
             std::to_string(state.surface.triangles.size()) + " triangles\n");
    // TetGen starts over every triangle at once and works while the surface is checked (a
    // surface the checks refuse ends it unheard): the triangles to mesh are all of them
    // unless some repeat another or lack a vertex, and then it starts again with those alone
    // (they keep the input order, so the same count means the same list). The boundary run
    // plans no sizes.
    const TetgenPlan plan = planTetgenRun(session->parameters, VolumeSteps{}, 0.0);
    TetgenOptions options = optionsOf(session);
    options.boundaryNeighbours = session->parameters.verbose >= 1;  // see keepBoundaryResult
    std::vector<int> all(state.surface.triangles.size());
    std::iota(all.begin(), all.end(), 0);
    ++session->tetgenRuns;
    auto job = std::make_unique<TetgenJob>(state.surface, all, plan, true, options, true);
    status = checkTopology(session, state);
    if (status != 0) return status;
    if (stopRequested(session)) return LATTIX_TETRA_STATUS_INTERRUPTED;
    if (state.meshed.size() != all.size()) {
        job.reset();
        ++session->tetgenRuns;
        job = std::make_unique<TetgenJob>(state.surface, state.meshed, plan, true, options, true);
    }
    state.meanEdge = meanEdgeLength(state.surface, state.meshed);
    status = checkFlatTriangles(session, state);
    if (status == 0) status = checkGeometry(session, state.surface, state.meshed);
    if (status == 0) status = checkIntersections(session, state);
    if (status != 0) return status;
    status = runBoundary(session, state, std::move(job), plan);
    if (status < 0) return status;
    state.boundaryMeshed = true;
    state.changeReported = status == LATTIX_TETRA_STATUS_BOUNDARY_CHANGED;
    session->state = std::move(state);
    return status;
}

int meshBeforeBoundaryIntegrity(lattix_tetra_session_t* session) {
    TetraState state;
    int status = readInput(session, state);
    if (status != 0) return status;
    if (stopRequested(session)) return LATTIX_TETRA_STATUS_INTERRUPTED;
    std::vector<int> all(state.surface.triangles.size());
    for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
    status = checkGeometry(session, state.surface, all);
    if (status != 0) return status;
    TetgenMesh raw;
    int code = runDelaunay(state.surface, all, optionsOf(session), &raw);
    if (code == kTetgenOk && raw.tetrahedra.empty()) code = kTetgenInternal;
    if (code != kTetgenOk) return reportFailure(session, code, raw);
    state.result = std::make_unique<VolumeMesh>(delaunayVolumeMesh(raw));
    session->state = std::move(state);
    return 0;
}

int runVolumeSteps(lattix_tetra_session_t* session, const VolumeSteps& added) {
    TetraState& state = session->state;
    if (!state.boundaryMeshed) {
        sendMessage(session, kRefusedCall, "the boundary must be meshed first\n");
        return -1;
    }
    const VolumeSteps before = state.steps;
    VolumeSteps& steps = state.steps;
    steps.insertVertices |= added.insertVertices;
    steps.optimiseRegular |= added.optimiseRegular;
    steps.optimiseOverconstrained |= added.optimiseOverconstrained;
    steps.optimiseSliver |= added.optimiseSliver;
    tell(session, kPhaseInfo,
         std::string("volume step:") + (added.insertVertices ? " vertex insertion" : "") +
             (added.optimiseRegular ? " regular optimisation" : "") +
             (added.optimiseOverconstrained ? " over-constrained optimisation" : "") +
             (added.optimiseSliver ? " sliver optimisation" : "") + "\n");
    if (stopRequested(session)) {
        steps = before;
        return LATTIX_TETRA_STATUS_INTERRUPTED;
    }
    state.pending = !sameSteps(steps, state.meshedSteps);
    return 0;
}

int completeResult(lattix_tetra_session_t* session) {
    TetraState& state = session->state;
    if (!state.pending || !state.boundaryMeshed) return 0;
    // Whatever happens, the steps asked are either meshed or given up for the earlier ones.
    state.pending = false;
    const VolumeSteps asked = state.steps;
    state.steps = state.meshedSteps;
    const TetgenPlan plan = planTetgenRun(session->parameters, asked, state.meanEdge);
    TetgenMesh raw;
    MeshStash stash;
    ++session->tetgenRuns;
    // The volume run refines the boundary step's mesh. The first goes on in the boundary
    // step's helper; later ones recover the boundary again in a new helper, or refine the
    // kept mesh of a boundary that had to be split.
    int code;
    if (state.boundaryRun == nullptr && !state.boundarySplit) {
        const TetgenPlan boundaryPlan = planTetgenRun(session->parameters, VolumeSteps{}, 0.0);
        state.boundaryRun = std::make_unique<TetgenJob>(state.surface, state.meshed, boundaryPlan,
                                                        true, optionsOf(session), true);
        TetgenMesh boundaryMesh;
        code = state.boundaryRun->finish(&boundaryMesh);
        if (code != kTetgenOk) {
            state.boundaryRun.reset();
            return reportFailure(session, code, boundaryMesh);
        }
    }
    if (state.boundaryRun != nullptr) {
        const std::unique_ptr<TetgenJob> run = std::move(state.boundaryRun);
        // The boundary step's mesh, the result should this run fail, would sit beside TetGen's
        // mesh at its largest: unbuilt, it waits in a temporary file instead (kept here when
        // none can be written).
        if (state.unbuilt != nullptr && stash.keep(*state.unbuilt)) state.unbuilt.reset();
        // So does the surface, which the helper holds meanwhile: it is read again from the
        // input, which stays with the caller, once the helper has ended.
        const uint64_t print = fingerprint(state.surface);
        state.surface = SurfaceInput{};
        code = run->refine(state.surface, plan, optionsOf(session), &raw,
                           [&] { return readSurfaceAgain(session, state, print); });
        if (code == kSurfaceChanged) {
            // Neither the boundary step's mesh nor the volume's can be made of what was meshed:
            // the session starts over from the boundary step.
            const int status = reportFailure(session, code, raw);
            state = TetraState{};
            return status;
        }
    } else {
        code = refineTetgen(state.surface, state.boundary, plan, false, optionsOf(session), &raw);
    }
    if (code != kTetgenOk) {
        takeBack(session, state, stash);
        return reportFailure(session, code, raw);
    }
    state.steps = asked;
    const int status = keepResult(session, state, raw, !state.changeReported);
    if (status < 0) {
        takeBack(session, state, stash);
        state.steps = state.meshedSteps;
        return status;
    }
    // A boundary the volume run had to change was listed above; the mesh is still made.
    state.changeReported = state.changeReported || status > 0;
    return 0;
}

}  // namespace lattix::volume
