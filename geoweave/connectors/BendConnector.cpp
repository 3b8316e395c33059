// Bend connector: the cells at a node where exactly two pipes meet, made without any surface
// as discs of points turned from one pipe's end disc to the other's, so that every connector
// cell meets the pipe cells node for node.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>
#include <gp_XY.hxx>
#include <limits>
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/JunctionConnector2.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"
#include "trellis/SolidMeshCheck.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;
using network_internal::ToVec;
using network_internal::ToVec3f;

namespace {

// The connector stage's 2π and right angle, as its ring steps are measured.
constexpr double kTwoPi = 6.2831852;
constexpr double kRightAngle = 1.57079632679;
// The turning centre lies on a section plane when no further from it than this share of the
// node's larger section.
constexpr double kOnPlane = 1e-4;

// One line end of the bend: where its pipe's end section stands and which way it faces.
struct BendEnd {
    int line = 0, side = 0;
    gp_Pnt centre;     // the end section's centre, where the end disc lies
    gp_Vec direction;  // unit normal of that section, pointing away from the node
    double radius = 0.0;
};

// Why a node gets no connector; thrown inside the disc phase, caught by the builder.
struct Refusal {
    std::string why;
};

// One line in the host's log.
void LogBendConnector(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Bend connector of node " + std::to_string(node) + ": " + text));
}

// The end section of joined end `code`. A straight line's stands at its trim point, normal to
// the chord; a curved line's at the curve point where its rings stop (the trimmed parameter
// of a set-back end), normal to the curve there. Taking the section where the pipe's disc
// really lies, rather than on the tangent at the node, keeps the turned discs from crossing
// the disc of a curved pipe. A zero direction is refused.
BendEnd ReadBendEnd(int code) {
    BendEnd end;
    end.line = code / 2;
    end.side = code % 2;
    if (end.line < 0 || end.line >= WorkingVolumeLineTable.GetSize())
        throw Refusal{"end " + std::to_string(code) + " names no line"};
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.line];
    end.radius = rec.SectionSize[end.side];
    if (rec.LineType == 0) {
        end.centre = ToPnt(rec.TrimPoints[end.side]);
        end.direction = ToVec(EndPointOf(rec, 1 - end.side) - EndPointOf(rec, end.side));
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(end.line, first, last);
        const double u = rec.EndTrimmed[end.side] ? rec.TrimParameters[end.side]
                                                  : (end.side == 0 ? first : last);
        curve->D1(u, end.centre, end.direction);
        if (end.side == 1) end.direction.Reverse();
    }
    if (!(end.direction.Magnitude() > gp::Resolution()))
        throw Refusal{"line " + std::to_string(end.line) + " has no direction at its end"};
    end.direction.Normalize();
    return end;
}

// Refuses a straight line's end whose disc stands at or past the line's far end (a line
// shorter than its set-back and step ring): its pipe runs back from that disc, and discs
// turned onto it would meet it from behind, inside out. (A curved line used up by its set-back
// has no rings, so its end disc is refused as empty.)
void CheckEndHasRoom(const BendEnd& end, const std::vector<int>& disc) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.line];
    if (rec.LineType != 0) return;
    const std::string which = "line " + std::to_string(end.line);
    const gp_Pnt node = ToPnt(EndPointOf(rec, end.side));
    const double length = node.Distance(ToPnt(EndPointOf(rec, 1 - end.side)));
    const gp_Pnt centre = ToPnt((*SolidMeshUnderConstruction->m_VertexDataVector)[disc.back()]);
    const double along = gp_Vec(node, centre).Dot(end.direction);
    if (!(along < length)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      " (%.4g mm) is shorter than its set-back: its end disc stands %.4g mm from "
                      "the node",
                      length, along);
        throw Refusal{which + text};
    }
}

