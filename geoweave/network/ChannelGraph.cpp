// The channel node graph: line ends joined into nodes, neighbour rows, set-backs and trim
// points at every end, and the route labels of connected lines.
#include <BRep_Tool.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Dir.hxx>
#include <limits>
#include <numeric>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"

using namespace network_internal;

namespace {

// A nearly straight two-end joint: the lines leave the node this many degrees apart or more.
constexpr double kStraightJointDegrees = 171.0;

// Degrees of an angle in radians, with the π of the thresholds.
double ToDegrees(double radians) { return radians / kDegreePi * 180.0; }

// Angle (radians) between two vectors; the cosine clamped to [-1, 1]. A zero vector (a
// junction end without a direction) counts as a right angle to everything, so that its end
// gets the plain corner set-back R instead of an infinite one.
double AngleBetween(const gp_Vec& a, const gp_Vec& b) {
    if (a.Magnitude() <= gp::Resolution() || b.Magnitude() <= gp::Resolution()) return kPi / 2;
    const double c = a.Dot(b) / (a.Magnitude() * b.Magnitude());
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

// The outward direction of line `line` at `side`: into the line from its node. With
// `useTrim`, a curved line already trimmed at that end points from its end point to its trim
// point instead. `normalise` false leaves a zero vector zero (junction ends); true makes a unit
// vector and raises on a zero one.
gp_Vec OutwardDirection(int line, int side, bool useTrim, bool normalise) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    gp_Vec d;
    if (rec.LineType == 0) {
        const Vec3f& from = ChannelNodeTable[rec.EndNodeIndex[side]].Position;
        const Vec3f& to = ChannelNodeTable[rec.EndNodeIndex[1 - side]].Position;
        d = ToVec(to - from);
    } else if (useTrim && rec.EndTrimmed[side]) {
        d = ToVec(rec.TrimPoints[side] - EndPointOf(rec, side));
    } else {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = LineCurve(line, first, last);
        gp_Pnt p;
        curve->D1(side == 0 ? first : last, p, d);
        if (side == 1) d.Reverse();
    }
    if (!normalise) {
        const double m = d.Magnitude();
        return m > gp::Resolution() ? d / m : d;
    }
    return gp_Vec(gp_Dir(d));  // a zero vector raises the library's construction error
}

// Trim point and parameter at arc length `distance` from the end `side` of a curved line.
void TrimCurvedAtLength(int line, int side, double distance) {
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    const double u =
        ParameterAtLength(curve, first, last, side == 0 ? distance : length - distance);
    rec.TrimParameters[side] = u;
    rec.TrimPoints[side] = ToVec3f(curve->Value(u).XYZ());
}

// Set-back `t` on a straight line end: trim point along its outward direction.
void SetStraightSetback(int line, int side, double t, const gp_Vec& unitDirection) {
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    rec.EndSetbacks[side] = t;
    rec.CornerTangentLengths[side] = t;
    rec.TrimPoints[side] = EndPointOf(rec, side) + ToVec3f(unitDirection.XYZ() * t);
    rec.EndTrimmed[side] = true;
}

// Corner set-back on a line end: straight along d, curved by the arc-length search.
void SetCornerSetback(PipeMeshBuilder& builder, int line, int side, double t, double size,
                      const gp_Vec& unitDirection, const gp_Vec& reference) {
    if (WorkingVolumeLineTable[line].LineType == 0) {
        SetStraightSetback(line, side, t, unitDirection);
        return;
    }
    WorkingVolumeLineTable[line].EndSetbacks[side] = t;
    WorkingVolumeLineTable[line].CornerTangentLengths[side] = t;
    builder.SearchCurvedEndSetback(line, size, side, reference);
}

// The straight-through branch of a two-end joint: a short set-back d at both ends, untrimmed.
void SetStraightJointSetbacks(const PipeMeshBuilder& builder, int nodeIndex, int l1, int s1, int l2,
                              int s2, const gp_Vec& d1, const gp_Vec& d2, double size) {
    ChannelNode& node = ChannelNodeTable[nodeIndex];
    node.StraightJoint = true;
    const double d = IsPlainBendNode(node) ? 0.0 : size * builder.SizeRatio * 0.25;
    const struct {
        int line, side;
        const gp_Vec& dir;
    } ends[2] = {{l1, s1, d1}, {l2, s2, d2}};
    for (const auto& e : ends) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[e.line];
        rec.EndTrimmed[e.side] = false;
        rec.EndSetbacks[e.side] = d;
        rec.CornerTangentLengths[e.side] = d;
        if (rec.LineType == 0)
            rec.TrimPoints[e.side] = EndPointOf(rec, e.side) + ToVec3f(e.dir.XYZ() * d);
        else
            TrimCurvedAtLength(e.line, e.side, d);
    }
}

