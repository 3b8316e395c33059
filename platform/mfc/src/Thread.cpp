#include "mfc/Thread.h"

#include <chrono>

#include "win/KernelObjects.h"
#include "win/WinApi.h"

CWinThread::CWinThread(AFX_THREADPROC procedure, void* parameter)
    : m_hThread(this), m_procedure(procedure), m_parameter(parameter) {}

CWinThread::~CWinThread() {
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CWinThread::Run() {
    // Wait until ResumeThread has stored this thread's handle: an auto-deleted object must not
    // be freed while that assignment is still writing into it.
    { std::lock_guard<std::mutex> started(m_mutex); }
    m_procedure(m_parameter);
    if (m_bAutoDelete) {
        delete this;
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_done.notify_all();
}

DWORD CWinThread::ResumeThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) return 0;
    m_thread = std::thread(&CWinThread::Run, this);
    return 1;
}

BOOL CWinThread::SetThreadPriority(int) { return TRUE; }

DWORD CWinThread::Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds == INFINITE) {
        m_done.wait(lock, [this] { return m_finished; });
        return WAIT_OBJECT_0;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return m_finished; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter, int priority, UINT,
                           DWORD createFlags, void*) {
    if (!procedure) return nullptr;
    auto* thread = new CWinThread(procedure, parameter);
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return WAIT_FAILED;
    // Process and mapping handles are the system layer's; only a thread handle is a thread.
    if (win::KindOfHandle(handle) != win::HandleKind::None)
        return win::WaitForHandle(handle, milliseconds);
    return static_cast<CWinThread*>(handle)->Wait(milliseconds);
}
