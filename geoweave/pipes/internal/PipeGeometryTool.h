// CPipeGeometryTool: pipe geometry operations, without state of their own. Its methods take
// line indices and end numbers and work on the volume-line records in place; the pipe-mesh
// builder derives from it.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"

class CPipeGeometryTool {
public:
    /// Sets `points` to 360 points of the circle of `centre` and `radius` perpendicular to
    /// `normal`, one per degree (a degree being 3.1415926 / 180), starting at centre + radius *
    /// (ny, -nx, 0) / |(nx, ny)| and turning counter-clockwise about the normal; a normal along
    /// Z starts at +X. The normal is normalised first; a zero normal counts as +Z. The fourth
    /// word of each entry is left as it was (zero for new entries).
    void MakeCirclePoints360(const Vec3f& centre, const Vec3f& normal, double radius,
                             CArray<VolumnLinesPt3d>& points) const;

    /// \name Junction transitions (pipes/PipeGeometryTool_Transition.cpp)
    /// Lofts each section curve of `edges` onto an arc of the pipe's section wire: the arc
    /// through the wire's points closest to the curve's two ends and its middle, and returns the
    /// strips in one compound (empty when none is made). `mode` 1 targets `startWire`, 2 `endWire`;
    /// any other mode returns a null shape. An edge is skipped when neighbouring projections are
    /// not more than `minimumSpan` apart, when a point has no projection on the wire, and when
    /// the three projections make no arc or the loft fails. The strip of the last edge goes to
    /// `lastStrip`, and with `lastTwoFromOneEdge` that of the next-to-last edge to
    /// `nextToLastStrip`; a skipped edge writes neither.
    TopoDS_Shape BuildTransitionLoft(CArray<TopoDS_Edge, TopoDS_Edge&>& edges, int mode,
                                     TopoDS_Shape endWire, TopoDS_Shape startWire,
                                     double minimumSpan, bool lastTwoFromOneEdge,
                                     TopoDS_Shape& lastStrip, TopoDS_Shape& nextToLastStrip);
};
