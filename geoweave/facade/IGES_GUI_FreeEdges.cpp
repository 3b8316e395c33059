// IGES_GUI: the free edges of the imported shapes (FreeEdgeMap with one flag per edge):
// listing, sampling along the edge's curve, the curves handed to the host, flagging and
// removal. Open CASCADE errors of the sampling (an entry that is no edge, an abscissa search
// without result) stop at these exports: the caller's arrays and bounds stay as they were.
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <string>
#include <vector>

#include "facade/internal/ModelState.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"

namespace {

// Curve length between two automatic sampling points.
constexpr double kSamplingInterval = 22.5;

// The sampled form of a free edge: its 3-D curve trimmed to the edge's range.
struct EdgeCurve {
    Handle(Geom_TrimmedCurve) curve;
    bool straight = false;  // the curve's B-spline form has degree 1
};

// The curve of free edge k (1-based); false for a k outside the map, a degenerated edge or
// an edge without 3-D curve. A map entry that is not an edge raises Standard_TypeMismatch.
bool FreeEdgeCurve(int k, EdgeCurve& out) {
    if (k < 1 || k > FreeEdgeMap.Extent()) return false;
    const TopoDS_Edge& edge = TopoDS::Edge(FreeEdgeMap.FindKey(k));
    if (BRep_Tool::Degenerated(edge)) return false;
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return false;
    out.curve = new Geom_TrimmedCurve(curve, first, last);
    out.straight = GeomConvert::CurveToBSplineCurve(out.curve)->Degree() == 1;
    return true;
}

// n + 1 points at equal arc lengths from the first parameter, both ends exact. A failed
// abscissa search raises StdFail_NotDone.
std::vector<gp_Pnt> SampleByArcLength(const Handle(Geom_TrimmedCurve) & curve, int n) {
    GeomAdaptor_Curve adaptor(curve);
    const double length = GCPnts_AbscissaPoint::Length(adaptor);
    std::vector<gp_Pnt> points(n + 1);
    points[0] = curve->Value(curve->FirstParameter());
    for (int i = 1; i < n; ++i) {
        GCPnts_AbscissaPoint abscissa(adaptor, length / n * i, curve->FirstParameter());
        points[i] = curve->Value(abscissa.Parameter());
    }
    points[n] = curve->Value(curve->LastParameter());
    return points;
}

// The points of free edge k (1-based): its two ends when straight, else one point every 22.5
// of length at equal arc lengths; `kind` 1 or 2. Empty for a k outside the map, a
// degenerated edge or one without curve. Open CASCADE errors pass through.
std::vector<gp_Pnt> SampleFreeEdge(int k, int& kind) {
    EdgeCurve edge;
    if (!FreeEdgeCurve(k, edge)) return {};
    kind = edge.straight ? 1 : 2;
    if (edge.straight)
        return {edge.curve->Value(edge.curve->FirstParameter()),
                edge.curve->Value(edge.curve->LastParameter())};
    GProp_GProps props;
    BRepGProp::LinearProperties(FreeEdgeMap.FindKey(k), props);
    const int n = std::max(1, static_cast<int>(props.Mass() / kSamplingInterval));
    return SampleByArcLength(edge.curve, n);
}

// Replaces the three coordinate arrays by the points.
void WritePoints(const std::vector<gp_Pnt>& points, CArray<double, double&>& x,
                 CArray<double, double&>& y, CArray<double, double&>& z) {
    const int n = static_cast<int>(points.size());
    x.SetSize(n), y.SetSize(n), z.SetSize(n);
    for (int i = 0; i < n; ++i) x[i] = points[i].X(), y[i] = points[i].Y(), z[i] = points[i].Z();
}

// One log line naming the free edge and the Open CASCADE error.
void LogSamplingFailure(const char* what, int k, const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    WriteLogToFCPFromView(CString::FromUtf8(std::string(what) + ": free edge " + std::to_string(k) +
                                            " cannot be sampled (" + failure.DynamicType()->Name() +
                                            ": " + (text ? text : "") + ")"));
}

// Widens the bounds (xmin, xmax, ymin, ymax, zmin, zmax) by one point.
void Widen(double bounds[6], const gp_Pnt& p) {
    const double c[3] = {p.X(), p.Y(), p.Z()};
    for (int a = 0; a < 3; ++a) {
        bounds[2 * a] = std::min(bounds[2 * a], c[a]);
        bounds[2 * a + 1] = std::max(bounds[2 * a + 1], c[a]);
    }
}

}  // namespace

int IGES_GUI::GetFreeEdgeNumber() { return FreeEdgeMap.Extent(); }

