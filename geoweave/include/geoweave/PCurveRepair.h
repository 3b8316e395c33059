// Repair of loaded CAD shapes whose edges' curves on their faces (p-curves) disagree with the
// edges' curves in space, as some CAD systems write them.
#pragma once

#include <TopoDS_Shape.hxx>

/// Makes again, by projecting the edge's curve in space onto the face's surface over the
/// curve's own range, every p-curve of shape that lies farther from that curve than twice the
/// edge's tolerance. The edges are updated in place (every shape that shares them sees the
/// repair); seams and degenerated edges are left as they are. Returns the number of p-curves
/// made again; one that cannot be projected stays as it was.
int RepairPCurves(const TopoDS_Shape& shape);

/// Stores on every edge of a planar face of shape the p-curve that Open CASCADE would otherwise
/// project again at each query (it makes one on the fly for a plane when none is stored): the
/// same curve over the same range, so that every later reader finds it made. The edges are
/// updated in place; an edge whose projection fails is left as it was. Returns the number of
/// p-curves stored.
int StorePlanePCurves(const TopoDS_Shape& shape);
