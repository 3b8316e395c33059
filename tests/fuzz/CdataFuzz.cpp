// Fuzz target: channel-data files compared with three rebuilt lines (the lines the starting
// inputs were written from, so that blocks match and are applied).
#include "FuzzInput.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"

namespace {

void Reset(IGES_GUI& gui) {
    gui.ClearVolumeLinesData(false);
    PropertyVolumeLineTable.RemoveAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IGES_GUI gui;
    Reset(gui);
    for (int i = 0; i < 3; ++i) {
        const double y = 10.0 * (i + 1);
        gui.BuildArc(0, y, 0, 50, y + 10, 0, 100, y, 0, 1 + i, 1, 1, 1 + i, 1, 1, 2, i != 1, 0,
                     0.0);
    }
    gui.ReadPropertyVolumeLinesandCompare(fuzz::WriteInput("input.cdata", data, size));
    Reset(gui);
    return 0;
}
