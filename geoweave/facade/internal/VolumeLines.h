// Volume lines: the centre lines of runners, channels and heaters that the channel tools make,
// kept by the model state. Each table pairs its records with an edge map whose entry k (from
// 1) is the centre-line edge of record k - 1. The current lines, a saved copy and the virtual
// lines of an edit are kept apart; the virtual pair stands in for the current one while
// VirtualVolumeLinesActive is non-zero. Everything here lives on the host's thread, unlocked.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <cstdint>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "geoweave/FacetorRestrictPt.h"
#include "mfc/Array.h"

extern CArray<VolumeLines> VolumeLineTable;
extern TopTools_IndexedMapOfShape VolumeLineEdgeMap;
extern CArray<VolumeLines> SavedVolumeLineTable;
extern TopTools_IndexedMapOfShape SavedVolumeLineEdgeMap;
extern CArray<VolumeLines> VirtualVolumeLineTable;
extern TopTools_IndexedMapOfShape VirtualVolumeLineEdgeMap;
extern int VirtualVolumeLinesActive;  ///< non-zero: the virtual pair is the active one

/// Line properties of the channel-data file; record i belongs to edge i + 1 of
/// VolumeLineEdgeMap.
extern CArray<VolumeLines> PropertyVolumeLineTable;
/// Working copies of the channel requests, one per volume line in table order.
extern CArray<VolumeLines_Vexel> WorkingVolumeLineTable;
extern CArray<ChannelNode> ChannelNodeTable;  ///< the channel graph
extern int32_t VolumeLineRouteCount;          ///< routes found by the last route labelling

/// Required points of the CAD-surface mesher (the second only for the legacy meshing path).
extern CArray<FacetorRestrictPt> FacetorRestrictPtTable;
extern CArray<FacetorRestrictPt> FacetorRestrictPtTable2;
/// Id lists of the surface meshing's coincident groups.
extern CArray<CArray<int>> CoincidentGroupIdLists;
