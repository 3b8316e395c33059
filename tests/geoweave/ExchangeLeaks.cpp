// Leak suppressions for the test binaries that drive Open CASCADE's data exchange and the
// off-screen drawing context. Allocations are unwound by frame pointers (the sanitizer's fast
// default): Open CASCADE has none, so its frames are named only under
// ASAN_OPTIONS=fast_unwind_on_malloc=0; the tests' own exchange calls run inside a
// test_support::LeakCheckPause instead.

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
