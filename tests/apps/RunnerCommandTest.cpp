// `molvex runner` end to end: the bundled box part and its runner lines (a heat tube, a bend,
// a gate on the box's top face) become one volume mesh set, checked from the GMF and PG3 files
// it writes; bad input is refused in one line with nothing written. Beside it, the example
// files are those the generator writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostCommandFixture.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/CellVolume.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

const fs::path kExamples = fs::path(MOLVEX_SOURCE_DIR) / "examples";
const fs::path kPart = kExamples / "runner_part.step";
const fs::path kLines = kExamples / "runner_lines.bea";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Writes the network of `text` (make_channel_network's lines, one a line) to `lines` and the
// generator's box part under it to `part`; true when the generator succeeded.
bool MakeNetwork(const std::string& text, const fs::path& lines, const fs::path& part) {
    const std::string make = "printf '" + text + "' | '" + MAKE_CHANNEL_NETWORK + "' --lines " +
                             Quoted(lines) + " " + Quoted(part) + " >/dev/null";
    return std::system(make.c_str()) == 0;
}

// The count printed before `word` after the start of the line that begins with `head`; -1
// without it.
long PrintedCount(const std::string& out, const std::string& head, const std::string& word) {
    const size_t line = out.find(head);
    if (line == std::string::npos) return -1;
    const size_t at = out.find(" " + word, line);
    if (at == std::string::npos || at > out.find('\n', line)) return -1;
    const size_t start = out.find_last_of(" ,:", at - 1);
    return std::atol(out.c_str() + start + 1);
}

// The faces of tetrahedra (corner positions) that lie in the plane z = `z` (within 1e-6), once
// each.
using Triangle = std::array<P, 3>;
void AddFacesAt(const std::array<P, 4>& tetrahedron, double z, std::set<Triangle>& faces) {
    for (int skip = 0; skip < 4; ++skip) {
        Triangle face;
        bool inPlane = true;
        for (int k = 0, j = 0; k < 4; ++k) {
            if (k == skip) continue;
            face[size_t(j++)] = tetrahedron[size_t(k)];
            inPlane = inPlane && std::abs(tetrahedron[size_t(k)][2] - z) <= 1e-6;
        }
        std::sort(face.begin(), face.end());
        if (inPlane) faces.insert(face);
    }
}

double Area(const Triangle& t) {
    const Vec3f a(t[0][0], t[0][1], t[0][2]), b(t[1][0], t[1][1], t[1][2]),
        c(t[2][0], t[2][1], t[2][2]);
    return (b - a).cross(c - a).length() / 2;
}

// True when `faces` holds a triangle whose corners lie within 1e-6 of those of `t` (the PG3
// file keeps nine digits of centimetres).
bool HasFace(const std::set<Triangle>& faces, const Triangle& t) {
    const auto near = [](const P& a, const P& b) {
        return std::abs(a[0] - b[0]) <= 1e-6 && std::abs(a[1] - b[1]) <= 1e-6 &&
               std::abs(a[2] - b[2]) <= 1e-6;
    };
    for (const Triangle& f : faces) {
        int matched = 0;
        for (const P& corner : t)
            matched += near(corner, f[0]) || near(corner, f[1]) || near(corner, f[2]) ? 1 : 0;
        if (matched == 3) return true;
    }
    return false;
}

class RunnerCommand : public HostCommandTest {
protected:
    RunnerCommand() : HostCommandTest("runner", "molvex-runner") {}
};

// The PG3 file read back: its solids (one per runner flag and domain code) freed at the end.
struct Pg3 {
    CArray<CSolidDataNew*> solids;
    ~Pg3() {
        for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    }
};

// The first tetrahedron of the solids whose signed volume in table order is not positive.
std::string NonPositiveTetrahedron(const CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        const auto& nodes = *solids[i]->m_VertexDataVector;
        const auto& cells = *solids[i]->m_TetrahedralDataVector;
        for (size_t c = 0; c < cells.size(); ++c) {
            Vec3f p[4];
            for (int k = 0; k < 4; ++k) p[k] = nodes[size_t(cells[c].GetNodeIndices()[k])];
            if (!(trellis::TableCellVolume(p, 4) > 0))
                return "domain " + std::to_string(solids[i]->m_DomainCode) + " tetrahedron " +
                       std::to_string(c);
        }
    }
    return {};
}

