// IGES_GUI: CAD export entry points, forwarded to the per-call worker.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/CADFileExchange.h"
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

bool IGES_GUI::SaveIGES_ForVolumeLines(CString path, CArray<double>& x, CArray<double>& y,
                                       CArray<double>& z) {
    CCADFileExchange exchange;
    exchange.m_FilePath = path;
    return exchange.SaveVolumeLinesToIGES(path, x, y, z);
}

bool IGES_GUI::SaveSTEP_ForVolumeLines(CString path, CArray<double>& x, CArray<double>& y,
                                       CArray<double>& z) {
    CCADFileExchange exchange;
    exchange.m_FilePath = path;
    return exchange.SaveVolumeLinesToSTEP(path, x, y, z);
}
