// CPipeGeometryTool: the neighbour lists of the volume-line ends, the set-backs of bent joints
// and junctions, and the collapse of straight lines too short to carry a pipe.
#include <Geom_Curve.hxx>
#include <Standard_ConstructionError.hxx>
#include <Standard_DomainError.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/SetBackShortfall.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace {

// Joints within this many degrees of folded back or of straight on get no set-back.
constexpr double kFoldedDegrees = 2.0;
constexpr double kStraightDegrees = 178.0;
// The most points one neighbour query examines.
constexpr int kMaxQueryPoints = 100;
// An elbow is rounded on 1.1 times its larger size; beside a curve one on less than 1.05 times
// is set back further until it turns on the full radius again.
constexpr double kElbowRadiusFactor = 1.1;
constexpr double kCurvedElbowLeast = 1.05;
// A straight line too short for its set-backs lets its elbows turn on down to 1.06 times their
// size (the body check takes an elbow's volume to within 5 % of one on 1.1), and keeps a
// stretch of 0.3 mm for its own pipe: three times the sewing's tolerance, so that its two
// sections are not sewn onto each other.
constexpr double kTightElbowFactor = 1.06;
constexpr double kLeastStretch = 0.3;
// Set-backs tried along the shorter line of a curved joint.
constexpr int kCurvedJointSamples = 200;
// Set-backs tried along each line of a curved joint whose set-backs must differ.
constexpr int kUnequalJointSamples = 60;

// Degrees of the angle between two directions, the cosine clamped to [-1, 1].
double DegreesBetween(const gp_Vec& a, const gp_Vec& b) {
    const double c = std::max(-1.0, std::min(1.0, a.Dot(b) / (a.Magnitude() * b.Magnitude())));
    return std::acos(c) / kDegreePi * 180.0;
}

// The direction from the end `side` (0 start, 1 end) of `line` into the line, at the curve's
// own end (a set-back is what is being measured). Raises when it has no length: no set-back
// can be measured along it.
gp_Vec InwardDirection(int line, int side) {
    const gp_Vec d = pipes_internal::InwardDirection(
        line, side, pipes_internal::EndParameter(line, side, false));
    if (d.Magnitude() <= gp::Resolution())
        throw Standard_ConstructionError(("volume line " + std::to_string(line) +
                                          " has no direction at its " +
                                          (side == 0 ? "start" : "end"))
                                             .c_str());
    return d;
}

// Size of the end `code` (line * 2 + side).
double SizeOfEnd(int code) { return VolumeLineTable[LineOfEnd(code)].SectionSize[SideOfEnd(code)]; }

// Why the end `side` of `line` is set back as far as it is: the node, the line its tightest
// angle is with, that angle and the radius the corner is rounded for (the largest at the node).
std::string SetBackCause(int line, int side) {
    const VolumeLines& rec = VolumeLineTable[line];
    const gp_Vec own = InwardDirection(line, side);
    double tightest = 180.0, radius = rec.SectionSize[side];
    int partner = -1;
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
        const int code = rec.NeighbourEnds[side][slot];
        if (code == -1) continue;
        radius = std::max(radius, SizeOfEnd(code));
        const double degrees =
            DegreesBetween(own, InwardDirection(LineOfEnd(code), SideOfEnd(code)));
        if (partner < 0 || degrees < tightest) tightest = degrees, partner = LineOfEnd(code);
    }
    const Vec3f& node = EndPointOf(rec, side);
    char text[200];
    std::snprintf(text, sizeof text,
                  "at the node (%g, %g, %g), where it meets volume line %d at %.1f degrees "
                  "with a radius of %.2f mm",
                  node.x, node.y, node.z, partner, tightest, radius);
    return text;
}

std::string Millimetres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f mm", value);
    return text;
}

// The set-back of the elbow of a two-line joint at `line`'s end `side` fitted into its corner
// as between straight lines: the tangent length of an arc of radius `factor` times r, r the
// larger size. 0 for a joint within 2 degrees of straight or of folded back, which gets none.
double CornerSetBack(int line, int side, double factor = kElbowRadiusFactor) {
    const int other = VolumeLineTable[line].NeighbourEnds[side][0];
    const double r = std::max(VolumeLineTable[line].SectionSize[side], SizeOfEnd(other));
    const double degrees = DegreesBetween(InwardDirection(line, side),
                                          InwardDirection(LineOfEnd(other), SideOfEnd(other)));
    if (degrees >= kStraightDegrees || degrees <= kFoldedDegrees) return 0.0;
    return factor * r / std::tan(degrees / 180.0 * kDegreePi / 2.0);
}

