// Section curve approximation: one smooth edge through the pieces of a section curve, ordered
// by angle about the node or along a chain of touching pieces.
#include "channelmesh/internal/PipeMeshBuilder.h"

TopoDS_Edge PipeMeshBuilder::ApproximateEdgesInAngularOrder(const std::vector<TopoDS_Edge>&,
                                                            gp_Pnt) {
    return TopoDS_Edge();
}

void PipeMeshBuilder::ApproximateSectionCurveGroups(SectionEdgeGroups&, std::vector<bool>&,
                                                    gp_Pnt) {}

TopoDS_Edge PipeMeshBuilder::ApproximateEdgeChain(const std::vector<TopoDS_Edge>&, const int&) {
    return TopoDS_Edge();
}
