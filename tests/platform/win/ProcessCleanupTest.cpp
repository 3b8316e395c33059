// Private temporary folders and the interrupt cleanup: folders named after their process,
// stale ones removed only when their process is gone, and a process stopped by SIGTERM
// ending its child and removing its folders before it ends by the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "win/ChildProcess.h"
#include "win/ProcessCleanup.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own that stands as $TMPDIR while the test runs.
class ProcessCleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cleanup-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        const char* old = std::getenv("TMPDIR");
        if (old) saved = old;
        hadTmpdir = old != nullptr;
        ::setenv("TMPDIR", base.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpdir)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base, ec);
    }
    // A private folder of that name holding a file and a read-only sub-folder with a file.
    fs::path Folder(const std::string& name, fs::perms mode = fs::perms::owner_all) {
        const fs::path folder = base / name;
        fs::create_directories(folder / "MolvexMVTemp");
        std::ofstream(folder / "MolvexMVTemp" / "temp.step") << "copy";
        fs::permissions(folder / "MolvexMVTemp", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(folder, mode);
        return folder;
    }

    fs::path base;
    std::string saved;
    bool hadTmpdir = false;
};

// The id of a process that has ended.
pid_t EndedProcess() {
    win::ChildRequest request;
    request.program = "/bin/true";
    win::ChildProcess child(request);
    const pid_t pid = child.id();
    child.finish();
    return pid;
}

// True when the process is gone or only waits to be reaped (a killed orphan of a reaper
// that has not come by yet).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST_F(ProcessCleanupTest, AFolderIsNamedAfterItsProcessAndPrivate) {
    const std::string folder = win::MakePrivateTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::regex_match(
        folder,
        std::regex(base.string() + "/molvex-" + std::to_string(::getpid()) + "-[A-Za-z0-9]{6}")))
        << folder;
    EXPECT_TRUE(win::IsOwnPrivateFolder(folder));
    EXPECT_TRUE(win::RemoveFolderTree(folder));
    EXPECT_FALSE(fs::exists(folder));
}

// Only this user's private folders of processes that are gone: never a running process's,
// one others may enter, a link (nor what it points at), or a name of another kind.
TEST_F(ProcessCleanupTest, StaleFoldersGoOnlyWhenTheirProcessHasEnded) {
    const std::string dead = std::to_string(EndedProcess());
    const std::string live = std::to_string(::getppid());
    const fs::path gone = Folder("molvex-" + dead + "-aB3dE9");
    const fs::path running = Folder("molvex-" + live + "-aB3dE9");
    const fs::path own = Folder("molvex-" + std::to_string(::getpid()) + "-aB3dE9");
    const fs::path open =
        Folder("molvex-" + dead + "-open00",
               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path target = Folder("target");
    fs::create_directory_symlink(target, base / ("molvex-" + dead + "-link00"));
    const fs::path other = Folder("molvex-volume-aB3dE9");
    const fs::path longer = Folder("molvex-" + dead + "-aB3dE9x");

    EXPECT_EQ(win::RemoveStaleTemporaryFolders(), 1);
    EXPECT_FALSE(fs::exists(gone));
    for (const fs::path& kept : {running, own, open, other, longer})
        EXPECT_TRUE(fs::exists(kept / "MolvexMVTemp" / "temp.step")) << kept;
    EXPECT_TRUE(fs::is_symlink(base / ("molvex-" + dead + "-link00")));
    EXPECT_TRUE(fs::exists(target / "MolvexMVTemp" / "temp.step"));
}

// The same in a job's output folder, by the output set's prefix: a folder of another prefix
// (a temporary folder's name) stays.
TEST_F(ProcessCleanupTest, StaleOutputFoldersGoByTheirPrefix) {
    const std::string dead = std::to_string(EndedProcess());
    const std::string live = std::to_string(::getppid());
    const fs::path gone = Folder(".molvex-output-" + dead + "-aB3dE9");
    const fs::path running = Folder(".molvex-output-" + live + "-aB3dE9");
    const fs::path temporary = Folder("molvex-" + dead + "-aB3dE9");
    const fs::path unnumbered = Folder(".molvex-output-aB3dE9");
    EXPECT_EQ(win::RemoveStalePrivateFolders(base.string(), ".molvex-output"), 1);
    EXPECT_FALSE(fs::exists(gone));
    for (const fs::path& kept : {running, temporary, unnumbered})
        EXPECT_TRUE(fs::exists(kept / "MolvexMVTemp" / "temp.step")) << kept;
}

// The process made a private folder and started a child; SIGTERM ends it by that signal,
// after the child was ended and the folder removed.
TEST_F(ProcessCleanupTest, SigtermEndsTheChildAndRemovesTheFoldersFirst) {
    // Forked without a new start, so that the child knows the test's folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path record = base / "child.pid";
    fs::create_directory(base / "work");
    const std::string work = (base / "work").string();
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", work.c_str(), 1);
            if (!win::InstallInterruptCleanup()) std::_Exit(3);
            const std::string folder = win::MakePrivateTemporaryFolder();
            std::ofstream(folder + "/temp.step") << "copy";
            // The child must not hold the death test's pipe, whose end the test waits for.
            for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
                const int fd = std::stoi(entry.path().filename().string());
                if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            win::ChildRequest request;
            request.program = "/bin/sleep";
            request.arguments = {"60"};
            win::ChildProcess child(request);
            std::ofstream(record) << child.id();
            ::kill(::getpid(), SIGTERM);
            // The cleanup ends the process while this waits, or at the exit that follows.
            child.finish();
            std::exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(fs::is_empty(base / "work"));
    pid_t child = 0;
    std::ifstream(record) >> child;
    ASSERT_GT(child, 0);
    for (int wait = 0; wait < 200 && !Ended(child); ++wait) ::usleep(10000);
    EXPECT_TRUE(Ended(child));
}

// Private folders made beside a result go with the others; one that its owner took back
// (it holds files being moved into place) stays for its owner.
TEST_F(ProcessCleanupTest, SigtermRemovesFoldersMadeElsewhereButNotForgottenOnes) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path out = base / "out";
    fs::create_directory(out);
    const fs::path record = base / "kept.name";
    EXPECT_EXIT(
        {
            if (!win::InstallInterruptCleanup()) std::_Exit(3);
            const std::string gone = win::MakePrivateFolderIn(out.string(), ".molvex-output");
            const std::string kept = win::MakePrivateFolderIn(out.string(), ".molvex-output");
            if (gone.empty() || kept.empty()) std::_Exit(5);
            std::ofstream(gone + "/part.mesh") << "staged";
            std::ofstream(kept + "/previous.mesh") << "kept aside";
            win::ForgetPrivateFolder(kept);
            std::ofstream(record) << fs::path(kept).filename().string();
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    GTEST_FLAG_SET(death_test_style, style);
    std::string kept;
    std::ifstream(record) >> kept;
    ASSERT_FALSE(kept.empty());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{kept});
    EXPECT_TRUE(fs::exists(out / kept / "previous.mesh"));
}

}  // namespace
