// The objects of channel routes: one sewn shell per route of the volume lines, registered as a
// CAD object not yet meshed. Shared by the pipe-body and pipe-surface requests.
#pragma once

#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <string>

#include "mfc/Array.h"
#include "mfc/String.h"

class COCCGeometry;
class CSurfaceData;

namespace facade_internal {

/// The folder of `path` (up to its last separator, either kind) in this system's form; empty
/// when the path names no folder.
std::string RouteFolderOf(const CString& path);

/// The route's distinct shells of RouteShellTable side by side, gathered from the lines of
/// VolumeLineTable (or, with `working`, of WorkingVolumeLineTable) whose RouteId is `route`;
/// `cooling` says whether all of them are cooling lines.
TopoDS_Compound GatherRouteShells(int route, bool working, bool& cooling);

/// Registers route `route`'s object with `shape` as its CAD shape, named folder + "Cooling
/// Channel" + route + ".step", pipe-body marked, of the cooling domain (or the mixed one when
/// not `cooling`), and widens the six extents (xmax, xmin, ymax, ymin, zmax, zmin) by its box.
/// With `writeStep` the STEP body is written under that name first: false, logged, no object,
/// when it cannot be.
bool ExportRouteObject(COCCGeometry& worker, int route, const TopoDS_Shape& shape, bool cooling,
                       const std::string& folder, CArray<CSurfaceData*>& objects,
                       double* extents[6], bool writeStep);

}  // namespace facade_internal
