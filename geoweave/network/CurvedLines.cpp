// The curvature check of curved lines and the joining of curved pairs that continue each other.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomLProp_CLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_SequenceOfPnt.hxx>
#include <cmath>
#include <cstdio>
#include <gp_Dir.hxx>
#include <limits>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "network/internal/CurveFolding.h"
#include "network/internal/NetworkGeometry.h"

using namespace network_internal;

namespace {

// The smallest angle in degrees between the tangents of a pair that still joins.
constexpr double kJoinDegrees = 170.0;

// The sharpest sampled point of a curved line: its curvature and parameter.
struct SharpestPoint {
    double curvature = -std::numeric_limits<double>::max();
    double parameter = 0.0;
};

SharpestPoint FindSharpestPoint(const Handle(Geom_Curve) & curve, double first, double last,
                                double edgeLength) {
    const int n = std::max(100, static_cast<int>(edgeLength));
    const double step = (last - first) / (n - 1);
    GeomLProp_CLProps props(curve, 2, 1e-9);
    SharpestPoint sharpest;
    for (int k = 0; k < n; ++k) {
        const double u = first + k * step;
        props.SetParameter(u);
        const double c = props.Curvature();
        if (c > sharpest.curvature) sharpest = {c, u};
    }
    return sharpest;
}

// True when the line comes closer to its centre of curvature than `radius`.
bool FoldsIntoItself(const TopoDS_Edge& edge, const gp_Pnt& centre, double radius) {
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(centre).Vertex();
    BRepExtrema_DistShapeShape dist(edge, vertex, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    for (int s = 1; s <= dist.NbSolution(); ++s) {
        gp_Pnt q = dist.PointOnShape1(s);
        if (q.Distance(centre) < 0.0001) q = dist.PointOnShape2(s);
        if (radius > centre.Distance(q)) return true;
    }
    return false;
}

// Points of a curve at arc lengths k * step from its first parameter, k from kFrom to kTo.
void AppendSamples(const Handle(Geom_Curve) & curve, double first, double last, double step,
                   int kFrom, int kTo, TColgp_SequenceOfPnt& out) {
    const int dir = kTo >= kFrom ? 1 : -1;
    for (int k = kFrom;; k += dir) {
        out.Append(curve->Value(ParameterAtLength(curve, first, last, k * step)));
        if (k == kTo) break;
    }
}

}  // namespace

namespace network_internal {

bool CurveFoldsIntoItself(const TopoDS_Edge& edge, double radius, double* curvature) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return false;
    const SharpestPoint sharpest = FindSharpestPoint(curve, first, last, EdgeLengthOf(edge));
    if (curvature != nullptr) *curvature = sharpest.curvature;
    // A line without curvature cannot fold; its centre of curvature does not exist.
    if (sharpest.curvature <= 0.0) return false;
    try {
        GeomLProp_CLProps props(curve, sharpest.parameter, 2, 1e-9);
        gp_Pnt centre;
        props.CentreOfCurvature(centre);
        return FoldsIntoItself(edge, centre, radius);
    } catch (const Standard_Failure&) {
        return false;  // no centre at this point: nothing to fold around
    }
}

}  // namespace network_internal

bool PipeMeshBuilder::CheckCurvedPipeCurvature() {
    for (int i = 1; i <= VolumeLineEdgeMap.Extent(); ++i) {
        const int line = i - 1;
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
        if (rec.LineType == 0) continue;
        double curvature = 0.0;
        if (!CurveFoldsIntoItself(LineEdge(line), rec.SectionSize[1], &curvature)) continue;
        char text[128];
        std::snprintf(text, sizeof text,
                      "The Curvature of curved pipe is to large\n maxCurvature = %f", curvature);
        AfxMessageBox(CString::FromUtf8(text).GetString());
        return true;
    }
    return false;
}

