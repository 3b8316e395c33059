// The plate patch over the centre of a junction whose closed arms are not three: a plate surface
// tangent to the strips on every closing arc, approximated by a B-spline surface and trimmed by
// the arcs.
#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomPlate_BuildPlateSurface.hxx>
#include <GeomPlate_HArray1OfHCurve.hxx>
#include <GeomPlate_MakeApprox.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColGeom2d_HArray1OfCurve.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <limits>
#include <vector>

#include "pipes/internal/JunctionPipeline.h"

namespace pipes_internal {

namespace {

// Plate and approximation settings: ten points a constraint, tangent continuity.
constexpr int kPointsPerConstraint = 10;
constexpr int kTangentOrder = 1;

// The last face of `strip` in explorer order; null when it has none.
TopoDS_Face LastFaceOf(const TopoDS_Shape& strip) {
    TopoDS_Face last;
    if (strip.IsNull()) return last;
    for (TopExp_Explorer f(strip, TopAbs_FACE); f.More(); f.Next())
        last = TopoDS::Face(f.Current());
    return last;
}

// Appends the constraint of rebuilt edge `index` of `arm` against `strip`.
void AddConstraint(const JunctionArm& arm, int index, const TopoDS_Shape& strip,
                   std::vector<PlateConstraint>& out) {
    const TopoDS_Face face = LastFaceOf(strip);
    if (index < 0 || face.IsNull()) return;
    PlateConstraint c;
    c.Edge = arm.Rebuilt[index];
    double first = 0.0, last = 0.0;
    c.Curve = Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(c.Edge, first, last));
    c.Face = face;
    out.push_back(c);
}

// The curve of each constraint on the face of its strip.
Handle(GeomPlate_HArray1OfHCurve) CurvesOnStrips(const std::vector<PlateConstraint>& constraints) {
    const int n = static_cast<int>(constraints.size());
    Handle(GeomPlate_HArray1OfHCurve) curves = new GeomPlate_HArray1OfHCurve(1, n);
    for (int i = 1; i <= n; ++i) {
        const PlateConstraint& c = constraints[i - 1];
        Handle(BRepAdaptor_Curve2d) onFace = new BRepAdaptor_Curve2d(c.Edge, c.Face);
        const BRepAdaptor_Surface face(c.Face, Standard_True);
        Handle(GeomAdaptor_Surface) surface = new GeomAdaptor_Surface(face.Surface());
        curves->SetValue(i, new Adaptor3d_CurveOnSurface(onFace, surface));
    }
    return curves;
}

// The edges chained from the first by nearest end points; stops early when none is left or
// the next one does not connect.
TopoDS_Wire ChainByNearestEnds(const std::vector<TopoDS_Edge>& edges) {
    BRepBuilderAPI_MakeWire wire(edges[0]);
    TopoDS_Wire chained = wire.Wire();  // the builder keeps no wire once an edge fails
    std::vector<bool> used(edges.size(), false);
    used[0] = true;
    gp_Pnt ends[2];
    EndsOf(edges[0], ends[0], ends[1]);
    for (size_t placed = 1; placed < edges.size(); ++placed) {
        int best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (size_t k = 0; k < edges.size(); ++k) {
            if (used[k]) continue;
            gp_Pnt a, b;
            EndsOf(edges[k], a, b);
            for (const gp_Pnt& end : ends)
                for (const gp_Pnt& own : {a, b})
                    if (end.Distance(own) < bestDistance) {
                        bestDistance = end.Distance(own);
                        best = static_cast<int>(k);
                    }
        }
        if (best < 0) break;
        wire.Add(edges[best]);
        if (wire.Error() == BRepBuilderAPI_DisconnectedWire || !wire.IsDone()) break;
        chained = wire.Wire();
        used[best] = true;
        EndsOf(edges[best], ends[0], ends[1]);
    }
    return chained;
}

}  // namespace

std::vector<PlateConstraint> PlateConstraints(const std::vector<JunctionArm>& arms) {
    std::vector<PlateConstraint> out;
    for (const JunctionArm& arm : arms) {
        if (!arm.Closed) continue;
        const int last = arm.Rebuilt.GetSize() - 1;
        // A split arc gives its half at the arc's end first.
        AddConstraint(arm, last, arm.LastStrip, out);
        if (arm.SplitLast) AddConstraint(arm, last - 1, arm.NextToLastStrip, out);
    }
    return out;
}

TopoDS_Face BuildCentrePlate(const std::vector<PlateConstraint>& constraints) {
    const int n = static_cast<int>(constraints.size());
    if (n == 0) return TopoDS_Face();
    // 2.-3. The plate through every arc, tangent to its strip.
    const Handle(GeomPlate_HArray1OfHCurve) curves = CurvesOnStrips(constraints);
    Handle(TColStd_HArray1OfInteger) points = new TColStd_HArray1OfInteger(1, n);
    Handle(TColStd_HArray1OfInteger) orders = new TColStd_HArray1OfInteger(1, n);
    points->Init(kPointsPerConstraint);
    orders->Init(kTangentOrder);
    GeomPlate_BuildPlateSurface plate(points, curves, orders, 3, 3, 1e-5, 1e-4, 0.01, 0.1,
                                      Standard_False);
    plate.Perform();
    if (!plate.IsDone()) return TopoDS_Face();
    // 4. Its B-spline approximation.
    GeomPlate_MakeApprox approx(plate.Surface(), 1e-6, 4, 7, 0.001, 1, GeomAbs_C1, 1.1);
    const Handle(Geom_BSplineSurface) surface = approx.Surface();
    // 5. The arcs as edges on the approximation, in constraint positions.
    const Handle(TColStd_HArray1OfInteger) order = plate.Order();
    const Handle(TColStd_HArray1OfInteger) sense = plate.Sense();
    const Handle(TColGeom2d_HArray1OfCurve) curves2d = plate.Curves2d();
    std::vector<TopoDS_Edge> edges(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const int o = order->Value(i);
        const Handle(Adaptor3d_Curve)& k = curves->Value(o);
        TopoDS_Edge edge = sense->Value(o) == 1
                               ? BRepBuilderAPI_MakeEdge(curves2d->Value(o), surface,
                                                         k->LastParameter(), k->FirstParameter())
                                     .Edge()
                               : BRepBuilderAPI_MakeEdge(curves2d->Value(o), surface,
                                                         k->FirstParameter(), k->LastParameter())
                                     .Edge();
        BRepLib::BuildCurves3d(edge);
        edges[static_cast<size_t>(o - 1)] = edge;
    }
    // 6.-7. The face inside the chained arcs; a wire found to bound the outside is reversed.
    const TopoDS_Wire wire = ChainByNearestEnds(edges);
    TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, wire, Standard_True).Face();
    if (BRepTopAdaptor_FClass2d(face, 1e-7).PerformInfinitePoint() == TopAbs_IN)
        face =
            BRepBuilderAPI_MakeFace(surface, TopoDS::Wire(wire.Reversed()), Standard_True).Face();
    return face;
}

}  // namespace pipes_internal
