// The steps of a tetrahedral session: input checks, the boundary step, the volume steps.
#include <memory>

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

// Reads the surface into the session. 0, or -1 after a message.
int readInput(lattix_tetra_session_t* session) {
    if (session->input == nullptr) {
        sendMessage(session, kRefusedCall, "no surface mesh was given to the session\n");
        return -1;
    }
    std::string error;
    int status = readSurface(session->input, &session->surface, &error);
    if (status == -5) return -5;
    if (status != 0) {
        sendMessage(session, kBadInputMesh, "unable to read the surface mesh: " + error + "\n");
        return -1;
    }
    return 0;
}

// Checks that the surface is closed, has no flat triangle and does not cut itself, and
// chooses the triangles to mesh. 0, -1 after the diagnostics, or -200.
int checkInput(lattix_tetra_session_t* session) {
    const SurfaceInput& surface = session->surface;
    TopologyReport topology = checkTopology(surface);
    for (const Triangle& t : topology.duplicates) {
        sendMessage(session, kDuplicateFace,
                    "triangle (" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " +
                        std::to_string(t[2]) + ") is repeated; the repeat is ignored\n",
                    {t[0], t[1], t[2]});
    }
    std::vector<Diagnostic> errors = findFlatTriangles(surface, topology.meshed);
    errors.insert(errors.begin(), topology.errors.begin(), topology.errors.end());
    if (errors.empty()) {
        if (stopRequested(session)) return LATTIX_TETRA_STATUS_INTERRUPTED;
        bool stopped = false;
        auto interrupted = [session] { return core::interrupted(session->context); };
        errors = findSelfIntersections(surface, topology.meshed,
                                       static_cast<size_t>(session->parameters.maxErrorCount),
                                       interrupted, &stopped);
        if (stopped) {
            sendMessage(session, kInterrupted, "computation interrupted\n");
            return LATTIX_TETRA_STATUS_INTERRUPTED;
        }
    }
    if (!errors.empty()) {
        reportDiagnostics(session, errors);
        return -1;
    }
    session->meshed = std::move(topology.meshed);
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
        default:
            return "internal error " + std::to_string(code);
    }
}

// Runs TetGen for the steps asked so far and keeps its result. When allowSplit is set and
// TetGen cannot keep the surface, it is run again allowed to split it. Returns 0; 1 when the
// result lacks input faces or edges and reportChange is set (they are then listed); -1 or -5.
int runMesher(lattix_tetra_session_t* session, bool allowSplit, bool reportChange) {
    const TetraParameters& parameters = session->parameters;
    TetgenPlan plan = planTetgenRun(parameters, session->steps,
                                    meanEdgeLength(session->surface, session->meshed));
    TetgenMesh raw;
    bool keep = !session->boundarySplit;
    ++session->tetgenRuns;
    int code = runTetgen(session->surface, session->meshed, plan, keep, &raw);
    if (code != kTetgenOk && keep && allowSplit) {
        ++session->tetgenRuns;
        code = runTetgen(session->surface, session->meshed, plan, false, &raw);
        if (code == kTetgenOk) session->boundarySplit = true;
    }
    if (code != kTetgenOk) {
        sendMessage(session, kMesherFailed,
                    "the tetrahedral mesher failed: " + tetgenFailure(code) + "\n", {code});
        return code == kTetgenNoMemory ? -5 : -1;
    }
    auto result = std::make_unique<VolumeMesh>(
        buildVolumeMesh(session->surface, session->meshed, raw, parameters.components));
    if (result->tetrahedra.empty()) {
        sendMessage(session, kMesherFailed, "the surface encloses no volume\n", {0});
        return -1;
    }
    tell(session, kResultInfo,
         "volume mesh: " + std::to_string(result->points.size() / 3) + " vertices, " +
             std::to_string(result->tetrahedra.size()) + " tetrahedra, " +
             std::to_string(result->boundary.size()) + " boundary triangles\n");
    session->result = std::move(result);
    session->meshedSteps = session->steps;
    const VolumeMesh& mesh = *session->result;
    if (!mesh.boundaryChanged()) return 0;
    if (!reportChange) return 0;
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
    return LATTIX_TETRA_STATUS_BOUNDARY_CHANGED;
}

}  // namespace

void resetResult(lattix_tetra_session_t* session) {
    session->result.reset();
    session->boundaryMeshed = false;
    session->boundarySplit = false;
    session->changeReported = false;
    session->steps = VolumeSteps{};
    session->meshedSteps = VolumeSteps{};
    session->pending = false;
}

int meshBoundary(lattix_tetra_session_t* session) {
    resetResult(session);
    int status = readInput(session);
    if (status != 0) return status;
    tell(session, kPhaseInfo,
         "boundary meshing: " + std::to_string(session->surface.vertexCount()) + " vertices, " +
             std::to_string(session->surface.triangles.size()) + " triangles\n");
    status = checkInput(session);
    if (status != 0) return status;
    if (stopRequested(session)) return LATTIX_TETRA_STATUS_INTERRUPTED;
    status = runMesher(session, true, true);
    session->boundaryMeshed = status >= 0;
    session->changeReported = status == LATTIX_TETRA_STATUS_BOUNDARY_CHANGED;
    return status;
}

int meshBeforeBoundaryIntegrity(lattix_tetra_session_t* session) {
    resetResult(session);
    int status = readInput(session);
    if (status != 0) return status;
    if (stopRequested(session)) return LATTIX_TETRA_STATUS_INTERRUPTED;
    std::vector<int> all(session->surface.triangles.size());
    for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
    TetgenMesh raw;
    int code = runDelaunay(session->surface, all, &raw);
    if (code != kTetgenOk || raw.tetrahedra.empty()) {
        sendMessage(session, kMesherFailed,
                    "the tetrahedral mesher failed: " + tetgenFailure(code) + "\n", {code});
        return code == kTetgenNoMemory ? -5 : -1;
    }
    session->result = std::make_unique<VolumeMesh>(delaunayVolumeMesh(raw));
    return 0;
}

int runVolumeSteps(lattix_tetra_session_t* session, const VolumeSteps& added) {
    if (!session->boundaryMeshed) {
        sendMessage(session, kRefusedCall, "the boundary must be meshed first\n");
        return -1;
    }
    const VolumeSteps before = session->steps;
    VolumeSteps& steps = session->steps;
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
    session->pending = !sameSteps(steps, session->meshedSteps);
    return 0;
}

int completeResult(lattix_tetra_session_t* session) {
    if (!session->pending || !session->boundaryMeshed) return 0;
    session->pending = false;
    int status = 0;
    try {
        status = runMesher(session, false, !session->changeReported);
    } catch (...) {
        session->steps = session->meshedSteps;
        throw;
    }
    if (status < 0) {
        session->steps = session->meshedSteps;
        return status;
    }
    // A boundary the combined run had to change was listed above; the mesh is still made.
    session->changeReported = session->changeReported || status > 0;
    return 0;
}

}  // namespace lattix::volume
