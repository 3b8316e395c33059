// Runs of collinear straight volume lines merged for the time of one pipe-body request.
#include "network/internal/CollinearRuns.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "network/internal/NetworkGeometry.h"

namespace network_internal {

namespace {

// Attributes equal to this relative precision are one value (sections read back from files).
constexpr double kSameValue = 1e-9;

bool Same(double a, double b) {
    return std::fabs(a - b) <= kSameValue * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// A straight line of one section along its length, of a profile a run can carry.
bool CanJoinRun(const VolumeLines& line) {
    if (line.LineType != 0 || line.HeatingKind != 0 || line.PresetPieceEnd != 0) return false;
    if (line.ProfileType == 7 || line.ProfileType == 8) return false;  // baffles and bubblers
    return Same(line.SectionSize[0], line.SectionSize[1]) &&
           Same(line.SectionSize2[0], line.SectionSize2[1]) &&
           Same(line.SectionSize3[0], line.SectionSize3[1]);
}

// Two lines give one pipe body: every attribute the body is built from agrees.
bool SameBody(const VolumeLines& a, const VolumeLines& b) {
    return a.Cooler == b.Cooler && a.ProfileType == b.ProfileType && Same(a.Degree, b.Degree) &&
           a.LineKind == b.LineKind && a.MirrorNumber == b.MirrorNumber &&
           a.SecondMirrorFlag == b.SecondMirrorFlag &&
           a.BaffleBubblerNumber == b.BaffleBubblerNumber &&
           Same(a.BaffleBubblerValue1, b.BaffleBubblerValue1) &&
           Same(a.BaffleBubblerValue2, b.BaffleBubblerValue2) && a.DesignNumber == b.DesignNumber &&
           a.DraftFlag1 == b.DraftFlag1 && a.DraftFlag2 == b.DraftFlag2 &&
           Same(a.DraftAngle, b.DraftAngle) && a.LinkNumber == b.LinkNumber &&
           Same(a.SectionSize[0], b.SectionSize[0]) && Same(a.SectionSize2[0], b.SectionSize2[0]) &&
           Same(a.SectionSize3[0], b.SectionSize3[0]);
}

// For every line end, the one other end at its node when the node has exactly two ends (each
// the other's only partner), else -1.
std::vector<int> TwoEndPartners() {
    const int n = VolumeLineTable.GetSize();
    std::vector<Vec3f> points(static_cast<size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        points[EndCode(i, 0)] = VolumeLineTable[i].StartPoint;
        points[EndCode(i, 1)] = VolumeLineTable[i].EndPoint;
    }
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    std::vector<int> partner(points.size(), -1);
    int found[3];
    for (size_t e = 0; e < points.size(); ++e) {
        const int count = ANNTtool::AnnSearchClosePt(
            tree, points[e], kNodeTolerance * kNodeTolerance, 3, found, nullptr);
        if (count != 2) continue;
        const int other = found[0] == static_cast<int>(e) ? found[1] : found[0];
        if (LineOfEnd(other) != LineOfEnd(static_cast<int>(e))) partner[e] = other;
    }
    ANNTtool::DestroyANNkdtree(tree);
    for (size_t e = 0; e < partner.size(); ++e)
        if (partner[e] >= 0 && partner[static_cast<size_t>(partner[e])] != static_cast<int>(e))
            partner[e] = -1;
    return partner;
}

// The lines of a run grown from `start` both ways, in order, with their sides towards the run's
// start; every line taken is marked in `placed`.
struct RunLines {
    std::deque<int> lines, backSides;
};
RunLines GrowRun(int start, const std::vector<int>& partner, std::vector<char>& placed) {
    RunLines run;
    run.lines.push_back(start);
    run.backSides.push_back(0);
    placed[start] = 1;
    const VolumeLines& first = VolumeLineTable[start];
    if (!CanJoinRun(first)) return run;
    const Vec3f origin = first.StartPoint;
    Vec3f axis = first.EndPoint - first.StartPoint;
    axis.normalize();
    const double deviation = std::max(kNodeTolerance, kRunDeviation * first.SectionSize[0]);
    // Distance of p from the starting line.
    const auto offAxis = [&](const Vec3f& p) {
        const Vec3f d = p - origin;
        return (d - axis * d.dot(axis)).length();
    };
    for (int way = 0; way < 2; ++way) {  // 0 forward from the starting line's end, 1 backward
        int end = EndCode(start, way == 0 ? 1 : 0);
        const Vec3f along = way == 0 ? axis : axis * -1.0;
        for (;;) {
            const int next = partner[static_cast<size_t>(end)];
            if (next < 0) break;
            const int line = LineOfEnd(next), side = SideOfEnd(next);
            const VolumeLines& rec = VolumeLineTable[line];
            if (placed[line] || !CanJoinRun(rec) || !SameBody(first, rec)) break;
            const Vec3f far = EndPointOf(rec, 1 - side);
            const Vec3f out = far - EndPointOf(rec, side);
            const double length = out.length();
            if (!(length > 0.0) || out.dot(along) < length * std::cos(kRunAngle) ||
                offAxis(far) > deviation)
                break;
            placed[line] = 1;
            if (way == 0) {
                run.lines.push_back(line);
                run.backSides.push_back(side);
            } else {
                run.lines.push_front(line);
                run.backSides.push_front(1 - side);
            }
            end = EndCode(line, 1 - side);
        }
    }
    return run;
}

}  // namespace

CollinearRunsMerged::CollinearRunsMerged() {
    const int n = VolumeLineTable.GetSize();
    if (n < 2 || VolumeLineEdgeMap.Extent() != n) return;
    // 1. The runs, each from its lowest line: the merged lines keep the callers' order.
    const std::vector<int> partner = TwoEndPartners();
    std::vector<char> placed(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        if (placed[j]) continue;
        const RunLines run = GrowRun(j, partner, placed);
        runs_.push_back(
            {{run.lines.begin(), run.lines.end()}, {run.backSides.begin(), run.backSides.end()}});
        removed_ += static_cast<int>(run.lines.size()) - 1;
    }
    if (removed_ == 0) {
        runs_.clear();
        return;
    }
    // 2. The merged tables: a run from its first line's back end to its last line's front end.
    lines_ = VolumeLineTable;
    edges_ = VolumeLineEdgeMap;
    CArray<VolumeLines> merged;
    TopTools_IndexedMapOfShape edges;
    for (const Run& run : runs_) {
        VolumeLines rec = lines_[run.lines.front()];
        if (run.lines.size() == 1) {
            merged.Add(rec);
            edges.Add(edges_(run.lines.front() + 1));
            continue;
        }
        rec.StartPoint = EndPointOf(lines_[run.lines.front()], run.backSides.front());
        rec.EndPoint = EndPointOf(lines_[run.lines.back()], 1 - run.backSides.back());
        rec.MiddlePoint = (rec.StartPoint + rec.EndPoint) * 0.5;
        merged.Add(rec);
        edges.Add(StraightEdgeBetween(rec.StartPoint, rec.EndPoint));
    }
    VolumeLineTable = merged;
    VolumeLineEdgeMap = edges;
}

std::vector<int> CollinearRunsMerged::CallerLines(int line) const {
    if (removed_ == 0 || line < 0 || static_cast<size_t>(line) >= runs_.size()) return {line};
    return runs_[static_cast<size_t>(line)].lines;
}

CollinearRunsMerged::~CollinearRunsMerged() {
    if (removed_ > 0) Restore();
}

void CollinearRunsMerged::Restore() {
    // The caller's end at each end of each merged line.
    std::vector<int> callerEnd(2 * runs_.size());
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        callerEnd[2 * r] = EndCode(run.lines.front(), run.backSides.front());
        callerEnd[2 * r + 1] = EndCode(run.lines.back(), 1 - run.backSides.back());
    }
    const auto renumber = [&](int32_t* list) {
        for (int k = 0; k < kNeighbourEndSlots && list[k] != -1; ++k)
            if (list[k] >= 0 && static_cast<size_t>(list[k]) < callerEnd.size())
                list[k] = callerEnd[static_cast<size_t>(list[k])];
    };
    const bool complete = VolumeLineTable.GetSize() == static_cast<int>(runs_.size());
    for (size_t r = 0; r < runs_.size() && complete; ++r) {
        const Run& run = runs_[r];
        const VolumeLines& built = VolumeLineTable[static_cast<int>(r)];
        if (run.lines.size() == 1) {
            VolumeLines& rec = lines_[run.lines.front()];
            rec = built;
            renumber(rec.NeighbourEnds[0]);
            renumber(rec.NeighbourEnds[1]);
            continue;
        }
        const size_t last = run.lines.size() - 1;
        for (size_t k = 0; k <= last; ++k) {
            VolumeLines& rec = lines_[run.lines[k]];
            rec.RouteId = built.RouteId;
            rec.RouteShellIndex = built.RouteShellIndex;
            rec.SewVisited = built.SewVisited;
            std::fill(&rec.NeighbourEnds[0][0], &rec.NeighbourEnds[0][0] + 2 * kNeighbourEndSlots,
                      -1);
            const int back = run.backSides[k], front = 1 - back;
            for (int side = 0; side < 2; ++side) {
                rec.EndTrimmed[side] = false;
                rec.TrimPoints[side] = EndPointOf(rec, side);
            }
            if (k > 0)
                rec.NeighbourEnds[back][0] = EndCode(run.lines[k - 1], 1 - run.backSides[k - 1]);
            if (k < last)
                rec.NeighbourEnds[front][0] = EndCode(run.lines[k + 1], run.backSides[k + 1]);
            // The run's outer ends carry the merged line's neighbours and set-backs.
            for (const int outer : {0, 1}) {
                if ((outer == 0 && k != 0) || (outer == 1 && k != last)) continue;
                const int side = outer == 0 ? back : front;
                std::copy(built.NeighbourEnds[outer],
                          built.NeighbourEnds[outer] + kNeighbourEndSlots, rec.NeighbourEnds[side]);
                renumber(rec.NeighbourEnds[side]);
                rec.EndTrimmed[side] = built.EndTrimmed[outer];
                rec.TrimPoints[side] = built.TrimPoints[outer];
            }
        }
    }
    VolumeLineTable = lines_;
    VolumeLineEdgeMap = edges_;
}

}  // namespace network_internal
