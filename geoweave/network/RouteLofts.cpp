// Route lofts and sewing: the pipe wall of every line of a route, and one shell per route sewn
// from the walls and the surfaces that close their ends.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"
#include "pipes/internal/RouteSewing.h"
#include "pipes/internal/RouteShells.h"

using namespace network_internal;

namespace {

// Circles per loft piece of a curved line; neighbouring pieces share one.
constexpr int kCirclesPerPiece = 10;
// Beyond this angle a sampled tangent is taken as reversed.
constexpr double kReversedTangent = 1.5707963;
constexpr double kSewingTolerance = 0.1;

// The wall of a straight line: the loft from its end trim wire to its start trim wire. A loft
// that is not made raises Open CASCADE's not-done error.
TopoDS_Shape StraightWall(const VolumeLines_Vexel& rec) {
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    loft.AddWire(TopoDS::Wire(rec.TrimSectionWires[1]));
    loft.AddWire(TopoDS::Wire(rec.TrimSectionWires[0]));
    loft.Build();
    return loft.Shape();
}

// One piece through `circles[from]` to `circles[from + 9]`, added last to first: smoothed,
// else plain; a null shape when neither is made.
TopoDS_Shape LoftPiece(const std::vector<TopoDS_Wire>& circles, int from) {
    try {
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
        for (int k = from + kCirclesPerPiece - 1; k >= from; --k) loft.AddWire(circles[k]);
        loft.SetSmoothing(Standard_True);
        loft.Build();
        if (!loft.IsDone()) {
            loft.SetSmoothing(Standard_False);
            loft.Build();
        }
        if (loft.IsDone()) return loft.Shape();
    } catch (const Standard_Failure&) {
        // Treated as a piece not made; the caller logs it.
    }
    return TopoDS_Shape();
}

// The wall of a curved line: n circles (one more than a multiple of 9, at least 10) about
// half the larger size apart between its trim parameters, lofted ten at a time and sewn.
TopoDS_Shape CurvedWall(int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const double largest = std::max(rec.SectionSize[0], rec.SectionSize[1]);
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const int n = CurvedWallCircleCount(EdgeLengthOf(LineEdge(line)), largest);
    const double u0 = rec.EndTrimmed[0] ? rec.TrimParameters[0] : first;
    const double u1 = rec.EndTrimmed[1] ? rec.TrimParameters[1] : last;
    const double du = (u1 - u0) / (n - 1);
    const double dr = (rec.SectionSize[1] - rec.SectionSize[0]) / (n - 1);
    std::vector<TopoDS_Wire> circles(n);
    gp_Vec previous;
    for (int k = 0; k < n; ++k) {
        gp_Pnt p;
        gp_Vec v;
        curve->D1(u0 + k * du, p, v);
        if (k > 0 && v.Angle(previous) > kReversedTangent) v.Reverse();
        previous = v;
        const gp_Circ circle(gp_Ax2(p, gp_Dir(v)), rec.SectionSize[0] + k * dr);
        circles[k] = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    }
    TopoDS_Shape wall;
    for (int piece = 0; piece < (n - 1) / 9; ++piece) {
        const TopoDS_Shape shape = LoftPiece(circles, 9 * piece);
        if (shape.IsNull()) {
            LogPipeSurface("Line " + std::to_string(line) + ": loft piece " +
                           std::to_string(piece) + " was not made; its wall has a gap");
            continue;
        }
        if (wall.IsNull()) {
            wall = shape;
            continue;
        }
        BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True,
                                     Standard_False);
        sewing.Add(wall);
        sewing.Add(shape);
        sewing.Perform();
        wall = sewing.SewedShape();
    }
    return wall;
}

// The two shapes sewn with the route tolerance.
TopoDS_Shape Sew(const std::vector<TopoDS_Shape>& shapes) {
    BRepBuilderAPI_Sewing sewing(kSewingTolerance, Standard_True, Standard_True, Standard_True,
                                 Standard_False);
    for (const TopoDS_Shape& s : shapes) sewing.Add(s);
    sewing.Perform();
    return sewing.SewedShape();
}

}  // namespace

void PipeMeshBuilder::LoftRoutePipeSegments(int route) {
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable)
        if (rec.RouteId == route) rec.LoftBuilt = false;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
        if (rec.RouteId != route || rec.LoftBuilt || rec.TrimSectionWires[0].IsNull() ||
            rec.TrimSectionWires[1].IsNull())
            continue;
        if (rec.LineType != 0 && rec.SectionSize[0] == 0.0 && rec.SectionSize[1] == 0.0) {
            // No circle spacing follows from two zero sizes.
            LogPipeSurface("Line " + std::to_string(i) + " has no section size and no wall");
            continue;
        }
        rec.LoftShape = rec.LineType == 0 ? StraightWall(rec) : CurvedWall(i);
        TriangulateShapeFaces(rec.LoftShape);
        rec.LoftBuilt = true;
    }
}

int PipeMeshBuilder::SewRouteFaces(int route) {
    // 1.-2. One shell per line: its wall and the surfaces closing its ends.
    std::vector<TopoDS_Shape> lineShells;
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable) {
        if (rec.RouteId != route) continue;
        rec.RouteShellIndex = RouteShellTable.GetSize();
        std::vector<TopoDS_Shape> parts;
        for (const TopoDS_Shape& s : {rec.LoftShape, rec.EndSurfaces[0], rec.EndSurfaces[1]})
            if (!s.IsNull()) parts.push_back(s);
        if (!parts.empty()) lineShells.push_back(Sew(parts));
    }
    // 3.-4. The line shells sewn one by one onto the route's shell.
    TopoDS_Shape shell = lineShells.empty() ? TopoDS_Shape() : lineShells[0];
    for (size_t k = 1; k < lineShells.size(); ++k) shell = Sew({shell, lineShells[k]});
    RouteShellTable.Add(shell);
    const int freeEdges = shell.IsNull() ? 0 : pipes_internal::CountFreeEdges(shell);
    if (freeEdges != 0)
        LogPipeSurface("Route " + std::to_string(route) +
                       " is not closed: " + std::to_string(freeEdges) + " free edges");
    return freeEdges;
}
