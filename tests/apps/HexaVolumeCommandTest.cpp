/*
 * Runs the volume command with hexahedral cells as a separate process and judges it by its exit
 * status, its text output and the files it writes. A shell command captures both output streams,
 * and the written text mesh is read back into points, cells and references. A mesh check then
 * works from the cells alone: corner numbers, orientation, shared sides and the closedness of the
 * outer boundary. Successful runs go through all of this, while refused runs are checked for
 * status, message and an output folder without files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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

// The arguments reach the shell unchanged, so callers must quote paths themselves, and
// `environment` must end in a space because the program's name follows it directly. Each run in
// the same folder overwrites the two capture files, so they are read before returning.
Result RunHost(const fs::path& folder, const std::string& args,
               const std::string& environment = "") {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = environment + "'" + MOLVEX_EXE + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    // std::system gives a wait status, not the exit code, so it has to be decoded; a process that
    // did not exit normally is reported as -1.
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = host_test::Slurp(out);
    r.err = host_test::Slurp(err);
    return r;
}

// The result carries its own single quotes for the shell and therefore cannot be opened as a file
// path.
std::string Example(const std::string& name) {
    return std::string("'") + MOLVEX_SOURCE_DIR + "/examples/" + name + "'";
}

// The hexahedral GMF mesh as written (text): points and hexahedra with their references.
struct HexMesh {
    std::vector<P> points;
    std::vector<std::array<int, 8>> cells;  // 1-based
    // Parallel to `cells`: entry c is the domain number of cell c.
    std::vector<int> references;
};

// Scans word by word, so sections other than the two handled here are passed over. A file that
// cannot be opened gives an empty mesh, not an error.
HexMesh ReadHexMesh(const fs::path& path) {
    HexMesh m;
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
        } else if (word == "Hexahedra") {
            size_t n = 0;
            in >> n;
            m.cells.resize(n);
            m.references.resize(n);
            for (size_t c = 0; c < n; ++c) {
                for (int& v : m.cells[c]) in >> v;
                in >> m.references[c];
            }
        }
    }
    return m;
}

// Six times the signed volume of the tetrahedron a, b, c, d. The origin with the unit points on x,
// y and z, in that order, gives +1; swapping two corners flips the sign.
double Det(const P& a, const P& b, const P& c, const P& d) {
    const P u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]},
        w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// What is wrong with a hexahedral mesh (empty when nothing): a cell not positive as the
// format numbers it (right-handed), a vertex no cell uses, two vertices at one place, a side
// shared by more than two cells, or a boundary that is not closed (an edge of the boundary
// sides not met by exactly two of them).
std::string Problem(const HexMesh& m) {
    // An empty mesh has no problem by these rules, so callers check the number of cells as well.
    std::set<int> used;
    std::map<std::array<int, 4>, int> sides;
    // Keeps the corner order of the last cell seen at a side. It is read only for sides counted
    // once, where that cell is the only one.
    std::map<std::array<int, 4>, std::array<int, 4>> oriented;
    // Each side is listed so that its normal points out of a right-handed cell. Neighbouring sides
    // therefore run their common edge in opposite directions, which the boundary check below
    // relies on.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& c : m.cells) {
        for (int v : c) {
            if (v < 1 || size_t(v) > m.points.size()) return "a vertex number out of range";
            used.insert(v);
        }
        auto p = [&](int k) { return m.points[size_t(c[size_t(k)] - 1)]; };
        // Six tetrahedra around the diagonal from corner 0 to corner 6 fill the cell. A unit cube
        // gives 1 for each, 6 in total; only the sign matters here.
        const double volume = Det(p(0), p(1), p(2), p(6)) + Det(p(0), p(2), p(3), p(6)) +
                              Det(p(0), p(3), p(7), p(6)) + Det(p(0), p(7), p(4), p(6)) +
                              Det(p(0), p(4), p(5), p(6)) + Det(p(0), p(5), p(1), p(6));
        // Written as a negation so that a NaN volume is rejected too.
        if (!(volume > 0)) return "a cell that is not positive";
        for (const auto& f : faces) {
            std::array<int, 4> side{c[size_t(f[0])], c[size_t(f[1])], c[size_t(f[2])],
                                    c[size_t(f[3])]};
            // Two cells list their common side in different orders; sorting the corners gives both
            // the same key.
            std::array<int, 4> key = side;
            std::sort(key.begin(), key.end());
            if (++sides[key] > 2) return "a side of three cells";
            oriented[key] = side;
        }
    }
    // Numbers out of range were refused above, so equal sizes mean that every vertex is used.
    if (used.size() != m.points.size()) return "a vertex no cell uses";
    // Coordinates are compared exactly as read, so points that differ in the last digit count as
    // two.
    if (std::set<P>(m.points.begin(), m.points.end()).size() != m.points.size())
        return "two vertices at one place";
    std::map<std::pair<int, int>, int> edges;
    for (const auto& [key, count] : sides) {
        if (count != 1) continue;
        const auto& s = oriented[key];
        // Edges are counted by direction. A lone cell has 6 boundary sides and 24 directed edges,
        // which form 12 opposite pairs.
        for (int k = 0; k < 4; ++k) ++edges[{s[size_t(k)], s[size_t((k + 1) % 4)]}];
    }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        // Two cells touching only along one edge also fail here, since each direction of that edge
        // is then counted twice.
        if (count != 1 || back == edges.end() || back->second != 1) return "an open boundary";
    }
    return "";
}

TEST(HexaVolumeCommand, TwoStackedCubesBecomeTwoTaggedDomainsInProcessAndThroughTheProgram) {
    host_test::Folder folder("molvex-hexa");
    const fs::path data = folder.path / "data";
    fs::create_directories(data);
    // The option starts with a space because it is appended straight after the quoted output path.
    for (const char* road : {"", " --program"}) {
        const fs::path out = folder.path / (road[0] != 0 ? "program" : "inprocess");
        const Result r = RunHost(folder.path,
                                 "volume " + Example("two_cubes_lower.stl") + " " +
                                     Example("two_cubes_upper.stl") +
                                     " --cells hexa --size 2 -o '" + out.string() + "'" + road,
                                 "MOLVEX_DATA='" + data.string() + "' ");
        ASSERT_EQ(r.status, 0) << road << r.err;
        // The counts show that the cubes share their interface: 10 x 10 x 20 cells need 11 x 11 x
        // 21 = 2541 nodes, while two separate cubes would have 2 x 1331 = 2662.
        EXPECT_NE(r.out.find("two_cubes_lower: 2541 nodes, 0 prisms, 0 tetrahedra, 0 pyramids, "
                             "2000 hexahedra in 2 domains\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("cells with non-positive volume: 0\n"), std::string::npos);
        const HexMesh mesh = ReadHexMesh(out / "two_cubes_lower.mesh");
        EXPECT_EQ(mesh.points.size(), 2541u);
        ASSERT_EQ(mesh.cells.size(), 2000u);
        EXPECT_EQ(std::count(mesh.references.begin(), mesh.references.end(), 1), 1000);
        EXPECT_EQ(std::count(mesh.references.begin(), mesh.references.end(), 2), 1000);
        for (size_t c = 0; c < mesh.cells.size(); ++c) {
            // This relies on corner 0 lying on the lower side of its cell: the top layer of the
            // lower cube then starts at z = 18, and the first layer of the upper one at z = 20.
            const double z = mesh.points[size_t(mesh.cells[c][0] - 1)][2];
            EXPECT_EQ(mesh.references[c], z < 20 ? 1 : 2);
        }
        EXPECT_EQ(Problem(mesh), "") << road;
        EXPECT_TRUE(fs::exists(out / "two_cubes_lower.bdf"));
        EXPECT_TRUE(fs::exists(out / "two_cubes_lower.pg3"));
    }
    // The program's work files are gone.
    for (const auto& e : fs::recursive_directory_iterator(data))
        EXPECT_FALSE(e.is_regular_file() && e.path().filename().string().rfind("solidmesh", 0) == 0)
            << e.path();
}

TEST(HexaVolumeCommand, TheRibbedPlateGivesAClosedPositiveConformingMesh) {
    host_test::Folder folder("molvex-hexa");
    const Result r =
        RunHost(folder.path, "volume " + Example("ribbed_plate.stl") +
                                 " --cells hexa --size 2 -o '" + folder.path.string() + "/out'");
    ASSERT_EQ(r.status, 0) << r.err;
    const HexMesh mesh = ReadHexMesh(folder.path / "out/ribbed_plate.mesh");
    // Rules out an empty or nearly empty mesh, which the next check alone would accept.
    ASSERT_GT(mesh.cells.size(), 1000u);
    EXPECT_EQ(Problem(mesh), "");
    EXPECT_NE(r.out.find(std::to_string(mesh.cells.size()) + " hexahedra in 1 domains"),
              std::string::npos);
}

TEST(HexaVolumeCommand, RefusalsEndWithOneLineAndWriteNothing) {
    host_test::Folder folder("molvex-hexa");
    // A cube with one triangle missing.
    std::ifstream cube(std::string(MOLVEX_SOURCE_DIR) + "/examples/two_cubes_lower.stl");
    std::stringstream text;
    text << cube.rdbuf();
    std::string stl = text.str();
    // Cutting from the start of one facet to the start of the next removes exactly one whole
    // triangle and leaves the rest of the text valid.
    const size_t first = stl.find("  facet"), second = stl.find("  facet", first + 1);
    stl.erase(first, second - first);
    std::ofstream(folder.path / "open.stl") << stl;
    const std::string cubes = Example("two_cubes_lower.stl") + " " + Example("two_cubes_upper.stl");
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* says;
    };
    // Status 2 goes with arguments the command does not accept, status 1 with accepted arguments
    // whose surface or size yields no mesh. A size of 100 is five times the cube's edge of 20, so
    // no hexahedron results.
    const Case cases[] = {
        {"size not a number", Example("two_cubes_lower.stl") + " --cells hexa --size two", 2,
         "the size must be a number"},
        {"size zero", Example("two_cubes_lower.stl") + " --cells hexa --size 0", 2,
         "the size must be a number"},
        {"two surfaces without hexa", cubes, 2, "usage: molvex volume"},
        {"unknown cell kind", cubes + " --cells prism", 2, "usage: molvex volume"},
        {"open surface", "'" + (folder.path / "open.stl").string() + "' --cells hexa", 1,
         "open.stl: the surface is not closed"},
        {"no hexahedron", Example("two_cubes_lower.stl") + " --cells hexa --size 100", 1,
         "two_cubes_lower.stl: "},
        {"no hexahedron, program",
         Example("two_cubes_lower.stl") + " --cells hexa --size 100 --program", 1,
         "ERROR 2270: the result holds no hexahedron"},
    };
    for (const Case& c : cases) {
        const fs::path out = folder.path / "out";
        const Result r = RunHost(folder.path, "volume " + c.args + " -o '" + out.string() + "'",
                                 "MOLVEX_DATA='" + (folder.path / "data").string() + "' ");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        // When the mesher's progress text appears in the error stream, two lines are deducted for
        // it, so exactly one line of refusal must remain.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') -
                      (r.err.find("Building mesh relations") != std::string::npos ? 2 : 0),
                  1)
            << c.name << ": " << r.err;
        // The cases share one output folder, so a file left by one of them would make the later
        // ones fail too.
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << c.name;
    }
}

}  // namespace
