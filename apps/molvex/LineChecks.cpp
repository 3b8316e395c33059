#include "LineChecks.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/CurveFolding.h"
#include "network/internal/PipeSurfaces.h"

namespace molvex_channels {

namespace {

// Ends closer than this are one node, as the reader matches them.
constexpr double kSameEnd = 1e-5;

// "line K (curve entry K + 1): "
std::string LineName(int line) {
    return "line " + std::to_string(line) + " (curve entry " + std::to_string(line + 1) + "): ";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The gap between `x` and the next value single precision holds; infinite past its range.
double SingleStep(double x) {
    const float f = static_cast<float>(std::fabs(x));
    return std::isfinite(f) ? std::nextafter(f, FLT_MAX) - f : HUGE_VAL;
}

// The smallest section dimension the line's profile uses, over both ends.
double SmallestSection(const VolumeLines& line) {
    // Rectangles, trapezoids and ellipses use a second dimension; trapezoids a third.
    const bool second = line.ProfileType >= 3 && line.ProfileType <= 5;
    const bool third = line.ProfileType == 4;
    double smallest = HUGE_VAL;
    for (int end = 0; end < 2; ++end) {
        smallest = std::min(smallest, line.SectionSize[end]);
        if (second) smallest = std::min(smallest, line.SectionSize2[end]);
        if (third) smallest = std::min(smallest, line.SectionSize3[end]);
    }
    return smallest;
}

// The curve's length; -1 when it cannot be measured.
double LengthOf(int line) {
    if (line >= VolumeLineEdgeMap.Extent()) return -1.0;
    try {
        BRepAdaptor_Curve curve(TopoDS::Edge(VolumeLineEdgeMap(line + 1)));
        return GCPnts_AbscissaPoint::Length(curve);
    } catch (const Standard_Failure&) {
        return -1.0;
    }
}

// The most steps along a curve the turn is sampled at: a cusp, where the direction reverses,
// shows between any two samples on either side of it.
constexpr int kMostTurnSamples = 100000;

// The largest turn (radians) of a curved line's direction between neighbouring circles of its
// pipe body, over the two spacings such a pipe is lofted with: DivideNum steps of the parameter
// and about half the larger section. 0 for a straight line or a curve that cannot be
// evaluated. A loft through circles whose planes turn by more than a right angle folds or
// flattens the pipe, and the kernel's loft can crash the process on it.
double LargestTurnBetweenCircles(int index, double length) {
    const VolumeLines& line = VolumeLineTable[index];
    if (line.LineType == 0 || index >= VolumeLineEdgeMap.Extent()) return 0.0;
    try {
        const TopoDS_Edge& edge = TopoDS::Edge(VolumeLineEdgeMap(index + 1));
        if (BRep_Tool::Degenerated(edge)) return 0.0;
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull()) return 0.0;
        const double largest = std::max(line.SectionSize[0], line.SectionSize[1]);
        const bool fewCircles = length / (0.5 * largest) < kMostTurnSamples;
        const int steps[2] = {std::min(std::max(line.DivideNum, 1), kMostTurnSamples),
                              fewCircles
                                  ? network_internal::CurvedWallCircleCount(length, largest) - 1
                                  : kMostTurnSamples};
        double turn = 0.0;
        for (const int n : steps) {
            gp_Vec previous;
            for (int k = 0; k <= n; ++k) {
                gp_Pnt p;
                gp_Vec v;
                curve->D1(first + (last - first) * k / n, p, v);
                if (v.Magnitude() <= gp::Resolution()) continue;  // a cusp: its neighbours turn
                if (previous.Magnitude() > 0.0) turn = std::max(turn, v.Angle(previous));
                previous = v;
            }
        }
        return turn;
    } catch (const Standard_Failure&) {
        return 0.0;
    }
}

// The problem of one line by itself; empty when none.
std::string LineProblem(int index, bool loftedBodies) {
    const VolumeLines& line = VolumeLineTable[index];
    const Vec3f* points[3] = {&line.StartPoint, &line.EndPoint, &line.MiddlePoint};
    double farthest = 0.0;
    int axis = 0;
    for (const Vec3f* p : points)
        for (int k = 0; k < 3; ++k) {
            const double c = k == 0 ? p->x : k == 1 ? p->y : p->z;
            if (std::fabs(c) > std::fabs(farthest)) farthest = c, axis = k;
        }
    const std::string where = std::string(1, "xyz"[axis]) + " = " + Number(farthest) + " mm";
    if (!(std::fabs(farthest) <= kFarthestCoordinate))
        return LineName(index) + "it reaches " + where + ", beyond the " +
               Number(kFarthestCoordinate) +
               " mm from the origin within which the geometry keeps its tolerance";
    const double section = SmallestSection(line);
    if (!(section >= kSmallestLineSize))
        return LineName(index) + "a section dimension (radius) of " + Number(section) +
               " mm, below the smallest a pipe can be built with, " + Number(kSmallestLineSize) +
               " mm";
    const double length = LengthOf(index);
    if (!(length >= kSmallestLineSize))
        return LineName(index) + "a length of " + Number(std::max(length, 0.0)) +
               " mm (its ends coincide), below the shortest a pipe can be built along, " +
               Number(kSmallestLineSize) + " mm";
    if (line.LineType != 0 && index < VolumeLineEdgeMap.Extent()) {
        bool folds = false;
        try {
            folds = network_internal::CurveFoldsIntoItself(
                TopoDS::Edge(VolumeLineEdgeMap(index + 1)), line.SectionSize[1]);
        } catch (const Standard_Failure&) {
            // A curve that cannot be measured is left to the turn rule and the kernel.
        }
        // The channel road's words for the same rule.
        if (folds) return "line " + std::to_string(index) + " bends tighter than its section";
    }
    const double turn = loftedBodies ? LargestTurnBetweenCircles(index, length) : 0.0;
    if (turn > kSharpestTurn)
        return LineName(index) + "its direction turns by " + Number(turn * 180.0 / M_PI) +
               " degrees between neighbouring circles of its pipe (divided " +
               std::to_string(line.DivideNum) +
               " times): a pipe is lofted through turns of at most " +
               Number(kSharpestTurn * 180.0 / M_PI) + " degrees; divide the line more finely";
    const double step = SingleStep(farthest);
    if (step > section / 100.0)
        return LineName(index) + "it reaches " + where +
               ", where single precision (the mesh's coordinates) resolves only " + Number(step) +
               " mm, against a section of " + Number(section) + " mm";
    return {};
}

// A line end rounded to the node tolerance.
using PointKey = std::tuple<long long, long long, long long>;
PointKey KeyOf(const Vec3f& p) {
    return std::make_tuple(std::llround(p.x / kSameEnd), std::llround(p.y / kSameEnd),
                           std::llround(p.z / kSameEnd));
}

// The first node where more than kMostLinesAtANode line ends meet; empty when none.
std::string CrowdedNode() {
    std::vector<std::pair<PointKey, int>> ends;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        ends.emplace_back(KeyOf(VolumeLineTable[i].StartPoint), i);
        ends.emplace_back(KeyOf(VolumeLineTable[i].EndPoint), i);
    }
    std::sort(ends.begin(), ends.end());
    for (size_t first = 0, next = 0; first < ends.size(); first = next) {
        for (next = first; next < ends.size() && ends[next].first == ends[first].first;) ++next;
        if (next - first <= static_cast<size_t>(kMostLinesAtANode)) continue;
        const Vec3f& at = VolumeLineTable[ends[first].second].StartPoint;
        const Vec3f& p =
            KeyOf(at) == ends[first].first ? at : VolumeLineTable[ends[first].second].EndPoint;
        return "the node at (" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) +
               ") joins " + std::to_string(next - first) + " line ends (lines " +
               std::to_string(ends[first].second) + ", " + std::to_string(ends[first + 1].second) +
               ", ...): a junction is built for at most " + std::to_string(kMostLinesAtANode);
    }
    return {};
}

