// The host's jobs against hostile input: files that are not files, outputs that are not files,
// lines the geometry cannot build, sizes no mesh can be made at, and what killed runs left.
// Each ends in one line and the right status within seconds, with nothing written and
// nothing left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gp_Pnt.hxx>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "HostRun.h"
#include "HostTestFiles.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;
using host_test::Folder;
using host_test::Slurp;

// A 10 mm cube as twelve outward triangles.
constexpr char kCube[] =
    "OFF\n8 12 0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n10 10 10\n0 10 10\n"
    "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n3 1 2 6\n3 1 6 5\n3 2 3 7\n"
    "3 2 7 6\n3 3 0 4\n3 3 4 7\n";

// A PG3 volume mesh of one tetrahedron; `cells` are further cell lines after it.
std::string Pg3(const std::string& cells = "", int extra = 0) {
    return "Molvex PG3\n" + std::to_string(1 + extra) + " 0 0 0 4 0.1 0.1 0.1\n1 5 1 3 2 4 -1\n" +
           cells + "1 0 0 0\n2 10 0 0\n3 0 10 0\n4 0 0 10\n";
}

using host_test::Outcome;

class HostileInput : public ::testing::Test {
protected:
    // Runs molvex with `args` in the test's folder; a run past a minute counts as a hang.
    Outcome Molvex(const std::vector<std::string>& args) {
        return host_test::RunMolvex(folder.path, args, 60);
    }
    // The run ended with exit 1 and one line "molvex JOB: " holding `reason` (after the
    // progress lines some jobs print), nothing on standard output.
    static void ExpectRefused(const Outcome& r, const std::string& job, const std::string& reason) {
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string head = "molvex " + job + ": ";
        const size_t last = r.err.rfind('\n', r.err.size() - 2);
        const std::string line = r.err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line.rfind(head, 0), 0u) << r.err;
        EXPECT_NE(line.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("molvex "), r.err.rfind("molvex ")) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    std::string At(const std::string& name) const { return (folder.path / name).string(); }

    // Saves the lines built in `gui` as `name` and empties the model.
    void Save(IGES_GUI& gui, const std::string& name) {
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8(At(name)));
        gui.ClearVolumeLinesData(false);
    }
    // A straight cooling line of radius `r` at both ends.
    static void Line(IGES_GUI& gui, double x1, double y1, double z1, double x2, double y2,
                     double z2, double r = 5) {
        gui.BuildStraightLine(x1, y1, z1, x2, y2, z2, r, r, r, r, r, r, 1.0, true, 0, 0.0, false, 0,
                              0, 0, Vec3f(), 0, CString(), ChannelDraftPara());
    }

    Folder folder{"molvex-hostile"};
};

