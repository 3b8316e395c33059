// The job's threads shared out between the units of work of a surface-meshing request that run
// at once (a group of touching bodies, the lone bodies): a unit's share grows from the threads
// of units that are done, and the shares held at any moment never add up to more than the job's
// budget (trellis/ThreadBudget.h).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "trellis/ThreadBudget.h"

/// How `budget` threads (at least 1) go to units of the given estimated sizes (triangles): a
/// unit whose part of the whole is worth a thread or more runs on a worker of its own, with a
/// share in proportion to its size (at least 1, largest remainders first, ties to the earlier
/// unit); the smaller units go to a crew of workers of one thread each, as many as their part
/// rounds to (at least 1 when there is one, at most their number), which take them one after
/// another. The shares and the crew add up to the budget. Without any size, every unit counts
/// the same. `caps`, when given (one per unit), bound the shares by the threads each unit can
/// keep busy: what a cap holds back goes to the crew while it has units left for a worker, then
/// to the units below their cap, largest remainders first; threads none of them can use stay
/// out of the plan.
struct FcxUnitThreads {
    std::vector<unsigned int> shares;  ///< per unit: its own worker's threads; 0 for a crew unit
    unsigned int crew = 0;             ///< crew workers

    FcxUnitThreads(unsigned int budget, const std::vector<double>& sizes,
                   const std::vector<unsigned int>& caps = {});
};

/// Threads given back by workers that are done, kept until a running unit takes them.
class FcxSpareThreads {
public:
    void Give(unsigned int threads);
    /// All the spare threads (0 when there are none).
    unsigned int TakeAll();

private:
    std::mutex lock_;
    unsigned int spare_ = 0;
};

/// The share of a worker: held on the worker's thread (ThreadShareScope) while it lives, grown
/// by the spare threads at the points its unit chooses (between phases, never inside a team
/// that has started), and given back to the spare threads at its end.
class FcxWorkerShare {
public:
    FcxWorkerShare(FcxSpareThreads& spare, unsigned int threads);
    ~FcxWorkerShare();
    FcxWorkerShare(const FcxWorkerShare&) = delete;
    FcxWorkerShare& operator=(const FcxWorkerShare&) = delete;

    /// Takes the spare threads, if any, into this worker's share.
    void Grow();
    unsigned int Threads() const { return threads_; }

private:
    FcxSpareThreads& spare_;
    unsigned int threads_;
    std::optional<ThreadShareScope> scope_;
};

/// Runs unit(i, share) once for every i from 0 to sizes.size() - 1 by FcxUnitThreads over the
/// calling thread's budget (GetThreadBudget()): each unit of a worker of its own on that
/// worker, the crew units in order of size, largest first, on the crew; a worker whose units
/// are done helps with the crew units left, then gives its threads to the spare ones. The
/// calling thread is one of the workers. When units throw, the exception of the lowest such i is
/// rethrown after every unit has run.
void RunFcxUnits(const std::vector<double>& sizes,
                 const std::function<void(size_t, FcxWorkerShare&)>& unit,
                 const std::vector<unsigned int>& caps = {});

/// RunBeside(side, main) with a share of 1 for `side` (trellis/ThreadBudget.h).
void RunFcxBeside(const std::function<void()>& side, const std::function<void()>& main);
