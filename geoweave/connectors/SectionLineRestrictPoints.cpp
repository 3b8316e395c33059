// Restrict points on the section lines of a junction: where the ring positions of every end
// meet the lines, thinned and merged, with the nodes of the deeper layers beneath them.
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionRestrictPoints.h"

bool PipeMeshBuilder::FindRestrictPointsOnSectionLines(
    const std::vector<std::vector<std::vector<TopoDS_Shape>>>&, int, std::vector<gp_Pnt>& points,
    double&) {
    points.clear();
    return false;
}

bool PipeMeshBuilder::FindRestrictPointsOnSectionLines_Mirror(
    const std::vector<std::vector<std::vector<TopoDS_Shape>>>&, int, std::vector<gp_Pnt>& points,
    double&) {
    points.clear();
    return false;
}
