// The triangle heap: live triangles ordered by their accumulated deviation, smallest at the
// root, so that decimation always works where the surface has moved least. A triangle in the
// heap holds its position in `list_entry`.
#pragma once

#include <cstdint>

#include "engine/WorkMesh.h"

namespace polish {

/// Triangle numbers at positions 1..size; null until the first build. The array lives in the
/// pointer table under "hipini" until the session's memory is released.
struct TriangleHeap {
    std::int32_t* entries;
    std::int32_t size;
    std::int32_t capacity;  ///< the triangle capacity the array was made for
};

extern TriangleHeap triangle_heap;

/// Builds the heap from the live triangles in slot order. 1, or 0 after error 28 when the
/// array cannot be had or the triangles outnumber its capacity.
int hipini(WorkMesh* mesh);

/// Restore the order from position p, recording every moved triangle's new position; the
/// final position of the triangle that was at p. Equal deviations let a child rise.
int heap_sift_up(WorkTriangle* triangles, int p);
int heap_sift_down(WorkTriangle* triangles, int p);

/// Re-places triangle t after its deviation changed (down, then up); nothing for a triangle
/// that is not in the heap.
void heap_replace(WorkTriangle* triangles, int t);

/// Removes and returns the root (0 on an empty heap), whose position becomes 0; the last
/// entry takes its place and sinks.
int heap_take_root(WorkTriangle* triangles);

/// Frees the array (with the rest of the session's work memory).
void triangle_heap_release();

}  // namespace polish
