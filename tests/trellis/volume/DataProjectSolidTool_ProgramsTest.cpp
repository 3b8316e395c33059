/*
 * Runs the Volumex programs through CDataProjectSolidTool and checks the command line, the
 * environment, the handling of failures and the meshes that come back. Many tests put a shell
 * script in the program's place: FakeKilnbox writes it, ScopedVariable points MOLVEX_KILNBOX at
 * its folder, and the script logs how it was called before it leaves a chosen result. Other tests
 * mesh boxes with the real programs. The usual order is a base name from GetExecuteName, input
 * files written under that name, then the run, after which no work file may be left in the data
 * folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidMesh.h"
#include "win/ChildProcess.h"

namespace {

using volume_fixtures::DataFolder;
using volume_fixtures::SolidPtr;
namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so a missing log shows up as a failed
// comparison.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // had_ tells an unset variable from an empty one, so the destructor can restore either
        // state.
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { had_ ? (void)setenv(name_, old_.c_str(), 1) : (void)unsetenv(name_); }

private:
    // Used again in the destructor, so the text must outlive the object; the string literals
    // passed in this file do.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Sets the programs' time limit while it lives.
class ScopedTimeLimit {
public:
    // Setting a limit returns the one before it, which the destructor puts back.
    explicit ScopedTimeLimit(double seconds)
        : old_(CDataProjectSolidTool::SetProgramTimeLimit(seconds)) {}
    ~ScopedTimeLimit() { CDataProjectSolidTool::SetProgramTimeLimit(old_); }

private:
    double old_;
};

// A Kilnbox folder holding a fake older program that records its argument tokens, working
// folder and the two variables, then does what `action` says (shell commands; $4 is the
// base name).
class FakeKilnbox {
public:
    FakeKilnbox(const std::string& folder, const std::string& action) : folder_(folder) {
        fs::create_directories(folder);
        const std::string program = folder + "/volumexV4.2.exe";
        // The tokens are logged one per line. In the shell, ${X-unset} gives "unset" only for a
        // variable that does not exist, so a blank one is logged as []. The action comes last,
        // which makes its exit status that of the program.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "printf '%s\\n' \"$@\" > '" << Log("args") << "'\n"
                               << "pwd > '" << Log("cwd") << "'\n"
                               << "printf '[%s][%s]' \"${Volumex_MESSAGES-unset}\" "
                                  "\"${Volumex_SRAC-unset}\" > '"
                               << Log("env") << "'\n"
                               << action << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string Log(const std::string& what) const { return folder_ + "/log." + what; }

private:
    std::string folder_;
};

// A noboite result of one right-handed tetrahedron over the four corner points, 8-byte
// fields.
void WriteOneTetrahedron(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](auto v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
    auto mark = [&](int fields) { put(int32_t(fields * 8)); };
    // One cell and four points without full records: the last element record has 4 fields and the
    // last point record 12. The marks that follow are 136, 32 and 96 bytes.
    const int64_t header[17] = {1, 4, 0, 0, 0, 0, 4, 0, 4, 0, 12, 0, 12, 0, 0, 0, 0};
    mark(17);
    for (int64_t h : header) put(h);
    mark(17);
    mark(4);
    // The declared type matters: put writes as many bytes as its argument has, and a plain int
    // would give 4-byte fields.
    for (int64_t n : {1, 2, 3, 4}) put(n);
    mark(4);
    mark(12);
    for (double c : {0., 0., 0., 1., 0., 0., 0., 1., 0., 0., 0., 1.}) put(c);
    mark(12);
}

TEST(ExecuteVolumex, StartsTheProgramWithItsTokensFolderAndBlankVariables) {
    DataFolder data;
    const std::string fixture = data.Path("fixture.noboiteb8");
    WriteOneTetrahedron(fixture);
    // The program leaves a result and fails its exit status: the result decides.
    FakeKilnbox fake(data.Path("kilnbox"),
                     "cp '" + fixture + "' \"$4.noboiteb8\"; : > \"$4.bb\"; exit 3");
    ScopedVariable kilnbox("MOLVEX_KILNBOX", data.Path("kilnbox"));
    ScopedVariable messages("Volumex_MESSAGES", "1");
    ScopedVariable srac("Volumex_SRAC", "yes");
    const CString base = CDataProjectSolidTool::GetExecuteName();
    // A leftover in another result format under the same base name. The run must still return the
    // tetrahedron that the script delivers.
    std::ofstream(base.ToUtf8() + ".tet.meshb") << "stale result";
    SolidPtr solid(CDataProjectSolidTool::ExecuteVolumex(base, 1.5));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_TetrahedralDataVector->size(), 1u);
    // The base name is the fourth token, where the scripts expect it as $4, and the 1.5 passed in
    // ends up in the last token with six decimals.
    EXPECT_EQ(
        ReadText(fake.Log("args")),
        "-M\n0\n-f\n" + base.ToUtf8() + "\n-v\n2\n-c\n1\n-E\n-t\n-b\n-IPb\n-Dcpropa=1.500000\n");
    // Drops the trailing separator. The logged folder likewise loses the newline that pwd adds,
    // and canonical resolves symbolic links on both sides.
    std::string folder = win::LibraryFolder();
    folder.pop_back();
    EXPECT_EQ(
        fs::canonical(ReadText(fake.Log("cwd")).substr(0, ReadText(fake.Log("cwd")).size() - 1)),
        fs::canonical(folder));
    // Both variables exist for the program but are empty; had they been removed, the log would
    // read [unset][unset].
    EXPECT_EQ(ReadText(fake.Log("env")), "[][]");
    // Blank for the program only.
    EXPECT_STREQ(std::getenv("Volumex_MESSAGES"), "1");
    // The work files and the claim are gone.
    for (const auto& e : fs::directory_iterator(data.Path()))
        EXPECT_TRUE(e.path().filename() == "kilnbox" || e.path().filename() == "fixture.noboiteb8")
            << e.path();
}

TEST(ExecuteVolumex, FailuresGiveNothingAndLeaveNoWorkFiles) {
    struct Case {
        const char* name;
        std::string action;
        double timeLimit;
    };
    // A result counts only together with its .bb marker. The unreadable case has both files but
    // empty, so it fails in the reader instead. With exec, sleep takes the place of the shell, so
    // the process that was started is itself the one that outlasts the limit.
    const Case cases[] = {
        {"no result", "exit 0", 0},
        {"a result without its marker", ": > \"$4.noboiteb8\"", 0},
        {"unreadable result", ": > \"$4.noboiteb8\"; : > \"$4.bb\"", 0},
        {"past the time limit", "exec sleep 30", 0.5},
    };
    for (const Case& c : cases) {
        DataFolder data;
        FakeKilnbox fake(data.Path("kilnbox"), c.action);
        ScopedVariable kilnbox("MOLVEX_KILNBOX", data.Path("kilnbox"));
        ScopedTimeLimit limit(c.timeLimit);
        const CString base = CDataProjectSolidTool::GetExecuteName();
        // Stands for an input file, which has to disappear after a failed run as well.
        std::ofstream(base.ToUtf8() + ".pointsb") << "input";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CDataProjectSolidTool::ExecuteVolumex(base, 1.0), nullptr) << c.name;
        CArray<PG3Cell_new> cells;
        CArray<Vec3f> points;
        // One point is put in first, so that an empty array afterwards proves it was cleared.
        points.Add(Vec3f());
        // The form that fills arrays gets a base name of its own, since the first run has already
        // used up the other.
        const CString again = CDataProjectSolidTool::GetExecuteName();
        EXPECT_FALSE(CDataProjectSolidTool::ExecuteVolumex(cells, points, again, 1.0)) << c.name;
        EXPECT_TRUE(points.IsEmpty()) << c.name;
        // Covers both runs. Waiting for the 30-second sleep even once would exceed the 20 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
        size_t left = 0;
        for (const auto& e : fs::directory_iterator(data.Path()))
            left += e.path().filename() != "kilnbox";
        EXPECT_EQ(left, 0u) << c.name;
    }
}

TEST(ExecuteVolumex, OneProgressStepBeforeTheStartAndOneAfter) {
    DataFolder data;
    const std::string fixture = data.Path("fixture.noboiteb8");
    WriteOneTetrahedron(fixture);
    struct Case {
        const char* name;
        std::string action;
        int boxes;  // the message after a result that cannot be read
    };
    const Case cases[] = {
        {"read", "cp '" + fixture + "' \"$4.noboiteb8\"; : > \"$4.bb\"", 0},
        {"unreadable", ": > \"$4.noboiteb8\"; : > \"$4.bb\"", 1},
        {"no result", "exit 1", 0},
    };
    for (const Case& c : cases) {
        FakeKilnbox fake(data.Path("kilnbox"), c.action);
        ScopedVariable kilnbox("MOLVEX_KILNBOX", data.Path("kilnbox"));
        // A new scope in each round starts the message counts from zero.
        HostViewScope host;
        SolidPtr solid(
            CDataProjectSolidTool::ExecuteVolumex(CDataProjectSolidTool::GetExecuteName(), 1.0));
        // The name has to be tested too, because a run without a result shows no message box
        // either.
        EXPECT_EQ(solid != nullptr, c.boxes == 0 && std::string(c.name) == "read") << c.name;
        // The two progress steps come in failed runs as well, so a progress display does not fall
        // behind.
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 2) << c.name;
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), c.boxes) << c.name;
    }
}

TEST(ExecuteVolumex, AMissingProgramFailsCleanly) {
    DataFolder data;
    // Names a folder that does not exist, so there is no program to start.
    ScopedVariable kilnbox("MOLVEX_KILNBOX", data.Path("nowhere"));
    const CString base = CDataProjectSolidTool::GetExecuteName();
    EXPECT_EQ(CDataProjectSolidTool::ExecuteVolumex_2012(base, 1.0, 1, false), nullptr);
    EXPECT_TRUE(fs::is_empty(data.Path()));
}

TEST(CheckFileOK, NeedsTheMarkerForNoboiteResults) {
    DataFolder data;
    const CString base = CString::FromUtf8(data.Path("b"));
    // Traces one base name through four states: a result alone is refused, result and marker are
    // accepted, the marker alone is refused, and a .tet.meshb file is accepted in place of the
    // noboite one. The marker is still there in that last step.
    std::ofstream(data.Path("b.noboite")) << "x";
    EXPECT_EQ(CDataProjectSolidTool::CheckFileOK(base), 0);
    std::ofstream(data.Path("b.bb")) << "x";
    EXPECT_EQ(CDataProjectSolidTool::CheckFileOK(base), 1);
    fs::remove(data.Path("b.noboite"));
    EXPECT_EQ(CDataProjectSolidTool::CheckFileOK(base), 0);
    std::ofstream(data.Path("b.tet.meshb")) << "x";
    EXPECT_EQ(CDataProjectSolidTool::CheckFileOK(base), 1);
}

// The cube [0, 2]^3 meshed through one of the real programs.
enum class Program { Older42, Older40, Current };

TEST(TetrahedralPrograms, EachFillsACubeKeepingItsPointsFirst) {
    for (Program program : {Program::Older42, Program::Older40, Program::Current}) {
        DataFolder data;
        auto cube = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(2, 2, 2));
        const CString base = CDataProjectSolidTool::GetExecuteName();
        SolidPtr solid;
        // The current program reads one mesh file, the older ones a pair of point and face files.
        // The two savers also report success differently: exactly 1 for the first, 0 or more for
        // the second.
        if (program == Program::Current) {
            ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile(cube.get(), base), 1);
            solid.reset(CDataProjectSolidTool::ExecuteVolumex_2012(base, 1.5, 1, false));
        } else if (program == Program::Older42) {
            ASSERT_GE(CDataProjectSolidTool::SavePointbAndFaceBFile(cube.get(), base), 0);
            solid.reset(CDataProjectSolidTool::ExecuteVolumex(base, 1.5));
        } else {
            ASSERT_GE(CDataProjectSolidTool::SavePointbAndFaceBFile(cube.get(), base), 0);
            CArray<PG3Cell_new> cells;
            CArray<Vec3f> points;
            ASSERT_TRUE(CDataProjectSolidTool::ExecuteVolumex(
                cells, points, base, 1.5, CDataProjectSolidTool::VolumexVersion::V40));
            // This form returns bare arrays, so a solid is put together by hand for the common
            // check. Points are appended in their order, which keeps the node indices valid
            // without renumbering.
            solid.reset(InitialSolidDataNew(1));
            for (int i = 0; i < points.GetSize(); ++i)
                solid->m_VertexDataVector->push_back(points[i]);
            for (int i = 0; i < cells.GetSize(); ++i) {
                CTetrahedralDataNew t;
                std::copy_n(cells[i].m_pNodeIndex, 4, t.m_NodeIndex);
                solid->m_TetrahedralDataVector->push_back(t);
            }
        }
        ASSERT_NE(solid, nullptr) << int(program);
        // The last argument is the volume to be filled, 2 * 2 * 2 = 8.
        volume_fixtures::ExpectValidTetMesh(cube.get(), solid.get(), 8.0);
        EXPECT_TRUE(fs::is_empty(data.Path())) << int(program);
    }
}

TEST(TetrahedralPrograms, RefuseMalformedInputs) {
    DataFolder data;
    auto cube = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    struct Case {
        const char* name;
        const char* file;  // the input file spoilt
        // A negative number means that the file keeps its length and a node number in it is
        // overwritten instead.
        long keep;         // bytes kept of it
    };
    const Case cases[] = {{"points cut short", ".pointsb", 20},
                          {"faces cut short", ".facesb", 40},
                          {"a node number out of range", ".facesb", -1}};
    for (const Case& c : cases) {
        // Each case writes new input files, because a run deletes its own even when it fails.
        const CString base = CDataProjectSolidTool::GetExecuteName();
        ASSERT_GE(CDataProjectSolidTool::SavePointbAndFaceBFile(cube.get(), base), 0);
        const std::string path = base.ToUtf8() + c.file;
        if (c.keep >= 0) {
            fs::resize_file(path, uintmax_t(c.keep));
        } else {
            // Opening for input and output keeps the contents; output alone would truncate the
            // file.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(8 + 4);
            // The box has 8 points, so 99 cannot be one of its node numbers.
            const int32_t outside = 99;
            f.write(reinterpret_cast<const char*>(&outside), sizeof outside);
        }
        EXPECT_EQ(CDataProjectSolidTool::ExecuteVolumex(base, 1.0), nullptr) << c.name;
        EXPECT_TRUE(fs::is_empty(data.Path())) << c.name;
    }
}

TEST(ExecuteVolumex_2012, BoundaryOnlyRunAddsNoPoint) {
    DataFolder data;
    auto cube = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 3));
    const CString base = CDataProjectSolidTool::GetExecuteName();
    ASSERT_EQ(CDataProjectSolidTool::SaveMeshBFile(cube.get(), base), 1);
    SolidPtr solid(CDataProjectSolidTool::ExecuteVolumex_2012(base, 1.0, 3, true));
    ASSERT_NE(solid, nullptr);
    // The box's 8 corners and nothing else: the mesh has to make do with the boundary points, and
    // it must still fill the volume of 1 * 1 * 3 = 3.
    EXPECT_EQ(solid->m_VertexDataVector->size(), 8u);
    volume_fixtures::ExpectValidTetMesh(cube.get(), solid.get(), 3.0);
}

}  // namespace
