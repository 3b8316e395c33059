#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "hostview/RecordingView.h"
#include "lumivex/MainView.h"
#include "lumivex/PG3Data.h"
#include "mfc/AfxHost.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidMesh.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

struct SolidPtr {
    CSolidDataNew* s = nullptr;
    ~SolidPtr() {
        if (s != nullptr) DeleteSolidDataNew(s, true);
    }
};

// Volume by the tables' face rows (divergence theorem): positive when every row runs
// counter-clockwise seen from outside, the tables' definition of a positive cell.
double TableVolume(const CSolidDataNew& solid, const int32_t* n, int count) {
    const auto& p = *solid.m_VertexDataVector;
    std::vector<std::vector<int>> rows;
    auto add = [&](const int* row, int size) { rows.emplace_back(row, row + size); };
    for (int f = 0; f < (count == 4 ? 4 : count == 8 ? 6 : 5); ++f) {
        if (count == 4) add(PG3Data::m_TETFaceIndex[f], 3);
        if (count == 5) add(PG3Data::m_PyramidFaceIndex[f], PG3Data::m_PyramidFaceNum[f]);
        if (count == 6) add(PG3Data::m_PrisamFaceIndex[f], PG3Data::m_PrismFaceNum[f]);
        if (count == 8) add(PG3Data::m_HexFaceIndex[f], 4);
    }
    double v = 0;
    for (const auto& row : rows)
        for (size_t k = 1; k + 1 < row.size(); ++k) {
            const Vec3f &a = p[size_t(n[row[0]])], &b = p[size_t(n[row[k]])],
                        &c = p[size_t(n[row[k + 1]])];
            v += a.cross(b).dot(c) / 6;
        }
    return v;
}

// Every cell's volume, kind by kind, in the solid's order.
std::vector<double> Volumes(const CSolidDataNew& s) {
    std::vector<double> v;
    for (auto& c : *s.m_TetrahedralDataVector) v.push_back(TableVolume(s, c.GetNodeIndices(), 4));
    for (auto& c : *s.m_PyramidDataVector) v.push_back(TableVolume(s, c.GetNodeIndices(), 5));
    for (auto& c : *s.m_PrismDataVector) v.push_back(TableVolume(s, c.GetNodeIndices(), 6));
    for (auto& c : *s.m_HexahedralDataVector) v.push_back(TableVolume(s, c.GetNodeIndices(), 8));
    return v;
}

// The corners of the unit cube in right-handed order (bottom counter-clockwise seen from
// above, then the top above them).
const double kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// A result file of one hexahedron 1..8 over the cube's corners, each corner moved onto the
// corner `onto[k]` (itself when equal), so that corners coincide as separate points; a
// coincident point is put `nudge` away to show the merge tolerance (a hundred-thousandth of
// the box diagonal, about 1.7e-5 here).
std::string CollapsedCube(const int onto[8], double nudge = 2e-6) {
    std::ostringstream out;
    out << "MeshVersionFormatted 2\nDimension 3\nVertices\n8\n";
    for (int k = 0; k < 8; ++k) {
        const double* p = kCube[onto[k]];
        out.precision(17);
        out << p[0] + (onto[k] != k ? nudge : 0) << " " << p[1] << " " << p[2] << " 0\n";
    }
    out << "Hexahedra\n1\n1 2 3 4 5 6 7 8 0\nEnd\n";
    return out.str();
}

CString Write(DataFolder& data, const std::string& name, const std::string& text) {
    std::ofstream(data.Path(name)) << text;
    return CString::FromUtf8(data.Path(name));
}

