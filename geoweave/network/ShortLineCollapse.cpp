// Short-line collapse: lines too short for the pipe pieces at their two nodes are removed and
// their nodes merged; the set-backs around each merged node are recomputed and the touched
// lines tested again until nothing changes. A pass that stops early puts every table back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gp_Dir.hxx>
#include <set>
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace {

// Why a sweep stopped.
enum class Stop { None, SharedNodes, TooManyEnds, NearPart, SharpNode };

int EndCount(int node) { return static_cast<int>(ChannelNodeTable[node].JoinedEnds.size()); }

bool AnyCurvedLineAt(int node) {
    for (int end : ChannelNodeTable[node].JoinedEnds)
        if (WorkingVolumeLineTable[LineOfEnd(end)].LineType != 0) return true;
    return false;
}

// Unit outward direction of a line end for the collapse joints (no trim-point rule).
gp_Vec CollapseDirection(int line, int side) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    gp_Vec d;
    if (rec.LineType == 0) {
        d = ToVec(ChannelNodeTable[rec.EndNodeIndex[1 - side]].Position -
                  ChannelNodeTable[rec.EndNodeIndex[side]].Position);
    } else {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = LineCurve(line, first, last);
        gp_Pnt p;
        curve->D1(side == 0 ? first : last, p, d);
        if (side == 1) d.Reverse();
    }
    return gp_Vec(gp_Dir(d));
}

// Point and parameter of a curved line at arc length `fromEnd` from its end `side`.
gp_Pnt CurvePointFromEnd(int line, int side, double fromEnd, double& parameter) {
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    const double clamped = std::max(0.0, std::min(fromEnd, length));
    parameter = ParameterAtLength(curve, first, last, side == 0 ? clamped : length - clamped);
    return curve->Value(parameter);
}

// Moves the ends joined at `from` (except those of `line`) to node `to` in `merged`; stops
// when one of them has its other end at `to` already.
bool ReattachEnds(int line, int from, int to, std::set<int>& merged) {
    for (int end : ChannelNodeTable[from].JoinedEnds) {
        if (LineOfEnd(end) == line) continue;
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
        if (rec.EndNodeIndex[1 - SideOfEnd(end)] == to) return false;
        merged.insert(end);
        rec.EndNodeIndex[SideOfEnd(end)] = to;
    }
    return true;
}

// Writes the merged ends to the node and the neighbour rows; false after the message when the
// node would hold more than a row's slots.
bool WriteMergedNode(int node, const std::set<int>& merged) {
    ChannelNodeTable[node].JoinedEnds.assign(merged.begin(), merged.end());
    const std::vector<int>& ends = ChannelNodeTable[node].JoinedEnds;
    if (static_cast<int>(ends.size()) > kMaxNodeEnds) {
        AfxMessageBox(L"The number of neighbor is over 100");
        return false;
    }
    for (int a : ends) {
        int* row = WorkingVolumeLineTable[LineOfEnd(a)].NeighbourEnds[SideOfEnd(a)];
        std::fill(row, row + kNeighbourEndSlots, -1);
        int slot = 0;
        for (int b : ends)
            if (b != a) row[slot++] = b;
    }
    return true;
}

// The common frame of both variants. `test` says whether a line is long enough, `skip`
// whether it is left alone, `collapse` merges its nodes (or reports why it cannot).
template <class Skip, class Test, class Collapse>
Stop RunCollapseSweeps(PipeMeshBuilder& builder, bool bendOnly, Skip skip, Test test,
                       Collapse collapse, std::vector<bool>& marks) {
    builder.BuildChannelNodes(true, false);
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable)
        std::fill(&rec.NeighbourEnds[0][0], &rec.NeighbourEnds[0][0] + 2 * kNeighbourEndSlots, -1);
    const int count = WorkingVolumeLineTable.GetSize();
    marks.assign(static_cast<size_t>(count), false);
    // Heating-element lines join no node, so they have no nodes to merge.
    std::set<int> pending;
    for (int i = 0; i < count; ++i)
        if (WorkingVolumeLineTable[i].LineKind != 2) pending.insert(i);
    while (!pending.empty()) {
        std::set<int> touched;
        for (int line : pending) {
            if (marks[static_cast<size_t>(line)]) continue;
            const int ns = WorkingVolumeLineTable[line].EndNodeIndex[0];
            const int ne = WorkingVolumeLineTable[line].EndNodeIndex[1];
            if (ns == ne) {
                marks[static_cast<size_t>(line)] = true;
                continue;
            }
            if (skip(line)) continue;
            if (bendOnly && EndCount(ns) != 2 && EndCount(ne) != 2) continue;
            if (test(line)) continue;
            marks[static_cast<size_t>(line)] = true;
            const Stop stop = collapse(line, ns, ne);
            if (stop != Stop::None) return stop;
            for (int end : ChannelNodeTable[ns].JoinedEnds) touched.insert(LineOfEnd(end));
        }
        pending.swap(touched);
    }
    return Stop::None;
}

