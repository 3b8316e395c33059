// COCCGeometry: the pipe-surface request. As the pipe-body request, but on working copies of
// the lines cleaned up on the channel graph; the volume lines and their edge map end as they
// began, and no file is written.
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RouteObjects.h"
#include "facade/internal/VolumeLines.h"
#include "facade/internal/WorkingLines.h"

// Cleans up working copies of the lines, then makes the surfaces of every route and only
// afterwards registers the objects. An exception while the surfaces are made therefore leaves no
// route registered. An empty edge map or a refused curvature ends the request with false.
bool COCCGeometry::BuildVolumeLinesToPiples_Vexel(CArray<CSurfaceData*>& objects, CString path,
                                                  double* xMax, double* xMin, double* yMax,
                                                  double* yMin, double* zMax, double* zMin) {
    if (VolumeLineEdgeMap.Extent() == 0) return false;
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    const std::string folder = facade_internal::RouteFolderOf(path);
    // Declared outside the try block, so the working tables outlive the builder and last through
    // the handler.
    facade_internal::WorkingLineTables tables;
    // Names the current phase for the handler's log line, so it has to be updated whenever a new
    // phase begins.
    const char* stage = "channel graph clean-up";
    try {
        PipeMeshBuilder builder;
        facade_internal::PrepareWorkingLines(builder);
        if (builder.CheckCurvedPipeCurvature()) {
            facade_internal::EndFacetorProgress();
            return false;
        }
        builder.CollapseShortLines(true);
        builder.CollapseShortLines(false);
        // The nodes are built after both collapse passes, since those change the lines the graph
        // is made from.
        builder.BuildChannelNodes(true, false);
        builder.LabelLineRoutes();
        stage = "route surfaces";
        for (int r = 1; r <= VolumeLineRouteCount; ++r) {
            builder.BuildRouteSectionWires(r);
            builder.BuildRouteEndsAndJunctions(r);
            builder.LoftRoutePipeSegments(r);
            builder.SewRouteFaces(r);
        }
        stage = "route objects";
        for (int r = 1; r <= VolumeLineRouteCount; ++r) {
            bool cooling = true;
            // Reversing flips the orientation of the gathered shells, not their geometry.
            const TopoDS_Shape reversed =
                facade_internal::GatherRouteShells(r, true, cooling).Reversed();
            facade_internal::ExportRouteObject(*this, r, reversed, cooling, folder, objects,
                                               extents, false);
        }
        return true;
    } catch (...) {
        facade_internal::LogRequestStopped("Pipe surfaces", stage);
    }
    return false;
}
