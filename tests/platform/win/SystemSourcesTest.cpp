#include <gtest/gtest.h>

#include "win/WinApi.h"

namespace {

BOOL Memory(MEMORYSTATUSEX* s) {
    s->ullAvailPhys = 123ull << 20;
    return TRUE;
}
BOOL NoName(std::wstring&) { return FALSE; }
BOOL ShortName(std::wstring& name) {
    name = L"box";
    return TRUE;
}
void Noon(SYSTEMTIME* t) { *t = SYSTEMTIME{2030, 12, 0, 31, 12, 0, 0, 0}; }
BOOL WorkingSet(PROCESS_MEMORY_COUNTERS* c) {
    c->WorkingSetSize = 5;
    c->PeakWorkingSetSize = 9;
    return TRUE;
}

TEST(SystemSources, InjectedSourcesReplaceAndRestoreTheSystemsFigures) {
    EXPECT_EQ(win::SetMemoryStatusSource(Memory), nullptr);
    MEMORYSTATUSEX status{};
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullAvailPhys, 123ull << 20);
    EXPECT_EQ(win::SetMemoryStatusSource(nullptr), &Memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);

    win::SetComputerNameSource(NoName);
    wchar_t buffer[16];
    DWORD size = 16;
    EXPECT_FALSE(GetComputerNameW(buffer, &size));
    win::SetComputerNameSource(ShortName);
    size = 16;
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(std::wstring(buffer), L"box");
    EXPECT_EQ(size, 3u);
    win::SetComputerNameSource(nullptr);

    win::SetLocalTimeSource(Noon);
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2030);
    EXPECT_EQ(t.wDay, 31);
    win::SetLocalTimeSource(nullptr);
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);

    PROCESS_MEMORY_COUNTERS counters{};
    win::SetWorkingSetSource(WorkingSet);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
    EXPECT_EQ(counters.PeakWorkingSetSize, 9u);
    win::SetWorkingSetSource(nullptr);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
    EXPECT_GE(counters.PeakWorkingSetSize, counters.WorkingSetSize);
    EXPECT_GT(counters.WorkingSetSize, 0u);
    EXPECT_FALSE(GetProcessMemoryInfo(nullptr, &counters, sizeof(counters)));
    EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, 4));
}

}  // namespace
