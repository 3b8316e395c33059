// The active volume-line pair and the one way the builders store a line.
#pragma once

#include <TopoDS_Edge.hxx>

#include "facade/internal/VolumeLines.h"

namespace channels_internal {

/// Absolute per-coordinate tolerance (millimetres) under which two line points coincide.
constexpr double kCoincidentTolerance = 1e-7;

/// True when every coordinate of a and b differs by strictly less than `tolerance`.
bool SamePoint(const Vec3f& a, const Vec3f& b, double tolerance);

}  // namespace channels_internal

/// The virtual pair while VirtualVolumeLinesActive is set, else the main pair.
TopTools_IndexedMapOfShape& GetActiveVolumeLineEdgeMap();
CArray<VolumeLines>& GetActiveVolumeLineTable();

/// Searches `table` (the active table by default) for a line of the same line type whose
/// start, middle and end points coincide with the query's, forwards or reversed; the first
/// wins. True with `index` set on a hit.
bool FindCoincidentVolumeLine(VolumeLines line, int& index);
bool FindCoincidentVolumeLineIn(const CArray<VolumeLines>& table, const VolumeLines& line,
                                int& index);

/// Stores a line in the active pair: a coincident line gets the new record's section, divide
/// number, cooler flag, profile type, degree, mirror, kind, baffle-bubbler, host-reference and
/// draft fields (nothing else changes); otherwise the edge is added and the record appended,
/// unless the edge is already in the map. Returns the index of the record of the edge.
int AddOrUpdateVolumeLine(VolumeLines line, TopoDS_Edge edge);
