#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mfc/Thread.h"
#include "surface/internal/SharedMemoryNames.h"
#include "trellis/MolvexWrapperUtility.h"
#include "win/ChildProcess.h"
#include "win/KernelObjects.h"
#include "win/WinApi.h"

extern char** environ;

namespace {

using Name = CMolvexWrapperUtility::Name;

// The bytes a peer process expects in the mapping it is told to open.
const unsigned char kPayload[16] = {1, 2, 3, 4, 5, 6, 7, 8, 250, 251, 252, 253, 254, 255, 0, 9};

// The variable that turns the peer test on in a child process: the mapping's name.
constexpr const char* kPeerVariable = "MOLVEX_SHARED_MEMORY_PEER";

// A name no other test uses, unique per process.
Name UniqueName(const wchar_t* what) {
    return L"molvex_test_" + std::wstring(what) + L"_" + std::to_wstring(::getpid());
}

// Starts `argv` with posix_spawn; the child's id, or -1.
pid_t Spawn(const char* const* argv) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0)
        return -1;
    return pid;
}

}  // namespace

// Started by the test below as a separate process: opens the mapping by name and checks the
// bytes. Without the variable (a normal test run) there is nothing to check.
TEST(SharedMemoryPeer, ReadsTheMappingNamedByItsParent) {
    const char* name = std::getenv(kPeerVariable);
    if (!name) GTEST_SKIP() << "runs only as the peer of SharedMemory.GeneratedNames";
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, win::Utf8ToWide(name).c_str());
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, kPayload, sizeof kPayload), 0);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// Every use of the generated names sits in this one test, so that parallel test processes do
// not take each other's numbers.
TEST(SharedMemory, GeneratedNamesAreTheFirstFreeAndReachAnotherProcess) {
    const std::wstring base = CMolvexWrapperUtility::kShareMemoryBase;
    Name first, second;
    HANDLE a = CMolvexWrapperUtility::GetSharedSysMemory(first, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first, base + L"0");
    HANDLE b = CMolvexWrapperUtility::GetSharedSysMemory(second, 64);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(second, base + L"1");

    Name status;
    HANDLE c = CMolvexWrapperUtility::CreateShareMemoryForAnalyzeStatus(status, 8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(status, base + L"0" + CMolvexWrapperUtility::kAnalyzeStatusSuffix);

    // An empty name takes the next free number; a child process reads the bytes by name.
    Name copy;
    unsigned char data[16];
    std::memcpy(data, kPayload, sizeof data);
    HANDLE d = CMolvexWrapperUtility::CreateShareMemoryCopyData(copy, 16, data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(copy, base + L"2");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    win::ChildRequest peer;
    peer.program = self;
    peer.arguments = {"--gtest_filter=SharedMemoryPeer.ReadsTheMappingNamedByItsParent"};
    peer.variables = {{kPeerVariable, win::WideToUtf8(copy)}};
    const win::ChildOutcome outcome = win::RunChildProcess(peer, 120);
    EXPECT_EQ(outcome.end, win::ChildEnd::Exited) << outcome.reason;
    EXPECT_EQ(outcome.exitCode, 0) << "the peer did not read the 16 bytes";

    // Closing the first handle frees its number for the next search.
    CloseHandle(a);
    Name again;
    HANDLE e = CMolvexWrapperUtility::GetSharedSysMemory(again, 64);
    EXPECT_EQ(again, base + L"0");
    for (HANDLE h : {b, c, d, e}) EXPECT_TRUE(CloseHandle(h));
}

TEST(SharedMemory, TheNameSearchTriesItsLastNumberAndNoFurther) {
    // A private range 0 .. 2, so that the machine-wide names stay untouched. Every handle is
    // closed even when a check fails, so that no name outlives the test.
    const std::wstring base = UniqueName(L"range") + L"_";
    const wchar_t* suffix = L"_status";
    std::vector<HANDLE> held;
    std::vector<std::wstring> names;
    for (int n = 0; n <= 3; ++n) {
        std::wstring name = L"untouched";
        held.push_back(trellis_internal::CreateMappingUnderFreeName(base, 2, suffix, 8, name));
        names.push_back(name);
    }
    // The fourth search finds every number taken: nothing is created past the last.
    EXPECT_EQ(names, (std::vector<std::wstring>{base + L"0" + suffix, base + L"1" + suffix,
                                                base + L"2" + suffix, L"untouched"}));
    EXPECT_EQ(held[3], nullptr);
    for (HANDLE h : held)
        if (h != nullptr) CloseHandle(h);
}

TEST(SharedMemory, RefusedRequestsCreateAndWriteNothing) {
    unsigned char data[32] = {};
    Name name = UniqueName(L"refused");
    // Size 0 and negative sizes.
    EXPECT_EQ(CMolvexWrapperUtility::CreateShareMemoryCopyData(name, 0, data), nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::CreateShareMemoryCopyData(name, -4, data), nullptr);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    Name generated;
    EXPECT_EQ(CMolvexWrapperUtility::GetSharedSysMemory(generated, -1), nullptr);
    EXPECT_TRUE(generated.empty());
    EXPECT_EQ(CMolvexWrapperUtility::GetSharedSysMemory_Sub(-1, name), nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(name, -1, data), 0);

    // Missing name, empty name, null data.
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(name, 16, data), 0);
    Name empty;
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(empty, 16, data), 0);

    // An existing mapping smaller than the size asked: refused, its bytes untouched.
    Name small = UniqueName(L"small");
    unsigned char eight[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    HANDLE mapping = CMolvexWrapperUtility::CreateShareMemoryCopyData(small, 8, eight);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(small, 16, nullptr), 0);
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(small, 32, data), 0);
    EXPECT_EQ(CMolvexWrapperUtility::CreateShareMemoryCopyData(small, 32, data), nullptr);
    const unsigned char* view =
        static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, eight, 8), 0);
    EXPECT_EQ(win::FileMappingSize(mapping), 8);

    // Within its size the existing mapping takes the copy.
    unsigned char four[4] = {1, 2, 3, 4};
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(small, 4, four), 1);
    EXPECT_EQ(view[0], 1);
    EXPECT_EQ(view[4], 7);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

