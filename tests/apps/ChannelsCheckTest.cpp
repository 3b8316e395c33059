// The channel jobs check a mesh whole before they call it sound: `molvex channels` prints the
// check, names a connector whose cells it took back, refuses a line of no length, and exits 1
// for a mesh that fails; `molvex pipes` refuses a body with free edges, naming the node.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChannelNetwork.h"
#include "ChannelShared.h"
#include "HostCommandFixture.h"
#include "corvane/SolidDataNew.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

using Lines = std::vector<std::array<double, 6>>;

/// A BEA file of straight lines of radius 5 given by their end points.
fs::path WriteLines(const fs::path& path, const Lines& lines) {
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    for (const auto& l : lines)
        gui.BuildStraightLine(l[0], l[1], l[2], l[3], l[4], l[5], 5, 5, 5, 5, 5, 5, 1.0, true, 0,
                              0.0, false, 0, 0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
    gui.SaveBEA_ForVolumeLines(CString::FromUtf8(path.string()));
    gui.ClearVolumeLinesData(false);
    return path;
}

/// Lines of 60 mm from the origin at the given angles (degrees) in the XY plane.
Lines Star(const std::vector<double>& degrees) {
    Lines lines;
    for (double a : degrees)
        lines.push_back({0, 0, 0, 60 * std::cos(a * M_PI / 180), 60 * std::sin(a * M_PI / 180), 0});
    return lines;
}

class ChannelsCheck : public HostCommandTest {
protected:
    ChannelsCheck() : HostCommandTest("channels", "molvex-check") {}
};

class PipesCheck : public HostCommandTest {
protected:
    PipesCheck() : HostCommandTest("pipes", "molvex-pipes-check") {}
};

/// Two lines of 60 mm turning by `degrees` at (60, 0, 0).
Lines Bend(double degrees) {
    const double a = degrees * M_PI / 180;
    return {{0, 0, 0, 60, 0, 0}, {60, 0, 0, 60 + 60 * std::cos(a), 60 * std::sin(a), 0}};
}

// The "mesh check:" line of the summary, or empty.
std::string CheckLine(const std::string& out) {
    const size_t at = out.find("mesh check: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// Bends from almost straight to almost folded back, by the default road: each ends sound
// with exit 0, or names its node in a warning with exit 1, and never writes a mesh that fails
// the check with exit 0. At 30 and 45 degrees the connector's corners were glued onto pipe
// nodes a millimetre away, which turned cells over; they mesh sound now.
TEST_F(ChannelsCheck, BendsMeshSoundOrNameTheirNode) {
    const struct {
        double degrees;
        bool sound;  // must end sound with exit 0
    } cases[] = {{5, false}, {30, true}, {45, true}, {150, false}};
    for (const auto& c : cases) {
        const std::string name = "bend" + std::to_string(int(c.degrees));
        SCOPED_TRACE(name);
        const fs::path lines = WriteLines(folder.path / (name + ".bea"), Bend(c.degrees));
        const fs::path outDir = folder.path / name;
        const int status = Run(Quoted(lines) + " -o " + Quoted(outDir));
        ASSERT_NE(CheckLine(out), "") << out << err;
        if (c.sound) {
            EXPECT_EQ(status, 0) << out << err;
        }
        if (status == 0) {
            const Mesh mesh = ReadMesh(outDir / (name + ".mesh"));
            EXPECT_EQ(VolumeFault(mesh), "");
            EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, volume ", 0), 0u) << out;
            EXPECT_NE(CheckLine(out).find(", 1 piece"), std::string::npos) << out;
            EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(err.find("molvex channels: warning: "), std::string::npos) << err;
            EXPECT_NE(err.find("(60, 0, 0)"), std::string::npos) << err;
        }
    }
}

// A hairpin's elbow takes the middle of its lines even at the tightest turn, and the runner
// road's elbows, rounder than that, leave the lines no cells there: the warning says which
// node's corner takes how much of the line. A bend whose corners leave the middles alone says
// nothing of the kind.
TEST_F(ChannelsCheck, NamesTheCornerThatTakesALinesMiddle) {
    const fs::path hairpin = WriteLines(folder.path / "hairpin.bea", Bend(162));
    for (const char* road : {" --junction 1", " --junction 2"}) {
        SCOPED_TRACE(road);
        const fs::path outDir = folder.path / ("hairpin" + std::string(road));
        EXPECT_EQ(Run(Quoted(hairpin) + " -o " + Quoted(outDir) + road), 1) << out << err;
        EXPECT_NE(err.find("line 0 has no cells at its middle (30, 0, 0): the elbow at node 1 "
                           "(60, 0, 0), where it leaves line 1 at 18 degrees, takes at least "
                           "33.46 of its 60 mm\n"),
                  std::string::npos)
            << err;
    }
    // Three lines 10 degrees apart leave the clean-up nothing to mesh: the refusal names the
    // first line lost and the junction that took it, and nothing is written.
    const fs::path fan = WriteLines(folder.path / "fan.bea", Star({0, 10, 20}));
    const fs::path fanOut = folder.path / "fan";
    EXPECT_EQ(Run(Quoted(fan) + " -o " + Quoted(fanOut) + " --junction 1"), 1) << out << err;
    EXPECT_NE(err.find("molvex channels: " + fan.string() +
                       ": no cell was made: line 0 has no cells at its middle (30, 0, 0): the "
                       "junction at node 0 (0, 0, 0), where it leaves line 1 at 10 degrees, "
                       "takes at least 60.58 of its 60 mm\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(!fs::exists(fanOut) || fs::is_empty(fanOut));
    const fs::path bend = WriteLines(folder.path / "bend120.bea", Bend(120));
    EXPECT_EQ(Run(Quoted(bend) + " -o " + Quoted(folder.path / "bend120") + " --junction 1"), 0)
        << err;
    EXPECT_EQ(err.find("takes at least"), std::string::npos) << err;
}

// A line whose ends meet makes a node and no pipe: the job refuses the file naming the line,
// in one line, with nothing written.
TEST_F(ChannelsCheck, RefusesALineOfNoLengthNamingIt) {
    const fs::path lines =
        WriteLines(folder.path / "zero.bea",
                   {{0, 0, 0, 60, 0, 0}, {60, 0, 0, 60, 0, 0}, {60, 0, 0, 60, 60, 0}});
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir)), 1);
    EXPECT_EQ(err.rfind("molvex channels: " + lines.string() + ": line 1 ", 0), 0u) << err;
    EXPECT_NE(err.find("a length of 0 mm (its ends coincide)"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
}

// A ring cut past 72 would run for hours: the usage line, exit 2, nothing written.
TEST_F(ChannelsCheck, RefusesRingCutsPastTheBound) {
    const fs::path lines = WriteLines(folder.path / "wye.bea", Star({90, 210, 330}));
    const fs::path outDir = folder.path / "out";
    for (const char* ringCut : {"73", "360"}) {
        SCOPED_TRACE(ringCut);
        EXPECT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + " --ring-cut " + ringCut), 2);
        EXPECT_EQ(err.rfind("usage: molvex channels LINES.bea", 0), 0u) << err;
        EXPECT_NE(err.find("[--ring-cut R (integer 6 to 72)]"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(outDir));
    }
}

// The Y of three lines by every road: sound, one piece, its volume near the pipes'.
TEST_F(ChannelsCheck, PrintsTheCheckOfEveryRoad) {
    const fs::path lines = WriteLines(folder.path / "wye.bea", Star({90, 210, 330}));
    for (const char* road : {"", " --junction 1", " --junction 2"}) {
        SCOPED_TRACE(road);
        const fs::path outDir = folder.path / "out";
        ASSERT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir) + road), 0) << err;
        const std::string line = CheckLine(out);
        EXPECT_EQ(line.rfind("mesh check: sound, volume ", 0), 0u) << out;
        EXPECT_NE(line.find(", 1 piece"), std::string::npos) << line;
        const double volume = std::atof(line.c_str() + line.find("volume ") + 7);
        const double pipes = std::atof(line.c_str() + line.find("(pipes ") + 7);
        EXPECT_GT(pipes, 0.8 * 3 * M_PI * 25 * 60) << line;  // hexagons of the circles
        EXPECT_NEAR(volume, pipes, 0.1 * pipes) << line;
        EXPECT_EQ(VolumeFault(ReadMesh(outDir / "wye.mesh")), "");
    }
}

