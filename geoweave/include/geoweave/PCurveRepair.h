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