// A runner line's length (between its nodes; along its curve for a curved line) and the
// length it needs to keep its pieces: it is long enough when the first exceeds the second.
struct LineRoom {
    double length = 0.0;
    double needed = 0.0;
};

LineRoom RoomOf(const PipeMeshBuilder& builder, int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const double h = 0.5 * std::min(rec.SectionSize[0], rec.SectionSize[1]);
    const double setbacks = rec.EndSetbacks[0] + rec.EndSetbacks[1];
    if (rec.LineType != 0)
        return {EdgeLengthOf(LineEdge(line)),
                setbacks + (rec.SectionSize[0] + rec.SectionSize[1]) * 0.25 + builder.Ratio};
    const ChannelNode& ns = ChannelNodeTable[rec.EndNodeIndex[0]];
    const ChannelNode& ne = ChannelNodeTable[rec.EndNodeIndex[1]];
    double needed = setbacks;
    for (int side = 0; side < 2; ++side) {
        const ChannelNode& node = side == 0 ? ns : ne;
        // A thinner end needs room for its step ring.
        if (node.MaxSectionSize > rec.SectionSize[side])
            needed += node.MaxSectionSize * 0.5 * 6.0 / builder.RingCutNumber;
    }
    return {ns.Position.distance(ne.Position), needed + h};
}

// The user's line (VolumeLineTable, from 0) a working line was copied or merged from: the one
// with both ends at the working line's, else the first with an end there whose other end lies
// on the working line's chord (one of a merged run), else the first with an end there; -1 for
// none. Heating-element lines are passed over: the runner's lines may end where they do.
int UserLineOf(const VolumeLines_Vexel& rec) {
    constexpr double kSame = 1e-3;  // millimetres, as the gate ends are matched
    const Vec3f& a = rec.StartPoint;
    const Vec3f& b = rec.EndPoint;
    const auto at = [&](const Vec3f& p) { return p.distance(a) < kSame || p.distance(b) < kSame; };
    const auto onChord = [&](const Vec3f& p) {
        const Vec3f ab = b - a;
        const double t = ab.dot(p - a) / std::max(ab.dot(ab), 1e-30);
        return t >= 0.0 && t <= 1.0 && (a + t * ab).distance(p) < kSame;
    };
    int partOfRun = -1, touching = -1;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& user = VolumeLineTable[i];
        if (user.HeatingKind != 0 && user.HeatFit) continue;
        const bool s = at(user.StartPoint), e = at(user.EndPoint);
        if (s && e) return i;
        if (!s && !e) continue;
        if (partOfRun < 0 && onChord(s ? user.EndPoint : user.StartPoint)) partOfRun = i;
        if (touching < 0) touching = i;
    }
    return partOfRun >= 0 ? partOfRun : touching;
}

// "%.4g"
std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace

bool PipeMeshBuilder::IsLineLongEnough(int line) {
    const LineRoom room = RoomOf(*this, line);
    return room.length > room.needed;
}

void PipeMeshBuilder::LogLineTooShortForItsSections(int line) const {
    const LineRoom room = RoomOf(*this, line);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const int user = UserLineOf(rec);
    const auto point = [](const Vec3f& p) {
        const auto c = [](double v) { return Figure(std::abs(v) < 1e-9 ? 0.0 : v); };
        return "(" + c(p.x) + ", " + c(p.y) + ", " + c(p.z) + ")";
    };
    // The clean-up may have merged or moved the line: its ends are said as it left them.
    WriteLogToFCPFromView(CString::FromUtf8(
        "runner end-section shrink: " +
        (user >= 0 ? "line " + std::to_string(user) : std::string("a runner line")) +
        ", as the clean-up left it from " + point(rec.StartPoint) + " to " +
        point(rec.EndPoint) +
        ", is too short for the pieces at its nodes even with their sections shrunk to a "
        "tenth: " +
        Figure(room.length) + " mm long where more than " + Figure(room.needed) +
        " mm is needed"));
}

