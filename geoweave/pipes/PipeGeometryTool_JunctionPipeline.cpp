// The junction pipeline shared by every junction builder: samples, trim curves, trimming,
// welding and rebuilding, transition strips and the three-sided closing face.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "lumivex/ANNTtool.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"
#include "pipes/internal/JunctionPipeline.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace pipes_internal {

namespace {

constexpr int kCircleSamples = 360;
// The widest gap in an arm's boundary bridged by a straight edge, in tolerances (R / 100): the
// node radius. Besides the welding's slips, the trimming closes only the longest stretch of
// the section its curves leave uncovered, and a second one (a chord of the node circle where
// a wide pair's cut leaves the stubs) stays open; an arm left open leaves part of its section
// bare, a hole that runs into the pipe's opening, which no face can close.
constexpr double kWidestBridge = 100.0;

// A closing arc with no curve end this near either of its ends, in tolerances (R / 100), bounds
// nothing: half the node radius. Its ends lie on the node circle at the ring positions nearest
// the curve ends it closes between, which may lie a little out along the stubs (2.4 mm for a
// radius of 9.8 mm seen); a slit mapped onto the ring lies a stub's length out (9.6 mm for 9).
constexpr double kDetachedArc = 50.0;

// The 360 arc-length samples of a circle edge, in the trimming's array type.
CArray<gp_Pnt, gp_Pnt&> CircleSamples(const TopoDS_Edge& circle) {
    CArray<gp_Pnt, gp_Pnt&> out;
    for (gp_Pnt p : network_internal::ArcLengthSamples(circle, kCircleSamples)) out.Add(p);
    return out;
}

// Records edge `edge` as a trim curve of arm i cut against arm j.
void AddTrimCurve(JunctionArm& arm, TopoDS_Edge edge, int partner) {
    arm.TrimCurves.Add(edge);
    arm.Partners.Add(partner);
}

// The edges of the section of two crossing stubs, longer than `tolerance`, to both arms.
void IntersectStubs(std::vector<JunctionArm>& arms, int i, int j, double tolerance) {
    BRepAlgoAPI_Section section(arms[i].Stub, arms[j].Stub, Standard_False);
    section.Approximation(Standard_True);
    section.Build();
    if (!section.IsDone() || section.Shape().IsNull()) return;
    for (TopExp_Explorer x(section.Shape(), TopAbs_EDGE); x.More(); x.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(x.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        if (std::abs(network_internal::EdgeLengthOf(edge)) <= tolerance) continue;
        AddTrimCurve(arms[i], edge, j);
        AddTrimCurve(arms[j], edge, i);
    }
}

// The arm's boundary as the welding's profile type (null when it has none).
TopoDS_Compound AsProfile(const TopoDS_Shape& boundary) {
    if (boundary.IsNull() || boundary.ShapeType() != TopAbs_COMPOUND) return TopoDS_Compound();
    return TopoDS::Compound(boundary);
}

// The last rebuilt edge of every closed arm, when exactly three are closed; otherwise none.
bool ThreeClosingArcs(const std::vector<JunctionArm>& arms, TopoDS_Edge out[3]) {
    if (ClosedArmCount(arms) != 3) return false;
    int n = 0;
    for (const JunctionArm& arm : arms) {
        if (!arm.Closed) continue;
        if (arm.Rebuilt.GetSize() == 0) return false;
        out[n++] = arm.Rebuilt[arm.Rebuilt.GetSize() - 1];
    }
    return true;
}

// The arm's transition strips, one for each rebuilt curve: a curve whose ends lie too close on
// the section for an arc gets the short strip, which keeps the strips beside it joined.
TopoDS_Compound ArmStrips(CPipeGeometryTool& tool, JunctionArm& arm, double tolerance) {
    TopoDS_Builder builder;
    TopoDS_Compound strips;
    builder.MakeCompound(strips);
    const int count = arm.Rebuilt.GetSize();
    for (int i = 0; i < count; ++i) {
        CArray<TopoDS_Edge, TopoDS_Edge&> one;
        one.Add(arm.Rebuilt[i]);
        TopoDS_Shape strip, unused;
        tool.BuildTransitionLoft(one, arm.EndCode, arm.EndSection, arm.StartSection, tolerance,
                                 false, strip, unused);
        if (strip.IsNull()) strip = ShortCurveStrip(arm.Rebuilt[i], ArmSection(arm));
        if (strip.IsNull()) continue;
        if (i == count - 1) arm.LastStrip = strip;
        if (arm.SplitLast && i == count - 2) arm.NextToLastStrip = strip;
        builder.Add(strips, strip);
    }
    return strips;
}

}  // namespace

TopoDS_Edge CircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius, double seamTurn) {
    gp_Ax2 frame(centre, gp_Dir(axis));
    if (seamTurn != 0.0) frame.Rotate(frame.Axis(), seamTurn);
    return BRepBuilderAPI_MakeEdge(gp_Circ(frame, radius)).Edge();
}

