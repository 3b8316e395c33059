// Node fusing and point sorting built on the kd-tree searches of ANNKdTree_Vexel_Base.
#pragma once

#include <vector>

#include "corvane/DataModel.h"

/// Fuses the nodes of the surface that lie within `distance` of each other: each node is
/// replaced in the faces by the lowest-numbered node that reached it first; faces left with
/// fewer than three distinct nodes are destroyed, and so are the nodes no face uses any more.
/// The relations are rebuilt afterwards; the nodes' attach words hold the old numbers of their
/// representatives. A quadrangle left with three distinct nodes is kept as a quadrangle whose
/// node repeats. Null surface: nothing.
void FilterClosestPoint(CSurfaceData* surface, double distance);

/// Sorts the points in place. With `byXOnly` false: by x, then y, then z (sort_compare_Vec3f_void);
/// with it true: by x alone, points of equal x keeping their order.
void GArraySort_vector_Vec3f(std::vector<Vec3f>& points, bool byXOnly);

/// Exact lexicographic comparison of two Vec3f (x, then y, then z): -1, 0 or 1.
int sort_compare_Vec3f_void(const void* a, const void* b);
