// `molvex surface` on one thread, as a user runs it, against the gmsh program's 2D meshing of
// the same file (when gmsh is on the PATH) on one thread at about as many triangles: wall and
// CPU time, peak memory, triangles and triangles per CPU second of both, whole processes. By
// default the file is a generated assembly of 25 touching bodies of very different sizes
// (tools/assembly) meshed at the host's default sizes. A timed command:
//
//   assembly_bench [--size-ratio R] [FILE...]
//
// FILE is STEP, IGES or BREP. With --size-ratio, molvex meshes each file at its box diagonal
// / R. gmsh gets the one size that would give as many triangles if they were equilateral, then,
// as it makes more or fewer than that, the size scaled by the square root of the ratio of the
// counts; of its two runs the one nearest to molvex's count is compared. With several files a
// last line gives the median and the least of the rate ratios (molvex's over gmsh's) and the
// ratio of the rates over all the files together.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <algorithm>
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

// The shape of a STEP, IGES or BREP file (null when it cannot be read).
TopoDS_Shape readShape(const std::string& path) {
    const std::string lower = [&] {
        std::string l = path;
        std::transform(l.begin(), l.end(), l.begin(), ::tolower);
        return l;
    }();
    const auto endsWith = [&](const char* end) {
        const std::string e(end);
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    TopoDS_Shape shape;
    if (endsWith(".igs") || endsWith(".iges")) {
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0)
            shape = reader.OneShape();
    } else if (endsWith(".brep") || endsWith(".brp")) {
        BRep_Builder builder;
        BRepTools::Read(shape, path.c_str(), builder);
    } else {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0)
            shape = reader.OneShape();
    }
    return shape;
}

// One program's run on one file.
struct Run {
    Usage usage;
    double triangles = 0;
    double size = 0;  // gmsh's, millimetres
    double rate() const { return triangles / usage.cpu; }
};

void print(const char* who, const Run& r) {
    std::printf("%s: %.0f triangles, %.2f s wall, %.2f s CPU, peak %.0f MB, "
                "%.0f triangles per CPU second\n",
                who, r.triangles, r.usage.wall, r.usage.cpu, r.usage.peakMb, r.rate());
}

// gmsh on the file at one size; false when it fails.
bool runGmsh(const std::string& part, double size, const std::string& folder, Run* out) {
    const std::string msh = folder + "/part.msh", h = std::to_string(size);
    out->size = size;
    out->usage = runMeasured({"gmsh", "-2", "-nt", "1", "-clmin", h, "-clmax", h, "-format",
                              "msh2", "-o", msh, part},
                             folder + "/gmsh.log", folder + "/gmsh.err");
    lattix_test::TriangleMesh mesh;
    if (out->usage.status != 0 || !bench::readMsh2(msh, &mesh)) return false;
    out->triangles = static_cast<double>(mesh.triangles.size());
    return !mesh.triangles.empty();
}

// Triangles and CPU seconds summed over the files both programs meshed.
struct Totals {
    double ours = 0, ourCpu = 0, theirs = 0, theirCpu = 0;
};

// Both programs on one file; the rate ratio (molvex's over gmsh's), 0 when gmsh did not run,
// -1 when molvex failed.
double compare(const std::string& part, double sizeRatio, const std::string& folder,
               Totals& totals) {
    const TopoDS_Shape shape = readShape(part);
    std::vector<std::string> args{MOLVEX_EXE, "surface", part, "-o", folder + "/out", "--threads",
                                  "1"};
    if (sizeRatio > 0 && !shape.IsNull()) {
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        args.push_back("--size");
        args.push_back(std::to_string(std::sqrt(box.SquareExtent()) / sizeRatio));
    }
    std::filesystem::remove_all(folder + "/out");
    const std::string out = folder + "/out.txt", err = folder + "/err.txt";
    Run ours;
    ours.usage = runMeasured(args, out, err);
    const std::string summary = slurp(out), log = slurp(err);
    std::smatch m;
    if (ours.usage.status > 1 ||
        !std::regex_search(summary, m, std::regex(R"(total: (\d+) triangles)"))) {
        std::fprintf(stderr, "assembly_bench: molvex surface failed on %s (%d)\n%s",
                     part.c_str(), ours.usage.status, log.c_str());
        return -1;
    }
    ours.triangles = std::stod(m[1]);
    std::printf("%s\n%s%s", part.c_str(), log.substr(0, log.find('\n') + 1).c_str(),
                summary.c_str());
    print("molvex surface", ours);
    if (!bench::haveGmsh() || shape.IsNull()) {
        std::printf("gmsh: %s\n", shape.IsNull() ? "the file cannot be read" : "not on the PATH");
        return 0;
    }
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    const double h = std::sqrt(props.Mass() / (std::sqrt(3.0) / 4.0 * ours.triangles));
    Run first, second;
    if (!runGmsh(part, h, folder, &first)) {
        std::printf("gmsh: failed (%d)\n", first.usage.status);
        return 0;
    }
    const Run* theirs = &first;
    if (runGmsh(part, h * std::sqrt(first.triangles / ours.triangles), folder, &second) &&
        std::fabs(second.triangles - ours.triangles) < std::fabs(first.triangles - ours.triangles))
        theirs = &second;
    char who[64];
    std::snprintf(who, sizeof who, "gmsh at %.4g mm", theirs->size);
    print(who, *theirs);
    totals.ours += ours.triangles, totals.ourCpu += ours.usage.cpu;
    totals.theirs += theirs->triangles, totals.theirCpu += theirs->usage.cpu;
    const double ratio = ours.rate() / theirs->rate();
    std::printf("rate ratio %.2f\n", ratio);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    bench::WorkFolder folder;
    if (folder.path.empty()) return 1;
    double sizeRatio = 0;
    std::vector<std::string> parts;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--size-ratio" && a + 1 < argc)
            sizeRatio = std::atof(argv[++a]);
        else
            parts.push_back(arg);
    }
    if (parts.empty()) {
        parts.push_back(folder.path + "/assembly.step");
        if (bench::run({MAKE_ASSEMBLY, parts[0]}, folder.path + "/make.log") != 0) {
            std::fprintf(stderr, "assembly_bench: the assembly could not be made\n");
            return 1;
        }
    }
    std::vector<double> ratios;
    Totals totals;
    bool failed = false;
    for (const std::string& part : parts) {
        const double ratio = compare(part, sizeRatio, folder.path, totals);
        if (ratio > 0) ratios.push_back(ratio);
        failed = failed || ratio < 0;
    }
    if (ratios.size() > 1) {
        std::sort(ratios.begin(), ratios.end());
        const size_t n = ratios.size();
        const double median =
            n % 2 == 1 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
        std::printf(
            "summary: %zu files, rate ratio median %.2f, least %.2f, %zu at or above 1; "
            "in total molvex %.0f triangles in %.2f s CPU, gmsh %.0f in %.2f s, ratio %.2f\n",
            n, median, ratios.front(),
            static_cast<size_t>(ratios.end() - std::lower_bound(ratios.begin(), ratios.end(), 1.0)),
            totals.ours, totals.ourCpu, totals.theirs, totals.theirCpu,
            (totals.ours / totals.ourCpu) / (totals.theirs / totals.theirCpu));
    }
    return failed ? 1 : 0;
}