// The example: a runner of prisms and hexahedra, right-handed and closed in the GMF
// file; the PG3 file holds the runner, the cavity (-1) and the heat tube's parts (0, 201), every
// tetrahedron positive in table order; the printed counts are those of the files; exit 0 with
// the gate joined.
TEST_F(RunnerCommand, MeshesTheExampleIntoRunnerCavityAndHeatingParts) {
    const fs::path outDir = folder.path / "made" / "here";
    const int status = Run(Quoted(kPart) + " " + Quoted(kLines) + " -o " + Quoted(outDir));
    // A gate the overlap step could not join leaves the files written, with exit status 1:
    // the files are checked either way, the status at the end.
    ASSERT_TRUE(status == 0 || status == 1) << err;
    const Mesh mesh = ReadMesh(outDir / "runner_part.mesh");
    EXPECT_GT(mesh.Count("Prisms"), 0u);
    EXPECT_GT(mesh.Count("Hexahedra"), 0u);
    EXPECT_EQ(VolumeFault(mesh), "");
    const std::string runner = "runner_part: runner";
    EXPECT_EQ(out.rfind(runner, 0), 0u) << out;
    EXPECT_EQ(PrintedCount(out, runner, "nodes,"), long(mesh.points.size())) << out;
    EXPECT_EQ(PrintedCount(out, runner, "prisms,"), long(mesh.Count("Prisms"))) << out;
    EXPECT_EQ(PrintedCount(out, runner, "tetrahedra,"), long(mesh.Count("Tetrahedra"))) << out;
    EXPECT_EQ(PrintedCount(out, runner, "pyramids,"), long(mesh.Count("Pyramids"))) << out;
    EXPECT_EQ(PrintedCount(out, runner, "hexahedra"), long(mesh.Count("Hexahedra"))) << out;
    for (const char* line : {"cells with non-positive volume: 0\n", ": best "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    for (const char* line :
         {"reading ", "1 bodies", "3 runner lines, 1 heating elements\n",
          "network: 4 nodes, 2 bends, 0 junctions, 0 mirrored lines\n", "lines meshed: 3 of 3\n",
          "connectors meshed: 2 of 2 connector nodes\n", "cavity tetrahedra: "})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;

    Pg3 pg3;
    CArray<int> groups;
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.ReadPG3File(CString::FromUtf8((outDir / "runner_part.pg3").string()),
                                 pg3.solids, groups));
    std::map<int, size_t> cellsByCode;
    size_t runnerCells = 0, runnerTetrahedra = 0;
    std::vector<const CSolidDataNew*> cavitySolids;
    for (int i = 0; i < pg3.solids.GetSize(); ++i) {
        const CSolidDataNew& s = *pg3.solids[i];
        const size_t cells = s.m_TetrahedralDataVector->size() + s.m_PyramidDataVector->size() +
                             s.m_PrismDataVector->size() + s.m_HexahedralDataVector->size();
        if (s.m_bRunner || s.m_DomainCode == 1) {
            runnerCells += cells;
            runnerTetrahedra += s.m_TetrahedralDataVector->size();
        } else {
            cellsByCode[s.m_DomainCode] += cells;
            if (s.m_DomainCode == -1) cavitySolids.push_back(&s);
        }
    }
    EXPECT_GT(runnerCells, 0u);
    // The gate (the runner's tetrahedra, between its cut section and the part) holds no more
    // than a third of the runner's cells, and its faces on the box's top face (z = 10) are the
    // cavity's, node for node, covering the runner's footprint (radius 3).
    EXPECT_LE(3 * runnerTetrahedra, runnerCells) << out;
    // The runner's own file (the PG3 file's shared node table cannot show a gap).
    std::set<Triangle> gate, cavityTop;
    for (const std::vector<int>& cell : mesh.cells.at("Tetrahedra"))
        AddFacesAt({mesh.points[size_t(cell[0])], mesh.points[size_t(cell[1])],
                    mesh.points[size_t(cell[2])], mesh.points[size_t(cell[3])]},
                   10.0, gate);
    for (const CSolidDataNew* s : cavitySolids) {
        const auto& nodes = *s->m_VertexDataVector;
        for (const auto& cell : *s->m_TetrahedralDataVector) {
            std::array<P, 4> corners;
            for (size_t k = 0; k < 4; ++k) {
                const Vec3f& p = nodes[size_t(cell.GetNodeIndices()[k])];
                corners[k] = {p.x, p.y, p.z};
            }
            AddFacesAt(corners, 10.0, cavityTop);
        }
    }
    double gateArea = 0;
    for (const Triangle& face : gate) {
        gateArea += Area(face);
        EXPECT_TRUE(HasFace(cavityTop, face))
            << "gate face at " << face[0][0] << ", " << face[0][1] << " is no cavity face";
    }
    EXPECT_GT(gateArea, 0.5 * M_PI * 3 * 3);
    for (const int code : {-1, 0, 201}) EXPECT_GT(cellsByCode[code], 0u) << "domain " << code;
    EXPECT_EQ(NonPositiveTetrahedron(pg3.solids), "");
    EXPECT_EQ(PrintedCount(out, "cavity:", "tetrahedra"), long(cellsByCode[-1])) << out;
    EXPECT_NE(out.find("heating elements: 1 (parts by domain code: 0 1, 201 1)"), std::string::npos)
        << out;

    // The gate: joined, no warning, status 0. A gate the overlap step no longer joins is a
    // regression, not a skip.
    EXPECT_EQ(status, 0) << "the example's gate was not joined:\n" << err;
    EXPECT_NE(err.find("gates joined: 1 of 1"), std::string::npos) << err;
    EXPECT_NE(out.find("status 0\n"), std::string::npos) << out;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
}

// Each refused input: one line naming what and where, a non-zero exit, nothing on standard
// output and the output folder as it was. Options are checked before anything is read: a
// wrong one is a usage error even with a part that does not exist (the value checks shared with
// `molvex channels` are tested there in full).
TEST_F(RunnerCommand, RefusesBadInputInOneLineWritingNothing) {
    const std::string bytes = Slurp(kLines);
    std::ofstream(folder.path / "cut.bea", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(folder.path / "garbage.step") << "ISO-10303-21;\nnot a model\n";
    std::ofstream(folder.path / "part.obj") << "v 0 0 0\n";
    {
        // A file whose volume-line block holds no line.
        IGES_GUI gui;
        gui.ClearVolumeLinesData(false);
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8((folder.path / "empty.bea").string()));
    }
    const fs::path outDir = folder.path / "out";
    fs::create_directory(outDir);
    std::ofstream(outDir / "runner_part.mesh") << "kept";
    const std::string o = " -o " + Quoted(outDir);
    const std::string example = Quoted(kPart) + " " + Quoted(kLines) + o;
    const std::string missing = Quoted(folder.path / "none.step") + " " + Quoted(kLines) + o;
    const std::string usage = "usage: molvex runner PART LINES.bea";
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string at = "molvex runner: ";
    const Case cases[] = {
        {missing, 1, at + "cannot open " + (folder.path / "none.step").string()},
        {Quoted(kPart) + " " + Quoted(folder.path / "none.bea") + o, 1,
         at + (folder.path / "none.bea").string() + ": "},
        {Quoted(kPart) + " " + Quoted(folder.path / "cut.bea") + o, 1,
         at + (folder.path / "cut.bea").string() + ": "},
        {Quoted(kPart) + " " + Quoted(folder.path / "empty.bea") + o, 1,
         at + (folder.path / "empty.bea").string() + ": "},
        {Quoted(kPart) + " " + Quoted(folder.path) + o, 1, at + folder.path.string() + ": "},
        {Quoted(folder.path / "garbage.step") + " " + Quoted(kLines) + o, 1,
         at + "cannot read the CAD model in " + (folder.path / "garbage.step").string()},
        {Quoted(folder.path / "part.obj") + " " + Quoted(kLines) + o, 1,
         at + "unknown CAD file kind of " + (folder.path / "part.obj").string()},
        {missing + " --ring-cut 4", 2, usage},
        {missing + " --layers 0", 2, usage},
        {missing + " --size-ratio 0.1", 2, usage},
        {missing + " --size-ratio", 2, usage},
        {missing + " --junction 0", 2, usage},
        {missing + " --junction 3", 2, usage},
        {missing + " --size 0", 2, usage},
        {missing + " --size 1mm", 2, usage},
        {missing + " --mould x.stl", 2, usage},
        {Quoted(kPart) + o, 2, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(LineCount(err), 1) << err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_EQ(Slurp(outDir / "runner_part.mesh"), "kept");
        EXPECT_EQ(Snapshot(outDir).size(), 1u);
    }
    // A folder that cannot be made, and a file's place taken by a folder.
    const fs::path blocked = outDir / "runner_part.mesh" / "sub";
    EXPECT_EQ(Run(Quoted(kPart) + " " + Quoted(kLines) + " -o " + Quoted(blocked)), 1);
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind(at + blocked.string() + ": ", 0), 0u) << err;
    fs::create_directory(outDir / "runner_part.pg3");
    EXPECT_EQ(Run(example), 1);
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind(at + "cannot write " + (outDir / "runner_part.pg3").string(), 0), 0u)
        << err;
    EXPECT_EQ(Slurp(outDir / "runner_part.mesh"), "kept");
}

