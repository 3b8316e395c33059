// The curves of a second-variant junction connector: every line end at the node gets a stub
// of the node's radius and densely sampled circles (connectors/JunctionSections.cpp), the
// stubs are cut against each other into section curves, and these become one network of
// welded, refitted edges with closing arcs where the pipes leave an opening
// (connectors/JunctionSectionNetwork.cpp). Millimetres. Everything here lives for one
// connector build.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <memory>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionStubs.h"
#include "mfc/Array.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace connectors_internal {

/// Samples of the coarse circle lists (near and far) and of the dense near-circle list.
constexpr int kSectionCircleSamples = 7200;
constexpr int kDenseCircleSamples = 72000;

/// One joined end of the node, in the node's order.
struct JunctionSectionEnd {
    int Line = 0;
    int Side = 1;       ///< 1 when the node is at the line's start, 2 at its end
    gp_Pnt EndPoint;    ///< the line's point at the node
    gp_Vec Direction;   ///< unit, from the node into the line
    TopoDS_Shape Stub;  ///< loft of the far circle to the near circle
    TopoDS_Edge NearCircle, FarCircle;
    /// The pipe continued 100 radii through the node; built at two-end nodes only.
    TopoDS_Shape Outward;
    CArray<gp_Pnt> NearSamples, FarSamples;           ///< 7,200 each, arc-length order
    std::unique_ptr<ANNKdTree_Vexel_Base> NearTree;   ///< over NearSamples
    std::vector<gp_Pnt> DenseSamples;                 ///< 72,000 on the near circle
    std::unique_ptr<ANNKdTree_Vexel_Base> DenseTree;  ///< over DenseSamples; released early
    CArray<TopoDS_Edge> SectionEdges;                 ///< where this stub meets the other stubs
    CArray<int> SectionGroups;  ///< for each section edge, the other end's index
};

/// The ends of one node with their section curves.
struct JunctionSections {
    int Node = -1;
    double Radius = 0.0;  ///< the node's MaxSectionSize
    gp_Pnt Position;      ///< the node's position
    std::vector<JunctionSectionEnd> Ends;
};

/// The section edge network of a node (N ends): `Edges` in the layout of
/// PipeMeshBuilder::SectionEdgeGroups, at most one edge per list, the edge of a pair being the
/// same object under both ends; `FlatEdges[i]` every edge of end i, list 0 to list N.
struct JunctionSectionNetwork {
    PipeMeshBuilder::SectionEdgeGroups Edges;
    std::vector<std::vector<TopoDS_Edge>> FlatEdges;
    std::vector<bool> ArcFlags;     ///< end i's list N holds a closing arc
    std::vector<bool> TwoArcFlags;  ///< end i's list N holds two edges
};

/// First stage of the connector: the ends of node `nodeIndex` with stubs, circles, samples and
/// trees, and the section curves of every pair (CutJunctionSectionCurves). `sections` is
/// replaced. False, with a log line naming the node and nothing kept, for a node outside
/// ChannelNodeTable or with fewer than two ends, a line outside WorkingVolumeLineTable, a
/// radius that is not positive, an end without a direction, a plane section that fails, or
/// an Open CASCADE error.
bool BuildJunctionSectionEnds(PipeMeshBuilder& builder, int nodeIndex, JunctionSections& sections);
/// As BuildJunctionSectionEnds over the ends of `node`, a record that need not be in the table
/// (a mirror node's star of rotated copies); `nodeIndex` names the table's node of the same
/// position and size, in log lines and for the later stages. Every end gets its outward
/// cylinder, and every pair at least `outwardLimit` degrees apart (below 178) is also cut on
/// it.
bool BuildJunctionSectionEnds(PipeMeshBuilder& builder, int nodeIndex, const ChannelNode& node,
                              double outwardLimit, JunctionSections& sections);