// The least turn radius a corner is tightened to, as a multiple of its section size, when its
// line is too short for the usual one.
constexpr double kTightCornerFactor = 1.06;
// The piece of pipe a line with tightened corners keeps, millimetres.
constexpr double kKeptPiece = 0.3;

// The set-back of end `side` of straight line `line` with its corner turned on
// kTightCornerFactor times the larger size of the end and the neighbour it turns from; -1 when
// that corner may not be tightened: a free end, a straight or mirrored joint, an elbow into a
// curved line (whose set-back is searched along its curve).
double TightCornerSetback(int line, int side) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const ChannelNode& node = ChannelNodeTable[rec.EndNodeIndex[side]];
    if (node.JoinedEnds.size() < 2 || node.MirrorNode || node.StraightJoint) return -1;
    const gp_Vec mine = OutwardDirection(line, side, false, false);
    double angle = kPi, size = rec.SectionSize[side];
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int end = rec.NeighbourEnds[side][slot];
        if (end == -1) continue;
        const VolumeLines_Vexel& other = WorkingVolumeLineTable[LineOfEnd(end)];
        if (node.JoinedEnds.size() == 2 && other.LineType != 0) return -1;
        const double a =
            AngleBetween(mine, OutwardDirection(LineOfEnd(end), SideOfEnd(end), true, false));
        if (a < angle)
            angle = a, size = std::max(rec.SectionSize[side], other.SectionSize[SideOfEnd(end)]);
    }
    if (ToDegrees(angle) >= kStraightJointDegrees) return -1;
    const double radius = size * kTightCornerFactor;
    return std::max(radius / std::tan(angle / 2.0), radius / 2.0);
}

// Straight lines too short for the corners at their ends get those corners tightened, no
// further than kTightCornerFactor, so that each keeps a piece of its own: the short-line
// collapse would otherwise merge its nodes, moving them by the line's whole length. A line
// that has no room even then is left to the collapse.
void TightenCornersOnShortLines(const PipeMeshBuilder& builder) {
    for (int line = 0; line < WorkingVolumeLineTable.GetSize(); ++line) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
        if (rec.LineKind == 2 || rec.LineType != 0) continue;
        const int nodes[2] = {rec.EndNodeIndex[0], rec.EndNodeIndex[1]};
        if (nodes[0] < 0 || nodes[1] < 0 || nodes[0] == nodes[1]) continue;
        // Lines the collapse keeps are left as they are.
        if (builder.HasRoomForItsEnds(line)) continue;
        const double length =
            ChannelNodeTable[nodes[0]].Position.distance(ChannelNodeTable[nodes[1]].Position);
        // The room for the corners: the line less that margin, a piece of pipe and the step
        // rings of thinner ends.
        double room = length - builder.Ratio - kKeptPiece;
        double now[2], tight[2];
        for (int side = 0; side < 2; ++side) {
            const ChannelNode& node = ChannelNodeTable[nodes[side]];
            if (node.MaxSectionSize > rec.SectionSize[side])
                room -= node.MaxSectionSize * 3.0 / builder.RingCutNumber;
            now[side] = rec.EndSetbacks[side];
            const double t = TightCornerSetback(line, side);
            tight[side] = t < 0 ? now[side] : std::min(t, now[side]);
        }
        if (tight[0] + tight[1] >= room) continue;
        // Each corner gives up the same share of what it may give.
        const double share = (room - tight[0] - tight[1]) / (now[0] + now[1] - tight[0] - tight[1]);
        for (int side = 0; side < 2; ++side) {
            if (tight[side] >= now[side]) continue;
            const double t = tight[side] + share * (now[side] - tight[side]);
            SetStraightSetback(line, side, t, OutwardDirection(line, side, false, true));
            // An elbow stays symmetric: its other line is set back as far.
            const int other = rec.NeighbourEnds[side][0];
            if (ChannelNodeTable[nodes[side]].JoinedEnds.size() == 2 && other != -1)
                SetStraightSetback(
                    LineOfEnd(other), SideOfEnd(other), t,
                    OutwardDirection(LineOfEnd(other), SideOfEnd(other), false, true));
        }
    }
}

