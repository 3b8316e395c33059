// What the molvex program loads for a job: the loader's own account (LD_DEBUG=files) of every
// library mapped into the host's process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "HostTestFiles.h"

namespace fs = std::filesystem;

namespace {

// The file names (without folder) of the libraries the loader mapped while `molvex ARGS` ran,
// as it reports them on standard error.
std::set<std::string> LoadedLibraries(const host_test::Folder& folder, const std::string& args) {
    const fs::path err = folder.path / "loader.txt";
    const std::string command = "LD_DEBUG=files '" + std::string(MOLVEX_EXE) + "' " + args +
                                " >/dev/null 2>'" + err.string() + "'";
    (void)std::system(command.c_str());
    std::set<std::string> names;
    std::istringstream text(host_test::Slurp(err));
    for (std::string line; std::getline(text, line);) {
        const size_t at = line.find("file=");
        const size_t end = line.find(" [", at);
        if (at == std::string::npos || end == std::string::npos) continue;
        const std::string name = fs::path(line.substr(at + 5, end - at - 5)).filename().string();
        if (!name.empty()) names.insert(name);
    }
    return names;
}

bool IsCadLibrary(const std::string& name) { return name.rfind("libTK", 0) == 0; }

}  // namespace

// --version loads no module; the volume job its own module and no CAD library; every job at
// most one library of ours, its module: the layers' copies in the module would otherwise
// exist twice, with globals of their own.
TEST(HostModules, EachJobLoadsItsModuleAloneOfOurLibraries) {
    host_test::Folder folder("molvex-modules");
    const fs::path ours = fs::path(MOLVEX_EXE).parent_path().parent_path() / "lib";
    ASSERT_TRUE(fs::is_directory(ours)) << ours;
    const struct {
        const char* args;
        const char* module;  // null: none
        bool cad;            // CAD libraries may be loaded
    } cases[] = {
        {"--version", nullptr, false},
        {"volume --no-such-option", "libmolvex-volume.so", false},
        {"volume", "libmolvex-volume.so", false},
        {"--help", "libmolvex-jobs.so", true},
        {"surface --no-such-option", "libmolvex-jobs.so", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::set<std::string> loaded = LoadedLibraries(folder, c.args);
        // The loader spoke: the C library is always among them.
        ASSERT_TRUE(std::any_of(loaded.begin(), loaded.end(),
                                [](const std::string& n) { return n.rfind("libc.so", 0) == 0; }));
        std::set<std::string> fromOurs;
        for (const std::string& name : loaded) {
            if (fs::exists(ours / name)) fromOurs.insert(name);
            EXPECT_TRUE(c.cad || !IsCadLibrary(name)) << name;
        }
        const std::set<std::string> expected =
            c.module ? std::set<std::string>{c.module} : std::set<std::string>{};
        EXPECT_EQ(fromOurs, expected);
    }
}
