// The free boundary of a connector shape (edges of one face only: not shared, not a seam) and
// the placing of restrict points on it, so that the CAD-surface mesher can pin the nodes where
// pipe rings attach. Face and edge numbers are those of the mesher drivers
// (channelmesh/internal/CadMesherDrivers.h): faces and each face's edges in exploration order
// from 1, every edge counted. Millimetres.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "connectors/internal/ConnectorRestrictPoint.h"

/// Empties `edges` and fills it with the free boundary edges of the faces of `shape`, without
/// degenerated ones: in the order the walk over faces, then each face's edges, first meets
/// them, with that occurrence's orientation. A null shape or one of wire level or below leaves
/// `edges` untouched.
void CollectShapeFacesAndEdges(const TopoDS_Shape& shape, CadMesherEdgeMap& edges);

/// \name Restrict points (connectors/ConnectorRestrictPoints.cpp)
/// Each places the records of its point list on the nearest place of the shape's free boundary
/// (writing Point, EdgeParam, FaceUV, EdgeNumber, FaceNumber and State 1) and returns nothing.
/// A null shape or one of wire level or below empties the point list. Without free edges the
/// message box "the boundary wire to calculate restrict point is null error~!!" shows and the
/// list is emptied; a point without a distance solution shows "can't find restrict point from
/// pipe endpoint to connector surface " and ends the placing (later records unchanged).
///
/// The records of input.RestrictPoints; each placed point's index is filed under its edge in
/// PointEdges / EdgePointIndices. A point nearest a vertex goes to the first free edge (faces,
/// then edges, in order) holding that vertex.
void FindRestrictPointsOnConnectorSurface(const TopoDS_Shape& shape, CadMesherInput& input);
/// The same on a plain list; appends one (face number, edge number) pair per free boundary
/// edge (degenerated ones included) when the list is not empty. False when the placing
/// stopped (no free edge, a point without distance solution, an emptied list).
bool FindRestrictPointsOnConnectorSurface_2(const TopoDS_Shape& shape,
                                            std::vector<ConnectorRestrictPoint>& points,
                                            std::vector<int32_t>& faceNumbers,
                                            std::vector<int32_t>& edgeNumbers);
/// Degenerated edges are left out; only points whose nearest place lies inside an edge are
/// placed. Appends a pair per free edge and selects the free edge touching `reference` in the
/// most places (two at least). Then, when every point was placed: in mirror mode the pair lists
/// are narrowed to the selected edge (emptied without one); otherwise every free edge other
/// than the selected one that received no point is divided into pieces of about `step`
/// (n = length / step, truncated), and its n - 1 inner points are appended in State 1.
void FindRestrictPointsOnConnectorSurface_Mirror(const TopoDS_Shape& shape,
                                                 std::vector<ConnectorRestrictPoint>& points,
                                                 std::vector<int32_t>& faceNumbers,
                                                 std::vector<int32_t>& edgeNumbers,
                                                 const TopoDS_Edge& reference, double step,
                                                 bool mirrorMode);
