// Route labelling as one stand-alone call.
#pragma once

/// Finds the neighbours of the volume lines and labels their routes (VolumeLineRouteCount
/// keeps the count), then empties VolumeLineTable and VolumeLineEdgeMap together and sets the
/// word `handle` points to (when not null) to null. Returns 0. Raises as
/// CPipeGeometryTool::FindVolumeLineNeighbours does, before anything is emptied.
int LabelRoutesThenClearLines(void** handle);
