// COCCGeometry: the centre lines of the volume lines exported as one STEP file for the host.
#include <STEPControl_Writer.hxx>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/CADFileExchange.h"

namespace {

// The second exchange folder, beside the first inside the process's private root; empty when
// there is no root.
CString RunnerExportFolder() {
    const CString first = CCADFileExchange::ExchangeFolderPath(CCADFileExchange::kExchangeDrive);
    return first.IsEmpty() ? first : first + L"2";
}

// Makes `folder` afresh: created, or emptied, removed and created once more.
bool MakeFolderAfresh(const CString& folder) {
    const std::string native = folder.ToUtf8();
    if (::mkdir(native.c_str(), 0700) == 0) return true;
    COCCGeometry().DeleteFolderContents(folder);
    ::rmdir(native.c_str());
    return ::mkdir(native.c_str(), 0700) == 0;
}

}  // namespace

bool COCCGeometry::SaveSTEP_ForVolumeRunner(CString& path) {
    if (VolumeLineEdgeMap.Extent() == 0) return false;
    STEPControl_Writer writer;
    for (int k = 1; k <= VolumeLineEdgeMap.Extent(); ++k) {
        if (writer.Transfer(VolumeLineEdgeMap(k), STEPControl_GeometricCurveSet, true) !=
            IFSelect_RetDone)
            return false;
    }
    const CString folder = RunnerExportFolder();
    if (folder.IsEmpty() || !MakeFolderAfresh(folder)) return false;
    const CString file = folder + L"/VolumeRunner.step";
    // A file that was not written is not handed to the host, and the lines stay.
    if (writer.Write(file.ToUtf8().c_str()) != IFSelect_RetDone) return false;
    path = file;
    FreeEdgeMap.Clear();
    FreeEdgePropertyFlags.RemoveAll();
    FreeEdgePropertyFlags.FreeExtra();
    ClearVolumeLinesData(false);
    return true;
}
