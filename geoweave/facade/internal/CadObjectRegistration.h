// Registration of a new CAD object in the model tables, shared by the CAD import and the
// pipe-body request.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>

#include "mfc/Array.h"

class COCCGeometry;
class CSurfaceData;

namespace facade_internal {

/// The fields in which the callers' objects differ.
struct CadObjectFields {
    int32_t Body = 1;  ///< body number, from 1
    int32_t DomainCode = -1;
    int16_t SourceKind = -1;  ///< 4 for a pipe body, -1 for an imported one
};

/// Makes a CAD object not yet meshed for `stored` with its `faces` and `edges` (numbered as
/// the object addresses them): face areas and their sum, the stored shape's volume (unless a
/// CadVolumeScope skips it), the shortest edge, selection arrays and their counts. Appends the
/// shape and maps to the model tables and the object to `objects`, triangulates the object at
/// `deflection` and widens the six running bounds (xmax, xmin, ymax, ymin, zmax, zmin), which give
/// the object's box. Returns the object (owned by `objects`). An Open CASCADE error while measuring
/// leaves every table as it was.
CSurfaceData* RegisterCadObject(COCCGeometry& worker, CArray<CSurfaceData*>& objects,
                                const TopoDS_Shape& stored, const TopTools_IndexedMapOfShape& faces,
                                const TopTools_IndexedMapOfShape& edges,
                                const CadObjectFields& fields, double deflection, double bounds[6]);

}  // namespace facade_internal
