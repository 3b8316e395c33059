// Connector arcs: the stretch of a pipe end's section circle that no section edge covers is
// closed by one arc of the circle between end points of those edges.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <string>

#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionSections.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/Progress.h"

namespace {

void LogArc(size_t end, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Connector arc of end " + std::to_string(end) + ": " +
                                            text + "; no arc"));
}

// The dense sample nearest `p`; 0 when the tree cannot answer.
int NearestSample(ANNKdTree_Vexel_Base& tree, const gp_Pnt& p) {
    int index = 0;
    if (!tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(p.X(), p.Y(), p.Z()), index)) return 0;
    return index;
}

// What one end's edges give: their end points and the dense samples nearest them.
struct EndPoints {
    std::vector<gp_Pnt> points;       // first and last point of every edge, in edge order
    std::vector<gp_Pnt> projections;  // the dense sample nearest each of them
};

// 1.-2. End points, projections and coverage of every non-null edge of one end.
EndPoints CollectAndCover(const std::vector<std::vector<TopoDS_Edge>>& lists,
                          ANNKdTree_Vexel_Base& tree, const std::vector<gp_Pnt>& samples,
                          std::vector<bool>& covered) {
    EndPoints out;
    for (const auto& list : lists)
        for (const TopoDS_Edge& edge : list) {
            if (edge.IsNull()) continue;
            double f = 0.0, l = 0.0;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
            if (curve.IsNull()) continue;
            const gp_Pnt a = curve->Value(f), b = curve->Value(l), m = curve->Value((f + l) / 2);
            const int ia = NearestSample(tree, a), im = NearestSample(tree, m),
                      ib = NearestSample(tree, b);
            out.points.push_back(a);
            out.points.push_back(b);
            out.projections.push_back(samples[static_cast<size_t>(ia)]);
            out.projections.push_back(samples[static_cast<size_t>(ib)]);
            connectors_internal::MarkCoveredSamples(covered, ia, im, ib);
        }
    return out;
}

// 3.1-3.2. The border samples of the uncovered stretch and the sample in its middle.
void UncoveredStretch(const std::vector<bool>& covered, int& lo, int& hi, int& mid) {
    const int n = static_cast<int>(covered.size());
    lo = n - 1;
    hi = 0;
    for (int k = 0; k < n; ++k) {
        if (!covered[static_cast<size_t>(k)]) continue;
        const bool before = covered[static_cast<size_t>((k + n - 1) % n)];
        const bool after = covered[static_cast<size_t>((k + 1) % n)];
        if (before && after) continue;
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    mid = (lo + hi) / 2;
    if (covered[static_cast<size_t>(mid)]) {
        // The opening wraps past sample 0.
        mid = lo - (lo - hi + n) / 2;
        if (mid < 0) mid += n;
    }
}

// 3.3-3.4. The arc from the end point whose projection is nearest sample lo, through sample
// mid, to the one nearest sample hi; null (logged) when it is not defined.
TopoDS_Edge ClosingArc(size_t end, const EndPoints& ends, const std::vector<gp_Pnt>& samples,
                       int lo, int mid, int hi) {
    ANNKdTree_Vexel_Base tree;
    channelmesh_internal::CreateANNKdTree(tree, ends.projections, 30);
    const int a = NearestSample(tree, samples[static_cast<size_t>(lo)]);
    const int b = NearestSample(tree, samples[static_cast<size_t>(hi)]);
    tree.DeleteANNKdTree();
    if (a == b) {
        LogArc(end, "both borders of the opening meet one end point");
        return TopoDS_Edge();
    }
    try {
        const GC_MakeArcOfCircle arc(ends.points[static_cast<size_t>(a)],
                                     samples[static_cast<size_t>(mid)],
                                     ends.points[static_cast<size_t>(b)]);
        if (!arc.IsDone()) {
            LogArc(end, "the arc's three points define no circle");
            return TopoDS_Edge();
        }
        return BRepBuilderAPI_MakeEdge(arc.Value()).Edge();
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        LogArc(end, std::string("geometry error: ") + (what ? what : ""));
        return TopoDS_Edge();
    }
}

}  // namespace

void connectors_internal::MarkCoveredSamples(std::vector<bool>& covered, int a, int m, int b) {
    const int n = static_cast<int>(covered.size());
    if (a == b) return;
    // The edge runs from a to b one way round the circle, the way that holds its middle. A
    // middle on an end sample (a short edge, often one across sample 0) tells no way from the
    // other: the short way is taken, not the whole circle.
    const int forward = (b - a + n) % n, toMiddle = (m - a + n) % n;
    const bool ahead = m == a || m == b ? 2 * forward <= n : toMiddle < forward;
    const int from = ahead ? a : b, span = ahead ? forward : n - forward;
    for (int k = 0; k <= span; ++k) covered[static_cast<size_t>((from + k) % n)] = true;
}

void PipeMeshBuilder::BuildConnectorArcs(
    SectionEdgeGroups& network, const std::vector<ANNKdTree_Vexel_Base*>& denseTrees,
    const std::vector<const std::vector<gp_Pnt>*>& denseSamples, std::vector<bool>& arcFlags) {
    const size_t n = network.size();
    if (arcFlags.size() < n) arcFlags.resize(n, false);
    for (size_t i = 0; i < n; ++i) {
        auto& lists = network[i];
        if (lists.size() < n + 1) lists.resize(n + 1);
        if (!lists[n].empty()) continue;  // the end has its arc already
        ANNKdTree_Vexel_Base* tree = i < denseTrees.size() ? denseTrees[i] : nullptr;
        const std::vector<gp_Pnt>* samples = i < denseSamples.size() ? denseSamples[i] : nullptr;
        if (!tree || !samples || samples->empty() ||
            tree->GetPointCount() != static_cast<int>(samples->size())) {
            LogArc(i, "no samples of its section circle");
            continue;
        }
        std::vector<bool> covered(samples->size(), false);
        const EndPoints ends = CollectAndCover(lists, *tree, *samples, covered);
        if (ends.points.empty()) {
            LogArc(i, "no section edge");
            continue;
        }
        if (std::find(covered.begin(), covered.end(), false) == covered.end()) continue;
        int lo = 0, hi = 0, mid = 0;
        UncoveredStretch(covered, lo, hi, mid);
        const TopoDS_Edge arc = ClosingArc(i, ends, *samples, lo, mid, hi);
        if (arc.IsNull()) continue;
        lists[n].push_back(arc);
        arcFlags[i] = true;
    }
}
