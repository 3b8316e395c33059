// P-curve repair of loaded shapes: the shape import runs it before anything reads the faces,
// so that the display, the checks and the surface mesher all see consistent edges.
#include "geoweave/PCurveRepair.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomProjLib.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>

namespace {

// Places compared along an edge.
constexpr int kSamples = 8;

// Largest distance between the surface at the p-curve and the curve in space (both in the
// face's placement) at the same parameters over [first, last], as in a sound edge.
double Deviation(const Handle(Geom2d_Curve) & pcurve, const Handle(Geom_Curve) & curve,
                 const BRepAdaptor_Surface& surface, double first, double last) {
    double worst = 0.0;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = first + (last - first) * i / kSamples;
        const gp_Pnt2d uv = pcurve->Value(t);
        worst = std::max(worst, surface.Value(uv.X(), uv.Y()).Distance(curve->Value(t)));
    }
    return worst;
}

// Repairs the p-curve of edge on face when it disagrees with the edge's curve; true when it
// was made again.
bool RepairOne(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face)) return false;
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    TopLoc_Location edgePlace;
    double cf = 0.0, cl = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, edgePlace, cf, cl);
    if (pcurve.IsNull() || curve.IsNull()) return false;
    // Everything is compared in space: the face's surface with its placement.
    const BRepAdaptor_Surface surface(face, false);
    const Handle(Geom_Curve) placed =
        edgePlace.IsIdentity()
            ? curve
            : Handle(Geom_Curve)::DownCast(curve->Transformed(edgePlace.Transformation()));
    const double tolerance = std::max(2.0 * BRep_Tool::Tolerance(edge), 1e-7);
    if (Deviation(pcurve, placed, surface, first, last) <= tolerance) return false;
    // The projection is made in the surface's own frame.
    TopLoc_Location facePlace;
    const Handle(Geom_Surface) bare = BRep_Tool::Surface(face, facePlace);
    const Handle(Geom_Curve) local =
        facePlace.IsIdentity() ? placed
                               : Handle(Geom_Curve)::DownCast(
                                     placed->Transformed(facePlace.Transformation().Inverted()));
    Handle(Geom2d_Curve) projected;
    try {
        projected = GeomProjLib::Curve2d(local, cf, cl, bare);
    } catch (const Standard_Failure&) {
        return false;
    }
    if (projected.IsNull()) return false;
    // A p-curve may disagree at equal parameters and still be sound (an edge whose curves are
    // not parameterised alike), and a projection onto a periodic surface may land a period
    // away from its neighbours: a face valid as written keeps its p-curve unless the new one
    // keeps it valid.
    const bool validBefore = BRepCheck_Analyzer(face).IsValid();
    // The new p-curve takes the range of the curve in space.
    BRep_Builder().UpdateEdge(edge, projected, face, BRep_Tool::Tolerance(edge));
    BRep_Builder().Range(edge, face, cf, cl);
    if (validBefore && !BRepCheck_Analyzer(face).IsValid()) {
        BRep_Builder().UpdateEdge(edge, pcurve, face, BRep_Tool::Tolerance(edge));
        BRep_Builder().Range(edge, face, first, last);
        return false;
    }
    return true;
}

// True when the face lies on a plane, bare or trimmed: the surfaces whose p-curves Open
// CASCADE makes on the fly when none is stored.
bool IsPlanar(const TopoDS_Face& face) {
    TopLoc_Location place;
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face, place);
    const Handle(Geom_RectangularTrimmedSurface) trimmed =
        Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
    if (!trimmed.IsNull()) surface = trimmed->BasisSurface();
    return !Handle(Geom_Plane)::DownCast(surface).IsNull();
}

}  // namespace

int StorePlanePCurves(const TopoDS_Shape& shape) {
    int stored = 0;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int f = 1; f <= faces.Extent(); ++f) {
        const TopoDS_Face& face = TopoDS::Face(faces(f));
        if (!IsPlanar(face)) continue;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            try {
                Handle(Geom2d_Curve) pcurve;
                Standard_Boolean made = Standard_False;
                BRepLib::BuildPCurveForEdgeOnPlane(edge, face, pcurve, made);
                if (!made) continue;
                BRep_Builder().UpdateEdge(edge, pcurve, face, BRep_Tool::Tolerance(edge));
                ++stored;
            } catch (const Standard_Failure&) {
                // Left to be projected on the fly, as before.
            }
        }
    }
    return stored;
}

int RepairPCurves(const TopoDS_Shape& shape) {
    int repaired = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            if (RepairOne(TopoDS::Edge(e.Current()), face)) ++repaired;
        }
    }
    return repaired;
}
