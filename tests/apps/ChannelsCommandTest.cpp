// `molvex channels` end to end: the bundled cooling network becomes one volume mesh, checked
// from the GMF file it writes; bad input is refused in one line with nothing written. Beside
// it, the command's own reading of the network and its cell cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelNetwork.h"
#include "HostCommandFixture.h"
#include "corvane/SolidDataNew.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

std::string ReadFile(const fs::path& path) { return Slurp(path); }

class ChannelsCommand : public HostCommandTest {
protected:
    ChannelsCommand() : HostCommandTest("channels", "molvex-channels") {}
};

const fs::path kExample = fs::path(MOLVEX_SOURCE_DIR) / "examples" / "cooling_network.bea";

// The count printed before `word` in the summary line; -1 without it.
long PrintedCount(const std::string& out, const std::string& word) {
    const size_t at = out.find(" " + word);
    if (at == std::string::npos) return -1;
    const size_t start = out.find_last_of(" ,:", at - 1);
    return std::atol(out.c_str() + start + 1);
}

// The last line of `text`, with its line end.
std::string LastLine(const std::string& text) {
    const size_t last = text.rfind('\n', text.size() - 2);
    return text.substr(last == std::string::npos ? 0 : last + 1);
}

// The tee, the bend and three free ends of the example: one closed volume of prism rings and
// meshed connectors, whose counts are those printed.
TEST_F(ChannelsCommand, MeshesTheBundledNetworkIntoOneClosedVolume) {
    const fs::path outDir = folder.path / "made" / "here";
    ASSERT_EQ(Run(Quoted(kExample) + " -o " + Quoted(outDir)), 0) << err;
    const Mesh mesh = ReadMesh(outDir / "cooling_network.mesh");
    EXPECT_GT(mesh.Count("Prisms"), 0u);
    EXPECT_GT(mesh.Count("Tetrahedra"), 0u);
    EXPECT_EQ(VolumeFault(mesh), "");
    EXPECT_EQ(PrintedCount(out, "nodes,"), long(mesh.points.size())) << out;
    EXPECT_EQ(PrintedCount(out, "prisms,"), long(mesh.Count("Prisms"))) << out;
    EXPECT_EQ(PrintedCount(out, "tetrahedra,"), long(mesh.Count("Tetrahedra"))) << out;
    EXPECT_EQ(PrintedCount(out, "pyramids,"), long(mesh.Count("Pyramids"))) << out;
    EXPECT_EQ(PrintedCount(out, "hexahedra"), long(mesh.Count("Hexahedra"))) << out;
    EXPECT_EQ(out.rfind("cooling_network: ", 0), 0u) << out;
    EXPECT_NE(out.find("cells with non-positive volume: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(": best "), std::string::npos) << out;
    for (const char* line :
         {"reading ", ": 4 volume lines\n",
          "network: 5 nodes, 1 junctions of three or more ends, 1 bends, 1 routes\n",
          "lines meshed: 4 of 4\n", "connectors meshed: 2 of 2 connector nodes\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    // The PG3 file beside it, and nothing else.
    EXPECT_FALSE(ReadFile(outDir / "cooling_network.pg3").empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outDir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cooling_network.mesh", "cooling_network.pg3"}));
}

TEST_F(ChannelsCommand, RefusesBadInputInOneLineWritingNothing) {
    const std::string bytes = ReadFile(kExample);
    {
        std::ofstream cut(folder.path / "cut.bea", std::ios::binary);
        cut << bytes.substr(0, bytes.size() / 2);
    }
    const fs::path outDir = folder.path / "out";
    fs::create_directory(outDir);
    {
        std::ofstream kept(outDir / "cooling_network.mesh");
        kept << "kept";
    }
    const std::string example = Quoted(kExample) + " -o " + Quoted(outDir);
    const std::string usage = "usage: molvex channels LINES.bea";
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {Quoted(folder.path / "none.bea") + " -o " + Quoted(outDir), 1,
         "molvex channels: " + (folder.path / "none.bea").string() + ": "},
        {Quoted(folder.path / "cut.bea") + " -o " + Quoted(outDir), 1,
         "molvex channels: " + (folder.path / "cut.bea").string() + ": "},
        {Quoted(folder.path) + " -o " + Quoted(outDir), 1,
         "molvex channels: " + folder.path.string() + ": "},
        {example + " --ring-cut 4", 2, usage},
        {example + " --ring-cut 6.5", 2, usage},
        {example + " --layers 0", 2, usage},
        {example + " --layers 2x", 2, usage},
        {example + " --layers 99999999999", 2, usage},
        {example + " --size-ratio 0.1", 2, usage},
        {example + " --size-ratio 4.5", 2, usage},
        {example + " --size-ratio -2", 2, usage},
        {example + " --size-ratio nan", 2, usage},
        {example + " --size-ratio", 2, usage},
        {example + " --cells hexa", 2, usage},
        {"-o " + Quoted(outDir), 2, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(LineCount(err), 1) << err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_EQ(ReadFile(outDir / "cooling_network.mesh"), "kept");
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(outDir)) entries += entry.exists();
        EXPECT_EQ(entries, 1);
    }
    // A folder that cannot be made: one line naming it, nothing made.
    const fs::path blocked = outDir / "cooling_network.mesh" / "sub";
    EXPECT_EQ(Run(Quoted(kExample) + " -o " + Quoted(blocked)), 1);
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("molvex channels: " + blocked.string() + ": ", 0), 0u) << err;
}

// An arc the user drew well within its section bends too tight once the clean-up moves its
// end: line 1 of this node is too short for the pieces of a junction of four and is collapsed
// onto its free end, taking the node and the arc's end 46.67 mm along. The refusal names the
// arc, the collapsed line and the move (on the runner road too, whose set-backs follow the ring
// cut), not the arc alone, which a user would find sound.
TEST_F(ChannelsCommand, ACurveTheCleanUpTightensIsNamedWithTheLineCollapsedAtItsEnd) {
    const fs::path bea = WriteNetwork(
        folder.path, "node.bea",
        {"0 0 0 27.1946 33.775 0 5.6333 5.6333 arc 21.0859 10.8579 -11.0453",
         "0 0 0 9.1601 45.7633 0 7.8651 7.8651", "0 0 0 -68.0303 38.2347 0 4.349 4.349",
         "0 0 0 0.8108 67.9595 0 6.5848 6.5848"});
    const fs::path outDir = folder.path / "out";
    for (const char* road : {"", " --junction 1 --ring-cut 15"}) {
        SCOPED_TRACE(road);
        EXPECT_EQ(Run(Quoted(bea) + road + " -o " + Quoted(outDir)), 1);
        EXPECT_EQ(LastLine(err),
                  "molvex channels: " + bea.string() +
                      ": line 0 bends tighter than its section once line 1, too short for the "
                      "pieces at its nodes, is collapsed: its end at (0, 0, 0) moves 46.67 mm to "
                      "(9.1601, 45.7633, 0)\n");
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_FALSE(fs::exists(outDir) && !fs::is_empty(outDir));
    }
}

// A U-turn whose legs lie closer than their pipes are wide: the clean-up collapses the turn's
// short middle line, then the leg that now folds back onto the first, and meshes what is left.
// The lines and bends without cells are each named, and a last warning says that the clean-up
// took them and where it moved the line that is left.
TEST_F(ChannelsCommand, PlacesTheCleanUpCollapsedAreNamedWithTheLinesItTook) {
    const fs::path bea = WriteNetwork(
        folder.path, "uturn.bea", {"0 0 0 40 0 0 3 3", "40 0 0 40 5 0 3 3", "40 5 0 0 5 0 3 3"});
    EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(folder.path / "out")), 1);
    for (const char* gap : {"line 1 has no cells at its middle (40, 2.5, 0)",
                            "connector node 2 at (40, 5, 0) has no cells\n"})
        EXPECT_NE(err.find(gap), std::string::npos) << gap << "\n" << err;
    EXPECT_EQ(LastLine(err),
              "molvex channels: warning: " + bea.string() +
                  ": 5 places above are without cells once the clean-up collapsed lines 1 and "
                  "2, too short for the pieces at their nodes: line 0's end at (40, 0, 0) moves "
                  "40.31 mm to (0, 5, 0)\n");
}

// Straight cooling lines of radius 5 given by their end points, in the model of `gui`.
void BuildLines(IGES_GUI& gui, const std::vector<std::array<double, 6>>& lines) {
    gui.ClearVolumeLinesData(false);
    for (const auto& l : lines)
        gui.BuildStraightLine(l[0], l[1], l[2], l[3], l[4], l[5], 5, 5, 5, 5, 5, 5, 1.0, true, 0,
                              0.0, false, 0, 0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
}

// The network the command reports: nodes, junctions, bends and routes, and which nodes are
// checked for connector cells.
TEST(ChannelNetwork, CountsNodesJunctionsBendsAndRoutes) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 6>> lines;
        int nodes, junctions, bends, routes, connectors;
    };
    const Case cases[] = {
        {"tee, bend and three free ends",
         {{0, 0, 0, 100, 0, 0},
          {100, 0, 0, 200, 0, 0},
          {100, 0, 0, 100, 80, 0},
          {100, 80, 0, 100, 80, 60}},
         5,
         1,
         1,
         1,
         2},
        {"straight joint: no connector",
         {{0, 0, 0, 50, 0, 0}, {50, 0, 0, 100, 0, 0}},
         3,
         0,
         0,
         1,
         0},
        {"two apart", {{0, 0, 0, 50, 0, 0}, {0, 30, 0, 50, 30, 0}}, 4, 0, 0, 2, 0},
        {"cross of four",
         {{-50, 0, 0, 0, 0, 0}, {0, 0, 0, 50, 0, 0}, {0, 0, 0, 0, 50, 0}, {0, -50, 0, 0, 0, 0}},
         5,
         1,
         0,
         1,
         1},
    };
    IGES_GUI gui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLines(gui, c.lines);
        const molvex_channels::ChannelNetwork network = molvex_channels::DescribeNetwork();
        EXPECT_EQ(int(network.nodes.size()), c.nodes);
        EXPECT_EQ(network.junctions, c.junctions);
        EXPECT_EQ(network.bends, c.bends);
        EXPECT_EQ(network.routes, c.routes);
        int connectors = 0;
        for (const auto& node : network.nodes) connectors += node.connector ? 1 : 0;
        EXPECT_EQ(connectors, c.connectors);
        EXPECT_EQ(network.lineMiddles.size(), c.lines.size());
    }
    gui.ClearVolumeLinesData(false);
}