// The ANN-backed node search: for each opening end, every end within the tolerance, nearest
// first and then by end code, so that coincident ends come in a fixed order.
class EndSearch {
public:
    explicit EndSearch(const std::vector<Vec3f>& points)
        : tree_(ANNTtool::MakeAnnTool(points)), points_(points) {}
    ~EndSearch() { ANNTtool::DestroyANNkdtree(tree_); }
    EndSearch(const EndSearch&) = delete;
    EndSearch& operator=(const EndSearch&) = delete;

    struct Hit {
        int end;
        double squaredDistance;
    };
    std::vector<Hit> Near(int end) const {
        // A slightly wider radius than the tolerance: the exact test is made on the root.
        const double radius2 = kNodeTolerance * kNodeTolerance * (1.0 + 1e-6);
        int k = std::min<int>(kMaxNodeEnds, static_cast<int>(points_.size()));
        std::vector<int> idx;
        std::vector<double> d2;
        for (;;) {
            idx.assign(static_cast<size_t>(k), -1);
            d2.assign(static_cast<size_t>(k), 0.0);
            const int count =
                ANNTtool::AnnSearchClosePt(tree_, points_[end], radius2, k, idx.data(), d2.data());
            if (count <= k) {
                k = count;
                break;
            }
            k = count;  // ask again for every hit
        }
        std::vector<Hit> hits;
        for (int i = 0; i < k; ++i) hits.push_back({idx[i], d2[i]});
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.squaredDistance != b.squaredDistance ? a.squaredDistance < b.squaredDistance
                                                          : a.end < b.end;
        });
        return hits;
    }

private:
    ANNTree* tree_;
    const std::vector<Vec3f>& points_;
};

// Steps 1-6 of the build: the nodes, each end in exactly one of them.
void BuildNodes(bool includeKind2Lines) {
    const int n = WorkingVolumeLineTable.GetSize();
    std::vector<Vec3f> points(static_cast<size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        points[2 * i] = WorkingVolumeLineTable[i].StartPoint;
        points[2 * i + 1] = WorkingVolumeLineTable[i].EndPoint;
    }
    ChannelNodeTable.RemoveAll();
    if (n == 0) return;
    const EndSearch search(points);
    std::vector<char> visited(points.size(), 0);
    const auto excluded = [&](int end) {
        return !includeKind2Lines && WorkingVolumeLineTable[LineOfEnd(end)].LineKind == 2;
    };
    for (int e = 0; e < 2 * n; ++e) {
        if (visited[e]) continue;
        visited[e] = 1;
        ChannelNode node;
        node.Position = points[e];
        const int nodeIndex = ChannelNodeTable.GetSize();
        const auto join = [&](int end) {
            node.JoinedEnds.push_back(end);
            visited[end] = 1;
            VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
            rec.EndNodeIndex[SideOfEnd(end)] = nodeIndex;
            if (rec.MirrorNumber > 1) node.MirrorNode = true;
        };
        // The opening end first (it is at distance 0); an end already in an earlier node
        // never joins a second one, and a full node leaves the rest to nodes of their own.
        if (!excluded(e)) join(e);
        for (const EndSearch::Hit& hit : search.Near(e)) {
            if (hit.end == e || visited[hit.end] || excluded(hit.end)) continue;
            if (std::sqrt(hit.squaredDistance) > kNodeTolerance) continue;
            if (static_cast<int>(node.JoinedEnds.size()) >= kMaxNodeEnds) break;
            join(hit.end);
        }
        ChannelNodeTable.Add(node);
    }
}

}  // namespace

