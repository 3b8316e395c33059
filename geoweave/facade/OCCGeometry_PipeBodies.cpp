// COCCGeometry: the pipe-body request. Every route of the volume lines becomes one sewn shell of
// lofts and end pieces, written as a STEP body and registered as a CAD object not yet meshed.
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <string>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RouteObjects.h"
#include "facade/internal/VolumeLines.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/SetBackShortfall.h"
#include "trellis/Progress.h"

namespace {

void Log(const std::string& what) { WriteLogToFCPFromView(CString::FromUtf8(what)); }

// A line whose set-backs add up to more than its length, or -1: no pipe can be lofted between
// trim points that have crossed.
int OverlappingSetBackLine(int route) {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        if (VolumeLineTable[i].RouteId == route && pipes_internal::SetBacksOverlap(i)) return i;
    return -1;
}

// Every line is sewn afresh: a repeated request must not export the shells of an earlier one.
void ClearSewingMarks() {
    for (VolumeLines& rec : VolumeLineTable) {
        rec.SewVisited = rec.StartPieceSewn = rec.EndPieceSewn = false;
        rec.RouteShellIndex = -1;
    }
}

// The request in either form: the first finds neighbours and routes itself and builds each
// route's sections with the first stage forms; the second keeps an earlier pass's lists.
bool RunPipeBodyRequest(COCCGeometry& worker, CArray<CSurfaceData*>& objects, const CString& path,
                        double* extents[6], bool secondForm) {
    // 1. Nothing to build, or nowhere to write.
    if (VolumeLineEdgeMap.Extent() == 0) return false;
    const std::string folder = facade_internal::RouteFolderOf(path);
    if (folder.empty()) {
        Log("Pipe bodies: " + path.ToUtf8() + " names no folder for the STEP bodies");
        return false;
    }
    // 2. Neighbours and routes; every line sewn afresh.
    CPipeGeometryTool tool;
    if (!secondForm) {
        tool.FindVolumeLineNeighbours();
        tool.LabelVolumeLineRoutes();
    }
    GeometryProgressPercent = 0;
    ClearSewingMarks();
    // 3. The four stages of every route that can be built. The second form's section stage
    // has the same contract as the first, so both run the first.
    bool ok = true;
    std::vector<bool> built(static_cast<size_t>(std::max(VolumeLineRouteCount, 0)) + 1, false);
    for (int r = 1; r <= VolumeLineRouteCount; ++r) {
        const int overlapping = OverlappingSetBackLine(r);
        if (overlapping >= 0) {
            Log("Route " + std::to_string(r) + ": " +
                pipes_internal::SetBackShortfall(overlapping) + "; the route is not built");
            ok = false;
            continue;
        }
        Log("route " + std::to_string(r) + " of " + std::to_string(VolumeLineRouteCount) +
            ": ends and junctions, lofts, sewing");
        tool.BuildRouteSectionWires(r);
        tool.BuildRouteEndsAndJunctions(r);
        if (secondForm)
            tool.LoftRoutePipeSegments2(r);
        else
            tool.LoftRoutePipeSegments(r);
        // The sewing logs a shell left open with its free-edge count; it is exported all the same.
        tool.SewRouteFaces(r);
        built[r] = true;
    }
    // 4. One STEP body and one object per built route.
    for (int r = 1; r <= VolumeLineRouteCount && r < static_cast<int>(built.size()); ++r)
        if (built[r]) {
            bool cooling = true;
            const TopoDS_Compound compound = facade_internal::GatherRouteShells(r, false, cooling);
            if (!TopExp_Explorer(compound, TopAbs_FACE).More()) {
                Log("Route " + std::to_string(r) + ": its lines give no pipe surface");
                ok = false;
                continue;
            }
            if (!facade_internal::ExportRouteObject(worker, r, compound, cooling, folder, objects,
                                                    extents, true))
                ok = false;
        }
    return ok;
}

}  // namespace

bool COCCGeometry::BuildVolumeLinesToPiples(CArray<CSurfaceData*>& objects, CString path,
                                            double* xMax, double* xMin, double* yMax, double* yMin,
                                            double* zMax, double* zMin) {
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    return RunPipeBodyRequest(*this, objects, path, extents, false);
}

bool COCCGeometry::BuildVolumeLinesToPiples2(CArray<CSurfaceData*>& objects, CString path,
                                             double* xMax, double* xMin, double* yMax, double* yMin,
                                             double* zMax, double* zMin) {
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    return RunPipeBodyRequest(*this, objects, path, extents, true);
}
