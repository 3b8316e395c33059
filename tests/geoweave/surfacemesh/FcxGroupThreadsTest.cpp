// The job's threads shared out between the units of a surface-meshing request run at once:
// the plan of shares, threads handed on from units that are done, and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "surfacemesh/internal/FcxGroupThreads.h"
#include "trellis/ThreadBudget.h"

namespace {

// Each unit worth a thread has a worker of its own with a share in proportion to its size;
// the others share a crew; all of it adds up to the budget.
TEST(FcxUnitThreads, SharesFollowTheSizesAndAddUpToTheBudget) {
    const struct {
        const char* name;
        unsigned int budget;
        std::vector<double> sizes;
        std::vector<unsigned int> shares;
        unsigned int crew;
    } cases[] = {
        // A large group, a middle one, four small ones and the lone bodies: the small ones on
        // one crew thread, the remainder to the middle group (0.55 against 0.45).
        {"assembly on eight",
         8,
         {205505, 58449, 2354, 2354, 2354, 2354, 3030},
         {5, 2, 0, 0, 0, 0, 0},
         1},
        {"assembly on two", 2, {205505, 58449, 2354, 3030}, {1, 0, 0, 0}, 1},
        {"one thread", 1, {3, 1}, {0, 0}, 1},
        {"one unit", 8, {10}, {8}, 0},
        {"equal units", 4, {1, 1, 1, 1}, {1, 1, 1, 1}, 0},
        {"no sizes", 2, {0, 0, 0}, {0, 0, 0}, 2},
        {"tiny beside large", 3, {100, 1}, {2, 0}, 1},
        {"remainder ties go to the earlier", 3, {1, 1}, {2, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FcxUnitThreads plan(c.budget, c.sizes);
        EXPECT_EQ(plan.shares, c.shares);
        EXPECT_EQ(plan.crew, c.crew);
        EXPECT_EQ(std::accumulate(plan.shares.begin(), plan.shares.end(), 0u) + plan.crew,
                  c.budget);
    }
}

// A unit capped at the threads it can keep busy gives the rest to the crew while the crew has
// units for them, then to the units below their caps; what nobody can use stays out.
TEST(FcxUnitThreads, CapsHandTheirThreadsOnToWhoCanUseThem) {
    const struct {
        const char* name;
        unsigned int budget;
        std::vector<double> sizes;
        std::vector<unsigned int> caps;
        std::vector<unsigned int> shares;
        unsigned int crew;
    } cases[] = {
        // A body with two large faces among eight small bodies: three threads are all it can
        // use, the crew takes the other five.
        {"large body beside small ones",
         8,
         {165, 5, 5, 5, 5, 5, 5, 5, 5},
         {3, 9, 9, 9, 9, 9, 9, 9, 9},
         {3, 0, 0, 0, 0, 0, 0, 0, 0},
         5},
        {"crew no larger than its units", 8, {100, 3, 3}, {2, 9, 9}, {2, 0, 0}, 2},
        {"to the unit below its cap", 8, {10, 10}, {2, 8}, {2, 6}, 0},
        {"nobody to take them", 8, {10}, {3}, {3}, 0},
        {"a cap of 0 counts as 1", 4, {10, 10}, {0, 9}, {1, 3}, 0},
        {"caps above the shares change nothing", 8, {205505, 58449, 2354, 2354, 2354, 2354, 3030},
         {8, 8, 8, 8, 8, 8, 8}, {5, 2, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FcxUnitThreads plan(c.budget, c.sizes, c.caps);
        EXPECT_EQ(plan.shares, c.shares);
        EXPECT_EQ(plan.crew, c.crew);
    }
}

// Every unit runs once on the share the plan gives it; a unit that grows after another is
// done takes that one's threads, so the shares held never exceed the budget; a failure comes
// back once every unit has run.
TEST(FcxUnitThreads, UnitsRunOnceAndTakeOverTheThreadsOfThoseDone) {
    const ThreadBudgetScope budget(4);
    std::atomic<int> runs[3] = {0, 0, 0};
    std::atomic<bool> smallDone{false};
    unsigned int seen[3] = {0, 0, 0}, grown = 0;
    const auto unit = [&](size_t i, FcxWorkerShare& share) {
        ++runs[i];
        seen[i] = GetThreadBudget();
        if (i == 0) {
            // The large unit grows until the small ones' threads are back (or gives up).
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (share.Threads() < 4 && std::chrono::steady_clock::now() < end) {
                share.Grow();
                std::this_thread::yield();
            }
            grown = GetThreadBudget();
            EXPECT_TRUE(smallDone);
        } else if (i == 2) {
            smallDone = true;
            throw std::runtime_error("unit 2");
        }
    };
    // 3 and 1 threads by size; the two small units are on the crew thread.
    EXPECT_THROW(RunFcxUnits({300, 5, 5}, unit), std::runtime_error);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(seen[0], 3u);
    EXPECT_EQ(seen[1], 1u);
    EXPECT_EQ(seen[2], 1u);
    EXPECT_EQ(grown, 4u);
    // The calling thread holds its own budget again.
    EXPECT_EQ(GetThreadBudget(), 4u);
}

// With two threads or more, side runs on a thread of its own with one of them, at the same time
// as main, which keeps the rest on the calling thread; with one, side runs first, then main,
// on the calling thread. Failures come back once both are done, main's first.
TEST(FcxUnitThreads, SideRunsBesideMainWithinTheBudget) {
    const struct {
        unsigned int budget;
        bool beside;
        unsigned int sideShare, mainShare;
    } cases[] = {{1, false, 1, 1}, {4, true, 1, 3}, {2, true, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        const ThreadBudgetScope budget(c.budget);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> mainStarted{false}, sawMain{false};
        std::thread::id sideThread;
        unsigned int sideShare = 0, mainShare = 0;
        std::vector<char> order;
        std::mutex lock;
        RunFcxBeside(
            [&] {
                sideThread = std::this_thread::get_id();
                sideShare = GetThreadBudget();
                // Beside main, side sees main start (or gives up after a while).
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (c.beside && !mainStarted && std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();
                sawMain = mainStarted.load();
                const std::lock_guard<std::mutex> hold(lock);
                order.push_back('s');
            },
            [&] {
                mainStarted = true;
                mainShare = GetThreadBudget();
                EXPECT_EQ(std::this_thread::get_id(), caller);
                const std::lock_guard<std::mutex> hold(lock);
                order.push_back('m');
            });
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(sideThread != caller, c.beside);
        EXPECT_EQ(sawMain.load(), c.beside);
        if (!c.beside) {
            EXPECT_EQ(order, (std::vector<char>{'s', 'm'}));
        }
        EXPECT_EQ(sideShare, c.sideShare);
        EXPECT_EQ(mainShare, c.mainShare);
        EXPECT_EQ(GetThreadBudget(), c.budget);

        // Both run whatever the other does; main's failure wins.
        std::atomic<int> ran{0};
        const auto fail = [&](const char* what) {
            return [&ran, what] {
                ++ran;
                throw std::runtime_error(what);
            };
        };
        try {
            RunFcxBeside(fail("side"), fail("main"));
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "main");
        }
        EXPECT_EQ(ran.load(), 2);
        try {
            RunFcxBeside(fail("side"), [&] { ++ran; });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "side");
        }
        EXPECT_EQ(ran.load(), 4);
    }
}

}  // namespace
