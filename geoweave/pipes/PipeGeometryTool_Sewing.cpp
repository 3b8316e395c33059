// CPipeGeometryTool: the sewing of a route's lofts and end pieces into shells, walking the
// route's line graph depth-first.
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <string>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteSewing.h"
#include "pipes/internal/RouteShells.h"
#include "trellis/Progress.h"

using namespace network_internal;
using namespace pipes_internal;

CArray<TopoDS_Shape> RouteShellTable;
TopoDS_Shape RouteSewingShape;

namespace {

constexpr double kSewingTolerance = 0.1;

// Sews `shape` into the walk's accumulated shape.
void SewIntoWalk(const TopoDS_Shape& shape, double tolerance) {
    BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True,
                                 Standard_False);
    sewing.Add(RouteSewingShape);
    sewing.Add(shape);
    sewing.Perform();
    RouteSewingShape = sewing.SewedShape();
}

// The sewing leaves the closed flag unset on some shells whose every edge it shared by two
// faces; writers read the flag to tell a closed shell from an open one.
void FlagClosedShells(const TopoDS_Shape& shape) {
    for (TopExp_Explorer s(shape, TopAbs_SHELL); s.More(); s.Next()) {
        TopoDS_Shape shell = s.Current();
        shell.Closed(BRep_Tool::IsClosed(shell));
    }
}

// Takes the piece at `side` of `line` when it is ready and not yet sewn, and marks it.
void TakePieceOnce(int line, int side, std::vector<TopoDS_Shape>& order) {
    VolumeLines& rec = VolumeLineTable[line];
    bool& sewn = side == 0 ? rec.StartPieceSewn : rec.EndPieceSewn;
    const bool ready = side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed;
    if (!ready || sewn) return;
    order.push_back(rec.EndSurfaces[side]);
    sewn = true;
}

// A line entered by the walk: its loft, and the index of the shell the walk will append.
void EnterLine(int line, int shellIndex, std::vector<TopoDS_Shape>& order) {
    VolumeLines& rec = VolumeLineTable[line];
    order.push_back(rec.LoftShape);
    rec.RouteShellIndex = shellIndex;
    rec.SewVisited = true;
}

// One line of the walk with its place in its steps: per side, its own piece, then every
// neighbour end listed there. Following only the first two would leave a line of a node of
// four or more ends that every list names third or later to a shell of its own, and the
// route's body open.
struct WalkFrame {
    int line;
    int step;
};
constexpr int kStepsPerSide = 1 + kNeighbourEndSlots;

}  // namespace

int pipes_internal::CountFreeEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape uses;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            if (!uses.Contains(e.Current())) uses.Add(e.Current(), TopTools_ListOfShape());
            uses.ChangeFromKey(e.Current()).Append(f.Current());
        }
    int free = 0;
    for (int k = 1; k <= uses.Extent(); ++k)
        if (uses(k).Extent() == 1 && !BRep_Tool::Degenerated(TopoDS::Edge(uses.FindKey(k)))) ++free;
    return free;
}

namespace pipes_internal {

std::vector<TopoDS_Shape> PlanSewingWalk(int line, int shellIndex) {
    std::vector<TopoDS_Shape> order;
    EnterLine(line, shellIndex, order);
    // Frames resume where their line stopped to descend, as the recursive walk would.
    std::vector<WalkFrame> stack{{line, 0}};
    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        if (frame.step == 2 * kStepsPerSide) {
            stack.pop_back();
            continue;
        }
        const int current = frame.line, side = frame.step / kStepsPerSide,
                  slot = frame.step % kStepsPerSide - 1;
        ++frame.step;  // `frame` may dangle once a line is pushed
        if (slot < 0) {
            TakePieceOnce(current, side, order);
            continue;
        }
        const int32_t* list = VolumeLineTable[current].NeighbourEnds[side];
        const int end = list[slot];
        // A free end follows nothing; a joint follows each end it lists.
        if (end == -1 || list[0] == -1) continue;
        const int next = LineOfEnd(end);
        TakePieceOnce(next, SideOfEnd(end), order);
        if (VolumeLineTable[next].SewVisited) continue;
        EnterLine(next, shellIndex, order);
        stack.push_back({next, 0});
    }
    return order;
}

}  // namespace pipes_internal

void CPipeGeometryTool::SewRouteFacesFromLine(int line, double tolerance) {
    if (VolumeLineTable[line].SewVisited) return;
    for (const TopoDS_Shape& shape : PlanSewingWalk(line, RouteShellTable.GetSize()))
        SewIntoWalk(shape, tolerance);
}

int CPipeGeometryTool::SewRouteFaces(int route) {
    int freeEdges = 0;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (VolumeLineTable[i].RouteId != route || VolumeLineTable[i].SewVisited) continue;
        const std::vector<TopoDS_Shape> order = PlanSewingWalk(i, RouteShellTable.GetSize());
        // The first line's loft starts the walk; each further shape is one sewing step.
        RouteSewingShape = order[0];
        for (size_t k = 1; k < order.size(); ++k) SewIntoWalk(order[k], kSewingTolerance);
        FlagClosedShells(RouteSewingShape);
        RouteShellTable.Add(RouteSewingShape);
        freeEdges += CountFreeEdges(RouteSewingShape);
    }
    if (freeEdges != 0)
        WriteLogToFCPFromView(CString::FromUtf8("Route " + std::to_string(route) +
                                                " is not closed: " + std::to_string(freeEdges) +
                                                " free edges"));
    return freeEdges;
}
