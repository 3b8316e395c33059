// Fuzz target: BEA volume-line files read into an empty model.
#include "FuzzInput.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    COCCGeometry().ReadBEA_ForVolumeLines(fuzz::WriteInput("input.bea", data, size));
    gui.ClearVolumeLinesData(false);
    return 0;
}
