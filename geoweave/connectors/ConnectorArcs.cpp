// Connector arcs: the stretch of a pipe end's section circle that no section edge covers is
// closed by one arc of the circle between end points of those edges.
#include "channelmesh/internal/PipeMeshBuilder.h"

void PipeMeshBuilder::BuildConnectorArcs(SectionEdgeGroups&,
                                         const std::vector<ANNKdTree_Vexel_Base*>&,
                                         const std::vector<const std::vector<gp_Pnt>*>&,
                                         std::vector<bool>&) {}
