// The thread budget of a job: how many threads its work may keep busy at once. The host sets
// it once per job; work that runs tasks side by side (bodies) splits it between them, and
// each task hands its share on to what it starts (a body's mesher threads), so that nested
// teams together never hold more threads than the budget.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

/// The cores this process may run on (its affinity mask), at least 1.
unsigned int GetAvailableCores();

/// The threads work started on the calling thread may use: the calling thread's share when a
/// ThreadShareScope holds one, else the job's budget when a ThreadBudgetScope holds one, else
/// GetAvailableCores(). At least 1.
unsigned int GetThreadBudget();

/// Sets the job's budget (process-wide) and OpenMP's team size on the calling thread for as
/// long as it lives; both are restored when it ends. Set it from the host's thread before the
/// job's work starts, never from a worker. 0 stands for GetAvailableCores().
class ThreadBudgetScope {
public:
    explicit ThreadBudgetScope(unsigned int threads);
    ~ThreadBudgetScope();
    ThreadBudgetScope(const ThreadBudgetScope&) = delete;
    ThreadBudgetScope& operator=(const ThreadBudgetScope&) = delete;

private:
    unsigned int previous_;
    int previousTeam_;
};

/// Gives the calling thread a share of the budget (at least 1), and OpenMP's team size on it,
/// for as long as it lives, for a worker of a team that splits the budget; the thread's
/// previous share and team size come back at the end.
class ThreadShareScope {
public:
    explicit ThreadShareScope(unsigned int threads);
    ~ThreadShareScope();
    ThreadShareScope(const ThreadShareScope&) = delete;
    ThreadShareScope& operator=(const ThreadShareScope&) = delete;

private:
    unsigned int previous_;
    int previousTeam_;
};

/// How `budget` threads are split between `tasks` tasks run side by side: a team of
/// min(tasks, budget) workers (at least 1), worker w (from 0) taking budget / team threads,
/// one more for the first budget % team workers. The shares add up to the budget.
struct ThreadSplit {
    ThreadSplit(unsigned int budget, unsigned int tasks);
    unsigned int team;
    unsigned int ShareOf(unsigned int worker) const;

private:
    unsigned int budget_;
};

/// Runs task(i) for every i from 0 to tasks - 1, tasks side by side on a team of
/// ThreadSplit(GetThreadBudget(), tasks).team threads, the calling thread one of them; each
/// worker holds its share of the budget (ThreadShareScope) while it runs its tasks, which go to
/// the workers as they come free. Returns when every task has run. When tasks throw, the
/// exception of the lowest such i is rethrown then; the others are dropped. The tasks must
/// touch nothing another task touches, and order nothing: whatever they give goes into slots
/// of their own, read in task order after the return.
void RunSideBySide(unsigned int tasks, const std::function<void(unsigned int)>& task);

/// Runs `side` beside `main` when the calling thread's budget (GetThreadBudget()) has 2
/// threads or more: `side` on a thread of its own holding `sideShare` threads of it (at least
/// 1, leaving at least 1), `main` on the calling thread with the rest; else `side`, then
/// `main`, on the calling thread (also when no thread can be had). Returns when both are done.
/// The two must touch nothing the other touches. When either throws, main's exception, else
/// side's, is rethrown once both are done.
void RunBeside(const std::function<void()>& side, const std::function<void()>& main,
               unsigned int sideShare = 1);

/// The indices 0 to count - 1, largest size first (equal sizes in index order): tasks run side
/// by side in this order end with a small one rather than wait on a large one started last.
std::vector<unsigned int> LargestFirst(unsigned int count,
                                       const std::function<size_t(unsigned int)>& size);
