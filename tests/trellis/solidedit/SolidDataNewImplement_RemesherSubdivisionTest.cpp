#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../repair/RepairFixtures.h"
#include "ExtractionFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "trellis/KilnboxPrograms.h"
#include "win/ChildProcess.h"
#include "win/WinApi.h"

using namespace extractfix;
using repairfix::EnvScope;
using repairfix::FilesIn;
using repairfix::ReadText;
using repairfix::TempFolder;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A private work folder whose path holds a space, and a programs folder with a remesher that
// records each run (its arguments, one per line, its working folder, and the exchange files it
// is given) before it does what the test asks.
struct RemesherScene {
    HostViewScope host;
    TempFolder temp;
    std::string data = temp.Folder("work dir");
    EnvScope dataScope{"MOLVEX_DATA", data};
    std::string real = win::NativePath(GetKilnboxProgramPath(kAdaptiveRemesherProgram).GetString());
    std::string programs = temp.Folder("programs");
    std::string capture = temp.Folder("capture");
    EnvScope kilnbox{"MOLVEX_KILNBOX", programs};

    void Remesher(const std::string& then) {
        temp.Script(
            programs + "/" + kAdaptiveRemesherProgram,
            "c='" + capture +
                "'\n"
                "n=$(($(cat \"$c/count\" 2>/dev/null || echo 0) + 1)); echo $n > \"$c/count\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$c/argv$n\"\n"
                "pwd > \"$c/cwd$n\"\n"
                "for a in \"$@\"; do [ \"$p\" = -f ] && f=\"$a\"; p=\"$a\"; done\n"
                "for e in back.mesh back.bb back.noboite; do\n"
                "  [ -f \"$f.$e\" ] && cp \"$f.$e\" \"$c/run$n.$e\"; done\n" +
                (then.empty() ? "true" : then));
    }
    void RealRemesher() { Remesher("exec '" + real + "' \"$@\""); }
    std::string Captured(const std::string& name) const { return ReadText(capture + "/" + name); }
};

// A solid with its display faces marked whole: the masks and the display-face count.
struct Marked {
    std::vector<unsigned long> masks;
    explicit Marked(CSolidDataNew* s) {
        Marking m;
        MarkWhole(s, m);
        for (uint32_t mask : m.Masks()) masks.push_back(mask);
        s->m_TriangleCount = m.triangles;
    }
};

// One tetrahedron on the unit axes, nodes in table order.
CSolidDataNew* UnitTetrahedron() {
    CSolidDataNew* s = InitialSolidDataNew(-1);
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)})
        AddNode(s, p);
    AddPositiveTet(s, 0, 1, 2, 3);
    return s;
}

// A 10 mm cube of six tetrahedra around the diagonal 0-7 (node 4z + 2y + x at 10 (x, y, z)).
CSolidDataNew* Cube() {
    CSolidDataNew* s = InitialSolidDataNew(-1);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) AddNode(s, Vec3f(10 * x, 10 * y, 10 * z));
    for (auto [a, b] : {std::pair{1, 3}, {3, 2}, {2, 6}, {6, 4}, {4, 5}, {5, 1}})
        AddPositiveTet(s, 0, a, b, 7);
    EXPECT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
    return s;
}

// Table-order volume of one tetrahedron (positive for a positive cell).
double CellVolume(const CSolidDataNew* s, const CTetrahedralDataNew& t) {
    const std::vector<Vec3f>& p = *s->m_VertexDataVector;
    const int* n = t.m_NodeIndex;
    return -(p[n[1]] - p[n[0]]).cross(p[n[2]] - p[n[0]]).dot(p[n[3]] - p[n[0]]) / 6.0;
}

