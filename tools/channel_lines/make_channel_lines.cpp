// make_channel_lines: builds sample cooling lines with the engine's own line builder and writes
// them with its BEA writer, one file per sample.
//
//   make_channel_lines OUT_FOLDER
//
// writes OUT_FOLDER/cooling_channels.bea (millimetres): route 1, a tee with a thinner stem,
// two bends and a size step; route 2, a corner of three lines. Exit status 0 on success, 1 on
// failure with a one-line message, 2 on a wrong argument.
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
    };
    return samples;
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_channel_lines OUT_FOLDER\n");
        return 2;
    }
    for (const Sample& sample : Samples()) {
        if (!WriteSample(sample, argv[1])) {
            std::fprintf(stderr, "make_channel_lines: %s/%s: cannot be written\n", argv[1],
                         sample.file);
            return 1;
        }
    }
    return 0;
}
