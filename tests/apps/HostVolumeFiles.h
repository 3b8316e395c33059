// The host's tests' view of a run and of the volume meshes it writes: one run of the molvex
// program with its outputs caught, a GMF text volume file with the right-handed corner
// tetrahedra and outward faces of each cell kind, and the check of such a mesh.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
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

/// The first broken invariant of the mesh, or empty: every cell right-handed with a positive
/// volume, every vertex used, and the faces that only one cell has forming one closed,
/// connected surface (each of their edges in exactly two of them).
inline std::string VolumeFault(const Mesh& mesh) {
    std::vector<bool> used(mesh.points.size(), false);
    std::map<std::vector<int>, int> faceUse;  // sorted corners -> cells having the face
    std::map<std::vector<int>, std::vector<int>> faceCycle;
    for (const auto& [kind, cells] : mesh.cells) {
        const Kind& shape = Kinds().at(kind);
        for (size_t c = 0; c < cells.size(); ++c) {
            const std::vector<int>& cell = cells[c];
            for (int k : cell) {
                if (k < 0 || size_t(k) >= mesh.points.size())
                    return kind + " " + std::to_string(c) + " names a missing vertex";
                used[size_t(k)] = true;
            }
            for (const auto& t : shape.corners) {
                const auto at = [&](int j) { return mesh.points[size_t(cell[size_t(t[j])])]; };
                if (!(Orient(at(0), at(1), at(2), at(3)) > 0))
                    return kind + " " + std::to_string(c) + " is not right-handed at corner " +
                           std::to_string(t[0]);
            }
            for (const auto& face : shape.faces) {
                std::vector<int> cycle;
                for (int k : face) cycle.push_back(cell[size_t(k)]);
                std::vector<int> key = cycle;
                std::sort(key.begin(), key.end());
                ++faceUse[key];
                faceCycle[key] = cycle;
            }
        }
    }
    for (size_t k = 0; k < used.size(); ++k)
        if (!used[k]) return "vertex " + std::to_string(k + 1) + " is in no cell";
    // Boundary faces, their edges, and their components joined through shared edges.
    std::vector<const std::vector<int>*> boundary;
    for (const auto& [key, count] : faceUse) {
        if (count > 2) return "a face is shared by " + std::to_string(count) + " cells";
        if (count == 1) boundary.push_back(&faceCycle[key]);
    }
    if (boundary.empty()) return "no boundary face";
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (size_t f = 0; f < boundary.size(); ++f) {
        const std::vector<int>& cycle = *boundary[f];
        for (size_t j = 0; j < cycle.size(); ++j) {
            const int a = cycle[j], b = cycle[(j + 1) % cycle.size()];
            edgeFaces[{std::min(a, b), std::max(a, b)}].push_back(int(f));
        }
    }
    std::vector<int> parent(boundary.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int k) {
        while (parent[size_t(k)] != k) k = parent[size_t(k)];
        return k;
    };
    for (const auto& [edge, faces] : edgeFaces) {
        if (faces.size() != 2)
            return "boundary edge " + std::to_string(edge.first + 1) + "-" +
                   std::to_string(edge.second + 1) + " lies in " + std::to_string(faces.size()) +
                   " boundary faces";
        parent[size_t(root(faces[0]))] = root(faces[1]);
    }
    int components = 0;
    for (size_t f = 0; f < boundary.size(); ++f) components += root(int(f)) == int(f) ? 1 : 0;
    if (components != 1) return "the boundary has " + std::to_string(components) + " pieces";
    return {};
}

}  // namespace host_test
