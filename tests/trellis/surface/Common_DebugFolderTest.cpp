/*
 * Checks an object that switches the working directory for the length of its scope, and the file
 * helpers of CFileR. Constructed with a folder and true, CMeshDebug creates the folder if needed,
 * enters it and goes back when it is destroyed; IsChanged tells whether the switch took place. The
 * working directory belongs to the whole process, so the tests that try to switch remember it
 * first and compare it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../volume/VolumeFixtures.h"
#include "trellis/FileR.h"
#include "trellis/MeshDebug.h"

namespace {

namespace fs = std::filesystem;
using volume_fixtures::DataFolder;

// Asks the standard library and not CMeshDebug, so the class is not judged by its own answer.
std::string Cwd() { return fs::current_path().string(); }

TEST(CMeshDebug, DefaultFolderLiesUnderTheDataFolder) {
    DataFolder data;
    EXPECT_EQ(CMeshDebug::DefaultFolder(), CString::FromUtf8(data.Path()) + L"\\Molvex\\MeshDebug");
    const std::string before = Cwd();
    {
        CMeshDebug debug(CMeshDebug::DefaultFolder(), true);
        EXPECT_TRUE(debug.IsChanged());
        EXPECT_EQ(Cwd(), data.Path("Molvex/MeshDebug"));
        // A relative path, so it is found only if the switch has really happened and the subfolder
        // was made inside the new folder.
        EXPECT_TRUE(fs::is_directory("t"));
        struct stat st {};
        ASSERT_EQ(stat(data.Path("Molvex/MeshDebug").c_str(), &st), 0);
        // The mask removes the file type bits from st_mode; what remains must give access to the
        // owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(Cwd(), before);
}

TEST(CMeshDebug, WithoutTheDataFolderThereIsNone) {
    DataFolder data;
    unsetenv("MOLVEX_DATA");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied before the variables are removed, since the pointers from getenv need not stay valid
    // after that. Later the pointers serve only to tell whether a variable was set.
    const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    const std::string before = Cwd();
    {
        CMeshDebug debug(CMeshDebug::DefaultFolder(), true);
        EXPECT_FALSE(debug.IsChanged());
        EXPECT_EQ(Cwd(), before);
    }
    if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

TEST(CMeshDebug, RestoresTheDirectoryOnEveryWayOut) {
    DataFolder data;
    const std::string before = Cwd();
    const CString folder = CString::FromUtf8(data.Path("debug"));
    // Not switching changes nothing.
    { CMeshDebug idle(folder, false); }
    EXPECT_EQ(Cwd(), before);
    EXPECT_FALSE(fs::exists(data.Path("debug")));
    // An exception leaving the scope still switches back.
    try {
        CMeshDebug debug(folder, true);
        EXPECT_EQ(Cwd(), data.Path("debug"));
        // Unwinding destroys debug before the handler is entered, so its destructor is what
        // restores the directory.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Cwd(), before);
    // Nested objects restore in reverse order.
    {
        // Each object returns to the directory it found: inner goes back to debug, and outer to
        // the starting folder.
        CMeshDebug outer(folder, true);
        {
            CMeshDebug inner(CString::FromUtf8(data.Path("other")), true);
            EXPECT_EQ(Cwd(), data.Path("other"));
        }
        EXPECT_EQ(Cwd(), data.Path("debug"));
    }
    EXPECT_EQ(Cwd(), before);
}

TEST(CMeshDebug, TheFolderAlreadyCurrentIsLeftAlone) {
    const CString here = CMeshDebug::GetCurDirectory();
    ASSERT_FALSE(here.IsEmpty());
    CMeshDebug debug(here, true);
    EXPECT_FALSE(debug.IsChanged());
    // With no switch to make, the subfolder is not created either.
    EXPECT_FALSE(fs::exists(Cwd() + "/t"));
}

TEST(CMeshDebug, RefusesAFolderOthersMayWrite) {
    DataFolder data;
    const std::string shared = data.Path("shared");
    fs::create_directory(shared);
    // Set in a separate step because the process umask may strip bits from a folder at its
    // creation.
    fs::permissions(shared, fs::perms::all);
    const std::string before = Cwd();
    {
        CMeshDebug debug(CString::FromUtf8(shared), true);
        EXPECT_FALSE(debug.IsChanged());
        EXPECT_FALSE(debug.Perform());
        EXPECT_EQ(Cwd(), before);
    }
    EXPECT_FALSE(fs::exists(shared + "/t"));
    EXPECT_EQ(Cwd(), before);
}

TEST(CMeshDebug, NeverSwitchesInsideAParallelRegion) {
    DataFolder data;
    const std::string before = Cwd();
    // Starts as true, so the false expected below can only come from the assignment inside the
    // region.
    bool changed = true;
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        {
            // One thread runs this while the team has two; a switch here would change the
            // directory under the other thread as well.
            CMeshDebug debug(CString::FromUtf8(data.Path("debug")), true);
            changed = debug.IsChanged();
        }
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(Cwd(), before);
}

TEST(CFileR, ExistenceSizeCopyDeleteAndFolders) {
    DataFolder data;
    const CString root = CString::FromUtf8(data.Path());
    const CString file = root + L"\\a.txt";
    // The temporary stream closes at the end of the statement, so all 5 bytes are in the file
    // before its size is asked.
    std::ofstream(data.Path("a.txt")) << "12345";
    EXPECT_TRUE(CFileR::IsFileExist(file));
    EXPECT_TRUE(CFileR::IsFileExist(root));  // a folder counts
    EXPECT_TRUE(CFileR::IsDirectoryExist(root));
    EXPECT_FALSE(CFileR::IsDirectoryExist(file));
    EXPECT_EQ(CFileR::GetFileSize(file), 5u);
    // A missing file reports 0, the same as an empty one.
    EXPECT_EQ(CFileR::GetFileSize(root + L"\\missing"), 0u);

    EXPECT_FALSE(CFileR::CopyFileW(root + L"\\missing", root + L"\\b.txt", 0));
    EXPECT_TRUE(CFileR::CopyFileW(file, root + L"\\b.txt", 1));
    // With 1 as the last argument an existing target makes the copy fail; the line before created
    // that target.
    EXPECT_FALSE(CFileR::CopyFileW(file, root + L"\\b.txt", 1));  // target exists
    EXPECT_EQ(CFileR::GetFileSize(root + L"\\b.txt"), 5u);

    EXPECT_TRUE(CFileR::DeleteFileW(root + L"\\b.txt", 0));
    EXPECT_TRUE(CFileR::DeleteFileW(file, 1));
    EXPECT_FALSE(CFileR::DeleteFileW(file, 1));  // gone: nothing to delete, nothing thrown

    // The last argument decides about missing parents: with 0 the call fails because x and x\y do
    // not exist, with 1 it creates the whole chain.
    EXPECT_FALSE(CFileR::CreateDirectoryW(root + L"\\x\\y\\z", 0));
    EXPECT_TRUE(CFileR::CreateDirectoryW(root + L"\\x\\y\\z", 1));
    EXPECT_TRUE(fs::is_directory(data.Path("x/y/z")));
}

}  // namespace
