// The face that closes the hole in the middle of a junction connector, sewn, and the restrict
// points of the connector that lie on the hole's rim (the surface mesher keeps them fixed).
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <numeric>
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "trellis/Progress.h"

namespace {

using HoleFiller = PipeMeshBuilder::HoleFiller;

void Log(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Connector hole face: " + text));
}

// The split filling over `rim` on the sphere of node `nodeIndex` (its position, end size A).
TopoDS_Shape SplitFill(PipeMeshBuilder& builder, int nodeIndex,
                       const std::vector<TopoDS_Shape>& rim) {
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const double centre[3] = {node.Position.x, node.Position.y, node.Position.z};
    const double radius = node.MaxSectionSize;
    int count = static_cast<int>(rim.size());
    return builder.FillHoleBySplit(rim.data(), &count, centre, &radius);
}

// Steps 6-8 shared by both operations: sew the filling at 0.1 and replace `rimPoints` by the
// first `pointCount` points within `tolerance` of the rim. A filling without a face comes back
// as it is, `rimPoints` untouched.
TopoDS_Shape SewAndFindRimPoints(PipeMeshBuilder& pipes, TopoDS_Shape hole,
                                 const std::vector<TopoDS_Shape>& rim,
                                 const std::vector<gp_Pnt>& points, int pointCount,
                                 double tolerance, std::vector<int>& rimPoints) {
    if (!TopExp_Explorer(hole, TopAbs_FACE).More()) {
        AfxMessageBox(L"when sewing connector, it without any face error 1 !!");
        return hole;
    }
    PipeMeshBuilder::SewConnectorFaces(hole, 0.1);
    BRep_Builder builder;
    TopoDS_Compound rimCompound;
    builder.MakeCompound(rimCompound);
    for (const TopoDS_Shape& e : rim) builder.Add(rimCompound, e);
    // A count beyond the list would read past it: only the points that exist are tested.
    const size_t count =
        static_cast<size_t>(std::clamp(pointCount, 0, static_cast<int>(points.size())));
    const std::vector<gp_Pnt> tested(points.begin(), points.begin() + count);
    std::vector<int> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    pipes.KeepPointIndicesNearShape(indices, tested, rimCompound, tolerance);
    rimPoints.swap(indices);
    return hole;
}

// True when every rim entry is an edge; the fillers cast them and would raise otherwise.
bool AllEdges(const std::vector<TopoDS_Shape>& rim) {
    return std::all_of(rim.begin(), rim.end(), [](const TopoDS_Shape& s) {
        return !s.IsNull() && s.ShapeType() == TopAbs_EDGE;
    });
}

}  // namespace

PipeMeshBuilder::HoleFiller PipeMeshBuilder::ChooseHoleFiller(int open, int doubled) {
    if (open == 2 && doubled == 2) return HoleFiller::RevolvedBend;
    if (open == 2 && doubled == 0) return HoleFiller::RevolvedEdge;
    if (open == 3 && doubled == 0) return HoleFiller::ConstrainedFilling;
    if (open >= 2) return HoleFiller::Split;
    return HoleFiller::None;
}

TopoDS_Shape PipeMeshBuilder::BuildConnectorHoleFace(
    const int* nodeIndex, std::vector<gp_Pnt> points, int pointCount,
    const std::vector<bool>& openFlags, const std::vector<bool>& doubledFlags,
    const std::vector<std::vector<TopoDS_Shape>>& endChains, std::vector<int>& rimPoints,
    const double* tolerance) {
    const size_t n = endChains.size();
    if (openFlags.size() < n || doubledFlags.size() < n || !tolerance) {
        Log("refused: fewer flags than line ends, or no tolerance");
        return TopoDS_Shape();
    }
    // 1. and 3. The rim: each open end's last edge, then its second-to-last when doubled.
    int open = 0, doubled = 0;
    std::vector<TopoDS_Shape> rim;
    for (size_t i = 0; i < n; ++i) {
        if (!openFlags[i]) continue;
        const std::vector<TopoDS_Shape>& chain = endChains[i];
        const bool twice = doubledFlags[i];
        if (chain.size() < (twice ? 2u : 1u)) {
            Log("refused: line end " + std::to_string(i) + " has " + std::to_string(chain.size()) +
                " section edges, fewer than its flags name");
            return TopoDS_Shape();
        }
        ++open;
        rim.push_back(chain.back());
        if (twice) {
            ++doubled;
            rim.push_back(chain[chain.size() - 2]);
        }
    }
    // 2. No rim, nothing to close.
    if (rim.empty()) {
        rimPoints.clear();
        return TopoDS_Shape();
    }
    if (!AllEdges(rim)) {
        Log("refused: a rim entry is not an edge");
        return TopoDS_Shape();
    }
    // 4.-5. The filler by the number of open and doubled ends.
    const HoleFiller filler = ChooseHoleFiller(open, doubled);
    if (filler == HoleFiller::Split && !nodeIndex) {
        Log("refused: the split filling needs a node");
        return TopoDS_Shape();
    }
    TopoDS_Shape hole;
    try {
        std::vector<TopoDS_Edge> edges;
        for (const TopoDS_Shape& e : rim) edges.push_back(TopoDS::Edge(e));
        switch (filler) {
            case HoleFiller::RevolvedBend: {
                const TopoDS_Edge four[4] = {edges[0], edges[1], edges[2], edges[3]};
                hole = MakeRevolvedBendSurface(four);
                break;
            }
            case HoleFiller::RevolvedEdge:
                hole = MakeRevolvedEdgeSurface({edges[0]}, {edges[1]});
                break;
            case HoleFiller::ConstrainedFilling:
                hole = FillHoleByConstrainedFilling(edges.data(), 3);
                break;
            case HoleFiller::Split:
                hole = SplitFill(*this, *nodeIndex, rim);
                break;
            case HoleFiller::None:
                break;
        }
    } catch (const Standard_Failure&) {
        // A degenerate rim (a zero revolution axis, boundaries that do not join) fails the
        // filler like a null result does.
        hole.Nullify();
    }
    if (hole.IsNull()) {
        AfxMessageBox(L"Create hole face failure!!!!");
        return TopoDS_Shape();
    }
    return SewAndFindRimPoints(*this, hole, rim, points, pointCount, *tolerance, rimPoints);
}

TopoDS_Shape PipeMeshBuilder::BuildConnectorHoleFaceBySplit(
    const int* nodeIndex, std::vector<gp_Pnt> points, int pointCount,
    const std::vector<TopoDS_Shape>& rimEdges, std::vector<int>& rimPoints,
    const double* tolerance) {
    if (rimEdges.empty()) {
        rimPoints.clear();
        return TopoDS_Shape();
    }
    if (!nodeIndex || !tolerance) {
        Log("refused: no node or no tolerance");
        return TopoDS_Shape();
    }
    const TopoDS_Shape hole = SplitFill(*this, *nodeIndex, rimEdges);
    GProp_GProps props;
    BRepGProp::SurfaceProperties(hole, props);
    if (!(props.Mass() > 0.0)) return hole;
    return SewAndFindRimPoints(*this, hole, rimEdges, points, pointCount, *tolerance, rimPoints);
}
