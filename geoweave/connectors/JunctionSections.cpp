// Junction end stubs and section curves of the second connector variant: each line end at the
// node gets a stub of the node's radius, its circles sampled coarsely and densely, and every
// pair of stubs is cut along the plane that bisects their directions.
#include "connectors/internal/JunctionSections.h"

#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cmath>
#include <string>

#include "channelmesh/internal/ConnectorCore.h"
#include "connectors/internal/ConnectorShapes.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;

namespace {

// The stub length beyond the node, in node radii, of a curved line and the outward cylinder.
constexpr double kStubRadii = 100.0;
// The connector stage measures its angles with this value of pi.
constexpr double kPi = 3.1415926;
// Lines of a two-end node this many degrees apart or more are nearly straight through it.
constexpr double kTwoEndOutwardLimit = 171.0;

void LogSections(int node, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Junction connector (second variant) of node " +
                                            std::to_string(node) + ": " + text));
}

// The unit vector of `v`; a refusal naming `what` when it has no direction.
gp_Vec Unit(const gp_Vec& v, const std::string& what) {
    if (!(v.Magnitude() > 1e-12)) throw JunctionRefusal(what + " has no direction");
    return v.Normalized();
}

gp_Pnt EndSectionCentre(const VolumeLines_Vexel& rec, int side) {
    return ToPnt(rec.TrimPoints[side - 1]);
}

// Two-end nodes only: the pipe continued through the node, 100 radii beyond it, along the
// end's tangent (towards its end section when set back).
TopoDS_Shape OutwardCylinder(const VolumeLines_Vexel& rec,
                             const connectors_internal::JunctionSectionEnd& end, double radius,
                             const std::string& what) {
    const gp_Pnt& p = end.EndPoint;
    gp_Vec into;
    if (rec.LineType == 0) {
        into = gp_Vec(p, ToPnt(EndPointOf(rec, 2 - end.Side)));
    } else if (rec.EndTrimmed[end.Side - 1]) {
        into = gp_Vec(p, EndSectionCentre(rec, end.Side));
    } else {
        double first = 0.0, last = 0.0;
        gp_Pnt unused;
        const Handle(Geom_Curve) curve = LineCurve(end.Line, first, last);
        curve->D1(end.Side == 1 ? first : last, unused, into);
        if (end.Side == 2) into.Reverse();
    }
    const gp_Vec t = Unit(into, what + " (tangent)");
    double r = radius;
    return MakeCylinderLoftBetweenPoints(p, p.Translated(-kStubRadii * radius * t), &r);
}

// 3.-5. One end's direction, stub, circles, samples and trees.
void BuildSectionStub(connectors_internal::JunctionSectionEnd& end, double radius,
                      bool withOutward) {
    using connectors_internal::kDenseCircleSamples;
    using connectors_internal::kSectionCircleSamples;
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
    const std::string what = "line " + std::to_string(end.Line) + " at the node";
    end.EndPoint = ToPnt(EndPointOf(rec, end.Side - 1));
    const gp_Pnt& p = end.EndPoint;
    if (rec.LineType == 0) {
        // The stub spans the whole line.
        const gp_Pnt other = ToPnt(EndPointOf(rec, 2 - end.Side));
        end.Direction = Unit(gp_Vec(p, other), what);
        end.NearCircle = MakeCircleEdge(p, end.Direction, radius);
        end.FarCircle = MakeCircleEdge(other, end.Direction, radius);
        const TopoDS_Wire nearWire = MakeSingleEdgeWire(end.NearCircle);
        const TopoDS_Wire farWire = MakeSingleEdgeWire(end.FarCircle);
        end.Stub =
            end.Side == 1 ? MakeTwoWireLoft(nearWire, farWire) : MakeTwoWireLoft(farWire, nearWire);
    } else {
        // Towards the end section where the pipe's rings stop.
        end.Direction = Unit(gp_Vec(p, EndSectionCentre(rec, end.Side)), what);
        end.NearCircle = MakeCircleEdge(p, end.Direction, radius);
        end.FarCircle = MakeCircleEdge(p.Translated(kStubRadii * radius * end.Direction),
                                       end.Direction, radius);
        end.Stub =
            MakeTwoWireLoft(MakeSingleEdgeWire(end.FarCircle), MakeSingleEdgeWire(end.NearCircle));
    }
    if (withOutward) end.Outward = OutwardCylinder(rec, end, radius, what);

    end.NearSamples.RemoveAll();
    end.FarSamples.RemoveAll();
    for (const gp_Pnt& q : SampleCircleByArcLength(end.NearCircle, kSectionCircleSamples))
        end.NearSamples.Add(q);
    for (const gp_Pnt& q : SampleCircleByArcLength(end.FarCircle, kSectionCircleSamples))
        end.FarSamples.Add(q);
    end.DenseSamples = SampleCircleByArcLength(end.NearCircle, kDenseCircleSamples);
    std::vector<gp_Pnt> near(end.NearSamples.GetData(),
                             end.NearSamples.GetData() + end.NearSamples.GetSize());
    end.NearTree = std::make_unique<ANNKdTree_Vexel_Base>();
    channelmesh_internal::CreateANNKdTree(*end.NearTree, near, 1);
    end.DenseTree = std::make_unique<ANNKdTree_Vexel_Base>();
    channelmesh_internal::CreateANNKdTree(*end.DenseTree, end.DenseSamples, 30);
}

