/*
 * Entry points that start a surface-meshing run and stop one, each on a COCCGeometry that lives
 * only for the call.
 */
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

bool IGES_GUI::DoFacetor(CArray<CSurfaceData*>& objects, double& unused1, double& unused2,
                         double& unused3, double& unused4, double& unused5, double& unused6,
                         int geometricMode, int physicalMode, double globalSize, double secondSize,
                         int geometricMode1, int physicalMode1, double size1, double second1,
                         int geometricMode2, int physicalMode2, double size2, double second2,
                         int geometricMode3, int physicalMode3, double size3, double second3,
                         int mode, bool flag1, bool flag2, double last) {
    COCCGeometry worker;
    const char drive = OpenMolvexMVTempFold();
    // The range test comes first, so a mode outside 0 to 2 never indexes the array: mode 3 simply
    // gives 0.
    const uint8_t kindFlag = (mode >= 0 && mode < 3 && m_MendpassByKind[mode]) ? 1 : 0;
    // Lives until the worker's call has returned, and is destroyed before the worker because it is
    // declared after it.
    FacetorBusyScope busy;
    // Arguments match by position only; bool, int and double convert silently, so a shifted
    // literal or flag could still compile.
    return worker.DoFacetor(objects, unused1, unused2, unused3, unused4, unused5, unused6,
                            geometricMode, physicalMode, globalSize, secondSize, geometricMode1,
                            physicalMode1, size1, second1, geometricMode2, physicalMode2, size2,
                            second2, geometricMode3, physicalMode3, size3, second3, mode, drive,
                            kindFlag, 0.0, flag1, 0.0, 0, 0, flag2, last);
}

void IGES_GUI::DeleteFacetorStop(int mode) {
    COCCGeometry worker;
    worker.DeleteFacetorStop(mode);
}
