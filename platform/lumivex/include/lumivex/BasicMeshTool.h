// CBasicMeshTool: distances and closest points between a point and a segment or a triangle.
// Coordinates are in any consistent unit; results are in the same unit (squared where said).
#pragma once

#include <glib.h>

#include "corvane/Vec3f.h"

class CBasicMeshTool {
public:
    /// Squared Euclidean distance from p to the closest point of the triangle (a, b, c).
    /// A degenerate triangle (collinear or coincident corners) is measured as the union of
    /// its three sides, so the result is always finite for finite input.
    static double PointtriangleDistance2(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                         const Vec3f& c);
    /// The point of the triangle (a, b, c) closest to p, by the Voronoi-region method of
    /// Ericson ("Real-Time Collision Detection", 5.1.5); degenerate triangles as above.
    static Vec3f point_triangle_closest(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                        const Vec3f& c);
    /// The point nearest p on the segment a-b (`clampToSegment` true) or on the infinite line
    /// through a and b (false). A segment of zero length gives a.
    static Vec3f point_segment_closest(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                       bool clampToSegment);
    /// Squared distance from p to the segment a-b (`segment` true) or to the infinite line
    /// through a and b (false); a and b coinciding measure to that point.
    static double PointLineDistance2(const Vec3f& p, const Vec3f& a, const Vec3f& b, bool segment);
    /// Where p falls on the triangle (p0, p1, p2): p is projected into the triangle's plane;
    /// when the projection lies outside the triangle or within `tolerance` of a side, the
    /// result names that side, 0 for p1-p2, 1 for p2-p0, 2 for p0-p1 (the side opposite that
    /// corner; the nearest side when several qualify), and `projected` receives the nearest
    /// point of that side. Otherwise the result is -1 and `projected` the projection itself.
    /// A negative tolerance means one hundredth of the triangle's shortest side. A degenerate
    /// triangle (no plane) always answers with the nearest side. `list` is kept for the call
    /// shape of the callers, who pass null; it is not read.
    static int ItWillProjectOnEdge(GSList* list, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2,
                                   const Vec3f& p, double tolerance, Vec3f& projected);
};
