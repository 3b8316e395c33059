// `molvex surface` at its default sizes on a generated assembly of 25 touching bodies of very
// different sizes (tools/assembly), on one thread: the host's wall and CPU time, its peak memory
// and its triangles, then the gmsh program's 2D meshing of the same STEP file (when it is on the
// PATH) on one thread at the one size that gives about as many triangles, with its time, peak
// memory and triangles. A timed command:
//
//   assembly_bench [STEP]        (default: the generated assembly)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GmshRun.h"

namespace {

// What one child process took.
struct Usage {
    int status = -1;
    double wall = 0, cpu = 0;  // seconds
    double peakMb = 0;         // the largest resident set
};

// Runs args (no shell) with its standard output into out and its errors into err.
Usage runMeasured(const std::vector<std::string>& args, const std::string& out,
                  const std::string& err) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&io, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Usage u;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    int status = 0;
    rusage r{};
    if (spawned != 0 || wait4(pid, &status, 0, &r) != pid) return u;
    u.wall = bench::since(start);
    u.cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
    u.peakMb = static_cast<double>(r.ru_maxrss) / 1024.0;
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The area of a STEP file's faces, square millimetres (0 when it cannot be read).
double stepArea(const std::string& path) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return 0;
    GProp_GProps props;
    BRepGProp::SurfaceProperties(reader.OneShape(), props);
    return props.Mass();
}

}  // namespace

int main(int argc, char** argv) {
    bench::WorkFolder folder;
    if (folder.path.empty()) return 1;
    std::string part = argc > 1 ? argv[1] : folder.path + "/assembly.step";
    if (argc <= 1 && bench::run({MAKE_ASSEMBLY, part}, folder.path + "/make.log") != 0) {
        std::fprintf(stderr, "assembly_bench: the assembly could not be made\n");
        return 1;
    }
    const std::string out = folder.path + "/out.txt", err = folder.path + "/err.txt";
    const Usage job = runMeasured(
        {MOLVEX_EXE, "surface", part, "-o", folder.path + "/out", "--threads", "1"}, out, err);
    const std::string summary = slurp(out), log = slurp(err);
    std::smatch m;
    if (job.status != 0 ||
        !std::regex_search(summary, m, std::regex(R"(total: (\d+) triangles)"))) {
        std::fprintf(stderr, "assembly_bench: molvex surface failed (%d)\n%s", job.status,
                     log.c_str());
        return 1;
    }
    const double triangles = std::stod(m[1]);
    std::printf("%s%s", log.substr(0, log.find('\n') + 1).c_str(), summary.c_str());
    std::printf(
        "molvex surface: %.0f triangles, %.2f s wall, %.2f s CPU, peak %.0f MB, "
        "%.0f triangles per CPU second\n",
        triangles, job.wall, job.cpu, job.peakMb, triangles / job.cpu);
    if (!bench::haveGmsh()) {
        std::printf("gmsh: not on the PATH\n");
        return 0;
    }
    // One size for the whole file that gives about as many triangles.
    const double h = std::sqrt(stepArea(part) / (std::sqrt(3.0) / 4.0 * triangles));
    const std::string msh = folder.path + "/part.msh", size = std::to_string(h);
    const Usage gmsh = runMeasured({"gmsh", "-2", "-nt", "1", "-clmin", size, "-clmax", size,
                                    "-format", "msh2", "-o", msh, part},
                                   folder.path + "/gmsh.log", folder.path + "/gmsh.err");
    lattix_test::TriangleMesh mesh;
    if (gmsh.status != 0 || !bench::readMsh2(msh, &mesh)) {
        std::printf("gmsh: failed (%d)\n", gmsh.status);
        return 0;
    }
    const double theirs = static_cast<double>(mesh.triangles.size());
    std::printf(
        "gmsh at %.4g mm: %.0f triangles, %.2f s wall, %.2f s CPU, peak %.0f MB, "
        "%.0f triangles per CPU second\n",
        h, theirs, gmsh.wall, gmsh.cpu, gmsh.peakMb, theirs / gmsh.cpu);
    return 0;
}
