// Registration of one B-Rep shape as a CAD object of the model.
#pragma once

#include <TopoDS_Shape.hxx>

#include "mfc/Array.h"

class CSurfaceData;

namespace facade_internal {

/// Appends `shape` with its face and edge maps to the shape tables and a new CAD object (state
/// not yet meshed, type code `domainCode`, visible) to `objects`, which owns it. The object
/// gets its CAD shape index, per-face areas, area, volume, unselected face and edge flags, its
/// shortest edge length, and the box of the display triangulation that is attached to its
/// faces. Returns the new object.
CSurfaceData* AddShapeObject(CArray<CSurfaceData*>& objects, const TopoDS_Shape& shape,
                             int domainCode);

}  // namespace facade_internal
