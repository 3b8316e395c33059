#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "trellis/ThreadBudget.h"

namespace {

// The split gives every task run side by side at least one thread, a team no larger than the
// tasks or the budget, and shares that add up to the budget and differ by one at most.
TEST(ThreadBudget, SplitsTheBudgetBetweenTasksRunSideBySide) {
    const struct {
        unsigned int budget, tasks, team, first, last;
    } cases[] = {
        {1, 1, 1, 1, 1},  {1, 9, 1, 1, 1}, {8, 3, 3, 3, 2}, {8, 8, 8, 1, 1},
        {8, 25, 8, 1, 1}, {4, 1, 1, 4, 4}, {7, 0, 1, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " threads, " + std::to_string(c.tasks) + " tasks");
        const ThreadSplit split(c.budget, c.tasks);
        EXPECT_EQ(split.team, c.team);
        EXPECT_EQ(split.ShareOf(0), c.first);
        EXPECT_EQ(split.ShareOf(split.team - 1), c.last);
        unsigned int sum = 0;
        for (unsigned int w = 0; w < split.team; ++w) sum += split.ShareOf(w);
        EXPECT_EQ(sum, c.budget);
    }
}

// Without a job's budget the cores are those of the affinity mask, not the machine's.
TEST(ThreadBudget, DefaultsToTheCoresTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(GetAvailableCores(), static_cast<unsigned int>(CPU_COUNT(&all)));
    EXPECT_EQ(GetThreadBudget(), GetAvailableCores());
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned int pinned = GetAvailableCores(), budget = GetThreadBudget();
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(budget, 1u);
}

// The job's budget reaches every thread and OpenMP's teams; a worker's share is its own, and
// sets its thread's OpenMP team; all come back when their scopes end.
TEST(ThreadBudget, ScopesSetAndRestoreTheBudgetAndShares) {
    const unsigned int cores = GetAvailableCores();
    const int team = omp_get_max_threads();
    {
        const ThreadBudgetScope budget(3);
        EXPECT_EQ(GetThreadBudget(), 3u);
        EXPECT_EQ(omp_get_max_threads(), 3);
        unsigned int seen = 0;
        std::thread([&] { seen = GetThreadBudget(); }).join();
        EXPECT_EQ(seen, 3u);
        {
            const ThreadShareScope share(2);
            EXPECT_EQ(GetThreadBudget(), 2u);
            EXPECT_EQ(omp_get_max_threads(), 2);
            std::thread([&] { seen = GetThreadBudget(); }).join();
            EXPECT_EQ(seen, 3u);  // a share belongs to its thread alone
        }
        EXPECT_EQ(GetThreadBudget(), 3u);
        EXPECT_EQ(omp_get_max_threads(), 3);
        // A worker OpenMP did not start keeps its loops to its share, not to every core.
        int workerTeam = 0, afterShare = 0;
        std::thread([&] {
            const int before = omp_get_max_threads();
            {
                const ThreadShareScope share(2);
                workerTeam = omp_get_max_threads();
            }
            afterShare = omp_get_max_threads() == before ? 1 : 0;
        }).join();
        EXPECT_EQ(workerTeam, 2);
        EXPECT_EQ(afterShare, 1);
        const ThreadShareScope none(0);
        EXPECT_EQ(GetThreadBudget(), 1u);
    }
    EXPECT_EQ(GetThreadBudget(), cores);
    EXPECT_EQ(omp_get_max_threads(), team);
    const ThreadBudgetScope fromCores(0);
    EXPECT_EQ(GetThreadBudget(), cores);
}

// Tasks run side by side: each once, on no more threads than the split's team, each worker
// holding its share of the budget while its tasks run; the caller's budget is its own again
// afterwards. Where the tasks are no more than the budget, each task waits for all to have
// started, so that every worker of the team holds one and shows its share.
TEST(ThreadBudget, RunsTasksSideBySideEachOnceWithinTheBudget) {
    const struct {
        unsigned int budget, tasks;
    } cases[] = {{1, 5}, {4, 1}, {4, 3}, {3, 8}, {8, 0}, {8, 3}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " threads, " + std::to_string(c.tasks) + " tasks");
        const ThreadBudgetScope budget(c.budget);
        const ThreadSplit split(c.budget, c.tasks);
        const bool together = c.tasks <= c.budget;
        std::vector<int> runs(c.tasks, 0);
        std::map<std::thread::id, unsigned int> shareOf;  // worker: the budget it saw
        unsigned int started = 0;
        std::mutex lock;
        std::condition_variable allStarted;
        RunSideBySide(c.tasks, [&](unsigned int i) {
            std::unique_lock<std::mutex> hold(lock);
            ++runs[i];
            const auto it = shareOf.emplace(std::this_thread::get_id(), GetThreadBudget()).first;
            EXPECT_EQ(it->second, GetThreadBudget());  // one share per worker
            if (!together) return;
            ++started;
            allStarted.notify_all();
            // A guard against a hang should the team be too small, not a measure of speed.
            EXPECT_TRUE(allStarted.wait_for(hold, std::chrono::seconds(20),
                                            [&] { return started == c.tasks; }));
        });
        EXPECT_EQ(runs, std::vector<int>(c.tasks, 1));
        EXPECT_LE(shareOf.size(), split.team);
        std::multiset<unsigned int> seen, expected;
        for (const auto& [worker, share] : shareOf) seen.insert(share);
        for (unsigned int w = 0; w < split.team; ++w) expected.insert(split.ShareOf(w));
        if (together && c.tasks > 0) {
            EXPECT_EQ(seen, expected);
        } else {
            for (unsigned int share : seen) EXPECT_GT(expected.count(share), 0u);
        }
        EXPECT_EQ(GetThreadBudget(), c.budget);
    }
}