// The trim point of `line` at `side` set back by `s` along `inward`; a curved line's by arc
// length, with its parameter.
void PlaceSetBack(int line, int side, double s, const gp_Vec& inward) {
    VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0) {
        rec.TrimPoints[side] = EndPointOf(rec, side) + ToVec3f(inward.Normalized().XYZ() * s);
        return;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    if (s > length)
        throw Standard_DomainError(("volume line " + std::to_string(line) + " (length " +
                                    Millimetres(length) + ") is shorter than its set-back of " +
                                    Millimetres(s) + " " + SetBackCause(line, side))
                                       .c_str());
    const double u = ParameterAtLength(curve, first, last, side == 0 ? s : length - s);
    rec.TrimParameters[side] = u;
    rec.TrimPoints[side] = ToVec3f(curve->Value(u).XYZ());
}

// 1. Every end's list: the other lines' ends within the node tolerance, nearest first. False
// when a list would overflow.
bool FillNeighbourLists() {
    const int n = VolumeLineTable.GetSize();
    std::vector<Vec3f> points(2 * n);
    for (int i = 0; i < n; ++i) {
        points[EndCode(i, 0)] = VolumeLineTable[i].StartPoint;
        points[EndCode(i, 1)] = VolumeLineTable[i].EndPoint;
    }
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    const int k = std::min(2 * n, kMaxQueryPoints);
    std::vector<int> indices(k);
    std::vector<double> squared(k);
    bool fits = true;
    for (int i = 0; i < n && fits; ++i)
        for (int side = 0; side < 2 && fits; ++side) {
            int32_t* list = VolumeLineTable[i].NeighbourEnds[side];
            const int found = ANNTtool::AnnSearchKNearest(tree, points[EndCode(i, side)], k,
                                                          indices.data(), squared.data());
            int used = 0;
            for (int r = 0; r < found; ++r) {
                if (std::sqrt(squared[r]) > kNodeTolerance || LineOfEnd(indices[r]) == i) continue;
                if (used == kNeighbourEndSlots) {
                    AfxMessageBox(L"The number of neighbor is over 100");
                    fits = false;
                    break;
                }
                list[used++] = indices[r];
            }
        }
    ANNTtool::DestroyANNkdtree(tree);
    return fits;
}

// The length of `line`, along its curve for a curved line.
double LineLength(int line) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0) return rec.StartPoint.distance(rec.EndPoint);
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    return CurveLength(curve, first, last);
}

// The trim point of `line` set back by `s` from its end `side` and the direction into the line
// there; false when `s` leaves the line.
bool SetBackSection(int line, int side, double s, gp_Pnt& point, gp_Vec& inward) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0) {
        const gp_Vec chord =
            ToVec(side == 0 ? rec.EndPoint - rec.StartPoint : rec.StartPoint - rec.EndPoint);
        if (s > chord.Magnitude()) return false;
        inward = chord.Normalized();
        point = ToPnt(EndPointOf(rec, side)).Translated(inward * s);
        return true;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    if (s > length) return false;
    const double u = ParameterAtLength(curve, first, last, side == 0 ? s : length - s);
    point = curve->Value(u);
    inward = pipes_internal::InwardDirection(line, side, u);
    return inward.Magnitude() > gp::Resolution();
}

// The radius the elbow of the joint of `line`'s end `side` and `j`'s end `f` turns on when both
// are set back by `s`: the turn that carries one trim section onto the other, as the bend piece
// finds it. 0 when `s` leaves a line or no turn does.
double ElbowRadiusAt(int line, int side, int j, int f, double s) {
    gp_Pnt qi, qj, centre;
    gp_Vec ni, nj;
    gp_Dir axis;
    double angle = 0.0;
    if (!SetBackSection(line, side, s, qi, ni) || !SetBackSection(j, f, s, qj, nj) ||
        !pipes_internal::SectionTurn(qi, ni, qj, nj, centre, axis, angle))
        return 0.0;
    return pipes_internal::TurnRadius(qi, centre, axis);
}

