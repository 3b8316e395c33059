// `molvex surface` end to end (reading the CAD file, binding the host's bodies, grouping the
// touching ones, meshing, clean-up, writing three files per body) in triangles per second,
// against the gmsh program's 2D meshing of the same STEP file with its smallest and largest
// size at the job's element size: gmsh's rate over its whole run and over its own 1D + 2D time
// as its log reports it, both triangle counts, smallest angles and shares of triangles whose
// smallest angle is above 20 degrees. The parts: the bundled sample part (one body, the job's
// default size) and, at 2 mm, a multi-body part made here (three blocks in a row touching over
// whole faces, a block standing on part of a plate's top, and a separate cylinder), then its
// row and its block on a plate each alone, and two blocks whose touching faces overlap only in
// part (a corner of each). gmsh runs after the job on each part (skipped when
// it is not on the PATH) at the size the job reported.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FacetorOcc.h"
#include "GmshRun.h"
#include "SurfaceCommand.h"

namespace {

constexpr double kMultiBodySize = 2.0;  // millimetres

// Which bodies a multi-body part holds.
enum class Bodies { All, Row, Plate, Offset };

// A multi-body part as STEP in the folder: three touching blocks, a block on a plate and a
// cylinder apart (All), or only the row or only the block on its plate, or two offset blocks.
std::string MultiBodyPart(const bench::WorkFolder& folder, Bodies bodies) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    if (bodies == Bodies::Offset) {
        // The top of one and the bottom of the other share a quarter of their area.
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 40, 10).Shape());
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(20, 20, 10), 40, 40, 10).Shape());
    }
    if (bodies == Bodies::All || bodies == Bodies::Row) {
        // Three blocks in a row, each touching the next over a whole face.
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 40, 10).Shape());
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(40, 0, 0), 40, 40, 10).Shape());
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(80, 0, 0), 40, 40, 10).Shape());
    }
    if (bodies == Bodies::All || bodies == Bodies::Plate) {
        // A block on part of a plate's top: the plate's face is larger than the contact.
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 60, 0), 100, 80, 5).Shape());
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(30, 80, 5), 30, 30, 20).Shape());
    }
    if (bodies == Bodies::All) {
        builder.Add(
            compound,
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(160, 40, 0), gp_Dir(0, 0, 1)), 15, 30).Shape());
    }
    const std::string path = folder.path + "/multibody.step";
    STEPControl_Writer writer;
    if (writer.Transfer(compound, STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(path.c_str()) != IFSelect_RetDone)
        return std::string();
    return path;
}

// The part a benchmark argument names, and its job size (0: the job's default).
struct Part {
    std::string path;
    double size = 0;
};
Part PartOf(int which, const bench::WorkFolder& folder) {
    if (which == 0) return {std::string(MOLVEX_SOURCE_DIR) + "/examples/ribbed_plate.step", 0};
    const Bodies bodies = which == 2   ? Bodies::Row
                          : which == 3 ? Bodies::Plate
                          : which == 4 ? Bodies::Offset
                                       : Bodies::All;
    return {MultiBodyPart(folder, bodies), kMultiBodySize};
}

// The figures of the job's last run per part, for gmsh's run of the same size.
std::map<int, double> g_jobSize;

void BM_SurfaceJob(benchmark::State& state) {
    bench::WorkFolder folder;
    const Part part = PartOf(static_cast<int>(state.range(0)), folder);
    if (folder.path.empty() || part.path.empty()) {
        state.SkipWithError("the part could not be made");
        return;
    }
    std::string command = part.path, flag = "-o", out = folder.path + "/out", sizeFlag = "--size",
                size = std::to_string(part.size);
    std::vector<char*> args = {command.data(), flag.data(), out.data()};
    if (part.size > 0) args.insert(args.end(), {sizeFlag.data(), size.data()});
    SurfaceSummary summary;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (RunSurfaceCommand(static_cast<int>(args.size()), args.data(), &summary) != 0) {
            state.SkipWithError("molvex surface failed");
            return;
        }
        seconds += bench::since(start);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(summary.triangles);
    state.counters["tri_per_s"] = static_cast<double>(summary.triangles) * runs / seconds;
    state.counters["min_angle"] = summary.smallestAngle;
    state.counters["share_above_20"] = summary.shareAbove20 / 100.0;
    state.counters["size_mm"] = summary.size;
    g_jobSize[static_cast<int>(state.range(0))] = summary.size;
}

