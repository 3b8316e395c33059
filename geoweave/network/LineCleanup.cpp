// Clean-up of the working lines: nearly straight curves become straight lines, and chains of
// collinear straight lines through two-end nodes become one line.
#include <BRep_Tool.hxx>
#include <cmath>
#include <gp_Dir.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"

using namespace network_internal;

namespace {

// One degree and three degrees, converted with the thresholds' π.
constexpr double kAlignedTolerance = 1.0 / 180.0 * kDegreePi;
constexpr double kCollinearTolerance = 3.0 / 180.0 * kDegreePi;

// The straight line from the end point of endA to that of endB, with the attributes of `line`
// and the section values of each end's own side.
void MakeStraightLineBetweenEnds(int line, int endA, int endB, TopoDS_Edge& edge,
                                 VolumeLines_Vexel& record) {
    record = WorkingVolumeLineTable[line];
    const int ends[2] = {endA, endB};
    Vec3f poles[2];
    for (int k = 0; k < 2; ++k) {
        const VolumeLines_Vexel& from = WorkingVolumeLineTable[LineOfEnd(ends[k])];
        const int side = SideOfEnd(ends[k]);
        poles[k] = EndPointOf(from, side);
        record.SectionSize[k] = from.SectionSize[side];
        record.SectionSize2[k] = from.SectionSize2[side];
        record.SectionSize3[k] = from.SectionSize3[side];
    }
    edge = StraightEdgeBetween(poles[0], poles[1]);
    SetPointsFromEdge(record, edge);
    record.LineType = 0;
    record.DivideNum = 1;
}

// True when a tangent at either end of the curve runs along the chord (either sense).
bool IsAlignedWithChord(int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const gp_Dir chord(ToVec(rec.EndPoint - rec.StartPoint));
    for (double u : {first, last}) {
        gp_Pnt p;
        gp_Vec tangent;
        curve->D1(u, p, tangent);
        const double angle = gp_Dir(tangent).Angle(chord);
        if (angle <= kAlignedTolerance || kPi - angle <= kAlignedTolerance) return true;
    }
    return false;
}

// The mergeable test of a two-end node with ends eA and eB.
bool IsMergeableNode(PipeMeshBuilder& builder, int eA, int eB) {
    const VolumeLines_Vexel& a = WorkingVolumeLineTable[LineOfEnd(eA)];
    const VolumeLines_Vexel& b = WorkingVolumeLineTable[LineOfEnd(eB)];
    if (a.LineKind != b.LineKind || a.LineKind == 2) return false;
    if (a.LineType != 0 || b.LineType != 0) return false;
    const int sA = SideOfEnd(eA), sB = SideOfEnd(eB);
    const double a0 = a.SectionSize[sA], a1 = a.SectionSize[1 - sA];
    const double b0 = b.SectionSize[sB], b1 = b.SectionSize[1 - sB];
    if (std::fabs(a0 - b0) > 0.0001) return false;
    const bool constant = std::fabs(a1 - a0) < 0.001 && std::fabs(b1 - b0) < 0.001;
    if (!constant) {
        if (a1 - a0 > 0.001 && b1 - b0 > 0.001) return false;
        if (a1 - a0 < 0.001 && b1 - b0 < 0.001) return false;
        if (!builder.TaperSlopesMatch(eA, eB, 0.0001)) return false;
    }
    const gp_Dir da(ToVec(a.EndPoint - a.StartPoint)), db(ToVec(b.EndPoint - b.StartPoint));
    const double angle = da.Angle(db);
    return angle <= kCollinearTolerance || angle >= kPi - kCollinearTolerance;
}

}  // namespace

void PipeMeshBuilder::StraightenAlignedCurvedLines() {
    LineTables tables;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
        const TopoDS_Edge edge = LineEdge(i);
        if (rec.LineType == 0) {
            tables.Add(rec, edge);
        } else if (BRep_Tool::Degenerated(edge)) {
            continue;  // a degenerate curve is dropped
        } else if (IsAlignedWithChord(i)) {
            TopoDS_Edge straight;
            VolumeLines_Vexel record;
            MakeStraightLineBetweenEnds(i, EndCode(i, 0), EndCode(i, 1), straight, record);
            tables.Add(record, straight);
        } else {
            tables.Add(rec, edge);
        }
    }
    ReplaceWorkingTables(tables);
}

bool PipeMeshBuilder::TaperSlopesMatch(int endA, int endB, double tolerance) {
    const VolumeLines_Vexel& a = WorkingVolumeLineTable[LineOfEnd(endA)];
    const VolumeLines_Vexel& b = WorkingVolumeLineTable[LineOfEnd(endB)];
    const int sA = SideOfEnd(endA), sB = SideOfEnd(endB);
    const double lenA = a.StartPoint.distance(a.EndPoint);
    const double lenB = b.StartPoint.distance(b.EndPoint);
    const double angA = lenA == 0.0 ? 1.5707963267948966
                                    : std::atan((a.SectionSize[sA] - a.SectionSize[1 - sA]) / lenA);
    const double angB = lenB == 0.0 ? 1.5707963267948966
                                    : std::atan((b.SectionSize[1 - sB] - b.SectionSize[sB]) / lenB);
    return std::fabs(angA - angB) <= tolerance;
}

void PipeMeshBuilder::MergeCollinearStraightLines() {
    // 1. A fresh graph with the heating-element lines in it.
    BuildChannelNodes(true, true);
    const int count = WorkingVolumeLineTable.GetSize();
    std::vector<char> placed(static_cast<size_t>(count), 0);
    std::vector<char> mergeable(static_cast<size_t>(ChannelNodeTable.GetSize()), 0);
    // 2. Mergeable nodes.
    for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
        const std::vector<int>& ends = ChannelNodeTable[n].JoinedEnds;
        if (ends.size() == 2) mergeable[n] = IsMergeableNode(*this, ends[0], ends[1]);
    }
    // 3.-4. Chains from each line not yet placed.
    LineTables tables;
    for (int j = 0; j < count; ++j) {
        if (placed[j]) continue;
        placed[j] = 1;
        int open[2] = {EndCode(j, 0), EndCode(j, 1)};
        for (int& end : open) {
            for (;;) {
                const int node =
                    WorkingVolumeLineTable[LineOfEnd(end)].EndNodeIndex[SideOfEnd(end)];
                if (node < 0 || node >= ChannelNodeTable.GetSize() || !mergeable[node]) break;
                const std::vector<int>& ends = ChannelNodeTable[node].JoinedEnds;
                const int o = ends[0] == end ? ends[1] : ends[0];
                // A line already placed closes a ring of mergeable lines: stop there.
                if (placed[LineOfEnd(o)]) break;
                placed[LineOfEnd(o)] = 1;
                end = EndCode(LineOfEnd(o), 1 - SideOfEnd(o));
            }
        }
        if (open[0] == EndCode(j, 0) && open[1] == EndCode(j, 1)) {
            tables.Add(WorkingVolumeLineTable[j], LineEdge(j));
            continue;
        }
        TopoDS_Edge edge;
        VolumeLines_Vexel record;
        MakeStraightLineBetweenEnds(j, open[0], open[1], edge, record);
        tables.Add(record, edge);
    }
    // 5. Swap.
    ReplaceWorkingTables(tables);
}