// What the request refuses ends the job as bad input does: one line naming the runner line and
// what is wrong with it, and nothing written. A curve far tighter than its section; a line too
// short for the pieces at its nodes that cannot be collapsed either (its free end lies on the
// part), with its length against what it needs. The two collinear lines before the short one
// are one line inside the request, so a name taken from the request's own table would be one
// too low. An arc turning back into a line that turns back again: the clean-up folds the arc
// away and leaves a line whose sections cannot shrink to fit it, named with the ends the
// clean-up left it.
TEST_F(RunnerCommand, ARefusedRequestIsNamedInOneLineWritingNothing) {
    const auto straight = [](IGES_GUI& gui, double x0, double y0, double z0, double x1, double y1,
                             double z1, double size = 3) {
        gui.BuildStraightLine(x0, y0, z0, x1, y1, z1, size, size, size, size, size, size, 1.0,
                              false, 0, 0.0, 1, false);
    };
    const struct {
        const char* name;
        std::function<void(IGES_GUI&)> draw;
        std::string refusal;
        std::string options;
    } cases[] = {
        {"tight",
         [&](IGES_GUI& gui) {
             straight(gui, 30, 20, 40, 30, 20, 10);
             // A spline through three points about 2 mm from its centre, under a radius of 3.
             gui.BuildArc(30, 20, 40, 32, 22, 40, 30, 24, 40, 3, 3, 3, 3, 3, 3, 4, false, 0, 0.0);
         },
         "line 1 bends tighter than its section"},
        {"short",
         [&](IGES_GUI& gui) {
             straight(gui, -20, 20, 80, -20, 20, 60);
             straight(gui, -20, 20, 60, -20, 20, 14);
             straight(gui, -20, 20, 14, 30, 20, 14);
             straight(gui, 30, 20, 14, 30, 20, 11);
         },
         "line 3 is too short to collapse: 3 mm long where more than 6.071 mm is needed, and it "
         "lies against the part"},
        {"sections",
         [&](IGES_GUI& gui) {
             const double s = 7.0064;
             gui.BuildArc(38.5, 20, 55.4717, 60.1849, 15.1106, 67.315, 81.8697, 20, 55.4717, s, s,
                          s, s, s, s, 4, false, 0, 0.0);
             straight(gui, 81.8697, 20, 55.4717, 27.5556, 20, 65.0286, s);
             straight(gui, 27.5556, 20, 65.0286, 29.9998, 20, 10, s);
         },
         "line 0, as the clean-up left it from (38.5, 20, 55.47) to (27.56, 20, 65.03), is too "
         "short for the pieces at its nodes even with their sections shrunk to a tenth: 14.53 mm "
         "long where more than 19.81 mm is needed (pipe diameter is too big ~ !!)",
         " --ring-cut 15 --layers 5"},
    };
    for (const auto& c : cases) {
        const fs::path lines = folder.path / (std::string(c.name) + ".bea");
        {
            IGES_GUI gui;
            gui.ClearVolumeLinesData(false);
            c.draw(gui);
            gui.SaveBEA_ForVolumeLines(CString::FromUtf8(lines.string()));
            gui.ClearVolumeLinesData(false);
        }
        const fs::path outDir = folder.path / "out";
        EXPECT_EQ(Run(Quoted(kPart) + " " + Quoted(lines) + c.options + " -o " + Quoted(outDir)), 1)
            << c.name;
        const size_t last = err.rfind('\n', err.size() - 2);
        const std::string line = err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line, "molvex runner: " + lines.string() + ": " + c.refusal + "\n") << err;
        EXPECT_TRUE(out.empty()) << c.name << ": " << out;
        // The folder the job made goes with the refusal.
        EXPECT_FALSE(fs::exists(outDir)) << c.name;
    }
}