// The example's network against a mesh with cells only about the tee and the middle of line 0:
// the three other lines and the bend (node 3, the fourth end position reached) are named.
TEST(ChannelNetwork, CoverageNamesLinesAndConnectorsWithoutCells) {
    IGES_GUI gui;
    BuildLines(gui, {{0, 0, 0, 100, 0, 0},
                     {100, 0, 0, 200, 0, 0},
                     {100, 0, 0, 100, 80, 0},
                     {100, 80, 0, 100, 80, 60}});
    const molvex_channels::ChannelNetwork network = molvex_channels::DescribeNetwork();
    CSolidDataNew* solid = InitialSolidDataNew(1);
    for (const Vec3f& centre : {Vec3f(100, 0, 0), Vec3f(50, 0, 0)}) {
        const int base = static_cast<int>(solid->m_VertexDataVector->size());
        for (const Vec3f& d :
             {Vec3f(-1, -1, -1), Vec3f(3, -1, -1), Vec3f(-1, 3, -1), Vec3f(-1, -1, 3)})
            solid->m_VertexDataVector->push_back(centre + d);
        CTetrahedralDataNew tetrahedron;
        for (int k = 0; k < 4; ++k) tetrahedron.GetNodeIndices()[k] = base + k;
        solid->m_TetrahedralDataVector->push_back(tetrahedron);
    }
    const molvex_channels::Coverage coverage = molvex_channels::CheckCoverage(*solid, network);
    EXPECT_EQ(coverage.linesMeshed, 1);
    EXPECT_EQ(coverage.connectors, 2);
    EXPECT_EQ(coverage.connectorsMeshed, 1);
    EXPECT_EQ(coverage.gaps,
              (std::vector<std::string>{"line 1 has no cells at its middle (150, 0, 0)",
                                        "line 2 has no cells at its middle (100, 40, 0)",
                                        "line 3 has no cells at its middle (100, 80, 30)",
                                        "connector node 3 at (100, 80, 0) has no cells"}));
    DeleteSolidDataNew(solid, true);
    gui.ClearVolumeLinesData(false);
}

