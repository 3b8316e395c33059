// Filters of the two process-wide required-point tables (FacetorRestrictPtTable, the points
// taken from the CAD shapes, and FacetorRestrictPtTable2, the points taken from the mesher's
// vertex locations). Each removes records in place and keeps the order of the rest.
//
// Local sizes come from AssignTriangleSizeTable, keyed by its face or edge number, which is
// compared directly with a record's face or edge number. Radii and sizes are squared in
// single precision, as they are stored. Every search state (kd-tree, buffers) belongs to one
// call, so the filters may run beside other proximity searches.
#pragma once

#include "mfc/Array.h"

class CSurfaceData;

/// Removes from the second table the records of object `object` whose face number (non-zero)
/// some record of `object` in the first table also has, then likewise by edge number.
/// `objects` is not read.
void PruneRestrictPointsOfSide(CArray<CSurfaceData*>& objects, int object);

/// Thins the second table: a record of radius 0 goes; a record goes when the first other
/// record of its kind within its radius that lies on another face (kind 2) or edge (kind 1),
/// or belongs to another object, has a smaller non-zero radius.
void ThinCloseRestrictPoints();

/// Removes from the second table (1) every record from the first point of a face of `object`
/// onwards that lies within a third of that face's local size of a first-table point of
/// `object` inside a face, and (2) every edge record within a third of its own radius of a
/// first-table edge point of `object`. `unused` is not read.
void PruneRestrictPointsNearSide(void* unused, int object);

/// Thins the first table around the points of the second: within 0.8 times a second-table
/// point's local size (its own radius when it has none), first-table points with a size are
/// removed (with the own radius of an edge point: every one not inside a face). The nearest
/// first-table point within a twentieth of the size of a point of another object than
/// `object` is always kept.
void ThinRestrictPointsBySizeMaps(int object);