// The cavity's fill is estimated from the part before the runner is built: past --max-cells the
// job ends in one line naming a --size that fits, and nothing is written; at that size under
// the same limit the job runs.
TEST_F(RunnerCommand, ACavityPastTheCellLimitIsRefusedNamingASizeThatFits) {
    const fs::path outDir = folder.path / "out";
    const std::string example = Quoted(kPart) + " " + Quoted(kLines) + " -o " + Quoted(outDir);
    EXPECT_EQ(Run(example + " --max-cells 4000"), 1);
    // After the part's surface meshing's progress, one line.
    const std::string head = "molvex runner: " + kPart.string() +
                             ": about 4.22e+03 cavity tetrahedra at 3.64 mm (--size), past the "
                             "limit of 4000 (--max-cells): a --size of at least ";
    const size_t at = err.find("molvex runner: ");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at);
    EXPECT_EQ(LineCount(line), 1) << err;
    ASSERT_EQ(line.rfind(head, 0), 0u) << err;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_FALSE(fs::exists(outDir));

    const std::string size = line.substr(head.size(), line.find(" mm fits") - head.size());
    EXPECT_EQ(size, "3.71");
    EXPECT_EQ(Run(example + " --max-cells 4000 --size " + size), 0) << err;
    EXPECT_NE(err.find(" surface triangles at 3.71 mm"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(outDir / "runner_part.pg3"));
}

