// Named file mappings and process handles of the home platform's system interface, over POSIX
// shared memory (shm_open, ftruncate, mmap) and process ids.
//
// Mapping names are wide text; a name becomes "/" + its UTF-8 form (a name holding '/' or
// longer than the system allows is refused). Creation decides new against existing
// atomically (O_CREAT | O_EXCL); a new mapping belongs to the calling user alone (mode 0600),
// and an existing one of another user is refused (null, ERROR_ACCESS_DENIED), never opened.
//
// Lifetime differs from the home platform in one point: closing the handle that created a
// mapping removes its name (shm_unlink). The data lives on while any view or other open
// handle holds it, but from then on the name can be neither opened nor found taken, in this
// process or another.
//
// Handles made here carry their kind: CloseHandle and WaitForSingleObject tell mapping and
// process handles apart from each other and from thread handles, and refuse anything else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "win/WinTypes.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD SYNCHRONIZE = 0x00100000;
/// The exit code reported for a process that still runs. A process here exits with 0 to 255,
/// so the value is never a real exit code (on the home platform it can be).
constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

/// \name File mappings
/// A mapping backed by memory (the file must be INVALID_HANDLE_VALUE: file-backed mappings
/// are not supported) of maxLow bytes (maxHigh must be 0; a size of 0 is refused with
/// ERROR_INVALID_PARAMETER, as for paging-file mappings at home). Protection PAGE_READWRITE
/// or PAGE_READONLY. With a name that exists already the existing mapping is opened, keeps
/// its own size, and GetLastError() answers ERROR_ALREADY_EXISTS; a new one answers 0. A null
/// name makes a mapping no other process can open. Null on failure, with the reason in
/// GetLastError().
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD maxHigh, DWORD maxLow,
                          LPCWSTR name);
/// The existing mapping of that name; null with ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
/// A view of the mapping from the offset (a multiple of the page size, high part 0); bytes 0
/// maps to the end. FILE_MAP_READ alone gives a read-only view. Null on failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
/// FALSE for an address that is not the start of a view of MapViewOfFile.
BOOL UnmapViewOfFile(const void* view);

/// \name Processes
/// A handle of the process that has that id now; null when no such process exists. The
/// handle names that process alone: should it end and its id be taken by another, the handle
/// still sees its own process ended. Its exit code can be read only when it is a child of the
/// calling process (other processes read 0 once they have ended).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
/// STILL_ACTIVE while the process runs, then its exit status (128 + the signal when a signal
/// ended it), the same at every later look through this handle. Looking never reaps a child:
/// its starter does (ChildProcess), and still gets its status.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

/// \name Handles
/// Closes a mapping or process handle (a thread handle belongs to its thread object: TRUE,
/// nothing done). FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);

namespace win {

/// The kinds of handle made here.
enum class HandleKind { None, Mapping, Process };
/// The kind of a handle of this file; None for any other value (thread handles included).
HandleKind KindOfHandle(HANDLE handle);
/// The wait behind WaitForSingleObject for handles of this file: a process handle is signalled
/// when the process has ended (0 WAIT_OBJECT_0, else 258 WAIT_TIMEOUT after `milliseconds`,
/// 0xFFFFFFFF waits without limit); a mapping handle cannot be waited on (WAIT_FAILED).
DWORD WaitForHandle(HANDLE handle, DWORD milliseconds);
/// Told by the starter of a child that has ended and is about to be reaped (its id still
/// names it): the open handles of that process keep `exitStatus` as its exit code.
void NoteChildEnded(pid_t pid, int exitStatus);
/// The size in bytes of the mapping behind a mapping handle, as it is now; -1 for another
/// handle.
int64_t FileMappingSize(HANDLE mapping);

}  // namespace win
