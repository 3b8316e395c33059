#include "ChannelNetwork.h"

#include <BRepAdaptor_Curve.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"

namespace molvex_channels {

namespace {

// Ends nearer than this meet at one node, as in the channel graph.
constexpr double kNodeTolerance = 1e-5;
// A two-end node turning by less is a straight joint, which gets no connector.
constexpr double kStraightDegrees = 2.0;

Point Sub(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point Add(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point Scale(const Point& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Point& a) { return std::sqrt(Dot(a, a)); }
Point Unit(const Point& a) {
    const double l = Length(a);
    return l > 0 ? Scale(a, 1.0 / l) : Point();
}
Point FromVec(const Vec3f& v) { return {v.x, v.y, v.z}; }
Point FromGp(const gp_XYZ& v) { return {v.X(), v.Y(), v.Z()}; }

// Six times the signed volume of the tetrahedron a b c d.
double Volume6(const Point& a, const Point& b, const Point& c, const Point& d) {
    const Point u = Sub(b, a), v = Sub(c, a), w = Sub(d, a);
    return u.x * (v.y * w.z - v.z * w.y) - u.y * (v.x * w.z - v.z * w.x) +
           u.z * (v.x * w.y - v.y * w.x);
}

// The least turn radius of a corner on any road, as a multiple of its larger section radius:
// a line short for the usual corners gets them tightened down to this.
constexpr double kTightestCornerFactor = 1.06;

// One line end: where it lies, the unit direction into its line and its section radius.
struct LineEnd {
    Point position, inward;
    double radius = 0;
    double lineLength = 0;  ///< the length of its line along the curve
    int line = -1;
};

// The ends of line `i`: start then end, the directions taken from its curve.
void LineEnds(int i, LineEnd ends[2]) {
    const VolumeLines& line = VolumeLineTable[i];
    ends[0].position = FromVec(line.StartPoint);
    ends[1].position = FromVec(line.EndPoint);
    for (int side = 0; side < 2; ++side)
        ends[side].radius =
            std::max(line.SectionSize[side], line.ProfileType == 0 ? 0.0 : line.SectionSize2[side]);
    Point start = Sub(ends[1].position, ends[0].position), end = Scale(start, -1.0);
    if (line.LineType != 0 && i + 1 <= VolumeLineEdgeMap.Extent()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)));
        start = FromGp(curve.DN(curve.FirstParameter(), 1).XYZ());
        end = Scale(FromGp(curve.DN(curve.LastParameter(), 1).XYZ()), -1.0);
    }
    ends[0].inward = Unit(start);
    ends[1].inward = Unit(end);
}

// The length of line `i` along its curve; -1 when it cannot be measured.
double LineLength(int i) {
    const VolumeLines& line = VolumeLineTable[i];
    if (line.LineType == 0 || i + 1 > VolumeLineEdgeMap.Extent())
        return Length(Sub(FromVec(line.EndPoint), FromVec(line.StartPoint)));
    try {
        return GCPnts_AbscissaPoint::Length(
            BRepAdaptor_Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1))));
    } catch (const Standard_Failure&) {
        return -1;
    }
}

// The volume of line `i`'s pipe with a round section: a frustum along its curve; -1 for a
// section that is not round.
double LinePipeVolume(int i) {
    const VolumeLines& line = VolumeLineTable[i];
    const int profile = line.ProfileType;
    if (profile != 0 && profile != 1 && profile != 2 && profile != 6) return -1;
    const double length = LineLength(i);
    if (length < 0) return -1;
    const double a = line.SectionSize[0], b = line.SectionSize[1];
    return M_PI * length * (a * a + a * b + b * b) / 3.0;
}

// The index of the node at `p`, appended when there is none.
int NodeAt(std::vector<NetworkNode>& nodes, const Point& p) {
    for (size_t k = 0; k < nodes.size(); ++k)
        if (Length(Sub(nodes[k].position, p)) <= kNodeTolerance) return static_cast<int>(k);
    nodes.push_back(NetworkNode{p, 0, false, false, {}, {}});
    return static_cast<int>(nodes.size()) - 1;
}

