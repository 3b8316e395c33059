// `molvex volume` end to end: the host binary runs on small surface files written here, and
// its output files are read back with the engine's own readers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HostTestFiles.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;
using host_test::Slurp;
using host_test::Snapshot;

// Corner k sits at xyz[3k] to xyz[3k + 2], and the order of the corners is the only record of
// which way the triangle faces. Nothing is shared between triangles: a corner where five of them
// meet is stored five times, so moving it means changing each copy.
struct Triangle {
    std::array<double, 9> xyz;
};

// The twelve outward triangles of the box [a, b]^3.
std::vector<Triangle> Box(double a, double b) {
    // Corners 0 to 3 go round the bottom z = a and corner i + 4 lies straight above corner i.
    const double c[8][3] = {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a},
                            {a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}};
    // Each side is listed counter-clockwise as seen from outside. For {0, 3, 2, 1} the first edge
    // runs along +y and the second along +x, so their cross product points to -z, out of the
    // bottom.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<Triangle> out;
    for (const auto& q : quads) {
        // Both halves of a quad run along its diagonal, one from q[2] to q[0] and the other back,
        // so the closed box has each side once in each direction. Triangles 2s and 2s + 1 belong
        // to side s, which is why index 2 is the first triangle of the top.
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, {q[2], q[3], q[0]}}) {
            Triangle tri;
            for (int k = 0; k < 3; ++k)
                for (int d = 0; d < 3; ++d) tri.xyz[3 * k + d] = c[t[k]][d];
            out.push_back(tri);
        }
    }
    return out;
}

void WriteAsciiStl(const fs::path& path, const std::vector<Triangle>& triangles) {
    std::ofstream out(path);
    out << "solid test\n";
    for (const Triangle& t : triangles) {
        // The normal is written as zero, so only the corner order tells the reader which side is
        // out.
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int k = 0; k < 3; ++k)
            out << "   vertex " << t.xyz[3 * k] << ' ' << t.xyz[3 * k + 1] << ' '
                << t.xyz[3 * k + 2] << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid test\n";
}

// A text GMF surface of the triangles, three vertices of its own each (the host merges them).
void WriteGmf(const fs::path& path, const std::vector<Triangle>& triangles) {
    std::ofstream out(path);
    out << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << 3 * triangles.size() << '\n';
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k)
            out << t.xyz[3 * k] << ' ' << t.xyz[3 * k + 1] << ' ' << t.xyz[3 * k + 2] << " 0\n";
    out << "Triangles\n" << triangles.size() << '\n';
    // GMF numbers vertices from 1: triangle 0 takes 1 2 3 and triangle 1 takes 4 5 6. The closing
    // 0 on the line is the reference.
    for (size_t i = 0; i < triangles.size(); ++i)
        out << 3 * i + 1 << ' ' << 3 * i + 2 << ' ' << 3 * i + 3 << " 0\n";
    out << "End\n";
}

using SolidPtr = std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)>;

