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
#include <vector>

#include "HostTestFiles.h"

namespace fs = std::filesystem;

namespace {

// The file names (without folder) of the libraries the loader mapped into the molvex process
// while `molvex ARGS` ran, as it reports them on standard error. The helper programs the job
// starts report theirs too: only the lines of the first process to speak, the host, count.
std::set<std::string> LoadedLibraries(const host_test::Folder& folder, const std::string& args,
                                      int* status = nullptr) {
    const fs::path err = folder.path / "loader.txt";
    const std::string command = "LD_DEBUG=files '" + std::string(MOLVEX_EXE) + "' " + args +
                                " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::set<std::string> names;
    std::istringstream text(host_test::Slurp(err));
    std::string host;
    for (std::string line; std::getline(text, line);) {
        const size_t colon = line.find(':');
        const size_t at = line.find("file=");
        const size_t end = line.find(" [", at);
        if (colon == std::string::npos || at == std::string::npos || end == std::string::npos)
            continue;
        const std::string pid = line.substr(0, colon);
        if (host.empty()) host = pid;
        if (pid != host) continue;
        const std::string name = fs::path(line.substr(at + 5, end - at - 5)).filename().string();
        if (!name.empty()) names.insert(name);
    }
    return names;
}

bool IsCadLibrary(const std::string& name) { return name.rfind("libTK", 0) == 0; }

// The first of the loaded libraries whose name starts with one of `prefixes`; empty if none.
std::string FirstLoaded(const std::set<std::string>& loaded,
                        const std::vector<std::string>& prefixes) {
    for (const std::string& name : loaded) {
        for (const std::string& prefix : prefixes) {
            if (name.rfind(prefix, 0) == 0) return name;
        }
    }
    return {};
}

// Off-screen drawing, with the compiler and libraries OSMesa brings: the drawing job's alone.
const std::vector<std::string> kDrawingLibraries = {"libOSMesa.", "libLLVM", "libpng"};
// What the surface job does not call either: Open CASCADE's exchange formats (the CAD reader
// helper reads the file in its own process) and feature splitting.
const std::vector<std::string> kNotForSurfaces = {"libTKSTEP", "libTKIGES.", "libTKXSBase.",
                                                  "libTKFeat."};

}  // namespace

// --version loads no module; each job its own module and no library of ours beside it (the
// layers' copies in the module would otherwise exist twice, with globals of their own); the
// volume job no CAD library; only the drawing job off-screen drawing.
TEST(HostModules, EachJobLoadsItsModuleAloneOfOurLibraries) {
    host_test::Folder folder("molvex-modules");
    const fs::path ours = fs::path(MOLVEX_EXE).parent_path().parent_path() / "lib";
    ASSERT_TRUE(fs::is_directory(ours)) << ours;
    const struct {
        const char* args;
        const char* module;  // null: none
        bool cad;            // CAD libraries may be loaded
        bool drawing;        // off-screen drawing is loaded (else it must not be)
    } cases[] = {
        {"--version", nullptr, false, false},
        {"volume --no-such-option", "libmolvex-volume.so", false, false},
        {"volume", "libmolvex-volume.so", false, false},
        {"--help", "libmolvex-jobs.so", true, false},
        {"lines --no-such-option", "libmolvex-jobs.so", true, false},
        {"runner --no-such-option", "libmolvex-jobs.so", true, false},
        {"surface --no-such-option", "libmolvex-surface.so", true, false},
        {"draw --no-such-option", "libmolvex-draw.so", true, true},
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
        EXPECT_EQ(!FirstLoaded(loaded, kDrawingLibraries).empty(), c.drawing);
    }
}

// A whole surface run, the CAD file read and its body meshed and written, maps none of the
// libraries the job does not call into the host's process, neither when the module is loaded
// nor later.
TEST(HostModules, TheSurfaceJobLoadsNoLibraryItDoesNotCall) {
    host_test::Folder folder("molvex-modules");
    const fs::path out = folder.path / "out";
    int status = -1;
    const std::set<std::string> loaded = LoadedLibraries(
        folder,
        "surface '" + std::string(MOLVEX_SOURCE_DIR) + "/examples/runner_part.step' -o '" +
            out.string() + "'",
        &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(out / "runner_part_1.mesh"));
    EXPECT_TRUE(loaded.count("libmolvex-surface.so"));
    // The meshing's own toolkits are there.
    EXPECT_TRUE(loaded.count("libTKBRep.so.7"));
    EXPECT_EQ(FirstLoaded(loaded, kDrawingLibraries), "");
    // A sanitized build's module links the toolkits too: AddressSanitizer's registration of
    // every global of a source file keeps the code that calls them (apps/molvex/CMakeLists.txt).
    if (FirstLoaded(loaded, {"libasan."}).empty()) {
        EXPECT_EQ(FirstLoaded(loaded, kNotForSurfaces), "");
    }
}
