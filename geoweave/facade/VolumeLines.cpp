// The volume-line tables of the model state, and their clearing.
#include "facade/internal/VolumeLines.h"

#include "facade/internal/OCCGeometry.h"

CArray<VolumeLines> VolumeLineTable;
TopTools_IndexedMapOfShape VolumeLineEdgeMap;
CArray<VolumeLines> SavedVolumeLineTable;
TopTools_IndexedMapOfShape SavedVolumeLineEdgeMap;
CArray<VolumeLines> VirtualVolumeLineTable;
TopTools_IndexedMapOfShape VirtualVolumeLineEdgeMap;

void COCCGeometry::ClearVolumeLinesData(bool save) {
    if (save) {
        SavedVolumeLineTable.RemoveAll();
        SavedVolumeLineEdgeMap.Clear();
        SavedVolumeLineTable.Append(VolumeLineTable);
        for (int k = 1; k <= VolumeLineEdgeMap.Extent(); ++k)
            SavedVolumeLineEdgeMap.Add(VolumeLineEdgeMap(k));
    }
    VolumeLineTable.RemoveAll();
    VolumeLineEdgeMap.Clear();
    VirtualVolumeLineTable.RemoveAll();
    VirtualVolumeLineEdgeMap.Clear();
}

void COCCGeometry::ClearVolumeLinesData_SaveBack() {
    VirtualVolumeLineTable.RemoveAll();
    VirtualVolumeLineEdgeMap.Clear();
    VolumeLineTable.RemoveAll();
    VolumeLineEdgeMap.Clear();
    VolumeLineTable.Append(SavedVolumeLineTable);
    for (int k = 1; k <= SavedVolumeLineEdgeMap.Extent(); ++k)
        VolumeLineEdgeMap.Add(SavedVolumeLineEdgeMap(k));
    SavedVolumeLineTable.RemoveAll();
    SavedVolumeLineEdgeMap.Clear();
}
