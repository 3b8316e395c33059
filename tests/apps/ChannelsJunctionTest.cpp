// `molvex channels --junction 1|2` end to end: tee and Y networks, and the bundled example,
// meshed with hexahedral rings and cell-built connectors of either junction variant, checked
// from the GMF file, at one layer and at odd ring cuts too; plain bends welded into the volume; a
// junction variant the job does not have is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

using Lines = std::vector<std::array<double, 6>>;

class ChannelsJunction : public HostCommandTest {
protected:
    ChannelsJunction() : HostCommandTest("channels", "molvex-junction") {}
    /// A BEA file `name`.bea of straight lines of radius 5 given by their end points.
    fs::path WriteLines(const std::string& name, const Lines& lines) {
        IGES_GUI gui;
        gui.ClearVolumeLinesData(false);
        for (const auto& l : lines)
            gui.BuildStraightLine(l[0], l[1], l[2], l[3], l[4], l[5], 5, 5, 5, 5, 5, 5, 1.0, true,
                                  0, 0.0, false, 0, 0, 0, Vec3f(), 0, CString(),
                                  ChannelDraftPara());
        const fs::path path = folder.path / (name + ".bea");
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8(path.string()));
        gui.ClearVolumeLinesData(false);
        return path;
    }
    /// A node drawn by the network generator: its lines as make_channel_network --lines reads
    /// them, and the options of its run.
    struct GeneratedNode {
        const char* name;
        std::vector<std::string> lines;
        const char* options;
    };
    /// Draws the node into its .bea file and meshes it with `variant` (the junction option)
    /// and its own options: exit 0 without a warning, its one junction built, the mesh sound,
    /// closed and without two vertices at one place.
    void ExpectGeneratedNodeSound(const GeneratedNode& node, const std::string& variant);
};

// The first pair of vertices at one position, or empty.
std::string SharedPosition(const Mesh& mesh) {
    std::vector<size_t> order(mesh.points.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return mesh.points[a] < mesh.points[b]; });
    for (size_t k = 1; k < order.size(); ++k)
        if (mesh.points[order[k]] == mesh.points[order[k - 1]])
            return "vertices " + std::to_string(order[k - 1] + 1) + " and " +
                   std::to_string(order[k] + 1);
    return {};
}

void ChannelsJunction::ExpectGeneratedNodeSound(const GeneratedNode& node,
                                                const std::string& variant) {
    SCOPED_TRACE(node.name);
    const std::string name = node.name;
    const fs::path bea = WriteNetwork(folder.path, name + ".bea", node.lines);
    const fs::path outDir = folder.path / name;
    ASSERT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir) + " " + variant + " " + node.options), 0)
        << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_NE(err.find(" 1 of 1 junctions\n"), std::string::npos) << err;
    EXPECT_NE(out.find("mesh check: sound, "), std::string::npos) << out;
    const Mesh mesh = ReadMesh(outDir / (name + ".mesh"));
    EXPECT_GT(mesh.Count("Tetrahedra"), 0u);
    EXPECT_EQ(VolumeFault(mesh), "");
    EXPECT_EQ(SharedPosition(mesh), "");
}

