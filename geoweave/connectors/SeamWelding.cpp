// The trimmed seam chains of a junction: ends that nearly meet are snapped to one point and
// every piece is refitted as a B-spline ending on the snapped points, so the lofts and the hole
// face made from the chains meet corner to corner.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "trellis/Progress.h"

namespace {

// The connector stage's pi: a half circle (length pi/2 times its chord) is split as well.
constexpr double kPi = 3.1415926;
constexpr int kFitPoints = 10;

// One piece of a chain: its edge, curve, range and (welded) end points.
struct Piece {
    size_t chain = 0;
    TopoDS_Edge edge;
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
    gp_Pnt start, end;
    bool lastOfChain = false;
};

// 1. The pieces of all chains in order; null chains and edges without a curve give none.
std::vector<Piece> CollectPieces(const std::vector<TopoDS_Shape>& chains) {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < chains.size(); ++i) {
        if (chains[i].IsNull()) continue;
        const size_t before = pieces.size();
        for (TopExp_Explorer e(chains[i], TopAbs_EDGE); e.More(); e.Next()) {
            Piece p;
            p.chain = i;
            p.edge = TopoDS::Edge(e.Current());
            p.curve = BRep_Tool::Curve(p.edge, p.first, p.last);
            if (p.curve.IsNull()) continue;
            p.start = p.curve->Value(p.first);
            p.end = p.curve->Value(p.last);
            pieces.push_back(p);
        }
        if (pieces.size() > before) pieces.back().lastOfChain = true;
    }
    return pieces;
}

// 2.-3. Clusters of end points within `t` take their first member's position. Starts are
// representatives first, then the ends not yet taken; a moved point is never compared again,
// and a piece's end never joins its own start.
void WeldEnds(std::vector<Piece>& pieces, double t) {
    const size_t n = pieces.size();
    std::vector<bool> startDone(n, false), endDone(n, false);
    for (size_t a = 0; a < n; ++a) {
        if (startDone[a]) continue;
        startDone[a] = true;
        const gp_Pnt p = pieces[a].start;
        for (size_t b = 0; b < n; ++b) {
            if (b == a) continue;
            if (!startDone[b] && p.Distance(pieces[b].start) <= t) {
                pieces[b].start = p;
                startDone[b] = true;
            }
        }
        for (size_t b = 0; b < n; ++b) {
            if (b == a) continue;
            if (!endDone[b] && p.Distance(pieces[b].end) <= t) {
                pieces[b].end = p;
                endDone[b] = true;
            }
        }
    }
    for (size_t a = 0; a < n; ++a) {
        if (endDone[a]) continue;
        endDone[a] = true;
        const gp_Pnt p = pieces[a].end;
        for (size_t b = 0; b < n; ++b)
            if (b != a && !endDone[b] && p.Distance(pieces[b].end) <= t) {
                pieces[b].end = p;
                endDone[b] = true;
            }
    }
}

double EdgeLength(const TopoDS_Edge& e) {
    GProp_GProps props;
    BRepGProp::LinearProperties(e, props);
    return props.Mass();
}

// 4.3. The edge over a B-spline from `start` through eight points at tenths of the arc length
// of `curve` on [a, b] to `end` (the ninth tenth is left out so the end point stands alone).
// Open CASCADE raises when the curve cannot be sampled or the points cannot be fitted.
TopoDS_Edge Refit(const Handle(Geom_Curve) & curve, double a, double b, const gp_Pnt& start,
                  const gp_Pnt& end) {
    const GeomAdaptor_Curve adaptor(curve, a, b);
    const double length = GCPnts_AbscissaPoint::Length(adaptor, a, b);
    TColgp_Array1OfPnt points(1, kFitPoints);
    points.SetValue(1, start);
    for (int j = 1; j <= kFitPoints - 2; ++j) {
        GCPnts_AbscissaPoint at(adaptor, j * length / kFitPoints, a);
        points.SetValue(j + 1, curve->Value(at.Parameter()));
    }
    points.SetValue(kFitPoints, end);
    const Handle(Geom_BSplineCurve) fit =
        GeomAPI_PointsToBSpline(points, 3, 8, GeomAbs_C2, 0.001).Curve();
    return BRepBuilderAPI_MakeEdge(fit, fit->FirstParameter(), fit->LastParameter()).Edge();
}

}  // namespace

bool PipeMeshBuilder::WeldAndRefitSeamChains(const std::vector<TopoDS_Shape>& chains,
                                             double tolerance,
                                             std::vector<RefittedSeamChain>& refitted) {
    std::vector<Piece> pieces = CollectPieces(chains);
    WeldEnds(pieces, tolerance);
    std::vector<RefittedSeamChain> result(chains.size());
    size_t k = 0;
    try {
        for (; k < pieces.size(); ++k) {
            const Piece& p = pieces[k];
            RefittedSeamChain& out = result[p.chain];
            const double chord = p.curve->Value(p.first).Distance(p.curve->Value(p.last));
            if (chord * kPi * 0.5 < EdgeLength(p.edge)) {
                // Half a circle or more: one fit through it would be poor, so refit each half.
                const double m = 0.5 * (p.first + p.last);
                const gp_Pnt middle = p.curve->Value(m);
                out.Edges.push_back(Refit(p.curve, p.first, m, p.start, middle));
                out.Edges.push_back(Refit(p.curve, m, p.last, middle, p.end));
                if (p.lastOfChain) out.LastSplit = true;
            } else {
                out.Edges.push_back(Refit(p.curve, p.first, p.last, p.start, p.end));
            }
        }
    } catch (const Standard_Failure& failure) {
        const char* why = failure.GetMessageString();
        WriteLogToFCPFromView(CString::FromUtf8("Seam welding: piece " + std::to_string(k) +
                                                " of chain " + std::to_string(pieces[k].chain) +
                                                " cannot be refitted (" +
                                                std::string(why && *why ? why : "geometry error") +
                                                "); the chains are left as they were"));
        return false;
    }
    refitted.swap(result);
    return true;
}
