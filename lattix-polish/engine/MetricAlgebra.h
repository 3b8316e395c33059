// Linear algebra on size metrics: a metric is a symmetric positive 3x3 matrix M stored as
// its six components m11, m12, m13, m22, m23, m33, in which a vector u has the length
// sqrt(u^T M u) and an edge of the wanted size has length 1; an isotropic size h is the
// metric (1/h^2) I. Sizes and lengths are in the mesh's units (millimetres).
//
// The routines work on the values handed to them and write nothing back, except curvature_size
// and the metric builders, which fill in the vertex and metric records passed. Options read:
// min_size, max_size, tolerance, geom_approx and gradation of engine_options.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Inversion
/// Inverse of a symmetric metric by its adjugate into out. Returns 1, or 0 when every
/// component is 0 or |det| < 1e-18 (out untouched).
int sym_metric_inverse(const double m[6], double out[6]);
/// The same for a general 3x3 matrix given row by row.
int matrix3_inverse(const double a[9], double out[9]);

/// \name Intersection, interpolation and gradation
/// Intersection of two metrics by simultaneous reduction: the metric that asks for the
/// smaller size of the two in every direction. Returns 1, or 0 when an inversion or a
/// decomposition fails or the result is not a metric (a diagnostic on standard error; a null
/// result raises error 32). When M2 is a multiple of M1 (one triple eigenvalue of
/// M1^-1 M2) the result is the larger of the two.
int simred_a(const double m1[6], const double m2[6], double out[6]);
/// out.m = ((1 - t) A^-1 + t B^-1)^-1. Returns 1, or 0 when an inverse fails (out untouched).
/// k1, k2 of out are not touched.
int metric_interpolate(const WorkMetric& a, const WorkMetric& b, WorkMetric& out, double t);
/// out.m = (w0 A^-1 + w1 B^-1 + w2 C^-1)^-1; 1, or 0 when an inverse fails.
int metric_interpolate3(const WorkMetric& a, const WorkMetric& b, const WorkMetric& c,
                        WorkMetric& out, const double w[3]);
/// Limits m by the metric that n allows at the length factor d (the edge length times
/// |ln gradation|): every eigen-direction of n whose size grown by d asks for more than 1.01
/// times what m asks gets that value. Returns 1 when m changed, 0 when nothing grew by more
/// than 1 percent or the result is refused (m then holds no meaning; use gradate_metric).
int grad_a(double m[6], double d, const double n[6]);
/// grad_a on a copy of m, written back only when it changed.
void gradate_metric(double m[6], double d, const double n[6]);

/// \name Sizes and metrics asked for by the curvature
/// The size that curvature k asks for (chordal tolerance, geometric approximation), clamped
/// to [min_size, max_size]; lowers vertex.size to it (or sets it when unset). Returns it.
double curvature_size(WorkVertex& vertex, double k);
/// Metric with curvatures k1, k2 along the unit tangent directions d1, d2 (and max_size
/// along d1 x d2), graded between directions, merged into record (stored when its k1 is
/// negative, else intersected; a failed intersection takes sqrt(3)/2 of the sum). Sets k1,
/// k2 of the record; lowers vertex.size. Returns 1.
int curvature_metric(WorkVertex& vertex, WorkMetric& record, double k1, double k2,
                     const double d1[3], const double d2[3]);
/// diag(1/h^2, 1/h^2, 1/max_size^2) merged into record as curvature_metric does; then
/// k1 = k2 = h. Returns 1.
int metric_from_size(WorkMetric& record, double h);

/// \name Measures
/// Length of p0p1 in the metric varying from m0 to m1 (Simpson's rule, the middle length
/// the harmonic mean of the two end lengths).
double aniso_edge_length(const double p0[3], const double p1[3], const double m0[6],
                         const double m1[6]);
/// Length of ab in the sizes of its ends (Simpson's rule on 1/h).
double iso_edge_length(const WorkVertex& a, const WorkVertex& b);
/// Distance from p to segment ab, with w the vector from p to the nearest point. A segment
/// whose squared length is at most 1e-6 is treated as the single point b.
double segment_distance(const double p[3], const double a[3], const double b[3], double w[3]);
/// Cosine of the angle between a - b and c - d (lengths floored at 1e-3).
double direction_cosine(const double a[3], const double b[3], const double c[3], const double d[3]);
/// Squared length u^T M u of u in metric m.
double metric_length2(const double m[6], const double u[3]);

}  // namespace polish