// Junctions of three ends, alone and with a bend, by either variant: one closed volume of
// positive cells in which every vertex is used and no two share a position, so the connectors
// meet the rings node for node; the progress line counts bends and junctions apart. The second
// variant fills its junctions' cores with tetrahedra.
TEST_F(ChannelsJunction, MeshesTeeAndYNodesIntoOneClosedVolume) {
    const double s = 60 * std::sin(M_PI / 3), c = 60 * std::cos(M_PI / 3);
    const struct {
        const char* name;
        Lines lines;  // empty: the bundled example (a tee and a bend)
        const char* connectors;
    } cases[] = {
        {"tee",
         {{-60, 0, 0, 0, 0, 0}, {0, 0, 0, 60, 0, 0}, {0, 0, 0, 0, 60, 0}},
         "connectors meshed: 0 of 0 bends, 1 of 1 junctions\n"},
        {"wye",
         {{0, 0, 0, 60, 0, 0}, {0, 0, 0, -c, s, 0}, {-c, -s, 0, 0, 0, 0}},
         "connectors meshed: 0 of 0 bends, 1 of 1 junctions\n"},
        {"corner",
         {{0, 0, 0, 60, 0, 0}, {0, 0, 0, 0, 60, 0}, {0, 0, 60, 0, 0, 0}},
         "connectors meshed: 0 of 0 bends, 1 of 1 junctions\n"},
        {"cooling_network", {}, "connectors meshed: 1 of 1 bends, 1 of 1 junctions\n"},
    };
    for (const char* variant : {"1", "2"}) {
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(t.name) + ", variant " + variant);
            const fs::path lines =
                t.lines.empty() ? fs::path(MOLVEX_SOURCE_DIR) / "examples" / "cooling_network.bea"
                                : WriteLines(t.name, t.lines);
            const fs::path outDir = folder.path / (std::string(t.name) + variant);
            ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --junction " + variant), 0)
                << err;
            const Mesh mesh = ReadMesh(outDir / (std::string(t.name) + ".mesh"));
            EXPECT_GT(mesh.Count("Hexahedra"), 0u);
            if (std::string(variant) == "2") {
                EXPECT_GT(mesh.Count("Tetrahedra"), 0u);
            }
            EXPECT_EQ(VolumeFault(mesh), "");
            EXPECT_EQ(SharedPosition(mesh), "");
            EXPECT_NE(err.find(t.connectors), std::string::npos) << err;
            // The runner road counts bends and junctions apart, never as connector nodes.
            EXPECT_EQ(err.find("connector nodes"), std::string::npos) << err;
            EXPECT_EQ(err.find("warning"), std::string::npos) << err;
            EXPECT_NE(out.find("cells with non-positive volume: 0\n"), std::string::npos) << out;
        }
    }
}

// One layer, and ring cuts that put a ring node where two pipe openings of a 120 degree Y
// nearly touch, on both variants: the junction gets its cells and the whole mesh is sound.
// With one layer the stitching made no cell and left the core open; the first variant's cap
// tetrahedra reached across into the next opening's; at ring cut 11 the second variant's
// sliver collapse left flat prisms behind; at ring cut 9 the first variant's surface mesh held
// a sliver turned over, which the core mesher refused.
TEST_F(ChannelsJunction, MeshesOneLayerAndOddRingCutsSound) {
    const double s = 60 * std::sin(M_PI / 3), c = 60 * std::cos(M_PI / 3);
    const Lines wye = {{0, 0, 0, 60, 0, 0}, {0, 0, 0, -c, s, 0}, {-c, -s, 0, 0, 0, 0}};
    const struct {
        const char* name;
        bool example;  // the bundled example (a tee and a bend), else the Y
        const char* options;
    } cases[] = {
        {"wye", false, "--junction 2 --layers 1"},
        {"cooling_network", true, "--junction 2 --layers 1"},
        {"wye", false, "--junction 1 --layers 1 --ring-cut 11"},
        {"wye", false, "--junction 2 --ring-cut 11"},
        {"wye", false, "--junction 2 --ring-cut 11 --layers 6"},
        {"wye", false, "--junction 2 --ring-cut 9"},
        {"wye", false, "--junction 1 --ring-cut 9"},
        {"wye", false, "--junction 1 --ring-cut 9 --layers 1"},
    };
    int run = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.name) + " " + t.options);
        const fs::path lines =
            t.example ? fs::path(MOLVEX_SOURCE_DIR) / "examples" / "cooling_network.bea"
                      : WriteLines(t.name, wye);
        const fs::path outDir = folder.path / ("run" + std::to_string(run++));
        ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " " + t.options), 0) << err;
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        EXPECT_NE(err.find(" 1 of 1 junctions\n"), std::string::npos) << err;
        EXPECT_NE(out.find("mesh check: sound, "), std::string::npos) << out;
        EXPECT_NE(out.find(", 1 piece\n"), std::string::npos) << out;
        const Mesh mesh = ReadMesh(outDir / (std::string(t.name) + ".mesh"));
        EXPECT_GT(mesh.Count("Tetrahedra"), 0u);
        EXPECT_EQ(VolumeFault(mesh), "");
        EXPECT_EQ(SharedPosition(mesh), "");
    }
}

