// Face builders that close or bridge the openings of a connector surface: a constrained
// filling over three or four edges and three surfaces of revolution.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomFill_ConstrainedFilling.hxx>
#include <GeomFill_SimpleBound.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <initializer_list>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"

namespace {

constexpr double kCornerTolerance = 0.001;  // pair ends closer than this meet

// First and last points of an edge's curve over the edge's range.
void EdgeEnds(const TopoDS_Edge& e, gp_Pnt& first, gp_Pnt& last) {
    double f = 0.0, l = 0.0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
    first = c->Value(f);
    last = c->Value(l);
}

// The corner where two edges meet and their first two free ends (the origin where missing).
struct PairEnds {
    gp_Pnt corner;
    gp_Pnt free[2];
};

PairEnds MatchPairEnds(const TopoDS_Edge& e0, const TopoDS_Edge& e1) {
    gp_Pnt p[4];
    EdgeEnds(e0, p[0], p[1]);
    EdgeEnds(e1, p[2], p[3]);
    bool marked[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
        if (marked[i]) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == i || marked[j] || p[i].Distance(p[j]) >= kCornerTolerance) continue;
            marked[i] = marked[j] = true;
        }
    }
    PairEnds ends;
    int freeCount = 0;
    bool cornerFound = false;
    for (int i = 0; i < 4; ++i) {
        if (marked[i] && !cornerFound) {
            ends.corner = p[i];
            cornerFound = true;
        } else if (!marked[i] && freeCount < 2) {
            ends.free[freeCount++] = p[i];
        }
    }
    return ends;
}

// The revolution of `shape` about `axis` by `angle`; null when it fails.
// A zero angle sweeps nothing, and the kernel refuses it while constructing.
TopoDS_Shape Revolve(const TopoDS_Shape& shape, const gp_Ax1& axis, double angle) {
    if (shape.IsNull() || std::abs(angle) < Precision::Angular()) return TopoDS_Shape();
    BRepPrimAPI_MakeRevol revol(shape, axis, angle, Standard_False);
    return revol.IsDone() ? revol.Shape() : TopoDS_Shape();
}

// The wire of the given edges in order; null when they do not chain.
TopoDS_Wire MakeWire(std::initializer_list<TopoDS_Edge> edges) {
    BRepBuilderAPI_MakeWire wire;
    for (const TopoDS_Edge& e : edges) wire.Add(e);
    return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

gp_Pnt Midpoint(const gp_Pnt& a, const gp_Pnt& b) { return gp_Pnt((a.XYZ() + b.XYZ()) / 2.0); }

}  // namespace

TopoDS_Shape PipeMeshBuilder::FillHoleByConstrainedFilling(const TopoDS_Edge* edges, int count) {
    if (count != 3 && count != 4) {
        AfxMessageBox(L"when fill hole by occ, input edge number is most be three or four");
        return TopoDS_Shape();
    }
    for (int i = 0; i < count; ++i)
        if (edges[i].IsNull()) {
            AfxMessageBox(L"when fill hole by occ, some input edge is null");
            return TopoDS_Shape();
        }
    // The bounds use each curve whole; for an edge trimmed from a longer curve the filling
    // follows the longer curve, which callers avoid by passing edges made over whole curves.
    Handle(GeomFill_SimpleBound) bounds[4];
    for (int i = 0; i < count; ++i) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edges[i], f, l);
        Handle(GeomAdaptor_Curve) adaptor =
            new GeomAdaptor_Curve(curve, curve->FirstParameter(), curve->LastParameter());
        bounds[i] = new GeomFill_SimpleBound(adaptor, 1e-6, 1e-12);
    }
    GeomFill_ConstrainedFilling filling(8, 2);
    if (count == 3)
        filling.Init(bounds[0], bounds[1], bounds[2], Standard_False);
    else
        filling.Init(bounds[0], bounds[1], bounds[2], bounds[3], Standard_False);
    return BRepBuilderAPI_MakeFace(filling.Surface(), 1e-7).Face();
}

TopoDS_Shape PipeMeshBuilder::MakeRevolvedBendSurface(const TopoDS_Edge edges[4]) {
    const PairEnds a = MatchPairEnds(edges[0], edges[1]);
    const PairEnds b = MatchPairEnds(edges[2], edges[3]);
    const TopoDS_Wire wire = MakeWire({edges[0], edges[1]});
    const gp_Pnt m = Midpoint(a.free[0], a.free[1]);
    const gp_Vec toA(a.corner, m), toB(b.corner, m);
    return Revolve(wire, gp_Ax1(m, gp_Dir(toA.Crossed(toB))), toA.Angle(toB));
}

TopoDS_Shape PipeMeshBuilder::MakeRevolvedEdgeSurface(const std::vector<TopoDS_Edge>& a,
                                                      const std::vector<TopoDS_Edge>& b) {
    if (a.empty() || b.empty()) return TopoDS_Shape();
    double fa = 0.0, la = 0.0, fb = 0.0, lb = 0.0;
    const Handle(Geom_Curve) ca = BRep_Tool::Curve(a[0], fa, la);
    const Handle(Geom_Curve) cb = BRep_Tool::Curve(b[0], fb, lb);
    if (ca->Value(fa).Distance(ca->Value(la)) < gp::Resolution()) return TopoDS_Shape();
    const TopoDS_Wire wire = MakeWire({a[0]});
    const gp_Pnt q = Midpoint(ca->Value(fa), ca->Value(la));
    const gp_Vec u(ca->Value((fa + la) / 2), q), v(cb->Value((fb + lb) / 2), q);
    return Revolve(wire, gp_Ax1(q, gp_Dir(u.Crossed(v))), u.Angle(v));
}

TopoDS_Shape PipeMeshBuilder::RevolveShapeAboutNodeAxis(
    int* nodeIndex, gp_Vec d1, gp_Vec d2, const TopoDS_Shape& shape,
    std::vector<ConnectorRestrictPoint>& records) {
    const gp_Dir normal(d1.Crossed(d2).Normalized());
    const double phi = M_PI / 2 - d1.Angle(d2);
    const Vec3f& node = ChannelNodeTable[*nodeIndex].Position;
    const gp_Ax1 axis(gp_Pnt(node.x, node.y, node.z), normal);
    gp_Trsf rotation;
    rotation.SetRotation(axis, phi);
    const size_t k = records.size();
    records.resize(2 * k);
    for (size_t i = 0; i < k; ++i) {
        gp_Pnt p(records[i].Point[0], records[i].Point[1], records[i].Point[2]);
        p.Transform(rotation);
        records[k + i].Point[0] = p.X();
        records[k + i].Point[1] = p.Y();
        records[k + i].Point[2] = p.Z();
    }
    return Revolve(shape, axis, phi);
}
