// End transition points: the section disc of a line end at a connector and the rows of points
// between that disc and the restrict points the connector carries there.
#include <gp_Pnt.hxx>
#include <vector>

#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionRestrictPoints.h"

std::vector<gp_Pnt> PipeMeshBuilder::ComputeNodeEndDisc(const int&) { return {}; }

std::vector<gp_Pnt> PipeMeshBuilder::ComputeNodeEndDisc_Mirror(const int&) { return {}; }

bool PipeMeshBuilder::BuildEndTransitionPoints(const int&, const int&, const int&,
                                               const std::vector<gp_Pnt>&,
                                               const std::vector<ConnectorOpeningRecord>&,
                                               const std::vector<int>&, std::vector<Vec3f>& rows) {
    rows.clear();
    return false;
}

bool PipeMeshBuilder::BuildEndTransitionPoints_Mirror(const int&, const int&, const int&,
                                                      const std::vector<gp_Pnt>&,
                                                      const std::vector<ConnectorOpeningRecord>&,
                                                      const std::vector<int>&,
                                                      std::vector<Vec3f>& rows) {
    rows.clear();
    return false;
}