// A junction where an arc leaves close beside another line and turns away (13 degrees apart at
// the node, 69 degrees to the arc's end), drawn by the network generator: the first variant
// builds the node's cells and the whole mesh is sound. With the arc's stub along its end
// tangent the two stubs met 70 mm out, past both end sections, and the connector's surface
// closed over the arc's opening.
TEST_F(ChannelsJunction, MeshesAnArcLeavingBesideANeighbour) {
    const char* const lines[] = {
        "0 0 0 21.623106189927753 -34.173273533605226 -43.876242558472377 6.5350328050949118 "
        "6.5350328050949118 arc 5.9817344727907837 -28.625495291912237 -15.331245421248017",
        "0 0 0 37.64803614356709 40.409026775707474 51.882540858113025 5.1852776281719359 "
        "5.1852776281719359",
        "0 0 0 -34.157355784401759 26.053074526144762 33.450439454650891 7.9400675208645897 "
        "7.9400675208645897 arc -4.6932530584874463 16.475844232711967 26.685875445892336"};
    const fs::path bea = folder.path / "arcs.bea";
    std::string make = "printf '%s\\n'";
    for (const char* line : lines) make += std::string(" '") + line + "'";
    make += " | '" + std::string(MAKE_CHANNEL_NETWORK) + "' --lines " + Quoted(bea) + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const fs::path outDir = folder.path / "out";
    ASSERT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir) + " --junction 1 --ring-cut 13 --layers 1"),
              0)
        << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_NE(err.find(" 1 of 1 junctions\n"), std::string::npos) << err;
    EXPECT_NE(out.find("mesh check: sound, "), std::string::npos) << out;
    const Mesh mesh = ReadMesh(outDir / "arcs.mesh");
    EXPECT_EQ(VolumeFault(mesh), "");
    EXPECT_EQ(SharedPosition(mesh), "");
}

// Tees of a thick pipe and thinner ones drawn by the network generator, on the first variant:
// it joins every pipe at the node's largest radius, widening the thinner ones from their trim
// points to the node, and the volume check counts that widening (it read 116% and 117% of the
// pipes as a doubled piece). In the first the mesher left a hole of twelve vertices in the
// connector's surface beside the openings, which the stitching took for a pipe opening.
TEST_F(ChannelsJunction, FirstVariantWidensThinnerPipesIntoASoundMesh) {
    const GeneratedNode cases[] = {
        {"hole",
         {"0 0 0 -58.412943664019714 7.3798781897299017 20.64820438483833 9.0221147583645571 "
          "9.0221147583645571",
          "0 0 0 -28.078825208519117 17.836138291912164 49.903835729993602 5.2614316112191188 "
          "5.2614316112191188",
          "0 0 0 -2.2313769722463173 -15.519289443050999 -43.421510774191916 7.776383889930357 "
          "7.776383889930357 arc -8.5542048282589498 -7.6516139055083974 -21.367110674949043"},
         "--ring-cut 8 --layers 5"},
        {"widened",
         {"0 0 0 17.342624438913731 -38.56819787177006 -43.708714628072443 12.698278108840473 "
          "12.698278108840473",
          "0 0 0 37.227072184030192 32.591467550657995 36.93538285657047 7.3033116213199509 "
          "7.3033116213199509",
          "0 0 0 -12.084187211814378 39.274350983765594 44.508986524585659 10.715712069280542 "
          "10.715712069280542"},
         "--ring-cut 15 --layers 6"},
    };
    for (const GeneratedNode& c : cases) ExpectGeneratedNodeSound(c, "--junction 1");
}

// Nodes of four lines drawn by the network generator, where the second variant's sliver
// collapse ran chains: a node collapsed onto another stayed behind when that one moved on
// later, and other collapses turned prisms of the layers inside out, so the connector was
// taken back. Each now meshes sound with exit 0.
TEST_F(ChannelsJunction, TheSecondVariantsSliverCollapseKeepsItsPrismsPositive) {
    const GeneratedNode cases[] = {
        {"cross",
         {"0 0 0 25.805783236812683 -23.479952413858058 -53.489494060647999 2.5743604635802058 "
          "2.5743604635802058 arc 22.06756605839286 -3.7170385123298146 -25.845067427986606",
          "0 0 0 43.314207986887745 12.831515538879792 29.231374157339992 3.9206691218465433 "
          "3.9206691218465433",
          "0 0 0 51.944446468137578 -10.068143916298306 -22.936159099485096 3.6583136601035475 "
          "3.6583136601035475",
          "0 0 0 -52.751640739439338 -17.341814567944791 -39.506250736073135 3.7477112557069634 "
          "3.7477112557069634"},
         "--ring-cut 19 --layers 3"},
        {"runners",
         {"0 0 0 79.259303965342198 0.51585235093575421 1.3280669075885698 9.2711693596615152 "
          "9.2711693596615152 runner arc 39.877640021194225 6.297381239797418 -16.481809340922123",
          "0 0 0 -49.640230318621335 22.456288962328706 57.813934906016392 9.5487533539363696 "
          "9.5487533539363696 runner",
          "0 0 0 43.97613768264047 -10.147541512317668 -26.124944572693792 9.1656486641303623 "
          "9.1656486641303623 runner",
          "0 0 0 -43.152086103570213 4.4243545227871959 11.390543861038426 8.8651394650087223 "
          "8.8651394650087223 runner"},
         "--ring-cut 16 --layers 3"},
    };
    for (const GeneratedNode& c : cases) ExpectGeneratedNodeSound(c, "--junction 2");
}