// The volume mesh of a GMF file written by the host; null when it cannot be read.
SolidPtr ReadVolumeMesh(const fs::path& path) {
    CDataFileImplement files;
    // The mesh outlives the local reader and is freed through DeleteSolidDataNew. A unique_ptr
    // does not call its deleter on null, so a failed read simply reaches the caller's ASSERT_TRUE.
    return SolidPtr(files.ReadMeshFile_Solid(CString::FromUtf8(path.string())),
                    [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
}

struct Result {
    // Stays outside the range 0 to 255 of real exit codes, so it cannot be mistaken for one.
    int status = -1;
    std::string out, err;
};

// Runs the host with `args` (shell words, quoted by the caller), capturing both streams.
// `environment` (NAME='value' words) goes before the command.
Result RunHost(const fs::path& folder, const std::string& args,
               const std::string& environment = std::string()) {
    // Both captures lie in the test's own folder and are overwritten by the next run, so a test
    // that counts output files must send the host's output to a subfolder.
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    // `environment` is joined without a separator and therefore has to end in a space. The paths
    // stand in single quotes, so a folder name holding a single quote would break the command.
    const std::string command = environment + "'" + MOLVEX_EXE + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    // std::system returns a wait status, not an exit code, and must be decoded first. A host
    // killed by a signal shows up as -1, or as a code above 128 when the shell reports the death;
    // neither equals the 0, 1 or 2 the tests expect.
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// A temporary folder of this file's tests.
struct Folder : host_test::Folder {
    Folder() : host_test::Folder("molvex-volume") {}
};

// The box [0, x] x [0, y] x [0, z] with each side in n x n squares of two triangles, outward.
std::vector<Triangle> GridBox(double x, double y, double z, int n) {
    // Each side by its corner and two edges, their cross product pointing out.
    const double sides[6][9] = {{0, 0, 0, 0, y, 0, x, 0, 0}, {0, 0, z, x, 0, 0, 0, y, 0},
                                {0, 0, 0, x, 0, 0, 0, 0, z}, {0, y, 0, 0, 0, z, x, 0, 0},
                                {0, 0, 0, 0, 0, z, 0, y, 0}, {x, 0, 0, 0, y, 0, 0, 0, z}};
    std::vector<Triangle> out;
    for (const auto& s : sides) {
        // Gives coordinate d of grid point (i, j) on side s. Multiplying before dividing makes i =
        // n land exactly on the far edge, (10 * 6) / 6 = 10, and gives two sides the same value on
        // their common edge, so the surface stays closed.
        const auto at = [&](int i, int j, int d) {
            return s[d] + (s[3 + d] * i + s[6 + d] * j) / n;
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The two triangles share the diagonal from (i, j) to (i + 1, j + 1) and run along
                // it in opposite directions. Both turn from the first edge towards the second,
                // which keeps them outward. A side has 2 * n * n triangles, so with n = 6 index 72
                // is the first one of the second side, z = 10.
                const int corners[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                                              {{i + 1, j + 1}, {i, j + 1}, {i, j}}};
                for (const auto& c : corners) {
                    Triangle t;
                    for (int k = 0; k < 3; ++k)
                        for (int d = 0; d < 3; ++d) t.xyz[3 * k + d] = at(c[k][0], c[k][1], d);
                    out.push_back(t);
                }
            }
    }
    return out;
}

// Splits triangle i at a point just off the middle of its first side: the sliver that results
// is kept by the mesher, so a tetrahedron on it is nearly flat.
std::vector<Triangle> WithSliver(std::vector<Triangle> triangles, size_t i) {
    // A copy, because the first pass of the loop below overwrites triangles[i] while the later
    // passes still need the original corners.
    const Triangle t = triangles[i];
    std::array<double, 3> p;
    // The shift is a thousandth of the way from the first corner to the third. For triangle 2 of
    // Box(0, 10), with corners (0, 0, 10), (10, 0, 10) and (10, 10, 10), the point is (5.01, 0.01,
    // 10): a triangle 10 long and 0.01 high.
    for (int d = 0; d < 3; ++d)
        p[d] = (t.xyz[d] + t.xyz[3 + d]) / 2 + 1e-3 * (t.xyz[6 + d] - t.xyz[d]);
    // Pass k puts the point in place of corner (k + 2) % 3, so each part keeps one original side
    // and its direction, and the outline still matches the neighbours. Pass 0 replaces the third
    // corner and makes the sliver. The list grows by two, from 12 to 14 for a plain box.
    for (int k = 0; k < 3; ++k) {
        Triangle part = t;
        for (int d = 0; d < 3; ++d) part.xyz[3 * ((k + 2) % 3) + d] = p[d];
        if (k == 0)
            triangles[i] = part;
        else
            triangles.push_back(part);
    }
    return triangles;
}

size_t CountLinesStartingWith(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word, 0) == 0) ++n;
    return n;
}

// The counts printed by the host are the reference here: the GMF, NASTRAN and PG3 files are each
// read back and must hold the same numbers of nodes and tetrahedra.
TEST(VolumeCommand, MeshesAClosedSurfaceAndWritesFilesThatReadBack) {
    Folder folder;
    WriteAsciiStl(folder.path / "box.stl", Box(0, 10));
    const Result r = RunHost(folder.path, "volume '" + (folder.path / "box.stl").string() +
                                              "' -o '" + (folder.path / "out").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"((\d+) nodes, (\d+) tetrahedra)")))
        << r.out;
    const size_t nodes = std::stoul(m[1]), tets = std::stoul(m[2]);
    // A box mesh keeps at least its eight corners, and a box cannot be cut into fewer than five
    // tetrahedra.
    EXPECT_GE(nodes, 8u);
    EXPECT_GE(tets, 5u);
    EXPECT_NE(r.out.find("median"), std::string::npos);

    const SolidPtr solid = ReadVolumeMesh(folder.path / "out" / "box.mesh");
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->m_VertexDataVector->size(), nodes);
    EXPECT_EQ(solid->m_TetrahedralDataVector->size(), tets);

    const std::string bdf = Slurp(folder.path / "out" / "box.bdf");
    EXPECT_EQ(CountLinesStartingWith(bdf, "GRID"), nodes);
    EXPECT_EQ(CountLinesStartingWith(bdf, "CTETRA"), tets);

    // The analyses' file reads back to the same mesh; no mirror faces, no BCM3 beside it.
    CSolidDataNewImplement tool;
    CArray<CSolidDataNew*> read;
    CArray<int> groups;
    ASSERT_TRUE(tool.ReadPG3File(CString::FromUtf8((folder.path / "out" / "box.pg3").string()),
                                 read, groups));
    // Fatal on failure, since the lines below index read[0].
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(read[0]->m_VertexDataVector->size(), nodes);
    EXPECT_EQ(read[0]->m_TetrahedralDataVector->size(), tets);
    EXPECT_EQ(read[0]->m_DomainCode, -1);
    // The reader hands over raw pointers, so the solid is freed here, after its last use.
    DeleteSolidDataNew(read[0], true);
    EXPECT_FALSE(fs::exists(folder.path / "out" / "box.BCM3"));
    EXPECT_NE(r.out.find("box.pg3"), std::string::npos) << r.out;
    // The three files and nothing else: no private folder of the set is left.
    EXPECT_EQ(Snapshot(folder.path / "out").size(), 3u);
    // A sound box gives no warning.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// Each row of the table is one run that must fail with its own exit status and a telling fragment
