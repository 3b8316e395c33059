#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../volume/VolumeFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/LattixTools.h"
#include "trellis/SystemInfo.h"
#include "trellis/Time_Record.h"
#include "win/WinApi.h"

namespace {

// Figures the injected sources answer with (megabytes).
uint64_t g_availMB = 0;
uint64_t g_workingSetMB = 0;

BOOL FakeMemory(MEMORYSTATUSEX* status) {
    status->ullTotalPhys = 4 * (g_availMB << 20);
    status->ullAvailPhys = g_availMB << 20;
    status->ullAvailVirtual = 3 * (g_availMB << 20);
    return TRUE;
}

BOOL FakeWorkingSet(PROCESS_MEMORY_COUNTERS* counters) {
    counters->WorkingSetSize = g_workingSetMB << 20;
    counters->PeakWorkingSetSize = (g_workingSetMB + 7) << 20;
    return TRUE;
}

void FakeTime(SYSTEMTIME* t) { *t = SYSTEMTIME{2024, 3, 2, 5, 9, 7, 3, 250}; }

BOOL LongName(std::wstring& name) {
    name = L"a-build-machine-with-a-long-name";
    return TRUE;
}

// Installs the fake sources for one test and restores the system's own.
struct FakeSystem {
    FakeSystem() {
        win::SetMemoryStatusSource(FakeMemory);
        win::SetWorkingSetSource(FakeWorkingSet);
        win::SetLocalTimeSource(FakeTime);
        win::SetComputerNameSource(LongName);
    }
    ~FakeSystem() {
        win::SetMemoryStatusSource(nullptr);
        win::SetWorkingSetSource(nullptr);
        win::SetLocalTimeSource(nullptr);
        win::SetComputerNameSource(nullptr);
    }
};

TEST(GetRemainMemory, TableOfModesWithAnInjectedFreeFigure) {
    FakeSystem fake;
    struct Case {
        uint64_t availMB;
        int mode, count, expected;
    };
    const Case cases[] = {
        {1000, 1, 0, 40},         // below the floor: the floor itself
        {1000, 1, 270000, 140},   // need 130 fits in free 850: need + 10
        {153, 1, 270000, 140},    // free 130 (0.85 x 153, truncated): still fits
        {152, 1, 270000, 129},    // free 129 < need 130: free
        {10, 1, 0, 40},           // the floor is not compared with free
        {1000, 1, 27000, 50},     // need 40 equals the floor: need + 10
        {1000, 2, 100000, 100},   // 70 below the floor 100
        {1000, 2, 500000, 240},   // 230 + 10
        {1000, 2, 175000, 110},   // need 100 equals the floor: need + 10
        {1000, 5, 123, 850},      // unknown mode: free
        {1000, -1, 999999, 850},  // mode -1: free
    };
    for (const Case& c : cases) {
        g_availMB = c.availMB;
        EXPECT_EQ(GetRemainMemory(c.mode, c.count), c.expected)
            << "avail " << c.availMB << " mode " << c.mode << " count " << c.count;
    }
    // The landed reader of the same figure sees the same source.
    g_availMB = 1000;
    EXPECT_EQ(CLattixTools::GetLattixMaxMemory(0.0), 1000);
}

TEST(MemoryFigures, WorkingSetAndRemainingMemory) {
    {
        FakeSystem fake;
        g_availMB = 1000;
        g_workingSetMB = 300;
        EXPECT_EQ(GetProcessMemoryUsage(false), 300u);
        EXPECT_EQ(GetProcessMemoryUsage(true), 307u);
        EXPECT_EQ(GetRemainSystemMemory(true, false), 1000u);
        EXPECT_EQ(GetRemainSystemMemory(false, true), 3000u);
        EXPECT_EQ(GetRemainSystemMemory(true, true), 4000u);
        EXPECT_EQ(GetRemainSystemMemory(false, false), 0u);
        EXPECT_TRUE(IsMarchingMemoryEnough(100, 4));   // 200 x 4 = 800 < 1000
        EXPECT_FALSE(IsMarchingMemoryEnough(100, 5));  // 1000 is not below 1000
        EXPECT_FALSE(IsMarchingMemoryEnough(400, 1));  // working set below base
    }
    // The system's own figures: this process uses memory, and its peak is not below it.
    EXPECT_GT(GetProcessMemoryUsage(false), 0u);
    EXPECT_GE(GetProcessMemoryUsage(true), GetProcessMemoryUsage(false));
    EXPECT_GE(GetNumberOfProcessors(), 1u);
}

TEST(SystemTexts, TimeStampAndComputerName) {
    FakeSystem fake;
    CString text;
    GetSystemTimeSctring(text);
    EXPECT_EQ(text, L"2024-3-5 9:7:3");
    EXPECT_EQ(GetCurComputerName(), L"a-build-machine-with-a-long-name");
}

TEST(Time_Record, StepTimeRestarts) {
    Time_Record clock;
    EXPECT_EQ(clock.Get_Time(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(clock.Get_StepTime_d(true), 0.015);
    EXPECT_LT(clock.Get_StepTime_d(true), 0.015);  // restarted just before
    EXPECT_EQ(clock.Get_StepTime(true), 0);
    clock.Start_Record();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(clock.End_Record(), 0);
    EXPECT_GE(clock.Get_Time_d(), 0.005);
}

TEST(WriteLogFileFunction, AppendsOneLinePerCall) {
    volume_fixtures::DataFolder data;
    const CString path = CString::FromUtf8(data.Path()) + L"\\log.txt";
    WriteLogFileFunction(path, L"first");
    WriteLogFileFunction(path, L"zweite \u00e9tape");
    std::ifstream in(data.Path("log.txt"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "first\nzweite \xc3\xa9tape\n");
    WriteLogFileFunction(CString::FromUtf8(data.Path("no/such/folder/log.txt")), L"x");
    EXPECT_FALSE(std::filesystem::exists(data.Path("no")));
}

TEST(BeginThreadMsgBox, TheBoxReachesTheHostFromAWorker) {
    HostViewScope host;
    BeginThreadMsgBox(L"meshing done", true);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, L"meshing done");
}

}  // namespace