// The set-back of a two-line joint with a curved line, `s` the straight lines' one. A curve
// that turns towards the other line sharpens the joint at the trim sections, so the elbow
// found there turns on less than the corner's radius and may fold into itself: then the
// set-back nearest `s` whose elbow turns on 1.1 `r` again, else the one whose elbow turns on
// the most; `s` itself when no set-back does better.
double CurvedJointSetBack(int line, int side, int j, int f, double s, double r) {
    if (ElbowRadiusAt(line, side, j, f, s) >= kCurvedElbowLeast * r) return s;
    const double reach = std::min(LineLength(line), LineLength(j));
    double best = s, bestRadius = ElbowRadiusAt(line, side, j, f, s), nearest = -1.0;
    for (int k = 1; k <= kCurvedJointSamples; ++k) {
        const double t = reach * k / kCurvedJointSamples;
        const double radius = ElbowRadiusAt(line, side, j, f, t);
        if (radius >= kElbowRadiusFactor * r &&
            (nearest < 0.0 || std::fabs(t - s) < std::fabs(nearest - s)))
            nearest = t;
        if (radius > bestRadius) best = t, bestRadius = radius;
    }
    if (nearest >= 0.0) return nearest;
    return bestRadius >= kCurvedElbowLeast * r ? best : s;
}

// Set-backs of a curved joint that no equal pair serves: the pair (`si` along `line`, `sj`
// along `j`) of least sum, each a multiple of a 1/kUnequalJointSamples of its line and at most
// half of it, whose elbow turns on 1.1 `r`. A curve that turns towards the other line keeps
// sharpening the joint as both set-backs grow alike; taken further along the straighter line
// alone, the sections part. Half a line leaves its other end its share, and keeps the elbow
// off the pipe's far piece (taken further, the elbow swept back across a 6 mm line's cap).
// False, outputs untouched, when no pair does.
bool UnequalJointSetBacks(int line, int side, int j, int f, double r, double& si, double& sj) {
    struct Section {
        double s = 0;
        gp_Pnt q;
        gp_Vec n;
    };
    const auto sections = [](int l, int e) {
        std::vector<Section> out;
        const double length = LineLength(l);
        for (int k = 1; 2 * k <= kUnequalJointSamples; ++k) {
            Section one;
            one.s = length * k / kUnequalJointSamples;
            if (SetBackSection(l, e, one.s, one.q, one.n)) out.push_back(one);
        }
        return out;
    };
    const std::vector<Section> a = sections(line, side), b = sections(j, f);
    double best = -1;
    for (const Section& x : a)
        for (const Section& y : b) {
            if (best >= 0 && x.s + y.s >= best) continue;
            gp_Pnt centre;
            gp_Dir axis;
            double angle = 0;
            if (!pipes_internal::SectionTurn(x.q, x.n, y.q, y.n, centre, axis, angle)) continue;
            if (pipes_internal::TurnRadius(x.q, centre, axis) < kElbowRadiusFactor * r) continue;
            best = x.s + y.s, si = x.s, sj = y.s;
        }
    return best >= 0;
}

// One log line for every line whose set-backs overlap: its trim points have crossed, which
// the later stages cannot build a pipe from.
void WarnOverlappingSetBacks() {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        if (pipes_internal::SetBacksOverlap(i))
            WriteLogToFCPFromView(CString::FromUtf8(pipes_internal::SetBackShortfall(i)));
}

// The length of `line` and the set-back of each end, along its curve for a curved line.
double LengthAndSetBacks(int line, double setBacks[2]) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType == 0) {
        for (int side = 0; side < 2; ++side)
            setBacks[side] =
                rec.EndTrimmed[side] ? EndPointOf(rec, side).distance(rec.TrimPoints[side]) : 0.0;
        return rec.StartPoint.distance(rec.EndPoint);
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(line, first, last);
    const double length = CurveLength(curve, first, last);
    setBacks[0] = rec.EndTrimmed[0] ? CurveLength(curve, first, rec.TrimParameters[0]) : 0.0;
    setBacks[1] = rec.EndTrimmed[1] ? CurveLength(curve, rec.TrimParameters[1], last) : 0.0;
    return length;
}

// The straight line at the other side of the elbow at `line`'s end `side`, or -1 when that end
// is no set-back joint of two straight lines.
int StraightElbowPartner(int line, int side) {
    const VolumeLines& rec = VolumeLineTable[line];
    const int32_t* list = rec.NeighbourEnds[side];
    if (!rec.EndTrimmed[side] || list[0] == -1 || list[1] != -1 || rec.LineType != 0) return -1;
    return VolumeLineTable[LineOfEnd(list[0])].LineType == 0 ? list[0] : -1;
}

