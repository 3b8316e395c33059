// IGES_GUI: surface meshing of one host body, forwarded to the per-call worker.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

int IGES_GUI::DoFacetor_ForHalyardAPI_SingleBody(CSurfaceData* object, CComPtr<IDispatch> body,
                                                 std::vector<AssignTriangleSizeEx>& sizes,
                                                 bool nonManifold) {
    COCCGeometry worker;
    return worker.DoFacetor_ForHalyardAPI_SingleBody(object, body, sizes, nonManifold);
}
