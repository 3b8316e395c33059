// The gate steps that join a cut runner to its cavity: the runner's footprint on the gate patch,
// the junction stub lofted from the runner ring to that footprint, the split of the gate patch
// by two runner tubes, and the strips of triangles zipped between two boundary loops. Lengths
// in millimetres; one request at a time on the host's thread.
#pragma once

#include <glib.h>

#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <functional>
#include <vector>

#include "corvane/Vec3f.h"
#include "runner/internal/GateRecords.h"
#include "runner/internal/GateServices.h"

class CSurfaceData;
class CTriangleData;

namespace runner_internal {

/// \name Runner tubes and cut pieces (runner/RunnerFootprint.cpp)

/// A closed polygon wire through the first `count` points, each moved by `offset` (edge i joins
/// point i to point (i + 1) mod count). False, `wire` untouched, when count is out of range or
/// an edge or the wire cannot be made (two neighbours coincide).
bool MakeClosedPolygonWire(const std::vector<Vec3f>& points, int count, const Vec3f& offset,
                           TopoDS_Wire& wire);
/// The loft (not solid, not ruled, precision 1e-6) from `first` to `second`, passed through
/// SortAndSewFaces; a null shape when it is not done.
TopoDS_Shape LoftWires(const TopoDS_Wire& first, const TopoDS_Wire& second);
/// A straight tube along `axis` (unit): the loft from the first `count` ring points moved by
/// +halfLength x axis to the same moved by -halfLength x axis; a null shape on failure.
TopoDS_Shape LoftGateTube(const std::vector<Vec3f>& ring, int count, const Vec3f& axis,
                          double halfLength);
/// True when the shape holds at least one face.
bool ShapeHasFace(const TopoDS_Shape& shape);
/// The measure |(dx + 1)(dy + 1)(dz + 1)| of the group's bounding box (triangulations used),
/// by which the gate cuts tell their two groups apart; -1 for a null shape or a void box.
double GroupBoxMeasure(const TopoDS_Shape& group);

/// \name Runner footprint (runner/RunnerFootprint.cpp)

/// Traces where a straight tube through the first `*count` ring points (along the gate axis,
/// 2 |ring point 0 - P| either way; 50 R without ring points) meets `gatePatch`: the cut-out
/// piece is meshed (MeshShapeByEdgeLength, boundary pinned when the ring radius is below 0.1)
/// and its first boundary loop, resampled at the mesh's mean edge length with its corners
/// (135 degrees or sharper) and the vertices nearest the ring points kept, becomes
/// `footprint`: a closed polyline (last point joins the first) starting at ring point 0's
/// match and running in the ring's sense. `map[j]` is the footprint index matched to ring
/// point j (map[0] = 0). The ring points are moved onto the patch along the axis and then
/// onto their footprint points.
///
/// False, with `ringPoints` unchanged and `map` and `footprint` untouched: no ring points or
/// count below 3, a tube wire or loft not done, a cut that leaves either piece without a face,
/// no piece mesh or no boundary loop.
bool TraceRunnerFootprint(const TopoDS_Shape& gatePatch, std::vector<int>& map,
                          std::vector<Vec3f>& ringPoints, std::vector<Vec3f>& footprint,
                          GateNode* gate, int* count);
/// The same with the piece mesher given (tests feed it a chosen mesh).
using PieceMesherRun = std::function<CSurfaceData*(const TopoDS_Shape&, bool fixedBoundary)>;
bool TraceRunnerFootprint(const TopoDS_Shape& gatePatch, std::vector<int>& map,
                          std::vector<Vec3f>& ringPoints, std::vector<Vec3f>& footprint,
                          GateNode* gate, int* count, const PieceMesherRun& mesher);

/// \name Runner junction stub (runner/RunnerJunctionStub.cpp)

/// The side wall between the cut runner and the cavity: the runner ring (the first `*count`
/// nodes of `section` in SolidMeshUnderConstruction) lofted to a ring pushed past the runner's
/// footprint on `gatePatch` (TraceRunnerFootprint, which also moves `ringPoints` onto the
/// footprint), cut by the patch (its faces of one plane merged first), meshed by the CAD-surface
/// mesher at StubSize with every boundary edge kept as one segment, and cleaned of short edges
/// on its gate-side loop. Returns a new
/// surface without relations (the caller frees it with DeleteCsurfaceData) whose runner-side
/// boundary runs through the runner ring's nodes. Null when the footprint or the loft fails,
/// when the runner-side piece has no face (one log line naming the gate point, no message
/// box), or when the mesher gives nothing.
CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape& gatePatch, GateNode* gate,
                                     const SectionNodeList& section, std::vector<Vec3f>& ringPoints,
                                     int* count);
/// The same with the CAD-surface mesher run given.
CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape& gatePatch, GateNode* gate,
                                     const SectionNodeList& section, std::vector<Vec3f>& ringPoints,
                                     int* count, const CadMesherRun& mesher);
