// Line refit: every working line rebuilt to begin and end exactly at its nodes' positions.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <optional>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"

using namespace network_internal;

namespace {

// The refitted edge of `line`: a straight segment between its node positions, or a curve
// interpolated through them and samples of the old curve. Each sample is moved by its share of
// both ends' moves (linear in arc length), so a curve whose ends did not move keeps its shape and
// a moved end bends the whole curve a little rather than its last millimetres: samples kept
// clear of the ends instead leave a gap that the interpolation fills with a wiggle tighter than
// the pipe. Empty when the interpolation fails.
std::optional<TopoDS_Edge> RefittedEdge(int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const Vec3f& p1 = ChannelNodeTable[rec.EndNodeIndex[0]].Position;
    const Vec3f& p2 = ChannelNodeTable[rec.EndNodeIndex[1]].Position;
    if (rec.LineType == 0) return StraightEdgeBetween(p1, p2);
    const TopoDS_Edge old = LineEdge(line);
    const int n = std::max(20, static_cast<int>(EdgeLengthOf(old)));
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    const gp_Vec move1(curve->Value(first), ToPnt(p1)), move2(curve->Value(last), ToPnt(p2));
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n);
    points->SetValue(1, ToPnt(p1));
    points->SetValue(n, ToPnt(p2));
    for (int k = 2; k <= n - 1; ++k) {
        const double t = static_cast<double>(k - 1) / (n - 1);
        const gp_Pnt onOld = curve->Value(ParameterAtLength(curve, first, last, t * length));
        points->SetValue(k, onOld.Translated(move1 * (1 - t) + move2 * t));
    }
    try {
        GeomAPI_Interpolate interpolate(points, false, 1e-5);
        interpolate.Perform();
        if (!interpolate.IsDone()) return std::nullopt;
        return BRepBuilderAPI_MakeEdge(interpolate.Curve()).Edge();
    } catch (const Standard_Failure&) {
        return std::nullopt;  // coincident interpolation points
    }
}

}  // namespace

bool PipeMeshBuilder::RefitAllLinesToNodes(const std::vector<bool>& dropLines) {
    const int count = WorkingVolumeLineTable.GetSize();
    if (static_cast<int>(dropLines.size()) != count) return false;
    LineTables tables;
    for (int i = 0; i < count; ++i) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
        if (rec.LineKind == 2) {
            // Heating-element lines are carried over as they are, once per edge.
            const TopoDS_Edge edge = LineEdge(i);
            if (!tables.edges.Contains(edge)) tables.Add(rec, edge);
            continue;
        }
        if (dropLines[static_cast<size_t>(i)]) continue;
        const std::optional<TopoDS_Edge> edge = RefittedEdge(i);
        if (!edge) return false;
        VolumeLines_Vexel refitted(rec);
        SetPointsFromEdge(refitted, *edge);
        tables.Add(refitted, *edge);
    }
    ReplaceWorkingTables(tables);
    return true;
}

bool PipeMeshBuilder::RefitLineToNodes(const int& encodedEnd) {
    const int line = LineOfEnd(encodedEnd);
    const std::optional<TopoDS_Edge> edge = RefittedEdge(line);
    if (!edge) return false;
    VolumeLineEdgeMap.Substitute(line + 1, *edge);
    SetPointsFromEdge(WorkingVolumeLineTable[line], *edge);
    return true;
}
