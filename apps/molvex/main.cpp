// molvex: the command-line host of the meshing engine. The program answers --version itself
// and runs every job in a module loaded for it (HostModules.h): the volume job's brings the
// mesh side alone, the surface job's the CAD libraries its meshing calls, the drawing job's
// off-screen drawing, the others' the geometry side and its CAD libraries. A small job thus
// never waits for libraries it does not use to be mapped, relocated and initialised.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "HostModules.h"

namespace {

// The module's path: in the library folder, found from the program's own folder (the
// loader's search would start from whoever calls dlopen, which a sanitizer's wrapper of it
// changes). The program stays free of the C++ library, which --version would load.
void ModulePath(const HostModule& module, char (&path)[PATH_MAX]) {
    char self[PATH_MAX];
    const char* slash = realpath("/proc/self/exe", self) ? std::strrchr(self, '/') : nullptr;
    if (slash == nullptr) {
        std::snprintf(path, sizeof path, "%s", module.file);
        return;
    }
    std::snprintf(path, sizeof path, "%.*s/%s/%s", static_cast<int>(slash - self), self,
                  MOLVEX_MODULE_FOLDER, module.file);
}

// Loads the module and runs its entry; exit status 1 with one line when it cannot be had.
int RunModule(const HostModule& module, int argc, char** argv) {
    char path[PATH_MAX];
    ModulePath(module, path);
    // Bound lazily: a job calls a small part of what its libraries import.
    void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    void* entry = handle != nullptr ? dlsym(handle, module.entry) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "molvex: %s\n", dlerror());
        return 1;
    }
    // The module stays loaded until the process ends: its libraries' exit handlers run then.
    return reinterpret_cast<int (*)(int, char**)>(entry)(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("molvex %s\n", MOLVEX_VERSION);
        return 0;
    }
    const bool volume = argc >= 2 && std::strcmp(argv[1], "volume") == 0;
    // The volume job's parallel passes are short and far apart (TetGen's helper works in
    // between), and so are the surface job's (one team per group of bodies, the faces inside
    // a body on threads of the mesher's own): OpenMP's idle threads, spinning for the next
    // pass by default, would burn more processor time than the passes take, on the cores the
    // mesher's threads and the serial stages need. Read when OpenMP is loaded with the
    // module; a policy the user set stays.
    const bool surface = argc >= 2 && std::strcmp(argv[1], "surface") == 0;
    if (volume || surface) setenv("OMP_WAIT_POLICY", "passive", 0);
    const HostModule* module = &kJobsModule;
    for (const HostJob& job : kHostJobs) {
        if (argc >= 2 && std::strcmp(argv[1], job.word) == 0) module = job.module;
    }
    return RunModule(*module, argc, argv);
}
