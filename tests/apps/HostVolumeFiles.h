// The host's tests' view of a run and of the volume meshes it writes: one run of the molvex
// program with its outputs caught, and a GMF text volume file with the right-handed corner
// tetrahedra and outward faces of each cell kind.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HostTestFiles.h"

namespace host_test {

struct Result {
    int status = -1;  ///< the exit status; -1 when the program did not exit
    std::string out, err;
};

/// Runs `molvex ARGS` (ARGS quoted for the shell as needed), its outputs caught in `folder`.
inline Result RunHost(const std::filesystem::path& folder, const std::string& args) {
    const std::filesystem::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = "'" + std::string(MOLVEX_EXE) + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::filesystem::remove(out), std::filesystem::remove(err);
    return r;
}

using P = std::array<double, 3>;

/// A volume mesh as written in GMF text (right-handed cells, vertex numbers from 0).
struct Mesh {
    std::vector<P> points;
    std::map<std::string, std::vector<std::vector<int>>> cells;  ///< by keyword
    size_t Count(const std::string& kind) const {
        const auto found = cells.find(kind);
        return found == cells.end() ? 0 : found->second.size();
    }
};

inline Mesh ReadMesh(const std::filesystem::path& path) {
    static const std::map<std::string, int> kCorners = {
        {"Tetrahedra", 4}, {"Pyramids", 5}, {"Prisms", 6}, {"Hexahedra", 8}};
    Mesh m;
    std::ifstream in(path);
    std::string word;
    while (in >> word) {
        if (word == "Vertices") {
            size_t n = 0;
            in >> n;
            m.points.resize(n);
            for (P& p : m.points) {
                int ref = 0;
                in >> p[0] >> p[1] >> p[2] >> ref;
            }
        } else if (kCorners.count(word)) {
            size_t n = 0;
            in >> n;
            auto& list = m.cells[word];
            for (size_t c = 0; c < n; ++c) {
                std::vector<int> v(size_t(kCorners.at(word)));
                int ref = 0;
                for (int& x : v) {
                    in >> x;
                    --x;
                }
                in >> ref;
                list.push_back(v);
            }
        }
    }
    return m;
}

/// ((b - a) x (c - a)) . (d - a): positive for a right-handed tetrahedron.
inline double Orient(const P& a, const P& b, const P& c, const P& d) {
    const P u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]},
        w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

/// The right-handed cells' corner tetrahedra and their faces (outward), by kind.
struct Kind {
    std::vector<std::array<int, 4>> corners;
    std::vector<std::vector<int>> faces;
};
inline const std::map<std::string, Kind>& Kinds() {
    static const std::map<std::string, Kind> kinds = {
        {"Tetrahedra", {{{0, 1, 2, 3}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}}},
        {"Pyramids",
         {{{0, 1, 2, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {1, 2, 3, 4}},
          {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}}},
        {"Prisms",
         {{{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
          {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}}},
        {"Hexahedra",
         {{{0, 1, 3, 4},
           {1, 2, 0, 5},
           {2, 3, 1, 6},
           {3, 0, 2, 7},
           {4, 7, 5, 0},
           {5, 4, 6, 1},
           {6, 5, 7, 2},
           {7, 6, 4, 3}},
          {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}}},
    };
    return kinds;
}

}  // namespace host_test
