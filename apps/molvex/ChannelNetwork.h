// The channel network as `molvex channels` reports it: the nodes where the ends of the volume
// lines it read meet, and, once the channels are meshed, whether each line and each connector
// node got cells. The solid-pipe request keeps its own graph to itself and empties it before
// it returns, so the command reads the same lines again.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

class CSolidDataNew;

namespace molvex_channels {

struct Point {
    double x = 0, y = 0, z = 0;
};

/// One node: line ends that meet within the channel graph's tolerance.
struct NetworkNode {
    Point position;
    int endCount = 0;
    bool bend = false;       ///< two ends turning by more than 2 degrees
    bool connector = false;  ///< a junction of three or more ends, or a bend
    /// Points that lie inside the node's connector: the node itself for a junction; for a
    /// bend, points from the corner towards the inside of the turn, where the elbow passes.
    std::vector<Point> probes;
    /// The lines leaving the node: unit direction into the line, section radius, line length.
    struct Arm {
        Point direction;
        double radius = 0, length = 0;
        int line = -1;  ///< its index in the line table
    };
    std::vector<Arm> arms;
};

struct ChannelNetwork {
    std::vector<NetworkNode> nodes;  ///< in the order the lines' ends first reach them
    int junctions = 0;               ///< nodes of three or more ends
    int bends = 0;
    int routes = 0;                             ///< groups of lines joined through nodes
    std::vector<Point> lineMiddles;             ///< the middle of each line's curve, in table order
    std::vector<std::array<int, 2>> lineNodes;  ///< the nodes at each line's start and end
    /// The pipes' volume with round sections (mm3): each line a cone frustum of its curve's
    /// length between its end radii, overlaps at the nodes counted twice, and each bend
    /// rounded as an elbow of 1.1 times its larger radius would round it (the pipes stop
    /// where the elbow starts); 0 when a line's section is not round.
    double pipeVolume = 0;
};

/// The network of VolumeLineTable and its edge map (millimetres).
ChannelNetwork DescribeNetwork();

/// Whether points lie inside the cells of a volume mesh.
class CellCover {
public:
    explicit CellCover(const CSolidDataNew& solid);
    /// True when `p` lies in a cell (on its boundary counts), each cell taken as the
    /// tetrahedra of its corners.
    bool Covers(const Point& p) const;

private:
    struct Tetrahedron {
        Point corner[4];
        Point low, high;  ///< bounding box
    };
    std::vector<Tetrahedron> m_tetrahedra;
};

/// What of a network got cells in a volume mesh of its channels: a line when its middle lies in
/// a cell, a connector node when one of its probes does. A line without cells at its middle is
/// named with the node whose corner takes that middle even at the tightest turn any road makes
/// (1.06 times the size), when there is one: the line then has no room for cells there.
struct Coverage {
    int linesMeshed = 0;
    int connectors = 0;
    int connectorsMeshed = 0;
    /// One text per line or connector node without cells, naming it and where it is.
    std::vector<std::string> gaps;
};
/// What a road's connector stage says of one connector node.
struct ConnectorWord {
    /// Joined by the stage: counted as meshed whatever its probes find (a connector that cuts
    /// inside them, as a hairpin's legs do); the whole-mesh check then stands for it.
    bool joined = false;
    std::string why;  ///< why it has no cells; empty when the stage cannot tell
};
/// Without `probeConnectors` the connector nodes are left to the caller (a road that reports
/// its own). `word`, when given, is the connector stage's word on connector node k: a reason
/// is appended to its gap after ": ".
Coverage CheckCoverage(const CSolidDataNew& solid, const ChannelNetwork& network,
                       bool probeConnectors = true,
                       const std::function<ConnectorWord(size_t)>& word = {});

/// A node's share of a volume fault: the mesh's volume and the pipes' in a ball about the node
/// (2.5 times its largest section radius, at most half its shortest line).
struct NodeVolume {
    int node = -1;  ///< -1: no node of two or more ends
    double mesh = 0, pipes = 0;
};
/// The node where the mesh holds the most volume beyond its pipes (`excess`) or lacks the most:
/// the mesh's cells counted by their centroids, the pipes as the union of the node's arms taken
/// as straight cylinders and a ball of its largest radius, sampled on a grid, times
/// `pipeFactor` (a ring's share of its circle).
NodeVolume NodeFurthestOffItsPipes(const CSolidDataNew& solid, const ChannelNetwork& network,
                                   bool excess, double pipeFactor);

/// The first node of two or more ends about which (in the ball of NodeFurthestOffItsPipes) lie
/// cells of two separate pieces of `solid`: where a route parts; -1 when there is none.
int NodeWherePiecesPart(const CSolidDataNew& solid, const ChannelNetwork& network);

/// "(x, y, z)" for messages, a coordinate within 1e-9 mm of 0 as 0.
std::string Describe(const Point& p);

}  // namespace molvex_channels