// The end disc of an end as solid node indices, checked to be one block of existing nodes.
std::vector<int> CopyEndDisc(const BendEnd& end, size_t blockSize) {
    const std::shared_ptr<std::vector<int>>& ids =
        WorkingVolumeLineTable[end.line].EndRingNodeIds[end.side];
    const int nodes = static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
    const std::string which = "the end disc of line " + std::to_string(end.line);
    if (!ids || ids->size() != blockSize)
        throw Refusal{which + " holds " + std::to_string(ids ? ids->size() : 0) + " nodes, " +
                      std::to_string(blockSize) + " expected"};
    for (int id : *ids)
        if (id < 0 || id >= nodes) throw Refusal{which + " names node " + std::to_string(id)};
    return *ids;
}

// The discs of a turn of disc A about `origin` and `axis` by `angle` in n equal steps: the
// first m of the turned discs.
std::vector<Vec3f> RotatedDiscs(const gp_Pnt& origin, const gp_Vec& axis, double angle, int n,
                                int m, const std::vector<int>& discA) {
    std::vector<Vec3f> points;
    points.reserve(discA.size() * size_t(std::max(m, 0)));
    for (int k = 1; k <= m; ++k) {
        gp_Trsf rotation;
        rotation.SetRotation(gp_Ax1(origin, gp_Dir(axis)), angle * k / n);
        for (int id : discA) {
            const Vec3f& p = (*SolidMeshUnderConstruction->m_VertexDataVector)[id];
            points.push_back(ToVec3f(ToPnt(p).Transformed(rotation).XYZ()));
        }
    }
    return points;
}

// A node's offset from its disc's centre at share t of the way from disc A, where it stands at
// `fromA`, to disc B, where its partner stands at `fromB` (turned back into A's plane): the
// blend of the two, stretched to the blend of their lengths so that the discs stay round.
gp_Vec SlidOffset(const gp_Vec& fromA, const gp_Vec& fromB, double t) {
    gp_Vec offset = fromA * (1.0 - t) + fromB * t;
    const double length = fromA.Magnitude() * (1.0 - t) + fromB.Magnitude() * t;
    if (offset.Magnitude() > gp::Resolution()) offset *= length / offset.Magnitude();
    return offset;
}

// The tightest turn the legged road takes, as a multiple of the larger end radius: a disc
// turned about a line nearer than its own radius folds over on the inside of the turn.
constexpr double kLeastTurnRadius = 1.1;

// The points along a way checked to keep out of both pipes.
constexpr int kWayProbes = 64;

// Whether a way of disc centres (`centreAt` from 0 at end A's disc to 1 at end B's) keeps out
// of both pipes: behind either end disc no centre comes nearer to the axis of that pipe's end
// than the two radii together, or the connector would run through the pipe's own cells.
bool WayKeepsOutOfPipes(const BendEnd& a, const BendEnd& b,
                        const std::function<gp_Pnt(double)>& centreAt) {
    const double widest = std::max(a.radius, b.radius);
    for (int k = 1; k < kWayProbes; ++k) {
        const gp_Pnt c = centreAt(double(k) / kWayProbes);
        for (const BendEnd* end : {&a, &b}) {
            const gp_Vec from(end->centre, c);
            const double behind = from.Dot(end->direction);
            if (behind > 0.0 && (from - end->direction * behind).Magnitude() < end->radius + widest)
                return false;
        }
    }
    return true;
}

// One leg of a way in the turn's plane: straight on (turn 0), or a turn of `turn` radians
// (positive towards the inside of the bend, negative away) on a circle of `radius`.
struct Leg {
    double length = 0.0, turn = 0.0, radius = 0.0;
};

// Where a way of legs stands after `at` of its length, from the origin heading along x, in the
// plane of x and y; `heading` gets the angle it then heads at.
gp_XY AlongLegs(const std::vector<Leg>& legs, double at, double& heading) {
    gp_XY place(0.0, 0.0);
    heading = 0.0;
    for (const Leg& leg : legs) {
        const double s = std::min(std::max(at, 0.0), leg.length);
        at -= leg.length;
        if (leg.turn == 0.0) {
            place += gp_XY(std::cos(heading), std::sin(heading)) * s;
            continue;
        }
        const double side = leg.turn > 0.0 ? 1.0 : -1.0;
        const gp_XY centre =
            place + gp_XY(-std::sin(heading), std::cos(heading)) * side * leg.radius;
        heading += side * s / leg.radius;
        place = centre - gp_XY(-std::sin(heading), std::cos(heading)) * side * leg.radius;
    }
    return place;
}

