// Fuzz target: PG2 surface files, plain and with their runner lines.
#include "FuzzInput.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString path = fuzz::WriteInput("input.pg2", data, size);
    CDataFileImplement tool;
    DeleteCsurfaceData(tool.ReadPg2File(path), true, true);
    CBEALineData lines;
    CPipeData pipes;
    DeleteCsurfaceData(tool.ReadPg2File(path, lines, pipes), true, true);
    return 0;
}
