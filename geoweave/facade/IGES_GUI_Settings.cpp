// Small settings of the facade that no worker needs.
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

void IGES_GUI::DeleteFacetor() {
    COCCGeometry worker;
    for (int slot = 0; slot <= LegacyLastSlot && slot < kLegacySlotCount; ++slot)
        worker.ClearObjectMeshResult(slot);
}

void IGES_GUI::SetMendpass(bool on) { MendpassFlag = on; }

void IGES_GUI::SetSystemUnit(int code) { SystemUnitCode = code; }

void IGES_GUI::SaveFacetorTestSurface(CString name) { (void)name; }

void IGES_GUI::ClearPipe() {
    for (int slot = LegacyLastSlot; slot >= 0; --slot) DleteMultiObjectSelected(slot);
}

void IGES_GUI::TestGoldWireGetProjectCurve(CArray<CSurfaceData*>& objects) {
    COCCGeometry worker;
    worker.TestGoldWireGetProjectCurve(objects);
}
