// IGES_GUI: CAD export entry points, forwarded to the per-call worker.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

void IGES_GUI::SavePG2(CString name) {
    COCCGeometry worker;
    worker.SavePG2(name);
}

void IGES_GUI::SaveSTEP(CString) {}

bool IGES_GUI::SaveSTEP_ForVolumeRunner(CString& path) {
    COCCGeometry worker;
    return worker.SaveSTEP_ForVolumeRunner(path);
}
