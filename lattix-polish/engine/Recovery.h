// Error recovery frames: the one way a failing engine routine unwinds to the driver that
// owns the nearest frame (compute, the parameter check, the phase drivers).
//
// A routine that finds a failure raises its message (prierr or an interface message, which
// leaves a negative last_status) and throws that status with jmp_throw; 1 leaves a frame
// without an error. The frame owner runs its body through run_in_recovery_frame, which
// returns the body's own result or the thrown value. Routine names pushed by the routines
// the throw leaves stay on the routine-name stack, so later error stacks still show them.
//
// Nothing here ends the process: a throw with no frame reaches the C interface, whose entry
// points catch every exception and answer with their failure value.
#pragma once

namespace polish {

/// The value thrown to a recovery frame.
class EngineUnwind {
public:
    explicit EngineUnwind(int value) : value_(value) {}
    int value() const { return value_; }

private:
    int value_;
};

/// Deepest nesting of frames; a deeper push fails the push itself (the enclosing frame gets
/// RECOVERY_OVERFLOW_STATUS).
constexpr int RECOVERY_MAX_DEPTH = 100;
constexpr int RECOVERY_OVERFLOW_STATUS = -7000;

/// Frames currently open; -1 when none is.
int recovery_depth();

/// Throws value to the nearest frame. Without a frame it first prints
/// "<file>:<line>: JMP_THROW: underflow" on standard output.
[[noreturn]] void jmp_throw(int value, const char* file, int line);

/// Outcome of a body run under a frame.
struct FrameResult {
    bool thrown;  ///< true when the body left by jmp_throw
    int value;    ///< the body's result, or the thrown value
};

namespace internal {
bool push_frame(const char* file, int line);  // false (after its diagnostic) at the limit
void pop_frame();
}  // namespace internal

/// Runs body (returning int) under a new frame. At the depth limit it prints
/// "<file>:<line>: JMP_NEXT: overflow" on standard output and throws
/// RECOVERY_OVERFLOW_STATUS to the enclosing frame instead of running body.
template <class F>
FrameResult run_in_recovery_frame(const char* file, int line, F&& body) {
    if (!internal::push_frame(file, line)) jmp_throw(RECOVERY_OVERFLOW_STATUS, file, line);
    try {
        int value = body();
        internal::pop_frame();
        return {false, value};
    } catch (const EngineUnwind& unwind) {
        internal::pop_frame();
        return {true, unwind.value()};
    } catch (...) {
        internal::pop_frame();
        throw;
    }
}

}  // namespace polish
