// The sewing of a runner route: the walk that takes each line's pipe and caps into
// RunnerSewingShape, and the route's assembly with its reopened cavity and bridges into one
// shell imported as new objects.
#include <BRepBuilderAPI_Sewing.hxx>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "pipes/internal/RouteSewing.h"
#include "runner/internal/RunnerCavity.h"
#include "trellis/Progress.h"

TopoDS_Shape RunnerSewingShape;

namespace runner_internal {
namespace {

constexpr int kImportedCode = -1;

// The cap at `side` of `line` when it exists and is not sewn yet; it is marked sewn.
void TakeCapIfDue(int line, int side, std::vector<SewPiece>& order) {
    VolumeLines& rec = VolumeLineTable[line];
    const bool has = side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed;
    bool& sewn = side == 0 ? rec.StartPieceSewn : rec.EndPieceSewn;
    if (!has || sewn) return;
    order.push_back({line, side == 0 ? SewPiece::kStartCap : SewPiece::kEndCap});
    sewn = true;
}

void Walk(int line, int slots, std::vector<SewPiece>& order);

// One side of `line`: its own cap, then per neighbour end (up to `slots` of them at a
// junction) that end's cap and the walk through its line. Returns the line to go on with
// without nesting (the one neighbour of the end side), or -1.
int WalkSide(int line, int side, int slots, std::vector<SewPiece>& order) {
    TakeCapIfDue(line, side, order);
    const int32_t* list = VolumeLineTable[line].NeighbourEnds[side];
    if (list[0] == -1) return -1;
    const int count = list[1] == -1 ? 1 : slots;
    for (int s = 0; s < count && s < kNeighbourEndSlots && list[s] != -1; ++s) {
        const int next = list[s] / 2;
        TakeCapIfDue(next, list[s] % 2, order);
        // A chain walked in its own direction is followed in a loop, not by nesting.
        if (side == 1 && count == 1) return next;
        Walk(next, kNeighbourEndSlots, order);
    }
    return -1;
}

void Walk(int line, int slots, std::vector<SewPiece>& order) {
    while (line >= 0 && !VolumeLineTable[line].SewVisited) {
        VolumeLineTable[line].SewVisited = true;
        order.push_back({line, SewPiece::kPipe});
        WalkSide(line, 0, slots, order);
        line = WalkSide(line, 1, slots, order);
        slots = kNeighbourEndSlots;
    }
}

void ClearRouteSewnFlags(int route) {
    for (VolumeLines& rec : VolumeLineTable)
        if (rec.RouteId == route) rec.SewVisited = rec.StartPieceSewn = rec.EndPieceSewn = false;
}

}  // namespace

std::vector<SewPiece> PlanRunnerSewing(int line, int firstLineSlots) {
    std::vector<SewPiece> order;
    Walk(line, firstLineSlots, order);
    return order;
}

const TopoDS_Shape& PieceShape(const SewPiece& piece) {
    const VolumeLines& rec = VolumeLineTable[piece.line];
    switch (piece.kind) {
        case SewPiece::kPipe:
            return rec.LoftShape;
        case SewPiece::kStartCap:
            return rec.EndSurfaces[0];
        default:
            return rec.EndSurfaces[1];
    }
}

TopoDS_Shape SewInOrder(const std::vector<TopoDS_Shape>& shapes, double tolerance) {
    BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True,
                                 Standard_False);
    for (const TopoDS_Shape& s : shapes) sewing.Add(s);
    sewing.Perform();
    return sewing.SewedShape();
}

int AssembleRunnerRoute(COCCGeometry& worker, CArray<CSurfaceData*>& objects, int route, int cavity,
                        const TopoDS_Compound& bridges, double h) {
    // 1.
    if (cavity == -1) return -1;
    const double t = h / 20.0;
    // 2.
    const TopoDS_Shape R = SewInOrder({ObjectShapeTable[cavity], bridges}, t);
    // 3. This request sews these lines afresh, whatever an earlier sewing left marked.
    ClearRouteSewnFlags(route);
    // 4. Every chain is kept: a line the walk from an earlier one did not reach starts a new
    // chain, and all of them go into the route shape.
    std::vector<TopoDS_Shape> parts{R};
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (VolumeLineTable[i].RouteId != route || VolumeLineTable[i].SewVisited) continue;
        const std::vector<SewPiece> order = PlanRunnerSewing(i, 2);
        RunnerSewingShape = PieceShape(order[0]);
        for (size_t k = 1; k < order.size(); ++k)
            RunnerSewingShape = SewInOrder({RunnerSewingShape, PieceShape(order[k])}, t);
        parts.push_back(RunnerSewingShape);
    }
    // 5.-6.
    const TopoDS_Shape routeShape = SewInOrder(parts, t);
    const int freeEdges = pipes_internal::CountFreeEdges(routeShape);
    if (freeEdges != 0)
        WriteLogToFCPFromView(CString::FromUtf8("Runner route " + std::to_string(route) +
                                                ": the rebuilt shell has " +
                                                std::to_string(freeEdges) + " free edges"));
    double bounds[6];
    CArray<int> none;
    worker.ImportShapeObjects(objects, routeShape, bounds[0], bounds[1], bounds[2], bounds[3],
                              bounds[4], bounds[5], kImportedCode, false, none, none, false);
    return freeEdges;
}

}  // namespace runner_internal

void COCCGeometry::SewVolumeLineShapes(int line, double tolerance) {
    using namespace runner_internal;
    for (const SewPiece& piece : PlanRunnerSewing(line, kNeighbourEndSlots))
        RunnerSewingShape = SewInOrder({RunnerSewingShape, PieceShape(piece)}, tolerance);
}
