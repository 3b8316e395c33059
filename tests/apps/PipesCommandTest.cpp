// `molvex pipes` end to end: a BEA file written by the engine becomes one STEP body per route.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;
using host_test::WriteNetwork;
constexpr double kPi = 3.141592653589793;

// The volume printed on the summary line of `route`; -1 without one.
double PrintedVolume(const std::string& out, int route) {
    std::istringstream lines(out);
    std::string line;
    const std::string head = "route " + std::to_string(route) + ":";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) continue;
        const size_t at = line.find("volume ");
        return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + 7);
    }
    return -1.0;
}

// A network in the generator's line format and the volume its one body may hold (mm3).
struct BodyCase {
    const char* name;
    std::vector<std::string> lines;
    double least, most;
};

class PipesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "molvex-pipes-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    int Run(const std::string& args) {
        const fs::path file = folder / "out.txt", errors = folder / "err.txt";
        const std::string command = std::string("'") + MOLVEX_EXE + "' pipes " + args + " >'" +
                                    file.string() + "' 2>'" + errors.string() + "'";
        const int raw = std::system(command.c_str());
        out = ReadFile(file);
        err = ReadFile(errors);
        fs::remove(file), fs::remove(errors);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }
    static int LineCount(const std::string& text) {
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }

    /// Route 1: a cooling bend of radius 5 (two 100 mm lines); route 2: a 50 mm runner line
    /// of radius 4.
    void WriteTwoRoutes(const fs::path& bea) {
        IGES_GUI gui;
        gui.ClearVolumeLinesData(false);
        gui.BuildStraightLine(0, 0, 0, 100, 0, 0, 5, 5, 5, 5, 5, 5, 1.0, true, 0, 0.0, false, 0, 0,
                              0, Vec3f(), 0, CString(), ChannelDraftPara());
        gui.BuildStraightLine(100, 0, 0, 100, 100, 0, 5, 5, 5, 5, 5, 5, 1.0, true, 0, 0.0, false, 0,
                              0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
        gui.BuildStraightLine(300, 0, 0, 350, 0, 0, 4, 4, 4, 4, 4, 4, 1.0, false, 0, 0.0, false, 0,
                              0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8(bea.string()));
        gui.ClearVolumeLinesData(false);
    }

    /// Runs the job on a network of `lines` (the generator's line format) and expects one
    /// closed cooling body, written with exit 0, of a volume within [least, most] mm3.
    void ExpectOneClosedBody(const std::vector<std::string>& lines, double least, double most) {
        const fs::path bea = WriteNetwork(folder, "network.bea", lines);
        const fs::path outDir = folder / "out";
        fs::remove_all(outDir);
        ASSERT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 0) << err;
        EXPECT_NE(out.find(", 0 free edges,"), std::string::npos) << out;
        const double volume = PrintedVolume(out, 1);
        EXPECT_GE(volume, least) << out;
        EXPECT_LE(volume, most) << out;
        EXPECT_NE(ReadFile(outDir / "Cooling Channel1.step").find("CLOSED_SHELL"),
                  std::string::npos);
    }

    /// ExpectOneClosedBody for every case of `cases`, each traced by its name.
    template <size_t N>
    void ExpectClosedBodies(const BodyCase (&cases)[N]) {
        for (const BodyCase& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectOneClosedBody(c.lines, c.least, c.most);
        }
    }

    fs::path folder;
    std::string out, err;
};