bool PipeMeshBuilder::BuildChannelNodes(bool seedTrimPoints, bool includeKind2Lines) {
    // 1.-2. Fresh rows and trim flags.
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable) {
        rec.EndTrimmed[0] = rec.EndTrimmed[1] = false;
        std::fill(&rec.NeighbourEnds[0][0], &rec.NeighbourEnds[0][0] + 2 * kNeighbourEndSlots, -1);
    }
    // 3.-6. The nodes.
    BuildNodes(includeKind2Lines);
    // 7. Trim points seeded from the end points.
    if (seedTrimPoints)
        for (VolumeLines_Vexel& rec : WorkingVolumeLineTable) {
            rec.TrimPoints[0] = rec.StartPoint;
            rec.TrimPoints[1] = rec.EndPoint;
        }
    // 8. Neighbour rows; an overfull node is refused before any row is written.
    for (const ChannelNode& node : ChannelNodeTable)
        if (static_cast<int>(node.JoinedEnds.size()) > kMaxNodeEnds) {
            AfxMessageBox(L"The number of neighbor is over 100");
            return false;
        }
    for (const ChannelNode& node : ChannelNodeTable)
        for (size_t a = 0; a < node.JoinedEnds.size(); ++a) {
            const int end = node.JoinedEnds[a];
            int* row = WorkingVolumeLineTable[LineOfEnd(end)].NeighbourEnds[SideOfEnd(end)];
            int slot = 0;
            for (size_t b = 0; b < node.JoinedEnds.size(); ++b)
                if (b != a) row[slot++] = node.JoinedEnds[b];
        }
    // 9. Set-backs.
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
        if (ChannelNodeTable[i].MirrorNode)
            ComputeMirrorNodeSetbacks(i);
        else
            ComputeNodeEndSetbacks(i);
    }
    TightenCornersOnShortLines(*this);
    // 10. The largest set-back of each node, by magnitude (the earlier wins a tie).
    for (ChannelNode& node : ChannelNodeTable) {
        if (node.JoinedEnds.empty()) continue;
        const auto setback = [](int end) {
            return WorkingVolumeLineTable[LineOfEnd(end)].EndSetbacks[SideOfEnd(end)];
        };
        node.MaxEndSetback = setback(node.JoinedEnds[0]);
        for (size_t k = 1; k < node.JoinedEnds.size(); ++k)
            if (std::fabs(setback(node.JoinedEnds[k])) > std::fabs(node.MaxEndSetback))
                node.MaxEndSetback = setback(node.JoinedEnds[k]);
    }
    return true;
}

void PipeMeshBuilder::ComputeNodeEndSetbacks(const int& nodeIndex) {
    const std::vector<int> ends = ChannelNodeTable[nodeIndex].JoinedEnds;
    if (ends.size() == 1) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(ends[0])];
        const int side = SideOfEnd(ends[0]);
        rec.EndTrimmed[side] = false;
        rec.EndSetbacks[side] = 0.0;
        ChannelNodeTable[nodeIndex].MaxSectionSize = rec.SectionSize[side];
        ChannelNodeTable[nodeIndex].MinSectionSize = rec.SectionSize[side];
        return;
    }
    if (ends.size() == 2) {
        const int line = LineOfEnd(ends[0]), endNumber = SideOfEnd(ends[0]) + 1;
        ComputeTwoLineJointSetbacks(line, endNumber);
        // The second call takes the other line's direction from the trim point just set.
        if (WorkingVolumeLineTable[line].LineType != 0)
            ComputeTwoLineJointSetbacks(line, endNumber);
        return;
    }
    // Curved ends twice (each sees the trims of the others), then straight ends.
    for (int pass = 0; pass < 3; ++pass)
        for (int end : ends) {
            const bool curved = WorkingVolumeLineTable[LineOfEnd(end)].LineType != 0;
            if (curved == (pass < 2)) ComputeJunctionEndSetback(LineOfEnd(end), SideOfEnd(end) + 1);
        }
}

