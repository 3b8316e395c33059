// Shape preparation: a shape's faces rebuilt with their edges split at required points and
// sewn again, the face correspondence between the input and the sewn shape, and the
// renumbering of face records. The legacy meshing and the restrict-point edge splitting share
// it, each with its own record selection and edge splitter.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <vector>

class COCCGeometry;

namespace legacy_internal {

/// Which records split a shape's edges, and how the pieces are built.
struct EdgeSplitSelection {
    /// Kind-1 required points of FacetorRestrictPtTable whose ObjectIndex is this split.
    int Owner = -1;
    /// The object whose point size assignments split too; -1 for none.
    int SizeObject = -1;
    /// Handed to the edge splitter as its index argument.
    int SplitterIndex = -1;
    /// Pieces built on the face's surface from the p-curve (COCCGeometry::BuildEdgeFromPCurve)
    /// rather than as copies with new vertices (COCCGeometry::RebuildEdgeWithNewVertices).
    bool FromPCurve = false;
    /// One progress step per percent of the faces.
    bool Progress = false;
    /// Names the operation in log lines.
    const char* LogName = "Shape preparation";
};

/// The faces of `shape` (face numbers their 1-based explorer positions, edge numbers running
/// over a face's wires) with every edge holding selected points cut there, the cut wires
/// chained in the face's parameter plane (a wire left disconnected is rebuilt from both ends
/// by RebuildSplitWire, or kept as it was), faces sewn with `tolerance` (non-manifold off).
/// A piece the splitter cannot build, and an edge that yields none, are left out (logged).
TopoDS_Shape SewShapeWithSplitEdges(COCCGeometry& worker, const TopoDS_Shape& shape,
                                    double tolerance, const EdgeSplitSelection& selection);
/// `wire` of face `faceNumber` rebuilt from the pieces of all its edges (required points
/// only), chained from both ends (`split` and `rebuilt` set), or `wire` itself when nothing
/// splits or the chain does not close. `edgeNumber` advances by the wire's edge count.
TopoDS_Wire RebuildSplitWire(COCCGeometry& worker, const TopoDS_Face& face, const TopoDS_Wire& wire,
                             const EdgeSplitSelection& selection, int faceNumber, int wireNumber,
                             int& edgeNumber, bool& split, bool& rebuilt);

/// Entry k - 1: 1 + the explorer position of the face of `sewn` whose centre of mass is nearest
/// to that of face k of `input` (0 when `sewn` has no face).
std::vector<int> MatchSewnFaces(const TopoDS_Shape& input, const TopoDS_Shape& sewn);
/// Gives every kind-2 required point of owner `owner` on face k the face match[k - 1], each
/// record at most once.
void RenumberInsidePoints(const std::vector<int>& match, int owner);

/// Fills LegacyFaceIdTable (entry k - 1: MatchSewnFaces) and renumbers, each record at most
/// once, the face numbers of the kind-2 required points of CAD shape `shapeIndex` and of the
/// face and point size assignments of object `objectIndex`.
void RenumberLegacyFaceRecords(const TopoDS_Shape& input, const TopoDS_Shape& sewn, int shapeIndex,
                               int objectIndex);

}  // namespace legacy_internal