int IGES_GUI::GetFreeEdgeType(int k) {
    try {
        EdgeCurve edge;
        if (!FreeEdgeCurve(k, edge)) return 0;
        return edge.straight ? 1 : 2;
    } catch (const Standard_Failure& failure) {
        LogSamplingFailure("GetFreeEdgeType", k, failure);
        return 0;
    }
}

void IGES_GUI::GetFreeEdgeNode(int k, int end, double& x, double& y, double& z) {
    if (end != 1 && end != 2) return;
    try {
        EdgeCurve edge;
        if (!FreeEdgeCurve(k, edge)) return;
        const double t = (end == 1) ? edge.curve->FirstParameter() : edge.curve->LastParameter();
        const gp_Pnt p = edge.curve->Value(t);
        x = p.X(), y = p.Y(), z = p.Z();
    } catch (const Standard_Failure& failure) {
        LogSamplingFailure("GetFreeEdgeNode", k, failure);
    }
}

int IGES_GUI::GetFreeEdgeCurveInsideNodeNumber(int k, CArray<double, double&>& x,
                                               CArray<double, double&>& y,
                                               CArray<double, double&>& z) {
    std::vector<gp_Pnt> points;
    try {
        int kind = 0;
        points = SampleFreeEdge(k, kind);
    } catch (const Standard_Failure& failure) {
        LogSamplingFailure("GetFreeEdgeCurveInsideNodeNumber", k, failure);
        return 0;
    }
    if (points.empty()) return 0;
    WritePoints(points, x, y, z);
    return static_cast<int>(points.size());
}

void IGES_GUI::SplitFreeEdge(int k, int n, CArray<double, double&>& x, CArray<double, double&>& y,
                             CArray<double, double&>& z) {
    std::vector<gp_Pnt> points;
    try {
        EdgeCurve edge;
        if (n < 1 || !FreeEdgeCurve(k + 1, edge) || edge.straight) return;
        points = SampleByArcLength(edge.curve, n);
    } catch (const Standard_Failure& failure) {
        LogSamplingFailure("SplitFreeEdge", k + 1, failure);
        return;
    }
    WritePoints(points, x, y, z);
}

bool IGES_GUI::CurveSetting(CArray<CCADCurve3d>& curves, double& xmin, double& xmax, double& ymin,
                            double& ymax, double& zmin, double& zmax, CView* view) {
    const int count = GetFreeEdgeNumber();
    if (!view || count == 0) return false;
    // Work on copies and hand them over at the end, so that a failure leaves the caller's
    // array and bounds as they were.
    std::vector<std::vector<gp_Pnt>> sampled(count);
    std::vector<int> kinds(count, 0);
    for (int k = 1; k <= count; ++k) {
        try {
            sampled[k - 1] = SampleFreeEdge(k, kinds[k - 1]);
        } catch (const Standard_Failure& failure) {
            LogSamplingFailure("CurveSetting", k, failure);
            return false;
        }
    }
    double bounds[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
    curves.SetSize(count);
    for (int k = 0; k < count; ++k) {
        // A degenerated edge gives no point and keeps its record.
        if (sampled[k].empty()) continue;
        CCADCurve3d& curve = curves[k];
        curve.m_Kind = kinds[k];
        curve.m_Points.SetSize(static_cast<int>(sampled[k].size()));
        for (size_t i = 0; i < sampled[k].size(); ++i) {
            const gp_Pnt& p = sampled[k][i];
            curve.m_Points[static_cast<int>(i)] = CurvePoint3d{p.X(), p.Y(), p.Z()};
            Widen(bounds, p);
        }
    }
    xmin = bounds[0], xmax = bounds[1], ymin = bounds[2], ymax = bounds[3];
    zmin = bounds[4], zmax = bounds[5];
    return true;
}

void IGES_GUI::SetFreeEdgeProperty(int k, bool on) {
    if (k < 0 || k >= FreeEdgePropertyFlags.GetSize()) return;
    FreeEdgePropertyFlags[k] = on ? 1 : 0;
}

void IGES_GUI::TranslateLines() {
    if (FreeEdgeMap.IsEmpty()) return;
    TopTools_IndexedMapOfShape kept;
    for (int k = 1; k <= FreeEdgeMap.Extent(); ++k) {
        const bool flagged = k <= FreeEdgePropertyFlags.GetSize() && FreeEdgePropertyFlags[k - 1];
        if (!flagged) kept.Add(FreeEdgeMap.FindKey(k));
    }
    DeleteLines();
    for (int k = 1; k <= kept.Extent(); ++k) {
        FreeEdgeMap.Add(kept.FindKey(k));
        FreeEdgePropertyFlags.Add(0);
    }
}

void IGES_GUI::DeleteLines() {
    FreeEdgeMap.Clear();
    FreeEdgePropertyFlags.RemoveAll();
}