// A straight line whose set-backs overlap takes from its elbows what it lacks: each elbow
// (both its lines alike) gives up the same share of what lies between its set-back on 1.1
// times its size and the one on 1.06, until 0.3 mm is left between the trim points. A junction
// keeps its set-back. Nothing changes when even the tightest elbows leave no such stretch.
void TightenElbowsOn(int line) {
    const VolumeLines& rec = VolumeLineTable[line];
    if (rec.LineType != 0) return;
    double full[2], least[2];
    for (int side = 0; side < 2; ++side) {
        full[side] =
            rec.EndTrimmed[side] ? EndPointOf(rec, side).distance(rec.TrimPoints[side]) : 0.0;
        least[side] = StraightElbowPartner(line, side) < 0
                          ? full[side]
                          : std::min(full[side], CornerSetBack(line, side, kTightElbowFactor));
    }
    const double room = rec.StartPoint.distance(rec.EndPoint) - kLeastStretch;
    const double spare = full[0] - least[0] + full[1] - least[1];
    if (least[0] + least[1] > room || spare <= 0.0) return;
    const double kept = std::max(0.0, room - least[0] - least[1]) / spare;
    if (kept >= 1.0) return;
    for (int side = 0; side < 2; ++side) {
        const int partner = StraightElbowPartner(line, side);
        if (partner < 0) continue;
        const double s = least[side] + kept * (full[side] - least[side]);
        const int j = LineOfEnd(partner), f = SideOfEnd(partner);
        PlaceSetBack(line, side, s, InwardDirection(line, side));
        PlaceSetBack(j, f, s, InwardDirection(j, f));
    }
}

}  // namespace

bool pipes_internal::SetBacksOverlap(int line) {
    double setBacks[2];
    const double length = LengthAndSetBacks(line, setBacks);
    return setBacks[0] + setBacks[1] > length;
}

std::string pipes_internal::SetBackShortfall(int line) {
    const VolumeLines& rec = VolumeLineTable[line];
    double setBacks[2];
    const double length = LengthAndSetBacks(line, setBacks);
    std::string text = "volume line " + std::to_string(line) + " (length " + Millimetres(length) +
                       (rec.LineType == 0 ? "" : " along its curve") +
                       ") is shorter than its set-backs";
    const char* names[2] = {"its start", "its end"};
    for (int side = 0; side < 2; ++side) {
        if (!rec.EndTrimmed[side]) continue;
        text += std::string(side == 0 || !rec.EndTrimmed[0] ? ": " : "; ") +
                Millimetres(setBacks[side]) + " at " + names[side] + " " + SetBackCause(line, side);
        // A curve beside an elbow can ask for more than its corner does.
        const int32_t* list = rec.NeighbourEnds[side];
        if (list[0] != -1 && list[1] == -1 &&
            setBacks[side] > 1.001 * CornerSetBack(line, side) + 1e-9)
            text += ", and further along for the curve there not to turn the elbow tighter";
    }
    return text;
}

bool CPipeGeometryTool::FindVolumeLineNeighbours() {
    // 1. Empty lists and no set-backs.
    for (VolumeLines& rec : VolumeLineTable) {
        std::fill(&rec.NeighbourEnds[0][0], &rec.NeighbourEnds[0][0] + 2 * kNeighbourEndSlots, -1);
        rec.EndTrimmed[0] = rec.EndTrimmed[1] = false;
    }
    if (VolumeLineTable.GetSize() == 0) return false;
    // 2. The neighbour search.
    if (!FillNeighbourLists()) return false;
    // 3. Trim points start on the end points.
    for (VolumeLines& rec : VolumeLineTable) {
        rec.TrimPoints[0] = rec.StartPoint;
        rec.TrimPoints[1] = rec.EndPoint;
    }
    // 4. Each end in visiting order; a set flag means its joint was already evaluated.
    bool wideJunction = false;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        for (int side = 0; side < 2; ++side) {
            VolumeLines& rec = VolumeLineTable[i];
            const int32_t* list = rec.NeighbourEnds[side];
            if (list[0] == -1) {
                rec.EndTrimmed[side] = false;
            } else if (!rec.EndTrimmed[side]) {
                if (list[1] == -1) {
                    SetBackTwoLineJoint(i, side + 1);
                } else {
                    SetBackJunctionEnds(i, side + 1);
                    if (list[2] != -1) wideJunction = true;
                }
            }
        }
    // 5. Lines too short for their set-backs, in table order: tightening an elbow only
    // shortens the set-backs of the lines it joins.
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        if (pipes_internal::SetBacksOverlap(i)) TightenElbowsOn(i);
    WarnOverlappingSetBacks();
    return wideJunction;
}