void PipeMeshBuilder::ComputeCollapseJointSetbacks(int line, int endNumber) {
    const int s1 = endNumber - 1;
    const int other = WorkingVolumeLineTable[line].NeighbourEnds[s1][0];
    const int l2 = LineOfEnd(other), s2 = SideOfEnd(other);
    const gp_Vec d1 = CollapseDirection(line, s1), d2 = CollapseDirection(l2, s2);
    ChannelNode& node = ChannelNodeTable[WorkingVolumeLineTable[line].EndNodeIndex[s1]];
    const double a1 = WorkingVolumeLineTable[line].SectionSize[s1];
    const double a2 = WorkingVolumeLineTable[l2].SectionSize[s2];
    node.MaxSectionSize = std::max(a1, a2);
    node.MinSectionSize = std::min(a1, a2);
    const double smax = node.MaxSectionSize;
    const double c = std::max(-1.0, std::min(1.0, d1.Dot(d2) / (d1.Magnitude() * d2.Magnitude())));
    const double angle = std::acos(c);
    const double degrees = angle * 180.0 / kDegreePi;
    const struct {
        int line, side;
        const gp_Vec& dir;
    } ends[2] = {{line, s1, d1}, {l2, s2, d2}};
    const bool straightThrough = degrees >= 178.0 || degrees <= 2.0;
    const double t = straightThrough ? smax * 0.1 : smax * Ratio / std::tan(angle / 2.0);
    for (const auto& e : ends) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[e.line];
        rec.EndSetbacks[e.side] = rec.CornerTangentLengths[e.side] = t;
        rec.EndTrimmed[e.side] = !straightThrough;
        const Vec3f endPoint = EndPointOf(rec, e.side);
        if (rec.LineType == 0) {
            rec.TrimPoints[e.side] = endPoint + ToVec3f(e.dir.XYZ() * t);
            continue;
        }
        double u = 0.0;
        if (straightThrough) {
            rec.TrimPoints[e.side] = ToVec3f(CurvePointFromEnd(e.line, e.side, t, u).XYZ());
            rec.TrimParameters[e.side] = u;
            continue;
        }
        // Walk along the curve until the corner piece has room.
        double first = 0.0, last = 0.0;
        const double length = CurveLength(LineCurve(e.line, first, last), first, last);
        const double step = 0.1 * smax;
        int k = 0;
        gp_Pnt q = CurvePointFromEnd(e.line, e.side, t, u);
        while (q.Distance(ToPnt(endPoint)) < 1.4 * smax + t && t + (k + 1) * step <= length) {
            ++k;
            q = CurvePointFromEnd(e.line, e.side, t + k * step, u);
        }
        rec.EndSetbacks[e.side] = t + k * step;
        rec.TrimParameters[e.side] = u;
        rec.TrimPoints[e.side] = ToVec3f(q.XYZ());
    }
}

bool PipeMeshBuilder::HasRoomForItsEnds(int line) const {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const Vec3f& ps = ChannelNodeTable[rec.EndNodeIndex[0]].Position;
    const Vec3f& pe = ChannelNodeTable[rec.EndNodeIndex[1]].Position;
    const double d = ps.distance(pe);
    const double s = rec.EndSetbacks[0] + rec.EndSetbacks[1];
    if (rec.LineType == 0) return d > s + Ratio;
    return EdgeLengthOf(LineEdge(line)) > s + Ratio &&
           d > Ratio + rec.SectionSize[0] + rec.SectionSize[1];
}

bool PipeMeshBuilder::CollapseShortLines(bool bendOnly) {
    const WorkingStateSnapshot before;
    const auto longEnough = [this](int line) { return HasRoomForItsEnds(line); };
    const auto collapse = [&](int line, int ns, int ne) {
        // 2.-3. Where the merged node goes: a curved line or a free end keeps its place.
        const Vec3f ps = ChannelNodeTable[ns].Position, pe = ChannelNodeTable[ne].Position;
        const Vec3f m = AnyCurvedLineAt(ns) ? ps : AnyCurvedLineAt(ne) ? pe : (ps + pe) * 0.5;
        Vec3f& position = ChannelNodeTable[ns].Position;
        if (!bendOnly) {
            if (EndCount(ne) == 1)
                position = pe;
            else if (EndCount(ns) != 1)
                position = m;
        } else if (EndCount(ns) == 2 && EndCount(ne) == 2) {
            position = m;
        } else if (EndCount(ns) == 2) {
            position = pe;
        }
        // 4.-5. The ends of both nodes, at Ns.
        std::set<int> merged;
        if (!ReattachEnds(line, ne, ns, merged)) return Stop::SharedNodes;
        for (int end : ChannelNodeTable[ns].JoinedEnds)
            if (LineOfEnd(end) != line) merged.insert(end);
        if (!WriteMergedNode(ns, merged)) return Stop::TooManyEnds;
        // 6. Set-backs, curved lines first.
        const std::vector<int> ends = ChannelNodeTable[ns].JoinedEnds;
        for (int pass = 0; pass < 2; ++pass)
            for (int end : ends) {
                const int l = LineOfEnd(end), side = SideOfEnd(end);
                if ((WorkingVolumeLineTable[l].LineType != 0) != (pass == 0)) continue;
                if (ends.size() == 1)
                    WorkingVolumeLineTable[l].EndTrimmed[side] = false;
                else if (ends.size() == 2)
                    ComputeCollapseJointSetbacks(l, side + 1);
                else
                    ComputeJunctionEndSetback(l, side + 1);
            }
        return Stop::None;
    };
    std::vector<bool> marks;
    const Stop stop = RunCollapseSweeps(
        *this, bendOnly, [](int) { return false; }, longEnough, collapse, marks);
    if (stop != Stop::None || !RefitAllLinesToNodes(marks)) {
        before.Restore();
        return false;
    }
    return true;
}

