// `molvex draw` run as a program: the pictures it writes, decoded, and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepTools.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gp_Pnt.hxx>
#include <regex>
#include <string>
#include <vector>

#include "HostRun.h"
#include "HostTestFiles.h"

namespace {

namespace fs = std::filesystem;
using host_test::Folder;
using host_test::Outcome;
using host_test::Slurp;

// Runs molvex with `args` in `folder`.
Outcome Molvex(const fs::path& folder, const std::vector<std::string>& args) {
    return host_test::RunMolvex(folder, args, 900);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes a PNG into 8-bit RGB; an empty picture when it cannot be read.
Picture Decode(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    p.width = static_cast<int>(image.width), p.height = static_cast<int>(image.height);
    return p;
}

// Hue in degrees and saturation of a colour.
std::pair<double, double> HueOf(double r, double g, double b) {
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi <= 0 || hi == lo) return {0, 0};
    double h = 0;
    if (hi == r)
        h = std::fmod((g - b) / (hi - lo), 6.0);
    else if (hi == g)
        h = (b - r) / (hi - lo) + 2;
    else
        h = (r - g) / (hi - lo) + 4;
    return {std::fmod(h * 60 + 360, 360), (hi - lo) / hi};
}

// Shares of the picture: not background (white), of the colour's hue, and dark (an edge).
struct Shares {
    double covered = 0, hue = 0, dark = 0;
};
Shares Measure(const Picture& p, int r, int g, int b) {
    const auto [want, wantSaturation] = HueOf(r, g, b);
    size_t covered = 0, hue = 0, dark = 0;
    const size_t n = p.rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = &p.rgb[3 * i];
        if (c[0] == 255 && c[1] == 255 && c[2] == 255) continue;
        ++covered;
        if (std::max({c[0], c[1], c[2]}) < 48) ++dark;
        const auto [h, s] = HueOf(c[0], c[1], c[2]);
        if (s > wantSaturation * 0.5 && std::abs(h - want) < 8) ++hue;
    }
    return {100.0 * covered / n, 100.0 * hue / n, 100.0 * dark / n};
}

// The brightness levels (the largest channel, in bins of 16) of the pixels of the colour's
// hue that each hold at least 1 % of the picture: one per orientation of the faces lit.
std::vector<int> Shades(const Picture& p, int r, int g, int b) {
    const auto [want, wantSaturation] = HueOf(r, g, b);
    std::vector<size_t> bins(16, 0);
    const size_t n = p.rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = &p.rgb[3 * i];
        const auto [h, s] = HueOf(c[0], c[1], c[2]);
        if (s > wantSaturation * 0.5 && std::abs(h - want) < 8)
            ++bins[std::max({c[0], c[1], c[2]}) / 16];
    }
    std::vector<int> shades;
    for (int k = 0; k < 16; ++k)
        if (bins[size_t(k)] * 100 >= n) shades.push_back(k);
    return shades;
}

// The summary's size and the colour of the first domain line; with `edges`, edge pixels and
// faces of two orientations in two shades at least 32 levels apart.
void ExpectPicture(const Outcome& r, const fs::path& png, int width, int height, bool edges) {
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex(R"(: (\d+) x (\d+), \d+ objects, \d+ faces, \d+ )"
                                             R"(edges; [\d.]+ % of the picture covered)")))
        << r.out;
    EXPECT_EQ(std::stoi(m[1]), width);
    EXPECT_EQ(std::stoi(m[2]), height);
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex(R"(domain -1 \(part cavity\): colour (\d+) (\d+) (\d+))")))
        << r.out;
    const Picture p = Decode(png);
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    const Shares s = Measure(p, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    EXPECT_GE(s.covered, 10.0);
    EXPECT_GE(s.hue, 5.0);
    if (edges) {
        EXPECT_GT(s.dark, 0.5);
        const std::vector<int> shades =
            Shades(p, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
        ASSERT_FALSE(shades.empty());
        EXPECT_GE(shades.back() - shades.front(), 2) << shades.size() << " shades";
    }
}

const std::string kExamples = std::string(MOLVEX_SOURCE_DIR) + "/examples/";

TEST(DrawCommand, TheSamplePartAndItsVolumeMeshArePictured) {
    Folder folder("molvex-draw");
    const Outcome cad = Molvex(
        folder.path, {"draw", kExamples + "ribbed_plate.step", "-o", "P.png", "--size", "320x240"});
    ExpectPicture(cad, folder.path / "P.png", 320, 240, true);

    // The volume mesh of the same part shows the same: its ribs by their shades and edges.
    const Outcome volume =
        Molvex(folder.path, {"volume", kExamples + "ribbed_plate.stl", "-o", "vol"});
    ASSERT_EQ(volume.status, 0) << volume.err;
    // The picture's default name: the file's, in the current folder.
    const Outcome solid =
        Molvex(folder.path, {"draw", "vol/ribbed_plate.pg3", "--size", "320x240"});
    ExpectPicture(solid, folder.path / "ribbed_plate.png", 320, 240, true);
    const Outcome top = Molvex(folder.path, {"draw", "vol/ribbed_plate.pg3", "-o", "T.png",
                                             "--size", "200x300", "--view", "top"});
    ExpectPicture(top, folder.path / "T.png", 200, 300, false);
}

// The edge count of the summary line, or -1.
int EdgesDrawn(const Outcome& r) {
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"(, (\d+) edges; )"))) return -1;
    return std::stoi(m[1]);
}

