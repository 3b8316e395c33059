// Fuzz target: OBJ and OFF files; both readers take every input.
#include "FuzzInput.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataFileImplement tool;
    DeleteCsurfaceData(tool.ReadObjFile(fuzz::WriteInput("input.obj", data, size)), true, true);
    DeleteCsurfaceData(tool.ReadOFFFile(fuzz::WriteInput("input.off", data, size)), true, true);
    return 0;
}
