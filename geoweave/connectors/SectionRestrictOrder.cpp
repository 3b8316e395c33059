// Restrict points around the section circle of one line end: which restrict points lie on the
// end's section lines, their order around the circle and the ring positions they serve.
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <vector>

#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionRestrictPoints.h"

bool PipeMeshBuilder::SortRestrictPointsOnSection(int, const std::vector<TopoDS_Shape>&,
                                                  const std::vector<gp_Pnt>&,
                                                  std::vector<ConnectorOpeningRecord>& order,
                                                  std::vector<int>& ringMap, double&) {
    order.clear();
    ringMap.clear();
    return false;
}

bool PipeMeshBuilder::SortRestrictPointsOnSection_Mirror(
    int, const std::vector<TopoDS_Shape>&, const std::vector<gp_Pnt>&,
    std::vector<ConnectorOpeningRecord>& order, std::vector<int>& ringMap, double&) {
    order.clear();
    ringMap.clear();
    return false;
}

bool PipeMeshBuilder::CountRingPointsPerRestrictPoint(int, std::vector<int>&,
                                                      const std::vector<std::vector<TopoDS_Shape>>&,
                                                      const std::vector<gp_Pnt>&, double) {
    return false;
}
