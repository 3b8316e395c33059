// The job's thread budget and its shares.
#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "trellis/ThreadBudget.h"

namespace {

// 0 while no job has set a budget.
std::atomic<unsigned int> g_budget{0};
// 0 while the thread holds no share.
thread_local unsigned int t_share = 0;

}  // namespace

unsigned int GetAvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned int>(std::max(CPU_COUNT(&set), 1));
}

unsigned int GetThreadBudget() {
    if (t_share > 0) return t_share;
    const unsigned int budget = g_budget.load(std::memory_order_relaxed);
    return budget > 0 ? budget : GetAvailableCores();
}

ThreadBudgetScope::ThreadBudgetScope(unsigned int threads)
    : previous_(g_budget.load()), previousTeam_(omp_get_max_threads()) {
    const unsigned int budget = threads > 0 ? threads : GetAvailableCores();
    g_budget.store(budget);
    omp_set_num_threads(static_cast<int>(budget));
}

ThreadBudgetScope::~ThreadBudgetScope() {
    g_budget.store(previous_);
    omp_set_num_threads(previousTeam_);
}

ThreadShareScope::ThreadShareScope(unsigned int threads)
    : previous_(t_share), previousTeam_(omp_get_max_threads()) {
    t_share = std::max(threads, 1u);
    // A worker's OpenMP loops keep to its share too: a thread OpenMP did not start would
    // otherwise take the process's default team, as many threads as there are cores.
    omp_set_num_threads(static_cast<int>(t_share));
}

ThreadShareScope::~ThreadShareScope() {
    t_share = previous_;
    omp_set_num_threads(previousTeam_);
}

ThreadSplit::ThreadSplit(unsigned int budget, unsigned int tasks)
    : team(std::max(std::min(tasks, budget), 1u)), budget_(std::max(budget, 1u)) {}

unsigned int ThreadSplit::ShareOf(unsigned int worker) const {
    return budget_ / team + (worker < budget_ % team ? 1 : 0);
}

void RunSideBySide(unsigned int tasks, const std::function<void(unsigned int)>& task) {
    const ThreadSplit split(GetThreadBudget(), tasks);
    std::atomic<unsigned int> next{0};
    std::vector<std::exception_ptr> failures(tasks);
    auto work = [&](unsigned int worker) {
        const ThreadShareScope share(split.ShareOf(worker));
        for (unsigned int i = next++; i < tasks; i = next++) {
            try {
                task(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> team;
    team.reserve(split.team - 1);
    for (unsigned int w = 1; w < split.team; ++w) {
        try {
            team.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the workers started take the rest
        }
    }
    work(0);
    for (std::thread& t : team) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void RunBeside(const std::function<void()>& side, const std::function<void()>& main,
               unsigned int sideShare) {
    const unsigned int budget = GetThreadBudget();
    std::exception_ptr sideFailure, mainFailure;
    const auto guarded = [](const std::function<void()>& work, std::exception_ptr& failure) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread helper;
    if (budget >= 2) {
        sideShare = std::clamp(sideShare, 1u, budget - 1);
        try {
            helper = std::thread([&] {
                const ThreadShareScope own(sideShare);
                guarded(side, sideFailure);
            });
        } catch (const std::system_error&) {
            // no thread to be had: side runs first on the calling thread
        }
    }
    if (helper.joinable()) {
        const ThreadShareScope rest(budget - sideShare);
        guarded(main, mainFailure);
        helper.join();
    } else {
        guarded(side, sideFailure);
        guarded(main, mainFailure);
    }
    if (mainFailure) std::rethrow_exception(mainFailure);
    if (sideFailure) std::rethrow_exception(sideFailure);
}

std::vector<unsigned int> LargestFirst(unsigned int count,
                                       const std::function<size_t(unsigned int)>& size) {
    std::vector<size_t> sizes(count);
    for (unsigned int i = 0; i < count; ++i) sizes[i] = size(i);
    std::vector<unsigned int> order(count);
    for (unsigned int i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned int a, unsigned int b) { return sizes[a] > sizes[b]; });
    return order;
}
