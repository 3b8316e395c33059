// The working copies of the volume lines shared by the channel requests.
#include "facade/internal/WorkingLines.h"

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/HostMessages.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace facade_internal {

WorkingLineTables::WorkingLineTables() : edges_(VolumeLineEdgeMap) {}

WorkingLineTables::~WorkingLineTables() {
    WorkingVolumeLineTable.RemoveAll();
    ChannelNodeTable.RemoveAll();
    VolumeLineEdgeMap = edges_;
}

void CopyVolumeLinesToWorkingTable() {
    GeometryProgressPercent = 0;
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

void PrepareWorkingLines(PipeMeshBuilder& builder) {
    CopyVolumeLinesToWorkingTable();
    builder.BuildChannelNodes(true, false);
    builder.RefitAllLinesToNodes(std::vector<bool>(size_t(WorkingVolumeLineTable.GetSize())));
    builder.StraightenAlignedCurvedLines();
    builder.MergeCollinearStraightLines();
}

void LogRequestStopped(const char* request, const char* stage) {
    std::string what;
    try {
        throw;
    } catch (const Standard_Failure& e) {
        what = e.GetMessageString() ? e.GetMessageString() : "geometry error";
    } catch (const CException& e) {
        what = e.what();
    }
    WriteLogToFCPFromView(
        CString::FromUtf8(std::string(request) + " stopped in the " + stage + ": " + what));
}

void EndFacetorProgress() {
    if (FacetorProgressView != nullptr)
        SendMessageW(FacetorProgressView->GetSafeHwnd(), hostview::MSG_PROGRESS_END, 0, 0);
}

}  // namespace facade_internal
