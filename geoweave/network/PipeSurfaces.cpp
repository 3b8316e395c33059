// Helpers of the pipe-surface stages: log lines, directions into a line, angles, and the
// welding and rebuilding of junction opening profiles.
#include "network/internal/PipeSurfaces.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"

namespace network_internal {

namespace {

// One profile edge met in the walk: its curve, range and end (profile) number.
struct ProfileEdge {
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
    // Index into the caller's `profiles`, used later to file the rebuilt edges under the same
    // slot.
    size_t profile = 0;
    bool lastOfProfile = false;
};

// Every unvisited entry of `points` (other than `self`) within `tolerance` of `p` takes p.
void WeldOnto(const gp_Pnt& p, size_t self, std::vector<gp_Pnt>& points, std::vector<bool>& visited,
              double tolerance) {
    for (size_t j = 0; j < points.size(); ++j)
        if (j != self && !visited[j] && points[j].Distance(p) <= tolerance) {
            // A moved point is marked visited, so it neither moves again nor becomes a centre
            // itself, and welding does not chain. With tolerance 1 and points at 0, 0.8 and 1.6,
            // the second moves to 0 while the third stays.
            points[j] = p;
            visited[j] = true;
        }
}

// Ten points from `from` to `to` along the piece (2 to 9 at tenths of its length) fitted by
// one B-spline edge.
TopoDS_Edge RebuildPiece(const Handle(Geom_Curve) & curve, double first, double last,
                         const gp_Pnt& from, const gp_Pnt& to) {
    GeomAdaptor_Curve adaptor(curve, first, last);
    const double length = GCPnts_AbscissaPoint::Length(adaptor, first, last);
    TColgp_Array1OfPnt points(1, 10);
    points.SetValue(1, from);
    // For a length of 50 the samples lie at 5, 10 and so on up to 40; with `to` at 50, the last
    // gap is twice as wide as the others.
    for (int i = 1; i <= 8; ++i) {
        GCPnts_AbscissaPoint at(adaptor, length / 10.0 * i, first);
        points.SetValue(i + 1, curve->Value(at.Parameter()));
    }
    points.SetValue(10, to);
    // The fit has degree 3 to 8 and C2 continuity with a tolerance of 0.001, so the new edge
    // approximates the old curve rather than copying it.
    const Handle(Geom_BSplineCurve) fit =
        GeomAPI_PointsToBSpline(points, 3, 8, GeomAbs_C2, 0.001).Curve();
    return BRepBuilderAPI_MakeEdge(fit, fit->FirstParameter(), fit->LastParameter()).Edge();
}

}  // namespace

void LogPipeSurface(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// Side 0 is the start of the line and any other side its end. Type 0 lines use the chord of the
// stored points, the others the tangent of the edge curve. For a type 0 line from (0,0,0) to
// (10,0,0), side 0 gives (1,0,0) and side 1 gives (-1,0,0). The line must not have zero length,
// since the vector is normalised.
gp_Vec DirectionIntoLine(int line, int side) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (rec.LineType == 0) {
        const Vec3f d = side == 0 ? rec.EndPoint - rec.StartPoint : rec.StartPoint - rec.EndPoint;
        return gp_Vec(ToVec(d)).Normalized();
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    gp_Pnt p;
    gp_Vec d;
    curve->D1(side == 0 ? first : last, p, d);
    d.Normalize();
    // The derivative points from first to last at both ends, so at the end it leads out of the
    // line and has to be turned round.
    return side == 0 ? d : -d;
}

TwoLineJoint JointAt(int line, int side) {
    TwoLineJoint joint;
    // Only the first neighbour entry of this end is read, so the end must have one that decodes to
    // an existing line.
    joint.code = WorkingVolumeLineTable[line].NeighbourEnds[side][0];
    joint.line = LineOfEnd(joint.code);
    joint.side = SideOfEnd(joint.code);
    joint.ownSize = WorkingVolumeLineTable[line].SectionSize[side];
    joint.otherSize = WorkingVolumeLineTable[joint.line].SectionSize[joint.side];
    joint.largest = std::max(joint.ownSize, joint.otherSize);
    return joint;
}

double AngleDegrees(const gp_Vec& a, const gp_Vec& b) {
    // Rounding can push the quotient for parallel vectors just past 1, where acos has no result,
    // hence the clamp. Neither vector may be zero, as their lengths are the divisor.
    const double c = std::clamp(a.Dot(b) / (a.Magnitude() * b.Magnitude()), -1.0, 1.0);
    return std::acos(c) / kDegreePi * 180.0;
}

CArray<gp_Pnt> ArcLengthSamples(const TopoDS_Edge& edge, int count) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    GeomAdaptor_Curve adaptor(curve, first, last);
    const double length = GCPnts_AbscissaPoint::Length(adaptor, first, last);
    CArray<gp_Pnt> samples;
    // The end point is left out: an edge of length 12 with a count of 4 gives samples at 0, 3, 6
    // and 9. On a closed edge this avoids repeating the start.
    for (int j = 0; j < count; ++j) {
        GCPnts_AbscissaPoint at(adaptor, length / count * j, first);
        samples.Add(curve->Value(at.Parameter()));
    }
    return samples;
}

int CurvedWallCircleCount(double length, double largestSize) {
    // Counts the whole half-sizes that fit into the length, then rounds down to a multiple of 9
    // and adds 1, giving 10, 19, 28 and so on. Length 100 with size 10 gives m = 20 and 19
    // circles; length 30 gives m = 6, which the minimum lifts to 10.
    const int m = static_cast<int>(length / (0.5 * largestSize));
    return std::max(10, 1 + 9 * (m / 9));
}

RebuiltProfiles WeldAndRebuildProfiles(const std::vector<TopoDS_Compound>& profiles,
                                       double tolerance) {
    // 1. The edges in walk order with their first and last points.
    std::vector<ProfileEdge> edges;
    // Both lists run parallel to `edges`: entry n holds the ends of edge n. Welding changes only
    // these points, never the curves.
    std::vector<gp_Pnt> firsts, lasts;
    for (size_t k = 0; k < profiles.size(); ++k) {
        // A null profile still keeps its slot in the result, with an empty edge list and split
        // false.
        if (profiles[k].IsNull()) continue;
        for (TopExp_Explorer e(profiles[k], TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (edge.IsNull()) continue;
            ProfileEdge item;
            item.curve = BRep_Tool::Curve(edge, item.first, item.last);
            if (item.curve.IsNull()) continue;
            item.profile = k;
            edges.push_back(item);
            firsts.push_back(item.curve->Value(item.first));
            lasts.push_back(item.curve->Value(item.last));
        }
        // Set after the walk, because edges skipped for lack of a curve may come last and must not
        // count.
        if (!edges.empty() && edges.back().profile == k) edges.back().lastOfProfile = true;
    }
    // 2. Welding: first points in order, then last points; the first point met wins, and an
    // edge's two ends are never welded to each other.
    std::vector<bool> firstDone(firsts.size(), false), lastDone(lasts.size(), false);
    for (size_t i = 0; i < firsts.size(); ++i) {
        if (firstDone[i]) continue;
        // Marking the centre itself keeps later centres from moving it away from the points
        // already welded to it.
        firstDone[i] = true;
        WeldOnto(firsts[i], i, firsts, firstDone, tolerance);
        // Points of all profiles are searched together, so ends of neighbouring profiles are
        // joined as well. Passing i as `self` spares this edge's own last point.
        WeldOnto(firsts[i], i, lasts, lastDone, tolerance);
    }
    for (size_t i = 0; i < lasts.size(); ++i) {
        if (lastDone[i]) continue;
        lastDone[i] = true;
        WeldOnto(lasts[i], i, firsts, firstDone, tolerance);
        WeldOnto(lasts[i], i, lasts, lastDone, tolerance);
    }
    // 3. Rebuilding: an edge bent more than a half circle over its chord in two halves.
    RebuiltProfiles result;
    result.edges.resize(profiles.size());
    result.split.assign(profiles.size(), false);
    for (size_t n = 0; n < edges.size(); ++n) {
        const ProfileEdge& e = edges[n];
        const double chord = e.curve->Value(e.first).Distance(e.curve->Value(e.last));
        GeomAdaptor_Curve adaptor(e.curve, e.first, e.last);
        const double length = GCPnts_AbscissaPoint::Length(adaptor, e.first, e.last);
        CArray<TopoDS_Edge, TopoDS_Edge&>& out = result.edges[e.profile];
        // A half circle of radius 10 has chord 20 and length about 31.4, which is the limit here.
        // A closed edge has chord 0 and is therefore split, so neither piece has to be fitted
        // between coinciding ends.
        if (length > chord * kDegreePi * 0.5) {
            const double mid = (e.first + e.last) * 0.5;
            const Handle(Geom_TrimmedCurve) a = new Geom_TrimmedCurve(e.curve, e.first, mid);
            const Handle(Geom_TrimmedCurve) b = new Geom_TrimmedCurve(e.curve, mid, e.last);
            // The outer ends take the welded points, while both halves use the curve's own point
            // at `mid`, so they meet there.
            TopoDS_Edge first = RebuildPiece(a, a->FirstParameter(), a->LastParameter(), firsts[n],
                                             a->Value(a->LastParameter()));
            TopoDS_Edge second = RebuildPiece(b, b->FirstParameter(), b->LastParameter(),
                                              b->Value(b->FirstParameter()), lasts[n]);
            out.Add(first);
            out.Add(second);
            // Only a split of the profile's last edge sets the flag; it then means that the last
            // two entries of the list are halves of one edge. Splits of earlier edges lengthen the
            // list without setting it.
            if (e.lastOfProfile) result.split[e.profile] = true;
        } else {
            TopoDS_Edge whole = RebuildPiece(e.curve, e.first, e.last, firsts[n], lasts[n]);
            out.Add(whole);
        }
    }
    return result;
}

}  // namespace network_internal