// The ends of a straight line, the smaller first, rounded to the node tolerance.
using EndKey = std::tuple<long long, long long, long long, long long, long long, long long>;
EndKey KeyOf(const VolumeLines& line) {
    auto round = [](double c) { return std::llround(c / kSameEnd); };
    auto a = std::make_tuple(round(line.StartPoint.x), round(line.StartPoint.y),
                             round(line.StartPoint.z));
    auto b =
        std::make_tuple(round(line.EndPoint.x), round(line.EndPoint.y), round(line.EndPoint.z));
    if (b < a) std::swap(a, b);
    return std::tuple_cat(a, b);
}

}  // namespace

std::string VolumeLineProblem(bool loftedBodies) {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        std::string problem = LineProblem(i, loftedBodies);
        if (!problem.empty()) return problem;
    }
    std::string crowded = CrowdedNode();
    if (!crowded.empty()) return crowded;
    // Straight lines on each other give the kernel a junction without directions. Sorted by
    // their ends, such lines are neighbours.
    std::vector<std::pair<EndKey, int>> straight;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
        if (VolumeLineTable[i].LineType == 0) straight.emplace_back(KeyOf(VolumeLineTable[i]), i);
    std::sort(straight.begin(), straight.end());
    for (size_t k = 1; k < straight.size(); ++k)
        if (straight[k].first == straight[k - 1].first)
            return LineName(straight[k].second) + "it lies on line " +
                   std::to_string(straight[k - 1].second) +
                   " (the same two ends): one of them is repeated";
    return {};
}

}  // namespace molvex_channels
