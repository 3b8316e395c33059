// The pieces of the hole cutting in the legacy per-object arrays (legacy/LegacyConforming.cpp):
// the surface that receives the triangles closing the holes, the removal walk around a hole
// centre, the loop triangulation and the two GTS vertex walks that find and mark a vertex.
#pragma once

#include <gts.h>

#include <array>
#include <vector>

#include "geoweave/FacetorRestrictPt.h"

struct LegacyObjectSlot;

/// The triangles closing the holes of the last CutHolesAtRestrictPoints; null at load and
/// until a cut. Vertices carry nothing on their reserved pointers. Replaced (the old surface
/// destroyed) at the start of every cut.
extern GtsSurface* LegacyHoleFillSurface;

/// Adds to LegacyHoleFillSurface the triangles of the closed loop `loop` (at least three
/// vertices; fewer add nothing): ear clipping in the loop's mean plane (Newell's normal), each
/// triangle turning the way the loop turns. Corners are shared through the `count` bucket
/// lists of `buckets` (new vertices prepended; the caller frees the lists). Nothing is added
/// while LegacyHoleFillSurface is null.
void TriangulateLoopIntoGtsSurface(const std::vector<GtsVertex*>& loop, GSList** buckets,
                                   int count);

/// Deletes (all three numbers 0) every triangle of `slot` around point `point` (0-based) and
/// goes on from the other corners of each, until a point is a kept point (exact position) or
/// lies farther than `centre.Value` from the centre record's point. The walk keeps its own
/// stack. Appends to `removed` the corners (1-based) every deleted triangle had. A point
/// outside the slot's points changes nothing; triangles naming missing points are left alone.
void RemoveLegacyTrianglesNearPoint(int point, LegacyObjectSlot& slot,
                                    const FacetorRestrictPt& centre,
                                    const std::vector<FacetorRestrictPt>& kept,
                                    std::vector<std::array<int, 3>>& removed);

/// Data of FindNearestGtsVertexCallback: the query point, the smallest distance so far (start
/// with the largest double), the running vertex counter (start 0) and the counter value of the
/// nearest vertex (-1 until one is nearer).
struct NearestGtsVertexSearch {
    double X = 0.0, Y = 0.0, Z = 0.0;
    double Distance = 0.0;
    int Counter = 0;
    int Nearest = -1;
};
/// Vertices: one strictly nearer than Distance stores its distance and the counter value;
/// the counter then grows by one.
gint FindNearestGtsVertexCallback(gpointer vertex, gpointer search);

/// Data of MarkGtsObjectAtIndexCallback: the running counter (start 0) and the wanted value.
struct GtsObjectAtIndex {
    int Counter = 0;
    int Wanted = -1;
};
/// Any GTS objects: the one whose counter value is Wanted gets our mark (kLegacyGtsMark);
/// the counter then grows by one. The same walk over an unchanged surface visits in the
/// same order as FindNearestGtsVertexCallback's did.
gint MarkGtsObjectAtIndexCallback(gpointer object, gpointer index);
