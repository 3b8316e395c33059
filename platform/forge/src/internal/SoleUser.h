// A check that an object which keeps scratch state while it works (an Open CASCADE classifier,
// adaptor, projection or extremum search) is used by one thread at a time. Two threads inside
// one such object rarely crash and mostly give wrong answers, which neither the sanitizers nor
// a comparison of results reliably see; in builds with assertions the second user aborts the
// process at once, naming what it used. Without assertions the check costs nothing.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace forge_internal {

class SoleUser {
public:
    // Held while one thread uses the object the SoleUser belongs to.
    class Use {
    public:
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
#ifdef NDEBUG
        Use(const SoleUser&, const char*) {}
#else
        Use(const SoleUser& owner, const char* what) : owner_(owner) {
            if (owner_.users_.fetch_add(1, std::memory_order_acq_rel) != 0) {
                std::fprintf(stderr, "two threads use one %s at once\n", what);
                std::abort();
            }
        }
        ~Use() { owner_.users_.fetch_sub(1, std::memory_order_acq_rel); }

    private:
        const SoleUser& owner_;
#endif
    };

private:
#ifndef NDEBUG
    mutable std::atomic<int> users_{0};
#endif
};

}  // namespace forge_internal
