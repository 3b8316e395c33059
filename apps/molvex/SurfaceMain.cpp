// The surface job's module: the molvex program loads it for `molvex surface`, so that the job
// maps and binds the CAD libraries its meshing calls and none that only other jobs call (the
// exchange formats, which the reader helper loads, feature splitting, off-screen drawing).
#include "HostModules.h"
#include "SurfaceCommand.h"
#include "win/ProcessCleanup.h"

extern "C" MOLVEX_MODULE_ENTRY int MolvexSurfaceMain(int argc, char** argv) {
    // As for the other jobs (HostMain.cpp): an interrupted job leaves nothing behind, and
    // what killed jobs left goes now.
    win::InstallInterruptCleanup();
    win::RemoveStaleTemporaryFolders();
    // The meshers' work files, claims and logs live in the job's own private folder.
    const win::JobWorkFolder work;
    LeaveSurfaceMeshesToProcessEnd();
    return RunSurfaceCommand(argc - 2, argv + 2);
}
