// Fuzz target: MULT multi-surface files through the readers of the three versions.
#include "FuzzInput.h"
#include "lumivex/BEALineData.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

namespace {

void DeleteSurfaces(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    for (CSurfaceData* s : surfaces) DeleteCsurfaceData(s, true, true);
    surfaces.RemoveAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString path = fuzz::WriteInput("input.mult", data, size);
    CDataFileImplement tool;
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    CBEALineData lines[4];
    int tag = 0;
    tool.ReadMultFile(surfaces, path, tag);
    DeleteSurfaces(surfaces);
    tool.ReadMultFile_2010(surfaces, path, lines[0], lines[1], tag);
    DeleteSurfaces(surfaces);
    tool.ReadMultFile_2012(surfaces, path, lines[0], lines[1], lines[2], lines[3], tag);
    DeleteSurfaces(surfaces);
    return 0;
}
