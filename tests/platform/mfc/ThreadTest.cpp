#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "mfc/Thread.h"

namespace {

std::atomic<int> g_runs{0};

UINT Count(void* parameter) {
    ++*static_cast<std::atomic<int>*>(parameter);
    return 0;
}

TEST(AfxBeginThread, SuspendedThreadsRunOnResumeAndCanBeWaitedFor) {
    std::atomic<int> runs{0};
    CWinThread* thread =
        AfxBeginThread(Count, &runs, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    thread->m_bAutoDelete = false;
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10), WAIT_TIMEOUT);  // not started
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(thread->ResumeThread(), 1u);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(runs.load(), 1);
    delete thread;
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

// Threads of this process, as the kernel lists them.
size_t ThreadCount() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(AfxBeginThread, AutoDeletedThreadsFreeThemselves) {
    const size_t before = ThreadCount();
    for (int i = 0; i < 4; ++i) ASSERT_NE(AfxBeginThread(Count, &g_runs), nullptr);
    // A thread frees its object after its procedure returns, so wait for the threads
    // themselves to end: the leak check at exit must not see an object still being freed.
    while (g_runs.load() < 4 || ThreadCount() > before) std::this_thread::yield();
}

}  // namespace
