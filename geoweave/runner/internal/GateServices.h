// Gate services of the runner-cavity overlap mesh: shapes rebuilt in a fixed face order and
// sewn, shapes meshed by the CAD-surface mesher at a size taken from their edges, points moved
// onto a shape along a gate's axis, gate surfaces remeshed with their boundary kept and the
// validity test of such a remesh. Lengths in millimetres.
#pragma once

#include <glib.h>

#include <TopoDS_Shape.hxx>
#include <functional>
#include <string>
#include <vector>

#include "corvane/Vec3f.h"
#include "runner/internal/GateRecords.h"
#include "trellis/LXPolishParameter.h"

class CSurfaceData;
class CTriangleData;
struct CadMesherInput;

namespace runner_internal {

/// A point of three doubles.
using GatePoint = Vec3f;
/// A run of the CAD-surface mesher (MeshShapesByCadMesher in production): a new surface the
/// caller owns, or null.
using CadMesherRun = std::function<CSurfaceData*(const TopoDS_Shape&, const CadMesherInput&)>;
/// A run of the surface optimiser (CLattixTools::RemeshCSurfaceData in production): a new
/// surface the caller owns, or null.
using SurfaceRemeshRun = std::function<CSurfaceData*(CSurfaceData*, CLXPolishParameter)>;

/// \name Log lines (runner/GateShapeServices.cpp)
/// Sends `what` followed by " (x, y, z)" of the gate point to the host's log.
void LogWithGatePoint(const std::string& what, const Vec3f& gatePoint);

/// \name Edge lengths (runner/GateShapeServices.cpp)
/// Folds the length (BRepGProp linear mass) of every non-null, non-degenerated edge occurrence
/// of `shape` into `shortest` (kept when smaller) and `longest` (kept when larger).
void FoldEdgeLengths(const TopoDS_Shape& shape, double& shortest, double& longest);

/// \name Sewing in a fixed face order (runner/GateShapeServices.cpp)
/// The sewing tolerance of `shape`: a hundredth of its shortest non-degenerated edge (every
/// edge occurrence of every face), at most 0.1; 0.1 without such an edge.
double FaceSewingTolerance(const TopoDS_Shape& shape);
/// The faces of `shape` (every occurrence) put into a compound in the space-point order of
/// their centres of mass (CSurfaceImplement::SortData's order, so the same faces always come
/// out alike) and sewn at FaceSewingTolerance. A lone face comes back as itself. A shape
/// without a face gives the empty compound, after the sewing service's message.
TopoDS_Shape SortAndSewFaces(const TopoDS_Shape& shape);

/// \name Meshing by edge length (runner/GateShapeServices.cpp)
/// A new surface (the caller frees it with DeleteCsurfaceData) of `shape` meshed at the length
/// of its longest non-degenerated edge, tags respected; with `fixedBoundary` each free
/// boundary edge (MapShapeEdgesByFace) is handed to the mesher pinned at its end points. The mesh
/// is sorted (SortData) and must pass IsSurfaceMeshValid at 50; otherwise it is deleted and a
/// second run removes edges shorter than 0.001 x min(shortest edge, 0.01), whose mesh must pass the
/// test at 100000 (whole, slivers allowed). Null when the mesher gives nothing or neither mesh
/// passes.
CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary);
/// The same with the mesher run given (tests watch the inputs of both attempts).
CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary,
                                    const CadMesherRun& mesher);

/// \name Projection along an axis (runner/GateShapeServices.cpp)
/// Moves each point onto `target` along the line through it in the gate's axis direction (unit):
/// to the crossing nearest the point, or where the line misses the shape, to the shape's point
/// nearest the line; the line is searched 200 x the gate's radius either side of the point, ties
/// go to the earlier solution. A point stays where it is when the line cannot be made (zero
/// radius or axis) or the distance computation fails or finds nothing. The gate is only read.
void ProjectPointsAlongGateAxis(const TopoDS_Shape& target, std::vector<GatePoint>& points,
                                const GateNode* gate);

/// \name Gate patches on the cavity (runner/GatePatches.cpp)
/// Nodes of a triangle closer than this coincide.
constexpr double kGateNodeCoincidence = 1e-5;
/// True when the triangle (its first three nodes) lies within `*radius` of the segment from
/// point + 200 r direction to point - 200 r direction, r = `*radius`; the triangle is measured
/// as its planar face, as the edge left when two nodes coincide (from the node outside the
/// pair to the next one), or as its first node when all coincide. False when the segment or
/// the face cannot be made or the distance computation fails.
bool TriangleNearAxis(const Vec3f& point, const Vec3f& direction, CTriangleData* face,
                      const double* radius);
