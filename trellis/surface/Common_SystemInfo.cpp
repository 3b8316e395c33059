// Stopwatch, system figures, time stamp, log file and the worker-thread message box.
#include <cmath>
#include <cstdio>
#include <vector>

#include "mfc/AfxHost.h"
#include "mfc/Thread.h"
#include "trellis/SystemInfo.h"
#include "trellis/Time_Record.h"
#include "win/WinApi.h"

namespace {

constexpr int kBytesToMB = 20;

// Available physical memory in whole MB; 0 when unknown.
uint64_t AvailablePhysicalMB() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys >> kBytesToMB : 0;
}

// The worker of BeginThreadMsgBox: shows its copy of the text and frees it.
UINT ShowMessageBoxThread(void* parameter) {
    auto* text = static_cast<CString*>(parameter);
    AfxMessageBox(text->GetString());
    delete text;
    return 0;
}

}  // namespace

// ---- Time_Record ----

int64_t Time_Record::Now() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

Time_Record::Time_Record() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    m_Frequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    m_Start = m_End = Now();
}

void Time_Record::Start_Record() { m_Start = Now(); }

int Time_Record::End_Record() {
    m_End = Now();
    return Get_Time();
}

int Time_Record::Get_Time() const { return static_cast<int>((m_End - m_Start) / m_Frequency); }

double Time_Record::Get_Time_d() const {
    return static_cast<double>(m_End - m_Start) / static_cast<double>(m_Frequency);
}

int Time_Record::Get_StepTime(bool restart) {
    const int64_t now = Now();
    const int seconds = static_cast<int>((now - m_Start) / m_Frequency);
    if (restart) m_Start = Now();
    return seconds;
}

double Time_Record::Get_StepTime_d(bool restart) {
    const int64_t now = Now();
    const double seconds = static_cast<double>(now - m_Start) / static_cast<double>(m_Frequency);
    if (restart) m_Start = Now();
    return seconds;
}

// ---- Free functions ----

unsigned int GetNumberOfProcessors() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

uint64_t GetProcessMemoryUsage(bool peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<uint64_t>(peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) >>
           kBytesToMB;
}

uint64_t GetRemainSystemMemory(bool physical, bool virtualMemory) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    uint64_t megabytes = 0;
    if (physical) megabytes += status.ullAvailPhys >> kBytesToMB;
    if (virtualMemory) megabytes += status.ullAvailVirtual >> kBytesToMB;
    return megabytes;
}

bool IsMarchingMemoryEnough(int base, int factor) {
    const uint64_t used = GetProcessMemoryUsage(false);
    if (base < 0 || factor < 0 || used < static_cast<uint64_t>(base)) return false;
    return (used - static_cast<uint64_t>(base)) * static_cast<uint64_t>(factor) <
           AvailablePhysicalMB();
}

int GetRemainMemory(int mode, int count) {
    const int free = static_cast<int>(static_cast<double>(AvailablePhysicalMB()) * 0.85);
    double divisor = 0.0;
    int floor = 0;
    if (mode == 1)
        divisor = 2700.0, floor = 40;
    else if (mode == 2)
        divisor = 2500.0, floor = 100;
    else
        return free;
    const int need = static_cast<int>(std::ceil(count / divisor) + 30.0);
    if (need < floor) return floor;
    return need > free ? free : need + 10;
}

CString GetCurComputerName() {
    // Names here may be longer than the home platform's 15 characters: ask for the size.
    DWORD size = 16;
    std::vector<wchar_t> buffer(size);
    if (!GetComputerNameW(buffer.data(), &size)) {
        if (size <= buffer.size()) return CString();
        buffer.assign(size, L'\0');
        if (!GetComputerNameW(buffer.data(), &size)) return CString();
    }
    return CString(buffer.data());
}

void GetSystemTimeSctring(CString& text) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    text.Format(L"%d-%d-%d %d:%d:%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void WriteLogFileFunction(CString path, CString line) {
    if (path.IsEmpty()) return;
    std::FILE* file = std::fopen(win::NativePath(path.str()).c_str(), "a");
    if (!file) return;
    const std::string text = line.ToUtf8() + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void BeginThreadMsgBox(const CString& text, bool wait) {
    auto* copy = new CString(text);
    CWinThread* thread = AfxBeginThread(ShowMessageBoxThread, copy, THREAD_PRIORITY_BELOW_NORMAL, 0,
                                        CREATE_SUSPENDED);
    if (!thread) {
        delete copy;
        return;
    }
    // A thread we wait for must outlive its procedure; one we do not wait for frees itself.
    thread->m_bAutoDelete = !wait;
    thread->ResumeThread();
    if (wait) {
        WaitForSingleObject(thread->m_hThread, INFINITE);
        delete thread;
    }
}
