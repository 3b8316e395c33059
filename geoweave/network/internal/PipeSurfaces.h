// Helpers the pipe-surface stages of a route share: log lines, directions into a line, angles
// in degrees, and the welding and rebuilding of junction opening profiles.
#pragma once

#include <Geom_Curve.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "mfc/Array.h"

namespace network_internal {

/// One line in the host's log.
void LogPipeSurface(const std::string& text);

/// The unit direction from `side` (0 start, 1 end) of working line `line` into the line: the
/// chord of a straight line, the curve's tangent at its first or last parameter (reversed at
/// the end) of a curved one. Raises for a zero direction.
gp_Vec DirectionIntoLine(int line, int side);

/// The other end of a two-line joint at `side` of working line `line`: its line and side, the
/// two section sizes and the larger.
struct TwoLineJoint {
    int code = -1;  ///< the joined end's code
    int line = -1, side = 0;
    double ownSize = 0.0, otherSize = 0.0, largest = 0.0;
};
TwoLineJoint JointAt(int line, int side);

/// The angle between two directions in degrees, with the cosine clamped to [-1, 1] and π taken
/// as 3.1415926, as every angle class of these stages is.
double AngleDegrees(const gp_Vec& a, const gp_Vec& b);

/// `count` points of the edge's curve at equal arc length from its first parameter (point j at
/// length / count * j): the junctions' node and far circle samples.
CArray<gp_Pnt> ArcLengthSamples(const TopoDS_Edge& edge, int count);

/// The number of circles a curved wall of `length` is lofted through: about half the larger
/// section size `largestSize` apart, one more than a multiple of 9 (ten circles a piece, each
/// piece sharing its last with the next), at least 10.
int CurvedWallCircleCount(double length, double largestSize);

/// The opening profiles of one junction, end by end, rebuilt for the transition lofts.
struct RebuiltProfiles {
    std::vector<CArray<TopoDS_Edge, TopoDS_Edge&>> edges;  ///< per end, the rebuilt edges
    std::vector<bool> split;  ///< per end: its last profile edge was rebuilt in two halves
};

/// Welds the end points of all profile edges (null edges skipped; each end's compound in
/// explorer order) within `tolerance` onto the first met, then rebuilds every edge from ten
/// points as a B-spline: an edge longer than π/2 times its chord in two halves. One
/// implementation for the general junction and its right-angle variants.
RebuiltProfiles WeldAndRebuildProfiles(const std::vector<TopoDS_Compound>& profiles,
                                       double tolerance);

}  // namespace network_internal
