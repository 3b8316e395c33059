// Passes over large tables split into parts run side by side. A part reads and writes only
// what is its own (or sets bits atomically), so the result is the one a single pass gives,
// in the same order; only the time differs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace lattix::volume {

/// The number of parts for count items: one per perPart items, at least 1 and at most 4
/// (the passes split this way wait on memory, which a few threads overlap well).
inline size_t partsFor(size_t count, size_t perPart) {
    return std::clamp<size_t>(count / std::max<size_t>(perPart, 1), 1, 4);
}

/// Runs work(part, begin, end) over the parts of [0, count), the first on this thread and
/// the others each on a thread of its own (here too when no thread can be had). True when
/// every part's work returned true.
template <class Work>
bool inParts(size_t count, size_t parts, Work work) {
    std::vector<char> ok(parts, 0);
    auto run = [&](size_t p) { ok[p] = work(p, p * count / parts, (p + 1) * count / parts); };
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(run, p);
        } catch (const std::system_error&) {
            run(p);
        }
    }
    run(0);
    for (std::thread& t : threads) t.join();
    return std::find(ok.begin(), ok.end(), 0) == ok.end();
}

}  // namespace lattix::volume
