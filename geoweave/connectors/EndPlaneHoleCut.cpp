// The mirror-node connector's hole shape: cut at an end plane, or filled from an end's rim.
#include "channelmesh/internal/PipeMeshBuilder.h"

TopoDS_Shape PipeMeshBuilder::CutHoleShapeAtEndPlane(int*, int*, const double*, TopoDS_Shape) {
    return TopoDS_Shape();
}

TopoDS_Shape PipeMeshBuilder::FillConnectorHoleFromBoundary(
    int*, const std::vector<std::vector<std::vector<TopoDS_Shape>>>&, int*, TopoDS_Shape&) {
    return TopoDS_Shape();
}