// A generated node of six cooling lines in a plane (seed 18 of tools/channel_networks): the
// second junction variant turns some of its prisms inside out at a corner, though each still
// has a positive volume, whichever way it is built. The connector is taken back whole and
// named with its defect; what is written holds no cell turned over.
TEST_F(ChannelsCheck, TakesBackAConnectorWhoseCellsFail) {
    const double lines[][4] = {{39.19694417627236, -52.388193525959288, 0, 4.5371185850300195},
                               {0.059470621590234175, -69.446959406229567, 0, 2.507168221888608},
                               {-22.368621829140597, -38.427895798647533, 0, 3.1872933545473221},
                               {67.283740020171862, -5.1271636962871563, 0, 4.5722738767281372},
                               {-2.09856460601145, 47.89942532334274, 0, 4.0701633191067712},
                               {66.91381668555178, 12.027797946121137, 0, 3.3215632771329191}};
    const fs::path bea = folder.path / "six.bea";
    {
        IGES_GUI gui;
        gui.ClearVolumeLinesData(false);
        for (const auto& l : lines)
            gui.BuildStraightLine(0, 0, 0, l[0], l[1], l[2], l[3], l[3], l[3], l[3], l[3], l[3],
                                  1.0, true, 0, 0.0, false, 0, 0, 0, Vec3f(), 0, CString(),
                                  ChannelDraftPara());
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8(bea.string()));
        gui.ClearVolumeLinesData(false);
    }
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir) + " --junction 2 --ring-cut 6 --layers 4"),
              1);
    // The count is the last try's: the connector is built every way it has before it gives up.
    const std::string named =
        "connector node at (0, 0, 0) has no cells: the cells of the junction connector (second "
        "variant) failed the check (";
    const size_t at = err.find(named);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find(" cells turned inside out at a corner", at + named.size()),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("connectors meshed: 0 of 0 bends, 0 of 1 junctions\n"), std::string::npos)
        << err;
    EXPECT_NE(out.find("cells with non-positive volume: 0\n"), std::string::npos) << out;
    EXPECT_EQ(CheckLine(out).rfind("mesh check: sound, ", 0), 0u) << out;
}

