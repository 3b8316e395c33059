// Helpers the channel-network stages share: line-end codes, the line edges and curves of the
// working table, points and vectors between our records and Open CASCADE, and the one way a
// pass replaces the line table and edge map together.
#pragma once

#include <Geom_Curve.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"

namespace network_internal {

/// π where angle thresholds in degrees are converted.
constexpr double kDegreePi = 3.1415926;
/// The full π of straight-angle tests.
constexpr double kPi = 3.141592653589793;
/// Ends closer than this join one node.
constexpr double kNodeTolerance = 1e-5;
/// The most ends one node (and one neighbour row) holds.
constexpr int kMaxNodeEnds = kNeighbourEndSlots;

inline int LineOfEnd(int end) { return end / 2; }
inline int SideOfEnd(int end) { return end % 2; }
inline int EndCode(int line, int side) { return line * 2 + side; }

inline gp_Pnt ToPnt(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }
inline gp_Vec ToVec(const Vec3f& p) { return gp_Vec(p.x, p.y, p.z); }
inline Vec3f ToVec3f(const gp_XYZ& p) { return Vec3f(p.X(), p.Y(), p.Z()); }

/// StartPoint (side 0) or EndPoint (side 1) of a record: a volume line or its working copy.
inline Vec3f& EndPointOf(VolumeLineHead& line, int side) {
    return side == 0 ? line.StartPoint : line.EndPoint;
}
inline const Vec3f& EndPointOf(const VolumeLineHead& line, int side) {
    return side == 0 ? line.StartPoint : line.EndPoint;
}

/// Edge index + 1 of VolumeLineEdgeMap (Open CASCADE's range and type errors propagate).
TopoDS_Edge LineEdge(int line);
/// The 3D curve of a line's edge with its parameter range.
Handle(Geom_Curve) LineCurve(int line, double& first, double& last);
/// Arc length of a curve over [first, last].
double CurveLength(const Handle(Geom_Curve) & curve, double first, double last);
/// The parameter at arc length `abscissa` from `first` (not-done raises).
double ParameterAtLength(const Handle(Geom_Curve) & curve, double first, double last,
                         double abscissa);
/// The circle as a closed wire of two half arcs, split at the curve's first and middle
/// parameters, both arcs against the circle's own sense (the pipes' section wires).
TopoDS_Wire TwoArcWire(const gp_Circ& circle);
/// Length of an edge (linear properties).
double EdgeLengthOf(const TopoDS_Edge& edge);
/// A degree-1 B-spline edge from a to b (knots 0 and 1).
TopoDS_Edge StraightEdgeBetween(const Vec3f& a, const Vec3f& b);
/// Start, middle (mid-parameter) and end point of the edge's curve into the record.
void SetPointsFromEdge(VolumeLines_Vexel& line, const TopoDS_Edge& edge);

/// The working table and edge map built by a pass, paired record k with edge k + 1.
struct LineTables {
    CArray<VolumeLines_Vexel> lines;
    TopTools_IndexedMapOfShape edges;
    /// Appends a record with its edge.
    void Add(const VolumeLines_Vexel& line, const TopoDS_Edge& edge);
};
/// Replaces WorkingVolumeLineTable and VolumeLineEdgeMap by `tables`, keeping the pairing.
void ReplaceWorkingTables(const LineTables& tables);

/// A snapshot of the working table, edge map and node table, restored on demand: the passes
/// that may stop half way take one and put it back, so a stop leaves everything as it was.
class WorkingStateSnapshot {
public:
    WorkingStateSnapshot();
    void Restore() const;

private:
    CArray<VolumeLines_Vexel> lines_;
    TopTools_IndexedMapOfShape edges_;
    CArray<ChannelNode> nodes_;
};

}  // namespace network_internal