// Union-find root with path halving.
int Root(std::vector<int>& parent, int k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
}

// Classifies a node from the ends that meet there and places its probes.
void Classify(NetworkNode& node, const std::vector<LineEnd>& ends) {
    node.endCount = static_cast<int>(ends.size());
    for (const LineEnd& end : ends)
        node.arms.push_back({end.inward, end.radius, end.lineLength, end.line});
    if (ends.size() >= 3) {
        node.connector = true;
        node.probes = {node.position};
        return;
    }
    if (ends.size() != 2) return;
    const double cosine = std::clamp(Dot(ends[0].inward, ends[1].inward), -1.0, 1.0);
    const double turn = 180.0 - std::acos(cosine) * 180.0 / M_PI;
    if (!(turn > kStraightDegrees)) return;
    node.bend = node.connector = true;
    // The elbow runs inside the corner, between the node and the centre of the turn; how far
    // in depends on the set-back, so three depths up to the section radius are tried, and
    // where the elbow's middle passes for the set-back factors of the roads (1.1 to 2 times
    // the larger radius as the turn's radius): far from the node at a wide turn.
    const Point inside = Unit(Add(ends[0].inward, ends[1].inward));
    const double r = std::min(ends[0].radius, ends[1].radius);
    for (double depth : {0.0, 0.5, 1.0})
        node.probes.push_back(Add(node.position, Scale(inside, depth * r)));
    const double halfOpening = std::acos(cosine) / 2;
    const double centreline =
        std::max(ends[0].radius, ends[1].radius) * (1 / std::max(std::sin(halfOpening), 1e-3) - 1);
    for (double factor : {1.1, 1.5, 2.0})
        node.probes.push_back(Add(node.position, Scale(inside, factor * centreline)));
}

// The volume a bend's elbow takes from its two pipes' frustums: each pipe stops where the
// elbow starts, and the elbow turns about a centre at the set-back factor times the larger
// radius. The least factor of the roads (1.1) rounds least, so the reference keeps the most
// volume any road may build; 0 for a node that is no bend.
double ElbowVolumeChange(const NetworkNode& node, const std::vector<LineEnd>& ends) {
    if (!node.bend || ends.size() != 2) return 0;
    constexpr double kLeastSetbackFactor = 1.1;
    const double cosine = std::clamp(Dot(ends[0].inward, ends[1].inward), -1.0, 1.0);
    const double turn = M_PI - std::acos(cosine);
    const double larger = std::max(ends[0].radius, ends[1].radius);
    const double turnRadius = kLeastSetbackFactor * larger;
    const double setback = turnRadius * std::tan(turn / 2);
    double change = M_PI * larger * larger * turnRadius * turn;
    for (const LineEnd& end : ends)
        change -= M_PI * end.radius * end.radius * std::min(setback, end.lineLength);
    return change;
}

}  // namespace

