// Gate services of the runner-cavity overlap mesh: shapes rebuilt in a fixed face order and
// sewn, shapes meshed by the CAD-surface mesher at a size taken from their edges, points moved
// onto a shape along a gate's axis, gate surfaces remeshed with their boundary kept and the
// validity test of such a remesh. Lengths in millimetres.
#pragma once

#include <TopoDS_Shape.hxx>
#include <array>
#include <functional>
#include <vector>

#include "trellis/LXPolishParameter.h"

class CSurfaceData;
struct CadMesherInput;

namespace runner_internal {

/// A point of three doubles.
using GatePoint = std::array<double, 3>;
/// A run of the CAD-surface mesher (MeshShapesByCadMesher in production): a new surface the
/// caller owns, or null.
using CadMesherRun = std::function<CSurfaceData*(const TopoDS_Shape&, const CadMesherInput&)>;
/// A run of the surface optimiser (CLattixTools::RemeshCSurfaceData in production): a new
/// surface the caller owns, or null.
using SurfaceRemeshRun = std::function<CSurfaceData*(CSurfaceData*, CLXPolishParameter)>;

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
/// boundary edge is one mesh edge between its end points. The mesh is sorted (SortData) and
/// must pass IsSurfaceMeshValid at 50; otherwise it is deleted and a second run removes edges
/// shorter than 0.001 x min(shortest edge, 0.01), whose mesh must pass the same test. Null
/// when the mesher gives nothing or neither mesh passes.
CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary);
/// The same with the mesher run given (tests watch the inputs of both attempts).
CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary,
                                    const CadMesherRun& mesher);

/// \name Projection along an axis (runner/GateShapeServices.cpp)
/// Moves each point onto `target` along the line through it in direction `axis` (unit): to
/// the crossing nearest the point, or where the line misses the shape, to the shape's point
/// nearest the line; the line is searched 200 x `radius` either side of the point, ties go to
/// the earlier solution. A point stays where it is when the line cannot be made (zero
/// `radius` or `axis`) or the distance computation fails or finds nothing.
void ProjectPointsAlongAxis(const TopoDS_Shape& target, std::vector<GatePoint>& points,
                            const GatePoint& axis, double radius);

/// \name Gate surface meshing (runner/GateRings.cpp)
/// A new surface (the caller frees it) of `shape` meshed by the CAD-surface mesher at the
/// length of its longest non-degenerated edge (0 when it has none), tags respected, each free
/// boundary edge one mesh edge between its end points; null when the mesher gives nothing.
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
