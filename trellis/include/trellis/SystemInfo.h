// What the mesh algorithms ask of the machine, and a few small services: processor count,
// memory figures in megabytes (and how much the adaptive remesher program may use), the
// computer's name, a time stamp, a log file, and a message box put up by a thread of its own.
// The figures come from platform/win, whose sources tests can replace.
#pragma once

#include <cstdint>

#include "mfc/String.h"

/// The number of processors the system reports (at least 1).
unsigned int GetNumberOfProcessors();
/// The process's peak (true) or current (false) working set in MB; 0 when unknown.
uint64_t GetProcessMemoryUsage(bool peak);
/// The available physical memory (when asked) plus the available virtual memory (when asked),
/// in MB; 0 when unknown.
uint64_t GetRemainSystemMemory(bool physical, bool virtualMemory);
/// (working set in MB - base) x factor < available physical memory in MB, in unsigned 64-bit
/// arithmetic; false for a working set below base, a negative factor or unknown figures.
bool IsMarchingMemoryEnough(int base, int factor);
/// The memory size in MB for the adaptive remesher. free = 0.85 x the available physical MB,
/// truncated. Mode 1: need = ceil(count / 2700) + 30, floor 40; mode 2: ceil(count / 2500) +
/// 30, floor 100; a need below its floor gives the floor, else need + 10, or free when need
/// is above free. Mode -1 and any other mode: free.
int GetRemainMemory(int mode, int count);
/// The computer's name; empty when it cannot be read.
CString GetCurComputerName();
/// The local time as "%d-%d-%d %d:%d:%d" (year, month 1..12, day, hour, minute, second).
void GetSystemTimeSctring(CString& text);
/// Appends the line and a line feed (UTF-8) to the text file, creating it when missing;
/// nothing happens when it cannot be opened.
void WriteLogFileFunction(CString path, CString line);
/// Starts a thread of below-normal priority that shows its own copy of the text in a message
/// box; with `wait`, the call returns only once that thread is done. The box goes to the host
/// like every AfxMessageBox.
void BeginThreadMsgBox(const CString& text, bool wait);