void PipeMeshBuilder::ComputeTwoLineJointSetbacks(int line, int endNumber) {
    const int s1 = endNumber - 1;
    const VolumeLines_Vexel& r1 = WorkingVolumeLineTable[line];
    const int other = r1.NeighbourEnds[s1][0];
    const int l2 = LineOfEnd(other), s2 = SideOfEnd(other);
    const gp_Vec d1 = OutwardDirection(line, s1, false, true);
    const gp_Vec d2 = OutwardDirection(l2, s2, true, true);
    ChannelNode& node = ChannelNodeTable[r1.EndNodeIndex[s1]];
    const double a1 = r1.SectionSize[s1], a2 = WorkingVolumeLineTable[l2].SectionSize[s2];
    node.MaxSectionSize = std::max(a1, a2);
    node.MinSectionSize = std::min(a1, a2);
    const double size = node.MaxSectionSize;
    const double angle = AngleBetween(d1, d2);
    if (ToDegrees(angle) >= kStraightJointDegrees) {
        SetStraightJointSetbacks(*this, r1.EndNodeIndex[s1], line, s1, l2, s2, d1, d2, size);
        return;
    }
    const double radius = size * Ratio;
    double t = radius / std::tan(angle / 2.0);
    if (t <= radius / 2.0) t = radius / 2.0;
    SetCornerSetback(*this, line, s1, t, size, d1, d2);
    const VolumeLines_Vexel& after = WorkingVolumeLineTable[line];
    const gp_Vec towardsTrim = ToVec(after.TrimPoints[s1] - EndPointOf(after, s1));
    const gp_Vec reference =
        WorkingVolumeLineTable[l2].LineType == 0 ? d1 : gp_Vec(gp_Dir(towardsTrim));
    SetCornerSetback(*this, l2, s2, t, size, d2, reference);
}

bool PipeMeshBuilder::ComputeJunctionEndSetback(int line, int endNumber) {
    const int s = endNumber - 1;
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    std::vector<int> others;
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot)
        if (rec.NeighbourEnds[s][slot] != -1) others.push_back(rec.NeighbourEnds[s][slot]);
    double size = rec.SectionSize[s], smallest = rec.SectionSize[s];
    for (int end : others) {
        const double v = WorkingVolumeLineTable[LineOfEnd(end)].SectionSize[SideOfEnd(end)];
        if (v >= size) size = v;
        if (v <= smallest) smallest = v;
    }
    ChannelNode& node = ChannelNodeTable[rec.EndNodeIndex[s]];
    node.MaxSectionSize = size;
    node.MinSectionSize = smallest;
    const double radius = size * Ratio;
    const gp_Vec mine = OutwardDirection(line, s, false, false);
    double minAngle = std::numeric_limits<double>::max();
    gp_Vec nearest;
    for (int end : others) {
        const gp_Vec d = OutwardDirection(LineOfEnd(end), SideOfEnd(end), true, false);
        const double deg = ToDegrees(AngleBetween(mine, d));
        if (deg <= minAngle) minAngle = deg, nearest = d;
    }
    double t = radius / std::tan(minAngle / 180.0 * kDegreePi * 0.5);
    if (t <= radius / 2.0) t = radius / 2.0;
    SetCornerSetback(*this, line, s, t, size, mine, nearest);
    return true;
}

void PipeMeshBuilder::ComputeMirrorNodeSetbacks(const int& nodeIndex) {
    const std::vector<int> ends = ChannelNodeTable[nodeIndex].JoinedEnds;
    if (ends.size() != 2) {
        if (ends.empty()) return;
        const double v = WorkingVolumeLineTable[LineOfEnd(ends[0])].SectionSize[SideOfEnd(ends[0])];
        ChannelNodeTable[nodeIndex].MaxSectionSize = v;
        ChannelNodeTable[nodeIndex].MinSectionSize = v;
        return;
    }
    // L1 is the mirrored line.
    int first = ends[0];
    if (WorkingVolumeLineTable[LineOfEnd(first)].MirrorNumber == 1) first = ends[1];
    const int l1 = LineOfEnd(first), s1 = SideOfEnd(first);
    const int other = WorkingVolumeLineTable[l1].NeighbourEnds[s1][0];
    const int l2 = LineOfEnd(other), s2 = SideOfEnd(other);
    const gp_Vec d1 = OutwardDirection(l1, s1, false, true);
    const gp_Vec d2 = OutwardDirection(l2, s2, true, true);
    ChannelNode& node = ChannelNodeTable[nodeIndex];
    const double a1 = WorkingVolumeLineTable[l1].SectionSize[s1];
    const double a2 = WorkingVolumeLineTable[l2].SectionSize[s2];
    node.MaxSectionSize = std::max(a1, a2);
    node.MinSectionSize = std::min(a1, a2);
    const double size = node.MaxSectionSize;
    const double a = AngleBetween(d1, d2);
    if (ToDegrees(a) >= kStraightJointDegrees) {
        SetStraightJointSetbacks(*this, nodeIndex, l1, s1, l2, s2, d1, d2, size);
        return;
    }
    const double radius = size * Ratio;
    const int mirror = WorkingVolumeLineTable[l1].MirrorNumber;
    const double t1 = std::max(radius / std::tan(a / 2.0), size * 0.5);
    SetCornerSetback(*this, l1, s1, t1, size, d1, d2);
    const double tanHalf = (kPi - a > a / 2.0) ? std::tan(a / 2.0) : std::tan(kPi - a);
    const double t2 =
        radius / tanHalf +
        radius * std::sqrt(std::fabs(std::tan(1.5707963267948966 - 0.5 * 6.2831852 / mirror)) *
                           std::fabs(std::tan(a / 2.0)));
    const VolumeLines_Vexel& after = WorkingVolumeLineTable[l1];
    const gp_Vec towardsTrim = ToVec(after.TrimPoints[s1] - EndPointOf(after, s1));
    const gp_Vec reference =
        WorkingVolumeLineTable[l2].LineType == 0 ? d1 : gp_Vec(gp_Dir(towardsTrim));
    SetCornerSetback(*this, l2, s2, t2, size, d2, reference);
}