// The rules beyond the cells: a network of one route meshed in two pieces, or with far less
// or more volume than its pipes, fails; a network with a named gap is not held to them.
TEST(ChannelSolidCheck, HoldsPiecesToRoutesAndVolumeToThePipes) {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    for (int copy = 0; copy < 2; ++copy)
        for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(0, 6, 0), Vec3f(6, 0, 0), Vec3f(0, 0, 6)})
            nodes.push_back(p + Vec3f(10.0 * copy, 0, 0));
    for (int copy = 0; copy < 2; ++copy) {
        CTetrahedralDataNew t;
        for (int k = 0; k < 4; ++k) t.m_NodeIndex[k] = 4 * copy + k;
        solid->m_TetrahedralDataVector->push_back(t);
    }
    molvex_channels::ChannelNetwork network;
    network.routes = 2;
    // Six nodes per ring make hexagons: the pipes' 72 mm3 of volume become 72 * 0.827.
    network.pipeVolume = 72 / (3 * std::sqrt(3.0) / (2 * M_PI));
    const auto faults = [&](bool complete) {
        return molvex_channels::CheckChannelSolid(*solid, network, 6, complete).faults;
    };
    EXPECT_TRUE(faults(true).empty());  // two tetrahedra of 36 mm3, two routes
    network.routes = 1;
    ASSERT_EQ(faults(true).size(), 1u);
    EXPECT_EQ(faults(true)[0],
              "the mesh falls into 2 separate pieces where the network has 1 routes");
    EXPECT_TRUE(faults(false).empty());
    network.routes = 2;
    for (double share : {0.6, 1.2}) {
        network.pipeVolume = 72 / share / (3 * std::sqrt(3.0) / (2 * M_PI));
        ASSERT_EQ(faults(true).size(), 1u) << share;
        EXPECT_NE(faults(true)[0].find("a piece is missing or doubled"), std::string::npos);
    }
    network.pipeVolume = 72 / 0.75 / (3 * std::sqrt(3.0) / (2 * M_PI));
    EXPECT_TRUE(faults(true).empty());
    DeleteSolidDataNew(solid, true);
}

