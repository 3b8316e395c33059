// IGES_GUI: the pipe-body and pipe-surface requests, forwarded to the per-call worker; the
// facade owns the channel boxes and stops every error at its boundary.
#include <Standard_Failure.hxx>
#include <string>

#include "cad/internal/CadLoad.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"

namespace {

using RouteRequest = bool (COCCGeometry::*)(CArray<CSurfaceData*>&, CString, double*, double*,
                                            double*, double*, double*, double*);

bool RunRouteRequest(IGES_GUI& facade, const double channelBox[6], RouteRequest request,
                     const char* name, CArray<CSurfaceData*>& objects, const CString& path) {
    double box[6];
    for (int c = 0; c < 6; ++c) box[c] = channelBox[c];
    // Both channel boxes take what was exported, also when an error stops the request.
    const auto widen = [&] {
        cad_internal::WidenChannelBoxes(
            facade, cad_internal::ReadBox(box[1], box[0], box[3], box[2], box[5], box[4]));
    };
    std::string failure;
    try {
        COCCGeometry worker;
        const bool ok =
            (worker.*request)(objects, path, &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
        widen();
        return ok;
    } catch (const Standard_Failure& e) {
        failure = e.GetMessageString() ? e.GetMessageString() : "geometry error";
    } catch (const CException& e) {
        failure = e.what();
    }
    widen();
    WriteLogToFCPFromView(CString::FromUtf8(std::string(name) + " stopped: " + failure));
    return false;
}

}  // namespace

bool IGES_GUI::BuildVolumeLinesToPiples(CArray<CSurfaceData*>& objects, CString path) {
    return RunRouteRequest(*this, m_BoxChannel, &COCCGeometry::BuildVolumeLinesToPiples,
                           "Pipe bodies", objects, path);
}

bool IGES_GUI::BuildVolumeLinesToPiples_Vexel(CArray<CSurfaceData*>& objects, CString path) {
    return RunRouteRequest(*this, m_BoxChannel, &COCCGeometry::BuildVolumeLinesToPiples_Vexel,
                           "Pipe surfaces", objects, path);
}
