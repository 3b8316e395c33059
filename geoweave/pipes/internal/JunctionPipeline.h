// The junction pipeline: open stubs of one radius R laid on every arm of a node are cut against
// each other, each arm's share of the cut is trimmed out of its curves, the ends of all boundary
// curves are welded, the curves rebuilt as B-splines and lofted onto the arm's own pipe section.
// The prebuilt tee and corner, the in-place junction builder and the older general builder run
// the same steps on their own stubs. Lengths are millimetres; angles degrees (pi = 3.1415926).
#pragma once

#include <Geom_BSplineCurve.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <memory>
#include <vector>

#include "mfc/Array.h"

struct ANNTree;
class CPipeGeometryTool;

namespace pipes_internal {

/// Frees a kd-tree of the node samples.
struct TreeRelease {
    void operator()(ANNTree* tree) const;
};

/// One arm of a junction: what the caller supplies, then what each step writes.
struct JunctionArm {
    /// \name Supplied by the caller
    TopoDS_Shape Stub;          ///< open loft of radius R along the arm
    gp_Vec Direction;           ///< unit, from the node into the arm
    TopoDS_Edge NodeCircle;     ///< the stub's circle at the node
    TopoDS_Edge FarCircle;      ///< the stub's other circle
    int EndCode = 1;            ///< 1: the node is the line's start, 2: its end
    TopoDS_Shape StartSection;  ///< target of the transition loft for end code 1
    TopoDS_Shape EndSection;    ///< target for end code 2

    /// \name Step 1: 360 samples of each circle, a kd-tree over the node samples
    CArray<gp_Pnt, gp_Pnt&> NodeSamples, FarSamples;
    std::unique_ptr<ANNTree, TreeRelease> Tree;
    double Query[3] = {0.0, 0.0, 0.0};
    int Index[1] = {-1};
    double SquaredDistance[1] = {0.0};

    /// \name Step 2: trim curves, each with the arm it was cut against
    CArray<TopoDS_Edge, TopoDS_Edge&> TrimCurves;
    CArray<int, int&> Partners;

    /// \name Steps 3 to 6
    TopoDS_Shape Boundary;   ///< the arm's share, the closing arc last when Closed
    bool Closed = false;     ///< the boundary was closed with an arc of the node circle
    bool SplitLast = false;  ///< the last boundary curve was rebuilt as two halves
    CArray<TopoDS_Edge, TopoDS_Edge&> Rebuilt;  ///< B-spline edges, boundary order
    TopoDS_Shape Loft;                          ///< the arm's transition strips (null: none)
    TopoDS_Shape LastStrip, NextToLastStrip;    ///< strips of the last two rebuilt edges
};

/// \name Arms of a node in the volume-line table
/// One line end of a node: its line, end code (1 start, 2 end) and section size there.
struct NodeEnd {
    int Line = 0;
    int EndCode = 1;
    double Radius = 0.0;
};
/// The ends of the node at `endCode` of `line`: that end first, then every set entry of its
/// neighbour list in list order, gaps skipped. Marks every end handled, so the node is built
/// once; `R` receives the largest size.
std::vector<NodeEnd> GatherNodeEnds(int line, int endCode, double& R);
/// Stores `piece` as the piece of `endCode` of `line`, triangulates it and marks it ready for
/// the sewing (only now that it is stored).
void StoreJunctionPiece(int line, int endCode, const TopoDS_Shape& piece);
/// A full circle of `radius` about `centre` with `axis` as normal, as an edge; its seam turned
/// by `seamTurn` radians about the axis from where Open CASCADE puts it.
TopoDS_Edge CircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius,
                       double seamTurn = 0.0);
/// The open loft through the one-edge wires of `circles`, in order.
TopoDS_Shape LoftCircles(const std::vector<TopoDS_Edge>& circles);

/// Which pairs of arms meet on their node circles instead of being intersected.
enum class ParallelRule {
    FixedFrame,  ///< the tee and corner: parallel at 2 degrees or less and 178 or more
    InPlace,     ///< the in-place builder: parallel from 170 to 181 degrees
    None,        ///< the older general form: every pair is intersected
};

/// Whether a pair at `degrees` is parallel under `rule`.
bool IsParallelPair(ParallelRule rule, double degrees);

