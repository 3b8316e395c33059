// Small plane and solid geometry on points of three doubles: pyramid apexes over quads and
// triangles, triangle normals and areas, the angle between two vectors, and the distances from
// a point to a segment, a triangle and a circle. No state, no allocation; lengths in the
// caller's unit (millimetres in the channel stages).
#pragma once

#include "corvane/Vec3f.h"

class CTriangleData;
class gp_Circ;

namespace channelmesh_internal {

/// \name Angles
/// The angle between a and b in radians: acos of the normalised dot product, clamped to
/// [-1, 1]. A zero-length vector is the caller's to avoid (the result is then NaN).
double AngleBetweenVectors(const Vec3f& a, const Vec3f& b);

/// \name Pyramid apexes
/// The apex over the quad P0 P1 P2 P3: from the centroid m towards `target` (unit direction;
/// none when target is m) by 0.5 (|P3 - P0| + |P1 - P0|) * scale; an offset longer than
/// `limit` is cut to half the limit. `apex` is written.
void CalcPyramidApexOnQuad(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
                           Vec3f& apex, const Vec3f& target, double scale, double limit);
/// The apex over the triangle P0 P1 P2: from its centroid along the unit right-hand normal
/// (P1 - P0) x (P2 - P0) by 0.5 (|P2 - P0| + |P1 - P0|) * scale, with the same limit rule.
void CalcPyramidApexOnTriangle(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f& apex,
                               double scale, double limit);

/// \name Triangles (faces by their nodes 0, 1, 2)
/// Half the length of (N0 - N1) x (N0 - N2).
double TriangleArea(const CTriangleData& face);
/// The unit right-hand normal (P0 - P1) x (P1 - P2) of P0 P1 P2; (0, 0, 0) for a degenerate
/// triangle.
void TriangleNormalOfCoordinates(double x0, double y0, double z0, double x1, double y1, double z1,
                                 double x2, double y2, double z2, double& nx, double& ny,
                                 double& nz);
void TriangleNormalOfPoints(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f& normal);
void TriangleNormal(const CTriangleData& face, Vec3f& normal);

/// \name Distances
/// From p to the segment a-b (to a when a and b coincide).
double PointSegmentDistance(const Vec3f& p, const Vec3f& a, const Vec3f& b);
/// From p to the closed triangle v0 v1 v2, by the closest point found through the Voronoi
/// regions of its vertices, edges and face (Ericson, Real-Time Collision Detection, 5.1.5). A
/// triangle whose edge vectors are exactly parallel is measured as its two segments from v0.
double PointTriangleDistance(const Vec3f& p, const Vec3f& v0, const Vec3f& v1, const Vec3f& v2);
/// Squared distance from p to the circle (its curve, not its disc).
double SquaredDistancePointToCircle(const gp_Circ& circle, const Vec3f& p);

}  // namespace channelmesh_internal
