/*
 * Covers the route through the external hexahedral mesher: building its argument list, running it,
 * picking a message from its output and reading its result file back as solids. WriteResult makes
 * small result files with known cubes, which feed the reader directly or are copied into place by
 * a shell script that FakeBrick installs as the program. Two further tests run the real programs
 * on boxes whose cell counts follow from their sizes. Solids come back through a list or as a
 * returned pointer, and the test has to free them. The work files named after the base path must
 * be gone after a run, whether it succeeded or failed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "gmf/BinaryMeshIO.h"
#include "hostview/RecordingView.h"
#include "lumivex/MainView.h"
#include "trellis/CellVolume.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

// Frees the solids of an array.
struct SolidArray {
    CArray<CSolidDataNew*> list;
    // Runs on a fatal assertion's early return too, so solids already added are still freed.
    ~SolidArray() {
        for (int i = 0; i < list.GetSize(); ++i) DeleteSolidDataNew(list[i], true);
    }
};

// A result file: a row of unit cubes along x, right-handed, cube i with reference refs[i],
// and quadrangles carrying quadRefs.
void WriteResult(const std::string& path, const std::vector<int>& refs,
                 const std::vector<int>& quadRefs = {}, int badCorner = 0) {
    // Without references n is 0: the file then has one layer of four points and an empty
    // hexahedron block. A nonzero badCorner replaces the eighth corner of every cube written.
    const int n = int(refs.size());
    const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    ASSERT_NE(file, 0);
    // Neighbouring cubes share a layer, so n cubes need n + 1 layers of four points.
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, 4 * (n + 1));
    for (int x = 0; x <= n; ++x)
        for (int k = 0; k < 4; ++k)
            BinaryMeshIO::GmfSetLin(file, GmfVertices, double(x),
                                    double((k == 1 || k == 2) ? 1 : 0), double(k >= 2 ? 1 : 0), 0);
    // Point (x, y, z) is 1 + 4x + {0: (0,0), 1: (1,0), 2: (1,1), 3: (0,1)} over (y, z).
    auto p = [](int x, int y, int z) { return 1 + 4 * x + (z == 0 ? y : 3 - y); };
    BinaryMeshIO::GmfSetKwd(file, GmfQuadrilaterals, int(quadRefs.size()));
    for (int r : quadRefs) BinaryMeshIO::GmfSetLin(file, GmfQuadrilaterals, 1, 2, 3, 4, r);
    BinaryMeshIO::GmfSetKwd(file, GmfHexahedra, n);
    // The corners go round the z = 0 side and then round z = 1 in the same sense, which gives a
    // positive volume. The lambda turns (1, 1, 1) into 1 + 4 + 2 = 7, the third point of the
    // second layer.
    for (int c = 0; c < n; ++c)
        BinaryMeshIO::GmfSetLin(file, GmfHexahedra, p(c, 0, 0), p(c + 1, 0, 0), p(c + 1, 1, 0),
                                p(c, 1, 0), p(c, 0, 1), p(c + 1, 0, 1), p(c + 1, 1, 1),
                                badCorner != 0 ? badCorner : p(c, 1, 1), refs[size_t(c)]);
    // A fatal failure in this helper ends only the helper; the calling test goes on and fails at
    // its own checks.
    ASSERT_EQ(BinaryMeshIO::GmfCloseMesh(file), 1);
}

double TableVolume(const CSolidDataNew& solid, size_t cell) {
    Vec3f corners[8];
    // Follows the cell's own node order, so a cell with swapped corners shows up as a wrong sign
    // or size.
    for (int k = 0; k < 8; ++k)
        corners[k] = (*solid.m_VertexDataVector)[size_t(
            (*solid.m_HexahedralDataVector)[cell].GetNodeIndices()[k])];
    return trellis::TableHexahedronVolume(corners);
}

TEST(CubixProgram, TakesTheOptionsAsSeparateArgumentsBeforeTheFiles) {
    // The options end with a space, which must not produce an empty argument.
    const std::vector<std::string> arguments =
        CDataProjectSolidTool::CubixProgramArguments(L"/w/solidmesh2", L"-v 3 ");
    const std::vector<std::string> expected = {
        "-v",
        "3",
        "--in",
        "/w/solidmesh2.meshb",
        "--out",
        "/w/solidmesh2Q.meshb",
        "--max_number_of_threads",
        std::to_string(CLattixTools::GetLattixMaxThreadNum())};
    EXPECT_EQ(arguments, expected);
    // Empty options still give "1" as the second argument, so a default takes their place and the
    // later arguments keep their positions.
    EXPECT_EQ(CDataProjectSolidTool::CubixProgramArguments(L"/w/b", L"")[1], "1");
    // The program's own error line, without its line feed; else the empty-mesh text.
    EXPECT_EQ(CDataProjectSolidTool::CubixProgramMessage("meshing\nERROR 2210: open surface\n"),
              CString(L"ERROR 2210: open surface"));
    // An error text that no line feed ends is not taken as a message, and the general text is
    // used.
    EXPECT_EQ(CDataProjectSolidTool::CubixProgramMessage("meshing\nERROR"),
              CString(L"Empty hex-mesh"));
    EXPECT_EQ(CDataProjectSolidTool::CubixProgramMessage(""), CString(L"Empty hex-mesh"));
}

TEST(ReadCubix_B_Reslut, GivesOneSolidPerReferenceAscendingWithPositiveCells) {
    DataFolder data;
    struct Case {
        const char* name;
        std::vector<int> refs, quadRefs;
        // Cell counts and attributes are listed by ascending reference, not in file order. For 5,
        // 4, 5 the first solid has one cell with attribute 4 and the second has two with attribute
        // 5.
        std::vector<size_t> cellsPerSolid;
        std::vector<unsigned> attributes;
    };
    const Case cases[] = {
        {"three references", {1, 2, 3}, {}, {1, 1, 1}, {1, 2, 3}},
        {"two references, three on quadrangles", {5, 4, 5}, {1, 2, 3}, {1, 2}, {4, 5}},
        {"references with a gap", {2, 9, 2}, {}, {2, 1}, {2, 9}},
    };
    for (const Case& c : cases) {
        const std::string path = data.Path("r.meshb");
        WriteResult(path, c.refs, c.quadRefs);
        SolidArray solids;
        ASSERT_TRUE(CDataProjectSolidTool::ReadCubix_B_Reslut(CString::FromUtf8(path), solids.list))
            << c.name;
        ASSERT_EQ(size_t(solids.list.GetSize()), c.cellsPerSolid.size()) << c.name;
        for (int s = 0; s < solids.list.GetSize(); ++s) {
            const CSolidDataNew& solid = *solids.list[s];
            // Fatal, because the loop below reads the attribute and cells of this solid on the
            // strength of the count.
            ASSERT_EQ(solid.m_HexahedralDataVector->size(), c.cellsPerSolid[size_t(s)]) << c.name;
            // Only the points its cells use (a reference's cubes here never touch).
            EXPECT_EQ(solid.m_VertexDataVector->size(), 8 * c.cellsPerSolid[size_t(s)]) << c.name;
            for (size_t k = 0; k < solid.m_HexahedralDataVector->size(); ++k) {
                EXPECT_NEAR(TableVolume(solid, k), 1.0, 1e-12) << c.name;
                EXPECT_EQ((*solid.m_HexahedralDataVector)[k].m_Attribute, c.attributes[size_t(s)]);
            }
        }
    }
    // A corner beyond the points, or a file cut short: refused with nothing added.
    WriteResult(data.Path("bad.meshb"), {1, 2}, {}, 99);
    SolidArray none;
    // Two cubes have 3 layers of 4 points, so corner 99 lies far beyond the 12 points of the file.
    EXPECT_FALSE(CDataProjectSolidTool::ReadCubix_B_Reslut(
        CString::FromUtf8(data.Path("bad.meshb")), none.list));
    WriteResult(data.Path("cut.meshb"), {1, 2, 3});
    // Removing the last 40 bytes damages the end of the file, while the blocks before it still
    // announce their full counts.
    fs::resize_file(data.Path("cut.meshb"), fs::file_size(data.Path("cut.meshb")) - 40);
    EXPECT_FALSE(CDataProjectSolidTool::ReadCubix_B_Reslut(
        CString::FromUtf8(data.Path("cut.meshb")), none.list));
    // Checked once for both refusals, as they were given the same list.
    EXPECT_EQ(none.list.GetSize(), 0);
}

// A Kilnbox folder whose lattix-brick prints `output` and does `action` ($6 is the result).
void FakeBrick(const std::string& folder, const std::string& output, const std::string& action) {
    fs::create_directories(folder + "/Win7");
    const std::string program = folder + "/Win7/lattix-brick.exe";
    // The text passes through the shell's printf within single quotes, so it must hold no quote or
    // percent sign, and a \\n in the cases becomes a line feed there. The temporary stream closes
    // at the end of the statement, so the script is complete before it is run.
    std::ofstream(program) << "#!/bin/sh\nprintf '" << output << "'\n" << action << "\n";
    // The file needs the execute bit, which a newly written file does not have.
    fs::permissions(program, fs::perms::owner_all);
}

TEST(ExecuteCubix2012, FailuresShowTheProgramLineAndLeaveNoWorkFiles) {
    DataFolder data;
    WriteResult(data.Path("good.meshb"), {1, 2});
    WriteResult(data.Path("empty.meshb"), {});
    struct Case {
        const char* name;
        // With empty options the default pair comes first, then --in with its path and --out with
        // its path. The result path is therefore the sixth argument, the $6 used in the actions.
        std::string output, action;
        bool success;
        const wchar_t* box;  // the message box, or null for none
        int solids;
    };
    // Only a failure of the program itself brings up a box. Where the script ends well but its
    // result is empty or cut, the call fails without one.
    const Case cases[] = {
        {"result", "done\\n", "cp '" + data.Path("good.meshb") + "' \"$6\"", true, nullptr, 2},
        {"error line", "start\\nERROR 2210: the surface is open\\n", "exit 1", false,
         L"ERROR 2210: the surface is open", 0},
        {"no line feed", "ERROR", "exit 1", false, L"Empty hex-mesh", 0},
        {"result without hexahedron", "", "cp '" + data.Path("empty.meshb") + "' \"$6\"", false,
         nullptr, 0},
        {"truncated result", "", "head -c 100 '" + data.Path("good.meshb") + "' > \"$6\"", false,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        FakeBrick(data.Path("kilnbox"), c.output, c.action);
        // Leads the call to the script's folder instead of an installed program.
        setenv("MOLVEX_KILNBOX", data.Path("kilnbox").c_str(), 1);
        CRecordingView view;
        CAfxHost* previousHost = AfxSetHost(&view);
        CView* previousView = m_mainframwindows_view;
        m_mainframwindows_view = &view;
        const CString base = CDataProjectSolidTool::GetExecuteName();
        // The script never reads this file; it is there so that the check below can tell whether
        // the call removes its input.
        std::ofstream(base.ToUtf8() + ".meshb") << "input";
        SolidArray solids;
        EXPECT_EQ(CDataProjectSolidTool::ExecuteCubix2012(base, solids.list, L""), c.success)
            << c.name;
        EXPECT_EQ(solids.list.GetSize(), c.solids) << c.name;
        // The checks since the switch are non-fatal, so the old view and host are put back before
        // the local view goes out of scope.
        m_mainframwindows_view = previousView;
        AfxSetHost(previousHost);
        unsetenv("MOLVEX_KILNBOX");
        const auto boxes = view.Count(CRecordingView::kMessageBox);
        EXPECT_EQ(boxes, c.box ? 1 : 0) << c.name;
        // The count is tested again because the expectation above does not stop the test when it
        // fails.
        if (c.box != nullptr && boxes == 1) {
            for (const auto& m : view.Messages())
                if (m.message == CRecordingView::kMessageBox) {
                    EXPECT_EQ(m.text, CString(c.box)) << c.name;
                }
        }
        // Besides the script folder and the two prepared results nothing may remain, neither the
        // input nor a result or output file of the run.
        for (const auto& e : fs::directory_iterator(data.Path()))
            EXPECT_TRUE(e.path().filename() == "kilnbox" || e.path().filename() == "good.meshb" ||
                        e.path().filename() == "empty.meshb")
                << c.name << ": " << e.path();
    }
}

TEST(ExecuteCubix2012, TheProgramMeshesTwoTaggedCubesIntoPositiveHexahedra) {
    DataFolder data;
    // Two boxes sharing no face, one surface each: the program's fallback seeds name both.
    volume_fixtures::SurfacePtr a = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(4, 4, 4));
    // The gap from x = 4 to x = 6 keeps the boxes apart, so the writer has no common face to drop.
    volume_fixtures::SurfacePtr b = volume_fixtures::Box(Vec3f(6, 0, 0), Vec3f(8, 2, 2));
    m_DataSurfaceTool.BuildRelationship(true, a.get(), false);
    m_DataSurfaceTool.BuildRelationship(true, b.get(), false);
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(a.get());
    surfaces.Add(b.get());
    const CString base = CDataProjectSolidTool::GetExecuteName();
    int nodes = 0, faces = 0;
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile_Cubix_RemoveOverlapRegion(surfaces, base,
                                                                             nullptr, nodes, faces),
              1);
    SolidArray solids;
    ASSERT_TRUE(CDataProjectSolidTool::ExecuteCubix2012(base, solids.list, L"-v 1 --max_size 1"));
    ASSERT_EQ(solids.list.GetSize(), 2);
    // Size 1 divides both boxes into unit cubes: 4 x 4 x 4 = 64 and 2 x 2 x 2 = 8. The solids come
    // in the order of the surfaces.
    EXPECT_EQ(solids.list[0]->m_HexahedralDataVector->size(), 64u);
    EXPECT_EQ(solids.list[1]->m_HexahedralDataVector->size(), 8u);
    for (int s = 0; s < 2; ++s)
        for (size_t k = 0; k < solids.list[s]->m_HexahedralDataVector->size(); ++k)
            EXPECT_NEAR(TableVolume(*solids.list[s], k), 1.0, 1e-9);
    EXPECT_FALSE(fs::exists(base.ToUtf8() + ".meshb"));
    // The bare base name is checked as well as the input, since a run must leave neither.
    EXPECT_FALSE(fs::exists(base.ToUtf8()));
}

}  // namespace

namespace {

TEST(ExecuteCubix, TheOlderProgramMeshesTheTextInputIntoOneSolidOrOnePerDomain) {
    DataFolder data;
    volume_fixtures::SurfacePtr box = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(3, 2, 2));
    m_DataSurfaceTool.BuildRelationship(true, box.get(), false);
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(box.get());
    // Runs the two overloads in turn: the first returns one solid, the second fills a list.
    for (bool array : {false, true}) {
        // Each round needs its own input, because the run removes the files it worked on.
        const CString base = CDataProjectSolidTool::GetExecuteName();
        ASSERT_EQ(CDataProjectSolidTool::SaveMeshFile_Cubix(surfaces, base, nullptr), 1);
        EXPECT_FALSE(fs::exists(base.ToUtf8() + ".sol"));  // no size table, no size file
        if (array) {
            SolidArray solids;
            // This program takes its size option with one dash, unlike the --max_size of the test
            // above.
            ASSERT_TRUE(
                CDataProjectSolidTool::ExecuteCubix(base, solids.list, L"-v 1 -max_size 1"));
            ASSERT_EQ(solids.list.GetSize(), 1);
            // The box of 3 x 2 x 2 gives 12 unit cubes, and its single surface makes a single
            // solid.
            EXPECT_EQ(solids.list[0]->m_HexahedralDataVector->size(), 12u);
        } else {
            // The returned solid belongs to the test, which frees it after the volume checks.
            CSolidDataNew* solid = CDataProjectSolidTool::ExecuteCubix(base, L"-v 1 -max_size 1");
            ASSERT_NE(solid, nullptr);
            EXPECT_EQ(solid->m_HexahedralDataVector->size(), 12u);
            for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(TableVolume(*solid, k), 1.0, 1e-9);
            DeleteSolidDataNew(solid, true);
        }
        EXPECT_FALSE(fs::exists(base.ToUtf8() + ".mesh"));
        // The result carries the base name with a Q added, and it must go along with the input.
        EXPECT_FALSE(fs::exists(base.ToUtf8() + "Q.mesh"));
    }
}

}  // namespace
