// Junction end stubs and seams: every line end at a junction node gets a cylinder of the
// node's radius along its pipe, and neighbouring cylinders are cut along the planes that bisect
// their directions, giving the curves where the connector's walls meet.
#include "connectors/internal/JunctionStubs.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <limits>
#include <string>

#include "connectors/internal/ConnectorShapes.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;
using network_internal::ToVec;

namespace {

// The stub length, in node radii, of a curved line and of the outward cylinder.
constexpr double kStubRadii = 100.0;
// The connector stage measures its angles with this value of pi.
constexpr double kPi = 3.1415926;

// The unit vector of `v`; a refusal naming `what` when it has no direction.
gp_Vec Unit(const gp_Vec& v, const std::string& what) {
    if (!(v.Magnitude() > 1e-12)) throw JunctionRefusal(what + " has no direction");
    return v.Normalized();
}

// Two-end nodes only: the pipe continued through the node, 100 radii beyond it.
TopoDS_Shape OutwardCylinder(const VolumeLines_Vexel& rec, int lineIndex, int side, gp_Pnt p,
                             double radius, const std::string& what) {
    gp_Vec leaving;
    if (rec.LineType == 0) {
        leaving = ToVec(EndPointOf(rec, 2 - side)) - ToVec(EndPointOf(rec, side - 1));
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(lineIndex, first, last);
        curve->D1(side == 1 ? first : last, p, leaving);
        if (side == 2) leaving.Reverse();
    }
    const gp_Vec d = Unit(leaving, what);
    return MakeCylinderLoftBetweenPoints(p, p.Translated(-kStubRadii * radius * d), &radius);
}

// Where an end leaves the node as its neighbours' set-backs saw it: `along` is a straight
// line's direction, a set-back curve's chord to its end section, another curve's end tangent;
// `section` the distance from the node to the end section (0 where none is set back).
struct EndReach {
    gp_Vec tangent;  ///< end tangent (a straight line's direction), not normalised
    gp_Vec along;
    double section = 0.0;
    bool curvedAndSetBack = false;
};

EndReach ReachOf(const JunctionEnd& end) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
    const int s = end.Side - 1;
    const gp_Pnt p = ToPnt(EndPointOf(rec, s));
    EndReach reach;
    if (rec.LineType == 0) {
        reach.tangent = reach.along = gp_Vec(p, ToPnt(EndPointOf(rec, 1 - s)));
        reach.section = p.Distance(ToPnt(rec.TrimPoints[s]));
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(end.Line, first, last);
        gp_Pnt unused;
        curve->D1(s == 0 ? first : last, unused, reach.tangent);
        if (s == 1) reach.tangent.Reverse();
        reach.along = reach.tangent;
        if (rec.EndTrimmed[s]) {
            const gp_Pnt section = curve->Value(rec.TrimParameters[s]);
            reach.section = p.Distance(section);
            if (reach.section > 0.0) {
                reach.along = gp_Vec(p, section);
                reach.curvedAndSetBack = true;
            }
        }
    }
    return reach;
}

// For each end, whether its stub runs along the chord to its end section rather than along its
// end tangent: for a set-back curve whose tangent stub would meet a neighbour's stub (the seam
// of stubs theta apart reaches radius / tan(theta / 2) from the node) beyond both end sections.
// The neighbours' set-backs were measured against the chord; a curve that leaves close beside a
// neighbour and turns away has its tangent stub cross the neighbour's far past both sections.
std::vector<bool> StubsAlongChords(const std::vector<JunctionEnd>& ends, double radius) {
    std::vector<EndReach> reach;
    for (const JunctionEnd& end : ends) reach.push_back(ReachOf(end));
    std::vector<bool> chord(ends.size(), false);
    for (size_t i = 0; i < ends.size(); ++i) {
        if (!reach[i].curvedAndSetBack || !(reach[i].tangent.Magnitude() > 1e-12)) continue;
        for (size_t j = 0; j < ends.size() && !chord[i]; ++j) {
            if (j == i || !(reach[j].along.Magnitude() > 1e-12)) continue;
            const double theta = reach[i].tangent.Angle(reach[j].along);
            const double seam = std::tan(theta / 2.0) > 0.0 ? radius / std::tan(theta / 2.0)
                                                            : std::numeric_limits<double>::max();
            double room = reach[i].section;
            if (reach[j].section > 0.0) room = std::max(room, reach[j].section);
            chord[i] = seam > room;
        }
    }
    return chord;
}

