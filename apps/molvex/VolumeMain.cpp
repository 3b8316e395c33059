// The volume job's module: the molvex program loads it for `molvex volume`, so that the job
// maps and relocates the mesh side's libraries and none of the CAD libraries.
#include "HostModules.h"
#include "VolumeCommand.h"
#include "win/ProcessCleanup.h"

extern "C" MOLVEX_MODULE_ENTRY int MolvexVolumeMain(int argc, char** argv) {
    // As for the other jobs (HostMain.cpp): an interrupted job leaves nothing behind, and
    // what killed jobs left goes now.
    win::InstallInterruptCleanup();
    win::RemoveStaleTemporaryFolders();
    // The meshers' work files, claims and logs live in the job's own private folder.
    const win::JobWorkFolder work;
    return RunVolumeCommand(argc - 2, argv + 2);
}