void CPipeGeometryTool::SetBackTwoLineJoint(int line, int end) {
    if (end != 1 && end != 2) return;
    const int side = end - 1;
    const int other = VolumeLineTable[line].NeighbourEnds[side][0];
    const int j = LineOfEnd(other), f = SideOfEnd(other);
    double s = CornerSetBack(line, side);
    if (s == 0.0) {
        VolumeLineTable[line].EndTrimmed[side] = false;
        VolumeLineTable[j].EndTrimmed[f] = false;
        return;
    }
    const double r = std::max(VolumeLineTable[line].SectionSize[side], SizeOfEnd(other));
    const gp_Vec di = InwardDirection(line, side), dj = InwardDirection(j, f);
    double sj = s;
    if (VolumeLineTable[line].LineType != 0 || VolumeLineTable[j].LineType != 0) {
        s = sj = CurvedJointSetBack(line, side, j, f, s, r);
        // An elbow that would turn on less than its section folds into itself. (A set-back
        // that leaves a line, radius 0, is refused as such.)
        const double radius = ElbowRadiusAt(line, side, j, f, s);
        if (radius > 0 && radius <= r) UnequalJointSetBacks(line, side, j, f, r, s, sj);
    }
    PlaceSetBack(line, side, s, di);
    PlaceSetBack(j, f, sj, dj);
    VolumeLineTable[line].EndTrimmed[side] = true;
    VolumeLineTable[j].EndTrimmed[f] = true;
}

void CPipeGeometryTool::SetBackJunctionEnds(int line, int end) {
    if (end != 1 && end != 2) return;
    const int side = end - 1;
    // 1.-3. The members (this end first), the junction's size and every inward direction.
    std::vector<int> members{EndCode(line, side)};
    const int32_t* list = VolumeLineTable[line].NeighbourEnds[side];
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot)
        if (list[slot] != -1) members.push_back(list[slot]);
    double largest = 0.0;
    std::vector<gp_Vec> directions;
    for (int code : members) {
        largest = std::max(largest, SizeOfEnd(code));
        directions.push_back(InwardDirection(LineOfEnd(code), SideOfEnd(code)));
    }
    const double size = largest / 10.0 + largest;
    // 4.-5. Each member by its own tightest angle.
    for (size_t m = 0; m < members.size(); ++m) {
        double tightest = 180.0;
        for (size_t o = 0; o < members.size(); ++o)
            if (o != m) tightest = std::min(tightest, DegreesBetween(directions[m], directions[o]));
        if (tightest <= kFoldedDegrees) continue;
        const double s = size / std::tan(tightest / 180.0 * kDegreePi / 2.0);
        const int l = LineOfEnd(members[m]), f = SideOfEnd(members[m]);
        PlaceSetBack(l, f, s, directions[m]);
        VolumeLineTable[l].EndTrimmed[f] = true;
    }
}

void CPipeGeometryTool::CollapseShortStraightLines() {
    // 1. Mark the short straight lines and move their neighbours' ends to their midpoints.
    const int n = VolumeLineTable.GetSize();
    std::vector<bool> removed(n, false);
    for (int i = 0; i < n; ++i) {
        VolumeLines& rec = VolumeLineTable[i];
        double r = std::max(rec.SectionSize[0], rec.SectionSize[1]);
        for (int side = 0; side < 2; ++side)
            for (int slot = 0; slot < kNeighbourEndSlots; ++slot)
                if (rec.NeighbourEnds[side][slot] != -1)
                    r = std::max(r, SizeOfEnd(rec.NeighbourEnds[side][slot]));
        if (rec.LineType != 0 || rec.StartPoint.distance(rec.EndPoint) > r / 10.0 + r) continue;
        removed[i] = true;
        const Vec3f middle = (rec.StartPoint + rec.EndPoint) * 0.5;
        for (int side = 0; side < 2; ++side)
            for (int slot = 0; slot < kNeighbourEndSlots; ++slot) {
                const int code = VolumeLineTable[i].NeighbourEnds[side][slot];
                if (code != -1)
                    EndPointOf(VolumeLineTable[LineOfEnd(code)], SideOfEnd(code)) = middle;
            }
    }
    if (std::find(removed.begin(), removed.end(), true) == removed.end()) return;
    // 2. Both tables rebuilt together from the kept lines, so record i keeps edge i + 1.
    CArray<VolumeLines> lines;
    TopTools_IndexedMapOfShape edges;
    for (int i = 0; i < n; ++i) {
        if (removed[i]) continue;
        lines.Add(VolumeLineTable[i]);
        edges.Add(VolumeLineEdgeMap.FindKey(i + 1));
    }
    VolumeLineTable = lines;
    VolumeLineEdgeMap = edges;
}