// The widest single turn with straight legs before and after it from the origin heading along
// x to `target` heading at `angle` (0 < angle < pi, turning towards +y); empty when none turns
// at least `least` wide (the target behind the turn).
std::vector<Leg> WidestTurn(const gp_XY& target, double angle, double least) {
    const double sine = std::sin(angle), cosine = std::cos(angle);
    const double rho = std::min(target.Y() / (1.0 - cosine),
                                (target.X() - target.Y() * cosine / sine) / std::tan(angle / 2.0));
    if (!(rho >= least)) return {};
    const double q = std::max(0.0, (target.Y() - rho * (1.0 - cosine)) / sine);
    const double p = std::max(0.0, target.X() - rho * sine - q * cosine);
    return {{p, 0.0, 0.0}, {rho * angle, angle, rho}, {q, 0.0, 0.0}};
}

// The shortest way of a turn, a straight leg and a turn, each turn of radius `radius` (Dubins'
// paths of that shape), from the origin heading along x to `target` heading at `angle`: the
// way for a target that no single turn reaches, turning past the bend and back. Empty when
// none exists that turns less than a half turn beyond the bend.
std::vector<Leg> ShortestTurnStraightTurn(const gp_XY& target, double angle, double radius) {
    const auto wrap = [](double a) {
        a = std::fmod(a, 2.0 * M_PI);
        return a < 0.0 ? a + 2.0 * M_PI : a;
    };
    std::vector<Leg> best;
    double shortest = std::numeric_limits<double>::max();
    for (const double first : {1.0, -1.0})
        for (const double second : {1.0, -1.0}) {
            const gp_XY c1(0.0, first * radius);
            const gp_XY c2 = target + gp_XY(-std::sin(angle), std::cos(angle)) * second * radius;
            const gp_XY between = c2 - c1;
            const double d = between.Modulus();
            double straight = d, heading = std::atan2(between.Y(), between.X());
            if (first != second) {
                if (d < 2.0 * radius) continue;
                straight = std::sqrt(d * d - 4.0 * radius * radius);
                heading += first * std::asin(2.0 * radius / d);
            }
            const double turn1 = first > 0 ? wrap(heading) : wrap(-heading);
            const double turn2 = second > 0 ? wrap(angle - heading) : wrap(heading - angle);
            const double length = radius * (turn1 + turn2) + straight;
            // Turning back by more than a half turn beyond the bend loops the pipe over itself.
            if (turn1 + turn2 > angle + M_PI || length >= shortest) continue;
            shortest = length;
            best = {{radius * turn1, first * turn1, radius},
                    {straight, 0.0, 0.0},
                    {radius * turn2, second * turn2, radius}};
        }
    return best;
}

