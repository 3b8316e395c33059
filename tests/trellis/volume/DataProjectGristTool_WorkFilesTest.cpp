#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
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

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GetSaveFileNameW, ClaimsTheFirstFreeBaseInTheWorkFolder) {
    DataFolder data;
    const CString folder = CString::FromUtf8(data.Path() + "/");
    // Free folder: the bare base, claimed by a file of its name holding this process's id.
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), folder + L"mesh");
    EXPECT_TRUE(fs::is_regular_file(data.Path("mesh")));
    std::string claim;
    std::getline(std::ifstream(data.Path("mesh")), claim);
    EXPECT_EQ(claim, std::to_string(getpid()));
    // Claimed names are not handed out again.
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), folder + L"mesh0");
    // A file of a probed extension makes a name taken.
    Touch(data.Path("mesh1.P.back.mesh"));
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), folder + L"mesh2");
    // Deleting a base's files gives the name back, claim included.
    CDataProjectGristTool::DeleteUseFile(L"mesh");
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), folder + L"mesh");
}

TEST(GetSaveFileNameW, WithAFileOfTheBareBaseGivesNumberZero) {
    DataFolder data;
    Touch(data.Path("mesh.bb"));
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), CString::FromUtf8(data.Path("mesh0")));
}

TEST(GetSaveFileNameW, GivesNothingRatherThanATakenOrBareName) {
    DataFolder data;
    Touch(data.Path("mesh.mesh"));
    for (int i = 0; i <= 98; ++i) Touch(data.Path("mesh" + std::to_string(i) + ".mesh"));
    EXPECT_TRUE(CDataProjectGristTool::GetSaveFileNameW().IsEmpty());
    // Nothing was created, here or in the current folder.
    EXPECT_EQ(Entries(data.Path()).size(), 100u);
    EXPECT_FALSE(fs::exists("mesh98"));
}

TEST(GetSaveFileNameW, ConcurrentCallersNeverShareABase) {
    DataFolder data;
    constexpr int kThreads = 8, kEach = 12;
    std::vector<std::vector<CString>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&names, t] {
            for (int i = 0; i < kEach; ++i)
                names[t].push_back(CDataProjectGristTool::GetSaveFileNameW());
        });
    for (std::thread& t : threads) t.join();
    std::set<CString> distinct;
    for (const auto& list : names)
        for (const CString& name : list) {
            EXPECT_FALSE(name.IsEmpty());
            distinct.insert(name);
        }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(GetSaveFileNameW, RefusesAWorkFolderOthersMayWrite) {
    DataFolder data;
    const std::string shared = data.Path("shared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    setenv("MOLVEX_DATA", shared.c_str(), 1);
    EXPECT_TRUE(CDataProjectGristTool::GetSaveFileNameW().IsEmpty());
    Touch(shared + "/mesh.mesh");
    CDataProjectGristTool::DeleteUseFile(L"mesh");
    EXPECT_TRUE(fs::exists(shared + "/mesh.mesh"));
    EXPECT_EQ(Entries(shared), (std::vector<std::string>{"mesh.mesh"}));
}

TEST(GetSaveFileNameW, MakesAMissingWorkFolderPrivate) {
    DataFolder data;
    const std::string folder = data.Path("new/work");
    setenv("MOLVEX_DATA", folder.c_str(), 1);
    EXPECT_EQ(CDataProjectGristTool::GetSaveFileNameW(), CString::FromUtf8(folder + "/mesh"));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(GetSaveFileNameW, NeverFallsBackToTheCurrentFolder) {
    DataFolder data;
    setenv("MOLVEX_DATA", "relative/data", 1);
    EXPECT_TRUE(CDataProjectGristTool::GetSaveFileNameW().IsEmpty());
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(GetSaveFileName_Sub, AnyProbedExtensionMakesTheNameTaken) {
    DataFolder data;
    const CString base = CString::FromUtf8(data.Path("mesh7"));
    EXPECT_TRUE(CDataProjectGristTool::GetSaveFileName_Sub(base));
    Touch(data.Path("mesh7.meshb"));  // not a probed extension
    EXPECT_TRUE(CDataProjectGristTool::GetSaveFileName_Sub(base));
    for (const char* ext : {".P.points", ".faces", ".noboite", ".P.mesh", ".step"}) {
        Touch(data.Path(std::string("mesh7") + ext));
        EXPECT_FALSE(CDataProjectGristTool::GetSaveFileName_Sub(base)) << ext;
        fs::remove(data.Path(std::string("mesh7") + ext));
    }
}

TEST(DeleteUseFile, RemovesTheFilesOfOneBaseOnly) {
    DataFolder data;
    fs::create_directory(data.Path("mesh3.d"));
    for (const char* name :
         {"mesh3", "mesh3.mesh", "mesh3.P.back.bb", "mesh31.mesh", "mesh3Q.mesh", "other.mesh"})
        Touch(data.Path(name));
    CDataProjectGristTool::DeleteUseFile(L"mesh3");
    EXPECT_EQ(Entries(data.Path()),
              (std::vector<std::string>{"mesh3.d", "mesh31.mesh", "mesh3Q.mesh", "other.mesh"}));
}

TEST(DeleteUseFile, TakesAPlainBaseNameOnly) {
    DataFolder data;
    fs::create_directory(data.Path("inner"));
    for (const char* name : {"mesh5.mesh", "inner/mesh5.mesh", "..x.mesh", ".hidden"})
        Touch(data.Path(name));
    const std::string outside = data.Path() + "_outside.mesh";
    Touch(outside);
    const std::string escape = "../" + fs::path(data.Path()).filename().string() + "_outside";
    for (const CString& name :
         {CString(L""), CString(L"*"), CString(L"mesh*"), CString(L"mesh?"), CString(L"."),
          CString(L".."), CString(L"..x"), CString(L"inner/mesh5"), CString(L"inner\\mesh5"),
          CString(L"C:mesh5"), CString(L"mesh5\n"), CString::FromUtf8(escape),
          CString::FromUtf8(data.Path("mesh5"))}) {
        SCOPED_TRACE(name.ToUtf8());
        CDataProjectGristTool::DeleteUseFile(name);
        EXPECT_EQ(Entries(data.Path()),
                  (std::vector<std::string>{"..x.mesh", ".hidden", "inner", "mesh5.mesh"}));
        EXPECT_TRUE(fs::exists(data.Path("inner/mesh5.mesh")));
        EXPECT_TRUE(fs::exists(outside));
    }
    fs::remove(outside);
}

}  // namespace
