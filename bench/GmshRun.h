// Running the gmsh program from the benchmarks: a private work folder, a spawned run with its
// log, the meshing time its log reports and the triangles of the mesh file it writes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "FacetorOcc.h"

extern char** environ;

namespace bench {

// Seconds since start.
inline double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A private folder for the STEP file and gmsh's outputs, removed at exit.
struct WorkFolder {
    std::string path;
    WorkFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "facetorbench.XXXXXX");
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~WorkFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// Runs argv (no shell) with its output and errors into log; its exit status, -1 when it could
// not be started or did not exit.
inline int run(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// True when gmsh can be found on the PATH.
inline bool haveGmsh() {
    const char* path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/gmsh").c_str(), X_OK) == 0) return true;
    return false;
}

// The wall seconds of the "Done meshing 1D" and "Done meshing 2D" lines of a gmsh log, -1 when
// either is missing.
inline double gmshMeshingSeconds(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    double seconds = 0;
    int found = 0;
    for (const char* stage : {"Done meshing 1D (Wall ", "Done meshing 2D (Wall "}) {
        in.clear();
        in.seekg(0);
        while (std::getline(in, line)) {
            const size_t at = line.find(stage);
            if (at == std::string::npos) continue;
            seconds += std::stod(line.substr(at + std::char_traits<char>::length(stage)));
            ++found;
            break;
        }
    }
    return found == 2 ? seconds : -1;
}

// The nodes and triangles (element type 2) of a gmsh ASCII format 2 file; false when a section
// is missing or names an unknown node.
inline bool readMsh2(const std::string& file, lattix_test::TriangleMesh* mesh) {
    std::ifstream in(file);
    std::string word;
    std::unordered_map<long, int> index;
    while (in >> word && word != "$Nodes") {
    }
    long count = 0;
    if (!(in >> count)) return false;
    for (long i = 0; i < count; ++i) {
        long id = 0;
        std::array<double, 3> p{};
        if (!(in >> id >> p[0] >> p[1] >> p[2])) return false;
        index[id] = static_cast<int>(mesh->points.size());
        mesh->points.push_back(p);
    }
    while (in >> word && word != "$Elements") {
    }
    if (!(in >> count)) return false;
    std::string line;
    std::getline(in, line);
    for (long i = 0; i < count && std::getline(in, line); ++i) {
        std::istringstream fields(line);
        long id = 0, type = 0, tags = 0, tag = 0;
        fields >> id >> type >> tags;
        long surface = 0;  // the second tag: the surface the element belongs to
        for (long k = 0; k < tags; ++k) {
            fields >> tag;
            if (k == 1) surface = tag;
        }
        if (type != 2) continue;
        std::array<int, 3> t{};
        for (int& v : t) {
            long node = 0;
            fields >> node;
            auto it = index.find(node);
            if (it == index.end()) return false;
            v = it->second;
        }
        mesh->triangles.push_back(t);
        mesh->triangleTags.push_back(static_cast<int>(surface));
    }
    return !mesh->triangles.empty();
}

}  // namespace bench
