// The tetrahedral session record and the steps the entry points run on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ContextData.h"
#include "core/MeshData.h"
#include "lattix/tetra.h"
#include "volume/SurfaceInput.h"
#include "volume/TetgenRun.h"
#include "volume/TetraParameters.h"
#include "volume/VolumeResult.h"

namespace lattix::volume {

/// What the boundary step sets and the volume steps read.
struct TetraState {
    SurfaceInput surface;
    std::vector<int> meshed;  // input triangles handed to TetGen
    double meanEdge = 0;      // mean side length of those, which sizes the volume runs
    bool boundaryMeshed = false;
    bool boundarySplit = false;   // the boundary step had to let TetGen split the surface
    bool changeReported = false;  // the boundary step answered 1 and listed the changes
    TetgenStart boundary;         // a split boundary's mesh, which the volume runs refine
    // The boundary step's helper, still holding TetGen's mesh: the first volume run goes on
    // in it (later ones recover the boundary in a new helper first).
    std::unique_ptr<TetgenJob> boundaryRun;
    VolumeSteps steps;
    // The steps the result was made with; pending: steps asked since, run when the result is
    // next needed.
    VolumeSteps meshedSteps;
    bool pending = false;
    std::unique_ptr<VolumeMesh> result;
    // Instead of result: the boundary step's mesh, built into result when first asked for
    // (the volume run usually replaces it before), with the components asked at the step.
    std::unique_ptr<TetgenMesh> unbuilt;
    Components unbuiltComponents = Components::OutsideOnly;
};

/// The state's result, built first when it was kept unbuilt; null when there is none.
const VolumeMesh* resultOf(TetraState& state);

}  // namespace lattix::volume

struct lattix_tetra_session_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::TetraSession;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    lattix::core::Callback<lattix_message_callback_t> messageCb;  // null: the context's
    lattix_mesh_t* input = nullptr;
    lattix::volume::TetraParameters parameters;

    lattix::volume::HelperFault helperFault = lattix::volume::HelperFault::None;  // tests only
    int tetgenRuns = 0;  // TetGen runs the boundary and volume steps started, read by tests
    // What the steps make; a failed step leaves it as it was.
    lattix::volume::TetraState state;
    lattix_mesh_t* lentMesh = nullptr;  // built from result on the first get
    int lentCount = 0;
    // Kept for callers, see lattix_tetra_get_option_level in lattix/tetra.h.
    unsigned optionLevel = 0;
    double sizeCoefficient = 1.0;
};

namespace lattix::volume {

/// Sends a message of the session (to its own callback, else its context's).
void sendMessage(lattix_tetra_session_t* session, int number, const std::string& text,
                 std::vector<int> integers = {}, std::vector<double> reals = {});

/// Sends the diagnostics, no more than the session's error count; returns how many exist.
size_t reportDiagnostics(lattix_tetra_session_t* session, const std::vector<Diagnostic>& found);

/// The steps behind the entry points; statuses as lattix/tetra.h documents.
int meshBoundary(lattix_tetra_session_t* session);
int meshBeforeBoundaryIntegrity(lattix_tetra_session_t* session);
int runVolumeSteps(lattix_tetra_session_t* session, const VolumeSteps& added);
/// Makes the result of the steps asked so far when they were only recorded: 0 (also when
/// nothing is pending), or -1 / -5 after a message, the earlier result and steps then kept.
int completeResult(lattix_tetra_session_t* session);
/// Forgets the result and the steps (a new surface or boundary step starts over).
void resetResult(lattix_tetra_session_t* session);

/// A new mesh (not attached to the context) holding the session's result.
lattix_mesh_t* buildResultMesh(lattix_tetra_session_t* session);

}  // namespace lattix::volume
