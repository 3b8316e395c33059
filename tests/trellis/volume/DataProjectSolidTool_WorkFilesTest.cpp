/*
 * Checks how the two work-file tools hand out base names in a data folder and how they clean up
 * after themselves. The tests that need a folder create a DataFolder first, and the names they
 * then get lie inside it. The shared state is the folder on disk: a claimed base shows up there as
 * a file with the bare name, so the order of claims, touched files and deletions decides which
 * base comes next. Outcomes are read from the returned names or from a sorted listing of the
 * folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VolumeFixtures.h"
#include "trellis/DataProjectGristTool.h"
#include "trellis/DataProjectSolidTool.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is written out before the
// next call looks at the folder.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Directory iteration has no defined order, so the names are sorted; expected lists must be in
// byte order, with "solidmesh.pointsb" before "solidmesh99.meshb".
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GetExecuteName, ClaimsTheFirstFreeSolidmeshBase) {
    DataFolder data;
    const CString folder = CString::FromUtf8(data.Path() + "/");
    EXPECT_EQ(CDataProjectSolidTool::GetExecuteName(), folder + L"solidmesh");
    // The claim holds the base; a file of the base takes it too.
    EXPECT_EQ(CDataProjectSolidTool::GetExecuteName(), folder + L"solidmesh0");
    // No bare "solidmesh1" exists here, just a file with an extension, yet that is enough to make
    // the search skip from 0 to 2.
    Touch(data.Path("solidmesh1.noboiteb8"));
    EXPECT_EQ(CDataProjectSolidTool::GetExecuteName(), folder + L"solidmesh2");
    // Releasing a base gives its name back.
    CDataProjectSolidTool::DeleteusedFile(folder + L"solidmesh");
    // Bases 0 to 2 are still taken, so this also shows that the search starts again from the bare
    // name and does not continue after the last number.
    EXPECT_EQ(CDataProjectSolidTool::GetExecuteName(), folder + L"solidmesh");
}

TEST(GetExecuteName, AStaleQFileBlocksTheBareBase) {
    DataFolder data;
    Touch(data.Path("solidmeshQ.noboite"));
    // False means the base is refused; the full search below then moves on to the first numbered
    // base.
    EXPECT_FALSE(
        CDataProjectSolidTool::GetSaveFileName_Sub(CString::FromUtf8(data.Path("solidmesh"))));
    EXPECT_EQ(CDataProjectSolidTool::GetExecuteName(), CString::FromUtf8(data.Path("solidmesh0")));
}

TEST(GetExecuteName, ConcurrentCallersNeverShareABase) {
    DataFolder data;
    constexpr int kThreads = 6, kEach = 10;
    std::vector<std::vector<CString>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&names, t] {
            // The outer vector is sized before the threads start and a thread appends to its own
            // element, so the test needs no lock and the tool alone is contended.
            for (int i = 0; i < kEach; ++i)
                names[t].push_back(CDataProjectSolidTool::GetExecuteName());
        });
    for (std::thread& t : threads) t.join();
    std::set<CString> distinct;
    for (const auto& list : names)
        for (const CString& name : list) {
            // One empty name would still count as a distinct entry, so the size check alone would
            // miss a single failed claim.
            EXPECT_FALSE(name.IsEmpty());
            distinct.insert(name);
        }
    EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

TEST(DeleteusedFile, RemovesTheBaseAndItsQFilesOnly) {
    DataFolder data;
    // The first four names belong to base solidmesh3; solidmesh31 and solidmesh3x merely start
    // with the same letters and would be lost to a plain prefix match.
    for (const char* name :
         {"solidmesh3", "solidmesh3.meshb", "solidmesh3Q.meshb", "solidmesh3.tet.meshb",
          "solidmesh31.meshb", "solidmesh3x.meshb", "other.meshb"})
        Touch(data.Path(name));
    CDataProjectSolidTool::DeleteusedFile(CString::FromUtf8(data.Path("solidmesh3")));
    EXPECT_EQ(Entries(data.Path()),
              (std::vector<std::string>{"other.meshb", "solidmesh31.meshb", "solidmesh3x.meshb"}));
    // A wildcard in the name deletes nothing.
    CDataProjectSolidTool::DeleteusedFile(CString::FromUtf8(data.Path("*")));
    // Had the star been expanded, the three survivors would be gone as well.
    EXPECT_EQ(Entries(data.Path()).size(), 3u);
}

TEST(WhenProgramStart, RemovesStaleWorkFilesButNotLiveClaims) {
    DataFolder data;
    // The claim has to exist before the clean-up runs; the .pointsb file touched next belongs to
    // it and must survive with it.
    const CString live = CDataProjectSolidTool::GetExecuteName();  // claimed by this process
    Touch(data.Path("solidmesh.pointsb"));
    // Stale: a claim of a process that is gone (pid far beyond any live one), and a plain file.
    Touch(data.Path("solidmesh5"), "2147483646");
    Touch(data.Path("solidmesh5.noboiteb8"));
    Touch(data.Path("mesh12.mesh"));
    Touch(data.Path("solidmesh7Q.meshb"));
    Touch(data.Path("keep.txt"));
    Touch(data.Path("solidmesh99.meshb"));  // no base of the clean-up
    CDataProjectSolidTool::WhenProgramStart();
    // Eight files go in and four stay: the live claim with its companion, the unrelated text file
    // and number 99.
    EXPECT_EQ(Entries(data.Path()),
              (std::vector<std::string>{"keep.txt", "solidmesh", "solidmesh.pointsb",
                                        "solidmesh99.meshb"}));
    EXPECT_EQ(live, CString::FromUtf8(data.Path("solidmesh")));
}

TEST(GetProgramName, IsTheLibraryFolderWithoutTrailingSeparator) {
    const CString folder = CDataProjectSolidTool::GetProgramName();
    ASSERT_FALSE(folder.IsEmpty());
    // The ASSERT above guards this index, which would be -1 for an empty name.
    EXPECT_NE(folder[folder.GetLength() - 1], L'/');
    EXPECT_TRUE(fs::is_directory(folder.ToUtf8()));
}

TEST(DeleteFileWithFullName, KeepsTheClaimAndDeleteFileAllReachesNumber99) {
    DataFolder data;
    const CString base = CDataProjectGristTool::GetSaveFileNameW();
    ASSERT_EQ(base, CString::FromUtf8(data.Path("mesh")));
    Touch(data.Path("mesh.P.back.mesh"));
    Touch(data.Path("mesh.bb"));
    CDataProjectGristTool::DeleteFileWithFullName(base);
    // The files derived from the base go but the bare claim file stays, whereas DeleteusedFile
    // removes the bare file too.
    EXPECT_EQ(Entries(data.Path()), std::vector<std::string>{"mesh"});
    Touch(data.Path("mesh99.mesh"));
    Touch(data.Path("mesh7.step"));
    // The claim itself, a .step file and number 99 are all present, so an empty folder shows that
    // none of the three is spared.
    CDataProjectGristTool::DeleteFileALL();
    EXPECT_TRUE(Entries(data.Path()).empty());
}

}  // namespace