// on stderr. The output folders are checked together at the end.
TEST(VolumeCommand, FailuresEndWithOneLineAndWriteNothing) {
    Folder folder;
    std::vector<Triangle> open = Box(0, 10);
    // Taking away one triangle leaves its three sides without a neighbour.
    open.pop_back();
    WriteAsciiStl(folder.path / "open.stl", open);
    std::vector<Triangle> crossing = Box(0, 10);
    // Each box is closed by itself and the two overlap in [5, 10]^3, so the input passes the
    // closedness check and has to be refused for the intersection.
    for (const Triangle& t : Box(5, 15)) crossing.push_back(t);
    WriteAsciiStl(folder.path / "crossing.stl", crossing);
    WriteAsciiStl(folder.path / "box.stl", Box(0, 10));
    // Beyond the mesher's arithmetic: a corner moved 1e9 away, a box 1e-12 thick.
    std::vector<Triangle> needle = Box(0, 10);
    // The corner at the origin is moved in each triangle that holds it; missing one copy would
    // open the surface and bring up the wrong error. The exact comparison with 0 works because Box
    // copies its bounds unchanged.
    for (Triangle& t : needle)
        for (int k = 0; k < 9; k += 3)
            if (t.xyz[k] == 0 && t.xyz[k + 1] == 0 && t.xyz[k + 2] == 0)
                t.xyz[k] = t.xyz[k + 1] = t.xyz[k + 2] = 1e9;
    WriteAsciiStl(folder.path / "needle.stl", needle);
    std::vector<Triangle> flat = Box(0, 10);
    // Indices 2, 5 and 8 are the z values. The top at 10 comes down to 1e-11, and the surface
    // remains closed.
    for (Triangle& t : flat)
        for (int k = 2; k < 9; k += 3) t.xyz[k] *= 1e-12;
    WriteAsciiStl(folder.path / "flat.stl", flat);
    // Serves two rows: as a parent under which no output folder can be created, and as a surface
    // whose name has no extension to tell its kind.
    std::ofstream(folder.path / "plain-file") << "x";
    std::ofstream(folder.path / "garbage.stl") << "solid x\n facet normal nonsense\n";
    // A tetrahedron without its face 1 4 3.
    std::ofstream(folder.path / "open.obj")
        << "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 2 3 4\n";
    // The closed tetrahedron with its face 1 4 3 turned (three sides twice one way, never
    // the other), and with a fin 1 2 5 on its edge 1 2 (three sides on that edge).
    std::ofstream(folder.path / "turned.obj")
        << "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 3 4\n";
    // The count in the message is of distinct directed sides. With the fin, 1 to 2 occurs twice
    // against a single 2 to 1, and 2 to 5 and 5 to 1 have no partner: four in all. The first met
    // is 2 to 1 in face 1 3 2, hence from (10, 0, 0) to (0, 0, 0).
    std::ofstream(folder.path / "fin.obj") << "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nv 5 5 5\n"
                                              "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\nf 1 2 5\n";
    // By its extension this would be a surface, so the host has to notice that it is a folder.
    fs::create_directory(folder.path / "folder.stl");

    const std::string dir = folder.path.string();
    // Status 1 stands for a run that failed on its files, 2 for a command line that was refused.
    // In open.obj the lone sides are 1 to 3, 4 to 1 and 3 to 4; in turned.obj the same three occur
    // twice each but are counted once, so both rows expect 3.
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"missing file", "volume '" + dir + "/none.stl' -o '" + dir + "/o1'", 1, "cannot open"},
        {"open surface", "volume '" + dir + "/open.stl' -o '" + dir + "/o2'", 1, "not closed"},
        {"open tetrahedron", "volume '" + dir + "/open.obj' -o '" + dir + "/o2'", 1,
         "open.obj: the surface is not closed: 3 triangle sides without a matching neighbour, "
         "the first from (0, 0, 0) to (0, 10, 0)"},
        {"turned face", "volume '" + dir + "/turned.obj' -o '" + dir + "/o2'", 1,
         "turned.obj: the surface is not closed: 3 triangle sides without a matching neighbour, "
         "the first from (0, 0, 0) to (0, 10, 0)"},
        {"fin on an edge", "volume '" + dir + "/fin.obj' -o '" + dir + "/o2'", 1,
         "fin.obj: the surface is not closed: 4 triangle sides without a matching neighbour, "
         "the first from (10, 0, 0) to (0, 0, 0)"},
        {"folder as surface", "volume '" + dir + "/folder.stl' -o '" + dir + "/o2'", 1,
         "folder.stl is a folder, not a surface mesh file"},
        {"self-intersecting", "volume '" + dir + "/crossing.stl' -o '" + dir + "/o3'", 1,
         "refused"},
        {"malformed file", "volume '" + dir + "/garbage.stl' -o '" + dir + "/o4'", 1,
         "cannot read"},
        {"corner far away", "volume '" + dir + "/needle.stl' -o '" + dir + "/o6'", 1,
         "nearer than the mesher resolves"},
        {"flat box", "volume '" + dir + "/flat.stl' -o '" + dir + "/o7'", 1,
         "nearer than the mesher resolves"},
        {"unwritable folder", "volume '" + dir + "/box.stl' -o '" + dir + "/plain-file/sub'", 1,
         "output folder"},
        {"unknown kind", "volume '" + dir + "/plain-file' -o '" + dir + "/o5'", 1, "unknown"},
        {"bad gradation", "volume '" + dir + "/box.stl' --gradation 0.5", 2, "gradation"},
        {"bad level", "volume '" + dir + "/box.stl' --optimisation wild", 2, "optimisation"},
        {"bad time limit", "volume '" + dir + "/box.stl' --time-limit -3", 2, "time limit"},
        {"remeshing size 0", "volume '" + dir + "/box.stl' --remesh 0", 2, "remeshing size"},
        {"remeshing size no number", "volume '" + dir + "/box.stl' --remesh 2mm", 2,
         "remeshing size"},
        {"no surface", "volume -o '" + dir + "'", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunHost(folder.path, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The sum must be one, so a run may print an error line or a usage line but not both.
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume:") +
                      CountLinesStartingWith(r.err, "usage:"),
                  1u)
            << r.err;
    }
    // The host may have created the folder before it failed, so an empty one is accepted. Several
    // rows share o2, and a file left by any of them shows here.
    for (const char* out : {"o1", "o2", "o3", "o4", "o5", "o6", "o7"}) {
        const fs::path p = folder.path / out;
        EXPECT_TRUE(!fs::exists(p) || fs::is_empty(p)) << out;
    }
}

