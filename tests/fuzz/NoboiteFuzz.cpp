// Fuzz target: noboite tetrahedral meshes, text and both binary forms.
#include "FuzzInput.h"
#include "lumivex/PG3Cell_new.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString text = fuzz::WriteInput("input.noboite", data, size);
    DeleteSolidDataNew(CSolidDataNewImplement().ReadNoBoFileASCII(text), true);
    CArray<PG3Cell_new> cells;
    CArray<Vec3f> points;
    CDataProjectSolidTool::ReadNoBoFile(text, cells, points);

    CSolidDataNew* solid = nullptr;
    CDataProjectSolidTool::ReadNoBoB8File(fuzz::WriteInput("input.noboiteb8", data, size), solid);
    DeleteSolidDataNew(solid, true);
    solid = nullptr;
    CDataProjectSolidTool::ReadNoBoBFile(fuzz::WriteInput("input.noboiteb", data, size), solid);
    DeleteSolidDataNew(solid, true);
    return 0;
}