/// The stub's element size from the runner and the part around the gate: the larger of the
/// runner ring's mean edge (the runner's spacing around its section) and the mean edge of
/// `gatePatch`'s faces (the part's surface size there). 0 when both are empty.
double StubSize(const std::vector<Vec3f>& runnerRing, const TopoDS_Shape& gatePatch);
/// Steps after the loft: `stub` (the runner-side piece) sewn, meshed by `mesher` at `size` (one
/// size, every free boundary edge one segment) and cleaned on its gate-side loop. Null for a
/// null stub or gate, when the stub has no face (one log line naming the gate point; the mesher
/// is not run), or when the mesher gives nothing.
CSurfaceData* MeshRunnerJunctionStubPiece(TopoDS_Shape stub, const GateNode* gate, double size,
                                          const CadMesherRun& mesher);

/// Where ring point `ringPoint` is pushed past its footprint point `footprintPoint`:
/// ringPoint + f v, v = footprintPoint - ringPoint, with f = ((r / tan a) / |v| - 1) / 2 + 1
/// (a the angle between v and -axis; 2.0 as the raw factor when a <= 1e-6), at most 2.0 and
/// at least 1.1. `ringRadius` is r. False, `pushed` untouched, when |v| is zero.
bool PushedStubPoint(const Vec3f& ringPoint, const Vec3f& footprintPoint, const Vec3f& axis,
                     double ringRadius, Vec3f& pushed);

/// The runner-side piece of the loft from `runnerRing` to the ring pushed past `footprint`
/// (point k matched to footprint[map[k]]), cut by `gatePatch`. A null shape when neighbouring
/// ring or pushed points lie closer than min(0.001 x ring radius, 1e-5), fewer than two ring
/// points, a map entry outside the footprint, a zero push vector, an unfinished wire or loft,
/// or a cut that leaves either piece null.
TopoDS_Shape LoftRunnerJunctionStub(const TopoDS_Shape& gatePatch,
                                    const std::vector<Vec3f>& runnerRing,
                                    const std::vector<Vec3f>& footprint,
                                    const std::vector<int>& map, const GateNode* gate);

/// Collapses short edges (at most 0.3 x the loop's mean edge) of the surface's boundary loop
/// nearest the gate point, the straighter end of each going, for at most `passes` passes and
/// until a pass merges nothing. Null surface or gate: nothing. The surface's relations are
/// removed on return; a surface without a boundary loop is left as it was.
void CollapseShortEdgesOnGateLoop(CSurfaceData* surface, const GateNode* gate, int passes);

/// \name Gate patch split (runner/GatePatchSplit.cpp)

/// True when the centroid of the face's first three nodes lies within `*limit` of the line
/// through `point` along `direction` (need not be unit). False for a zero direction.
bool TriangleCentroidNearAxis(const Vec3f& point, const Vec3f& direction, CTriangleData* face,
                              const double* limit);

/// The sewing tolerance of the split pieces: min(0.1 x ring radius, 0.1).
double GatePieceSewingTolerance(double ringRadius);

/// Cuts `gatePatch` with a tube through ring A (the opening: the larger piece becomes `outer`)
/// and one through ring B (the smaller piece becomes `inner`), both along the gate axis; then
/// grows `gateFaces` over the gate's cavity faces (relations built) near the axis (3 R of the
/// axis segment, or centroid within 4 R), facing the gate normal (below 60 degrees) and not in
/// `excluded`, adds planar faces of the grown triangles to `outer`, and sews both pieces.
/// The cavity's face attach words are left 1 for the gate faces and -1 for the others.
/// False when a wire or loft is not done or a cut fails (`outer` may be written then; the gate
/// face set and attach words are untouched).
bool SplitGatePatchByRunnerLofts(int* count, GateNode* gate, const TopoDS_Shape& gatePatch,
                                 TopoDS_Shape& outer, TopoDS_Shape& inner,
                                 const std::vector<Vec3f>& ringB, const std::vector<Vec3f>& ringA,
                                 GHashTable* gateFaces, GHashTable* excluded);

/// \name Bridge strips (runner/BridgeStrips.cpp)

/// A new surface (the caller frees it with DeleteCsurfaceData; no relations) of the first
/// surface's triangles plus a strip zipped between the first surface's first boundary loop and
/// the second surface's loop nearest the gate point, guided by the matched point lists (point k
/// of `firstGuides` near the first loop matches point k of `secondGuides` near the second),
/// oriented consistently with its mean normal within 90 degrees of the gate axis. The first
/// surface is emptied (its faces and nodes freed); the second is only read. Null, the first
/// surface unchanged, when a surface has no boundary loop, a loop lacks a vertex, the second
/// guide list is shorter than the first, or the zip reaches 2 (nA + nB) triangles.
CSurfaceData* ZipBoundaryLoops(GateNode* gate, CSurfaceData* first, CSurfaceData* second,
                               const std::vector<Vec3f>& firstGuides,
                               const std::vector<Vec3f>& secondGuides);
/// The same with the first surface's loop nearest the gate point (smallest non-zero mean
/// distance); null also when no loop has a non-zero mean.
CSurfaceData* ZipNearestBoundaryLoops(GateNode* gate, CSurfaceData* first, CSurfaceData* second,
                                      const std::vector<Vec3f>& firstGuides,
                                      const std::vector<Vec3f>& secondGuides);

}  // namespace runner_internal
