// Fuzz target: PG3S skin files, as a raw surface and as the display skin of a solid.
#include "FuzzInput.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString path = fuzz::WriteInput("input.pg3S", data, size);
    CDataFileImplement tool;
    CArray<int> index;
    DeleteCsurfaceData(tool.ReadP3HSFile_Mult(path, index), true, true);
    CSolidDataNew* solid = InitialSolidDataNew(0);
    tool.ReadP3HSFile(solid, path);
    DeleteSolidDataNew(solid, true);
    return 0;
}