// One end's point, inward direction (along the chord to its end section when `alongChord`),
// stub, wires, circles, samples and near tree.
void BuildStub(JunctionEnd& end, double radius, bool withOutward, bool alongChord) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
    const std::string what = "line " + std::to_string(end.Line) + " at the node";
    end.EndPoint = ToPnt(EndPointOf(rec, end.Side - 1));
    const gp_Pnt& p = end.EndPoint;
    if (withOutward) end.Outward = OutwardCylinder(rec, end.Line, end.Side, p, radius, what);
    if (rec.LineType == 0) {
        // The stub spans the whole line, with every circle square to it.
        const gp_Pnt start = ToPnt(rec.StartPoint), finish = ToPnt(rec.EndPoint);
        const gp_Pnt other = end.Side == 1 ? finish : start;
        end.Direction = Unit(gp_Vec(p, other), what);
        end.StartCircle = MakeCircleEdge(start, end.Direction, radius);
        end.EndCircle = MakeCircleEdge(finish, end.Direction, radius);
        end.StartWire =
            MakeSingleEdgeWire(MakeCircleEdge(ToPnt(rec.TrimPoints[0]), end.Direction, radius));
        end.EndWire =
            MakeSingleEdgeWire(MakeCircleEdge(ToPnt(rec.TrimPoints[1]), end.Direction, radius));
        end.Stub =
            MakeTwoWireLoft(MakeSingleEdgeWire(end.StartCircle), MakeSingleEdgeWire(end.EndCircle));
    } else {
        // A straight stub along the end tangent; the end section where the pipe's rings stop
        // stands on the curve, at the trimmed parameter of a set-back end.
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(end.Line, first, last);
        const int s = end.Side - 1;
        const double u = rec.EndTrimmed[s] ? rec.TrimParameters[s] : (s == 0 ? first : last);
        gp_Pnt onCurve, unused;
        gp_Vec tangentAtEnd, tangentAtSection;
        curve->D1(s == 0 ? first : last, unused, tangentAtEnd);
        curve->D1(u, onCurve, tangentAtSection);
        if (s == 1) {
            tangentAtEnd.Reverse();
            tangentAtSection.Reverse();
        }
        end.Direction = alongChord ? Unit(gp_Vec(p, onCurve), what) : Unit(tangentAtEnd, what);
        Unit(tangentAtSection, what + " (end section)");
        const gp_Pnt far = p.Translated(kStubRadii * radius * end.Direction);
        const TopoDS_Edge nearCircle = MakeCircleEdge(p, end.Direction, radius);
        const TopoDS_Edge farCircle = MakeCircleEdge(far, end.Direction, radius);
        const TopoDS_Wire section =
            MakeSingleEdgeWire(MakeCircleEdge(onCurve, tangentAtSection, radius));
        const TopoDS_Wire farWire = MakeSingleEdgeWire(farCircle);
        end.StartCircle = s == 0 ? nearCircle : farCircle;
        end.EndCircle = s == 0 ? farCircle : nearCircle;
        end.StartWire = s == 0 ? section : farWire;
        end.EndWire = s == 0 ? farWire : section;
        end.Stub = MakeTwoWireLoft(farWire, MakeSingleEdgeWire(nearCircle));
    }
    const bool nearIsStart = end.Side == 1;
    end.NearSamples = SampleCircleByArcLength(nearIsStart ? end.StartCircle : end.EndCircle,
                                              kJunctionCircleSamples);
    end.FarSamples = SampleCircleByArcLength(nearIsStart ? end.EndCircle : end.StartCircle,
                                             kJunctionCircleSamples);
    std::vector<Vec3f> points;
    points.reserve(end.NearSamples.size());
    for (const gp_Pnt& q : end.NearSamples) points.emplace_back(q.X(), q.Y(), q.Z());
    end.NearTree = std::make_unique<ANNKdTree_Vexel_Base>();
    end.NearTree->CreateANNKdTree(points, 1);
}

}  // namespace

TopoDS_Edge MakeCircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius) {
    return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(axis)), radius)).Edge();
}

TopoDS_Wire MakeSingleEdgeWire(const TopoDS_Edge& edge) {
    return BRepBuilderAPI_MakeWire(edge).Wire();
}

