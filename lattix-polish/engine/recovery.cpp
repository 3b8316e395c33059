// Error recovery frames.
#include "engine/Recovery.h"

#include <cstdio>

namespace polish {
namespace {

int depth = -1;  // frames open; -1 when none

}  // namespace

int recovery_depth() { return depth; }

void jmp_throw(int value, const char* file, int line) {
    // With no frame open this only reports; the throw below happens either way.
    if (depth < 0) {
        std::printf("%s:%d: JMP_THROW: underflow\n", file, line);
        std::fflush(stdout);
    }
    throw EngineUnwind(value);
}

namespace internal {

bool push_frame(const char* file, int line) {
    // Open frames number depth + 1, so a maximum of 4 refuses the fifth push at depth 3, leaving
    // depth unchanged.
    if (depth + 1 >= RECOVERY_MAX_DEPTH) {
        std::printf("%s:%d: JMP_NEXT: overflow\n", file, line);
        std::fflush(stdout);
        return false;
    }
    ++depth;
    return true;
}

void pop_frame() {
    // A pop with no frame open leaves depth at -1.
    if (depth >= 0) --depth;
}

}  // namespace internal
}  // namespace polish