ChannelNetwork DescribeNetwork() {
    ChannelNetwork network;
    const int lineCount = VolumeLineTable.GetSize();
    std::vector<std::vector<LineEnd>> nodeEnds;
    std::vector<int> parent(static_cast<size_t>(lineCount));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<int> firstLineAt;
    for (int i = 0; i < lineCount; ++i) {
        network.lineMiddles.push_back(FromVec(VolumeLineTable[i].MiddlePoint));
        LineEnd ends[2];
        LineEnds(i, ends);
        for (LineEnd& end : ends) end.lineLength = LineLength(i), end.line = i;
        const double volume = LinePipeVolume(i);
        if (volume < 0 || network.pipeVolume < 0)
            network.pipeVolume = -1;
        else
            network.pipeVolume += volume;
        network.lineNodes.push_back({-1, -1});
        for (int side = 0; side < 2; ++side) {
            const LineEnd& end = ends[side];
            const size_t k = static_cast<size_t>(NodeAt(network.nodes, end.position));
            network.lineNodes.back()[size_t(side)] = int(k);
            if (k == nodeEnds.size()) {
                nodeEnds.emplace_back();
                firstLineAt.push_back(i);
            }
            nodeEnds[k].push_back(end);
            parent[static_cast<size_t>(Root(parent, i))] = Root(parent, firstLineAt[k]);
        }
    }
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        Classify(network.nodes[k], nodeEnds[k]);
        if (network.pipeVolume > 0)
            network.pipeVolume += ElbowVolumeChange(network.nodes[k], nodeEnds[k]);
        network.junctions += network.nodes[k].endCount >= 3 ? 1 : 0;
        network.bends += network.nodes[k].bend ? 1 : 0;
    }
    for (int i = 0; i < lineCount; ++i) network.routes += Root(parent, i) == i ? 1 : 0;
    network.pipeVolume = std::max(network.pipeVolume, 0.0);
    return network;
}

