// Sanitizer defaults of the command-line host. Open CASCADE is built without frame pointers,
// so a fast-unwound stack of its allocations ends in its allocator: leaks allocated there are
// not reported by the host (the test binaries drive the same exchange with whole stacks and
// name its process-wide tables one by one). Whole stacks would make every allocation of a
// meshing run about twice as slow. Without a sanitizer nothing calls these.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:Standard_MMgrRaw\n"
           "leak:IFSelect_Editor\n"
           "leak:GeomToStep_MakeDirection\n"
           // Mesa keeps a few allocations of an off-screen context after it is destroyed.
           "leak:libOSMesa\n";
}