void PipeMeshBuilder::SearchCurvedEndSetback(const int& line, const double& size, const int& side,
                                             const gp_Vec& reference) {
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const double radius = size * Ratio;
    const gp_Pnt p = ToPnt(EndPointOf(rec, side));
    const double h = 0.1 * size;
    const int n = static_cast<int>(length / h);
    for (int i = 1; i < n; ++i) {
        const double abscissa = side == 0 ? i * h : length - i * h;
        const double u = ParameterAtLength(curve, first, last, abscissa);
        const gp_Pnt q = curve->Value(u);
        const double alpha = AngleBetween(reference, gp_Vec(gp_Dir(gp_Vec(p, q))));
        const double t = radius / std::tan(alpha / 2.0);
        if (p.Distance(q) >= radius / 2.0 + t) {
            rec.EndSetbacks[side] = i * h;
            rec.CornerTangentLengths[side] = t;
            rec.TrimParameters[side] = u;
            rec.TrimPoints[side] = ToVec3f(q.XYZ());
            rec.EndTrimmed[side] = true;
            return;
        }
    }
    // No sample far enough: the whole curve is taken up by the corner. The trim parameter goes
    // to the far end with the trim point: left at this end, it would put the section (and the
    // rings that start there) at the node itself while the set-back says the line is used up.
    rec.EndSetbacks[side] = rec.CornerTangentLengths[side] = length;
    rec.TrimParameters[side] = side == 0 ? last : first;
    rec.TrimPoints[side] = ToVec3f(curve->Value(rec.TrimParameters[side]).XYZ());
    rec.EndTrimmed[side] = true;
}

void PipeMeshBuilder::LabelLineRoutes() {
    VolumeLineRouteCount = 1;
    for (VolumeLines_Vexel& rec : WorkingVolumeLineTable) rec.RouteId = -1;
    int route = 1;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        if (WorkingVolumeLineTable[i].RouteId != -1) continue;
        PropagateRouteId(i, route);
        ++route;
    }
    VolumeLineRouteCount = route - 1;
}

void PipeMeshBuilder::PropagateRouteId(int line, int route) {
    // Depth-first with an explicit stack: a route may hold more lines than the call stack.
    std::vector<int> stack{line};
    while (!stack.empty()) {
        const int current = stack.back();
        stack.pop_back();
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[current];
        if (rec.RouteId != -1) continue;
        rec.RouteId = route;
        // Pushed in reverse so that row 0, slot 0 is visited first, as a recursion would.
        for (int side = 1; side >= 0; --side)
            for (int slot = kNeighbourEndSlots - 1; slot >= 0; --slot) {
                const int end = rec.NeighbourEnds[side][slot];
                if (end != -1 && WorkingVolumeLineTable[LineOfEnd(end)].RouteId == -1)
                    stack.push_back(LineOfEnd(end));
            }
    }
}
