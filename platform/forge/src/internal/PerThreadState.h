// State each thread keeps for one document: set-ups of projections and evaluators, which keep
// scratch state while they work and cost more to make than to use. A thread_local object would
// live as long as its thread, and OpenMP's pool threads outlive every document: what they kept
// of one (its surfaces and the set-ups over them) would stay until the process ends. Here a
// thread's state is made on its first use and released with its owner, whichever thread asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace forge_internal {

// One State per thread that asks, for one owner. State may be incomplete where the owner is
// destroyed (a shared_ptr keeps its deleter); Mine() is called where it is complete.
template <class State>
class PerThreadState {
public:
    PerThreadState() = default;
    PerThreadState(const PerThreadState&) = delete;
    PerThreadState& operator=(const PerThreadState&) = delete;

    // The calling thread's state, made on its first call; only that thread uses it. A thread
    // that ended leaves its state to a later thread given the same id, which is never two
    // threads at once.
    State& Mine() const {
        // The last owner this thread asked, by number: numbers are never reused, so a state
        // of an owner that is gone is never reached through it.
        thread_local Last last;
        if (last.owner == number_) return *last.state;
        const std::lock_guard<std::mutex> hold(lock_);
        std::shared_ptr<State>& state = states_[std::this_thread::get_id()];
        if (!state) state = std::make_shared<State>();
        last = {number_, state.get()};
        return *state;
    }

private:
    struct Last {
        uint64_t owner = 0;
        State* state = nullptr;
    };
    static uint64_t NextNumber() {
        static std::atomic<uint64_t> next{0};
        return ++next;
    }

    const uint64_t number_ = NextNumber();
    mutable std::mutex lock_;  // guards states_
    mutable std::unordered_map<std::thread::id, std::shared_ptr<State>> states_;
};

}  // namespace forge_internal