TEST(VolumeCommand, RefusedFilesSayWhyInOneLine) {
    Folder folder;
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
    const struct {
        const char* file;
        std::string text;
        const char* says;
    } cases[] = {
        {"corner.obj", v + "f 1 2 3\nf 1 2 9\n", "a corner number out of range at line 6"},
        {"infinite.obj", "v 0 0 0\nv 1e400 0 0\n", "not a finite number at line 2"},
        {"points.obj", v, "holds no triangle"},
        {"points.off", "OFF\n3 0\n0 0 0\n1 0 0\n0 1 0\n", "holds no triangle"},
        {"short.off", "OFF\n4 2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n",
         "truncated after line 7: 1 of 2 faces"},
        {"garbage.stl", "solid x\n facet normal nonsense\n", "a number expected at line 2"},
        {"short.stl", std::string(80, '\0') + std::string("\x05\0\0\0", 4) + std::string(10, 'x'),
         "truncated at byte 94: a count of 5 facets needs 334 bytes"},
        {"upper.MESHB", "x", "lower-case extension .meshb"},
        {"version.mesh", "MeshVersionFormatted 7\nDimension 3\nEnd\n", "not a GMF mesh"},
        {"corner.mesh",
         "MeshVersionFormatted 2\nDimension 3\nVertices\n3\n0 0 0 0\n1 0 0 0\n0 1 0 0\n"
         "Triangles\n1\n1 2 4 0\nEnd\n",
         "element 1 names vertex 4, outside 1..3"},
        {"count.mesh",
         "MeshVersionFormatted 2\nDimension 3\nVertices\n1000\n0 0 0 0\n1 0 0 0\n0 1 0 0\n"
         "Triangles\n1\n1 2 3 0\nEnd\n",
         "the Vertices block announces 1000 vertices but the file holds only 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Binary mode keeps the zero bytes and line ends as given. The temporary stream closes at
        // the end of the statement, so the file is complete before the host opens it.
        std::ofstream(folder.path / c.file, std::ios::binary) << c.text;
        const Result r = RunHost(folder.path, "volume '" + (folder.path / c.file).string() +
                                                  "' -o '" + (folder.path / "out").string() + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Nothing before the error: no reader progress, no message box.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("molvex volume: ", 0), 0u) << r.err;
    }
    // The rows share this folder and nothing removes it between runs, so one check at the end
    // proves that no refused file led to its creation.
    EXPECT_FALSE(fs::exists(folder.path / "out"));
}

TEST(VolumeCommand, TheFilesAreOneSetWrittenWholeOrNotAtAll) {
    Folder folder;
    WriteAsciiStl(folder.path / "box.stl", Box(0, 10));
    const fs::path out = folder.path / "out";
    const std::string args =
        "volume '" + (folder.path / "box.stl").string() + "' -o '" + out.string() + "'";
    // A folder in the place of any one of the three files, earlier versions of the other two
    // beside it: the run ends with one line and the output folder is exactly as it was.
    for (const char* blocked : {"box.bdf", "box.mesh", "box.pg3"}) {
        SCOPED_TRACE(blocked);
        // Each round starts from an empty folder; otherwise the blocking folder of the round
        // before would still be in the way and the message could name the wrong file.
        fs::remove_all(out);
        fs::create_directories(out);
        for (const char* name : {"box.bdf", "box.mesh", "box.pg3"}) {
            // Made a string so that the characters are compared and not the two pointers.
            if (std::string(name) == blocked) {
                fs::create_directory(out / name);
                // With a file inside, the folder cannot be cleared away by a plain removal of an
                // empty directory.
                std::ofstream(out / name / "inside") << "kept";
            } else {
                std::ofstream(out / name) << "earlier " << name;
            }
        }
        // Has to be taken after the setup and before the run, as it is what the folder is compared
        // with afterwards.
        const auto before = Snapshot(out);
        const Result r = RunHost(folder.path, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume:"), 1u) << r.err;
        EXPECT_NE(r.err.find("cannot write " + (out / blocked).string() +
                             ": a folder of that name is in the way"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Snapshot(out), before);
    }
    // Without the folder the run replaces the earlier files and leaves nothing else.
    fs::remove_all(out / "box.pg3");
    const Result r = RunHost(folder.path, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto after = Snapshot(out);
    EXPECT_EQ(after.size(), 3u);
    for (const auto& [name, content] : after)
        EXPECT_EQ(content.rfind("earlier", 0), std::string::npos) << name;

    // The volume mesh would replace the surface it is made from: refused, the surface kept.
    const fs::path surface = folder.path / "in" / "part.mesh";
    fs::create_directories(surface.parent_path());
    WriteGmf(surface, Box(0, 10));
    const std::string text = Slurp(surface);
    const Result same = RunHost(folder.path, "volume '" + surface.string() + "' -o '" +
                                                 surface.parent_path().string() + "'");
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("it is the surface being meshed"), std::string::npos) << same.err;
    EXPECT_EQ(Slurp(surface), text);
    // Only the surface is there: the refusal also kept the NASTRAN and PG3 files from being
    // written.
    EXPECT_EQ(Snapshot(surface.parent_path()).size(), 1u);
}

// The ratios of circumscribed diameter to inscribed radius of a solid's tetrahedra.
std::vector<float> Ratios(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    // The array is owned here and released with delete[]. It holds one value per tetrahedron, in
    // the mesh's order.
    std::unique_ptr<float[]> ratios(tool.CheckAspectRatio(solid));
    // An empty vector marks the failure; the caller notices it by comparing sizes.
    if (!ratios) return {};
    return std::vector<float>(ratios.get(), ratios.get() + solid->m_TetrahedralDataVector->size());
}

// The first half checks when the warning appears and which bound caused it; the second meshes the
// same sliver surface again with --remesh and measures the result.
TEST(VolumeCommand, WarnsOfAnUnusableMeshAndRemeshingTheSurfaceMendsIt) {
    Folder folder;
    // Either bound alone makes the mesh unusable: a few cells far too flat, or many poor ones.
    const struct {
        // In a plain box a few flat cells are a large share of a small mesh, so both bounds are
        // passed. On the 6 x 6 grid the same defect is lost among many good cells and only the
        // worst value tells. The slab, 10 wide and 0.2 thick, has poor cells throughout but none
        // extreme.
        const char* name;
        std::vector<Triangle> triangles;
        // True when more than 1% of the tetrahedra lie above a ratio of 100, and when the worst
        // ratio is above 10000.
        bool manyAbove100, worstAbove1e4;
    } cases[] = {
        {"sliver.stl", WithSliver(Box(0, 10), 2), true, true},
        {"fine-sliver.stl", WithSliver(GridBox(10, 10, 10, 6), 72), false, true},
        {"slab.stl", GridBox(10, 10, 0.2, 1), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder.path / c.name;
        WriteAsciiStl(input, c.triangles);
        // The mesh is written all the same, with one line of warning after it.
        const Result r = RunHost(folder.path, "volume '" + input.string() + "' -o '" +
                                                  (folder.path / "asis").string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume: warning: " + input.string() +
                                                    ": the mesh is unusable for an analysis ("),
                  1u)
            << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.err, m,
            std::regex(R"(\(([0-9.]+)% of the tetrahedra above 100, worst ([0-9.e+]+)\))")))
            << r.err;
        // Compared with the expected flag both ways, so a case also fails when the bound it should
        // respect is exceeded.
        EXPECT_EQ(std::stod(m[1]) > 1.0, c.manyAbove100) << r.err;
        EXPECT_EQ(std::stod(m[2]) > 1e4, c.worstAbove1e4) << r.err;
        EXPECT_NE(r.err.find("--remesh SIZE"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(folder.path / "asis" / fs::path(c.name).replace_extension(".pg3")));
    }

    const fs::path input = folder.path / "sliver.stl";
    // Ends inside an open quote, which the run below closes after adding its output folder.
    const std::string args = "volume '" + input.string() + "' -o '";
    // Remeshed at 2 mm first: the box's shape with its sharp edges, triangles about 2 mm, and
    // no cell the analyses cannot use.
    const Result mended =
        RunHost(folder.path, args + (folder.path / "remeshed").string() + "' --remesh 2");
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(mended.err.find("warning"), std::string::npos) << mended.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(mended.out, m,
                                  std::regex(R"(remeshed at 2 mm: (\d+) triangles \(from 14\))")))
        << mended.out;
    // A 10 mm side holds 5 x 5 squares of 2 mm. One triangle for each is a loose floor of 150,
    // about half of what an even mesh would have.
    EXPECT_GT(std::stoul(m[1]), 6u * 25u);  // each 10 mm side in 2 mm triangles

    const SolidPtr solid = ReadVolumeMesh(folder.path / "remeshed" / "sliver.mesh");
    ASSERT_TRUE(solid);
    const std::vector<Vec3f>& p = *solid->m_VertexDataVector;
    double volume = 0, longest = 0;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const Vec3f a = p[t.m_NodeIndex[0]], b = p[t.m_NodeIndex[1]], c = p[t.m_NodeIndex[2]],
                    d = p[t.m_NodeIndex[3]];
        // A tetrahedron's volume is a sixth of the triple product of three edges from one corner;
        // the absolute value makes the sum independent of node order. The total must be 10^3 =
        // 1000, which a hole in the mesh or a rounded-off edge would miss.
        volume += std::abs((b - a).cross(c - a).dot(d - a)) / 6.0;
        // The six edges of the tetrahedron. The longest in the mesh must stay under 4, twice the
        // size asked for.
        for (const Vec3f& e : {b - a, c - a, d - a, c - b, d - b, d - c})
            longest = std::max<double>(longest, std::sqrt(e.dot(e)));
    }
    EXPECT_NEAR(volume, 1000.0, 1e-2);
    EXPECT_LT(longest, 4.0);
    size_t corners = 0;
    for (const Vec3f& v : p) {
        for (float x : {v.x, v.y, v.z}) {
            EXPECT_GE(x, -1e-4f);
            EXPECT_LE(x, 10 + 1e-4f);
        }
        // Counts a node only if each coordinate is exactly 0 or 10. The comparison has no
        // tolerance on purpose of the check: remeshing must keep the eight corners where they
        // were.
        corners += (v.x == 0 || v.x == 10) && (v.y == 0 || v.y == 10) && (v.z == 0 || v.z == 10);
    }
    EXPECT_EQ(corners, 8u);
    const std::vector<float> ratios = Ratios(solid.get());
    // Stops the test when Ratios failed and returned nothing, before the maximum of an empty range
    // is dereferenced.
    ASSERT_EQ(ratios.size(), solid->m_TetrahedralDataVector->size());
    EXPECT_LT(*std::max_element(ratios.begin(), ratios.end()), 1e3f);
}

