// `molvex channels --mould BLOCK` end to end: the bundled network joined to the bundled block,
// checked from the files written; a block that cannot be used is refused before any work.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "HostVolumeFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

const fs::path kExamples = fs::path(MOLVEX_SOURCE_DIR) / "examples";
const fs::path kLines = kExamples / "cooling_network.bea";
const fs::path kBlock = kExamples / "cooling_mould.stl";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

/// The vertices and triangles of a GMF text surface (vertex numbers from 0).
struct Surface {
    std::vector<P> points;
    std::vector<std::array<int, 3>> triangles;
};

Surface ReadSurface(const fs::path& path) {
    Surface s;
    std::ifstream in(path);
    std::string word;
    while (in >> word) {
        size_t n = 0;
        int ref = 0;
        if (word == "Vertices") {
            in >> n;
            s.points.resize(n);
            for (P& p : s.points) in >> p[0] >> p[1] >> p[2] >> ref;
        } else if (word == "Triangles") {
            in >> n;
            s.triangles.resize(n);
            for (auto& t : s.triangles) {
                in >> t[0] >> t[1] >> t[2] >> ref;
                for (int& k : t) --k;
            }
        }
    }
    return s;
}

/// Empty when every edge lies in exactly two triangles that run it in opposite directions.
std::string SurfaceFault(const Surface& s) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : s.triangles)
        for (int j = 0; j < 3; ++j) ++directed[{t[size_t(j)], t[size_t((j + 1) % 3)]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1)
            return "edge " + std::to_string(edge.first + 1) + "-" +
                   std::to_string(edge.second + 1) + " is not shared by exactly two triangles";
    }
    return {};
}

bool HasPoint(const std::vector<P>& points, const P& q) {
    for (const P& p : points)
        if (std::fabs(p[0] - q[0]) < 1e-6 && std::fabs(p[1] - q[1]) < 1e-6 &&
            std::fabs(p[2] - q[2]) < 1e-6)
            return true;
    return false;
}

// The bundled network through the bundled block: a sound channel mesh whose section vertices
// on each crossed face are vertices of the closed block surface, whose box is the input box.
TEST(ChannelsMouldCommand, JoinsTheBundledNetworkToTheBlock) {
    Folder folder("molvex-channels-mould");
    const fs::path out = folder.path / "out";
    const Result r = RunHost(folder.path, "channels " + Quoted(kLines) + " -o " + Quoted(out) +
                                              " --mould " + Quoted(kBlock));
    ASSERT_EQ(r.status, 0) << r.err;
    const Mesh channel = ReadMesh(out / "cooling_network.mesh");
    EXPECT_EQ(VolumeFault(channel), "");
    const Surface mould = ReadSurface(out / "cooling_network_mould_1.mesh");
    EXPECT_EQ(SurfaceFault(mould), "");
    P lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const P& p : mould.points)
        for (int a = 0; a < 3; ++a) {
            lo[size_t(a)] = std::min(lo[size_t(a)], p[size_t(a)]);
            hi[size_t(a)] = std::max(hi[size_t(a)], p[size_t(a)]);
        }
    EXPECT_EQ(lo, (P{50, -30, -30}));
    EXPECT_EQ(hi, (P{150, 30, 30}));

    // The crossed faces: x = 50, x = 150 and y = 30, each with its two in-face coordinates.
    struct Face {
        int axis;
        double at;
    };
    for (const Face& f : {Face{0, 50.0}, Face{0, 150.0}, Face{1, 30.0}}) {
        int inSection = 0;
        for (const P& p : channel.points) {
            if (std::fabs(p[size_t(f.axis)] - f.at) > 1e-6) continue;
            if (p[0] < 50 || p[0] > 150 || std::fabs(p[1]) > 30 || std::fabs(p[2]) > 30) continue;
            ++inSection;
            EXPECT_TRUE(HasPoint(mould.points, p)) << p[0] << " " << p[1] << " " << p[2];
        }
        EXPECT_GE(inSection, 6) << "face " << f.axis << " = " << f.at;
    }
    // The join's figures by value: they come out the same in every build and every run (no
    // order taken from addresses), and the README quotes them.
    EXPECT_NE(r.err.find("mould 1: 3 sections, 126 cells carved, 1081 tetrahedra filled\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("cooling_network: 1328 nodes, 1260 prisms, 2659 tetrahedra, 0 pyramids, "
                         "0 hexahedra\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(channel.points.size(), 1328u);
    EXPECT_EQ(channel.Count("Tetrahedra"), 2659u);
    EXPECT_EQ(mould.points.size(), 412u);
    EXPECT_EQ(mould.triangles.size(), 820u);
    EXPECT_NE(r.out.find("cooling_network_mould_1: 412 vertices, 820 triangles, 3 sections\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("cells outside every mould block: 1833\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cooling_network.mesh", "cooling_network.pg3",
                                               "cooling_network_mould_1.mesh",
                                               "cooling_network_mould_1.stl"}));
}