int PipeMeshBuilder::CollapseShortLines_Runner(bool bendOnly) {
    const WorkingStateSnapshot before;
    // The ends of the heating-element line stay where they are.
    std::vector<Vec3f> protectedPoints;
    for (const VolumeLines_Vexel& rec : WorkingVolumeLineTable)
        if (rec.HeatingKind != 0) protectedPoints = {rec.StartPoint, rec.EndPoint};
    const auto nearProtected = [&](int line) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
        for (const Vec3f& p : protectedPoints)
            if (rec.StartPoint.distance(p) < 0.001 || rec.EndPoint.distance(p) < 0.001) return true;
        return false;
    };
    const auto longEnough = [this](int line) { return IsLineLongEnough(line); };
    // The line a refusal names, its room and why, taken before the collapse moves anything.
    int refused = -1;
    LineRoom refusedRoom;
    std::string why;
    const auto collapse = [&](int line, int ns, int ne) {
        refused = line;
        refusedRoom = RoomOf(*this, line);
        if (WorkingVolumeLineTable[line].NearPart) {
            why = "it lies against the part";
            return Stop::NearPart;
        }
        // 3. The merged point: the busier node, else the free end, else the midpoint.
        const Vec3f ps = ChannelNodeTable[ns].Position, pe = ChannelNodeTable[ne].Position;
        Vec3f m = (ps + pe) * 0.5;
        if (EndCount(ns) != EndCount(ne)) m = EndCount(ns) > EndCount(ne) ? ps : pe;
        if (EndCount(ne) == 1)
            m = pe;
        else if (EndCount(ns) == 1)
            m = ps;
        ChannelNodeTable[ns].Position = m;
        // 4. Reattach and refit the lines of both nodes at once.
        std::set<int> merged;
        if (!ReattachEnds(line, ne, ns, merged)) return Stop::SharedNodes;
        for (int end : ChannelNodeTable[ns].JoinedEnds)
            if (LineOfEnd(end) != line) merged.insert(end);
        for (int end : merged) {
            EndPointOf(WorkingVolumeLineTable[LineOfEnd(end)], SideOfEnd(end)) = m;
            RefitLineToNodes(end);
        }
        if (!WriteMergedNode(ns, merged)) return Stop::TooManyEnds;
        ComputeNodeEndSetbacks(ns);
        const double angle = MinAngleAtNode(ns);
        if (angle <= 15.0) {
            why = "merging its nodes would leave lines meeting at " + Figure(angle) + " degrees";
            return Stop::SharpNode;
        }
        return Stop::None;
    };
    std::vector<bool> marks;
    const Stop stop =
        RunCollapseSweeps(*this, bendOnly, nearProtected, longEnough, collapse, marks);
    int result = 0;
    if (stop == Stop::NearPart || stop == Stop::SharpNode)
        result = 2;
    else if (stop != Stop::None || !RefitAllLinesToNodes(marks))
        result = 1;
    if (result != 0) before.Restore();
    if (result == 2) {
        // Named once the tables are back: the working line's ends are then the user's again.
        const int user = UserLineOf(WorkingVolumeLineTable[refused]);
        WriteLogToFCPFromView(CString::FromUtf8(
            "runner short-line collapse: " +
            (user >= 0 ? "line " + std::to_string(user) : std::string("a runner line")) +
            " is too short to collapse: " + Figure(refusedRoom.length) +
            " mm long where more than " + Figure(refusedRoom.needed) + " mm is needed, and " +
            why));
    }
    return result;
}

double MinAngleAtNode(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) return 180.0;
    const std::vector<int>& ends = ChannelNodeTable[nodeIndex].JoinedEnds;
    const auto direction = [](int end) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
        return EndPointOf(rec, 1 - SideOfEnd(end)) - EndPointOf(rec, SideOfEnd(end));
    };
    double smallest = 180.0;
    for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j)
            smallest =
                std::min(smallest, AngleOf2Vector(direction(ends[i]), direction(ends[j]), true));
    return smallest;
}
