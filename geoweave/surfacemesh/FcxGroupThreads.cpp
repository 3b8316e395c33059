// The job's threads shared out between the units of a surface-meshing request run at once.
#include "surfacemesh/internal/FcxGroupThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A worker to start: its own unit, if any, and its threads.
struct WorkerPlan {
    std::optional<size_t> own;
    unsigned int threads = 1;
};

}  // namespace

FcxUnitThreads::FcxUnitThreads(unsigned int budget, const std::vector<double>& sizes,
                               const std::vector<unsigned int>& caps)
    : shares(sizes.size(), 0) {
    budget = std::max(budget, 1u);
    const size_t n = sizes.size();
    if (n == 0) return;
    // 1. Each unit's part of the budget, in threads.
    double total = 0.0;
    for (double s : sizes) total += std::max(s, 0.0);
    std::vector<double> part(n);
    for (size_t i = 0; i < n; ++i)
        part[i] = total > 0.0 ? budget * std::max(sizes[i], 0.0) / total
                              : static_cast<double>(budget) / static_cast<double>(n);

    // 2. Units worth less than a thread go to the crew.
    std::vector<size_t> own;
    double crewPart = 0.0, ownPart = 0.0;
    size_t crewUnits = 0;
    for (size_t i = 0; i < n; ++i) {
        if (part[i] >= 1.0) {
            own.push_back(i), ownPart += part[i];
        } else {
            crewPart += part[i], ++crewUnits;
        }
    }
    if (crewUnits > 0)
        crew = static_cast<unsigned int>(
            std::clamp<long>(std::lround(crewPart), 1L, static_cast<long>(crewUnits)));
    if (own.size() + crew > budget) {  // rounding at the edge: everything to the crew
        std::fill(shares.begin(), shares.end(), 0u);
        crew = static_cast<unsigned int>(std::min<size_t>(n, budget));
        return;
    }

    // 3. The rest in proportion, at least 1 each, the largest remainders first.
    const unsigned int rest = budget - crew;
    std::vector<double> exact(n, 0.0);
    unsigned int given = 0;
    for (size_t i : own) {
        exact[i] = ownPart > 0.0 ? rest * part[i] / ownPart : 1.0;
        shares[i] = std::max(1u, static_cast<unsigned int>(std::floor(exact[i])));
        given += shares[i];
    }
    while (given < rest) {
        size_t best = own.front();
        for (size_t i : own)
            if (exact[i] - shares[i] > exact[best] - shares[best]) best = i;
        ++shares[best], ++given;
    }
    while (given > rest) {  // the floors of 1 took more than the rest: the largest give back
        size_t best = own.front();
        for (size_t i : own)
            if (shares[i] > shares[best]) best = i;
        --shares[best], --given;
    }

    // 4. The caps: what they hold back goes where it can be used.
    if (caps.size() != n) return;
    unsigned int held = 0;
    for (size_t i : own) {
        const unsigned int cap = std::max(caps[i], 1u);
        if (shares[i] > cap) held += shares[i] - cap, shares[i] = cap;
    }
    for (; held > 0 && crew < crewUnits; --held) ++crew;
    for (; held > 0; --held) {
        std::optional<size_t> best;
        for (size_t i : own)
            if (shares[i] < std::max(caps[i], 1u) &&
                (!best || exact[i] - shares[i] > exact[*best] - shares[*best]))
                best = i;
        if (!best) break;
        ++shares[*best];
    }
}

void FcxSpareThreads::Give(unsigned int threads) {
    const std::lock_guard<std::mutex> hold(lock_);
    spare_ += threads;
}

unsigned int FcxSpareThreads::TakeAll() {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(spare_, 0u);
}

FcxWorkerShare::FcxWorkerShare(FcxSpareThreads& spare, unsigned int threads)
    : spare_(spare), threads_(std::max(threads, 1u)) {
    scope_.emplace(threads_);
}

FcxWorkerShare::~FcxWorkerShare() {
    scope_.reset();
    spare_.Give(threads_);
}

void FcxWorkerShare::Grow() {
    const unsigned int more = spare_.TakeAll();
    if (more == 0) return;
    threads_ += more;
    scope_.reset();
    scope_.emplace(threads_);
}

void RunFcxUnits(const std::vector<double>& sizes,
                 const std::function<void(size_t, FcxWorkerShare&)>& unit,
                 const std::vector<unsigned int>& caps) {
    const size_t n = sizes.size();
    if (n == 0) return;
    const FcxUnitThreads plan(GetThreadBudget(), sizes, caps);

    // 1. The workers: one per unit of its own, then the crew; the crew units largest first.
    std::vector<WorkerPlan> workers;
    std::vector<size_t> crewUnits;
    for (size_t i = 0; i < n; ++i) {
        if (plan.shares[i] > 0) {
            workers.push_back({i, plan.shares[i]});
        } else {
            crewUnits.push_back(i);
        }
    }
    for (unsigned int c = 0; c < plan.crew; ++c) workers.push_back({std::nullopt, 1});
    std::stable_sort(crewUnits.begin(), crewUnits.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });

    // 2. Each worker runs its unit, then crew units while there are any left.
    FcxSpareThreads spare;
    std::atomic<size_t> nextCrew{0};
    std::vector<std::exception_ptr> failures(n);
    auto run = [&](size_t i, FcxWorkerShare& share) {
        try {
            unit(i, share);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    auto work = [&](const WorkerPlan& w) {
        FcxWorkerShare share(spare, w.threads);
        if (w.own) run(*w.own, share);
        for (size_t k = nextCrew++; k < crewUnits.size(); k = nextCrew++) run(crewUnits[k], share);
    };
    std::vector<std::thread> team;
    std::vector<WorkerPlan> unstarted;
    for (size_t w = 1; w < workers.size(); ++w) {
        try {
            team.emplace_back(work, workers[w]);
        } catch (const std::system_error&) {
            unstarted.push_back(workers[w]);  // no thread to be had: the calling thread runs it
        }
    }
    work(workers.front());
    for (const WorkerPlan& w : unstarted) work(w);
    for (std::thread& t : team) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void RunFcxBeside(const std::function<void()>& side, const std::function<void()>& main) {
    RunBeside(side, main, 1);
}
