// The gaps a junction's construction can leave, closed: a strip for a boundary curve too short
// to give an arc on its section, and a filling face over every free loop of the finished piece
// that is not one of its arms' pipe sections.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <optional>
#include <vector>

#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/JunctionPipeline.h"

namespace pipes_internal {

namespace {

// The tolerance the route sews its pieces with: what it would leave open is open here.
constexpr double kRouteSewing = 0.1;

// The point of `target` nearest to `p`; none without a solution.
std::optional<gp_Pnt> NearestOn(const TopoDS_Shape& target, const gp_Pnt& p) {
    if (target.IsNull()) return std::nullopt;
    BRepExtrema_DistShapeShape d(target, BRepBuilderAPI_MakeVertex(p).Vertex());
    if (!d.IsDone() || d.NbSolution() < 1) return std::nullopt;
    return d.PointOnShape1(1);
}

// Whether every edge of `loop` lies on `section` (its middle and both ends within the sewing).
bool LiesOn(const TopoDS_Shape& loop, const TopoDS_Shape& section) {
    if (section.IsNull()) return false;
    for (TopExp_Explorer e(loop, TopAbs_EDGE); e.More(); e.Next()) {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
        if (curve.IsNull()) continue;
        for (double u : {first, (first + last) / 2, last}) {
            const std::optional<gp_Pnt> q = NearestOn(section, curve->Value(u));
            if (!q || q->Distance(curve->Value(u)) > kRouteSewing) return false;
        }
    }
    return true;
}

// Whether `loop` lies whole on one of the arms' sections: a pipe's opening, left open.
bool IsArmSection(const TopoDS_Shape& loop, const std::vector<JunctionArm>& arms) {
    for (const JunctionArm& arm : arms)
        if (LiesOn(loop, ArmSection(arm))) return true;
    return false;
}

// Whether some edge of `loop` lies on an arm's section: a loop that runs into a pipe's opening
// is not a hole a face may close.
bool TouchesArmSection(const TopoDS_Shape& loop, const std::vector<JunctionArm>& arms) {
    for (TopExp_Explorer e(loop, TopAbs_EDGE); e.More(); e.Next())
        if (IsArmSection(e.Current(), arms)) return true;
    return false;
}

// A face through the edges of `loop` (Open CASCADE's filling, the edges as its boundary); null
// when the filling fails.
TopoDS_Face FillLoop(const TopoDS_Shape& loop) {
    try {
        BRepOffsetAPI_MakeFilling filling;
        for (TopExp_Explorer e(loop, TopAbs_EDGE); e.More(); e.Next())
            filling.Add(TopoDS::Edge(e.Current()), GeomAbs_C0);
        filling.Build();
        if (!filling.IsDone() || filling.Shape().ShapeType() != TopAbs_FACE) return TopoDS_Face();
        return TopoDS::Face(filling.Shape());
    } catch (const Standard_Failure&) {
        return TopoDS_Face();
    }
}

}  // namespace

void EndsOf(const TopoDS_Edge& edge, gp_Pnt& a, gp_Pnt& b) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    a = curve->Value(first);
    b = curve->Value(last);
}

int BridgeBoundaryGaps(JunctionArm& arm, double weld, double widest) {
    const int n = arm.Rebuilt.GetSize();
    if (n < 2) return 0;
    std::vector<gp_Pnt> starts(static_cast<size_t>(n)), ends(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) EndsOf(arm.Rebuilt[k], starts[k], ends[k]);
    // 1. The curves in loop order, each taken next by its end nearest the loop's open end.
    std::vector<bool> used(static_cast<size_t>(n), false);
    used[0] = true;
    gp_Pnt open = ends[0];
    std::vector<std::pair<gp_Pnt, gp_Pnt>> gaps;
    for (int placed = 1; placed < n; ++placed) {
        int best = -1;
        bool reversed = false;
        double nearest = 0.0;
        for (int k = 0; k < n; ++k) {
            if (used[k]) continue;
            for (const bool r : {false, true}) {
                const double d = open.Distance(r ? ends[k] : starts[k]);
                if (best < 0 || d < nearest) best = k, reversed = r, nearest = d;
            }
        }
        used[best] = true;
        gaps.emplace_back(open, reversed ? ends[best] : starts[best]);
        open = reversed ? starts[best] : ends[best];
    }
    gaps.emplace_back(open, starts[0]);
    // 2. A straight bridge over each gap the welding left; the closing arc(s) stay last.
    std::vector<TopoDS_Edge> bridges;
    for (const auto& [from, to] : gaps) {
        const double d = from.Distance(to);
        if (d > weld && d <= widest) bridges.push_back(BRepBuilderAPI_MakeEdge(from, to).Edge());
    }
    if (bridges.empty()) return 0;
    const int kept = arm.Closed ? (arm.SplitLast ? 2 : 1) : 0;
    std::vector<TopoDS_Edge> closing;
    for (int k = n - kept; k < n; ++k) closing.push_back(arm.Rebuilt[k]);
    arm.Rebuilt.SetSize(n - kept);
    for (TopoDS_Edge& e : bridges) arm.Rebuilt.Add(e);
    for (TopoDS_Edge& e : closing) arm.Rebuilt.Add(e);
    return static_cast<int>(bridges.size());
}

