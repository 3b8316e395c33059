// Fuzz target: meshing-parameter files through the general check and reader and the host-CAD
// wrapper (the Halyard check and reader); the other layouts run the same reader.
#include "FuzzInput.h"
#include "facade/internal/ModelState.h"
#include "geoweave/IGES_GUI.h"

namespace {

// The out-parameters of the readers.
struct Groups {
    int flags[4][3] = {};
    double values[4][3] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IGES_GUI gui;
    CString path = fuzz::WriteInput("input.mdata", data, size);
    CString folder = L"/nonexistent";
    Groups g;
    CArray<CString> cadPaths;
    CArray<int> codes, shapes;
    CArray<double> sizes;
    auto& f = g.flags;
    auto& v = g.values;
    gui.CheckMeshingParameterDataExist(path);
    gui.LoadFacetorMeshingParameter(
        path, folder, f[0][0], f[0][1], f[0][2], v[0][0], v[0][1], v[0][2], f[1][0], f[1][1],
        f[1][2], v[1][0], v[1][1], v[1][2], f[2][0], f[2][1], f[2][2], v[2][0], v[2][1], v[2][2],
        f[3][0], f[3][1], f[3][2], v[3][0], v[3][1], v[3][2], cadPaths, codes, shapes, sizes);
    // The host-CAD wrapper runs the Halyard check and reader, then moves the assignments.
    CArray<CSurfaceData*> objects;
    double box[6] = {};
    double maxVersion = 1.8, found = 0;
    gui.LoadFacetorMeshingParameter_Fcx(
        objects, path, CString(), box[0], box[1], box[2], box[3], box[4], box[5], f[0][0], f[0][1],
        f[0][2], v[0][0], v[0][1], v[0][2], f[1][0], f[1][1], f[1][2], v[1][0], v[1][1], v[1][2],
        f[2][0], f[2][1], f[2][2], v[2][0], v[2][1], v[2][2], f[3][0], f[3][1], f[3][2], v[3][0],
        v[3][1], v[3][2], codes, sizes, false, false, &maxVersion, &found);
    LoadedAssignTriangleSizeTable.RemoveAll();
    AssignTriangleSizeTable.RemoveAll();
    return 0;
}
