// `molvex volume` end to end: the host binary runs on small surface files written here, and
// its output files are read back with the engine's own readers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "trellis/DataFileImplement.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;

struct Triangle {
    std::array<double, 9> xyz;
};

// The twelve outward triangles of the box [a, b]^3.
std::vector<Triangle> Box(double a, double b) {
    const double c[8][3] = {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a},
                            {a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<Triangle> out;
    for (const auto& q : quads) {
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
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int k = 0; k < 3; ++k)
            out << "   vertex " << t.xyz[3 * k] << ' ' << t.xyz[3 * k + 1] << ' '
                << t.xyz[3 * k + 2] << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid test\n";
}

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the host with `args` (shell words, quoted by the caller), capturing both streams.
// `environment` (NAME='value' words) goes before the command.
Result RunHost(const fs::path& folder, const std::string& args,
               const std::string& environment = std::string()) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = environment + "'" + MOLVEX_EXE + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "molvex-volume-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

size_t CountLinesStartingWith(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word, 0) == 0) ++n;
    return n;
}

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
    EXPECT_GE(nodes, 8u);
    EXPECT_GE(tets, 5u);
    EXPECT_NE(r.out.find("median"), std::string::npos);

    CDataFileImplement files;
    std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> solid(
        files.ReadMeshFile_Solid(CString::FromUtf8((folder.path / "out" / "box.mesh").string())),
        [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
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
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(read[0]->m_VertexDataVector->size(), nodes);
    EXPECT_EQ(read[0]->m_TetrahedralDataVector->size(), tets);
    EXPECT_EQ(read[0]->m_DomainCode, -1);
    DeleteSolidDataNew(read[0], true);
    EXPECT_FALSE(fs::exists(folder.path / "out" / "box.BCM3"));
    EXPECT_NE(r.out.find("box.pg3"), std::string::npos) << r.out;
}

TEST(VolumeCommand, FailuresEndWithOneLineAndWriteNothing) {
    Folder folder;
    std::vector<Triangle> open = Box(0, 10);
    open.pop_back();
    WriteAsciiStl(folder.path / "open.stl", open);
    std::vector<Triangle> crossing = Box(0, 10);
    for (const Triangle& t : Box(5, 15)) crossing.push_back(t);
    WriteAsciiStl(folder.path / "crossing.stl", crossing);
    WriteAsciiStl(folder.path / "box.stl", Box(0, 10));
    // Beyond the mesher's arithmetic: a corner moved 1e9 away, a box 1e-12 thick.
    std::vector<Triangle> needle = Box(0, 10);
    for (Triangle& t : needle)
        for (int k = 0; k < 9; k += 3)
            if (t.xyz[k] == 0 && t.xyz[k + 1] == 0 && t.xyz[k + 2] == 0)
                t.xyz[k] = t.xyz[k + 1] = t.xyz[k + 2] = 1e9;
    WriteAsciiStl(folder.path / "needle.stl", needle);
    std::vector<Triangle> flat = Box(0, 10);
    for (Triangle& t : flat)
        for (int k = 2; k < 9; k += 3) t.xyz[k] *= 1e-12;
    WriteAsciiStl(folder.path / "flat.stl", flat);
    std::ofstream(folder.path / "plain-file") << "x";
    std::ofstream(folder.path / "garbage.stl") << "solid x\n facet normal nonsense\n";

    const std::string dir = folder.path.string();
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"missing file", "volume '" + dir + "/none.stl' -o '" + dir + "/o1'", 1, "cannot open"},
        {"open surface", "volume '" + dir + "/open.stl' -o '" + dir + "/o2'", 1, "not closed"},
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
        {"no surface", "volume -o '" + dir + "'", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunHost(folder.path, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(CountLinesStartingWith(r.err, "molvex volume:") +
                      CountLinesStartingWith(r.err, "usage:"),
                  1u)
            << r.err;
    }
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(folder.path / c.file, std::ios::binary) << c.text;
        const Result r = RunHost(folder.path, "volume '" + (folder.path / c.file).string() +
                                                  "' -o '" + (folder.path / "out").string() + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Nothing before the error: no reader progress, no message box.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("molvex volume: ", 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(folder.path / "out"));
}

// A helper program in place of TetGen's, found through MOLVEX_KILNBOX while it lives.
class FakeHelper {
public:
    FakeHelper(const fs::path& folder, const std::string& script) : m_folder(folder / "kilnbox") {
        fs::create_directories(m_folder);
        const fs::path program = m_folder / "lattix-tetgen";
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        setenv("MOLVEX_KILNBOX", m_folder.c_str(), 1);
    }
    ~FakeHelper() { unsetenv("MOLVEX_KILNBOX"); }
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
    const Result r = RunHost(
        folder.path, "volume '" + part + "' -o '" + (folder.path / "out").string() + "' --program",
        "MOLVEX_DATA='" + data.string() + "' ");
    ASSERT_EQ(r.status, 0) << r.err;
    CDataFileImplement files;
    std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> solid(
        files.ReadMeshFile_Solid(
            CString::FromUtf8((folder.path / "out" / "ribbed_plate.mesh").string())),
        [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
    ASSERT_TRUE(solid);
    ASSERT_FALSE(solid->m_TetrahedralDataVector->empty());
    // Positive cells in the tables' orientation: ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0.
    const std::vector<Vec3f>& p = *solid->m_VertexDataVector;
    size_t nonPositive = 0;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        const int32_t* n = t.m_NodeIndex;
        const Vec3f a = p[n[0]];
        if (!((p[n[1]] - a).cross(p[n[2]] - a).dot(p[n[3]] - a) < 0)) ++nonPositive;
    }
    EXPECT_EQ(nonPositive, 0u);
    EXPECT_TRUE(fs::is_empty(data)) << "work files left in " << data;
    // A program that cannot be found ends with one line.
    const Result missing = RunHost(
        folder.path, "volume '" + part + "' -o '" + (folder.path / "o2").string() + "' --program",
        "MOLVEX_DATA='" + data.string() + "' MOLVEX_KILNBOX='" + (folder.path / "none").string() +
            "' ");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(CountLinesStartingWith(missing.err, "molvex volume:"), 1u) << missing.err;
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
