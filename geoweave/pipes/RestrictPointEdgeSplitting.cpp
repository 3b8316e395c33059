// Restrict-point edge splitting: a shape's edges carry the edge required points of one side as
// vertices, the faces are sewn again and the side's face required points follow the sewn
// faces. The shape preparation of the legacy meshing does the work with this selection.
#include <TopoDS_Shape.hxx>

#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyShapePreparation.h"

namespace {

// Required points of side `side`, no size assignments, pieces built from the p-curves.
legacy_internal::EdgeSplitSelection SideSelection(int side) {
    legacy_internal::EdgeSplitSelection selection;
    selection.Owner = side;
    selection.SizeObject = -1;
    selection.SplitterIndex = side;
    selection.FromPCurve = true;
    selection.Progress = false;
    selection.LogName = "Restrict-point edge splitting";
    return selection;
}

}  // namespace

void COCCGeometry::SplitShapeEdgesAtRestrictPoints(TopoDS_Shape& result, const TopoDS_Shape& input,
                                                   int side, double tolerance) {
    result.Nullify();
    result = legacy_internal::SewShapeWithSplitEdges(*this, input, tolerance, SideSelection(side));
    legacy_internal::RenumberInsidePoints(legacy_internal::MatchSewnFaces(input, result), side);
}

TopoDS_Wire COCCGeometry::RebuildWireAtRestrictPoints(TopoDS_Wire& result, int side,
                                                      const TopoDS_Face& face,
                                                      const TopoDS_Wire& wire, int faceNumber,
                                                      int wireNumber, int& edgeCounter, bool& split,
                                                      bool& done) {
    result = legacy_internal::RebuildSplitWire(*this, face, wire, SideSelection(side), faceNumber,
                                               wireNumber, edgeCounter, split, done);
    return result;
}
