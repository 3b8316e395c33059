// Transition strips from the section curves of a junction to the circular section of a pipe.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <optional>

#include "pipes/internal/PipeGeometryTool.h"

namespace {

// The point of `target` nearest to `p` (the last solution when there are several); none when
// the distance has no solution, e.g. for a null target.
std::optional<gp_Pnt> ProjectOnWire(const TopoDS_Shape& target, const gp_Pnt& p) {
    if (target.IsNull()) return std::nullopt;
    BRepExtrema_DistShapeShape dist(target, BRepBuilderAPI_MakeVertex(p).Vertex(),
                                    Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!dist.IsDone() || dist.NbSolution() < 1) return std::nullopt;
    return dist.PointOnShape1(dist.NbSolution());
}

// The strip from `edge` to the arc through its projections on `target`; null when the edge is
// skipped (projections missing or too close, no arc, no loft).
TopoDS_Shape TransitionStrip(const TopoDS_Edge& edge, const TopoDS_Shape& target,
                             double minimumSpan) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return TopoDS_Shape();
    const std::optional<gp_Pnt> ps = ProjectOnWire(target, curve->Value(first));
    const std::optional<gp_Pnt> pm = ProjectOnWire(target, curve->Value((first + last) * 0.5));
    const std::optional<gp_Pnt> pe = ProjectOnWire(target, curve->Value(last));
    if (!ps || !pm || !pe) return TopoDS_Shape();
    if (ps->Distance(*pm) <= minimumSpan || pm->Distance(*pe) <= minimumSpan) return TopoDS_Shape();
    GC_MakeArcOfCircle arc(*ps, *pm, *pe);
    if (!arc.IsDone()) return TopoDS_Shape();  // collinear projections
    try {
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
        loft.AddWire(BRepBuilderAPI_MakeWire(edge).Wire());
        loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(arc.Value()).Edge()).Wire());
        loft.Build();
        return loft.IsDone() ? loft.Shape() : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

}  // namespace

TopoDS_Shape CPipeGeometryTool::BuildTransitionLoft(CArray<TopoDS_Edge, TopoDS_Edge&>& edges,
                                                    int mode, TopoDS_Shape endWire,
                                                    TopoDS_Shape startWire, double minimumSpan,
                                                    bool lastTwoFromOneEdge,
                                                    TopoDS_Shape& lastStrip,
                                                    TopoDS_Shape& nextToLastStrip) {
    if (mode != 1 && mode != 2) return TopoDS_Shape();
    const TopoDS_Shape& target = mode == 1 ? startWire : endWire;
    TopoDS_Builder builder;
    TopoDS_Compound strips;
    builder.MakeCompound(strips);
    const int count = edges.GetSize();
    for (int i = 0; i < count; ++i) {
        const TopoDS_Shape strip = TransitionStrip(edges[i], target, minimumSpan);
        if (strip.IsNull()) continue;
        if (i == count - 1) lastStrip = strip;
        if (lastTwoFromOneEdge && i == count - 2) nextToLastStrip = strip;
        builder.Add(strips, strip);
    }
    return strips;
}
