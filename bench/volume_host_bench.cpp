// `molvex volume` end to end on the sample part (tools/sample_part) with its long triangle
// sides split down to 2.8 mm, about 116k surface triangles: the total time of a run and the
// share spent outside CLattixTools::TransformTriangleToTetra (reading, merging, the
// closedness check, writing the NASTRAN and GMF files, the quality summary). The conversion of
// the mesher's result inside TransformTriangleToTetra is measured by tetra_bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "VolumeCommand.h"

namespace {

namespace fs = std::filesystem;

// A private folder holding the sample part's surface, made once.
const fs::path& SampleFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "volume-bench-XXXXXX").string();
        const fs::path made = mkdtemp(pattern.data());
        const std::string command = std::string("'") + MAKE_SAMPLE_PART + "' '" +
                                    (made / "part").string() + "' 2.8";
        if (std::system(command.c_str()) != 0) return fs::path();
        return made;
    }();
    return folder;
}

void BM_VolumeCommand(benchmark::State& state) {
    const fs::path folder = SampleFolder();
    if (folder.empty()) {
        state.SkipWithError("the sample part could not be made");
        return;
    }
    std::string surface = (folder / "part.stl").string(), out = (folder / "out").string();
    std::string volume = "volume", flag = "-o";
    std::vector<char*> args = {surface.data(), flag.data(), out.data()};
    VolumeTimings sum;
    int runs = 0;
    for (auto _ : state) {
        VolumeTimings t;
        if (RunVolumeCommand(static_cast<int>(args.size()), args.data(), &t) != 0) {
            state.SkipWithError("molvex volume failed");
            return;
        }
        sum.read += t.read;
        sum.clean += t.clean;
        sum.mesh += t.mesh;
        sum.write += t.write;
        sum.report += t.report;
        ++runs;
    }
    const double outside = sum.read + sum.clean + sum.write + sum.report;
    state.counters["read_ms"] = 1e3 * sum.read / runs;
    state.counters["clean_ms"] = 1e3 * sum.clean / runs;
    state.counters["mesh_ms"] = 1e3 * sum.mesh / runs;
    state.counters["write_ms"] = 1e3 * sum.write / runs;
    state.counters["report_ms"] = 1e3 * sum.report / runs;
    state.counters["outside_mesher_pct"] = 100.0 * outside / (outside + sum.mesh);
}

}  // namespace

BENCHMARK(BM_VolumeCommand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