// A refined cube: more cells, all positive, filling 1000 mm^3, its corners kept.
void ExpectRefinedCube(const CSolidDataNew* s) {
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_TetrahedralDataVector, nullptr);
    EXPECT_GT(s->m_TetrahedralDataVector->size(), 6u);
    double volume = 0;
    for (const CTetrahedralDataNew& t : *s->m_TetrahedralDataVector) {
        EXPECT_GT(CellVolume(s, t), 0.0);
        volume += CellVolume(s, t);
    }
    EXPECT_NEAR(volume, 1000.0, 1e-9);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const Vec3f corner(10 * x, 10 * y, 10 * z);
                bool kept = false;
                for (const Vec3f& p : *s->m_VertexDataVector) kept = kept || p == corner;
                EXPECT_TRUE(kept) << corner.x << " " << corner.y << " " << corner.z;
            }
}

GHashTable* SetOf(CSolidDataNew* s, std::vector<int> tets) {
    GHashTable* set = g_hash_table_new(nullptr, nullptr);
    for (int t : tets) {
        CTetrahedralDataNew* cell = &(*s->m_TetrahedralDataVector)[t];
        g_hash_table_insert(set, cell, cell);
    }
    return set;
}

// The exchange files of the unit tetrahedron with divisor 2 (node sizes: 1 at the origin, where
// three unit edges meet, else (1 + 2 sqrt 2) / 3, halved).
const char* const kTetMesh =
    "# Mesh generated by GRIST V1.1\nMeshVersionFormatted 1\n\nDimension\n3\n"
    "# Set of mesh vertices\nVertices\n4 \n"
    "0.000000000000000 0.000000000000000 0.000000000000000 0\n"
    "1.000000000000000 0.000000000000000 0.000000000000000 0\n"
    "0.000000000000000 1.000000000000000 0.000000000000000 0\n"
    "0.000000000000000 0.000000000000000 1.000000000000000 0\n"
    "\n# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n4 \n"
    "1 3 2 0\n1 4 3 0\n3 4 2 0\n1 2 4 0\n";
const char* const kAllRequired =
    "\n# Set of required triangles\nRequiredTriangles\n4 \n1\n2\n3\n4\n";
const char* const kTetSurfaceSizes =
    "3\t1\t4\t2\n\t\t0.500000\n\t\t0.638071\n\t\t0.638071\n\t\t0.638071\n";
const char* const kTetBackground =
    "1 4 4 0 0 1\n4 0 0 1 12 0\n0 1 1 0 0\n1 3 2 4 \n0.000000 0.000000 0.000000\n"
    "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n"
    "1\n0 0 0\n1\n";
const char* const kTetVolumeSizesRefined =
    "3 1 4 2\n    0.500000\n    0.638071\n    0.638071\n    0.638071\n";
const char* const kTetVolumeSizesPlain =
    "3 1 4 2\n    1.000000\n    1.276142\n    1.276142\n    1.276142\n";

}  // namespace