TEST_F(PipesCommand, WritesOneClosedStepBodyPerRoute) {
    WriteTwoRoutes(folder / "two.bea");
    const fs::path out_dir = folder / "made" / "here";
    ASSERT_EQ(Run(Quoted(folder / "two.bea") + " -o " + Quoted(out_dir)), 0) << err;
    for (int r : {1, 2}) {
        SCOPED_TRACE(r);
        const std::string step =
            ReadFile(out_dir / ("Cooling Channel" + std::to_string(r) + ".step"));
        EXPECT_NE(step.find("CLOSED_SHELL"), std::string::npos);
        EXPECT_EQ(step.find("OPEN_SHELL"), std::string::npos);
    }
    EXPECT_EQ(LineCount(out), 3) << out;
    EXPECT_NE(out.find("route 1: 2 lines, cooling, "), std::string::npos) << out;
    EXPECT_NE(out.find("route 2: 1 lines, mixed, "), std::string::npos) << out;
    int closed = 0;
    for (size_t at = out.find(", 0 free edges,"); at != std::string::npos;
         at = out.find(", 0 free edges,", at + 1))
        ++closed;
    EXPECT_EQ(closed, 2) << out;
    EXPECT_NE(out.find("2 routes, 2 STEP bodies in " + out_dir.string()), std::string::npos) << out;
    EXPECT_NEAR(PrintedVolume(out, 1), kPi * 25 * 200, 0.1 * kPi * 25 * 200);
    EXPECT_NEAR(PrintedVolume(out, 2), kPi * 16 * 50, 0.1 * kPi * 16 * 50);
    EXPECT_NE(err.find("reading "), std::string::npos) << err;
    EXPECT_NE(err.find("route 2 of 2: ends and junctions, lofts, sewing"), std::string::npos)
        << err;
    // Only the bodies are left in the folder.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out_dir))
        files += entry.is_regular_file() ? 1 : 100;
    EXPECT_EQ(files, 2);
}

// The bundled example: a tee with a thinner stem, two bends and a size step, and a corner.
// Both junctions close: each body is one closed shell holding about the lines' cylinders.
TEST_F(PipesCommand, TheBundledChannelsBecomeTwoClosedBodies) {
    const fs::path example = fs::path(MOLVEX_SOURCE_DIR) / "examples" / "cooling_channels.bea";
    const fs::path out_dir = folder / "out";
    ASSERT_EQ(Run(Quoted(example) + " -o " + Quoted(out_dir)), 0) << err;
    struct Route {
        int number, lines;
        double cylinders;  // sum of pi r^2 L over the route's lines
    };
    const Route routes[] = {{1, 5, kPi * (25 * 60 + 25 * 60 + 16 * 50 + 25 * 60 + 16 * 60)},
                            {2, 3, kPi * 3 * 25 * 50}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.number);
        const std::string name = "Cooling Channel" + std::to_string(r.number) + ".step";
        const std::string step = ReadFile(out_dir / name);
        EXPECT_NE(step.find("CLOSED_SHELL"), std::string::npos);
        EXPECT_EQ(step.find("OPEN_SHELL"), std::string::npos);
        const std::string head = "route " + std::to_string(r.number) + ": " +
                                 std::to_string(r.lines) + " lines, cooling, ";
        const size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_LT(out.find(", 0 free edges,", at), out.find('\n', at)) << out;
        EXPECT_NEAR(PrintedVolume(out, r.number), r.cylinders, 0.1 * r.cylinders);
    }
    // A truncated copy: one line, nothing written.
    const std::string bytes = ReadFile(example);
    {
        std::ofstream cut(folder / "cut.bea", std::ios::binary);
        cut << bytes.substr(0, bytes.size() / 3);
    }
    const fs::path none = folder / "none";
    EXPECT_EQ(Run(Quoted(folder / "cut.bea") + " -o " + Quoted(none)), 1);
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("molvex pipes: " + (folder / "cut.bea").string() + ": ", 0), 0u) << err;
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(!fs::exists(none) || fs::is_empty(none));
}

