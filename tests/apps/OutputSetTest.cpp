// COutputSet: the files of one run reach the output folder all together or not at all.
#include <gtest/gtest.h>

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

}  // namespace