/// A planar face on the triangle's first three nodes, stored in `shape`. False, `shape`
/// untouched, when two nodes coincide or an edge, the wire or the face cannot be made.
bool MakeFaceFromTriangle(CTriangleData* face, TopoDS_Shape& shape);
/// The gate patch: the cavity faces (gate->Cavity, relations built) connected to `seed` that
/// lie within 2 R of the gate axis, turn less than 60 degrees from the seed's normal and lie
/// within `distanceFactor` x R of the gate point or the axis line, plus every face cut off by
/// them into a region no larger than the patch. Sets gate->FaceNormal to the unit normal of
/// `seed`, and writes a compound of one planar face per patch triangle (degenerate ones
/// left out) into `compound`. Returns a new direct-hash set of the patch faces (key = value;
/// the caller destroys it), empty when the seed itself fails the tests. Null, `compound`
/// untouched and a log line "node gate is too close ~!!" with the gate point, when the patch
/// reaches a face of `forbidden` (null: none). Cavity attach words are this call's scratch and
/// stay set: 1 for faces the fill accepted, 2, 3, ... the labels of the other regions, -1
/// for faces never reached when the call ends early.
GHashTable* PlaceGatePatch(TopoDS_Shape& compound, GateNode* gate, CTriangleData* seed,
                           GHashTable* forbidden, double distanceFactor);

/// \name Gate ring fitting (runner/GateRings.cpp)
/// The gate point candidates from `gatePoint` to `centroid`: m + 1 points P + i (M - P) / m,
/// m = floor(2 |P - M| + 1).
std::vector<Vec3f> GateCandidates(const Vec3f& gatePoint, const Vec3f& centroid);
/// Places the gate so that three guide rings around the runner's cut section project along
/// its axis onto the gate patch. `section` is the cut section (outermost ring first, centre
/// last) of SolidMeshUnderConstruction's nodes, with rings of `ringCut` nodes; `gateShape` the
/// patch as kernel faces and `gateFaces` its triangles. Candidates run from the gate point to
/// the patch centroid (GateCandidates); the first whose test lines (along the axis from the
/// candidate to the section centre, 0.5 ring spacing outside the outer ring) all meet the
/// patch becomes the gate point; without one, the last. The ring radius then shrinks by 0.9
/// until the lines meet the patch. Writes GatePoint, Axis (unit, towards the section centre),
/// RingRadius and Moved (1 when the first candidate failed or the radius shrank), and fills
/// rings M (at the ring radius), A (1.5 spacings outside) and B (inside) with the last test's
/// points. False when a test's distance computation fails or finds nothing, when the radius
/// falls below 0.3 of its start (the gate as the last test left it), and, with a log line and
/// the gate untouched, for a section that is not rings of `ringCut` nodes around a centre of
/// the solid, a ring node on the centre, or a patch without area.
bool FitGateRings(const TopoDS_Shape& gateShape, std::vector<Vec3f>& ringA,
                  std::vector<Vec3f>& ringB, std::vector<Vec3f>& ringM,
                  const SectionNodeList& section, GateNode* gate, int& ringCut,
                  GHashTable* gateFaces);

/// \name Gate surface meshing (runner/GateRings.cpp)
/// A new surface (the caller frees it) of `shape` meshed by the CAD-surface mesher at the
/// length of its longest non-degenerated edge (0 when it has none), tags respected, each free
/// boundary edge (MapShapeEdgesByFace) pinned at its end points; null when the mesher gives
/// nothing.
CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape);
CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape, const CadMesherRun& mesher);

/// 1 when the surface (relations built) has no edge with three or more faces, no two faces
/// crossing and every face's quality value (CheckElementQuality) at most `qualityLimit` (a
/// value that does not compare, NaN, fails); otherwise 0. Refreshes the face set; the
/// intersection test rewrites the faces' attach words.
int IsSurfaceMeshValid(CSurfaceData* surface, double qualityLimit);

/// The gate surface remeshed by the surface optimiser at the length of its longest edge with
/// its boundary edges required. The input gets relations built and is sorted (SortData); its
/// edges' mark bytes are set on the boundary and cleared inside. A remesh is accepted only
/// when it passes IsSurfaceMeshValid at 100000 and its boundary vertices are the input's (same
/// count, each within 1e-9), since the pieces are later welded along those boundaries; a
/// first remesh that is not accepted is deleted and tried once more with bad input elements
/// removed. Returns the accepted remesh (the input is then deleted) or, with a log line when a
/// remesh was refused, the sorted input itself; null only for a null input.
CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface);
CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface, const SurfaceRemeshRun& remesh);

}  // namespace runner_internal
