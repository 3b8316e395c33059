// Worker threads of the class library.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "win/WinTypes.h"

using AFX_THREADPROC = UINT (*)(void* parameter);

constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

/// A thread started by AfxBeginThread. With m_bAutoDelete (the default) the object frees
/// itself when its procedure returns, so a caller that wants to wait starts it suspended,
/// clears m_bAutoDelete, resumes it, waits on m_hThread and deletes it.
class CWinThread {
public:
    bool m_bAutoDelete = true;
    /// The handle to wait on with WaitForSingleObject.
    HANDLE m_hThread = nullptr;

    CWinThread(AFX_THREADPROC procedure, void* parameter);
    /// Waits for the thread when it runs and is not auto-deleted.
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    /// Starts a thread created suspended; returns the previous suspend count (1), or 0 when
    /// it was running.
    DWORD ResumeThread();
    /// Priorities are accepted; threads here all run at the same priority.
    BOOL SetThreadPriority(int priority);

    /// Blocks until the procedure has returned or `milliseconds` passed.
    DWORD Wait(DWORD milliseconds);

private:
    void Run();

    AFX_THREADPROC m_procedure;
    void* m_parameter;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
};

/// Starts `procedure(parameter)` on a new thread; null when it cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter,
                           int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);
/// Waits for a thread of AfxBeginThread (its m_hThread) or a process handle of OpenProcess:
/// WAIT_OBJECT_0 when it has ended, WAIT_TIMEOUT, or WAIT_FAILED for a null handle or a
/// mapping handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