// Nodes as a user types them, with exact coordinates: every end lies exactly on the node and
// the axes hold exact zeros. Each becomes one closed body with exit 0.
TEST_F(PipesCommand, TypedJunctionsBecomeClosedBodies) {
    struct Case {
        std::string name;
        std::vector<std::array<double, 3>> arms;  // far ends of 60 mm lines from the origin
        double volume;                            // expected, mm3
    };
    // Cylinders of radius 5 less their overlaps: a stem at angle a to a run overlaps it by
    // 8 r^3 / (3 sin a), two arms at right angles by a quarter bicylinder (16 r^3 / 3 / 4),
    // and three at right angles share an eighth of a tricylinder (8 (2 - sqrt 2) r^3 / 8).
    const double cylinder = kPi * 25 * 60, quarter = 16 * 125.0 / 3 / 4;
    const double tricylinder = 8 * (2 - std::sqrt(2.0)) * 125;
    const Case cases[] = {
        {"cross", {{60, 0, 0}, {-60, 0, 0}, {0, 60, 0}, {0, -60, 0}}, 4 * cylinder - 4 * quarter},
        {"cross in XZ turned by 30 degrees",
         {{51.962, 0, 30}, {-51.962, 0, -30}, {-30, 0, 51.962}, {30, 0, -51.962}},
         4 * cylinder - 4 * quarter},
        {"tee with its stem at 120 degrees",
         {{60, 0, 0}, {-60, 0, 0}, {-30, 51.962, 0}},
         3 * cylinder - 8 * 125 / (3 * std::sin(kPi / 3))},
        {"six axes",
         {{60, 0, 0}, {-60, 0, 0}, {0, 60, 0}, {0, -60, 0}, {0, 0, 60}, {0, 0, -60}},
         6 * cylinder - 12 * quarter + tricylinder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bea = folder / "node.bea", out_dir = folder / "node";
        {
            IGES_GUI gui;
            gui.ClearVolumeLinesData(false);
            for (const auto& a : c.arms)
                gui.BuildStraightLine(0, 0, 0, a[0], a[1], a[2], 5, 5, 5, 5, 5, 5, 1.0, true, 0,
                                      0.0, false, 0, 0, 0, Vec3f(), 0, CString(),
                                      ChannelDraftPara());
            gui.SaveBEA_ForVolumeLines(CString::FromUtf8(bea.string()));
            gui.ClearVolumeLinesData(false);
        }
        EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(out_dir)), 0) << err;
        EXPECT_NE(out.find(", 0 free edges,"), std::string::npos) << out;
        const std::string step = ReadFile(out_dir / "Cooling Channel1.step");
        EXPECT_NE(step.find("CLOSED_SHELL"), std::string::npos);
        EXPECT_EQ(step.find("OPEN_SHELL"), std::string::npos);
        EXPECT_NEAR(PrintedVolume(out, 1), c.volume, 0.002 * c.volume) << out;
    }
}

TEST_F(PipesCommand, RefusesBadInputInOneLineWritingNothing) {
    WriteTwoRoutes(folder / "two.bea");
    const std::string bytes = ReadFile(folder / "two.bea");
    {
        std::ofstream cut(folder / "cut.bea", std::ios::binary);
        cut << bytes.substr(0, bytes.size() / 2);
    }
    const fs::path out_dir = folder / "out";
    fs::create_directory(out_dir);
    {
        std::ofstream kept(out_dir / "Cooling Channel1.step");
        kept << "kept";
    }
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {Quoted(folder / "cut.bea") + " -o " + Quoted(out_dir), 1,
         "molvex pipes: " + (folder / "cut.bea").string() + ": "},
        {Quoted(folder / "none.bea") + " -o " + Quoted(out_dir), 1,
         "molvex pipes: " + (folder / "none.bea").string() + ": "},
        {"", 2, "usage: molvex pipes LINES.bea [-o DIR]"},
        {Quoted(folder / "two.bea") + " -o", 2, "usage: molvex pipes"},
        {Quoted(folder / "two.bea") + " --size 3", 2, "usage: molvex pipes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(LineCount(err), 1) << err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(ReadFile(out_dir / "Cooling Channel1.step"), "kept");
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(out_dir)) entries += entry.exists();
        EXPECT_EQ(entries, 1);
    }
}

// Two lines 2 degrees off straight, radius 5 then 2.5: a joint that is not set back. The thin
// line keeps its own size behind a flat ring; it took the thick line's section once and was
// lofted as a cone, a closed body 27 % too large that the job wrote as sound.
TEST_F(PipesCommand, AStepAtAStraightJointKeepsEachLinesSize) {
    const double a = 2 * kPi / 180;
    char second[160];
    std::snprintf(second, sizeof second, "60 0 0 %.15g %.15g 0 2.5 2.5", 60 + 60 * std::cos(a),
                  60 * std::sin(a));
    const fs::path bea = WriteNetwork(folder, "step.bea", {"0 0 0 60 0 0 5 5", second});
    const fs::path outDir = folder / "out";
    ASSERT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 0) << err;
    const double cylinders = kPi * 60 * (25 + 6.25);
    EXPECT_NEAR(PrintedVolume(out, 1), cylinders, 0.002 * cylinders) << out;
    EXPECT_NE(out.find(", 0 free edges,"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(outDir / "Cooling Channel1.step"));
}