bool DropDetachedClosingArc(std::vector<JunctionArm>& arms, size_t k, double reach) {
    JunctionArm& arm = arms[k];
    const int n = arm.Rebuilt.GetSize();
    const int kept = arm.SplitLast ? 2 : 1;
    if (!arm.Closed || n <= kept) return false;
    gp_Pnt a, b, mid;
    EndsOf(arm.Rebuilt[n - kept], a, mid);
    EndsOf(arm.Rebuilt[n - 1], mid, b);
    for (size_t o = 0; o < arms.size(); ++o) {
        const int count = o == k ? n - kept : arms[o].Rebuilt.GetSize();
        for (int i = 0; i < count; ++i) {
            gp_Pnt s, e;
            EndsOf(arms[o].Rebuilt[i], s, e);
            for (const gp_Pnt& end : {s, e})
                if (end.Distance(a) <= reach || end.Distance(b) <= reach) return false;
        }
    }
    arm.Rebuilt.SetSize(n - kept);
    arm.Closed = false;
    arm.SplitLast = false;
    return true;
}

const TopoDS_Shape& ArmSection(const JunctionArm& arm) {
    return arm.EndCode == 1 ? arm.StartSection : arm.EndSection;
}

TopoDS_Shape ShortCurveStrip(const TopoDS_Edge& edge, const TopoDS_Shape& section) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return TopoDS_Shape();
    // The ends go where the neighbouring strips take them, so the strips share their sides.
    const std::optional<gp_Pnt> a = NearestOn(section, curve->Value(first));
    const std::optional<gp_Pnt> b = NearestOn(section, curve->Value(last));
    if (!a || !b) return TopoDS_Shape();
    try {
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_True, 1e-6);
        loft.AddWire(BRepBuilderAPI_MakeWire(edge).Wire());
        if (a->Distance(*b) > Precision::Confusion())
            loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(*a, *b).Edge()).Wire());
        else
            loft.AddVertex(BRepBuilderAPI_MakeVertex(*a).Vertex());
        loft.Build();
        return loft.IsDone() ? loft.Shape() : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

int CloseLeftHoles(TopoDS_Compound& piece, const std::vector<JunctionArm>& arms, int& unfilled) {
    unfilled = 0;
    BRepBuilderAPI_Sewing sewing(kRouteSewing);
    sewing.Add(piece);
    sewing.Perform();
    const ShapeAnalysis_FreeBounds bounds(sewing.SewedShape(), Standard_False);
    TopoDS_Builder builder;
    int filled = 0;
    for (TopExp_Explorer w(bounds.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next()) {
        if (IsArmSection(w.Current(), arms)) continue;
        const TopoDS_Face face =
            TouchesArmSection(w.Current(), arms) ? TopoDS_Face() : FillLoop(w.Current());
        if (face.IsNull()) {
            ++unfilled;
            continue;
        }
        builder.Add(piece, face);
        ++filled;
    }
    // A free chain that closes no loop runs into a pipe's opening: the strips leave part of a
    // section uncovered, and the pipe cannot join there.
    for (TopExp_Explorer w(bounds.GetOpenWires(), TopAbs_WIRE); w.More(); w.Next()) ++unfilled;
    return filled;
}

int OpenEdges(const TopoDS_Shape& piece, const std::vector<JunctionArm>& arms) {
    BRepBuilderAPI_Sewing sewing(kRouteSewing);
    sewing.Add(piece);
    sewing.Perform();
    int open = 0;
    std::vector<double> covered(arms.size(), 0.0);
    for (int k = 1; k <= sewing.NbFreeEdges(); ++k) {
        const TopoDS_Shape& edge = sewing.FreeEdge(k);
        size_t a = 0;
        while (a < arms.size() && !LiesOn(edge, ArmSection(arms[a]))) ++a;
        if (a == arms.size())
            ++open;
        else
            covered[a] += network_internal::EdgeLengthOf(TopoDS::Edge(edge));
    }
    // A section the strips leave partly bare is open too, where the pipe meets it.
    for (size_t a = 0; a < arms.size(); ++a) {
        double length = 0.0;
        for (TopExp_Explorer e(ArmSection(arms[a]), TopAbs_EDGE); e.More(); e.Next())
            length += network_internal::EdgeLengthOf(TopoDS::Edge(e.Current()));
        if (std::fabs(covered[a] - length) > kRouteSewing) ++open;
    }
    return open;
}

}  // namespace pipes_internal
