// Tetrahedral meshing of a thin plate of 206,100 triangles (a moulded part's wall: much
// surface, little volume): CLattixTools::TransformTriangleToTetra with its default parameters
// (TetGen in its helper program, the transfer through memory files included) against TetGen
// run as its own program ("tetgen" on the PATH; skipped when absent) with the
// switches of the mesher's last step, in tetrahedra per second, the program first so that the
// in-process run can report its rate as a fraction of the program's. The driver's own share is
// measured apart: the mesher's steps alone, the get-callbacks through which the mesher reads
// the surface, and the conversion of the result into a CSolidDataNew.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tetra_bench_plate.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

extern char** environ;

namespace {

using tetra_bench::DataFolder;
using tetra_bench::kNx;
using tetra_bench::kNy;
using tetra_bench::kNz;
using tetra_bench::Plate;
using tetra_bench::TetgenSwitches;
using tetra_bench::WriteSmesh;

DataFolder g_data;

// The plate every benchmark meshes, made once.
CSurfaceData* ThePlate() {
    static std::unique_ptr<CSurfaceData> plate = Plate(kNx, kNy, kNz);
    return plate.get();
}

// Tetrahedra per second of the tetgen program's run, 0 until it has run.
double g_tetgenRate = 0;

// Processor seconds of this process and of its waited-for children (the helper, the
// program) so far: a measure the other jobs of a loaded machine disturb less than the clock.
double ProcessorSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    return total;
}

// Processor seconds per tetrahedron of the tetgen program's run, 0 until it has run.
double g_tetgenCpuPerTet = 0;

// Seconds since `start`.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TransformTriangleToTetra(benchmark::State& state) {
    CSurfaceData* plate = ThePlate();
    double tetrahedra = 0, seconds = 0, processor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessorSeconds();
        CSolidDataNew* solid = CLattixTools::TransformTriangleToTetra(plate, CLXTetraParameter());
        seconds += Since(start);
        processor += ProcessorSeconds() - cpuStart;
        state.PauseTiming();
        if (solid == nullptr) {
            state.SkipWithError("the mesher failed");
            break;
        }
        tetrahedra += static_cast<double>(solid->m_TetrahedralDataVector->size());
        DeleteSolidDataNew(solid, true);
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(plate->m_FaceArray.size());
    state.counters["tets"] = tetrahedra / static_cast<double>(state.iterations());
    state.counters["tets_per_s"] = benchmark::Counter(tetrahedra, benchmark::Counter::kIsRate);
    // In-process rate over the program's: above 1 means faster than the program.
    if (g_tetgenRate > 0 && seconds > 0)
        state.counters["ratio_to_tetgen"] = tetrahedra / seconds / g_tetgenRate;
    // The same ratio in processor time (this process with its helper against the program).
    if (g_tetgenCpuPerTet > 0 && processor > 0)
        state.counters["cpu_ratio_to_tetgen"] = g_tetgenCpuPerTet / (processor / tetrahedra);
    state.counters["cpu_s"] = processor / static_cast<double>(state.iterations());
}