// Curved lines the network generator drew (seed 218). A lone arc of 132 degrees: its loft's
// circles once had one edge and seams wherever the kernel's default axes fell, so the loft was
// refused as inconsistent. The same arc running into a line: the elbow between them was revolved
// about a centre taken from the two end rings, which lies off the turn when one line curves, so
// the arc's pipe was twisted onto it and held half its volume. Both now close round what their
// lines call for.
TEST_F(PipesCommand, CurvedLinesCloseRoundTheirVolume) {
    const BodyCase cases[] = {
        {"lone arc",
         {"0 0 0 71.906706944056495 0 0 7.593978428748791 7.593978428748791 arc "
          "35.953353472028247 -23.00102703624831 -3.4780376553054309"},
         // pi r^2 times the arc's length (radius 39.415, 131.61 degrees).
         16403.3 * 0.995,
         16403.3 * 1.005},
        {"arc into a line",
         {"0 0 0 71.906706944056495 0 0 7.593978428748791 7.593978428748791 arc "
          "35.953353472028247 -23.00102703624831 -3.4780376553054309",
          "71.906706944056495 0 0 98.684072572806087 57.659377884711461 0 7.593978428748791 "
          "7.593978428748791"},
         // The body check's bounds: each loft's frustum and the elbow's torus, within 5 %.
         26523.3,
         29315.2},
    };
    ExpectClosedBodies(cases);
}

// Junctions of generated networks (seeds 32, 42 and 288) where an arc leaves the node beside
// other lines: the stub along its end tangent runs off the curve and the junction was left
// with holes (or, sewn, short of its pieces). Along the chord to its end section it follows
// the pipe, and each body closes round what its lines call for.
TEST_F(PipesCommand, ArcsAtJunctionsCloseAlongTheirChords) {
    const BodyCase cases[] = {
        {"four lines, one arc",
         {"0 0 0 25.805783236812683 -23.479952413858058 -53.489494060647999 2.5743604635802058 "
          "2.5743604635802058 arc 22.06756605839286 -3.7170385123298146 -25.845067427986606",
          "0 0 0 43.314207986887745 12.831515538879792 29.231374157339992 3.9206691218465433 "
          "3.9206691218465433",
          "0 0 0 51.944446468137578 -10.068143916298306 -22.936159099485096 3.6583136601035475 "
          "3.6583136601035475",
          "0 0 0 -52.751640739439338 -17.341814567944791 -39.506250736073135 3.7477112557069634 "
          "3.7477112557069634"},
         9293.5 * 0.995,
         9293.5 * 1.005},
        {"five lines, one arc",
         {"0 0 0 35.442862456086146 51.280623284288517 -48.197228812106445 12.422601230534143 "
          "12.422601230534143 arc 12.020332010483436 37.341038177495022 -15.841764707354915",
          "0 0 0 39.79550983777429 14.750148902953963 -20.820348422022413 8.0226043810428465 "
          "8.0226043810428465",
          "0 0 0 35.741145319188249 -38.747965002081393 -30.675352403044929 9.7075246044049628 "
          "9.7075246044049628",
          "0 0 0 -45.609114569252846 -32.622852963348222 -31.819329911048506 7.7249227758326864 "
          "7.7249227758326864",
          "0 0 0 -12.170043222883393 -43.775064735036089 -30.376722386879248 9.8710739933603229 "
          "9.8710739933603229"},
         // The tangent stub's body held 96959.3 mm3, 1.3 % short of its pieces.
         98359.6 * 0.995,
         98359.6 * 1.005},
        {"six lines, two arcs",
         {"0 0 0 28.135233836639177 -43.819961102644953 -0 5.3272021910600138 5.3272021910600138",
          "0 0 0 -31.540132824320683 -60.021898878395227 -0 6.7938277217322618 6.7938277217322618",
          "0 0 0 15.252109014462434 53.081939847675557 0 6.9686951193650728 6.9686951193650728 "
          "arc 13.327743554237893 24.902695528420779 -11.564090341088363",
          "0 0 0 -52.934541190688201 -35.186374771249376 -0 6.7748856019414223 6.7748856019414223 "
          "arc -27.106769477909967 -16.631122377204388 -19.523269668251022",
          "0 0 0 4.5974996415090956 -41.107912114254439 -0 6.0949649054101993 6.0949649054101993",
          "0 0 0 -71.889264147087601 30.017318895187376 0 7.9770591764323004 7.9770591764323004"},
         54142.7 * 0.995,
         54142.7 * 1.005},
    };
    ExpectClosedBodies(cases);
}

