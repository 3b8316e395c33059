// IGES_GUI: the boundary-quad pyramid exports, forwarded unchanged to the channel meshing.
#include "channelmesh/internal/BoundaryQuadPyramids.h"
#include "geoweave/IGES_GUI.h"

CSolidDataNew* IGES_GUI::BuildPyramidForEachBoundaryQuadFace(CArray<CSolidDataNew*>& solids,
                                                             bool& cleared) {
    return channelmesh_internal::BuildPyramidForEachBoundaryQuadFace(solids, cleared);
}

CSolidDataNew* IGES_GUI::BuildPyramidForEachBoundaryQuadFace(CSolidDataNew* solid, bool& cleared) {
    return channelmesh_internal::BuildPyramidForEachBoundaryQuadFace(solid, cleared);
}
