// Sanitizer defaults for this test binary, which drives Open CASCADE's data exchange.
// Allocation stacks unwound from the unwind tables let the suppressions below name frames
// inside those libraries, which are built without frame pointers; ASAN_OPTIONS and
// LSAN_OPTIONS still apply on top.

// Fifteen frames reach the suppressed frames and unwind at about half the cost of thirty.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:malloc_context_size=15";
}

// The exchange keeps its process-wide parameter tables and controllers for the life of the
// process, and the STEP writer of this release leaks a few small arrays per transfer.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:Interface_Static\n"
           "leak:STEPControl_Controller\n"
           "leak:IGESControl_Controller\n"
           "leak:XSAlgo::Init\n"
           "leak:IFSelect_Editor\n"
           "leak:GeomToStep_MakeDirection\n"
           // Mesa keeps a few allocations of the off-screen context of the drawing tests.
           "leak:libOSMesa\n"
           "leak:libLLVM\n";
}