// A volume fault names the node where the mesh is furthest off its pipes: two straight joints
// of radius 1 along x, 100 mm apart, one inside a 4 mm cube of cells (far more than its pipes),
// the other inside a bar of 5 x 1 x 1 mm (far less).
TEST(ChannelSolidCheck, AVolumeFaultNamesTheNodeFurthestOffItsPipes) {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    const auto box = [&](Vec3f low, Vec3f high) {
        std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
        const int first = int(nodes.size());
        // Each face loop clockwise seen from above: the tables' positive hexahedron.
        for (float z : {low.z, high.z}) {
            nodes.emplace_back(low.x, low.y, z);
            nodes.emplace_back(low.x, high.y, z);
            nodes.emplace_back(high.x, high.y, z);
            nodes.emplace_back(high.x, low.y, z);
        }
        CHexahedralDataNew hexahedron;
        for (int k = 0; k < 8; ++k) hexahedron.m_NodeIndex[k] = first + k;
        solid->m_HexahedralDataVector->push_back(hexahedron);
    };
    box(Vec3f(-2, -2, -2), Vec3f(2, 2, 2));
    box(Vec3f(97.5, -0.5, -0.5), Vec3f(102.5, 0.5, 0.5));
    molvex_channels::ChannelNetwork network;
    network.routes = 2;  // the two boxes
    for (double x : {0.0, 100.0}) {
        molvex_channels::NetworkNode node;
        node.position = {x, 0, 0};
        node.endCount = 2;
        node.arms = {{{1, 0, 0}, 1, 50}, {{-1, 0, 0}, 1, 50}};
        network.nodes.push_back(node);
    }
    const struct {
        bool excess;
        int node;
        double mesh;
        const char* named;  // in the fault, with the pipes' volume set off by far
    } cases[] = {{true, 0, 64, "most above the pipes at node 0 (0, 0, 0) (64.0 mm3 about it"},
                 {false, 1, 5, "most below the pipes at node 1 (100, 0, 0) (5.0 mm3 about it"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const molvex_channels::NodeVolume at =
            molvex_channels::NodeFurthestOffItsPipes(*solid, network, c.excess, 1);
        EXPECT_EQ(at.node, c.node);
        EXPECT_NEAR(at.mesh, c.mesh, 1e-3);
        // The pipe inside the ball of 2.5 mm: 4 pi / 3 (2.5^3 - (2.5^2 - 1)^1.5), 15.06 mm3.
        EXPECT_NEAR(at.pipes, 4 * M_PI / 3 * (std::pow(6.25, 1.5) - std::pow(5.25, 1.5)), 1.0);
        network.pipeVolume = (c.excess ? 69 / 2.0 : 69 * 2.0) / (3 * std::sqrt(3.0) / (2 * M_PI));
        const auto faults = molvex_channels::CheckChannelSolid(*solid, network, 6, true).faults;
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(c.named), std::string::npos) << faults[0];
    }
    // As one route, the two boxes part at a wide node between them, whose ball holds both;
    // the joints' balls each hold one.
    network.routes = 1;
    molvex_channels::NetworkNode wide;
    wide.position = {50, 0, 0};
    wide.endCount = 2;
    wide.arms = {{{1, 0, 0}, 30, 200}, {{-1, 0, 0}, 30, 200}};
    EXPECT_EQ(molvex_channels::NodeWherePiecesPart(*solid, network), -1);
    network.nodes.push_back(wide);
    const auto faults = molvex_channels::CheckChannelSolid(*solid, network, 6, true).faults;
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0],
              "the mesh falls into 2 separate pieces where the network has 1 routes, "
              "parting at node 2 (50, 0, 0)");
    DeleteSolidDataNew(solid, true);
}

// A pipe body that is not closed fails the job: nothing is written, the refusal names the
// node where its free edges lie, and the exit status is 1. The node is one the pipe builder
// cannot close yet: four fat lines in space, 40 to 128 degrees apart. A node whose ends leave
// it within 2 degrees of each other (one pipe running along another, here an arc beside)
// is refused before any surface is built, naming the node and the two lines.
TEST_F(PipesCheck, ABodyWithFreeEdgesFailsNamingItsNode) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string named;
    } cases[] = {
        {"free edges",
         {"0 0 0 56.315615890477332 26.849273914588789 38.971226210305879 11.629880045969237 "
          "11.629880045969237",
          "0 0 0 4.1855014382308031 29.504747164169167 40.730110753357167 7.0200053957080524 "
          "7.0200053957080524 arc 5.4743351026906257 24.261479804522523 13.129194837632046",
          "0 0 0 -1.4184207475327806 25.366454012806603 41.147781235339622 10.626046632300003 "
          "10.626046632300003"},
         " free edges at node 0 (0, 0, 0) (3 line ends)"},
        {"ends 0.5 degrees apart",
         {"0 0 0 -65.210245451154918 -0.55610874082006323 -16.093974336556496 6.0678 6.0678",
          "0 0 0 -41.411138206117172 -0.010077792646520355 -10.15233942846954 4.3334 4.3334",
          "0 0 0 28.24850012507628 0.47495690185999262 39.464960207045941 4.8850 4.8850",
          "0 0 0 -2.5491753625857014 0.75717545388566077 40.909630538629223 5.3843 5.3843 "
          "arc -1.0688041287754588 -13.034539988604704 20.715894855894192"},
         "Pipe bodies stopped: the junction at the node (0, 0, 0) cannot be built: volume "
         "lines 0 and 1 leave it 0.5 degrees apart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path lines = folder.path / "node.bea";
        std::string make = "printf '%s\\n'";
        for (const std::string& line : c.lines) make += " '" + line + "'";
        make += " | '" + std::string(MAKE_CHANNEL_NETWORK) + "' --lines " + Quoted(lines) +
                " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const fs::path outDir = folder.path / "out";
        EXPECT_EQ(Run(Quoted(lines) + " -o " + Quoted(outDir)), 1);
        EXPECT_NE(err.find("molvex pipes: " + lines.string() + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
    }
}

}  // namespace
