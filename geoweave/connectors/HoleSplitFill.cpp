// Closing a hole of a connector surface with the smaller piece of a sphere cut along the
// central projection of the hole's rim.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
#include <gp_Sphere.hxx>
#include <limits>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "mfc/AfxHost.h"
#include "runner/internal/ShapeCutting.h"

namespace {

constexpr int kSamplesPerEdge = 10;
// Turns of the sphere's axis about the direction to the rim, tried in this order.
constexpr double kAxisSpins[] = {0.0, M_PI / 2, M_PI / 4, 3 * M_PI / 4};

double Length(const TopoDS_Shape& e) {
    GProp_GProps props;
    BRepGProp::LinearProperties(e, props);
    return std::abs(props.Mass());
}

double Area(const TopoDS_Shape& s) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(s, props);
    return props.Mass();
}

// 2.-3. End-point indices of the rim in loop order (two per edge), chaining each edge to the
// free end point nearest the chain's last one (lower index on ties).
std::vector<int> ChainRim(const std::vector<gp_Pnt>& ends) {
    std::vector<int> order{0, 1};
    std::vector<bool> used(ends.size(), false);
    used[0] = used[1] = true;
    while (order.size() < ends.size()) {
        const gp_Pnt& q = ends[static_cast<size_t>(order.back())];
        int best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (size_t j = 0; j < ends.size(); ++j)
            if (!used[j] && q.Distance(ends[j]) < bestDistance) {
                bestDistance = q.Distance(ends[j]);
                best = static_cast<int>(j);
            }
        order.push_back(best);
        order.push_back(best ^ 1);
        used[static_cast<size_t>(best)] = used[static_cast<size_t>(best ^ 1)] = true;
    }
    return order;
}

// 5. The rim pushed away from the centre by a twentieth of the radius, edge by edge, so the
// fan from the centre crosses the sphere cleanly; `samples` receives the rim points.
TopoDS_Wire OffsetRim(const TopoDS_Wire& rim, const gp_Pnt& centre, double radius,
                      std::vector<gp_Pnt>& samples) {
    BRepBuilderAPI_MakeWire offset;
    for (TopExp_Explorer e(rim, TopAbs_EDGE); e.More(); e.Next()) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
        TColgp_Array1OfPnt points(1, kSamplesPerEdge);
        for (int k = 0; k < kSamplesPerEdge; ++k) {
            const gp_Pnt p = curve->Value(f + k * (l - f) / 9.0);
            samples.push_back(p);
            points.SetValue(k + 1, p.Translated(gp_Vec(centre, p).Normalized() * (radius / 20.0)));
        }
        const Handle(Geom_BSplineCurve) fit =
            GeomAPI_PointsToBSpline(points, 3, 8, GeomAbs_C2, 0.001).Curve();
        offset.Add(
            BRepBuilderAPI_MakeEdge(fit, fit->FirstParameter(), fit->LastParameter()).Edge());
    }
    return offset.Wire();
}

// 6. The sphere's axis: the direction to the last sample (nudged by -0.1 in x so that it is
// not the direction of a rim point), turned a quarter about the rim's own normal, so the
// sphere's poles and seam stay clear of the rim; then turned by `spin` about that direction.
// The quarter turn lays the axis along the rim's longest span, so a long, narrow rim can end
// near a pole, where the kernel's split fails; a spin moves the poles off the rim's ends.
gp_Dir SphereAxis(const std::vector<gp_Pnt>& samples, const gp_Pnt& centre, double spin) {
    const gp_Dir d0(gp_Vec(centre, samples.back().Translated(gp_Vec(-0.1, 0.0, 0.0))));
    const gp_Pnt& s0 = samples.front();
    size_t far = 1;
    for (size_t i = 2; i < samples.size(); ++i)
        if (s0.SquareDistance(samples[i]) >= s0.SquareDistance(samples[far])) far = i;
    const gp_Vec a = gp_Vec(s0, centre).Normalized(), b = gp_Vec(samples[far], centre).Normalized();
    const gp_Dir axis = d0.Rotated(gp_Ax1(centre, gp_Dir(a.Crossed(b))), M_PI / 2);
    return spin == 0.0 ? axis : axis.Rotated(gp_Ax1(centre, d0), spin);
}

// 10./12. A split of `sphere` along the section edges; `minLength` < 0 keeps every edge that
// is not degenerated, otherwise only edges longer than it, reversed.
BRepFeat_SplitShape SplitSphere(const TopoDS_Face& sphere, BRepAlgoAPI_Section& section,
                                double minLength) {
    BRepFeat_SplitShape split(sphere);
    for (TopExp_Explorer e(section.Shape(), TopAbs_EDGE); e.More(); e.Next()) {
        TopoDS_Edge edge = TopoDS::Edge(e.Current());
        if (minLength < 0.0 ? BRep_Tool::Degenerated(edge) : Length(edge) <= minLength) continue;
        TopoDS_Shape face;
        if (!section.HasAncestorFaceOn1(edge, face)) {
            TopoDS_Face closest;
            double first = 0.0, last = 0.0;
            if (!FindFaceClosestToVertices(edge, sphere, closest, first, last)) continue;
            face = closest;
        }
        if (minLength >= 0.0) edge.Reverse();
        split.Add(edge, TopoDS::Face(face));
    }
    split.Build();
    return split;
}