TopoDS_Shape MakeTwoWireLoft(const TopoDS_Wire& a, const TopoDS_Wire& b) {
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    loft.AddWire(a);
    loft.AddWire(b);
    loft.Build();
    return loft.Shape();
}

std::vector<gp_Pnt> SampleCircleByArcLength(const TopoDS_Edge& edge, int count) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    GeomAdaptor_Curve adaptor(curve, first, last);
    const double length = GCPnts_AbscissaPoint::Length(adaptor);
    std::vector<gp_Pnt> samples;
    samples.reserve(count);
    for (int k = 0; k < count; ++k) {
        const GCPnts_AbscissaPoint at(adaptor, k * length / count, first);
        samples.push_back(curve->Value(at.IsDone() ? at.Parameter() : first));
    }
    return samples;
}

std::vector<TopoDS_Edge> SectionPiecesLongerThan(const TopoDS_Shape& section, double minLength) {
    std::vector<TopoDS_Edge> pieces;
    if (section.IsNull()) return pieces;
    for (TopExp_Explorer e(section, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        GProp_GProps props;
        BRepGProp::LinearProperties(edge, props);
        if (std::abs(props.Mass()) > minLength) pieces.push_back(edge);
    }
    return pieces;
}

std::vector<JunctionEnd> BuildJunctionEndStubs(PipeMeshBuilder& builder, int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize())
        throw JunctionRefusal("no such node");
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const double radius = node.MaxSectionSize;
    if (!(radius > 0.0)) throw JunctionRefusal("the node's section size is not positive");
    std::vector<JunctionEnd> ends(node.JoinedEnds.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        const int code = node.JoinedEnds[i];
        ends[i].Line = code / 2;
        ends[i].Side = code % 2 + 1;
        if (code < 0 || ends[i].Line >= WorkingVolumeLineTable.GetSize())
            throw JunctionRefusal("end " + std::to_string(code) + " names no line");
    }
    // Only a two-end node sections the outward cylinders.
    const bool withOutward = ends.size() == 2;
    const std::vector<bool> alongChord = StubsAlongChords(ends, radius);
    for (size_t i = 0; i < ends.size(); ++i) BuildStub(ends[i], radius, withOutward, alongChord[i]);
    CutJunctionStubSeams(builder, ToPnt(node.Position), radius, ends);
    return ends;
}

void AppendJunctionSeamPieces(const TopoDS_Shape& section, double radius, int i, int j,
                              std::vector<JunctionEnd>& ends) {
    for (const TopoDS_Edge& edge : SectionPiecesLongerThan(section, radius / 50.0)) {
        ends[i].Seams.push_back(edge);
        ends[i].Partners.push_back(j);
        ends[j].Seams.push_back(edge);
        ends[j].Partners.push_back(i);
    }
}

void CutJunctionStubSeams(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                          std::vector<JunctionEnd>& ends) {
    const int n = static_cast<int>(ends.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const gp_Vec& di = ends[i].Direction;
            const gp_Vec& dj = ends[j].Direction;
            const double theta = std::acos(std::max(-1.0, std::min(1.0, di.Dot(dj)))) / kPi * 180.0;
            if (theta >= 178.0 && theta <= 181.0) {
                // The pipes run on into each other: they meet on the circle about the node.
                const TopoDS_Edge circle =
                    MakeCircleEdge(node, di.Normalized() - dj.Normalized(), radius);
                ends[i].Seams.push_back(circle);
                ends[i].Partners.push_back(j);
                ends[j].Seams.push_back(circle);
                ends[j].Partners.push_back(i);
                continue;
            }
            // Both stubs have the node's radius, so the section of one is the seam of both.
            // Near straight on, part of that curve lies beyond the node, on the outward
            // cylinder.
            double r = radius;
            if (n == 2 && theta >= 175.0 && theta <= 181.0 && !ends[i].Outward.IsNull())
                AppendJunctionSeamPieces(
                    builder.CutShapeWithEndPlane(ends[i].EndPoint, di, dj, &r, ends[i].Outward),
                    radius, i, j, ends);
            AppendJunctionSeamPieces(
                builder.CutShapeWithEndPlane(ends[i].EndPoint, di, dj, &r, ends[i].Stub), radius, i,
                j, ends);
        }
    }
}
