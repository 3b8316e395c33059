// COutputSet: the files of one run reach the output folder all together or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "HostTestFiles.h"
#include "OutputSet.h"

namespace {

namespace fs = std::filesystem;

using host_test::Slurp;
using host_test::Snapshot;

// A temporary folder of this file's tests.
struct Folder : host_test::Folder {
    Folder() : host_test::Folder("molvex-outputset") {}
};

// Stages `name` with `text` in it.
void Write(COutputSet& set, const std::string& name, const std::string& text) {
    std::string error;
    const std::string path = set.Stage(name, &error);
    ASSERT_FALSE(path.empty()) << error;
    std::ofstream(path) << text;
}

TEST(OutputSet, ACommitPlacesEveryFileAndReplacesEarlierOnes) {
    Folder folder;
    std::ofstream(folder.path / "a.txt") << "earlier a";
    {
        COutputSet set(folder.path.string());
        Write(set, "a.txt", "new a");
        Write(set, "b.txt", "new b");
        // Nothing shows before the commit.
        EXPECT_EQ(Slurp(folder.path / "a.txt"), "earlier a");
        EXPECT_FALSE(fs::exists(folder.path / "b.txt"));
        std::string error;
        ASSERT_TRUE(set.Commit(&error)) << error;
    }
    EXPECT_EQ(Snapshot(folder.path),
              (std::map<std::string, std::string>{{"a.txt", "new a"}, {"b.txt", "new b"}}));
}

TEST(OutputSet, AFailureAnywhereLeavesTheFolderAsItWas) {
    // The file that cannot be placed comes first, in the middle or last: every file placed
    // before it is taken back and every file it replaced restored.
    for (const char* blocked : {"a.txt", "b.txt", "c.txt"}) {
        SCOPED_TRACE(blocked);
        Folder folder;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            if (std::string(name) == blocked) {
                fs::create_directory(folder.path / name);
                std::ofstream(folder.path / name / "inside") << "kept";
            } else {
                std::ofstream(folder.path / name) << "earlier " << name;
            }
        }
        const auto before = Snapshot(folder.path);
        {
            COutputSet set(folder.path.string());
            EXPECT_NE(set.Blocked(blocked), "");
            EXPECT_EQ(set.Blocked("a-new-name.txt"), "");
            for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(set, name, "new");
            std::string error;
            EXPECT_FALSE(set.Commit(&error));
            EXPECT_EQ(error, "cannot write " + (folder.path / blocked).string() +
                                 ": a folder of that name is in the way");
        }
        EXPECT_EQ(Snapshot(folder.path), before);
    }
}

TEST(OutputSet, ASetAbandonedBeforeItsCommitLeavesNothing) {
    Folder folder;
    {
        COutputSet set(folder.path.string());
        Write(set, "a.txt", "new a");
    }
    {
        COutputSet empty(folder.path.string());
        std::string error;
        EXPECT_TRUE(empty.Commit(&error));
    }
    EXPECT_TRUE(fs::is_empty(folder.path));
}

// A folder Open made goes again when the run wrote nothing into it; one that was there, or
// one that received the set, stays.
TEST(OutputSet, AFolderOpenMadeGoesWhenNothingWasWritten) {
    Folder folder;
    const fs::path made = folder.path / "new" / "deeper";
    {
        COutputSet set(made.string());
        ASSERT_TRUE(set.Open());
        EXPECT_TRUE(fs::is_directory(made));
        Write(set, "a.txt", "never placed");
    }
    EXPECT_TRUE(fs::is_empty(folder.path));
    {
        COutputSet set(folder.path.string());
        ASSERT_TRUE(set.Open());
    }
    EXPECT_TRUE(fs::is_directory(folder.path));
    {
        COutputSet set(made.string());
        ASSERT_TRUE(set.Open());
        Write(set, "a.txt", "placed");
        std::string error;
        ASSERT_TRUE(set.Commit(&error)) << error;
    }
    EXPECT_EQ(Slurp(made / "a.txt"), "placed");
    // A file where the folder should be: nothing is made.
    std::ofstream(folder.path / "file") << "a file";
    COutputSet blocked((folder.path / "file" / "below").string());
    EXPECT_FALSE(blocked.Open());
}

// A run killed outright left its private folder in DIR; the next run's Open removes it once
// its process has ended, and never a running one's.
TEST(OutputSet, OpenRemovesTheFoldersOfRunsThatWereKilled) {
    Folder folder;
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const fs::path dead = folder.path / (".molvex-output-" + std::to_string(child) + "-aB3dE9");
    const fs::path live =
        folder.path / (".molvex-output-" + std::to_string(::getppid()) + "-aB3dE9");
    for (const fs::path& left : {dead, live}) {
        fs::create_directory(left);
        fs::permissions(left, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(left / "part.pg3") << "half written";
    }
    COutputSet set(folder.path.string());
    ASSERT_TRUE(set.Open());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live / "part.pg3"));
    // The set's own private folder carries its process id, so that the same can be done to it.
    std::string error;
    const std::string staged = set.Stage("a.txt", &error);
    EXPECT_NE(fs::path(staged).parent_path().filename().string().find(
                  ".molvex-output-" + std::to_string(::getpid()) + "-"),
              std::string::npos)
        << staged;
}

TEST(OutputSet, ADeviceOrFifoInTheWayBlocksTheFile) {
    Folder folder;
    ASSERT_EQ(::mkfifo((folder.path / "part.pg3").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", folder.path / "part.mesh");
    COutputSet set(folder.path.string());
    EXPECT_EQ(set.Blocked("part.pg3"), "a FIFO of that name is in the way");
    EXPECT_EQ(set.Blocked("part.mesh"), "a link to a device is in the way");
    Write(set, "part.pg3", "new");
    std::string error;
    EXPECT_FALSE(set.Commit(&error));
    EXPECT_TRUE(fs::is_fifo(folder.path / "part.pg3"));
}

}  // namespace