// Joints the set-backs once left without room. A line into an arc that curves back towards it:
// at the straight lines' set-back the elbow between the trim sections turned on 4.5 mm, below
// the 5 mm section, and was left open (4 free edges); it is set back until it turns on 5.5 mm.
// A Z whose middle line (10.95 mm) is shorter than its elbows' set-backs (5.5 mm each): the
// elbows tighten to turn on 5.325 mm, which leaves the line 0.3 mm of pipe.
TEST_F(PipesCommand, TightJointsGetTheRoomTheirElbowsNeed) {
    const BodyCase cases[] = {
        {"line into an arc",
         {"100 0 0 0 0 0 5 5", "0 0 0 50 10 0 5 5 arc 22.6466 16.7670 0"},
         // Below pi r^2 times the path (100 mm and the arc's 58.2 mm): the elbow cuts the corner.
         0.9 * kPi * 25 * 158.2,
         kPi * 25 * 158.2},
        {"Z on a short line",
         {"-100 0 0 0 0 0 5 5", "0 0 0 0 10.95 0 5 5", "0 10.95 0 100 10.95 0 5 5"},
         // The lofts (189.65 mm in all) and two quarter tori on 5.325 mm.
         0.995 * kPi * 25 * (189.65 + 5.325 * kPi),
         1.005 * kPi * 25 * (189.65 + 5.325 * kPi)},
    };
    ExpectClosedBodies(cases);
}

// A line into a short arc that curves back towards it: wherever along both lines the joint is
// set back alike, the turn that carries the line's section onto the arc's has a radius below
// the section (3.5 mm against 5 at the straight lines' set-back), and the elbow was left out as
// folding into itself. Set back further along the straight line than along the arc, it turns
// on 1.1 times its size. The same holds for two lines of a generated chain (seed 347), a line
// widening from 6 to 11 mm into an arc. Each body then cuts its corner: it holds a little less
// than pi r^2 times its drawn path.
TEST_F(PipesCommand, ElbowsBesideATightCurveTakeUnequalSetBacks) {
    const BodyCase cases[] = {
        {"line into a short arc",
         {"100 0 0 0 0 0 5 5", "0 0 0 14 4 0 5 5 arc 5.35168 7.76912 0"},
         // The arc: radius 7.4167 mm, 20.449 mm long.
         0.9 * kPi * 25 * 120.449,
         kPi * 25 * 120.449},
        {"widening line into an arc",
         {"0 0 0 70.25659103593847 0 0 6.0298153761771447 11.075255445606892",
          "70.25659103593847 0 0 -1.2998238583119672 16.49260187726464 0 11.075255445606892 "
          "11.075255445606892 arc 29.801286148274848 -12.046211270575874 -0.65626418580223911"},
         // The frustum and pi r^2 times the arc's 88.300 mm.
         0.9 * 50639.5,
         50639.5},
    };
    ExpectClosedBodies(cases);
}

// The same short arc on a line of 6 mm: no pair of set-backs leaves the line a stretch of pipe
// and turns the elbow on more than its size. The job names the bend, its node and why, writes
// nothing and exits 1.
TEST_F(PipesCommand, AnElbowThatWouldFoldIsRefusedNamingIt) {
    const fs::path bea = WriteNetwork(
        folder, "arc.bea", {"6 0 0 0 0 0 5 5", "0 0 0 14 4 0 5 5 arc 5.35168 7.76912 0"});
    const fs::path outDir = folder / "out";
    EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 1);
    const size_t last = err.rfind("molvex pipes: ");
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_NE(err.find("route 1: the bend of line 0 and line 1 at node 1 (0, 0, 0) cannot be "
                       "built: the turn from one set-back section onto the other runs on a "
                       "radius of ",
                       last),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("no more than the pipe's size of 5.00 mm, and would fold into itself", last),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; nothing written\n", last), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
}

// Elbows of generated networks (seeds 467 and 342) where an arc meets a straight line: the
// curve sets the joint back further than the corner does, so the elbow turns on more than 1.1
// times its size, and the check once held it to a torus on 1.1 and refused the body as too
// large. Measured on the turn that carries one trim section onto the other, each closes.
TEST_F(PipesCommand, ElbowsBesideACurveAreMeasuredOnTheirOwnTurn) {
    const BodyCase cases[] = {
        {"line into an arc, in a plane",
         {"0 0 0 -20.626688329080963 35.596275401377419 0 10.126114748689799 10.126114748689799",
          "0 0 0 -41.122919077030112 -30.91978418936942 -0 5.4947191686565029 5.4947191686565029 "
          "arc -25.996270353620957 -8.2316629460023485 -11.637820519079543"},
         19189.3 * 0.995,
         19189.3 * 1.005},
        {"arc into a line, folded back",
         {"0 0 0 -23.723419834051121 5.1188686939901391 49.410089229587612 12.751398515557081 "
          "12.751398515557081 arc -19.976904891533195 -6.393428554916146 21.736184406838426",
          "0 0 0 -49.965178366564842 2.3234330833287973 22.427032774064916 10.748544047500266 "
          "10.748544047500266"},
         24890.2 * 0.995,
         24890.2 * 1.005},
    };
    ExpectClosedBodies(cases);
}

