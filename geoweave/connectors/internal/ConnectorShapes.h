// Free shape builders of the junction connectors.
#pragma once

#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

/// \name Cylinder loft (connectors/ConnectorSections.cpp)

/// The lateral surface of the straight cylinder of radius `*radius` between the centres `c1`
/// and `c2`, lofted from a circle at `c1` to one at `c2` (not a solid). Throws Open CASCADE's
/// construction error for coinciding centres or a negative radius.
TopoDS_Shape MakeCylinderLoftBetweenPoints(gp_Pnt c1, gp_Pnt c2, double* radius);