// The discs of a bend taken in legs, each disc square to the way it goes: the widest single
// turn with straight legs before and after it (WidestTurn), else a turn, a straight leg and a
// turn (ShortestTurnStraightTurn), every turn in the plane of pipe A's end normal and pipe
// B's, at least kLeastTurnRadius times the larger end radius wide. What lies off that plane
// (B beside it) is spread along the whole way as a slide along the turning axis, which shears
// the cells without turning any over. Each node slides from its place on disc A to its place on
// disc B, as in SweptDiscs. Straight legs are cut into steps of about `stepLength`, turns into
// steps of at most one ring segment's angle. Disc B itself is left out. Nothing when the ends
// are parallel, no way is found, or the way runs back into either pipe.
std::vector<Vec3f> LeggedDiscs(int ringCut, double stepLength, const BendEnd& a, const BendEnd& b,
                               const std::vector<int>& discA, const std::vector<int>& discB) {
    // 1. The turn's plane: from the way out of A (in) onto the way into B (out).
    const gp_Vec in = -a.direction, out = b.direction;
    gp_Vec axis = in.Crossed(out);
    if (!(axis.Magnitude() > 1e-9)) return {};
    axis.Normalize();
    const gp_Vec inward = axis.Crossed(in);  // from A's centre towards the turn's centre
    const double angle = in.AngleWithRef(out, axis);
    // 2. The legs to B's centre as seen in that plane.
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    const gp_Pnt centreA = ToPnt(nodes[size_t(discA.back())]);
    const gp_Pnt centreB = ToPnt(nodes[size_t(discB.back())]);
    const gp_Vec span(centreA, centreB);
    const gp_XY target(span.Dot(in), span.Dot(inward));
    const double across = span.Dot(axis);
    const double least = kLeastTurnRadius * std::max(a.radius, b.radius);
    std::vector<Leg> legs = WidestTurn(target, angle, least);
    if (legs.empty()) legs = ShortestTurnStraightTurn(target, angle, least);
    double total = 0.0, ends = 0.0;
    for (const Leg& leg : legs) total += leg.length;
    if (legs.empty() || (AlongLegs(legs, total, ends) - target).Modulus() > 1e-6 * least) return {};
    // Where along the way a disc's centre stands.
    const auto centreAt = [&](double at, double& heading) {
        const gp_XY place = AlongLegs(legs, at, heading);
        return centreA.Translated(in * place.X() + inward * place.Y() +
                                  axis * (across * at / total));
    };
    if (!WayKeepsOutOfPipes(a, b, [&](double t) {
            double heading = 0.0;
            return centreAt(total * t, heading);
        }))
        return {};
    // 3. Where the discs stand, by length along the way; the last one is disc B itself.
    const double step = std::min(kTwoPi / ringCut, kRightAngle);
    std::vector<double> stations;
    double from = 0.0;
    for (const Leg& leg : legs) {
        const int steps = leg.turn == 0.0
                              ? static_cast<int>(std::floor(leg.length / stepLength + 0.5))
                              : static_cast<int>(std::floor(std::fabs(leg.turn) / step)) + 1;
        for (int j = 1; j <= steps; ++j) stations.push_back(from + leg.length * j / steps);
        from += leg.length;
    }
    if (stations.empty()) return {};
    stations.back() = total;
    // 4. Each node of A and its partner of B turned back into A's plane, about their centres.
    const gp_Ax1 spin(gp::Origin(), gp_Dir(axis));
    std::vector<Vec3f> points;
    points.reserve(discA.size() * (stations.size() - 1));
    for (size_t k = 0; k + 1 < stations.size(); ++k) {
        const double t = stations[k] / total;
        double heading = 0.0;
        const gp_Pnt centre = centreAt(stations[k], heading);
        for (size_t i = 0; i < discA.size(); ++i) {
            const gp_Vec fromA(centreA, ToPnt(nodes[size_t(discA[i])]));
            const gp_Vec fromB =
                gp_Vec(centreB, ToPnt(nodes[size_t(discB[i])])).Rotated(spin, -angle);
            const gp_Vec offset = SlidOffset(fromA, fromB, t);
            points.push_back(ToVec3f(centre.Translated(offset.Rotated(spin, heading)).XYZ()));
        }
    }
    return points;
}