// The faces of a split's left side and their total area.
TopoDS_Compound LeftFaces(BRepFeat_SplitShape& split, double& area) {
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    area = 0.0;
    for (const TopoDS_Shape& f : split.Left()) {
        builder.Add(c, f);
        area += Area(f);
    }
    return c;
}

// The faces of a split's result that are not on its left side.
TopoDS_Compound OtherFaces(BRepFeat_SplitShape& split) {
    TopTools_MapOfShape left;
    for (const TopoDS_Shape& f : split.Left()) left.Add(f);
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (TopExp_Explorer f(split.Shape(), TopAbs_FACE); f.More(); f.Next())
        if (!left.Contains(f.Current())) builder.Add(c, f.Current());
    return c;
}

// 4.-12. The filling of a rim chained into `rim`, the sphere's axis spun by `spin`.
TopoDS_Shape FillChainedRim(const TopoDS_Wire& rim, const gp_Pnt& centre, double radius,
                            double shortestRim, double spin) {
    std::vector<gp_Pnt> samples;
    const TopoDS_Wire offset = OffsetRim(rim, centre, radius, samples);
    const gp_Dir axis = SphereAxis(samples, centre, spin);
    BRepOffsetAPI_ThruSections fan(Standard_False, Standard_False, 1e-6);
    fan.AddVertex(BRepBuilderAPI_MakeVertex(centre).Vertex());
    fan.AddWire(offset);
    fan.Build();
    const TopoDS_Face sphere =
        BRepBuilderAPI_MakeFace(gp_Sphere(gp_Ax3(centre, axis), radius)).Face();
    BRepAlgoAPI_Section section(sphere, fan.Shape(), Standard_False);
    section.Approximation(Standard_True);
    section.Build();
    BRepFeat_SplitShape first = SplitSphere(sphere, section, -1.0);
    if (!first.IsDone()) return TopoDS_Shape();
    double area = 0.0;
    const TopoDS_Compound left = LeftFaces(first, area);
    if (area < 0.5 * Area(sphere)) return left;
    // The left side is the larger piece: split again with the cut reversed.
    BRepFeat_SplitShape second = SplitSphere(sphere, section, 0.5 * shortestRim);
    if (!second.IsDone()) return TopoDS_Shape();
    const TopoDS_Compound other = LeftFaces(second, area);
    if (area < 0.5 * Area(sphere)) return other;
    // Dropping the short section pieces (where the sphere's seam cuts the loop) can leave the
    // reversed cut open, and the whole sphere on the left: take the first split's other side.
    return OtherFaces(first);
}

}  // namespace

TopoDS_Shape PipeMeshBuilder::FillHoleBySplit(const TopoDS_Shape* edges, int* count,
                                              const double* centre, const double* radius) {
    const int n = count ? *count : 0;
    if (n < 2 || !edges || !centre || !radius) {
        AfxMessageBox(L"when fill hole using split method, input edge most be 2 or more");
        return TopoDS_Shape();
    }
    TopoDS_Wire rim;
    double shortestRim = std::numeric_limits<double>::max();
    try {
        // 2.-4. Chain the rim from its end points, whatever the edges' order and orientation.
        std::vector<gp_Pnt> ends;
        for (int i = 0; i < n; ++i) {
            double f = 0.0, l = 0.0;
            const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(edges[i]), f, l);
            ends.push_back(c->Value(f));
            ends.push_back(c->Value(l));
            shortestRim = std::min(shortestRim, Length(edges[i]));
        }
        BRepBuilderAPI_MakeWire wire;
        const std::vector<int> order = ChainRim(ends);
        for (size_t k = 0; k < order.size(); k += 2) wire.Add(TopoDS::Edge(edges[order[k] / 2]));
        if (!wire.IsDone()) return TopoDS_Shape();
        rim = wire.Wire();
    } catch (const Standard_Failure&) {
        AfxMessageBox(L"split hole face error!!");
        return TopoDS_Shape();
    }
    // The sphere's axis as the rim sets it first; where the kernel fails, spun about the
    // direction to the rim: the sphere stays the same, only its poles and seam move.
    const gp_Pnt c(centre[0], centre[1], centre[2]);
    bool raised = false;
    for (const double spin : kAxisSpins) {
        try {
            const TopoDS_Shape fill = FillChainedRim(rim, c, *radius, shortestRim, spin);
            if (!fill.IsNull()) return fill;
        } catch (const Standard_Failure&) {
            // Any step of the kernel can fail on a degenerate rim or a pole beside it.
            raised = true;
        }
    }
    // A split that is only not done stays silent, as it always was.
    if (raised) AfxMessageBox(L"split hole face error!!");
    return TopoDS_Shape();
}
