// `molvex lines` end to end: a BEA file written by the engine is listed by the host binary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "geoweave/IGES_GUI.h"

namespace {

namespace fs = std::filesystem;

class LinesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "molvex-lines-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The exit status of the host run on `args`; its standard output lands in `out`.
    int Run(const std::string& args) {
        const fs::path file = folder / "out.txt";
        const std::string command = std::string("'") + MOLVEX_EXE + "' lines " + args + " >'" +
                                    file.string() + "' 2>/dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(file);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path folder;
    std::string out;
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

TEST_F(LinesCommand, RefusesMissingAndMalformedFilesAndWrongArguments) {
    std::ofstream(folder / "bad.bea") << "[RUNNER_LINES]\n0  0\n[COOLER_LINES]\n0  0\n[EOF]\nxx";
    EXPECT_EQ(Run("'" + (folder / "bad.bea").string() + "'"), 1);
    EXPECT_EQ(Run("'" + (folder / "none.bea").string() + "'"), 1);
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("a.bea b.bea"), 2);
}

}  // namespace