/// Step 1: samples both circles of every arm at 360 equal arc lengths and builds the kd-tree.
/// Raises when an arc-length point cannot be found.
void SampleArms(std::vector<JunctionArm>& arms);
/// Step 2: every pair, lower arm first: a parallel pair adds each arm's own node circle, a
/// crossing pair the edges of the stubs' section longer than `tolerance` to both arms. A
/// section that fails adds nothing.
void CollectTrimCurves(std::vector<JunctionArm>& arms, double tolerance, ParallelRule rule);
/// Steps 3 to 7: trims every arm, welds and rebuilds the boundaries, lofts them onto the arms'
/// sections and, with `closeThree` and exactly three closed arms, adds the three-sided face
/// over their closing arcs. Returns the compound of the strips (and the face).
TopoDS_Compound FinishArms(CPipeGeometryTool& tool, std::vector<JunctionArm>& arms,
                           double tolerance, bool closeThree);
/// The number of arms whose boundary was closed by an arc.
int ClosedArmCount(const std::vector<JunctionArm>& arms);

/// One tangent constraint of the centre plate: a rebuilt closing arc (or half of one) and the
/// last face of the strip lofted on it.
struct PlateConstraint {
    Handle(Geom_BSplineCurve) Curve;
    TopoDS_Edge Edge;
    TopoDS_Face Face;
};
/// The constraints of the closed arms in arm order: each arm's last rebuilt edge, then, when
/// that arc was split, its next-to-last one. Arms whose strip is missing give none.
std::vector<PlateConstraint> PlateConstraints(const std::vector<JunctionArm>& arms);
/// The plate patch over `constraints`, trimmed by their arcs; a null face when there is no
/// constraint or the plate does not converge. Open CASCADE errors reach the caller.
TopoDS_Face BuildCentrePlate(const std::vector<PlateConstraint>& constraints);

/// The in-place builder's centre: when one, two or more than three arms are closed, the plate
/// over their arcs is added to `piece`; a plate that cannot be made is logged naming the node
/// (`line`, `endCode`) and leaves the hole, which the route's free edges then show. Three
/// closed arms have their face from FinishArms already; none need nothing.
void AddCentrePlate(TopoDS_Compound& piece, const std::vector<JunctionArm>& arms, int line,
                    int endCode);

/// \name Gaps the construction left
/// The points of an edge's 3D curve at the start and end of its range.
void EndsOf(const TopoDS_Edge& edge, gp_Pnt& a, gp_Pnt& b);
/// The section wire an arm's strips end on: its start section for end code 1, else its end one.
const TopoDS_Shape& ArmSection(const JunctionArm& arm);
/// The strip from a boundary curve whose ends lie too close together on `section` for an arc:
/// lofted onto the segment between the points of `section` nearest its ends (onto one point
/// when they coincide), so it shares its sides with the strips beside it. Null when a point
/// has no nearest point on the section or the loft fails.
TopoDS_Shape ShortCurveStrip(const TopoDS_Edge& edge, const TopoDS_Shape& section);
/// Closes the arm's rebuilt boundary into one loop: the curves are chained by nearest ends
/// from the first, and each gap between chained ends wider than `weld` and no wider than
/// `widest` gets a straight edge, added to `Rebuilt` before the closing arc(s) (which stay
/// last). Returns the number of edges added.
int BridgeBoundaryGaps(JunctionArm& arm, double weld, double widest);
/// Drops the closing arc of arm `k` (its last rebuilt edge, or the two halves of a split one)
/// when neither of its ends lies within `reach` of an end of another rebuilt curve of any arm:
/// the trimming found a stretch of the node circle uncovered only because two curve ends beside
/// each other out along the stub map onto neighbouring ring positions, and the arc, laid on the
/// node circle, bounds nothing. The arm is then no longer closed. Returns whether it dropped one.
bool DropDetachedClosingArc(std::vector<JunctionArm>& arms, size_t k, double reach);
/// Sews `piece` alone at the route's sewing tolerance and adds to it a filling face over every
/// free loop that does not lie on one of the arms' sections. Returns the number of faces added;
/// `unfilled` receives the number of loops no face could be made for and of free chains that
/// close no loop (they run into a pipe's opening).
int CloseLeftHoles(TopoDS_Compound& piece, const std::vector<JunctionArm>& arms, int& unfilled);
/// The fallback piece of the node of `ends`: the boundary of the union of solid stubs, each
/// ruled from a circle of its end's size about the node (square to the chord to the trim point)
/// onto its end's trim section, less the faces on those sections. An empty compound when an end
/// is not trimmed, a stub or the union cannot be made, a face on a section was cut, or the union
/// reaches past a section into the pipe beyond it (the body would cross itself there).
TopoDS_Compound FusedStubsPiece(const std::vector<NodeEnd>& ends);
/// Where the route's body will be open at this node: the free edges of `piece` sewn alone at the
/// route's sewing tolerance that lie on none of the arms' sections, plus one for each section
/// whose length its free edges do not cover (the pipe meets a bare stretch there).
int OpenEdges(const TopoDS_Shape& piece, const std::vector<JunctionArm>& arms);

}  // namespace pipes_internal
