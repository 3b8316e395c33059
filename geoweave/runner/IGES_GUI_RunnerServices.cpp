// IGES_GUI: the runner services for the host, forwarded to the per-call worker. Failures of the
// kernel and the class library stop at this boundary with a log line; the workers compute
// before they write, so a stopped call has changed nothing, except where a method says what
// it leaves instead.
#include <Standard_Failure.hxx>
#include <string>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/Exceptions.h"
#include "trellis/Progress.h"

namespace {

// Runs `call` on a fresh worker; false, with a log line naming `name`, when it throws.
template <typename Call>
bool RunWorker(const char* name, Call call) {
    std::string failure;
    try {
        COCCGeometry worker;
        call(worker);
        return true;
    } catch (const Standard_Failure& e) {
        failure = e.GetMessageString() ? e.GetMessageString() : "geometry error";
    } catch (const CException& e) {
        failure = e.what();
    }
    WriteLogToFCPFromView(CString::FromUtf8(std::string(name) + " stopped: " + failure));
    return false;
}

}  // namespace

void IGES_GUI::ChangeRunnerLength(double ratio) {
    RunWorker("Runner length change", [ratio](COCCGeometry& w) { w.ChangeRunnerLength(ratio); });
}

void IGES_GUI::GetSurfaceTriangleData(int& count, CArray<double, double&>& xs,
                                      CArray<double, double&>& ys, CArray<double, double&>& zs) {
    RunWorker("Legacy triangle export",
              [&](COCCGeometry& w) { w.GetSurfaceTriangleData(count, xs, ys, zs); });
}

bool IGES_GUI::ReMeshByFacetor(CArray<CSurfaceData*>& objects, int index, double unused,
                               double globalSize) {
    bool written = false;
    RunWorker("Test remesh", [&](COCCGeometry& w) {
        written = w.ReMeshByFacetor(objects, index, unused, globalSize);
    });
    return written;
}

void IGES_GUI::CalcualteRunnerCavityBoolenProfile() {
    // The worker writes the table as it goes: a stopped run must not leave half a profile.
    if (!RunWorker("Runner-cavity profile",
                   [](COCCGeometry& w) { w.CalcualteRunnerCavityBoolenProfile(); }))
        FacetorRestrictPtTable.RemoveAll();
}

void IGES_GUI::ConnectRunner_Zask(CArray<CSurfaceData*>& objects, CString name) {
    double* box = m_BoxChannel;
    const bool debugFiles = m_RunnerDebugFiles;
    RunWorker("Runner connection", [&](COCCGeometry& w) {
        w.ConnectRunnerToPartMesh(objects, name, &box[0], &box[1], &box[2], &box[3], &box[4],
                                  &box[5], debugFiles);
    });
}
