// `molvex lines` end to end: a BEA file written by the engine is listed by the host binary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, which holds its BEA inputs and the captured output of
// the host, so nothing carries over from one test to the next.
class LinesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "molvex-lines-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The exit status of the host run on `args`; its standard output lands in `out`, its
    // standard error in `err`.
    int Run(const std::string& args) {
        const fs::path file = folder / "out.txt", errors = folder / "err.txt";
        // `args` goes to the shell as it stands, which lets a test pass no argument or several; a
        // path must therefore come already quoted.
        const std::string command = std::string("'") + MOLVEX_EXE + "' lines " + args + " >'" +
                                    file.string() + "' 2>'" + errors.string() + "'";
        const int raw = std::system(command.c_str());
        out = ReadFile(file);
        err = ReadFile(errors);
        // std::system returns a wait status, not the exit code, so it has to be unpacked; -1
        // stands for a command that did not exit normally and matches no expected status.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string ReadFile(const fs::path& path) {
        // Binary mode and stream buffer iterators keep every byte, whitespace included. A file
        // that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Quoted(const std::string& name) const {
        return "'" + (folder / name).string() + "'";
    }

    fs::path folder;
    // Overwritten by each Run, so they describe the latest one only.
    std::string out, err;
};

TEST_F(LinesCommand, ListsTheLinesOfABeaFile) {
    {
        IGES_GUI gui;
        gui.BuildStraightLine(0, 0, 0, 100, 0, 0, 5, 5, 5, 5, 5, 5, 2.0, false, 0, 0.0, false, 0, 0,
                              0, Vec3f(), 0, CString(), ChannelDraftPara());
        gui.BuildStraightLine(0, 50, 0, 0, 50, 40, 4, 2, 0, 4, 2, 0, 1.0, true, 8, 0.0, false, 3, 0,
                              0, Vec3f(), 0, CString(), ChannelDraftPara());
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8((folder / "two.bea").string()));
    }
    ASSERT_EQ(Run("'" + (folder / "two.bea").string() + "'"), 0);
    EXPECT_NE(out.find("2 volume lines"), std::string::npos) << out;
    EXPECT_NE(out.find("0 runner straight profile 0 (circle) cooler 0 start 0 0 0 end 100 0 0 "
                       "divide 5\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("1 heater straight profile 8 (bubbler) cooler 1 start 0 50 0 end 0 50 40 "
                       "divide 1\n"),
              std::string::npos)
        << out;
}

TEST_F(LinesCommand, RefusesMissingAndMalformedFilesInOneLineSayingWhere) {
    // A parabola whose first parameter is not a number: Open CASCADE would loop on it.
    {
        IGES_GUI gui;
        // The patch offset below and the expected "curve entry 1 of 1" hold only if the parabola
        // is the file's sole curve.
        gui.ClearVolumeLinesData(false);
        gui.BuildParabola(0, 0, 90, 5, 0, 90, 5, 10, 90, 5, -10, 90, 1, 1, 1, 1, 1, 1, 0.0, false,
                          3, 7.5, false, 0, 0, 0, Vec3f(), 0, CString());
        gui.SaveBEA_ForVolumeLines(CString::FromUtf8((folder / "parabola.bea").string()));
        gui.ClearVolumeLinesData(false);
    }
    std::string bytes = ReadFile(folder / "parabola.bea");
    // Edge count, kind, frame (12 doubles) and focal length come before the first parameter.
    const size_t first = bytes.find("[EOF]\n") + 6 + 8 + 13 * 8;
    const double nan = std::nan("");
    // Eight bytes replace eight, so the file keeps its length and only this one number changes.
    bytes.replace(first, sizeof nan, reinterpret_cast<const char*>(&nan), sizeof nan);
    // The unnamed stream closes at the end of its statement, so the file is complete before the
    // host reads it.
    std::ofstream(folder / "nan.bea", std::ios::binary) << bytes;
    fs::create_directory(folder / "x.bea");
    // Announces 2 elements and 4 nodes but stops after one element line, the file's third.
    std::ofstream(folder / "cut.bea") << "[RUNNER_LINES]\n2  4\n0 1 1.0 1.0 0 0 1\n";
    std::ofstream(folder / "noeof.bea") << "[RUNNER_LINES]\n0  0\n[COOLER_LINES]\n0  0\nxx\n";
    // Only two bytes follow the "[EOF]" line, too few for an edge count.
    std::ofstream(folder / "bad.bea") << "[RUNNER_LINES]\n0  0\n[COOLER_LINES]\n0  0\n[EOF]\nxx";

    struct Case {
        const char* file;
        // What the host prints between the path and the newline.
        const char* reason;
    };
    const Case cases[] = {
        {"nan.bea",
         "the binary block after line 10: curve entry 1 of 1 (byte 184): a number that is not "
         "finite"},
        {"x.bea", "a folder, not a file"},
        {"none.bea", "cannot open the file"},
        {"cut.bea",
         "the [RUNNER_LINES] section ends at line 3, short of its 2 element and 4 node lines"},
        {"noeof.bea", "line 5: no \"[EOF]\" line after the beam sections"},
        {"bad.bea", "the binary block after line 5: no edge count that fits the block"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Run(Quoted(c.file)), 1);
        // Comparing the whole text also proves that nothing but this one line was printed.
        EXPECT_EQ(err, "molvex lines: " + (folder / c.file).string() + ": " + c.reason + "\n");
        EXPECT_EQ(out, "");
    }
}

TEST_F(LinesCommand, RefusesWrongArguments) {
    EXPECT_EQ(Run(""), 2);
    // Neither file exists, yet the status is 2 and not the 1 of an unreadable file: the argument
    // count is judged first.
    EXPECT_EQ(Run("a.bea b.bea"), 2);
}

}  // namespace