// A runner that ends on a quarter circle (its axis at the gate is the curve's tangent, not its
// chord) into the box the network generator sets square to that end: the gate is joined and
// the runner is sound. Either end of the arc, the generator's box must face the line.
TEST_F(RunnerCommand, ACurvedRunnerEndJoinsTheGeneratorsPart) {
    struct Case {
        const char* what;
        const char* line;
    };
    const Case cases[] = {
        {"ending downwards", "0 0 40 30 0 10 3 3 arc 21.213203435596427 0 31.213203435596427"},
        {"starting at the part", "30 0 10 0 0 40 3 3 arc 21.213203435596427 0 31.213203435596427"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path lines = folder.path / "arc.bea", part = folder.path / "box.step";
        ASSERT_TRUE(MakeNetwork(std::string(c.line) + "\n", lines, part));
        const fs::path outDir = folder.path / "out";
        fs::remove_all(outDir);
        EXPECT_EQ(Run(Quoted(part) + " " + Quoted(lines) + " -o " + Quoted(outDir)), 0) << err;
        EXPECT_NE(err.find("gates joined: 1 of 1"), std::string::npos) << err;
        EXPECT_NE(out.find("mesh check: sound"), std::string::npos) << out;
        EXPECT_EQ(VolumeFault(ReadMesh(outDir / "box.mesh")), "");
    }
}

// A runner end square to a coarsely faceted part face: the runner's ring cuts the facets into
// slivers at its rim, and the footprint inside the ring is meshed with them. The generator's
// network of seed 118 (two runner lines, the box under one end) is joined and sound.
TEST_F(RunnerCommand, AGateWhoseFootprintMeshesIntoSliversIsJoined) {
    const fs::path lines = folder.path / "net.bea", part = folder.path / "box.step";
    const std::string make = "'" + std::string(MAKE_CHANNEL_NETWORK) + "' 118 " + Quoted(lines) +
                             " " + Quoted(part) + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(
        Run(Quoted(part) + " " + Quoted(lines) + " --ring-cut 10 --layers 5 -o " + Quoted(outDir)),
        0)
        << err;
    EXPECT_NE(err.find("gates joined: 1 of 1"), std::string::npos) << err;
    EXPECT_NE(out.find("mesh check: sound"), std::string::npos) << out;
    EXPECT_EQ(VolumeFault(ReadMesh(outDir / "box.mesh")), "");
}

// A gate the overlap step fails is named by its line and node, as the job's other warnings name
// theirs, and not by its status bit alone. A square loop of runner lines with a drop line from
// one corner onto the generator's box fails its gate's patch meshing.
TEST_F(RunnerCommand, AFailedGateIsNamedByItsLineAndNode) {
    const fs::path lines = folder.path / "net.bea", part = folder.path / "box.step";
    const std::string r = "2.9586636482607895 2.9586636482607895 runner\n";
    const std::string loop = "0 0 0 0 47.285364774448055 0 " + r +
                             "0 47.285364774448055 0 42.175066001985741 47.285364774448055 0 " + r +
                             "42.175066001985741 47.285364774448055 0 42.175066001985741 0 0 " + r +
                             "42.175066001985741 0 0 0 0 0 " + r + "0 0 0 0 0 -20 " + r;
    ASSERT_TRUE(MakeNetwork(loop, lines, part));
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(
        Run(Quoted(part) + " " + Quoted(lines) + " --ring-cut 16 --layers 2 -o " + Quoted(outDir)),
        1);
    EXPECT_NE(err.find("molvex runner: warning: " + lines.string() +
                       ": status bit 16 at line 4's end, node 4 (0, 0, -20): the gate failed "
                       "at the patch meshing\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("a gate step failed, or"), std::string::npos) << err;
    EXPECT_NE(out.find("status 16\n"), std::string::npos) << out;
}

// Lines and nodes the clean-up took away are named with why: a V of two runner lines meeting at
// 17.5 degrees leaves its first line too short for the elbows at its nodes, so the clean-up
// collapses it and the nodes at its ends move onto its middle. The job writes the network that
// was left, names each place without cells, then the collapse that emptied them, and exits 1.
TEST_F(RunnerCommand, PlacesTheCleanUpEmptiedAreNamedWithTheCollapse) {
    const fs::path lines = folder.path / "net.bea", part = folder.path / "box.step";
    const std::string r = "6.8814827061940234 6.8814827061940234 runner\n";
    const std::string v = "0 0 0 54.46153786136756 0 0 " + r +
                          "54.46153786136756 0 0 4.6895537470482083 15.665087237552157 0 " + r +
                          "0 0 0 0 0 -41.288896237164138 " + r;
    ASSERT_TRUE(MakeNetwork(v, lines, part));
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(
        Run(Quoted(part) + " " + Quoted(lines) + " --ring-cut 8 --layers 2 -o " + Quoted(outDir)),
        1);
    const std::string warning = "molvex runner: warning: " + lines.string() + ": ";
    for (const std::string gap :
         {"line 2 has no cells at its middle (0, 0, -20.6444)",
          "connector node 0 at (0, 0, 0) has no cells",
          "4 places above are without cells once the clean-up collapsed line 0, too short for "
          "the pieces at its nodes: line 1's end at (54.4615, 0, 0) moves 27.23 mm to (27.2308, "
          "0, 0); line 2's end at (0, 0, 0) moves 27.23 mm to (27.2308, 0, 0)"})
        EXPECT_NE(err.find(warning + gap + "\n"), std::string::npos) << gap << "\n" << err;
    // The last line says why the places above are empty.
    EXPECT_EQ(err.rfind(warning), err.find(warning + "4 places above")) << err;
    EXPECT_NE(out.find("mesh check: sound"), std::string::npos) << out;
}

// A connector the connector stage could not build is named with the stage's reason, as the
// channels job names it, not only by where it is. The generator's networks of seeds 251 (a
// node of three lines in a plane, the first junction variant makes no cells) and 241 (a bend
// whose cells fail the check and are taken back). Should a connector be mended, its network
// meshes sound with exit 0 instead.
TEST_F(RunnerCommand, AConnectorWithoutCellsIsNamedWithWhy) {
    const std::string r = " runner\n";
    const struct {
        const char* seed;
        std::string lines, options;
    } cases[] = {
        {"251",
         "0 0 0 -32.832166090049313 43.832184012852117 0 6.108039988098195 6.108039988098195 "
         "runner arc -18.393934553335772 20.434597285485737 -11.311061880223702\n"
         "0 0 0 45.776198399447892 -37.447285311769676 0 9.9331729461659606 "
         "9.9331729461659606 runner arc 30.463146614010341 -9.463775874230226 "
         "0.49931466538918484\n"
         "0 0 0 -75.261199335324591 -16.522075792932011 0 10.178336751220071 "
         "10.178336751220071" +
             r,
         " --ring-cut 10 --layers 6"},
        {"241",
         "0 0 0 -6.1380523134856881 -45.950349170635725 -46.322004420913281 9.6958439134298811 "
         "9.6958439134298811" +
             r +
             "0 0 0 32.747635394489365 -50.093925432871721 -30.292922677375209 "
             "13.542542008287507 13.542542008287507 runner arc 6.1341132122587894 "
             "-38.429740538394384 -4.085469672588081\n",
         " --ring-cut 19 --layers 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const fs::path lines = folder.path / "net.bea", part = folder.path / "box.step";
        ASSERT_TRUE(MakeNetwork(c.lines, lines, part));
        const fs::path outDir = folder.path / "out";
        fs::remove_all(outDir);
        const int status =
            Run(Quoted(part) + " " + Quoted(lines) + c.options + " -o " + Quoted(outDir));
        if (status == 0) {
            EXPECT_NE(out.find("mesh check: sound"), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(status, 1) << err;
        const std::string gap = "molvex runner: warning: " + lines.string() +
                                ": connector node 0 at (0, 0, 0) has no cells";
        const size_t at = err.find(gap);
        ASSERT_NE(at, std::string::npos) << err;
        const std::string why = err.substr(at + gap.size(), err.find('\n', at) - at - gap.size());
        EXPECT_TRUE(why.rfind(": the bend connector", 0) == 0 ||
                    why.rfind(": the cells of the bend connector", 0) == 0 ||
                    why.rfind(": the junction connector", 0) == 0)
            << err;
    }
}

// A hairpin whose bend connector joins its end discs in legs, cutting inside the corner where
// the coverage probes look, is counted as built on the connector stage's word; the whole-mesh
// check (one piece, closed, the volume) stands for it. The generator's network of seed 271: a
// line and an arc turning back along it.
TEST_F(RunnerCommand, AHairpinJoinedInLegsIsBuilt) {
    const fs::path lines = folder.path / "net.bea", part = folder.path / "box.step";
    const std::string hairpin =
        "0 0 0 65.465406061736644 0 0 3.5042966776139357 3.8741710669969902 runner\n"
        "65.465406061736644 0 0 5.4067982976145288 14.12667436217213 0 3.8741710669969902 "
        "3.8741710669969902 runner arc 33.255529811881807 -2.2072198644769623 "
        "0.61261047091733367\n";
    ASSERT_TRUE(MakeNetwork(hairpin, lines, part));
    const fs::path outDir = folder.path / "out";
    EXPECT_EQ(
        Run(Quoted(part) + " " + Quoted(lines) + " --ring-cut 11 --layers 2 -o " + Quoted(outDir)),
        0)
        << err;
    EXPECT_NE(err.find("connectors meshed: 1 of 1 connector nodes\n"), std::string::npos) << err;
    EXPECT_NE(out.find("mesh check: sound, "), std::string::npos) << out;
    EXPECT_NE(out.find(", 1 piece\n"), std::string::npos) << out;
    EXPECT_EQ(VolumeFault(ReadMesh(outDir / "box.mesh")), "");
}

// The example files are the generator's: the BEA file byte for byte, the part as the same box.
TEST(RunnerExample, FilesAreThoseTheGeneratorWrites) {
    Folder folder("molvex-runner-example");
    const std::string command = "'" + std::string(MAKE_RUNNER_EXAMPLE) + "' " + Quoted(folder.path);
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Compared whole: the file is mostly binary, not for printing.
    EXPECT_TRUE(Slurp(folder.path / "runner_lines.bea") == Slurp(kLines))
        << "the generator's BEA file differs from " << kLines;

    // The lines as read back: a heat tube, then two runner lines, all of radius 3.
    IGES_GUI gui;
    gui.ClearVolumeLinesData(false);
    gui.ReadBEA_ForVolumeLines(CString::FromUtf8(kLines.string()));
    ASSERT_EQ(VolumeLineTable.GetSize(), 3);
    const std::array<std::array<double, 6>, 3> ends = {
        {{-20, 20, 80, -20, 20, 40}, {-20, 20, 40, 30, 20, 40}, {30, 20, 40, 30, 20, 10}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const VolumeLines& line = VolumeLineTable[i];
        const Vec3f& a = line.StartPoint;
        const Vec3f& b = line.EndPoint;
        EXPECT_EQ((std::array<double, 6>{a.x, a.y, a.z, b.x, b.y, b.z}), ends[size_t(i)]);
        EXPECT_FALSE(line.Cooler);
        EXPECT_DOUBLE_EQ(line.SectionSize[0], 3.0);
        EXPECT_DOUBLE_EQ(line.SectionSize[1], 3.0);
        EXPECT_EQ(line.HeatingKind, i == 0 ? 1 : 0);
        EXPECT_EQ(line.HeatDims,
                  i == 0 ? (std::vector<double>{6, 10, 16, 0, 0, -1}) : std::vector<double>());
    }
    gui.ClearVolumeLinesData(false);

    // Both STEP files hold the box and nothing else: same entities, whatever their stamps.
    const auto entities = [](const fs::path& path) {
        std::ifstream in(path);
        std::multiset<std::string> kinds;
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find("= ");
            if (line.rfind('#', 0) == 0 && eq != std::string::npos)
                kinds.insert(line.substr(eq + 2, line.find('(', eq) - eq - 2));
        }
        return kinds;
    };
    EXPECT_EQ(entities(folder.path / "runner_part.step"), entities(kPart));
    const std::string step = Slurp(kPart);
    for (const char* point : {"(0.,0.,0.)", "(60.,40.,10.)"})
        EXPECT_NE(step.find(point), std::string::npos) << point;
}

}  // namespace
