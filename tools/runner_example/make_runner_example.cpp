// make_runner_example: writes the runner sample of examples/ (millimetres):
//   OUT_FOLDER/runner_part.step   a box part [0, 60] x [0, 40] x [0, 10];
//   OUT_FOLDER/runner_lines.bea   three straight runner lines of radius 3: a heat tube from
//                                 (-20, 20, 80) down to (-20, 20, 40), a runner across to
//                                 (30, 20, 40) and one down to (30, 20, 10), whose end lies on
//                                 the box's top face (the gate).
// The lines are built with the engine's line builder and written with its BEA writer.
//
//   make_runner_example OUT_FOLDER
//
// Exit status 0 on success, 1 on failure with a one-line message, 2 on a wrong argument.
#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdio>
#include <filesystem>
#include <gp_Pnt.hxx>
#include <string>
#include <system_error>
#include <vector>

#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRadius = 3.0;
// A heat tube (heating kind 1) and its dimensions as the heating-element stage reads them.
constexpr int kHeatTube = 1;
const std::vector<double> kHeatTubeDims = {6, 10, 16, 0, 0, -1};

struct StraightLine {
    double a[3], b[3];
    bool heatTube;
};

const StraightLine kLines[] = {
    {{-20, 20, 80}, {-20, 20, 40}, true},
    {{-20, 20, 40}, {30, 20, 40}, false},
    {{30, 20, 40}, {30, 20, 10}, false},
};

bool WritePart(const std::string& path) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 60, 40, 10).Shape();
    STEPControl_Writer writer;
    return writer.Transfer(box, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

// The facade's writer reports nothing: the file, written whole or not at all, is its answer.
bool WriteLines(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    const double r = kRadius;
    for (const StraightLine& l : kLines) {
        // Runner lines (no cooler), circular section, no mirror.
        gui.BuildStraightLine(l.a[0], l.a[1], l.a[2], l.b[0], l.b[1], l.b[2], r, r, r, r, r, r, 1.0,
                              false, 0, 0.0, 1, false);
        if (l.heatTube) {
            std::vector<double> dims = kHeatTubeDims;
            gui.SetHeatCoilParameterToVolumeLines(-1, kHeatTube, dims);
        }
    }
    gui.SaveBEA_ForVolumeLines(CString::FromUtf8(path));
    gui.ClearVolumeLinesData(false);
    return fs::is_regular_file(path, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_runner_example OUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The STEP writer reports its statistics on standard output; the files are the output here.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const std::string part = folder + "/runner_part.step";
    if (!WritePart(part)) {
        std::fprintf(stderr, "make_runner_example: %s: cannot be written\n", part.c_str());
        return 1;
    }
    const std::string lines = folder + "/runner_lines.bea";
    if (!WriteLines(lines)) {
        std::fprintf(stderr, "make_runner_example: %s: cannot be written\n", lines.c_str());
        return 1;
    }
    return 0;
}