// Junctions of generated networks (seeds 301, 406 and 79) whose trimmed strips left edges
// open between their arms: built instead as the boundary of the union of solid stubs, each
// ruled from a circle about the node onto its line's trim section, they close. Five straight
// lines make the union of their cylinders, a few percent less than pi r^2 L summed over them.
TEST_F(PipesCommand, JunctionsTheStripsLeaveOpenCloseAsTheUnionOfTheirStubs) {
    const BodyCase cases[] = {
        {"five straight lines in space",
         {"0 0 0 -67.746804091964464 9.2065543501773313 1.7106401656275796 3.1961452229782181 "
          "3.1961452229782181",
          "0 0 0 30.198043143006522 -10.022871477316746 -58.525994413258289 3.2671978549214886 "
          "3.2671978549214886",
          "0 0 0 38.419227140481276 -7.7390050550290495 8.0139677932520179 4.7566516329043846 "
          "4.7566516329043846",
          "0 0 0 1.9721412224399639 -75.930388352500287 6.5118092896286441 5.349586340065839 "
          "5.349586340065839",
          "0 0 0 -12.668607650576634 -25.006096333656423 -48.143738888832345 4.5739200777573643 "
          "4.5739200777573643"},
         // Sum of pi r^2 L: 17787.7 mm3.
         0.9 * 17787.7,
         17787.7},
        {"three lines in space, one arc",
         {"0 0 0 25.320690290349258 -50.915221755450538 27.36850268034868 8.1539909541531834 "
          "8.1539909541531834 arc -3.2055896215592661 -25.137595382742617 28.958381794805767",
          "0 0 0 -38.263094930530428 -51.820450881283051 41.304810041256879 6.962110139836966 "
          "6.962110139836966",
          "0 0 0 -52.026522051007966 -16.80687497715433 30.605567651882822 7.4973417421233526 "
          "7.4973417421233526"},
         34414.0 * 0.995,
         34414.0 * 1.005},
        {"four lines in space, one arc",
         {"0 0 0 28.666417124846753 -60.644124514252439 28.405108574644501 7.8844227991522606 "
          "7.8844227991522606",
          "0 0 0 11.377991276326682 -61.374375823673944 -0.59723719088921146 6.6604500597146261 "
          "6.6604500597146261",
          "0 0 0 43.533134455432695 4.06053424219653 -18.624447632468058 5.8957816419521265 "
          "5.8957816419521265",
          "0 0 0 6.1197954569467097 43.154894008634194 -20.371590520416245 6.1888633589220996 "
          "6.1888633589220996 arc 17.87698476434057 20.964287373264398 -7.0335277445973858"},
         31404.7 * 0.995,
         31404.7 * 1.005},
    };
    ExpectClosedBodies(cases);
}