bool PipeMeshBuilder::JoinCurvedLinePair(int nodeIndex, std::vector<bool>& removed) {
    const std::vector<int>& ends = ChannelNodeTable[nodeIndex].JoinedEnds;
    if (ends.size() != 2) return false;
    const int eA = ends[0], eB = ends[1];
    const int a = LineOfEnd(eA), b = LineOfEnd(eB);
    try {
        double fA = 0.0, lA = 0.0, fB = 0.0, lB = 0.0;
        Handle(Geom_Curve) cA = LineCurve(a, fA, lA);
        Handle(Geom_Curve) cB = LineCurve(b, fB, lB);
        // 3.-4. Both tangents point from the node into their lines.
        const auto tangent = [](const Handle(Geom_Curve) & c, double u, bool reverse) {
            gp_Pnt p;
            gp_Vec d;
            c->D1(u, p, d);
            if (reverse) d.Reverse();
            return gp_Dir(d);
        };
        const bool aStarts = SideOfEnd(eA) == 0, bStarts = SideOfEnd(eB) == 0;
        const gp_Dir tA = tangent(cA, aStarts ? fA : lA, !aStarts);
        const gp_Dir tB = tangent(cB, bStarts ? fB : lB, !bStarts);
        if (tA.Angle(tB) * 180.0 / kDegreePi < kJoinDegrees) return false;
        // 5.-7. From A's far end through the node (once) to B's far end.
        const double lenA = CurveLength(cA, fA, lA), lenB = CurveLength(cB, fB, lB);
        const int nA = std::max(20, static_cast<int>(lenA + 2.0));
        const int nB = std::max(20, static_cast<int>(lenB + 2.0));
        TColgp_SequenceOfPnt points;
        const double stepA = lenA / (nA - 1), stepB = lenB / (nB - 1);
        if (aStarts)
            AppendSamples(cA, fA, lA, stepA, nA - 1, 1, points);
        else
            AppendSamples(cA, fA, lA, stepA, 0, nA - 2, points);
        if (bStarts)
            AppendSamples(cB, fB, lB, stepB, 0, nB - 1, points);
        else
            AppendSamples(cB, fB, lB, stepB, nB - 1, 0, points);
        Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, points.Length());
        for (int k = 1; k <= points.Length(); ++k) array->SetValue(k, points(k));
        GeomAPI_Interpolate interpolate(array, false, 1e-5);
        interpolate.Perform();
        if (!interpolate.IsDone()) return false;
        // 9.-10. Only now are the map and the record changed.
        const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(interpolate.Curve()).Edge();
        VolumeLineEdgeMap.Substitute(a + 1, edge);
        SetPointsFromEdge(WorkingVolumeLineTable[a], edge);
    } catch (const Standard_Failure&) {
        return false;  // a zero tangent, an unresolved abscissa or coincident points
    }
    removed[static_cast<size_t>(b)] = true;
    return true;
}

void PipeMeshBuilder::RemoveMarkedLines(const std::vector<bool>& removed) {
    LineTables tables;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i)
        if (!removed[static_cast<size_t>(i)]) tables.Add(WorkingVolumeLineTable[i], LineEdge(i));
    ReplaceWorkingTables(tables);
}

void PipeMeshBuilder::MergeCurvedLinePairs() {
    for (;;) {
        BuildChannelNodes(false, false);
        std::vector<bool> removed(static_cast<size_t>(WorkingVolumeLineTable.GetSize()), false);
        // A line joined in this sweep may have turned round, so the node lists of this sweep
        // no longer describe its ends: it waits for the next sweep.
        std::vector<char> changed(removed.size(), 0);
        bool joined = false;
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
            const std::vector<int>& ends = ChannelNodeTable[n].JoinedEnds;
            if (ends.size() != 2) continue;
            const int a = LineOfEnd(ends[0]), b = LineOfEnd(ends[1]);
            const VolumeLines_Vexel& ra = WorkingVolumeLineTable[a];
            const VolumeLines_Vexel& rb = WorkingVolumeLineTable[b];
            if (a == b || ra.LineType == 0 || rb.LineType == 0 || removed[a] || removed[b] ||
                changed[a] || changed[b])
                continue;
            // Exact equality: only a constant, shared section joins.
            const double s = ra.SectionSize[0];
            if (ra.SectionSize[1] != s || rb.SectionSize[0] != s || rb.SectionSize[1] != s)
                continue;
            if (JoinCurvedLinePair(n, removed)) {
                joined = true;
                changed[a] = 1;
            }
        }
        if (!joined) return;
        RemoveMarkedLines(removed);
    }
}
