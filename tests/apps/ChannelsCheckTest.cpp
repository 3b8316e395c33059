// The channel jobs check a mesh whole before they call it sound: `molvex channels` prints the
// check, names a connector whose cells it took back, refuses a line of no length, and exits 1
// for a mesh that fails; `molvex pipes` exits 1 for a body with free edges, naming the node.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

using Lines = std::vector<std::array<double, 6>>;

/// A BEA file of straight lines of radius 5 given by their end points.
fs::path WriteLines(const fs::path& path, const Lines& lines) {
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    for (const auto& l : lines)
        gui.BuildStraightLine(l[0], l[1], l[2], l[3], l[4], l[5], 5, 5, 5, 5, 5, 5, 1.0, true, 0,
                              0.0, false, 0, 0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
    gui.SaveBEA_ForVolumeLines(CString::FromUtf8(path.string()));
    gui.ClearVolumeLinesData(false);
    return path;
}

/// Lines of 60 mm from the origin at the given angles (degrees) in the XY plane.
Lines Star(const std::vector<double>& degrees) {
    Lines lines;
    for (double a : degrees)
        lines.push_back({0, 0, 0, 60 * std::cos(a * M_PI / 180), 60 * std::sin(a * M_PI / 180), 0});
    return lines;
}

class ChannelsCheck : public HostCommandTest {
protected:
    ChannelsCheck() : HostCommandTest("channels", "molvex-check") {}
};

class PipesCheck : public HostCommandTest {
protected:
    PipesCheck() : HostCommandTest("pipes", "molvex-pipes-check") {}
};

}  // namespace