// The discs of a turn about the line where the two section planes meet, in n equal steps, each
// node sliding from its place on disc A to its place on disc B (the latter turned back into A's
// plane): the discs change size, and move to and from that line and along it, as they turn, so
// that every one stands square to the turn. The last step, disc B itself, is left out. Where
// the line passes between the discs or through one (the turn would fold), the discs of
// LeggedDiscs instead; nothing, logged, when the planes are parallel or the line passes between
// the discs and no legs are found.
std::vector<Vec3f> SweptDiscs(int ringCut, double stepLength, int nodeIndex, const BendEnd& a,
                              const BendEnd& b, const std::vector<int>& discA,
                              const std::vector<int>& discB) {
    // 1. The turn: from the way out of pipe A onto the way into pipe B.
    const gp_Vec in = -a.direction, out = b.direction;
    gp_Vec axis = in.Crossed(out);
    if (!(axis.Magnitude() > 1e-9)) {
        LogBendConnector(nodeIndex, "no turning axis, the end discs are joined directly");
        return {};
    }
    axis.Normalize();
    const double angle = in.AngleWithRef(out, axis);
    // 2. The point of the planes' line nearest A's centre: along A's plane, square to the axis.
    const gp_Vec across = axis.Crossed(a.direction);
    const double reach = gp_Vec(a.centre, b.centre).Dot(b.direction) / across.Dot(b.direction);
    const gp_Pnt origin = a.centre.Translated(across * reach);
    const gp_Ax1 line(origin, gp_Dir(axis));
    // 3. That line must pass beside both discs, on the inside of the turn, or the turn would
    // fold (past a sharp turn whose first section stands much further from the node than the
    // second, it lies outside).
    // A line through a disc folds it too, on the inside of the turn. Either way the turn is
    // taken in straight legs and a turn of its own (LeggedDiscs) where that can be done.
    const gp_Vec toB(origin, b.centre), toA(origin, a.centre);
    const bool between = !(toA.Rotated(line, angle).Dot(toB - axis * toB.Dot(axis)) > 0.0);
    const bool through = (toA - axis * toA.Dot(axis)).Magnitude() <= a.radius ||
                         (toB - axis * toB.Dot(axis)).Magnitude() <= b.radius;
    if (between || through) {
        std::vector<Vec3f> legged = LeggedDiscs(ringCut, stepLength, a, b, discA, discB);
        if (!legged.empty()) {
            LogBendConnector(nodeIndex, "the turning line passes " +
                                            std::string(between ? "between" : "through") +
                                            " the end discs, which are joined in legs");
            return legged;
        }
    }
    if (between) {
        LogBendConnector(nodeIndex,
                         "the turning line passes between the end discs, which are joined "
                         "directly");
        return {};
    }
    const double step = std::min(kTwoPi / ringCut, kRightAngle);
    const int n = static_cast<int>(std::floor(angle / step)) + 1;
    // Each node of disc A, and its partner of disc B turned back into A's plane, about their
    // disc's centre (the last entry): a blend of the two keeps the discs round.
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    const auto at = [&](int id) { return gp_Vec(origin, ToPnt(nodes[size_t(id)])); };
    const gp_Vec centreA = at(discA.back()), centreB = at(discB.back()).Rotated(line, -angle);
    std::vector<Vec3f> points;
    points.reserve(discA.size() * size_t(n - 1));
    for (int k = 1; k < n; ++k) {
        const double t = double(k) / n;
        const gp_Vec centre = centreA * (1.0 - t) + centreB * t;
        for (size_t i = 0; i < discA.size(); ++i) {
            const gp_Vec fromA = at(discA[i]) - centreA;
            const gp_Vec fromB = at(discB[i]).Rotated(line, -angle) - centreB;
            const gp_Vec offset = SlidOffset(fromA, fromB, t);
            points.push_back(
                ToVec3f(origin.Translated((centre + offset).Rotated(line, angle * t)).XYZ()));
        }
    }
    return points;
}

