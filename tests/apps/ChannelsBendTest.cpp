// Bends of two straight lines by `molvex channels`, on its three roads: from shallow turns,
// whose two pipes are welded into one at the node, to wide ones, whose elbow passes far from
// the node and cuts the corner; with equal sections and with a step of two sizes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

class ChannelsBend : public HostCommandTest {
protected:
    ChannelsBend() : HostCommandTest("channels", "molvex-bend") {}

    /// A BEA file of two lines of 60 mm: (0,0,0) to (60,0,0) of radius `first`, then on from
    /// there turning by `degrees` in the XY plane, of radius `second`.
    fs::path WriteBend(const std::string& name, double degrees, double first, double second) {
        const double a = degrees * M_PI / 180;
        return WriteLines(name, {{0, 0, 0, 60, 0, 0, first},
                                 {60, 0, 0, 60 + 60 * std::cos(a), 60 * std::sin(a), 0, second}});
    }

    /// A BEA file of straight lines, each "ax ay az bx by bz radius".
    fs::path WriteLines(const std::string& name, const std::vector<std::array<double, 7>>& lines) {
        const fs::path path = folder.path / (name + ".bea");
        IGES_GUI gui;
        gui.ClearVolumeLinesData(false);
        for (const auto& l : lines)
            gui.BuildStraightLine(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[6], l[6], l[6], l[6],
                                  l[6], 1.0, true, 0, 0.0, false, 0, 0, 0, Vec3f(), 0, CString(),
                                  ChannelDraftPara());
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8(path.string()));
        gui.ClearVolumeLinesData(false);
        return path;
    }
};

// The "mesh check:" line of the summary, or empty.
std::string CheckLine(const std::string& out) {
    const size_t at = out.find("mesh check: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// Each bend ends sound with exit 0 on every road: one piece, no warning, the written mesh
// passing the volume check. Mended here: at 5 and 8 degrees the default road left the two
// pipes touching only at their centre node (the end discs of a plain bend are now welded);
// at 150 degrees its elbow lies far from the node, where no probe looked, and the runner
// road's elbow cuts the corner below 0.7 of the straight pipes' volume (the reference now
// rounds the bend); at 30 and 45 degrees with a step from radius 5 to 2.5 the default road's
// elbow ended off the smaller pipe's plane, so its step ring was not sewn on and the
// connector got no cells (the elbow now turns about the line where both end planes meet).
TEST_F(ChannelsBend, ShallowAndWideBendsMeshSoundOnEveryRoad) {
    const struct {
        double degrees, first, second;
    } bends[] = {{5, 5, 5},   {8, 5, 5},   {30, 5, 5},   {45, 5, 5},   {150, 5, 5},
                 {5, 5, 2.5}, {8, 2.5, 5}, {30, 5, 2.5}, {45, 5, 2.5}, {150, 5, 2.5}};
    for (const auto& b : bends) {
        const std::string name = "bend" + std::to_string(int(b.degrees)) + "_" +
                                 std::to_string(int(b.first * 10)) + "_" +
                                 std::to_string(int(b.second * 10));
        const fs::path lines = WriteBend(name, b.degrees, b.first, b.second);
        for (const char* road : {"", " --junction 1", " --junction 2"}) {
            SCOPED_TRACE(name + road);
            const fs::path outDir = folder.path / "out";
            fs::remove_all(outDir);
            ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + road), 0) << out << err;
            EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
            EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
            EXPECT_EQ(err.find("warning"), std::string::npos) << err;
            EXPECT_EQ(VolumeFault(ReadMesh(outDir / (name + ".mesh"))), "");
        }
    }
}

// A 37-degree bend from a pipe of radius 7.8 to one of 4.2, drawn by the network generator:
// the faces of its elbow miss each other by up to 0.23 mm along a seam, wider than the common
// sewing tolerance, so the meshed connector kept a slit that no pipe ring closes and the
// default road gave the node no cells (exit 1). The seam is now sewn at the section's scale.
TEST_F(ChannelsBend, AnElbowWhoseFacesMissEachOtherIsSewnAtItsSectionsScale) {
    const fs::path lines = WriteLines(
        "elbow_seam",
        {{0, 0, 0, 38.335946317528915, 24.295801921434283, 50.434844124080804, 7.763794551040875},
         {0, 0, 0, 44.571138615933805, 6.3408187777112932, 13.162694020434069,
          4.2342643807169615}});
    const fs::path outDir = folder.path / "out";
    ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --ring-cut 14 --layers 4"), 0)
        << out << err;
    EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
    EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_EQ(VolumeFault(ReadMesh(outDir / "elbow_seam.mesh")), "");
}

// A bend out of the plane of its first line, meshed with one layer: the connector's surface
// ends a few hundredths of a millimetre beside the pipe rings it was pinned to, so its cells
// took nodes of their own there and the elbow touched the second pipe without sharing its
// faces (sound skin, two pieces, exit 1; seven generated chains). The surface's ring nodes now
// sit on the ring points.
TEST_F(ChannelsBend, AnOutOfPlaneBendOfOneLayerSharesTheRingsOfItsPipes) {
    const fs::path lines =
        WriteLines("skew_bend", {{0, 0, 0, 50, 0, 0, 4}, {50, 0, 0, 80, 30, -10, 4}});
    for (const char* ringCut : {"6", "11", "24"}) {
        SCOPED_TRACE(ringCut);
        const fs::path outDir = folder.path / "out";
        fs::remove_all(outDir);
        ASSERT_EQ(
            Run(Quoted(lines) + " -o " + Quoted(outDir) + " --layers 1 --ring-cut " + ringCut), 0)
            << out << err;
        EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
        EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        EXPECT_EQ(VolumeFault(ReadMesh(outDir / "skew_bend.mesh")), "");
    }
}

