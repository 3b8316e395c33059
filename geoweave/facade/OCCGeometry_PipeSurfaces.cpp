// COCCGeometry: the pipe-surface request. As the pipe-body request, but on working copies of
// the lines cleaned up on the channel graph; the volume lines and their edge map end as they
// began, and no file is written.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RouteObjects.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/HostMessages.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace {

// Puts the edge map back and empties the working tables, whatever stopped the request.
class RequestTables {
public:
    RequestTables() : edges_(VolumeLineEdgeMap) {}
    ~RequestTables() {
        WorkingVolumeLineTable.RemoveAll();
        ChannelNodeTable.RemoveAll();
        VolumeLineEdgeMap = edges_;
    }
    RequestTables(const RequestTables&) = delete;
    RequestTables& operator=(const RequestTables&) = delete;

private:
    const TopTools_IndexedMapOfShape edges_;
};

// One working copy per line, its end points taken from its edge's curve.
void MakeWorkingCopies() {
    WorkingVolumeLineTable.RemoveAll();
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        VolumeLines_Vexel copy;
        copy.AssignFromVolumeLines(VolumeLineTable[i]);
        if (i + 1 <= VolumeLineEdgeMap.Extent()) {
            double first = 0.0, last = 0.0;
            const Handle(Geom_Curve) curve =
                BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)), first, last);
            if (!curve.IsNull()) {
                const gp_Pnt a = curve->Value(first), b = curve->Value(last);
                copy.StartPoint = Vec3f(a.X(), a.Y(), a.Z());
                copy.EndPoint = Vec3f(b.X(), b.Y(), b.Z());
            }
        }
        WorkingVolumeLineTable.Add(copy);
    }
}

}  // namespace

bool COCCGeometry::BuildVolumeLinesToPiples_Vexel(CArray<CSurfaceData*>& objects, CString path,
                                                  double* xMax, double* xMin, double* yMax,
                                                  double* yMin, double* zMax, double* zMin) {
    if (VolumeLineEdgeMap.Extent() == 0) return false;
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    const std::string folder = facade_internal::RouteFolderOf(path);
    RequestTables tables;
    const char* stage = "working copies";
    try {
        GeometryProgressPercent = 0;
        MakeWorkingCopies();
        stage = "channel graph clean-up";
        PipeMeshBuilder builder;
        builder.BuildChannelNodes(true, false);
        builder.RefitAllLinesToNodes(std::vector<bool>(size_t(WorkingVolumeLineTable.GetSize())));
        builder.StraightenAlignedCurvedLines();
        builder.MergeCollinearStraightLines();
        if (builder.CheckCurvedPipeCurvature()) {
            if (FacetorProgressView != nullptr)
                SendMessageW(FacetorProgressView->GetSafeHwnd(), hostview::MSG_PROGRESS_END, 0, 0);
            return false;
        }
        builder.CollapseShortLines(true);
        builder.CollapseShortLines(false);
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
            const TopoDS_Shape reversed =
                facade_internal::GatherRouteShells(r, true, cooling).Reversed();
            facade_internal::ExportRouteObject(*this, r, reversed, cooling, folder, objects,
                                               extents, false);
        }
        return true;
    } catch (const Standard_Failure& e) {
        WriteLogToFCPFromView(
            CString::FromUtf8(std::string("Pipe surfaces stopped in the ") + stage + ": " +
                              (e.GetMessageString() ? e.GetMessageString() : "geometry error")));
    } catch (const CException& e) {
        WriteLogToFCPFromView(CString::FromUtf8(std::string("Pipe surfaces stopped in the ") +
                                                stage + ": " + e.what()));
    }
    return false;
}