// Every reader refuses a FIFO (which would block it for ever) and a device (which would
// never end) before opening it.
TEST_F(HostileInput, InputsThatAreNotFilesAreRefusedAtOnce) {
    for (const char* name : {"lines.bea", "part.step", "surface.stl", "mesh.pg3"})
        ASSERT_EQ(::mkfifo(At(name).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder.path / "zero.bea");
    struct Case {
        std::vector<std::string> args;
        std::string job, reason;
    };
    const Case cases[] = {
        {{"pipes", "lines.bea", "-o", "out"}, "pipes", "lines.bea: a FIFO, not a file"},
        {{"pipes", "zero.bea", "-o", "out"}, "pipes", "zero.bea: a device, not a file"},
        {{"channels", "lines.bea", "-o", "out"}, "channels", "a FIFO, not a file"},
        {{"lines", "zero.bea"}, "lines", "a device, not a file"},
        {{"volume", "surface.stl", "-o", "out"}, "volume", "a FIFO, not a file"},
        {{"volume", "surface.stl", "--cells", "hexa", "-o", "out"}, "volume", "a FIFO, not a file"},
        {{"surface", "part.step", "-o", "out"}, "surface", "a FIFO, not a file"},
        {{"draw", "mesh.pg3", "-o", "x.png"}, "draw", "a FIFO, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ExpectRefused(Molvex(c.args), c.job, c.reason);
        EXPECT_FALSE(fs::exists(folder.path / "out"));
        EXPECT_FALSE(fs::exists(folder.path / "x.png"));
    }
}

// No writer replaces a FIFO or a device at its output path: refused before any work, the
// node left as it was.
TEST_F(HostileInput, OutputsThatAreNotFilesAreNeverReplaced) {
    std::ofstream(At("tet.pg3")) << Pg3();
    std::ofstream(At("cube.off")) << kCube;
    ASSERT_EQ(::mkfifo(At("picture.png").c_str(), 0600), 0);
    fs::create_directory(folder.path / "out");
    ASSERT_EQ(::mkfifo(At("out/cube.pg3").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", folder.path / "null.png");
    struct Case {
        std::vector<std::string> args;
        std::string job, reason;
    };
    const Case cases[] = {
        {{"draw", "tet.pg3", "-o", "picture.png"},
         "draw",
         "picture.png: a FIFO of that name is in the way"},
        {{"draw", "tet.pg3", "-o", "null.png"},
         "draw",
         "null.png: a link to a device is in the way"},
        {{"volume", "cube.off", "-o", "out"},
         "volume",
         "cube.pg3: a FIFO of that name is in the way"},
        {{"volume", "cube.off", "--cells", "hexa", "--size", "2", "-o", "out"},
         "volume",
         "cube.pg3: a FIFO of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " -o " + c.args.back());
        ExpectRefused(Molvex(c.args), c.job, c.reason);
        EXPECT_TRUE(fs::is_fifo(folder.path / "picture.png"));
        EXPECT_TRUE(fs::is_symlink(folder.path / "null.png"));
        EXPECT_TRUE(fs::is_fifo(folder.path / "out" / "cube.pg3"));
        EXPECT_EQ(
            std::distance(fs::directory_iterator(folder.path / "out"), fs::directory_iterator()),
            1);
    }
}

// A cell line of a type code the reader does not know is refused by name, not drawn as a hole.
TEST_F(HostileInput, DrawRefusesAnUnknownCellTypeCode) {
    std::ofstream(At("odd.pg3")) << Pg3("2 9 1 2 3 4 -1\n", 1);
    ExpectRefused(Molvex({"draw", "odd.pg3", "-o", "odd.png"}), "draw",
                  "odd.pg3: line 4: unknown cell type code 9");
    EXPECT_FALSE(fs::exists(folder.path / "odd.png"));
    // The same file without the odd line is drawn.
    std::ofstream(At("tet.pg3")) << Pg3();
    const Outcome drawn = Molvex({"draw", "tet.pg3", "-o", "tet.png", "--size", "64x48"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
}

// Lines the geometry kernel cannot build from are refused before it sees them, naming the
// line, its entry in the file and the rule, by every job that reads lines.
TEST_F(HostileInput, LinesTheGeometryCannotBuildAreNamedWithTheirRule) {
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    Line(gui, 0, 0, 0, 100, 0, 0);
    Line(gui, 100, 0, 0, 100, 0, 0);
    Save(gui, "point.bea");
    Line(gui, 0, 0, 0, 100, 0, 0, 0);
    Save(gui, "flat.bea");
    Line(gui, 0, 0, 0, 100, 0, 0);
    Line(gui, 100, 0, 0, 100, 0, 1e30);
    Save(gui, "far.bea");
    Line(gui, 0, 0, 0, 100, 0, 0, 1e-9);
    Save(gui, "thin.bea");
    // The builder refuses a line on another: the second is put on the first afterwards.
    Line(gui, 0, 0, 0, 100, 0, 0);
    Line(gui, 200, 0, 0, 300, 0, 0);
    VolumeLineTable[1] = VolumeLineTable[0];
    VolumeLineEdgeMap.Substitute(2, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0)));
    Save(gui, "twice.bea");
    Line(gui, 1e7, 0, 0, 1e7 + 100, 0, 0, 1e5);
    Save(gui, "away.bea");
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {
        {"point.bea", "line 1 (curve entry 2): a length of 0 mm (its ends coincide)"},
        {"flat.bea", "line 0 (curve entry 1): a section dimension (radius) of 0 mm"},
        {"far.bea", "line 1 (curve entry 2): it reaches z = 1e+30 mm, beyond the 1e+06 mm"},
        {"thin.bea", "line 0 (curve entry 1): a section dimension (radius) of 1e-09 mm"},
        {"twice.bea", "line 1 (curve entry 2): it lies on line 0 (the same two ends)"},
        {"away.bea", "line 0 (curve entry 1): it reaches x = 1.00001e+07 mm"},
    };
    for (const Case& c : cases) {
        for (const char* job : {"pipes", "channels"}) {
            SCOPED_TRACE(std::string(job) + " " + c.file);
            ExpectRefused(Molvex({job, c.file, "-o", "out"}), job, c.file + ": " + c.reason);
            EXPECT_FALSE(fs::exists(folder.path / "out"));
        }
    }
    ExpectRefused(Molvex({"channels", "thin.bea", "--junction", "1", "-o", "out"}), "channels",
                  "radius) of 1e-09 mm");
}

// Sizes that single precision cannot resolve, and sizes giving more cells than the limit, are
// refused before meshing with a size that fits; the output folder the job made goes again.
TEST_F(HostileInput, SizesNoMeshCanBeMadeAtAreRefusedWithOneThatFits) {
    std::ofstream(At("cube.off")) << kCube;
    struct Case {
        std::vector<std::string> extra;
        std::string reason;
    };
    const Case cases[] = {
        {{"--cells", "hexa", "--size", "1e-300"},
         "cube.off: a size of 1e-300 mm (--size) is below what single precision"},
        {{"--cells", "hexa", "--size", "0.05"},
         "about 8e+06 hexahedra at 0.05 mm (--size), past the limit of 5000000 (--max-cells): a "
         "--size of at least 0.0589 mm fits"},
        {{"--cells", "hexa", "--size", "2", "--max-cells", "100"},
         "about 125 hexahedra at 2 mm (--size), past the limit of 100 (--max-cells): a --size "
         "of at least 2.5 mm fits"},
        {{"--remesh", "1e-6"}, "a size of 1e-06 mm (--remesh) is below what single precision"},
        {{"--remesh", "0.0001"}, "tetrahedra at 0.0001 mm (--remesh), past the limit of 5000000"},
        {{"--remesh", "0.1"}, "tetrahedra at 0.1 mm (--remesh), past the limit of 5000000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"volume", "cube.off", "-o", "new/deeper"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(c.extra[1] + " " + c.extra.back());
        ExpectRefused(Molvex(args), "volume", c.reason);
        EXPECT_FALSE(fs::exists(folder.path / "new"));
    }
    // The size the refusal named is taken.
    const Outcome fits = Molvex({"volume", "cube.off", "--cells", "hexa", "--size", "2.5",
                                 "--max-cells", "100", "-o", "new"});
    EXPECT_EQ(fits.status, 0) << fits.err;
}

// A run killed outright leaves its private output folder in DIR; the next job in DIR removes
// it once its process has ended (never another running job's).
TEST_F(HostileInput, AJobRemovesWhatKilledRunsLeftInItsFolder) {
    std::ofstream(At("cube.off")) << kCube;
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const fs::path out = folder.path / "out";
    const fs::path dead = out / (".molvex-output-" + std::to_string(child) + "-aB3dE9");
    const fs::path live = out / (".molvex-output-" + std::to_string(::getpid()) + "-aB3dE9");
    for (const fs::path& left : {dead, live}) {
        fs::create_directories(left);
        fs::permissions(left, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(left / "cube.pg3") << "half written";
    }
    const Outcome r = Molvex({"volume", "cube.off", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live / "cube.pg3"));
    EXPECT_TRUE(fs::exists(out / "cube.pg3"));
}

// A STEP file whose damage leaves a face without bounds (its edge's line entity blanked) is
// refused for that, not as coordinates out of range.
TEST_F(HostileInput, ADamagedStepBodyIsNamedForItsUnboundedFace) {
    std::ifstream example(fs::path(MOLVEX_SOURCE_DIR) / "examples" / "runner_part.step");
    std::ofstream damaged(At("damaged.step"));
    std::string line;
    while (std::getline(example, line))
        damaged << (line.rfind("#27 = LINE(", 0) == 0 ? "" : line) << "\n";
    damaged.close();
    ExpectRefused(Molvex({"surface", "damaged.step", "-o", "out"}), "surface",
                  "damaged.step: body 2 has no bounded extent: 1 of its faces and 0 of its edges "
                  "reach infinity");
    EXPECT_FALSE(fs::exists(folder.path / "out"));
}

// Crowded nodes and networks far from the origin, which kept the geometry busy without end,
// are refused in one line at once.
TEST_F(HostileInput, CrowdedAndFarNetworksAreRefusedAtOnce) {
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    // N lines from one node, spread over the sphere (a golden-angle spiral).
    for (int n : {9, 30}) {
        for (int k = 0; k < n; ++k) {
            const double z = 1 - (2 * k + 1.0) / n, r = std::sqrt(1 - z * z), a = 2.399963 * k;
            Line(gui, 0, 0, 0, 100 * r * std::cos(a), 100 * r * std::sin(a), 100 * z, 2);
        }
        Save(gui, "star" + std::to_string(n) + ".bea");
    }
    // The bundled network scaled up.
    const fs::path example = fs::path(MOLVEX_SOURCE_DIR) / "examples" / "cooling_network.bea";
    for (double scale : {1e9, 1e12}) {
        gui.ReadBEA_ForVolumeLines(CString::FromUtf8(example.string()));
        ASSERT_GT(VolumeLineTable.GetSize(), 0);
        std::vector<VolumeLines> lines(VolumeLineTable.GetData(),
                                       VolumeLineTable.GetData() + VolumeLineTable.GetSize());
        gui.ClearVolumeLinesData(false);
        for (const VolumeLines& l : lines)
            Line(gui, scale * l.StartPoint.x, scale * l.StartPoint.y, scale * l.StartPoint.z,
                 scale * l.EndPoint.x, scale * l.EndPoint.y, scale * l.EndPoint.z,
                 scale * l.SectionSize[0]);
        Save(gui, "scaled" + std::to_string(int(std::log10(scale))) + ".bea");
    }
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {
        {"star9.bea",
         "the node at (0, 0, 0) joins 9 line ends (lines 0, 1, ...): a junction is "
         "built for at most 8"},
        {"star30.bea", "the node at (0, 0, 0) joins 30 line ends"},
        {"scaled9.bea", "line 0 (curve entry 1): it reaches x = 1e+11 mm, beyond the 1e+06 mm"},
        {"scaled12.bea", "line 0 (curve entry 1): it reaches x = 1e+14 mm, beyond the 1e+06 mm"},
    };
    for (const Case& c : cases) {
        for (const char* job : {"pipes", "channels"}) {
            SCOPED_TRACE(std::string(job) + " " + c.file);
            ExpectRefused(Molvex({job, c.file, "-o", "out"}), job, c.file + ": " + c.reason);
            EXPECT_FALSE(fs::exists(folder.path / "out"));
        }
    }
}

// The route's figures from the pipes summary: "route 1: N lines, ..., F free edges, ...,
// volume V mm3"; false when the line is not there.
struct RouteSummary {
    int lines = -1, faces = -1, freeEdges = -1;
    double volume = -1;
};
bool ReadRouteSummary(const std::string& out, RouteSummary& r) {
    const size_t at = out.find("route 1: ");
    if (at == std::string::npos) return false;
    const size_t edges = out.find(" free edges", at), volume = out.find("volume ", at);
    if (edges == std::string::npos || volume == std::string::npos) return false;
    r.lines = std::atoi(out.c_str() + at + 9);
    r.freeEdges = std::atoi(out.c_str() + out.rfind(", ", edges) + 2);
    const size_t faces = out.find(" faces", at);
    if (faces != std::string::npos) r.faces = std::atoi(out.c_str() + out.rfind(", ", faces) + 2);
    r.volume = std::atof(out.c_str() + volume + 7);
    return true;
}

// A chain of hundreds of collinear lines is built as the one straight pipe it is, lofted as one
// line (each line lofted and sewn on its own took minutes): closed, of the cylinder's volume,
// its lines counted as given. A right-angle kink halfway is kept, and so is the channel road's
// mesh.
TEST_F(HostileInput, ALongCollinearChainIsBuiltAsTheStraightPipeItIs) {
    constexpr int kLines = 300;
    constexpr double kRadius = 5.0, kStep = 10.0, kPi = 3.141592653589793;
    const double d[3] = {0.48, 0.6, 0.64};  // a unit direction off every axis
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    for (int k = 0; k < kLines; ++k) {
        double a[3], b[3];
        for (int c = 0; c < 3; ++c) a[c] = d[c] * kStep * k, b[c] = d[c] * kStep * (k + 1);
        if (k % 3 == 1) std::swap(a, b);  // some lines run the other way
        Line(gui, a[0], a[1], a[2], b[0], b[1], b[2], kRadius);
    }
    Save(gui, "chain.bea");
    // Half the chain along x, half along y.
    for (int k = 0; k < kLines; ++k) {
        const double u = kStep * (k % (kLines / 2)), v = u + kStep, w = kStep * kLines / 2;
        if (k < kLines / 2)
            Line(gui, u, 0, 0, v, 0, 0, kRadius);
        else
            Line(gui, w, u, 0, w, v, 0, kRadius);
    }
    Save(gui, "kinked.bea");
    const double cylinder = kPi * kRadius * kRadius * kStep * kLines;
    struct Case {
        const char* file;
        double tolerance;  // of the volume, relative
        int faces;         // -1: any
    };
    // The elbow changes the volume by less than a percent; a pipe along the chord would lack
    // 29 %.
    for (const Case c : {Case{"chain.bea", 1e-5, 4}, Case{"kinked.bea", 0.01, -1}}) {
        SCOPED_TRACE(c.file);
        const Outcome r = Molvex({"pipes", c.file, "-o", "out"});
        EXPECT_EQ(r.status, 0) << r.err;
        RouteSummary route;
        ASSERT_TRUE(ReadRouteSummary(r.out, route)) << r.out;
        EXPECT_EQ(route.lines, kLines);
        EXPECT_EQ(route.freeEdges, 0);
        // One wall of two faces and two caps: the chain is lofted as one line.
        if (c.faces >= 0) EXPECT_EQ(route.faces, c.faces);
        EXPECT_NEAR(route.volume, cylinder, c.tolerance * cylinder);
        EXPECT_TRUE(fs::exists(folder.path / "out" / "Cooling Channel1.step"));
        fs::remove_all(folder.path / "out");
    }
    const Outcome r = Molvex({"channels", "chain.bea", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("mesh check: sound"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 piece"), std::string::npos) << r.out;
}

// Curves a pipe cannot follow are refused by name before the geometry kernel sees them: a
// hairpin that folds into itself by every job that reads lines (the pipe bodies were written
// folded, with exit 0), and, by the pipe bodies lofted through circles at the line's
// divisions, an arc of 240 degrees divided twice (written with 38 % of its volume missing),
// which the channel road meshes soundly.
TEST_F(HostileInput, CurvesThePipeCannotFollowAreRefusedByName) {
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    double poles[] = {0, 0, 0, 100, 0, 0, 0, 2, 0};
    double knots[] = {0, 0, 0, 1, 1, 1};
    gui.BuildBSpline(poles, knots, 3, 6, 2, 0, 0, 2, 2, 2, 2, 2, 2, 10.0, true, 0, 0, false, 0, 0,
                     0, Vec3f(), 0, CString());
    Save(gui, "hairpin.bea");
    // About -z from (50, 0, 0) to 120 degrees: the long way round, in two fixed divisions.
    const double r = 50, end = 120 * M_PI / 180;
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, -1, r, r, 0, 0, r * std::cos(end), r * std::sin(end),
                               0, 5, 5, 5, 5, 5, 5, 2.0, true, 0, 0.0, nullptr, true, 0, 0.0, 0.0,
                               Vec3f(), 0, CString());
    ASSERT_EQ(VolumeLineTable[0].DivideNum, 2);
    Save(gui, "arc.bea");
    const std::string part =
        (fs::path(MOLVEX_SOURCE_DIR) / "examples" / "runner_part.step").string();
    const std::string folds = "hairpin.bea: line 0 bends tighter than its section";
    struct Case {
        std::vector<std::string> args;
        std::string reason;  // empty: built
    };
    const Case cases[] = {
        {{"pipes", "hairpin.bea", "-o", "out"}, folds},
        {{"channels", "hairpin.bea", "-o", "out"}, folds},
        {{"runner", part, "hairpin.bea", "-o", "out"}, folds},
        {{"pipes", "arc.bea", "-o", "out"},
         "arc.bea: line 0 (curve entry 1): its direction turns by 120 degrees between "
         "neighbouring circles of its pipe (divided 2 times): a pipe is lofted through turns of "
         "at most 90 degrees; divide the line more finely"},
        {{"channels", "arc.bea", "-o", "out"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 3]);
        const Outcome r = Molvex(c.args);
        if (c.reason.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("mesh check: sound"), std::string::npos) << r.out;
        } else {
            ExpectRefused(r, c.args[0], c.reason);
            EXPECT_FALSE(fs::exists(folder.path / "out"));
        }
        fs::remove_all(folder.path / "out");
    }
}

}  // namespace