// The edge goes to both ends of the pair, each naming the other.
void AppendToPair(const TopoDS_Edge& edge, int i, int j,
                  std::vector<connectors_internal::JunctionSectionEnd>& ends) {
    ends[i].SectionEdges.Add(edge);
    ends[i].SectionGroups.Add(j);
    ends[j].SectionEdges.Add(edge);
    ends[j].SectionGroups.Add(i);
}

}  // namespace

namespace connectors_internal {

void CutJunctionSectionCurves(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                              std::vector<JunctionSectionEnd>& ends) {
    // Only a two-end node is cut on its outward cylinders.
    CutJunctionSectionCurves(builder, node, radius, ends.size() == 2 ? kTwoEndOutwardLimit : 360.0,
                             ends);
}

void CutJunctionSectionCurves(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                              double outwardLimit, std::vector<JunctionSectionEnd>& ends) {
    const int n = static_cast<int>(ends.size());
    const double minLength = radius / 50.0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const std::string pair = "ends " + std::to_string(i) + " and " + std::to_string(j);
            const gp_Vec& di = ends[i].Direction;
            const gp_Vec& dj = ends[j].Direction;
            const double theta = std::acos(std::max(-1.0, std::min(1.0, di.Dot(dj)))) / kPi * 180.0;
            // 2. Pipes that run on into each other meet on the circle about the node.
            if (theta >= 178.0 && theta <= 181.0) {
                AppendToPair(MakeCircleEdge(node, di.Normalized() - dj.Normalized(), radius), i, j,
                             ends);
                continue;
            }
            double r = radius;
            // 3. Nearly straight through: part of the curve lies beyond the node, on the
            // outward cylinder; its pieces are kept as they come.
            if (theta >= outwardLimit && theta <= 181.0) {
                const TopoDS_Shape outward =
                    builder.CutShapeWithEndPlane(ends[i].EndPoint, di, dj, &r, ends[i].Outward);
                if (outward.IsNull())
                    throw JunctionRefusal("the outward section of " + pair + " failed");
                for (const TopoDS_Edge& e : SectionPiecesLongerThan(outward, minLength))
                    AppendToPair(e, i, j, ends);
            }
            // 4. Both stubs have the node's radius: the section of one is the curve of both.
            const TopoDS_Shape section =
                builder.CutShapeWithEndPlane(ends[i].EndPoint, di, dj, &r, ends[i].Stub);
            if (section.IsNull())
                throw JunctionRefusal("the section of " + pair +
                                      " failed (the lines leave in one direction)");
            const TopoDS_Edge curve = PipeMeshBuilder::ApproximateEdgesInAngularOrder(
                SectionPiecesLongerThan(section, minLength), node);
            if (curve.IsNull()) throw JunctionRefusal("the section of " + pair + " gives no curve");
            AppendToPair(curve, i, j, ends);
        }
    }
}

bool BuildJunctionSectionEnds(PipeMeshBuilder& builder, int nodeIndex, JunctionSections& sections) {
    sections = JunctionSections();
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogSections(nodeIndex, "no such node; nothing built");
        return false;
    }
    return BuildJunctionSectionEnds(builder, nodeIndex, ChannelNodeTable[nodeIndex], 0.0, sections);
}

bool BuildJunctionSectionEnds(PipeMeshBuilder& builder, int nodeIndex, const ChannelNode& node,
                              double outwardLimit, JunctionSections& sections) {
    sections = JunctionSections();
    if (node.JoinedEnds.size() < 2) {
        LogSections(nodeIndex, "fewer than two line ends; nothing built");
        return false;
    }
    JunctionSections built;
    built.Node = nodeIndex;
    built.Radius = node.MaxSectionSize;
    built.Position = ToPnt(node.Position);
    try {
        if (!(built.Radius > 0.0)) throw JunctionRefusal("the node's section size is not positive");
        built.Ends.resize(node.JoinedEnds.size());
        for (size_t i = 0; i < built.Ends.size(); ++i) {
            const int code = node.JoinedEnds[i];
            built.Ends[i].Line = code / 2;
            built.Ends[i].Side = code % 2 + 1;
            if (code < 0 || built.Ends[i].Line >= WorkingVolumeLineTable.GetSize())
                throw JunctionRefusal("end " + std::to_string(code) + " names no line");
        }
        // Only a two-end node sections the outward cylinders, unless a limit is given.
        const bool withOutward = outwardLimit > 0.0 || built.Ends.size() == 2;
        for (JunctionSectionEnd& end : built.Ends) BuildSectionStub(end, built.Radius, withOutward);
        if (outwardLimit > 0.0)
            CutJunctionSectionCurves(builder, built.Position, built.Radius, outwardLimit,
                                     built.Ends);
        else
            CutJunctionSectionCurves(builder, built.Position, built.Radius, built.Ends);
    } catch (const JunctionRefusal& refusal) {
        LogSections(nodeIndex, std::string(refusal.what()) + "; nothing built");
        return false;
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        LogSections(nodeIndex,
                    std::string("geometry error: ") + (what ? what : "") + "; nothing built");
        return false;
    }
    sections = std::move(built);
    return true;
}

}  // namespace connectors_internal
