// The runner-cavity overlap mesh: every runner end of the channel graph that meets a moulding's
// cavity is joined to the cavity surface through an interface that the cavity and the runner's
// volume mesh share. At each such gate the runner's cells are cut back to a clean section, the
// gap to the cavity wall is filled with pyramids and a tetrahedral patch, and the cavity's
// triangles under the gate are replaced by ones that match the patch; at the end every patch
// joins SolidMeshUnderConstruction. Lengths in millimetres; one request at a time on the host's
// thread (the request's process-wide tables are read and written without locks).
#pragma once

#include <glib.h>

#include <functional>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"
#include "runner/internal/GateRecords.h"

class CSurfaceData;
class CTriangleData;

/// \name Status bits of BuildRunnerCavityOverlapMesh
/// The ring fitting failed at some gate.
constexpr int kOverlapRingFittingFailed = 8;
/// Another gate step failed (an exception inside a gate's steps counts here), or a runner end
/// lay within its radius of cavity faces that do not face it.
constexpr int kOverlapGateFailed = 16;
/// No runner end was matched to a cavity face.
constexpr int kOverlapNoEndMatched = 32;

/// The steps of one gate, in the order they run; log lines and OverlapGateCheck name them.
enum class OverlapGateStep {
    RunnerAxis,      ///< the gate record and the runner's axis at the end
    GatePatch,       ///< the first gate patch on the cavity
    RunnerCut,       ///< the runner cut back to a clean section
    RingPyramids,    ///< the pyramids that close the section
    RingFitting,     ///< the guide rings fitted onto the patch
    SecondPatch,     ///< the gate patch placed again at the fitted gate point
    PatchSplit,      ///< the patch split by the two runner tubes
    PatchMeshing,    ///< the patch around its opening, the disc and the junction stub meshed
    BridgeStrips,    ///< the interface and collar surfaces zipped to the stub
    Remesh,          ///< interface and collar remeshed with their boundaries kept
    PatchTetrahedra  ///< the closed patch surface filled with tetrahedra
};

/// Asked after each gate step that succeeded, with the gate as that step left it: false makes
/// the step count as failed (the ring fitting with bit 8, every other step with bit 16), as it
/// would on a model where it cannot succeed. Tests use it to fail a gate at a chosen step; it
/// may also throw, as a step can.
using OverlapGateCheck = std::function<bool(OverlapGateStep, const GateNode&)>;

/// Joins every runner end to the cavity it meets and returns the status bits above (0 when some
/// runner end reached a cavity face and no gate set bit 8 or 16).
///
/// Reads ChannelNodeTable (its runner ends: nodes with exactly one joined line end, radius the
/// node's first end size), WorkingVolumeLineTable and VolumeLineEdgeMap (the axis at each end),
/// and changes SolidMeshUnderConstruction: cut cells are dropped, each completed gate's
/// pyramids and tetrahedra added, the nodes renumbered compactly (every node number held
/// before the call is stale afterwards) and the nodes next to the interfaces moved onto them.
/// A cavity is a visible, non-null entry of `objects` with a domain code from -99 to -1 whose
/// state is not "CAD object not yet meshed"; every object gets its relations rebuilt and its
/// face set refreshed, and each cavity that received a gate has lost its faces around the
/// gate and gained the collar and interface surfaces in their place (consistently oriented,
/// relations built, display arrays refreshed). Runner ends are taken cavity by cavity in
/// space-point order of the cavities' node means, and nodes in space-point order; an end is
/// examined once per call, by the first cavity with a facing face within its radius.
///
/// A gate that fails changes neither the cavity's faces nor the solid's cells: the node marks
/// of the runner cut are put back, one log line names the channel node, its position, the step
/// and the bit, and the next runner end is taken. Exceptions of Open CASCADE and of the class
/// library inside a gate's steps fail that gate with bit 16. The attach words of every
/// cavity's faces and nodes are this call's scratch: they are 0 when it returns, and no later
/// step reads them.
///
/// Progress goes to FacetorProgressView, titled by its text 931 or, when the view has none,
/// "Calculate Overlap Mesh Between Runner and Cavity    ". Without SolidMeshUnderConstruction
/// no end can be joined: the result is kOverlapNoEndMatched and nothing changes.
int BuildRunnerCavityOverlapMesh(CArray<CSurfaceData*>& objects);
/// The same, asking `check` after each gate step (see OverlapGateCheck).
int BuildRunnerCavityOverlapMesh(CArray<CSurfaceData*>& objects, const OverlapGateCheck& check);

/// The face of `tree` (a face tree, CGtsDataTool::GetDataSurfaceBBTree) nearest to `point`
/// among those whose unit normal, recomputed and stored in the face, makes an angle below
/// 67.5 degrees (1.178097225) with `axis`; equal distances keep the earlier candidate. Null
/// when no candidate passes or the tree is null.
CTriangleData* FindClosestFacingFace(GNode* tree, const Vec3f& point, const Vec3f& axis);

/// Removes from `surface` (relations built) every face of `faces` (key = face) that belongs to
/// it, then rebuilds the surface's vectors from its face set. Nothing when either is null.
void RemoveFacesInSet(GHashTable* faces, CSurfaceData* surface);