// Nodes of four lines drawn by the network generator whose second-variant connector failed
// on its first try: out of a plane, at one layer, the core's surface held a doubled triangle
// and was not closed; in a plane, at one layer, it cut itself after the sliver collapse. The
// tetrahedral mesher refused either core and the node had no cells. The connector now takes
// such a try back and builds the node another way (the slivers kept, the hole face at another
// size), so each gets its cells and the whole mesh is sound.
TEST_F(ChannelsJunction, TheSecondVariantBuildsAnotherWayWhenATryFails) {
    const GeneratedNode cases[] = {
        {"skew4",
         {"0 0 0 31.840187272227286 -58.320935168629894 13.363528307034763 2.9657744368477204 "
          "2.9657744368477204",
          "0 0 0 51.630263903262673 -38.677100527349602 -18.599358826802252 2.7067587833269826 "
          "2.7067587833269826 arc 24.249225312466827 -14.347103834636407 -24.026146647638818",
          "0 0 0 -56.713938177946261 28.230131779396199 -22.860036305418024 4.088666123028851 "
          "4.088666123028851",
          "0 0 0 -48.085605823020693 6.3877025081546908 -29.264296907463805 2.2949953224947026 "
          "2.2949953224947026"},
         "--ring-cut 17 --layers 1"},
        {"flat4",
         {"0 0 0 -16.25861523836409 -65.20174247371709 -0 5.5773478157161289 5.5773478157161289",
          "0 0 0 -63.577234007845448 -3.1882280961974172 -0 4.7099097815542743 "
          "4.7099097815542743",
          "0 0 0 -69.574129084231714 18.309840501369543 0 5.4542178613888437 5.4542178613888437",
          "0 0 0 22.822897607128908 -60.541461782119768 -0 5.5839308172018978 "
          "5.5839308172018978"},
         "--ring-cut 17 --layers 1"},
    };
    for (const GeneratedNode& c : cases) ExpectGeneratedNodeSound(c, "--junction 2");
}

// Nodes drawn by the network generator on the second variant. In "rim" the surface mesher
// put a node of its own on the hole face's rim between two restrict points that the ring
// stitching joins by one edge, so the core was not closed on any try and the node had no
// cells. In "thinner" the section circles all take the node's largest radius, widening the
// thinner pipes as the first variant does, and the volume check read 117% of the pipes as a
// doubled piece. Each now meshes sound with exit 0.
TEST_F(ChannelsJunction, TheSecondVariantMeetsItsRimAndWidensThinnerPipes) {
    const GeneratedNode cases[] = {
        {"rim",
         {"0 0 0 28.666417124846753 -60.644124514252439 28.405108574644501 7.8844227991522606 "
          "7.8844227991522606",
          "0 0 0 11.377991276326682 -61.374375823673944 -0.59723719088921146 6.6604500597146261 "
          "6.6604500597146261",
          "0 0 0 43.533134455432695 4.06053424219653 -18.624447632468058 5.8957816419521265 "
          "5.8957816419521265",
          "0 0 0 6.1197954569467097 43.154894008634194 -20.371590520416245 6.1888633589220996 "
          "6.1888633589220996 arc 17.87698476434057 20.964287373264398 -7.0335277445973858"},
         "--ring-cut 9 --layers 2"},
        {"thinner",
         {"0 0 0 44.514958188053875 -3.4340647778370692 0.50262946647868434 5.9087818167654493 "
          "5.9087818167654493",
          "0 0 0 46.986248860212619 -47.37139862872089 23.25677056881797 7.3263959592645671 "
          "7.3263959592645671",
          "0 0 0 57.240265367139855 -17.268043548806684 -14.094291295154385 4.8628101420602761 "
          "4.8628101420602761"},
         "--ring-cut 16 --layers 1"},
    };
    for (const GeneratedNode& c : cases) ExpectGeneratedNodeSound(c, "--junction 2");
}