/// The section curves of every pair of ends i < j, appended to both ends (group j at i, i at
/// j): the circle of `radius` about `node` normal to unit(d_i) - unit(d_j) when the pipes run
/// on into each other (178 to 181 degrees), else the section of stub i by the plane through
/// P_i bisecting d_i and d_j, its pieces longer than radius / 50 approximated into one edge;
/// at a two-end node 171 to 181 degrees apart the raw pieces of outward cylinder i's section
/// come first. Throws JunctionRefusal when a section is null (the lines leave in one
/// direction) or its pieces give no edge; Open CASCADE's errors reach the caller.
void CutJunctionSectionCurves(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                              std::vector<JunctionSectionEnd>& ends);
/// As CutJunctionSectionCurves with the outward cut made for every pair at least
/// `outwardLimit` degrees apart; every end must have its outward cylinder.
void CutJunctionSectionCurves(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                              double outwardLimit, std::vector<JunctionSectionEnd>& ends);

/// Second stage: the network of the ends' section edges (trimmed and grouped, groups
/// approximated, end points welded, pieces refitted, chains joined, circles closed by arcs,
/// pairs shared). Releases every end's dense tree. `network` is replaced. False, with a log
/// line naming the node, when a piece cannot be refitted or joined or an Open CASCADE error
/// is raised.
bool BuildJunctionSectionNetwork(PipeMeshBuilder& builder, JunctionSections& sections,
                                 JunctionSectionNetwork& network);

/// \name Circle coverage (connectors/ConnectorArcs.cpp)
/// Marks in `covered` (one flag per sample of a closed circle, in order) the samples an edge
/// covers whose first point is nearest sample `a`, middle point sample `m` and last point
/// sample `b`: the samples from a round to b inclusive, the way round that holds m (across
/// sample 0 when that way passes it); when m is a or b, the shorter way. Nothing when a = b.
/// Indices within the list.
void MarkCoveredSamples(std::vector<bool>& covered, int a, int m, int b);

/// \name Fitting and ordering of section samples (connectors/SectionCurveFit.cpp)
/// The edge over the whole of the B-spline (degree 3..8, C2, tolerance 0.001) through
/// `points` in order; null when fewer than two points are given or the fit fails.
TopoDS_Edge FitSectionPoints(const std::vector<gp_Pnt>& points);
/// The points PipeMeshBuilder::ApproximateEdgesInAngularOrder fits: 500 arc-length samples
/// per non-null edge in angular order about the samples' centroid mirrored through `centre`,
/// each angle (and each position) once. False, `ordered` empty, without a usable edge, when a
/// sample cannot be found, or when the samples are centred on `centre` (no order).
bool SampleEdgesInAngularOrder(const std::vector<TopoDS_Edge>& edges, const gp_Pnt& centre,
                               std::vector<gp_Pnt>& ordered);
/// The points PipeMeshBuilder::ApproximateEdgeChain fits for a node at `node` of end size
/// `size`: 49 M + 1 points along the chain from its last free end point in slot order. False,
/// `ordered` empty and `why` saying what is wrong, for no edge, an edge without a curve, no
/// touching or no free end point, or joints centred on the node.
bool SampleEdgeChainInOrder(const std::vector<TopoDS_Edge>& edges, const gp_Pnt& node, double size,
                            std::vector<gp_Pnt>& ordered, std::string& why);

/// The weld and refit steps of the network: the end points of all pieces of `grouped` within
/// the smaller of 0.3 x the shortest non-zero chord and `radius` / 50 are moved onto one
/// point (start points before end points, in order), and each piece becomes a B-spline
/// through its welded ends and 48 arc-length samples; a piece longer than 3.1415926 x
/// `radius` is split at its middle parameter and refitted as two halves. `refitted` is
/// replaced by lists parallel to `grouped`. False, with a log line, when a piece cannot be
/// sampled or fitted (fewer than two distinct points).
bool WeldAndRefitSectionPieces(const PipeMeshBuilder::SectionEdgeGroups& grouped, double radius,
                               PipeMeshBuilder::SectionEdgeGroups& refitted);

}  // namespace connectors_internal
