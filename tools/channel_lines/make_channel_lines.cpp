// make_channel_lines: builds sample cooling lines with the engine's own line builder and writes
// them with its BEA writer, one file per sample.
//
//   make_channel_lines OUT_FOLDER
//   make_channel_lines --grid OUT_FOLDER
//
// The first writes the bundled samples (millimetres): OUT_FOLDER/cooling_channels.bea, route 1
// a tee with a thinner stem, two bends and a size step, route 2 a corner of three lines; and
// OUT_FOLDER/cooling_network.bea, four lines of radius 5 making a tee, a right-angle bend and
// three free ends. The second writes OUT_FOLDER/cooling_grid.bea for the channel bench: a
// ladder of 14 rungs between two rails, 40 lines of radius 5 (24 tees, 4 bends). Exit status
// 0 on success, 1 on failure with a one-line message, 2 on a wrong argument.
#include <cstdio>
#include <string>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/ChannelDraftPara.h"

namespace {

struct StraightLine {
    double a[3], b[3], radius;
};

// A sample is a list of straight cooling lines of circular section.
struct Sample {
    const char* file;
    std::vector<StraightLine> lines;
};

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"cooling_channels.bea",
         {{{0, 0, 0}, {60, 0, 0}, 5},
          {{60, 0, 0}, {120, 0, 0}, 5},
          {{60, 0, 0}, {60, -50, 0}, 4},
          {{120, 0, 0}, {120, 60, 0}, 5},
          {{120, 60, 0}, {180, 60, 0}, 4},
          {{250, 0, 0}, {300, 0, 0}, 5},
          {{250, 0, 0}, {250, 50, 0}, 5},
          {{250, 0, 0}, {250, 0, 50}, 5}}},
        {"cooling_network.bea",
         {{{0, 0, 0}, {100, 0, 0}, 5},
          {{100, 0, 0}, {200, 0, 0}, 5},
          {{100, 0, 0}, {100, 80, 0}, 5},
          {{100, 80, 0}, {100, 80, 60}, 5}}},
    };
    return samples;
}

// Two rails 60 mm apart, each cut into 13 lines by 14 rungs 40 mm apart: a tee wherever a
// rung meets a rail inside it, a bend at the four corners.
Sample GridSample() {
    constexpr int kRungs = 14;
    constexpr double kPitch = 40, kWidth = 60, kRadius = 5;
    Sample grid{"cooling_grid.bea", {}};
    for (int k = 0; k < kRungs; ++k) {
        const double x = k * kPitch;
        grid.lines.push_back({{x, 0, 0}, {x, kWidth, 0}, kRadius});
        if (k + 1 == kRungs) break;
        for (double y : {0.0, kWidth})
            grid.lines.push_back({{x, y, 0}, {x + kPitch, y, 0}, kRadius});
    }
    return grid;
}

bool WriteSample(const Sample& sample, const std::string& folder) {
    COCCGeometry occ;
    occ.ClearVolumeLinesData(false);
    for (const StraightLine& l : sample.lines) {
        const double r = l.radius;
        occ.BuildStraightLine(l.a[0], l.a[1], l.a[2], l.b[0], l.b[1], l.b[2], r, r, r, r, r, r, 1.0,
                              true, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(),
                              ChannelDraftPara());
    }
    return occ.SaveBEA_ForVolumeLines(CString::FromUtf8(folder + "/" + sample.file));
}

}  // namespace

int main(int argc, char** argv) {
    const bool grid = argc == 3 && std::string(argv[1]) == "--grid";
    if (argc != 2 && !grid) {
        std::fprintf(stderr, "usage: make_channel_lines [--grid] OUT_FOLDER\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    const std::vector<Sample> samples = grid ? std::vector<Sample>{GridSample()} : Samples();
    for (const Sample& sample : samples) {
        if (!WriteSample(sample, folder)) {
            std::fprintf(stderr, "make_channel_lines: %s/%s: cannot be written\n", folder,
                         sample.file);
            return 1;
        }
    }
    return 0;
}
