// Free shape builders of the junction connectors.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <vector>

/// \name Cylinder loft (connectors/ConnectorSections.cpp)

/// The lateral surface of the straight cylinder of radius `*radius` between the centres `c1`
/// and `c2`, lofted from a circle at `c1` to one at `c2` (not a solid). Throws Open CASCADE's
/// construction error for coinciding centres or a negative radius.
TopoDS_Shape MakeCylinderLoftBetweenPoints(gp_Pnt c1, gp_Pnt c2, double* radius);

/// \name Stub circles and section pieces (connectors/JunctionStubs.cpp)

/// The full circle of `radius` about `centre` normal to `axis`. Open CASCADE's errors for a
/// zero axis or a negative radius reach the caller.
TopoDS_Edge MakeCircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius);
/// The wire of one edge.
TopoDS_Wire MakeSingleEdgeWire(const TopoDS_Edge& edge);
/// The open ruled-off loft (not a solid, precision 1e-6) from wire `a` to wire `b`.
TopoDS_Shape MakeTwoWireLoft(const TopoDS_Wire& a, const TopoDS_Wire& b);
/// `count` points at equal arc lengths along `edge` from its first parameter (k * length /
/// count, so a closed edge's last sample stops one step short of the first).
std::vector<gp_Pnt> SampleCircleByArcLength(const TopoDS_Edge& edge, int count);
/// The edges of `section`, in exploration order, that are not degenerated and are longer
/// than `minLength`; none for a null section.
std::vector<TopoDS_Edge> SectionPiecesLongerThan(const TopoDS_Shape& section, double minLength);
