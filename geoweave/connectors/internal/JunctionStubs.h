// The line ends of a first-variant junction connector: each end's stub, the cylinder of the
// node's radius along its pipe, and the seams where the stubs meet. The connector builder
// (connectors/JunctionConnector1.cpp) trims the seams into chains and lofts them to the pipes.
// Millimetres.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <memory>
#include <stdexcept>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

/// Samples taken on each stub circle, in arc-length order from the circle's first parameter.
constexpr int kJunctionCircleSamples = 7200;

/// One joined end of a junction node, in the node's order.
struct JunctionEnd {
    int Line = 0;
    int Side = 1;       ///< 1 when the node is at the line's start, 2 at its end
    gp_Pnt EndPoint;    ///< the line's point at the node
    /// Unit, from the node into the line: a curve's along its end tangent, or along the chord
    /// to its end section where the tangent stub would meet a neighbour's past both end sections.
    gp_Vec Direction;
    TopoDS_Shape Stub;  ///< cylinder of the node's radius from the node into the line
    /// The pipe continued 100 radii beyond the node; built at two-end nodes only, the only
    /// ones that section it.
    TopoDS_Shape Outward;
    /// Circles of the node's radius at both ends of the stub: the one on the pipe side is where
    /// the pipe's section stops, the other lies beyond the node.
    TopoDS_Wire StartWire, EndWire;
    TopoDS_Edge StartCircle, EndCircle;              ///< the stub's end circles
    std::vector<gp_Pnt> NearSamples;                 ///< of the stub circle at the node
    std::vector<gp_Pnt> FarSamples;                  ///< of the other stub circle
    std::unique_ptr<ANNKdTree_Vexel_Base> NearTree;  ///< over NearSamples
    std::vector<TopoDS_Edge> Seams;                  ///< where this stub meets the others
    std::vector<int> Partners;                       ///< for each seam, the other end's index
    /// \name Filled by the connector builder
    bool ArcAdded = false;  ///< the chain was closed by an arc of the section circle
    TopoDS_Shape Chain;
    std::vector<TopoDS_Edge> Refitted;
    bool LastSplit = false;
};

/// Why a junction node gets no connector; the connector builder logs it with the node.
struct JunctionRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The ends of node `nodeIndex` with their stubs, wires, circle samples and near trees, and the
/// seams of every pair. The radius is the node's MaxSectionSize. Throws JunctionRefusal for a
/// node index or line outside its table, a radius that is not positive, or an end without a
/// direction (a straight line of zero length, a zero curve tangent); Open CASCADE's errors
/// of the constructions (a curved line without an edge) reach the caller.
std::vector<JunctionEnd> BuildJunctionEndStubs(PipeMeshBuilder& builder, int nodeIndex);

/// The seams of every pair of ends i < j, appended to both ends (partner j at i, i at j):
/// the circle about `node` normal to unit(d_i) - unit(d_j) when the pipes run on into each
/// other (178 to 181 degrees apart), else the sections of stub i, and at a two-end node 175
/// to 181 degrees apart first those of outward cylinder i, with the plane through P_i that
/// bisects d_i and d_j. A pair whose plane is undefined (the lines leave in one direction)
/// gets no seam.
void CutJunctionStubSeams(PipeMeshBuilder& builder, const gp_Pnt& node, double radius,
                          std::vector<JunctionEnd>& ends);

/// Appends every edge of `section`, in exploration order, that is not degenerated and is
/// longer than radius / 50, to the seams of ends i (partner j) and j (partner i). A null
/// section appends nothing.
void AppendJunctionSeamPieces(const TopoDS_Shape& section, double radius, int i, int j,
                              std::vector<JunctionEnd>& ends);
