/*
 * Reads the volume lines of one BEA file and prints them to standard output, a count first and
 * then a line of text for each. The reader fills the shared VolumeLineTable, which the listing
 * loop then walks, so the clearing calls must come before the read.
 */
#include "LinesCommand.h"

#include <cstdio>
#include <string>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/ReadFailure.h"

const char kLinesUsage[] = "usage: molvex lines FILE.bea\n";

namespace {

// The beam section a line is written to.
const char* SectionName(const VolumeLines& line) {
    // LineKind counts only when Cooler is set: a line of kind 3 without Cooler is still a runner.
    if (!line.Cooler) return "runner";
    return line.LineKind == 3 ? "heater" : "cooling";
}

const char* ProfileName(int profile) {
    switch (profile) {
        case 0:
        case 1:
        case 2:
        case 6:
            return "circle";
        case 3:
            return "rectangle";
        case 4:
            return "trapezoid";
        case 5:
            return "ellipse";
        case 7:
            return "baffle";
        case 8:
            return "bubbler";
        default:
            return "unknown";
    }
}

const char* LineTypeName(int type) {
    switch (type) {
        case 0:
            return "straight";
        case 1:
            return "spline";
        default:
            return "curve";
    }
}

}  // namespace

int RunLinesCommand(int argc, char** argv) {
    // The count is tested first, so argv[0] is read only when it exists. A file name starting with
    // a dash needs a path before it, such as ./-a.bea.
    if (argc != 1 || argv[0][0] == '-') {
        std::fprintf(stderr, "%s", kLinesUsage);
        return 2;
    }
    const std::string path = argv[0];
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    // Cleared so that a reason found after a failed read comes from this read.
    trellis::ClearReadFailure();
    if (!COCCGeometry().ReadBEA_ForVolumeLines(CString::FromUtf8(path))) {
        std::string why = trellis::LastReadFailure();
        if (why.empty()) why = "no readable volume-line block";
        std::fprintf(stderr, "molvex lines: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    std::printf("%d volume lines in %s (millimetres)\n", gui.GetVolumeLinesCount(), path.c_str());
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        std::printf(
            "%d %s %s profile %d (%s) cooler %d start %.6g %.6g %.6g end %.6g %.6g %.6g "
            "divide %d\n",
            i, SectionName(line), LineTypeName(line.LineType), line.ProfileType,
            ProfileName(line.ProfileType), line.Cooler ? 1 : 0, line.StartPoint.x,
            line.StartPoint.y, line.StartPoint.z, line.EndPoint.x, line.EndPoint.y, line.EndPoint.z,
            line.DivideNum);
    }
    return 0;
}
