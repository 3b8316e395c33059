#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostTestFiles.h"

namespace {

namespace fs = std::filesystem;
using P = std::array<double, 3>;

struct Result {
    int status = -1;
    std::string out, err;
};

Result RunHost(const fs::path& folder, const std::string& args) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = "'" + std::string(MOLVEX_EXE) + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = host_test::Slurp(out);
    r.err = host_test::Slurp(err);
    return r;
}

const std::string kPlate = std::string(MOLVEX_SOURCE_DIR) + "/examples/ribbed_plate.stl";

// A volume mesh as written in GMF text (right-handed cells, vertex numbers from 0).
struct Mesh {
    std::vector<P> points;
    std::map<std::string, std::vector<std::vector<int>>> cells;  // by keyword
};

Mesh ReadMesh(const fs::path& path) {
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

double Orient(const P& a, const P& b, const P& c, const P& d) {
    const P u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]},
        w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// The right-handed cells' corner tetrahedra and their faces (outward), by kind.
struct Kind {
    std::vector<std::array<int, 4>> corners;
    std::vector<std::vector<int>> faces;
};
const std::map<std::string, Kind>& Kinds() {
    static const std::map<std::string, Kind> kinds = {
        {"Tetrahedra", {{{0, 1, 2, 3}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}}},
        {"Pyramids",
         {{{0, 1, 2, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {1, 2, 3, 4}},
          {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}}},
        {"Prisms",
         {{{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
          {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}}},
    };
    return kinds;
}

// A face as the sorted positions of its corners, rounded to 1e-4 mm.
using FaceKey = std::vector<std::array<long long, 3>>;
FaceKey Key(const std::vector<P>& corners) {
    FaceKey key;
    for (const P& p : corners)
        key.push_back(
            {std::llround(p[0] * 1e4), std::llround(p[1] * 1e4), std::llround(p[2] * 1e4)});
    std::sort(key.begin(), key.end());
    return key;
}

// The triangles of a binary STL file.
std::multiset<FaceKey> StlTriangles(const std::string& path) {
    const std::string bytes = host_test::Slurp(path);
    uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 80, 4);
    std::multiset<FaceKey> faces;
    for (uint32_t t = 0; t < n; ++t) {
        float f[12];
        std::memcpy(f, bytes.data() + 84 + 50 * size_t(t), sizeof f);
        faces.insert(Key({{f[3], f[4], f[5]}, {f[6], f[7], f[8]}, {f[9], f[10], f[11]}}));
    }
    return faces;
}

// What a written volume mesh must be: every cell positive at every corner, every vertex used,
// no two vertices at one place, and the faces of one cell only exactly the input triangles.
void CheckVolume(const Mesh& m, const std::multiset<FaceKey>& surface) {
    std::vector<char> used(m.points.size(), 0);
    std::map<FaceKey, int> faces;
    size_t turned = 0;
    for (const auto& [kind, cells] : m.cells) {
        ASSERT_TRUE(Kinds().count(kind)) << kind;
        const Kind& k = Kinds().at(kind);
        for (const auto& c : cells) {
            for (int v : c) used[size_t(v)] = 1;
            for (const auto& t : k.corners)
                turned +=
                    Orient(m.points[size_t(c[size_t(t[0])])], m.points[size_t(c[size_t(t[1])])],
                           m.points[size_t(c[size_t(t[2])])], m.points[size_t(c[size_t(t[3])])]) > 0
                        ? 0
                        : 1;
            for (const auto& f : k.faces) {
                std::vector<P> corners;
                for (int i : f) corners.push_back(m.points[size_t(c[size_t(i)])]);
                ++faces[Key(corners)];
            }
        }
    }
    EXPECT_EQ(turned, 0u);
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    std::set<P> places(m.points.begin(), m.points.end());
    EXPECT_EQ(places.size(), m.points.size());
    std::multiset<FaceKey> open;
    for (const auto& [key, n] : faces) {
        EXPECT_LE(n, 2);
        if (n == 1) open.insert(key);
    }
    EXPECT_TRUE(open == surface) << open.size() << " open faces against " << surface.size();
}

TEST(MolvexVolumeLayers, RibbedPlateGetsPositivePrismLayersAroundTetrahedra) {
    const std::multiset<FaceKey> surface = StlTriangles(kPlate);
    for (const char* road : {"", " --program"}) {
        SCOPED_TRACE(road);
        host_test::Folder folder("molvex-layers");
        const Result r = RunHost(folder.path, "volume '" + kPlate +
                                                  "' --cells layers --layers 3 "
                                                  "--first-height 0.2 -o '" +
                                                  folder.path.string() + "'" + road);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("cells with non-positive volume: 0"), std::string::npos) << r.out;
        const Mesh m = ReadMesh(folder.path / "ribbed_plate.mesh");
        ASSERT_TRUE(m.cells.count("Prisms") && m.cells.count("Tetrahedra"));
        EXPECT_EQ(m.cells.at("Prisms").size(), 3 * surface.size());
        CheckVolume(m, surface);
        EXPECT_TRUE(fs::exists(folder.path / "ribbed_plate.bdf"));
        EXPECT_TRUE(fs::exists(folder.path / "ribbed_plate.pg3"));
    }
}

TEST(MolvexVolumeLayers, ExtrusionGivesTwoPositivePrismsPerTriangle) {
    const std::multiset<FaceKey> surface = StlTriangles(kPlate);
    host_test::Folder folder("molvex-extrude");
    const Result r =
        RunHost(folder.path, "volume '" + kPlate + "' --cells extrude --first-height 0.2 -o '" +
                                 folder.path.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Mesh m = ReadMesh(folder.path / "ribbed_plate.mesh");
    ASSERT_EQ(m.cells.size(), 1u);
    EXPECT_EQ(m.cells.at("Prisms").size(), 2 * surface.size());
    std::vector<char> used(m.points.size(), 0);
    for (const auto& c : m.cells.at("Prisms")) {
        for (const auto& t : Kinds().at("Prisms").corners)
            EXPECT_GT(Orient(m.points[size_t(c[size_t(t[0])])], m.points[size_t(c[size_t(t[1])])],
                             m.points[size_t(c[size_t(t[2])])], m.points[size_t(c[size_t(t[3])])]),
                      0);
    }
}

// Wrong values and an open surface: one line, a non-zero exit, nothing written.
TEST(MolvexVolumeLayers, BadInputGivesOneLineAndNoFile) {
    host_test::Folder folder("molvex-layers-bad");
    const fs::path open = folder.path / "open.stl";
    std::ofstream(open) << "solid open\n"
                           "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\n"
                           "vertex 1 0 0\nendloop\nendfacet\n"
                           "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                           "vertex 0 0 1\nendloop\nendfacet\nendsolid open\n";
    const fs::path out = folder.path / "out";
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"'" + kPlate + "' --cells layers --layers 0", 2},
        {"'" + kPlate + "' --cells layers --first-height -1", 2},
        {"'" + kPlate + "' --cells extrude", 2},
        {"'" + open.string() + "' --cells layers", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunHost(folder.path, "volume " + c.args + " -o '" + out.string() + "'");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find("molvex volume"), std::string::npos) << r.err;
        // Progress lines may come before; a refusal is one line (a usage error shows both
        // usage lines).
        size_t lines = 0;
        for (size_t at = r.err.find("molvex volume"); at != std::string::npos;
             at = r.err.find("molvex volume", at + 1))
            ++lines;
        if (c.status == 1) {
            EXPECT_EQ(lines, 1u) << r.err;
        }
        EXPECT_FALSE(fs::exists(out / "ribbed_plate.mesh"));
        EXPECT_FALSE(fs::exists(out / "open.mesh"));
    }
}

}  // namespace
