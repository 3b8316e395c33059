// CPipeGeometryTool: the right-angle tee and corner built about the origin, and the junction
// builder that reads the volume-line table directly and lays its stubs along the lines.
#include <BRepBuilderAPI_MakeWire.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/JunctionPipeline.h"
#include "pipes/internal/PipeGeometryTool.h"

using namespace network_internal;
using namespace pipes_internal;

namespace {

// A curved stub follows its line through this many circles, spaced evenly by arc length
// between the junction and where the pipe is cut back.
constexpr int kCurvedStubCircles = 6;

// Tee and corner: arm k leaves the origin along axes[k]. Its stub of radius R runs from
// the node to 2 R (the far station first for end code 2), its section of its own radius sits at
// 1.1 R and is written to sections[k] at once. An arm with another end code gets neither.
TopoDS_Shape FixedFramePiece(CPipeGeometryTool& tool, const gp_Vec axes[3], bool corner, double R,
                             const double radii[3], const int endCodes[3], double tol,
                             TopoDS_Shape* sections[3]) {
    const gp_Pnt origin = gp::Origin();
    std::vector<JunctionArm> arms;
    for (int k = 0; k < 3; ++k) {
        if (endCodes[k] != 1 && endCodes[k] != 2) continue;
        JunctionArm arm;
        arm.Direction = axes[k];
        arm.EndCode = endCodes[k];
        arm.NodeCircle = CircleEdge(origin, axes[k], R);
        arm.FarCircle = CircleEdge(origin.Translated(axes[k] * (2.0 * R)), axes[k], R);
        arm.Stub = endCodes[k] == 1 ? LoftCircles({arm.NodeCircle, arm.FarCircle})
                                    : LoftCircles({arm.FarCircle, arm.NodeCircle});
        const TopoDS_Wire section = BRepBuilderAPI_MakeWire(
            CircleEdge(origin.Translated(axes[k] * (R / 10.0 + R)), axes[k], radii[k]));
        *sections[k] = section;
        arm.StartSection = arm.EndSection = section;
        arms.push_back(std::move(arm));
    }
    SampleArms(arms);
    CollectTrimCurves(arms, tol, ParallelRule::FixedFrame);
    return FinishArms(tool, arms, tol, corner);
}

// The line-table builder's stub of one end, laid on the line itself: a straight line gets the
// circles at its two end points, a curved one the circles square to the curve along its
// cut-back stretch. Sets the arm's direction, node and far circles.
void OlderFormStub(const NodeEnd& end, double R, JunctionArm& arm) {
    const VolumeLines& rec = VolumeLineTable[end.Line];
    const bool atStart = end.EndCode == 1;
    if (rec.LineType == 0) {
        const Vec3f chord = rec.EndPoint - rec.StartPoint;
        const gp_Vec axis = gp_Vec(gp_Dir(ToVec(chord)));
        const TopoDS_Edge start = CircleEdge(ToPnt(rec.StartPoint), axis, R);
        const TopoDS_Edge finish = CircleEdge(ToPnt(rec.EndPoint), axis, R);
        arm.Direction = atStart ? axis : -axis;
        arm.NodeCircle = atStart ? start : finish;
        arm.FarCircle = atStart ? finish : start;
        arm.Stub = LoftCircles({start, finish});
        return;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(end.Line, first, last);
    GeomAdaptor_Curve adaptor(curve, first, last);
    const double node = atStart ? first : last;
    const double trim = rec.TrimParameters[end.EndCode - 1];
    const double length =
        GCPnts_AbscissaPoint::Length(adaptor, std::min(node, trim), std::max(node, trim));
    std::vector<TopoDS_Edge> circles;
    for (int i = 0; i < kCurvedStubCircles; ++i) {
        const double along = length / (kCurvedStubCircles - 1) * i;
        GCPnts_AbscissaPoint at(adaptor, atStart ? along : -along, node);
        gp_Pnt p;
        gp_Vec tangent;
        curve->D1(at.Parameter(), p, tangent);
        circles.push_back(CircleEdge(p, tangent, R));
        if (i == 0) arm.Direction = gp_Vec(gp_Dir(atStart ? tangent : -tangent));
    }
    arm.NodeCircle = circles.front();
    arm.FarCircle = circles.back();
    arm.Stub = LoftCircles(circles);
}

}  // namespace

TopoDS_Shape CPipeGeometryTool::BuildCornerJunction(double R, double r0, double r1, double r2,
                                                    int end0, int end1, int end2, double tol,
                                                    TopoDS_Shape& section0, TopoDS_Shape& section1,
                                                    TopoDS_Shape& section2) {
    const gp_Vec axes[3] = {gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), gp_Vec(0, 0, 1)};
    const double radii[3] = {r0, r1, r2};
    const int ends[3] = {end0, end1, end2};
    TopoDS_Shape* sections[3] = {&section0, &section1, &section2};
    return FixedFramePiece(*this, axes, true, R, radii, ends, tol, sections);
}

TopoDS_Shape CPipeGeometryTool::BuildTeeJunction(double R, double r0, double r1, double r2,
                                                 int end0, int end1, int end2, double tol,
                                                 TopoDS_Shape& section0, TopoDS_Shape& section1,
                                                 TopoDS_Shape& section2) {
    const gp_Vec axes[3] = {gp_Vec(1, 0, 0), gp_Vec(-1, 0, 0), gp_Vec(0, -1, 0)};
    const double radii[3] = {r0, r1, r2};
    const int ends[3] = {end0, end1, end2};
    TopoDS_Shape* sections[3] = {&section0, &section1, &section2};
    return FixedFramePiece(*this, axes, false, R, radii, ends, tol, sections);
}

void CPipeGeometryTool::BuildJunctionSectionsAtLineEnd(int line, int end) {
    // Every end meeting at the node is marked handled here, so the piece is built once.
    double R = 0.0;
    const std::vector<NodeEnd> ends = GatherNodeEnds(line, end, R);
    // Stubs along the lines themselves, sampled, and every pair cut against the others.
    std::vector<JunctionArm> arms(ends.size());
    std::vector<int> lines;
    for (size_t k = 0; k < ends.size(); ++k) {
        OlderFormStub(ends[k], R, arms[k]);
        arms[k].EndCode = ends[k].EndCode;
        lines.push_back(ends[k].Line);
    }
    SampleArms(arms);
    CollectTrimCurves(arms, R / 100.0, ParallelRule::None);
    FinishJunctionAtLineEnd(arms, lines, R / 100.0);
}

void CPipeGeometryTool::FinishJunctionAtLineEnd(std::vector<JunctionArm>& arms,
                                                const std::vector<int>& lines, double tol) {
    if (arms.empty() || lines.size() != arms.size()) return;
    for (size_t k = 0; k < arms.size(); ++k) {
        arms[k].StartSection = VolumeLineTable[lines[k]].TrimSectionWires[0];
        arms[k].EndSection = VolumeLineTable[lines[k]].TrimSectionWires[1];
    }
    StoreJunctionPiece(lines[0], arms[0].EndCode, FinishArms(*this, arms, tol, true));
}
