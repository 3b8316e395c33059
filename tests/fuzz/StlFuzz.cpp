// Fuzz target: STL files, binary and ASCII, read into a surface.
#include "FuzzInput.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataFileImplement tool;
    DeleteCsurfaceData(tool.ReadStlFile(fuzz::WriteInput("input.stl", data, size)), true, true);
    return 0;
}