// The count of channel cells outside every block, by value: a cell is outside a block when a
// node of it lies outside the block's box (the blocks here are boxes). The bundled block is
// crossed; the same block moved 1000 mm away meets no channel and has every cell outside.
TEST(ChannelsMouldCommand, CountsTheCellsOutsideEveryBlockOnEveryPath) {
    Folder folder("molvex-channels-mould-outside");
    std::string stl = Slurp(kBlock);
    const std::regex vertex(R"(vertex\s+(\S+))");
    std::string moved;
    auto from = stl.cbegin();
    for (std::smatch m; std::regex_search(from, stl.cend(), m, vertex); from = m[0].second)
        moved += m.prefix().str() + "vertex " + std::to_string(std::stod(m[1]) + 1000);
    moved.append(from, stl.cend());
    const fs::path away = folder.path / "away.stl";
    std::ofstream(away) << moved;
    struct Case {
        const char* name;
        fs::path block;
        P lo, hi;
    };
    for (const Case& c : {Case{"crossed", kBlock, {50, -30, -30}, {150, 30, 30}},
                          Case{"away", away, {1050, -30, -30}, {1150, 30, 30}}}) {
        SCOPED_TRACE(c.name);
        const fs::path out = folder.path / c.name;
        const Result r = RunHost(folder.path, "channels " + Quoted(kLines) + " -o " + Quoted(out) +
                                                  " --mould " + Quoted(c.block));
        ASSERT_EQ(r.status, 0) << r.err;
        const Mesh channel = ReadMesh(out / "cooling_network.mesh");
        size_t outside = 0, cells = 0;
        for (const auto& [kind, list] : channel.cells)
            for (const auto& cell : list) {
                ++cells;
                bool out = false;
                for (int v : cell)
                    for (size_t a = 0; a < 3; ++a)
                        out = out || channel.points[size_t(v)][a] < c.lo[a] - 1e-3 ||
                              channel.points[size_t(v)][a] > c.hi[a] + 1e-3;
                outside += out ? 1 : 0;
            }
        if (std::string(c.name) == "away") {
            EXPECT_EQ(outside, cells);
        }
        EXPECT_NE(r.out.find("cells outside every mould block: " + std::to_string(outside) + "\n"),
                  std::string::npos)
            << r.out;
    }
}

// A missing or open block is refused in one line naming it, before the channels are meshed,
// and nothing is written.
TEST(ChannelsMouldCommand, RefusesABlockItCannotUse) {
    Folder folder("molvex-channels-mould-bad");
    std::string stl = Slurp(kBlock);
    // Drop the first facet: the block is open there.
    const size_t first = stl.find("  facet"), second = stl.find("  facet", first + 1);
    const fs::path open = folder.path / "open.stl";
    std::ofstream(open) << stl.substr(0, first) + stl.substr(second);
    struct Case {
        const char* name;
        fs::path block;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"missing", folder.path / "none.stl", "cannot open"},
        {"open", open, "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = folder.path / (std::string("out-") + c.name);
        const Result r = RunHost(folder.path, "channels " + Quoted(kLines) + " -o " + Quoted(out) +
                                                  " --mould " + Quoted(c.block));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("molvex channels: " + c.block.string() + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
}

}  // namespace