// Nodes where the channel turns by a few degrees between two pipes of one size get no
// connector: their two end rings are welded into one, so the set is one closed volume, every
// vertex used and none shared, with exit 0 and no warning.
TEST_F(ChannelsJunction, WeldsPlainBendsIntoOneClosedVolume) {
    const double dy = 50 * std::tan(5 * M_PI / 180);
    const fs::path lines = WriteLines(
        "slight", {{0, 0, 0, 50, 0, 0}, {50, 0, 0, 100, dy, 0}, {100, dy, 0, 150, dy, 0}});
    for (const char* variant : {"1", "2"}) {
        SCOPED_TRACE(variant);
        const fs::path outDir = folder.path / (std::string("out") + variant);
        EXPECT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --junction " + variant), 0)
            << err;
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        EXPECT_NE(err.find("connectors meshed: 0 of 0 bends, 0 of 0 junctions\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("plain bends aligned: 2 of 2\n"), std::string::npos) << err;
        const Mesh mesh = ReadMesh(outDir / "slight.mesh");
        EXPECT_GT(mesh.Count("Hexahedra"), 0u);
        EXPECT_EQ(VolumeFault(mesh), "");
        EXPECT_EQ(SharedPosition(mesh), "");
        EXPECT_TRUE(fs::exists(outDir / "slight.pg3"));
        EXPECT_NE(out.find("cells with non-positive volume: 0\n"), std::string::npos) << out;
    }
}

// A line too short for the usual corners at its nodes, yet long enough for corners turned on
// 1.06 times the size, keeps a piece of its own: an S whose middle line is shorter than its
// two elbows' set-backs, and a Y whose short arm leaves its neighbour at 40 degrees. The
// clean-up used to collapse the line, merging its nodes (the S lost its middle line, the Y
// moved its junction to the arm's tip), and the moved lines had no cells at their middles.
TEST_F(ChannelsJunction, TightensTheCornersOfALineTooShortForThemInsteadOfCollapsingIt) {
    const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
    const double c40 = std::cos(40 * M_PI / 180), s40 = std::sin(40 * M_PI / 180);
    const double c20 = std::cos(20 * M_PI / 180), s20 = std::sin(20 * M_PI / 180);
    const struct {
        const char* name;
        Lines lines;
        const char* connectors;
    } cases[] = {
        {"ess",
         {{50 * c, 50 * s, 0, 0, 0, 0}, {0, 0, 0, 21, 0, 0}, {21, 0, 0, 21 - 50 * c, -50 * s, 0}},
         "connectors meshed: 2 of 2 bends, 0 of 0 junctions\n"},
        {"short_arm",
         {{0, 0, 0, 60, 0, 0},
          {0, 0, 0, 17 * c40, 17 * s40, 0},
          {0, 0, 0, -60 * c20, -60 * s20, 0}},
         "connectors meshed: 0 of 0 bends, 1 of 1 junctions\n"},
    };
    for (const char* variant : {"1", "2"}) {
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(t.name) + ", variant " + variant);
            const fs::path lines = WriteLines(t.name, t.lines);
            const fs::path outDir = folder.path / (std::string(t.name) + variant);
            ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --junction " + variant), 0)
                << err;
            EXPECT_EQ(err.find("warning"), std::string::npos) << err;
            EXPECT_NE(err.find("lines meshed: 3 of 3\n"), std::string::npos) << err;
            EXPECT_NE(err.find(t.connectors), std::string::npos) << err;
            EXPECT_NE(out.find("mesh check: sound, "), std::string::npos) << out;
            const Mesh mesh = ReadMesh(outDir / (std::string(t.name) + ".mesh"));
            EXPECT_EQ(VolumeFault(mesh), "");
            EXPECT_EQ(SharedPosition(mesh), "");
        }
    }
}

// Only the two junction variants exist: any other value, or none, is a usage error with
// nothing written.
TEST_F(ChannelsJunction, RefusesOtherVariantsWithTheUsageLine) {
    const fs::path lines = WriteLines("tee", {{-60, 0, 0, 0, 0, 0}, {0, 0, 0, 60, 0, 0}});
    const fs::path outDir = folder.path / "out";
    for (const char* value : {"3", "0", "-1", "2x", ""}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --junction " + value), 2);
        EXPECT_EQ(err.rfind("usage: molvex channels LINES.bea", 0), 0u) << err;
        EXPECT_NE(err.find("[--junction 1|2]"), std::string::npos) << err;
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_FALSE(fs::exists(outDir));
    }
}

}  // namespace