// A unit prism in the tables' order (the mirror image of the right-handed one): points inside
// it and on its faces are covered, points just outside, also inside its bounding box, are not.
TEST(ChannelNetwork, CellCoverFindsPointsInsideCells) {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1),
                           Vec3f(1, 0, 1), Vec3f(0, 1, 1)})
        solid->m_VertexDataVector->push_back(p);
    CPrismDataNew prism;
    const int order[6] = {0, 2, 1, 3, 5, 4};
    std::copy(order, order + 6, prism.GetNodeIndices());
    solid->m_PrismDataVector->push_back(prism);
    const molvex_channels::CellCover cover(*solid);
    struct Probe {
        molvex_channels::Point p;
        bool covered;
    };
    const Probe probes[] = {{{0.2, 0.2, 0.5}, true},  {{0.5, 0.5, 0.5}, true},
                            {{0.3, 0.3, 0.0}, true},  {{0.6, 0.6, 0.5}, false},
                            {{0.2, 0.2, 1.1}, false}, {{-0.01, 0.5, 0.5}, false}};
    for (const Probe& probe : probes)
        EXPECT_EQ(cover.Covers(probe.p), probe.covered) << molvex_channels::Describe(probe.p);
    DeleteSolidDataNew(solid, true);
}

}  // namespace
