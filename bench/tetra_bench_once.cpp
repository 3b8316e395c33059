// One tetrahedral meshing of the benchmark plate as a whole process, for timing from outside
// against the tetgen program on the same surface file (both read the file, both mesh it):
//   tetra_bench_once --write FOLDER   writes FOLDER/plate.smesh and prints the tetgen
//                                     program's switches for the mesher's last step
//   tetra_bench_once FILE.smesh       reads the surface and meshes it with
//                                     CLattixTools::TransformTriangleToTetra and its default
//                                     record (TetGen in its helper, the transfer included);
//                                     prints the tetrahedron count and the peak memory of
//                                     this process and of the helper: each one's, and that of
//                                     the two together (sampled every few milliseconds)
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tetra_bench_plate.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

// Reads the numbers of a .smesh file as WriteSmesh writes it (nodes numbered from 1, one
// polygon of three corners per facet); null for anything else. The file is read whole and
// its numbers with from_chars, so that the reading weighs about what the tetgen program's
// own reading does.
std::unique_ptr<CSurfaceData> ReadSmesh(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    bool ok = in.good() || in.eof();
    auto number = [&]() {
        while (at != end && std::isspace(static_cast<unsigned char>(*at))) ++at;
        double value = 0;
        const auto [next, ec] = std::from_chars(at, end, value);
        ok = ok && ec == std::errc() && next != at;
        at = next;
        return value;
    };
    auto s = std::make_unique<CSurfaceData>();
    const long nodes = static_cast<long>(number());
    for (int k = 0; k < 3; ++k) number();  // dimension, attributes, markers
    for (long i = 0; ok && i < nodes; ++i) {
        number();  // its number
        const double x = number(), y = number(), z = number();
        s->m_VertexArray.push_back(new CVertexData(x, y, z));
    }
    const long facets = static_cast<long>(number());
    number();  // markers
    for (long f = 0; ok && f < facets; ++f) {
        ok = number() == 3;
        auto* t = new CTriangleData;
        s->m_FaceArray.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const long v = static_cast<long>(number());
            ok = ok && v >= 1 && v <= nodes;
            if (ok) t->m_Vertex[k] = s->m_VertexArray[static_cast<size_t>(v - 1)];
        }
    }
    return ok && nodes > 0 && facets > 0 ? std::move(s) : nullptr;
}

// The resident bytes of a process, 0 when it is gone.
long long ResidentBytes(const std::string& pid) {
    std::ifstream statm("/proc/" + pid + "/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The resident bytes of this process and its children together.
long long ResidentWithChildren() {
    long long bytes = ResidentBytes("self");
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return bytes;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        for (std::string child; children >> child;) bytes += ResidentBytes(child);
    }
    closedir(tasks);
    return bytes;
}

// Samples ResidentWithChildren while it lives; peak() is the largest sample.
class JointPeak {
public:
    JointPeak()
        : thread_([this] {
              while (!done_) {
                  peak_ = std::max(peak_.load(), ResidentWithChildren());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~JointPeak() { stop(); }
    long long stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<long long> peak_{0};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::unique_ptr<CSurfaceData> plate =
            tetra_bench::Plate(tetra_bench::kNx, tetra_bench::kNy, tetra_bench::kNz);
        const std::string path = std::string(argv[2]) + "/plate.smesh";
        tetra_bench::WriteSmesh(plate.get(), path);
        std::printf("%s %s\n", tetra_bench::TetgenSwitches(plate.get()).c_str(), path.c_str());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: tetra_bench_once --write FOLDER | tetra_bench_once FILE.smesh\n");
        return 2;
    }
    std::unique_ptr<CSurfaceData> surface = ReadSmesh(argv[1]);
    if (surface == nullptr) {
        std::fprintf(stderr, "tetra_bench_once: cannot read %s\n", argv[1]);
        return 2;
    }
    tetra_bench::DataFolder data;
    JointPeak joint;
    CSolidDataNew* solid =
        CLattixTools::TransformTriangleToTetra(surface.get(), CLXTetraParameter());
    if (solid == nullptr) {
        std::fprintf(stderr, "tetra_bench_once: the mesher failed\n");
        return 1;
    }
    const double together = static_cast<double>(joint.stop()) / (1 << 20);
    std::printf("%zu tetrahedra\n", solid->m_TetrahedralDataVector->size());
    // The helper has been waited for: the children's figure is its peak (the largest child's).
    rusage self{}, helper{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &helper);
    std::printf("peak memory: caller %.1f MiB, helper %.1f MiB, together %.1f MiB\n",
                self.ru_maxrss / 1024.0, helper.ru_maxrss / 1024.0, together);
    // The process ends here: its memory goes back with it, as the tetgen program's does.
    return 0;
}