// The multi-body part at its size with a thread budget of range(0) threads: wall time per run
// and the speed-up over the one-thread case (run first). In process OpenMP's idle threads
// spin as the environment says, where the program makes them sleep; for a figure on a shared
// machine run whole processes pinned and paired instead (surface_threads_bench.sh).
double g_oneThreadSeconds = 0;

void BM_SurfaceJobThreads(benchmark::State& state) {
    bench::WorkFolder folder;
    const Part part = PartOf(1, folder);
    if (folder.path.empty() || part.path.empty()) {
        state.SkipWithError("the part could not be made");
        return;
    }
    std::string command = part.path, flag = "-o", out = folder.path + "/out", sizeFlag = "--size",
                size = std::to_string(part.size), threadsFlag = "--threads",
                threads = std::to_string(state.range(0));
    std::vector<char*> args = {command.data(), flag.data(),        out.data(),    sizeFlag.data(),
                               size.data(),    threadsFlag.data(), threads.data()};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (RunSurfaceCommand(static_cast<int>(args.size()), args.data(), nullptr) != 0) {
            state.SkipWithError("molvex surface failed");
            return;
        }
        seconds += bench::since(start);
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) g_oneThreadSeconds = perRun;
    state.counters["threads"] = static_cast<double>(state.range(0));
    if (g_oneThreadSeconds > 0) state.counters["speedup"] = g_oneThreadSeconds / perRun;
}

void BM_Gmsh(benchmark::State& state) {
    if (!bench::haveGmsh()) {
        state.SkipWithError("gmsh is not on the PATH");
        return;
    }
    const int which = static_cast<int>(state.range(0));
    const auto known = g_jobSize.find(which);
    if (known == g_jobSize.end()) {
        state.SkipWithError("the job has not run on this part");
        return;
    }
    bench::WorkFolder folder;
    const Part part = PartOf(which, folder);
    const std::string msh = folder.path + "/part.msh", log = folder.path + "/gmsh.log";
    const std::string h = std::to_string(known->second);
    const std::vector<std::string> args = {"gmsh",    "-2",   "-nt", "1", "-clmin", h, "-clmax", h,
                                           "-format", "msh2", "-o",  msh, part.path};
    double meshing = 0, whole = 0;
    lattix_test::TriangleMesh mesh;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = bench::run(args, log);
        whole += bench::since(start);
        const double stages = bench::gmshMeshingSeconds(log);
        mesh = lattix_test::TriangleMesh();
        if (status != 0 || stages < 0 || !bench::readMsh2(msh, &mesh)) {
            state.SkipWithError("gmsh failed or its mesh could not be read");
            return;
        }
        meshing += stages;
    }
    const double triangles = static_cast<double>(mesh.triangles.size());
    const double runs = static_cast<double>(state.iterations());
    const std::vector<double> angles = mesh.minAngles();
    state.counters["triangles"] = triangles;
    state.counters["tri_per_s_whole"] = triangles * runs / whole;
    state.counters["tri_per_s_1d2d"] = triangles * runs / meshing;
    state.counters["min_angle"] =
        angles.empty() ? 0.0 : *std::min_element(angles.begin(), angles.end());
    state.counters["share_above_20"] = lattix_test::shareWithin(angles, 20.0, 180.0);
    state.counters["size_mm"] = known->second;
}

}  // namespace

// Argument: 0 the sample part, 1 the whole multi-body part, 2 its three blocks in a row
// alone, 3 its block on a plate alone, 4 two blocks overlapping in part. The job runs first
// on each.
BENCHMARK(BM_SurfaceJob)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
// Argument: the job's thread budget.
BENCHMARK(BM_SurfaceJobThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Gmsh)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