TEST(RemesherSubdivision, OneTetrahedronExchangesTheFourFilesAndTwoArgumentLists) {
    RemesherScene scene;
    scene.Remesher("");  // writes no result
    // An earlier run's result under the same name is never taken for this run's.
    std::ofstream(scene.data + "/tet run.noboite") << kTetBackground;
    CSolidDataNew* s = UnitTetrahedron();
    SolidPtr holder(s);
    Marked marked(s);
    GHashTable* refine = SetOf(s, {0});
    CSolidDataNewImplement tool;
    EXPECT_EQ(tool.SubdivisionSolidDataWithMeshAdaptive(s, 2, L"/opt/molvex/lib/x.so", L"tet run",
                                                        marked.masks.data(), refine),
              s);
    g_hash_table_destroy(refine);
    EXPECT_EQ(scene.Captured("run1.back.mesh"), kTetMesh);
    EXPECT_EQ(scene.Captured("run1.back.bb"), kTetSurfaceSizes);
    EXPECT_EQ(scene.Captured("run2.back.noboite"), kTetBackground);
    EXPECT_EQ(scene.Captured("run2.back.bb"), kTetVolumeSizesRefined);
    EXPECT_EQ(scene.Captured("argv1"), "-m\n40\n-O\n1\n-f\ntet run\n-msh2\n-AH\n-IM\n");
    EXPECT_EQ(scene.Captured("argv2"), "-m\n100\n-O\n2\n-c\n1\n-f\ntet run\n-AH\n");
    EXPECT_EQ(scene.Captured("cwd1"), scene.data + "\n");
    EXPECT_EQ(scene.Captured("cwd2"), scene.data + "\n");
    // Without a result the solid comes back as it was, the progress ended, the reason logged;
    // the surface size file was removed after the surface run.
    EXPECT_EQ(s->m_TetrahedralDataVector->size(), 1u);
    EXPECT_EQ(scene.host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(scene.host.view.Count(hostview::MSG_PROGRESS_END), 1);
    EXPECT_EQ(scene.host.view.Count(hostview::MSG_LOG_LINE), 1);
    EXPECT_FALSE(std::filesystem::exists(scene.data + "/tet run.noboite"));

    // An empty refinement set: every face required, the volume sizes not divided.
    std::filesystem::remove(scene.capture + "/count");
    GHashTable* none = g_hash_table_new(nullptr, nullptr);
    EXPECT_EQ(
        tool.SubdivisionSolidDataWithMeshAdaptive(s, 2, L"", L"tet run", marked.masks.data(), none),
        s);
    g_hash_table_destroy(none);
    EXPECT_EQ(scene.Captured("run1.back.mesh"), std::string(kTetMesh) + kAllRequired);
    EXPECT_EQ(scene.Captured("run1.back.bb"), kTetSurfaceSizes);
    EXPECT_EQ(scene.Captured("run2.back.bb"), kTetVolumeSizesPlain);

    // A node in no tetrahedron comes last and takes the mean size of the others.
    std::filesystem::remove(scene.capture + "/count");
    AddNode(s, Vec3f(5, 5, 5));
    refine = SetOf(s, {0});
    EXPECT_EQ(tool.SubdivisionSolidDataWithMeshAdaptive(s, 2, L"", L"tet run", marked.masks.data(),
                                                        refine),
              s);
    g_hash_table_destroy(refine);
    EXPECT_EQ(Lines(scene.Captured("run2.back.bb")).back(), "    0.603553");
    EXPECT_EQ(Lines(scene.Captured("run2.back.noboite"))[8], "5.000000 5.000000 5.000000");
}

TEST(RemesherSubdivision, UnfitInputWritesNothingAndReturnsTheSolid) {
    struct Case {
        const char* name;
        bool pyramid;
        int divisor;
        int countShift;  // added to the display-face count
        const wchar_t* base;
        bool masks;
    };
    const std::vector<Case> cases = {
        {"a pyramid among the cells", true, 2, 0, L"run", true},
        {"divisor 0", false, 0, 0, L"run", true},
        {"masks marking more faces than shown", false, 2, -1, L"run", true},
        {"masks marking fewer faces than shown", false, 2, 1, L"run", true},
        {"no masks", false, 2, 0, L"run", false},
        {"a base name with a folder", false, 2, 0, L"../run", true},
    };
    for (const Case& c : cases) {
        RemesherScene scene;
        scene.RealRemesher();
        CSolidDataNew* s = UnitTetrahedron();
        SolidPtr holder(s);
        Marked marked(s);
        s->m_TriangleCount += c.countShift;
        if (c.pyramid) {
            for (const Vec3f& p : ReferencePyramid()) AddNode(s, p + Vec3f(5, 0, 0));
            AddPyramid(s, {4, 5, 6, 7, 8});
            marked.masks.push_back(0);
        }
        GHashTable* refine = SetOf(s, {0});
        EXPECT_EQ(CSolidDataNewImplement().SubdivisionSolidDataWithMeshAdaptive(
                      s, c.divisor, L"", c.base, c.masks ? marked.masks.data() : nullptr, refine),
                  s)
            << c.name;
        g_hash_table_destroy(refine);
        EXPECT_EQ(s->m_TetrahedralDataVector->size(), 1u) << c.name;
        EXPECT_TRUE(FilesIn(scene.data).empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(scene.capture + "/count")) << c.name;
        EXPECT_EQ(scene.host.view.Count(hostview::MSG_PROGRESS_START), 0) << c.name;
        EXPECT_EQ(scene.host.view.Count(hostview::MSG_LOG_LINE), c.pyramid ? 0 : 1) << c.name;
    }
}

TEST(RemesherSubdivision, TheStandInRefinesACubeAroundOneCellOverStaleFiles) {
    RemesherScene scene;
    scene.RealRemesher();
    // An earlier run's background and result under the same name.
    std::ofstream(scene.data + "/cube.back.noboite") << "stale";
    std::ofstream(scene.data + "/cube.noboite") << "1 4 4 0 0 1\n4 0 0 1 12 0\n0 1 1 0 0\n1 3 2 4\n"
                                                   "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n0 0 0\n1\n";
    CSolidDataNew* s = Cube();
    Marked marked(s);
    ASSERT_EQ(s->m_TriangleCount, 12);
    GHashTable* refine = SetOf(s, {0});
    CSolidDataNew* out = CSolidDataNewImplement().SubdivisionSolidDataWithMeshAdaptive(
        s, 2, L"", L"cube", marked.masks.data(), refine);
    g_hash_table_destroy(refine);
    for (const auto& m : scene.host.view.Messages())
        if (m.message == hostview::MSG_LOG_LINE) ADD_FAILURE() << m.text.ToUtf8();
    ASSERT_NE(out, s);  // the input was freed
    SolidPtr result(out);
    ExpectRefinedCube(out);
    EXPECT_EQ(scene.host.view.Count(hostview::MSG_PROGRESS_END), 1);
    EXPECT_EQ(scene.host.view.Count(hostview::MSG_LOG_LINE), 0);

    // The volume run alone on the same files, every size 2.
    std::string sizes = "3 1 8 2\n";
    for (int i = 0; i < 8; ++i) sizes += "    2.000000\n";
    std::ofstream(scene.data + "/cube.back.bb") << sizes;
    std::filesystem::remove(scene.data + "/cube.noboite");
    win::ChildRequest request;
    request.program = scene.real;
    request.arguments = {"-m", "100", "-O", "2", "-c", "1", "-f", "cube", "-AH"};
    request.workingFolder = scene.data;
    const win::ChildOutcome outcome = win::RunChildProcess(request);
    ASSERT_EQ(outcome.end, win::ChildEnd::Exited);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.reason;
    SolidPtr alone(CSolidDataNewImplement().ReadNoBoFileASCII(
        CString::FromUtf8(scene.data + "/cube.noboite")));
    ExpectRefinedCube(alone.get());
    // The boundary nodes come first, unchanged and in the background's order.
    const std::vector<Vec3f>& p = *alone->m_VertexDataVector;
    const std::vector<std::string> background = Lines(scene.Captured("run2.back.noboite"));
    for (int i = 0; i < 8; ++i) {
        std::istringstream line(background[3 + 6 + i]);
        double x, y, z;
        line >> x >> y >> z;
        EXPECT_EQ(p[i], Vec3f(x, y, z)) << i;
    }

    // Input it cannot use: status 2 and no result.
    std::ofstream(scene.data + "/cube.back.bb") << "3 1 7 2\n";
    std::filesystem::remove(scene.data + "/cube.noboite");
    EXPECT_EQ(win::RunChildProcess(request).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(scene.data + "/cube.noboite"));
    request.arguments = {"-m", "100", "-O", "2", "-c", "2", "-f", "cube", "-AH"};
    EXPECT_EQ(win::RunChildProcess(request).exitCode, 1);
}
