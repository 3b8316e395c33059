// The drawing job's module: the molvex program loads it for `molvex draw`, the one job that
// draws off screen and so the one that loads OSMesa (and what it brings).
#include "DrawCommand.h"
#include "HostModules.h"
#include "win/ProcessCleanup.h"

extern "C" MOLVEX_MODULE_ENTRY int MolvexDrawMain(int argc, char** argv) {
    // As for the other jobs (HostMain.cpp): an interrupted job leaves nothing behind, and
    // what killed jobs left goes now.
    win::InstallInterruptCleanup();
    win::RemoveStaleTemporaryFolders();
    // The meshers' work files, claims and logs live in the job's own private folder.
    const win::JobWorkFolder work;
    return RunDrawCommand(argc - 2, argv + 2);
}