namespace {

// Calls `take` with the four corners of every tetrahedron that the cells of `solid` split into,
// and their node indices.
template <class Take>
void ForEachTetrahedron(const CSolidDataNew& solid, Take take) {
    const std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    // Corner quadruples that split each kind of cell into tetrahedra.
    static const int kTetra[][4] = {{0, 1, 2, 3}};
    static const int kPyramid[][4] = {{0, 1, 2, 4}, {0, 2, 3, 4}};
    static const int kPrism[][4] = {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}};
    static const int kHexa[][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                   {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
    const auto add = [&](const auto& cells, const auto& split) {
        for (const auto& cell : cells) {
            const int* index = cell.GetNodeIndices();
            for (const auto& quad : split) {
                Point corner[4];
                int corners[4];
                for (int k = 0; k < 4; ++k) {
                    corners[k] = index[quad[k]];
                    corner[k] = FromVec(nodes[size_t(corners[k])]);
                }
                take(corner, corners);
            }
        }
    };
    if (solid.m_TetrahedralDataVector) add(*solid.m_TetrahedralDataVector, kTetra);
    if (solid.m_PyramidDataVector) add(*solid.m_PyramidDataVector, kPyramid);
    if (solid.m_PrismDataVector) add(*solid.m_PrismDataVector, kPrism);
    if (solid.m_HexahedralDataVector) add(*solid.m_HexahedralDataVector, kHexa);
}

// The reach of a node's ball: 2.5 times its largest radius, at most half its shortest line.
double BallRadius(const NetworkNode& node) {
    double largest = 0, shortest = std::numeric_limits<double>::max();
    for (const NetworkNode::Arm& arm : node.arms) {
        largest = std::max(largest, arm.radius);
        if (arm.length > 0) shortest = std::min(shortest, arm.length);
    }
    return std::min(2.5 * largest, 0.5 * shortest);
}

// The volume of the node's pipes inside its ball of radius `reach`, sampled on a grid.
double PipeVolumeInBall(const NetworkNode& node, double reach) {
    constexpr int kSteps = 24;
    double largest = 0;
    for (const NetworkNode::Arm& arm : node.arms) largest = std::max(largest, arm.radius);
    const double step = 2 * reach / kSteps;
    int inside = 0;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
            for (int k = 0; k < kSteps; ++k) {
                const Point p{-reach + (i + 0.5) * step, -reach + (j + 0.5) * step,
                              -reach + (k + 0.5) * step};
                const double distance = Length(p);
                if (distance > reach) continue;
                bool in = distance <= largest;
                for (size_t a = 0; !in && a < node.arms.size(); ++a) {
                    const NetworkNode::Arm& arm = node.arms[a];
                    const double along = Dot(p, arm.direction);
                    in = along >= 0 && along <= arm.length &&
                         Length(Sub(p, Scale(arm.direction, along))) <= arm.radius;
                }
                inside += in ? 1 : 0;
            }
    return inside * step * step * step;
}

}  // namespace

int NodeWherePiecesPart(const CSolidDataNew& solid, const ChannelNetwork& network) {
    if (!solid.m_VertexDataVector) return -1;
    std::vector<int> root(solid.m_VertexDataVector->size());
    std::iota(root.begin(), root.end(), 0);
    ForEachTetrahedron(solid, [&](const Point*, const int* corners) {
        for (int k = 1; k < 4; ++k) root[size_t(Root(root, corners[k]))] = Root(root, corners[0]);
    });
    std::vector<std::vector<int>> pieces(network.nodes.size());
    ForEachTetrahedron(solid, [&](const Point* c, const int* corners) {
        const Point centre = Scale(Add(Add(c[0], c[1]), Add(c[2], c[3])), 0.25);
        for (size_t k = 0; k < network.nodes.size(); ++k) {
            const NetworkNode& node = network.nodes[k];
            if (node.endCount < 2 || Length(Sub(centre, node.position)) > BallRadius(node))
                continue;
            const int piece = Root(root, corners[0]);
            if (std::find(pieces[k].begin(), pieces[k].end(), piece) == pieces[k].end())
                pieces[k].push_back(piece);
        }
    });
    for (size_t k = 0; k < pieces.size(); ++k)
        if (pieces[k].size() >= 2) return int(k);
    return -1;
}

CellCover::CellCover(const CSolidDataNew& solid) {
    ForEachTetrahedron(solid, [this](const Point* corner, const int*) {
        Tetrahedron t;
        std::copy(corner, corner + 4, t.corner);
        t.low = t.high = t.corner[0];
        for (const Point& c : t.corner) {
            t.low = {std::min(t.low.x, c.x), std::min(t.low.y, c.y), std::min(t.low.z, c.z)};
            t.high = {std::max(t.high.x, c.x), std::max(t.high.y, c.y), std::max(t.high.z, c.z)};
        }
        m_tetrahedra.push_back(t);
    });
}

NodeVolume NodeFurthestOffItsPipes(const CSolidDataNew& solid, const ChannelNetwork& network,
                                   bool excess, double pipeFactor) {
    struct Ball {
        int node;
        double reach, mesh = 0;
    };
    std::vector<Ball> balls;
    for (size_t k = 0; k < network.nodes.size(); ++k)
        if (network.nodes[k].endCount >= 2) balls.push_back({int(k), BallRadius(network.nodes[k])});
    if (balls.empty() || !solid.m_VertexDataVector) return {};
    ForEachTetrahedron(solid, [&](const Point* c, const int*) {
        const Point centre = Scale(Add(Add(c[0], c[1]), Add(c[2], c[3])), 0.25);
        const double volume = std::fabs(Volume6(c[0], c[1], c[2], c[3])) / 6;
        for (Ball& ball : balls)
            if (Length(Sub(centre, network.nodes[size_t(ball.node)].position)) <= ball.reach)
                ball.mesh += volume;
    });
    NodeVolume furthest;
    for (const Ball& ball : balls) {
        const double pipes =
            pipeFactor * PipeVolumeInBall(network.nodes[size_t(ball.node)], ball.reach);
        const double off = (ball.mesh - pipes) * (excess ? 1 : -1);
        if (furthest.node < 0 || off > (furthest.mesh - furthest.pipes) * (excess ? 1 : -1))
            furthest = {ball.node, ball.mesh, pipes};
    }
    return furthest;
}

bool CellCover::Covers(const Point& p) const {
    for (const Tetrahedron& t : m_tetrahedra) {
        if (p.x < t.low.x || p.y < t.low.y || p.z < t.low.z || p.x > t.high.x || p.y > t.high.y ||
            p.z > t.high.z)
            continue;
        const Point* c = t.corner;
        const double whole = Volume6(c[0], c[1], c[2], c[3]);
        if (whole == 0) continue;
        // Barycentric test: p replaces each corner in turn; inside when no part changes sign.
        const double sign = whole > 0 ? 1.0 : -1.0, slack = -1e-9 * std::fabs(whole);
        if (sign * Volume6(p, c[1], c[2], c[3]) >= slack &&
            sign * Volume6(c[0], p, c[2], c[3]) >= slack &&
            sign * Volume6(c[0], c[1], p, c[3]) >= slack &&
            sign * Volume6(c[0], c[1], c[2], p) >= slack)
            return true;
    }
    return false;
}

namespace {

// Why line `line` can have no cells at its middle: the corner at one of its nodes reaches past
// the middle even when turned on the tightest radius (the line's cells are then the corner's);
// empty when neither does.
std::string MiddleTakenByCorner(const ChannelNetwork& network, int line) {
    for (int k : network.lineNodes[size_t(line)]) {
        const NetworkNode& node = network.nodes[size_t(k)];
        if (!node.connector) continue;
        const auto mine = std::find_if(node.arms.begin(), node.arms.end(),
                                       [line](const auto& arm) { return arm.line == line; });
        if (mine == node.arms.end()) continue;
        // The arm it leaves at the least angle, and the corner's set-back from it.
        double angle = M_PI, size = mine->radius;
        int nearest = -1;
        for (const NetworkNode::Arm& arm : node.arms) {
            if (&arm == &*mine) continue;
            const double a = std::acos(std::clamp(Dot(arm.direction, mine->direction), -1.0, 1.0));
            if (a < angle) angle = a, size = std::max(mine->radius, arm.radius), nearest = arm.line;
        }
        if (nearest < 0 || angle <= 0) continue;
        const double setback = kTightestCornerFactor * size / std::tan(angle / 2);
        if (!(setback >= mine->length / 2)) continue;
        char text[200];
        std::snprintf(text, sizeof text,
                      ": the %s at node %d %s, where it leaves line %d at %.3g degrees, takes at "
                      "least %.4g of its %.4g mm",
                      node.bend ? "elbow" : "junction", k, Describe(node.position).c_str(), nearest,
                      angle * 180 / M_PI, setback, mine->length);
        return text;
    }
    return {};
}

}  // namespace

Coverage CheckCoverage(const CSolidDataNew& solid, const ChannelNetwork& network,
                       bool probeConnectors, const std::function<ConnectorWord(size_t)>& word) {
    const CellCover cover(solid);
    Coverage coverage;
    for (size_t i = 0; i < network.lineMiddles.size(); ++i) {
        if (cover.Covers(network.lineMiddles[i]))
            ++coverage.linesMeshed;
        else
            coverage.gaps.push_back("line " + std::to_string(i) + " has no cells at its middle " +
                                    Describe(network.lineMiddles[i]) +
                                    MiddleTakenByCorner(network, int(i)));
    }
    for (size_t k = 0; probeConnectors && k < network.nodes.size(); ++k) {
        const NetworkNode& node = network.nodes[k];
        if (!node.connector) continue;
        ++coverage.connectors;
        const ConnectorWord said = word ? word(k) : ConnectorWord();
        bool covered = said.joined;
        for (const Point& p : node.probes) covered = covered || cover.Covers(p);
        if (covered) {
            ++coverage.connectorsMeshed;
            continue;
        }
        coverage.gaps.push_back("connector node " + std::to_string(k) + " at " +
                                Describe(node.position) + " has no cells" +
                                (said.why.empty() ? "" : ": " + said.why));
    }
    return coverage;
}

std::string Describe(const Point& p) {
    // The rounding noise of cos and sin about 0 (1e-14 mm) reads as 0.
    const auto shown = [](double c) { return std::fabs(c) < 1e-9 ? 0.0 : c; };
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", shown(p.x), shown(p.y), shown(p.z));
    return text;
}

}  // namespace molvex_channels
