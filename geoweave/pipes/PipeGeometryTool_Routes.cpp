// CPipeGeometryTool: route numbers of the volume lines, and the labelling that empties the
// lines afterwards.
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteLabelling.h"

using namespace network_internal;

namespace {

// Only the first slots of each list join lines into a route.
constexpr int kRouteSlots = 9;

}  // namespace

void CPipeGeometryTool::LabelVolumeLineRoutes() {
    VolumeLineRouteCount = 1;
    for (VolumeLines& rec : VolumeLineTable) rec.RouteId = -1;
    int route = 1;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (VolumeLineTable[i].RouteId != -1) continue;
        PropagateRouteId(i, route);
        ++route;
    }
    VolumeLineRouteCount = route - 1;
}

void CPipeGeometryTool::PropagateRouteId(int line, int route) {
    // Depth-first with an explicit stack, neighbours pushed in reverse so that lines are
    // labelled in the order a recursion would reach them.
    std::vector<int> stack{line};
    while (!stack.empty()) {
        const int current = stack.back();
        stack.pop_back();
        VolumeLines& rec = VolumeLineTable[current];
        if (rec.RouteId != -1) continue;
        rec.RouteId = route;
        for (int side = 1; side >= 0; --side)
            for (int slot = kRouteSlots - 1; slot >= 0; --slot) {
                const int end = rec.NeighbourEnds[side][slot];
                if (end != -1 && VolumeLineTable[LineOfEnd(end)].RouteId == -1)
                    stack.push_back(LineOfEnd(end));
            }
    }
}

int LabelRoutesThenClearLines(void** handle) {
    CPipeGeometryTool tool;
    tool.FindVolumeLineNeighbours();
    tool.LabelVolumeLineRoutes();
    if (VolumeLineTable.GetSize() > 0) {
        // The edges go with the records: a table emptied alone would pair the next lines
        // with the old edges.
        VolumeLineTable.RemoveAll();
        VolumeLineEdgeMap.Clear();
    }
    if (handle) *handle = nullptr;
    return 0;
}