// Bodies the check refuses are named by the piece at fault, not by the node nearest the first
// faulty edge. Three lines of a generated network (an arc among them) leave holes in their
// junction; its first free edge lies 28 mm from line 0's far end and 36 from the junction.
// Five runner lines whose body closes about 1.2 % less than its pieces hold: the piece furthest
// from its own share is named.
TEST_F(PipesCommand, ARefusedBodyNamesThePieceAtFault) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* fault;
    } cases[] = {
        {"free edges at a junction",
         {"0 0 0 34.230416223983532 4.5102787150259305 50.351636776416527 9.4676121169238687 "
          "9.4676121169238687",
          "0 0 0 -70.767222349250616 15.591938095745094 -23.110463003025707 7.3485409406826339 "
          "7.3485409406826339",
          "0 0 0 31.542413501544317 21.828425593981308 33.424734410054761 13.452076078494672 "
          "13.452076078494672 arc 24.425171036532113 3.9394614271211781 13.100698159752707"},
         " free edges at node 0 (0, 0, 0) (3 line ends), the first at "},
        {"a body short of its pieces",
         {"0 0 0 36.685839283399112 -30.474506431764979 20.492304838356311 3.5935761130243131 "
          "3.5935761130243131 runner arc 14.969863175289916 -14.611591999324705 "
          "17.215115906453949",
          "0 0 0 -32.311878840169562 -26.32424071559489 -33.445328740925056 4.9450334410112511 "
          "4.9450334410112511 runner",
          "0 0 0 67.130472120648918 -28.063836195304269 31.178453768716743 6.1170964596466693 "
          "6.1170964596466693 runner",
          "0 0 0 27.238133670357687 -44.217188626773861 -33.375319614680649 4.1402954275285593 "
          "4.1402954275285593 runner",
          "0 0 0 -73.766831187676473 -27.139790969252395 2.7570929883864661 3.8228794916266882 "
          "3.8228794916266882 runner"},
         "a piece is missing from it or sewn twice; the piece furthest off its share, the "
         "junction at node 0 (0, 0, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bea = WriteNetwork(folder, "network.bea", c.lines);
        const fs::path outDir = folder / "out";
        EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 1);
        const size_t last = err.rfind("molvex pipes: ");
        ASSERT_NE(last, std::string::npos) << err;
        EXPECT_NE(err.find(c.fault, last), std::string::npos) << err;
        EXPECT_NE(err.find("; nothing written\n", last), std::string::npos) << err;
        EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
    }
}

// Two lines folding back on each other need a long set-back for the elbow's sections to clear
// each other: 1.1 r / tan(a / 2), 102 mm at 10 degrees with radius 8, more than the 40 mm
// lines hold. The refusal names the node, the angle and the radius that ask for it.
TEST_F(PipesCommand, ASetBackLongerThanItsLineNamesNodeAngleAndRadius) {
    const double a = 10 * kPi / 180;
    char second[160];
    std::snprintf(second, sizeof second, "0 0 0 %.15g %.15g 0 8 8", 40 * std::cos(a),
                  40 * std::sin(a));
    const fs::path bea = WriteNetwork(folder, "fold.bea", {"0 0 0 40 0 0 8 8", second});
    const fs::path outDir = folder / "out";
    EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 1);
    EXPECT_EQ(LineCount(err.substr(err.rfind("molvex pipes: "))), 1) << err;
    EXPECT_NE(err.find("volume line 0 (length 40.0 mm) is shorter than its set-backs: 100.6 mm at "
                       "its start at the node (0, 0, 0), where it meets volume line 1 at 10.0 "
                       "degrees with a radius of 8.00 mm"),
              std::string::npos)
        << err;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
}

// An arc into a line that turns back across it: beside the arc's curve the elbow needs 52.6 mm
// of the 55.1 mm line where the corner alone asks 15.8, and the line's far elbow 9.6 more. The
// refusal says that the curve asks for the rest, so that the angle and radius it names do not
// seem to ask for all of it.
TEST_F(PipesCommand, ASetBackTheCurveLengthensSaysSo) {
    const fs::path bea = WriteNetwork(
        folder, "curve.bea",
        {"0 0 0 43.369723460616854 0 0 7.0063820100097693 7.0063820100097693 arc "
         "21.684861730308427 11.843318364952232 4.8894477701550851",
         "43.369723460616854 0 0 -10.944367479122818 9.556866730361012 0 7.0063820100097693 "
         "7.0063820100097693",
         "-10.944367479122818 9.556866730361012 0 -8.5001886468647712 -45.471702035030148 0 "
         "7.0063820100097693 7.0063820100097693"});
    const fs::path outDir = folder / "out";
    EXPECT_EQ(Run(Quoted(bea) + " -o " + Quoted(outDir)), 1);
    const size_t last = err.rfind("molvex pipes: ");
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_NE(err.find("volume line 1 (length 55.1 mm) is shorter than its set-backs: 52.6 mm at "
                       "its start at the node (43.3697, 0, 0), where it meets volume line 0 at "
                       "52.0 degrees with a radius of 7.01 mm, and further along for the curve "
                       "there not to turn the elbow tighter; 9.6 mm at its end",
                       last),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("not to turn the elbow tighter", err.find("9.6 mm at its end", last)),
              std::string::npos)
        << err;
    EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
}

}  // namespace
