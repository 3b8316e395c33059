// The system services the engine calls, over POSIX. Paths are wide text; backslashes in them
// are taken as folder separators (see win::NativePath), so names written for the home
// platform work unchanged. Failures are reported as the home platform does (FALSE, 0,
// INVALID_FILE_ATTRIBUTES, INVALID_HANDLE_VALUE).
#pragma once

#include <string>
#include <string_view>

#include "win/WinTypes.h"

/// \name Window messages
/// Delivers the message synchronously to the window's procedure; 0 for a null window.
LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

/// \name Files and folders
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
/// Only FILE_ATTRIBUTE_READONLY has an effect here (the owner's write permission).
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
BOOL DeleteFileW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
BOOL RemoveDirectoryW(LPCWSTR path);

/// Wildcard search in one folder: '*' and '?' in the last component; "name.*" also matches
/// "name" without extension, as on the home platform. "." and ".." are reported too.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

/// Special folders: only CSIDL_COMMON_APPDATA (35) is known; it is the folder a host set with
/// win::SetApplicationDataFolder, else $MOLVEX_DATA, else $XDG_DATA_HOME, else ~/.local/share.
/// Returns S_OK, or E_FAIL for another folder id.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

/// \name Last error of the calling thread (each thread keeps its own; 0 until set)
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
DWORD GetLastError();
void SetLastError(DWORD error);

/// \name System information
void GetSystemInfo(SYSTEM_INFO* info);
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
void GetLocalTime(SYSTEMTIME* time);
/// The calling process (a pseudo handle that needs no closing).
HANDLE GetCurrentProcess();
/// The working set of the calling process (only GetCurrentProcess() is known): current and
/// peak resident size. FALSE for another process, a null record or `size` smaller than it.
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);

/// \name Environment
/// Returns the length without the terminator when it fits, the needed size with the
/// terminator when it does not, 0 when the variable is unset.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
/// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

/// \name Code pages
/// The narrow code page (CP_ACP) is UTF-8 here. Lengths as on the home platform: -1 for a
/// zero-terminated source (the count then includes the terminator); a zero output size asks
/// for the size needed. Returns 0 when the output is too small.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar = nullptr, BOOL* usedDefault = nullptr);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowLength, LPWSTR wide,
                        int wideSize);

namespace win {

/// \name Injectable sources of the system figures
/// Every reader of these figures (GlobalMemoryStatusEx, GetProcessMemoryInfo, GetComputerNameW,
/// GetLocalTime, and through them the engine's memory and time services) sees one source, so a
/// test can put in the figures it needs. Null restores the system's own. Each setter returns
/// the source it replaced. A source answers as the function it stands in for.
using MemoryStatusSource = BOOL (*)(MEMORYSTATUSEX* status);
using WorkingSetSource = BOOL (*)(PROCESS_MEMORY_COUNTERS* counters);
/// Fills `name` with the computer name; FALSE when it cannot be read.
using ComputerNameSource = BOOL (*)(std::wstring& name);
using LocalTimeSource = void (*)(SYSTEMTIME* time);
MemoryStatusSource SetMemoryStatusSource(MemoryStatusSource source);
WorkingSetSource SetWorkingSetSource(WorkingSetSource source);
ComputerNameSource SetComputerNameSource(ComputerNameSource source);
LocalTimeSource SetLocalTimeSource(LocalTimeSource source);

/// Makes `folder` (UTF-8, absolute) the common application-data folder of this process, where
/// the engine keeps the outside meshers' work files, claims and logs; empty gives the
/// environment's folder back. A host sets it to a job's private folder so that nothing stays
/// behind in the user's own folders.
void SetApplicationDataFolder(const std::string& folder);

/// UTF-8 <-> wide (UTF-32 here). Invalid input becomes U+FFFD, never an error.
std::string WideToUtf8(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view narrow);
/// UTF-16 (as in files) <-> wide; surrogate pairs are joined and split.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

/// The one place where a path given in the home platform's form becomes a path of this
/// system: backslashes become slashes; the result is UTF-8.
std::string NativePath(std::wstring_view path);

}  // namespace win
