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
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "HostVolumeFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

const std::string kPlate = std::string(MOLVEX_SOURCE_DIR) + "/examples/ribbed_plate.stl";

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
        // The tessellation's slivers make the core's tetrahedra flat, which every road says.
        EXPECT_NE(r.err.find("warning: " + kPlate + ": the mesh is unusable for an analysis ("),
                  std::string::npos)
            << r.err;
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

// The surface `molvex surface` writes from the sample part's CAD file takes layers on every
// layer road, as it takes tetrahedra; a cleaner surface, no unusable-mesh warning.
TEST(MolvexVolumeLayers, TheCadRoadsSurfaceOfTheSamplePartGetsLayers) {
    host_test::Folder folder("molvex-layers-cad");
    const Result surface = RunHost(folder.path, "surface '" + std::string(MOLVEX_SOURCE_DIR) +
                                                    "/examples/ribbed_plate.step' -o '" +
                                                    folder.path.string() + "/S'");
    ASSERT_EQ(surface.status, 0) << surface.err;
    const std::string mesh = (folder.path / "S" / "ribbed_plate_1.mesh").string();
    for (const char* road : {"", " --layer-mesher cell", " --program"}) {
        SCOPED_TRACE(road);
        const fs::path out = folder.path / "out";
        fs::remove_all(out);
        const Result r = RunHost(
            folder.path, "volume '" + mesh + "' --cells layers -o '" + out.string() + "'" + road);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("cells with non-positive volume: 0"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("unusable"), std::string::npos) << r.err;
        const Mesh m = ReadMesh(out / "ribbed_plate_1.mesh");
        EXPECT_GT(m.Count("Prisms"), 0u);
        EXPECT_GT(m.Count("Tetrahedra"), 0u);
    }
}

// A closed 20 mm cube in GMF text.
const char kCube20[] =
    "MeshVersionFormatted 2\nDimension 3\nVertices\n8\n"
    "0 0 0 0\n20 0 0 0\n20 20 0 0\n0 20 0 0\n0 0 20 0\n20 0 20 0\n20 20 20 0\n0 20 20 0\n"
    "Triangles\n12\n1 4 3 0\n3 2 1 0\n5 6 7 0\n7 8 5 0\n1 2 6 0\n6 5 1 0\n2 3 7 0\n"
    "7 6 2 0\n3 4 8 0\n8 7 3 0\n4 1 5 0\n5 8 4 0\nEnd\n";

// Layers lowered below the first height asked (opposite walls of a 20 mm cube under 100 mm
// layers) are named in one warning with the height asked and the range used; layers that fit
// give none.
TEST(MolvexVolumeLayers, AFirstLayerLoweredBelowTheHeightAskedIsNamed) {
    host_test::Folder folder("molvex-layers-lowered");
    const fs::path cube = folder.path / "cube.mesh";
    std::ofstream(cube) << kCube20;
    struct Case {
        const char* height;
        bool lowered;
    };
    for (const Case c : {Case{"100", true}, Case{"0.5", false}}) {
        SCOPED_TRACE(c.height);
        const Result r =
            RunHost(folder.path, "volume '" + cube.string() + "' --cells layers --first-height " +
                                     c.height + " -o '" + folder.path.string() + "/out'");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::regex warning(
            "molvex volume: warning: .*cube.mesh: the first layer is lowered where walls come "
            "close: " +
            std::string(c.height) + " mm asked, ([0-9.e+-]+) to ([0-9.e+-]+) mm used\n");
        std::smatch m;
        ASSERT_EQ(std::regex_search(r.err, m, warning), c.lowered) << r.err;
        if (c.lowered) {
            EXPECT_LE(std::stod(m[1]), std::stod(m[2]));
            EXPECT_LT(std::stod(m[2]), 10.0);
        }
    }
}