// The driver's run over the plate step by step, as TransformTriangleToTetra makes it, timing
// apart what the mesher does (its steps and the lending of the result), the reading of the
// surface through the get-callbacks (once, as the mesher's input step does), the conversion
// of the result, and the rest of the driver (context, mesh, session, parameters, attach-word
// numbering, release). Reports each per run in milliseconds and the driver's share (all but
// the mesher) in percent of the mesher's own time (the mesher's time less the callbacks).
void BM_DriverShare(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    CSurfaceData* plate = ThePlate();
    double mesher = 0, callbacks = 0, conversion = 0, rest = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        std::vector<int64_t> saved;
        CLattixTools::BackUpAndSetVertexAttachData(plate, saved);
        lattix_context_t* context = lattix_context_new();
        CLattixTools::SetLattixMessageCallback(context, true);
        lattix_mesh_t* mesh = lattix_mesh_new(context);
        lattix_mesh_set_get_vertex_count(mesh, SurfaceVertexCountCallback, plate);
        lattix_mesh_set_get_vertex_coordinates(mesh, SurfaceVertexCoordinatesCallback, plate);
        lattix_mesh_set_get_triangle_count(mesh, PtrVectorCountCallback, plate);
        lattix_mesh_set_get_triangle_vertices(mesh, SurfaceTriangleVerticesCallback, plate);
        lattix_tetra_session_t* session = lattix_tetra_session_new(context);
        lattix_tetra_set_surface_mesh(session, mesh);
        CLXTetraParameter parameter;
        CLattixTools::SetTetraParameter(session, parameter);
        rest += Since(t);

        t = Clock::now();
        int vertices = 0, triangles = 0, v[3];
        double xyz[3];
        lattix_mesh_get_vertex_count(mesh, &vertices);
        lattix_mesh_get_triangle_count(mesh, &triangles);
        for (int i = 1; i <= vertices; ++i) lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        for (int i = 1; i <= triangles; ++i) lattix_mesh_get_triangle_vertices(mesh, i, v);
        callbacks += Since(t);

        t = Clock::now();
        lattix_mesh_t* result = nullptr;
        const bool done = lattix_tetra_mesh_boundary(session) == 0 &&
                          lattix_tetra_insert_volume_vertices(session) == 0 &&
                          lattix_tetra_optimise_volume_regular(session) == 0 &&
                          lattix_tetra_get_mesh(session, &result) == 0;
        mesher += Since(t);

        t = Clock::now();
        CSolidDataNew* solid =
            done ? CLattixTools::TransformLattixMeshToSolidData(result) : nullptr;
        conversion += Since(t);

        t = Clock::now();
        if (result != nullptr) {
            lattix_tetra_regain_mesh(session, result);
            lattix_tetra_regain_sizemap(session, nullptr);
        }
        lattix_tetra_session_delete(session);
        lattix_mesh_delete(mesh);
        lattix_context_delete(context);
        CLattixTools::RestoreVertexAttachData(plate, saved);
        rest += Since(t);

        if (solid == nullptr) {
            state.SkipWithError("the mesher failed");
            break;
        }
        DeleteSolidDataNew(solid, true);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["mesher_ms"] = 1e3 * mesher / runs;
    state.counters["callbacks_ms"] = 1e3 * callbacks / runs;
    state.counters["conversion_ms"] = 1e3 * conversion / runs;
    state.counters["rest_ms"] = 1e3 * rest / runs;
    state.counters["share_pct"] = 100.0 * (callbacks + conversion + rest) / (mesher - callbacks);
}

// Runs the program with the arguments (no shell), its output into `output`; the exit status,
// or -1 when it could not be started.
int RunProgram(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The tetrahedron count TetGen reports in its statistics, 0 when there is none.
double ReportedTetrahedra(const std::string& output) {
    std::ifstream in(output);
    std::string line;
    const std::string key = "Mesh tetrahedra:";
    while (std::getline(in, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) return std::stod(line.substr(at + key.size()));
    }
    return 0;
}

void BM_TetgenProgram(benchmark::State& state) {
    const std::string input = g_data.path + "/plate.smesh";
    const std::string output = g_data.path + "/tetgen.out";
    WriteSmesh(ThePlate(), input);
    const std::string switches = TetgenSwitches(ThePlate());
    double tetrahedra = 0, seconds = 0, processor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessorSeconds();
        const int status = RunProgram({"tetgen", switches, input}, output);
        seconds += Since(start);
        processor += ProcessorSeconds() - cpuStart;
        state.PauseTiming();
        const double count = ReportedTetrahedra(output);
        if (status != 0 || count <= 0) {
            state.SkipWithError(status == -1 || status == 127 ? "no tetgen program on the PATH"
                                                              : "tetgen failed");
            break;
        }
        tetrahedra += count;
        state.ResumeTiming();
    }
    state.counters["tets"] =
        tetrahedra / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["tets_per_s"] = benchmark::Counter(tetrahedra, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] =
        processor / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    if (seconds > 0) g_tetgenRate = tetrahedra / seconds;
    if (tetrahedra > 0) g_tetgenCpuPerTet = processor / tetrahedra;
}

}  // namespace

BENCHMARK(BM_TetgenProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TransformTriangleToTetra)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DriverShare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
