// Volume lines: the centre lines of runners, channels and heaters that the channel tools make,
// kept by the model state. Each table pairs its records with an edge map whose entry k (from
// 1) is the centre-line edge of record k - 1. The current lines, a saved copy and the virtual
// lines of an edit are kept apart.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <cstdint>
#include <vector>

#include "mfc/Array.h"

/// One volume line as the facade keeps it; copies are deep.
struct VolumeLines {
    int32_t LinkNumber = -1;  ///< the volume-line link number of the object it belongs to
    bool HeatingElement = false;
    int32_t HeatingElementKind = 0;
    std::vector<double> HeatingElementDimensions;
};

extern CArray<VolumeLines> VolumeLineTable;
extern TopTools_IndexedMapOfShape VolumeLineEdgeMap;
extern CArray<VolumeLines> SavedVolumeLineTable;
extern TopTools_IndexedMapOfShape SavedVolumeLineEdgeMap;
extern CArray<VolumeLines> VirtualVolumeLineTable;
extern TopTools_IndexedMapOfShape VirtualVolumeLineEdgeMap;