// The lower example cube carries a 5 x 5 grid of squares, each two triangles, on each side:
// 300 boundary triangles with 450 edges, 60 of them on its 12 box edges. `--edges mesh` draws
// them all, the default (`feature`) only the box edges.
TEST(DrawCommand, MeshEdgesDrawEveryBoundaryEdgeFeatureEdgesOnlyTheTurns) {
    Folder folder("molvex-draw-edges");
    const Outcome volume =
        Molvex(folder.path, {"volume", kExamples + "two_cubes_lower.stl", "-o", "vol"});
    ASSERT_EQ(volume.status, 0) << volume.err;
    struct Case {
        std::vector<std::string> edges;
        const char* png;
        int drawn;
    };
    const Case cases[] = {{{}, "default.png", 60},
                          {{"--edges", "feature"}, "feature.png", 60},
                          {{"--edges", "mesh"}, "mesh.png", 450}};
    std::vector<double> dark;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"draw",   "vol/two_cubes_lower.pg3", "-o", c.png, "--size",
                                         "320x240"};
        args.insert(args.end(), c.edges.begin(), c.edges.end());
        const Outcome r = Molvex(folder.path, args);
        ExpectPicture(r, folder.path / c.png, 320, 240, true);
        EXPECT_EQ(EdgesDrawn(r), c.drawn) << c.png << ": " << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.out, m, std::regex(R"(domain -1 \(part cavity\): colour (\d+) (\d+) (\d+))")));
        dark.push_back(
            Measure(Decode(folder.path / c.png), std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]))
                .dark);
    }
    EXPECT_EQ(Slurp(folder.path / "default.png"), Slurp(folder.path / "feature.png"));
    // The grid's lines show on the three faces seen: several times the box edges' ink.
    EXPECT_GT(dark[2], 2.0 * dark[1])
        << dark[1] << " % dark with feature edges, " << dark[2] << " % with mesh edges";
}

TEST(DrawCommand, BadInputGivesOneLineAndNoPicture) {
    Folder folder("molvex-draw");
    std::ofstream(folder.path / "notes.txt") << "not a model\n";
    std::ofstream(folder.path / "broken.pg3") << "PG3 but no numbers\n";
    // A file of one edge: curves only, no body.
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge();
    ASSERT_TRUE(BRepTools::Write(edge, (folder.path / "edge.brep").c_str()));
    fs::create_directories(folder.path / "folder.step");
    const std::string part = kExamples + "ribbed_plate.step";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"draw", "missing.step", "-o", "x.png"}, 1, "missing.step"},
        {{"draw", "notes.txt", "-o", "x.png"}, 1, "notes.txt"},
        {{"draw", "folder.step", "-o", "x.png"}, 1, "folder.step"},
        {{"draw", "edge.brep", "-o", "x.png"}, 1, "edge.brep"},
        {{"draw", "broken.pg3", "-o", "x.png"}, 1, "broken.pg3"},
        {{"draw", "broken.pg3", "-o", "./broken.pg3"}, 1, "would replace"},
        {{"draw", part, "-o", "x.png", "--size", "15x100"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--size", "100x8193"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--size", "100x"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--size", "-20x100"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--view", "back"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--view"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--edges", "all"}, 2, "usage: molvex draw"},
        {{"draw", part, "-o", "x.png", "--edges"}, 2, "usage: molvex draw"},
        {{"draw"}, 2, "usage: molvex draw"},
    };
    for (const Case& c : cases) {
        const Outcome r = Molvex(folder.path, c.args);
        const std::string what = c.args.size() > 1 ? c.args[1] + " " + c.args.back() : "none";
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << what;
        EXPECT_FALSE(fs::exists(folder.path / "x.png")) << what;
    }
    EXPECT_EQ(Slurp(folder.path / "broken.pg3"), "PG3 but no numbers\n");
    // Nothing else was left: no picture, no temporary file.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(folder.path))
        entries += e.path().extension() != ".png";
    EXPECT_EQ(entries, 4u);
}

}  // namespace
