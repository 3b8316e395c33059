// Fuzz target: binary GMF files through the GMF library's readers (shared and per-thread),
// as surfaces and as volume meshes.
#include "FuzzInput.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString path = fuzz::WriteInput("input.meshb", data, size);
    CDataFileImplement tool;
    DeleteCsurfaceData(tool.ReadMeshFile_b(path), true, true);
    DeleteCsurfaceData(tool.ReadMeshFile_b_Thread(path), true, true);
    DeleteCsurfaceData(tool.ReadMeshFileB(path, 0), true, true);
    DeleteSolidDataNew(tool.ReadMeshFile_b_Solid(path), true);
    return 0;
}