TopoDS_Shape LoftCircles(const std::vector<TopoDS_Edge>& circles) {
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    for (const TopoDS_Edge& circle : circles) loft.AddWire(BRepBuilderAPI_MakeWire(circle).Wire());
    loft.Build();
    return loft.Shape();
}

void TreeRelease::operator()(ANNTree* tree) const { ANNTtool::DestroyANNkdtree(tree); }

bool IsParallelPair(ParallelRule rule, double degrees) {
    switch (rule) {
        case ParallelRule::FixedFrame:
            return !(degrees > 2.0 && degrees < 178.0);
        case ParallelRule::InPlace:
            return degrees >= 170.0 && degrees <= 181.0;
        case ParallelRule::None:
            break;
    }
    return false;
}

void SampleArms(std::vector<JunctionArm>& arms) {
    for (JunctionArm& arm : arms) {
        arm.NodeSamples = CircleSamples(arm.NodeCircle);
        arm.FarSamples = CircleSamples(arm.FarCircle);
        std::vector<Vec3f> points;
        for (int k = 0; k < arm.NodeSamples.GetSize(); ++k)
            points.emplace_back(arm.NodeSamples[k].X(), arm.NodeSamples[k].Y(),
                                arm.NodeSamples[k].Z());
        arm.Tree.reset(ANNTtool::MakeAnnTool(points));
    }
}

void CollectTrimCurves(std::vector<JunctionArm>& arms, double tolerance, ParallelRule rule) {
    const int n = static_cast<int>(arms.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (IsParallelPair(
                    rule, network_internal::AngleDegrees(arms[i].Direction, arms[j].Direction))) {
                // Each arm of a straight pair stops on its own node circle.
                AddTrimCurve(arms[i], arms[i].NodeCircle, j);
                AddTrimCurve(arms[j], arms[j].NodeCircle, i);
                continue;
            }
            IntersectStubs(arms, i, j, tolerance);
        }
}

int ClosedArmCount(const std::vector<JunctionArm>& arms) {
    return static_cast<int>(
        std::count_if(arms.begin(), arms.end(), [](const JunctionArm& a) { return a.Closed; }));
}

TopoDS_Compound FinishArms(CPipeGeometryTool& tool, std::vector<JunctionArm>& arms,
                           double tolerance, bool closeThree) {
    // 3. Each arm's share of the stubs; the curves cut against one arm never cut each other.
    std::vector<TopoDS_Compound> profiles;
    for (JunctionArm& arm : arms) {
        arm.Closed = false;
        arm.Boundary = tool.TrimJunctionSections(
            arm.TrimCurves, arm.Partners, arm.Query, 1, arm.Index, arm.SquaredDistance,
            arm.Tree.get(), arm.NodeSamples, arm.FarSamples, tolerance, arm.Closed);
        profiles.push_back(AsProfile(arm.Boundary));
    }
    // 4.-5. Ends welded across all arms, curves rebuilt from ten points.
    network_internal::RebuiltProfiles rebuilt =
        network_internal::WeldAndRebuildProfiles(profiles, tolerance);
    for (size_t k = 0; k < arms.size(); ++k) {
        arms[k].Rebuilt = rebuilt.edges[k];
        arms[k].SplitLast = rebuilt.split[k];
    }
    for (size_t k = 0; k < arms.size(); ++k)
        DropDetachedClosingArc(arms, k, kDetachedArc * tolerance);
    // 6. Strips from each rebuilt boundary onto the arm's own section.
    TopoDS_Builder builder;
    TopoDS_Compound piece;
    builder.MakeCompound(piece);
    for (size_t k = 0; k < arms.size(); ++k) {
        JunctionArm& arm = arms[k];
        if (arm.Rebuilt.GetSize() == 0) continue;
        BridgeBoundaryGaps(arm, tolerance, kWidestBridge * tolerance);
        arm.Loft = ArmStrips(tool, arm, tolerance);
        builder.Add(piece, arm.Loft);
    }
    // 7. Three closing arcs bound one filled face.
    TopoDS_Edge three[3];
    if (closeThree && ThreeClosingArcs(arms, three)) {
        const TopoDS_Shape face = PipeMeshBuilder().FillHoleByConstrainedFilling(three, 3);
        if (!face.IsNull()) builder.Add(piece, face);
    }
    return piece;
}

}  // namespace pipes_internal