// A line running into an arc at 25 degrees, drawn by the network generator (seed 37): the
// default road revolved the elbow between sections on the lines' end tangents and lofted across
// to the arc's trim section, the loft crossed the elbow where the arc leaves its tangent, and
// the connector's closed surface could not be filled with cells (exit 1). The elbow now turns
// from one trim section exactly onto the other.
TEST_F(ChannelsBend, AnElbowBesideAnArcTurnsOntoTheArcsSection) {
    const fs::path lines = WriteNetwork(
        folder.path, "arc_elbow.bea",
        {"0 0 0 63.275795194844939 0 0 2.8353562670915808 2.8353562670915808",
         "63.275795194844939 0 0 2.2755660703126281 33.965704611673473 0 2.8353562670915808 "
         "2.8353562670915808 arc 25.967449378398403 4.7557052118508807 9.6336365500333638",
         "2.2755660703126281 33.965704611673473 0 -58.495341308170744 44.139472552662902 "
         "-20.997227824471203 2.8353562670915808 2.8353562670915808"});
    const fs::path outDir = folder.path / "out";
    ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --ring-cut 24 --layers 2"), 0)
        << out << err;
    EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
    EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_EQ(VolumeFault(ReadMesh(outDir / "arc_elbow.mesh")), "");
}

// An arc of radius 7.6 bending into a straight line of radius 5.4, drawn by the network
// generator (seed 63), on the runner road's two junction variants: the arc's rings stop further
// from the node than the line's, so the two end sections lie at different distances from the
// line where their planes meet. The bend connector turned disc A about a centre found where two
// large circles in those planes come nearest, which for such sections lies off that line; the
// turned discs missed disc B's plane and the last lay across it, and 2 cells came out inverted
// (connector taken back, exit 1). The discs now turn about that line, sliding from disc A onto
// disc B as they go.
TEST_F(ChannelsBend, AnArcBendOfTwoSizesTurnsAboutTheLineWhereItsSectionsMeet) {
    const fs::path lines =
        WriteNetwork(folder.path, "arc_bend.bea",
                     {"0 0 0 -61.7237 -0.0038 -0.0009 7.6115 7.6115 arc -30.8606 -19.0835 -5.9964",
                      "0 0 0 -1.8747 47.5868 11.6651 5.3549 5.3549"});
    const fs::path outDir = folder.path / "out";
    for (const char* junction : {"1", "2"}) {
        SCOPED_TRACE(junction);
        ASSERT_EQ(
            Run(Quoted(lines) + " -o " + Quoted(outDir) + " --ring-cut 12 --junction " + junction),
            0)
            << out << err;
        EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
        EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
        EXPECT_NE(err.find("connectors meshed: 1 of 1 bends"), std::string::npos) << err;
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        EXPECT_EQ(VolumeFault(ReadMesh(outDir / "arc_bend.mesh")), "");
    }
}

// Sharp bends at an arc's end, drawn by the network generator, on the runner road's two
// junction variants. Seed 282: a straight line and an arc leaving one node in space, whose end
// section planes meet on a line through the arc's end disc. Seed 271: a straight line and an arc
// turning back beside it, the arc's rings stopping behind the straight pipe's end disc, so that
// the planes' line passes between the discs. Turned about that line, the discs folded on the
// inside of the turn (connector taken back, exit 1); they are now laid in straight legs and
// turns of their own.
TEST_F(ChannelsBend, SharpTurnsAtAnArcsEndAreLaidInLegs) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* options;
    } cases[] = {
        {"through_disc",
         {"0 0 0 35.221988767959282 -17.609098064936994 -9.0648211547431075 4.0670915742452056 "
          "4.0670915742452056",
          "0 0 0 61.681653445068243 -3.0739418616725178 -41.274861106879747 2.7300219819858715 "
          "2.7300219819858715 arc 39.276138683590204 8.4506423052289357 -8.775424636798336"},
         " --ring-cut 22 --layers 1"},
        {"between_discs",
         {"0 0 0 65.465406061736644 0 0 3.5042966776139357 3.8741710669969902",
          "65.465406061736644 0 0 5.4067982976145288 14.12667436217213 0 3.8741710669969902 "
          "3.8741710669969902 arc 33.255529811881807 -2.2072198644769623 0.61261047091733367"},
         " --ring-cut 11 --layers 2"},
    };
    for (const auto& c : cases) {
        const fs::path lines = WriteNetwork(folder.path, std::string(c.name) + ".bea", c.lines);
        for (const char* junction : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.name) + ", junction " + junction);
            const fs::path outDir = folder.path / "out";
            fs::remove_all(outDir);
            ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + c.options + " --junction " +
                          junction),
                      0)
                << out << err;
            EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
            EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
            EXPECT_NE(err.find("connectors meshed: 1 of 1 bends"), std::string::npos) << err;
            EXPECT_EQ(err.find("warning"), std::string::npos) << err;
            EXPECT_EQ(VolumeFault(ReadMesh(outDir / (std::string(c.name) + ".mesh"))), "");
        }
    }
}

}  // namespace
