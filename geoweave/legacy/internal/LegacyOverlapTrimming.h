// The profile points that two legacy objects share, and the trimming of the triangles by which
// the two objects overlap.
#pragma once

#include <cstdint>

#include "mfc/Array.h"

/// One profile point shared by two legacy objects (slot numbers of LegacyObjectSlots).
struct ProfilePointEntry {
    double Point[3] = {0.0, 0.0, 0.0};
    uint8_t Flag = 1;
    int32_t Objects[2] = {0, 0};
};
/// The shared profile points; empty at load. Nothing in the system fills it yet.
extern CArray<ProfilePointEntry> ProfilePointTable;

/// For every slot k in 1..LegacyLastSlot that shares profile points with slot 0: the points of
/// slot 0 lying inside slot k's closed surface, or closer than tolerance / 20 to a shared
/// profile point, get PointFlags 1 (never cleared here, so the marks of one k stay for the
/// next), and the triangles of slot 0 whose three points are flagged are deleted (numbers set
/// to 0); then the same for slot k against slot 0. A triangle naming a point outside
/// 1..PointCount counts as absent (logged); profile entries naming a slot outside
/// 0..LegacyLastSlot are ignored (logged once). Nothing happens while LegacyLastSlot < 1.
void TrimOverlappedLegacyTriangles(double tolerance);
