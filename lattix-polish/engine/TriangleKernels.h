// Geometric kernels on triangles that the remeshing engine calls very often: normal and
// shape quality, the in-radius in a metric, the refresh of every triangle's metric quality,
// the checks that accept or cancel planned edge splits, and the point on a curved edge.
//
// Vertex and triangle numbers are 1-based slots of the WorkMesh; side i of a triangle is
// the one opposite its vertex i and runs from v[i+1] to v[i+2] (mod 3).
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Shape and metric quality
/// Unit normal n and shape quality q of the triangle (a, b, c): q is twice the area over the
/// sum of the squared side lengths (sqrt(3)/6 for an equilateral triangle), n the normalised
/// (b - a) x (c - a). Returns 1, or 0 for a degenerate triangle with q = 0 and n = (0, 0, 0).
int triangle_normal_quality(const double a[3], const double b[3], const double c[3], double* q,
                            double n[3]);
/// In-radius r of the triangle (a, b, c) with side lengths measured in the mean of the three
/// metrics ma, mb, mc, and its unit normal n (zero when degenerate). Returns 1, or 0 when the
/// half perimeter is below 1e-10 or Heron's product is not positive (r = 0).
int triangle_metric_inradius(const double a[3], const double b[3], const double c[3],
                             const double ma[6], const double mb[6], const double mc[6], double* r,
                             double n[3]);
/// Refreshes every live triangle's normal and metric in-radius (`quality`, 0 when degenerate)
/// and sets mesh_stats.min_shape_quality to the smallest (2.0 without live triangles). The
/// mesh must have metrics. Returns 1.
int updqua_a(WorkMesh* mesh);

/// \name Checks of planned edge splits
/// new_vertex[e] is the vertex planned on side e of triangle t (0: side not split) and
/// new_normal[e] its normal record; limit caps the cosine the sub-triangles' normals must
/// keep with the vertex normals. A split that fails is cancelled: new_vertex[e] is negated,
/// the new vertex's flags become exactly VERTEX_DELETED, and the mid-vertex reference of the
/// edge's record in the edge hash is cleared (an edge out of the hash leaves error 1015
/// pending). Each returns 1 when every planned split is kept, 0 after cancelling some; the
/// caller looks at the triangle again with what remains. The _a twins measure the
/// sub-triangles by their metric in-radius (the mesh must have metrics).
/// One split, on side i.
int split_check_1(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                  double limit);
/// Two splits; side i is the one not split.
int split_check_2(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                  double limit);
/// All three sides split (i unused).
int split_check_3(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                  double limit);
int split_check_1_a(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                    double limit);
int split_check_2_a(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                    double limit);
int split_check_3_a(WorkMesh* mesh, int t, int i, int new_vertex[3], const int new_normal[3],
                    double limit);

/// \name Curved edges
/// Point x at parameter s in [0, 1] on the cubic curve that side i of triangle t describes
/// through its end normals (or, on a ridge or reference line, its end tangents), from
/// v[i+1] (s = 0) to v[i+2] (s = 1), and v: the unit surface normal there, or the unit line
/// tangent on a line side. Returns 1, or 0 when refused: a zero-length side, a missing normal
/// or tangent, an end normal within about 20 degrees of the side (warning 4014 or 4010 when
/// verbosity < -5), or a control polygon that folds back or leaves the side too steeply
/// (warning 4010). The stored tangents are not changed. With v null only the point is made,
/// which is cheaper: the refusals are the same.
int curved_edge_point(WorkMesh* mesh, int t, int i, double s, double x[3], double v[3]);

}  // namespace polish