// A task that throws does not stop the others; the lowest failing task's exception comes out.
TEST(ThreadBudget, RunningSideBySideRethrowsTheFirstFailureAfterEveryTask) {
    const ThreadBudgetScope budget(3);
    std::vector<int> runs(7, 0);
    try {
        RunSideBySide(7, [&](unsigned int i) {
            ++runs[i];
            if (i == 2 || i == 5) throw std::runtime_error("task " + std::to_string(i));
        });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 2");
    }
    EXPECT_EQ(runs, std::vector<int>(7, 1));
}

// Run beside: side holds its share (at least 1, leaving main at least 1) on a thread of its
// own and main the rest; below two threads both run in turn on the calling thread, side first.
TEST(ThreadBudget, RunningBesideSharesTheBudgetBetweenSideAndMain) {
    const struct {
        unsigned int budget, share, side, main;
    } cases[] = {{8, 2, 2, 6}, {8, 1, 1, 7}, {4, 9, 3, 1}, {4, 0, 1, 3}, {1, 3, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " threads, share " + std::to_string(c.share));
        const ThreadBudgetScope budget(c.budget);
        unsigned int sideSaw = 0, mainSaw = 0;
        std::thread::id sideThread, mainThread;
        std::vector<std::string> order;
        std::mutex lock;
        RunBeside(
            [&] {
                const std::lock_guard<std::mutex> hold(lock);
                sideSaw = GetThreadBudget(), sideThread = std::this_thread::get_id();
                order.push_back("side");
            },
            [&] {
                const std::lock_guard<std::mutex> hold(lock);
                mainSaw = GetThreadBudget(), mainThread = std::this_thread::get_id();
                order.push_back("main");
            },
            c.share);
        EXPECT_EQ(sideSaw, c.side);
        EXPECT_EQ(mainSaw, c.main);
        EXPECT_EQ(mainThread, std::this_thread::get_id());
        EXPECT_EQ(sideThread != mainThread, c.budget >= 2);
        if (c.budget < 2) EXPECT_EQ(order, (std::vector<std::string>{"side", "main"}));
        EXPECT_EQ(GetThreadBudget(), c.budget);
    }
}

}  // namespace

TEST(ThreadBudget, LargestFirstKeepsEqualSizesInIndexOrder) {
    const std::vector<size_t> sizes = {3, 9, 3, 0, 9, 5};
    const std::vector<unsigned int> order = LargestFirst(static_cast<unsigned int>(sizes.size()),
                                                         [&](unsigned int i) { return sizes[i]; });
    EXPECT_EQ(order, (std::vector<unsigned int>{1, 4, 5, 0, 2, 3}));
    EXPECT_TRUE(LargestFirst(0, [](unsigned int) { return size_t{1}; }).empty());
}