// A helper program in place of TetGen's, found through MOLVEX_KILNBOX while it lives.
class FakeHelper {
public:
    FakeHelper(const fs::path& folder, const std::string& script) : m_folder(folder / "kilnbox") {
        fs::create_directories(m_folder);
        const fs::path program = m_folder / "lattix-tetgen";
        // The stream is a temporary, so the script is written out and closed before it is made
        // executable.
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        // Set in the test's own process; each host started by RunHost inherits it through the
        // shell.
        setenv("MOLVEX_KILNBOX", m_folder.c_str(), 1);
    }
    // Removes the variable instead of putting back a former value, so two helpers must not live at
    // the same time: the first to go would unset it for both.
    ~FakeHelper() { unsetenv("MOLVEX_KILNBOX"); }
    // A copy's destructor would unset the variable while the original is still in use.
    FakeHelper(const FakeHelper&) = delete;
    FakeHelper& operator=(const FakeHelper&) = delete;

private:
    fs::path m_folder;
};

TEST(VolumeCommand, AMesherThatAbortsOrHangsEndsWithOneLineAndWritesNothing) {
    Folder folder;
    WriteAsciiStl(folder.path / "box.stl", Box(0, 10));
    const std::string args = "volume '" + (folder.path / "box.stl").string() + "' -o '" +
                             (folder.path / "out").string() + "'";
    {
        // $$ is the process number of the script's own shell, so the helper dies by SIGABRT, which
        // is the signal 6 expected in the message. The enclosing block ends the helper's life
        // before the next one is set up.
        FakeHelper aborting(folder.path, "kill -ABRT $$");
        const Result r = RunHost(folder.path, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume:"), 1u) << r.err;
        EXPECT_NE(r.err.find("the tetrahedral mesher failed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("signal 6"), std::string::npos) << r.err;
        const fs::path out = folder.path / "out";
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
    {
        // A mesher that never answers is ended at the time limit.
        FakeHelper hanging(folder.path, "exec sleep 600");
        const Result r = RunHost(folder.path, args + " --time-limit 1");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume:"), 1u) << r.err;
        EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
        const fs::path out = folder.path / "out";
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
    const Result again = RunHost(folder.path, args);  // the real helper
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::exists(folder.path / "out" / "box.mesh"));
}

TEST(VolumeCommand, TheProgramRoadMeshesTheSamplePartAndLeavesNoWorkFile) {
    Folder folder;
    const fs::path data = folder.path / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    const std::string part = std::string(MOLVEX_SOURCE_DIR) + "/examples/ribbed_plate.stl";
    // MOLVEX_DATA points the host at an empty folder of the test, so whatever it leaves there can
    // be seen. The value ends in a space because RunHost puts the command straight after it.
    const Result r = RunHost(
        folder.path, "volume '" + part + "' -o '" + (folder.path / "out").string() + "' --program",
        "MOLVEX_DATA='" + data.string() + "' ");
    ASSERT_EQ(r.status, 0) << r.err;
    const SolidPtr solid = ReadVolumeMesh(folder.path / "out" / "ribbed_plate.mesh");
    ASSERT_TRUE(solid);
    // Without this an empty mesh would pass the orientation check below with a count of zero.
    ASSERT_FALSE(solid->m_TetrahedralDataVector->empty());
    // Positive cells in the tables' orientation: ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0.
    const std::vector<Vec3f>& p = *solid->m_VertexDataVector;
    size_t nonPositive = 0;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const int32_t* n = t.m_NodeIndex;
        const Vec3f a = p[n[0]];
        // Written as "not below zero" so that a NaN counts as bad too. For p0 at the origin and
        // p1, p2, p3 at 1 on the x, y and z axes the product is +1 and the cell is counted; with
        // p1 and p2 exchanged it is -1 and passes.
        if (!((p[n[1]] - a).cross(p[n[2]] - a).dot(p[n[3]] - a) < 0)) ++nonPositive;
    }
    EXPECT_EQ(nonPositive, 0u);
    EXPECT_TRUE(fs::is_empty(data)) << "work files left in " << data;
    // A program that cannot be found ends with one line.
    const Result missing = RunHost(
        folder.path, "volume '" + part + "' -o '" + (folder.path / "o2").string() + "' --program",
        "MOLVEX_DATA='" + data.string() + "' MOLVEX_KILNBOX='" + (folder.path / "none").string() +
            "' ");
    // The folder named by MOLVEX_KILNBOX is never created, so the lookup has to fail, and the data
    // folder must still be empty afterwards.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(CountLinesStartingWith(missing.err, "molvex volume:"), 1u) << missing.err;
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
