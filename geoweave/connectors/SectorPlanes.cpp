// The section of a connector shape by the sector planes of a mirrored line end.
#include "channelmesh/internal/PipeMeshBuilder.h"

TopoDS_Shape PipeMeshBuilder::SectionShapeBySectorPlanes(int&, int&, const double[3],
                                                         TopoDS_Shape) {
    return TopoDS_Shape();
}