// The discs of the turn from the first end section to the second: disc A turned in equal steps
// of at most one ring segment's angle about the axis through the centre of the arc that meets
// both sections square, found where two large circles about the section centres meet. The
// last step is left out when it would only repeat disc B (equal sizes). When the circles do not
// meet on the line where the section planes meet (the sections lie at different distances from
// it: an arc's rings stop further from the node than a straight line's), that centre lies off
// the line, the turned discs miss disc B's plane and cells come out inverted: the discs are then
// swept about that line (SweptDiscs). Nothing, logged, when no centre or axis can be found.
std::vector<Vec3f> TurnedDiscs(int ringCut, double stepLength, int nodeIndex, const BendEnd& a,
                               const BendEnd& b, bool sizesDiffer, const std::vector<int>& discA,
                               const std::vector<int>& discB) {
    const double largeRadius = 10.0 * ChannelNodeTable[nodeIndex].MaxSectionSize;
    const TopoDS_Edge circleA =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(a.centre, a.direction), largeRadius)).Edge();
    const TopoDS_Edge circleB =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(b.centre, b.direction), largeRadius)).Edge();
    BRepExtrema_DistShapeShape extrema(circleA, circleB);
    if (!extrema.IsDone() || extrema.NbSolution() == 0) {
        LogBendConnector(nodeIndex, "no turning centre, the end discs are joined directly");
        return {};
    }
    gp_XYZ sum;
    for (int i = 1; i <= extrema.NbSolution(); ++i) sum += extrema.PointOnShape1(i).XYZ();
    const gp_Pnt origin(sum / extrema.NbSolution());
    // The centre lies on both section planes only where the circles meet.
    const double offPlanes = std::max(std::fabs(gp_Vec(a.centre, origin).Dot(a.direction)),
                                      std::fabs(gp_Vec(b.centre, origin).Dot(b.direction)));
    if (offPlanes > kOnPlane * ChannelNodeTable[nodeIndex].MaxSectionSize)
        return SweptDiscs(ringCut, stepLength, nodeIndex, a, b, discA, discB);
    const gp_Vec va(origin, a.centre), vb(origin, b.centre);
    const gp_Vec axis = va.Crossed(vb);
    if (!(axis.Magnitude() > gp::Resolution() * va.Magnitude() * vb.Magnitude())) {
        LogBendConnector(nodeIndex, "no turning axis, the end discs are joined directly");
        return {};
    }
    const double cosine = va.Normalized().Dot(vb.Normalized());
    const double angle = std::acos(std::max(-1.0, std::min(1.0, cosine)));
    const double step = std::min(kTwoPi / ringCut, kRightAngle);
    const int n = static_cast<int>(std::floor(angle / step)) + 1;
    return RotatedDiscs(origin, axis, angle, n, sizesDiffer ? n : n - 1, discA);
}

// End `end` as its disc really stands: centred on the disc's centre node (a straight pipe's
// rings may stop further out than its trim point) and as wide as its outer ring (the node's
// largest section, wider than the line's own where the node's sizes differ).
BendEnd MeasuredEnd(const BendEnd& end, const std::vector<int>& disc, int ringCut) {
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    BendEnd measured = end;
    measured.centre = ToPnt(nodes[size_t(disc.back())]);
    for (int j = 0; j < ringCut; ++j)
        measured.radius =
            std::max(measured.radius, measured.centre.Distance(ToPnt(nodes[size_t(disc[j])])));
    return measured;
}

// Appends the cells of one way and checks them as the connector dispatch does (hexahedra not
// yet turned the right way out); true when they pass, else everything appended is taken back
// and `defect` says what failed.
bool TryBendCells(PipeMeshBuilder& builder, const std::vector<int>& discA,
                  const std::vector<int>& discB, const std::vector<Vec3f>& points,
                  trellis::SolidMeshDefect& defect) {
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const trellis::SolidCellCounts before = trellis::CellCountsOf(solid);
    connectors_internal::SolidCheckpoint checkpoint(solid, {});
    if (!builder.AppendBendCoreCells(discA, discB, points)) {
        defect = trellis::SolidMeshDefect();
        defect.kind = trellis::SolidMeshDefect::kNoCells;
        return false;
    }
    defect = trellis::CheckAppendedCells(solid, before, /*hexahedraTurned*/ true);
    if (!defect.Sound()) return false;
    checkpoint.Commit();
    return true;
}
}  // namespace

void PipeMeshBuilder::ReverseDiscRings(std::vector<int>& disc, int layers, int ringCut) {
    if (layers < 0 || ringCut < 1 || disc.size() < static_cast<size_t>(layers) * ringCut) return;
    for (int i = 0; i < layers; ++i) {
        int* ring = disc.data() + static_cast<size_t>(i) * ringCut;
        std::reverse(ring + 1, ring + ringCut);  // j takes (K - j) mod K
    }
}