// A wedge 4 long whose long sides meet at 20 degrees along the edge through the origin, in
// GMF text; returns its faces.
std::multiset<FaceKey> WriteWedge(const fs::path& path) {
    const std::vector<P> points = {{0, 0, 0},
                                   {9.84807753012208, 0, -1.7364817766693033},
                                   {9.84807753012208, 0, 1.7364817766693033},
                                   {0, 4, 0},
                                   {9.84807753012208, 4, -1.7364817766693033},
                                   {9.84807753012208, 4, 1.7364817766693033}};
    const std::vector<std::array<int, 3>> triangles = {{1, 2, 3}, {4, 6, 5}, {1, 5, 2}, {1, 4, 5},
                                                       {1, 6, 4}, {1, 3, 6}, {2, 6, 3}, {2, 5, 6}};
    std::ofstream file(path);
    file.precision(17);
    file << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << points.size() << "\n";
    for (const P& p : points) file << p[0] << " " << p[1] << " " << p[2] << " 0\n";
    file << "Triangles\n" << triangles.size() << "\n";
    std::multiset<FaceKey> surface;
    for (const auto& t : triangles) {
        file << t[0] << " " << t[1] << " " << t[2] << " 0\n";
        surface.insert(
            Key({points[size_t(t[0] - 1)], points[size_t(t[1] - 1)], points[size_t(t[2] - 1)]}));
    }
    file << "End\n";
    return surface;
}

// A wedge whose long sides meet at 20 degrees: no inward direction serves the vertices of its
// sharp edge, so every road closes the layers onto them and says so in one warning line; the
// mesh stays whole and positive.
TEST(MolvexVolumeLayers, AWedgesSharpEdgeGetsNoLayersAndAWarning) {
    host_test::Folder folder("molvex-layers-wedge");
    const fs::path wedge = folder.path / "wedge.mesh";
    const std::multiset<FaceKey> surface = WriteWedge(wedge);
    for (const char* road : {"", " --layer-mesher cell", " --program"}) {
        SCOPED_TRACE(road);
        const fs::path out = folder.path / "out";
        const Result r =
            RunHost(folder.path, "volume '" + wedge.string() + "' --cells layers -o '" +
                                     out.string() + "'" + road);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("cells with non-positive volume: 0"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("molvex volume: warning: " + wedge.string() +
                             ": 2 vertices of the surface have no layers where it turns too "
                             "sharply for them, the first at (0, "),
                  std::string::npos)
            << r.err;
        const Mesh m = ReadMesh(out / "wedge.mesh");
        EXPECT_TRUE(m.cells.count("Pyramids") && m.cells.count("Prisms"));
        CheckVolume(m, surface);
    }
}

// The extrusion program grows its layers everywhere or not at all: it refuses layers that
// reach the opposite wall of a 20 mm cube and the sharp edge of a wedge. The one error line
// carries the program's own reason, and nothing is written.
TEST(MolvexVolumeLayers, AnExtrusionTheProgramRefusesGivesItsReason) {
    host_test::Folder folder("molvex-extrude-refused");
    const fs::path cube = folder.path / "cube.mesh";
    std::ofstream(cube) << kCube20;
    const fs::path wedge = folder.path / "wedge.mesh";
    WriteWedge(wedge);
    struct Case {
        fs::path surface;
        const char* height;
        std::string reason;
    };
    const Case cases[] = {
        {cube, "100", "ERROR 2300: the layers of a vertex reach the opposite wall: vertex "},
        {wedge, "0.1",
         "ERROR 2320: the surface turns too sharply at a vertex for layers: (0, 0, 0), its faces "
         "face up to 160 degrees apart: vertex "},
    };
    const fs::path out = folder.path / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface.filename().string());
        const Result r = RunHost(folder.path, "volume '" + c.surface.string() +
                                                  "' --cells extrude --first-height " + c.height +
                                                  " -o '" + out.string() + "'");
        EXPECT_EQ(r.status, 1);
        const std::string line = "molvex volume: " + c.surface.string() +
                                 ": the extrusion program gave no layers: " + c.reason;
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("molvex volume", r.err.find("molvex volume") + 1), std::string::npos)
            << r.err;
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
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
        {"'" + kPlate + "' --cells extrude --first-height 0.2 --layers 3", 2},
        {"'" + kPlate + "' --cells extrude --first-height 0.2 --program", 2},
        {"'" + open.string() + "' --cells layers", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunHost(folder.path, "volume " + c.args + " -o '" + out.string() + "'");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find("molvex volume"), std::string::npos) << r.err;
        // Progress lines may come before; a refusal or a usage error is one line.
        size_t lines = 0;
        for (size_t at = r.err.find("molvex volume"); at != std::string::npos;
             at = r.err.find("molvex volume", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << r.err;
        EXPECT_FALSE(fs::exists(out / "ribbed_plate.mesh"));
        EXPECT_FALSE(fs::exists(out / "open.mesh"));
    }
}

}  // namespace
