// A scope in which the leak checker ignores the calling thread's allocations.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

/// For the tests' own calls into Open CASCADE's data exchange, which keeps its parameter
/// tables for the life of the process and leaks a few small arrays per transfer: naming those
/// frames in a suppression would need every allocation's stack unwound from the unwind tables
/// (the library has no frame pointers), which costs the test binary most of its time.
class LeakCheckPause {
public:
    LeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~LeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

}  // namespace test_support