TEST(ReadPressa3DReslut, CollapsedHexahedraBecomeTheCellsOfTheirDistinctCornersAllPositive) {
    DataFolder data;
    struct Case {
        const char* name;
        int onto[8];
        int nodes, tetrahedra, pyramids, prisms, hexahedra;
        double nudge = 2e-6;
    };
    const Case cases[] = {
        {"no collapse", {0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, 0, 0, 1},
        {"triangle cell: third corner repeated", {0, 1, 2, 2, 4, 5, 6, 6}, 6, 0, 0, 1, 0},
        {"top face to a point", {0, 1, 2, 3, 4, 4, 4, 4}, 5, 0, 1, 0, 0},
        {"side face to a point", {0, 1, 1, 3, 4, 1, 1, 7}, 5, 0, 1, 0, 0},
        {"triangle under a point", {0, 1, 2, 2, 4, 4, 4, 4}, 4, 1, 0, 0, 0},
        {"seven corners", {0, 1, 2, 2, 4, 5, 6, 7}, 7, 0, 0, 0, 0},
        {"layer of no height: a flat cell is dropped", {0, 1, 2, 3, 0, 1, 2, 3}, 4, 0, 0, 0, 0},
        {"corners 2.5e-5 apart stay apart", {0, 1, 2, 2, 4, 5, 6, 6}, 8, 0, 0, 0, 1, 2.5e-5},
    };
    for (const Case& c : cases) {
        SolidPtr solid;
        ASSERT_TRUE(CDataProjectSolidTool::ReadPressa3DReslut(
            Write(data, "r.mesh", CollapsedCube(c.onto, c.nudge)), solid.s))
            << c.name;
        const CSolidDataNew& s = *solid.s;
        EXPECT_EQ(s.m_VertexDataVector->size(), size_t(c.nodes)) << c.name;
        EXPECT_EQ(s.m_TetrahedralDataVector->size(), size_t(c.tetrahedra)) << c.name;
        EXPECT_EQ(s.m_PyramidDataVector->size(), size_t(c.pyramids)) << c.name;
        EXPECT_EQ(s.m_PrismDataVector->size(), size_t(c.prisms)) << c.name;
        EXPECT_EQ(s.m_HexahedralDataVector->size(), size_t(c.hexahedra)) << c.name;
        for (double v : Volumes(s)) EXPECT_GT(v, 1e-3) << c.name;
    }
}

TEST(ReadPressa3DReslut, ATriangleCellWithACornerOnItsBaseTakesItsBaseFromAPrismFace) {
    DataFolder data;
    // Repeated file numbers make the triangle cell; point 6 lies on point 3 (a layer of no
    // height there), so the cell has five nodes with point 3 as apex.
    const std::string text =
        "Vertices\n6\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n1 0 1 0\n0 1 0 0\n"
        "Hexahedra\n1\n1 2 3 3 4 5 6 6 0\nEnd\n";
    SolidPtr solid;
    ASSERT_TRUE(CDataProjectSolidTool::ReadPressa3DReslut(Write(data, "p.mesh", text), solid.s));
    ASSERT_EQ(solid.s->m_PyramidDataVector->size(), 1u);
    EXPECT_EQ((*solid.s->m_PyramidDataVector)[0].GetNodeIndices()[4], 2);
    EXPECT_NEAR(Volumes(*solid.s)[0], 1.0 / 3, 1e-6);
}

TEST(ReadPressa3DReslut, FileTetrahedraKeepTheirOrderBeforeTheMadeOnes) {
    DataFolder data;
    // Points 1-4 a right-handed tetrahedron; 5-8 a hexahedron collapsing to another.
    const std::string text =
        "Vertices\n8\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n"
        "0 0 2 0\n1 0 2 0\n0 1 2 0\n0 0 3 0\n"
        "Tetrahedra\n2\n1 2 3 4 1\n2 3 1 4 1\n"
        "Hexahedra\n1\n5 6 7 7 8 8 8 8 0\nEnd\n";
    SolidPtr solid;
    ASSERT_TRUE(CDataProjectSolidTool::ReadPressa3DReslut(Write(data, "t.mesh", text), solid.s));
    const auto& tets = *solid.s->m_TetrahedralDataVector;
    ASSERT_EQ(tets.size(), 3u);
    // File tetrahedra renumbered 0 2 1 3 into table order.
    const int expected[2][4] = {{0, 2, 1, 3}, {1, 0, 2, 3}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(tets[size_t(t)].GetNodeIndices()[k], expected[t][k]);
    EXPECT_EQ(tets[2].GetNodeIndices()[3], 7);
    for (double v : Volumes(*solid.s)) EXPECT_GT(v, 0);
}

TEST(ReadPressa3DReslut, RefusesATruncatedOrInconsistentFileAndLeavesNoSolid) {
    DataFolder data;
    const std::pair<const char*, std::string> cases[] = {
        {"vertices beyond the file", "Vertices\n4\n0 0 0 0\n1 0 0 0\n"},
        {"hexahedra beyond the file", "Vertices\n1\n0 0 0 0\nHexahedra\n2\n1 1 1 1 1 1 1 1 0\n"},
        {"node number past the points", "Vertices\n1\n0 0 0 0\nTetrahedra\n1\n1 1 1 2 0\n"},
        {"cells before the vertices", "Tetrahedra\n1\n1 1 1 1 0\nVertices\n1\n0 0 0 0\n"},
        {"no count", "Vertices\nEnd\n"},
    };
    for (const auto& [name, text] : cases) {
        CSolidDataNew* solid = nullptr;
        EXPECT_FALSE(
            CDataProjectSolidTool::ReadPressa3DReslut(Write(data, "bad.mesh", text), solid))
            << name;
        EXPECT_EQ(solid, nullptr) << name;
    }
    CSolidDataNew callers;
    CSolidDataNew* untouched = &callers;
    EXPECT_FALSE(CDataProjectSolidTool::ReadPressa3DReslut(
        CString::FromUtf8(data.Path("missing.mesh")), untouched));
    EXPECT_EQ(untouched, &callers);
}

TEST(ExecutePressa3, PassesTheSecondHeightAsALengthAndLogsInsteadOfAsking) {
    const std::vector<std::string> arguments =
        CDataProjectSolidTool::Pressa3ProgramArguments(L"/w/extrude1", 0.5);
    const std::vector<std::string> expected = {
        "--extrude", "--in",          "/w/extrude1.mesh", "--h",
        "0.500000",  "--growth_rate", "0.600000",         "--nblayer",
        "2",         "--out",         "/w/extrude1Q.mesh"};
    EXPECT_EQ(arguments, expected);

    DataFolder data;
    const int prism[8] = {0, 1, 2, 2, 4, 5, 6, 6};
    const CString result = Write(data, "result.mesh", CollapsedCube(prism));
    fs::create_directories(data.Path("kilnbox"));
    const std::string program = data.Path("kilnbox/Pressa3d_V0.2-3.exe");
    // Answers the first height 0.5 (and its second, 0.6) with the result, anything else
    // with a failure and no result ($5 and $7 are the heights, ${11} the result).
    std::ofstream(program) << "#!/bin/sh\n[ \"$5 $7\" = '0.500000 0.600000' ] || exit 2\ncp '"
                           << result.ToUtf8() << "' \"${11}\"\n";
    fs::permissions(program, fs::perms::owner_all);
    setenv("MOLVEX_KILNBOX", data.Path("kilnbox").c_str(), 1);
    for (const double h : {0.5, 9.0}) {
        CRecordingView view;
        CAfxHost* previousHost = AfxSetHost(&view);
        CView* previousView = m_mainframwindows_view;
        m_mainframwindows_view = &view;
        const CString base = CDataProjectSolidTool::GetExecuteName();
        std::ofstream(base.ToUtf8() + ".mesh") << "surface";
        SolidPtr solid;
        solid.s = CDataProjectSolidTool::ExecutePressa3(base, h);
        m_mainframwindows_view = previousView;
        AfxSetHost(previousHost);
        EXPECT_EQ(solid.s != nullptr, h == 0.5);
        if (solid.s != nullptr) {
            EXPECT_EQ(solid.s->m_PrismDataVector->size(), 1u);
        }
        EXPECT_EQ(view.Count(CRecordingView::kMessageBox), 0);
        EXPECT_FALSE(fs::exists(base.ToUtf8() + ".mesh"));
        EXPECT_FALSE(fs::exists(base.ToUtf8() + "Q.mesh"));
    }
    unsetenv("MOLVEX_KILNBOX");
}

// The extrusion program itself on a cube of side 10: two positive prisms per triangle filling
// the shell between the cube and the one 1.1 inside it (heights 0.5 and 0.6); layers that
// would cross the opposite wall give no result.
TEST(ExecutePressa3, TheProgramExtrudesTwoPositivePrismsPerTriangle) {
    const char* kept = getenv("MOLVEX_KILNBOX");
    const std::string saved = kept != nullptr ? kept : "";
    unsetenv("MOLVEX_KILNBOX");
    volume_fixtures::SurfacePtr cube = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(10, 10, 10));
    for (const double h : {0.5, 5.0}) {
        SCOPED_TRACE(h);
        const CString base = CDataProjectSolidTool::GetExecuteName();
        ASSERT_EQ(CDataProjectSolidTool::SaveMeshFile(cube.get(), base), 1);
        SolidPtr solid;
        solid.s = CDataProjectSolidTool::ExecutePressa3(base, h);
        if (h == 5.0) {
            EXPECT_EQ(solid.s, nullptr);
            continue;
        }
        ASSERT_NE(solid.s, nullptr);
        EXPECT_EQ(solid.s->m_PrismDataVector->size(), 24u);
        EXPECT_EQ(solid.s->m_TetrahedralDataVector->size(), 0u);
        const std::vector<double> volumes = Volumes(*solid.s);
        EXPECT_GT(*std::min_element(volumes.begin(), volumes.end()), 0.0);
        double total = 0;
        for (double v : volumes) total += v;
        EXPECT_NEAR(total, 1000.0 - 7.8 * 7.8 * 7.8, 1e-3);
    }
    if (kept != nullptr) setenv("MOLVEX_KILNBOX", saved.c_str(), 1);
}

}  // namespace