TEST(SharedMemory, NamedMappingsAreOpenedOrCreatedAndRemovedWithTheirCreator) {
    Name name = UniqueName(L"named");
    HANDLE sub = CMolvexWrapperUtility::GetSharedSysMemory_Sub(32, name);
    ASSERT_NE(sub, nullptr);
    const Name subName = name + CMolvexWrapperUtility::kSubFileMapSuffix;
    HANDLE again = CMolvexWrapperUtility::GetSharedSysMemory_Sub(32, name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    // The creator's handle takes the name with it.
    HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, subName.c_str());
    ASSERT_NE(opened, nullptr);
    CloseHandle(opened);
    CloseHandle(sub);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, subName.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SharedMemory, AMappingOfAnotherUserIsNeverUsed) {
    const Name name = UniqueName(L"squatted");
    const std::string shm = "/" + win::WideToUtf8(name);
    const int fd = ::shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64), 0);
    if (::fchown(fd, 54321, static_cast<gid_t>(-1)) != 0) {
        ::close(fd);
        ::shm_unlink(shm.c_str());
        GTEST_SKIP() << "handing a mapping to another user needs root";
    }
    Name asked = name;
    unsigned char data[16] = {};
    EXPECT_EQ(CMolvexWrapperUtility::CreateShareMemoryCopyData(asked, 16, data), nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::OpenShareMemoryCopyData(asked, 16, data), 0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ::close(fd);
    ::shm_unlink(shm.c_str());
}

TEST(SharedMemory, RunningStatusOfAnalysisPrograms) {
    EXPECT_EQ(CMolvexWrapperUtility::GetAnalyzeRunnungStatus(nullptr), 0);

    const char* quick[] = {"/bin/true", nullptr};
    const pid_t ended = Spawn(quick);
    ASSERT_GT(ended, 0);
    HANDLE done = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, ended);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::GetAnalyzeRunnungStatus(done), 0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(done, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(done);
    ::waitpid(ended, nullptr, 0);  // looking through a handle leaves the child to its starter

    const char* slow[] = {"/bin/sleep", "10", nullptr};
    const pid_t running = Spawn(slow);
    ASSERT_GT(running, 0);
    HANDLE live = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, running);
    ASSERT_NE(live, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CMolvexWrapperUtility::GetAnalyzeRunnungStatus(live), 1);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 8.0);
    ::kill(running, SIGKILL);
    EXPECT_EQ(WaitForSingleObject(live, 5000), 0u);
    EXPECT_TRUE(GetExitCodeProcess(live, &code));
    EXPECT_EQ(code, 128u + SIGKILL);
    CloseHandle(live);
    ::waitpid(running, nullptr, 0);

    // A mapping handle is no process: not waited on, not taken for a thread.
    Name name = UniqueName(L"notprocess");
    HANDLE mapping = CMolvexWrapperUtility::GetSharedSysMemory_Sub(8, name);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(CMolvexWrapperUtility::GetAnalyzeRunnungStatus(mapping), 0);
    EXPECT_EQ(WaitForSingleObject(mapping, 0), 0xFFFFFFFFu);
    CloseHandle(mapping);
}