bool PipeMeshBuilder::BuildBendConnectorMesh(int nodeIndex) {
    BendConnectorRefusal.clear();
    const auto refuse = [&](const std::string& why) {
        BendConnectorRefusal = why;
        LogBendConnector(nodeIndex, "left without cells: " + why);
        return false;
    };
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) return refuse("no such node");
    if (!channelmesh_internal::HasRingVectors(SolidMeshUnderConstruction))
        return refuse("no solid mesh to build in");
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const size_t N = static_cast<size_t>(LayerCount) * RingCutNumber + 1;
    std::vector<int> discA, discB;
    BendEnd ends[2];
    int first = 0;
    bool sizesDiffer = false;
    double stepLength = 0.0;
    try {
        // 1. The two ends, read and checked before any disc is made.
        if (node.JoinedEnds.size() != 2)
            throw Refusal{std::to_string(node.JoinedEnds.size()) + " ends, 2 expected"};
        if (!(node.MaxSectionSize > 0.0)) throw Refusal{"its size is not positive"};
        ends[0] = ReadBendEnd(node.JoinedEnds[0]);
        ends[1] = ReadBendEnd(node.JoinedEnds[1]);
        // 2. The larger section first; a tie keeps the node's order.
        first = ends[1].radius > ends[0].radius ? 1 : 0;
        BendEnd &a = ends[first], &b = ends[1 - first];
        // 3. Both end discs turning the same way when followed from the first pipe to the
        // second: a pipe's rings run counter-clockwise about its own start-to-end direction.
        discA = CopyEndDisc(a, N);
        discB = CopyEndDisc(b, N);
        CheckEndHasRoom(a, discA);
        CheckEndHasRoom(b, discB);
        if (a.side == 0) ReverseDiscRings(discA, LayerCount, RingCutNumber);
        if (b.side == 1) ReverseDiscRings(discB, LayerCount, RingCutNumber);
        sizesDiffer = a.radius != b.radius;
        stepLength = SizeRatio * std::min(a.radius, b.radius);
    } catch (const Refusal& refusal) {
        return refuse(refusal.why);
    } catch (const Standard_Failure& failure) {
        return refuse(std::string("geometry error ") + failure.GetMessageString());
    }
    const BendEnd &a = ends[first], &b = ends[1 - first];
    // 4. The ways of a turn, each tried until one gives cells that pass the check: first the
    // turn of the sections as read, then, about the discs as they really stand, a turn in legs
    // and a turn again, last the end discs joined directly (all a straight joint gets).
    const BendEnd measured[2] = {MeasuredEnd(a, discA, RingCutNumber),
                                 MeasuredEnd(b, discB, RingCutNumber)};
    std::vector<std::function<std::vector<Vec3f>()>> ways;
    if (!node.StraightJoint) {
        ways.push_back([&] {
            return TurnedDiscs(RingCutNumber, stepLength, nodeIndex, a, b, sizesDiffer, discA,
                               discB);
        });
        ways.push_back([&] {
            return LeggedDiscs(RingCutNumber, stepLength, measured[0], measured[1], discA, discB);
        });
        ways.push_back([&] {
            return TurnedDiscs(RingCutNumber, stepLength, nodeIndex, measured[0], measured[1],
                               sizesDiffer, discA, discB);
        });
    }
    ways.push_back([] { return std::vector<Vec3f>(); });
    std::string firstDefect;
    std::vector<std::vector<Vec3f>> tried;
    for (const auto& way : ways) {
        std::vector<Vec3f> points;
        try {
            points = way();
        } catch (const Standard_Failure&) {
            continue;  // a way whose geometry cannot be made is passed over
        }
        if (std::find(tried.begin(), tried.end(), points) != tried.end()) continue;
        tried.push_back(points);
        trellis::SolidMeshDefect defect;
        if (TryBendCells(*this, discA, discB, points, defect)) return true;
        if (firstDefect.empty()) firstDefect = trellis::DescribeSolidMeshDefect(defect);
    }
    // 5. No way gives sound cells: the turn is too tight for the pipes' sections.
    char text[240];
    std::snprintf(text, sizeof text,
                  "no turn from line %d to line %d (%.3g degrees, end sections %.4g mm apart, "
                  "radius %.4g mm) gives sound cells: ",
                  a.line, b.line, (-a.direction).Angle(b.direction) * 180.0 / M_PI,
                  measured[0].centre.Distance(measured[1].centre),
                  std::max(measured[0].radius, measured[1].radius));
    return refuse(text + firstDefect);
}
