// PipeMeshBuilder: the parameters and working record of one channel-solid request. A channel
// worker keeps one on its stack for the request and passes it to every pipe-meshing stage.
// It fixes the node layout of the pipe cross-sections (ring layers and nodes per ring), the
// radial spacing of the layers, the element length along a line and the runner's two mirror
// planes.
//
// The setters keep the parameters usable from construction on: the set-back Ratio stays
// within 1.1..2.0 and SizeRatio within 0.2..4.0, there is at least one ring layer of at least
// six nodes, both section weights are positive, and SectionRadiusSteps has one fraction per
// layer.
#pragma once

#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <functional>
#include <utility>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <vector>

#include "connectors/internal/ConnectorRestrictPoint.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/PipeGeometryTool.h"

class ANNKdTree_Vexel_Base;
class CSolidDataNew;
class CSurfaceData;
class CTriangleData;
class CVertexData;
struct ChannelNode;
struct ConnectorOpeningRecord;

/// The ring-layer radius fractions of the last successful ComputeSectionRadiusSteps, followed
/// by 0.0 (the centre): LayerCount + 1 entries. The heating-element stage copies it.
extern std::vector<double> GlobalSectionRadiusSteps;

class PipeMeshBuilder : public CPipeGeometryTool {
public:
    /// Defaults, then the radius fractions computed once.
    PipeMeshBuilder();

    /// \name Setters (values outside their range are clamped or ignored as each says)
    /// Below 1.1 stores 1.1, above 2.0 stores 2.0.
    void SetRatio(double& value);
    /// Clamped to [0.2, 4.0].
    void SetSizeRatio(double& value);
    /// Stores a positive count and recomputes the radius fractions, so that they always hold
    /// LayerCount entries; zero or negative changes nothing.
    void SetLayerCount(int& value);
    /// Stores 6 or more; a smaller value shows "ring cut num must be greater than 6" and keeps
    /// the old one.
    void SetRingCutNumber(int& value);
    /// Store a positive weight (else nothing changes) and, with `recompute`, recompute the
    /// radius fractions.
    void SetSectionCountA(int& value, bool recompute);
    void SetSectionCountB(int& value, bool recompute);

    /// Radius fractions of the ring layers: the curve interpolated through (1, 0), (r, r) and
    /// (0, 1) with r = A / (A + B), sampled at LayerCount equal arc-length steps; entry i is
    /// the X of sample i (entry 0 is 1.0). Also rewrites GlobalSectionRadiusSteps. False, with
    /// both vectors unchanged, after the message box "when make prism solid data, the step to
    /// calculate section radius error !!" when the interpolation fails.
    bool ComputeSectionRadiusSteps();

    /// \name Channel node graph and route labels (geoweave/network/ChannelGraph.cpp)
    /// Line ends are coded line index * 2 + side (0 start, 1 end); the set-back calls that take
    /// an end number use 1 for the start and 2 for the end. All work on WorkingVolumeLineTable,
    /// VolumeLineEdgeMap (edge i + 1 is line i) and ChannelNodeTable.
    ///
    /// Rebuilds ChannelNodeTable: ends within 1e-5 of a node's opening end join it (each end
    /// joins one node; a node holds at most 100 ends, further coincident ends open further
    /// nodes), then neighbour rows, node indices and set-backs. seedTrimPoints copies the end
    /// points to TrimPoints first; includeKind2Lines lets ends of kind-2 lines join. Returns
    /// true: since no node takes more than 100 ends, every neighbour row fits its 100 slots.
    /// The check of an overfull node (message "The number of neighbor is over 100", false,
    /// no row written) only guards that bound.
    bool BuildChannelNodes(bool seedTrimPoints, bool includeKind2Lines);
    void ComputeNodeEndSetbacks(const int& nodeIndex);
    void ComputeMirrorNodeSetbacks(const int& nodeIndex);
    void ComputeTwoLineJointSetbacks(int line, int endNumber);
    /// Always true.
    bool ComputeJunctionEndSetback(int line, int endNumber);
    void SearchCurvedEndSetback(const int& line, const double& size, const int& side,
                                const gp_Vec& reference);
    /// Route numbers from 1 by lowest line index; the count goes to VolumeLineRouteCount.
    void LabelLineRoutes();
    /// Gives `route` to every line connected to `line` that has none yet (iterative).
    void PropagateRouteId(int line, int route);

    /// \name Line refit to nodes (geoweave/network/LineRefit.cpp)
    /// Rebuilds every line between its nodes' positions and drops the flagged lines (kind-2
    /// lines are kept unchanged). A flag vector of the wrong length or a failed interpolation
    /// changes nothing; false then.
    bool RefitAllLinesToNodes(const std::vector<bool>& dropLines);
    /// Refits line encodedEnd / 2 in place; false (nothing changed) when it cannot.
    bool RefitLineToNodes(const int& encodedEnd);

    /// \name Straightening and collinear merging (geoweave/network/LineCleanup.cpp)
    void StraightenAlignedCurvedLines();
    void MergeCollinearStraightLines();
    /// True when the section changes at the same rate through the node of ends endA and endB
    /// (angles in radians within `tolerance`).
    bool TaperSlopesMatch(int endA, int endB, double tolerance);

    /// \name Curvature check and curved-pair joining (geoweave/network/CurvedLines.cpp)
    /// True after the message "The Curvature of curved pipe is to large\n maxCurvature = %f"
    /// for the first curved line that bends tighter than its section; false when all pass.
    bool CheckCurvedPipeCurvature();
    void MergeCurvedLinePairs();
    /// Joins the two curved lines of a two-end node into the first; true when joined.
    bool JoinCurvedLinePair(int nodeIndex, std::vector<bool>& removed);
    void RemoveMarkedLines(const std::vector<bool>& removed);

    /// \name Short-line collapse (geoweave/network/ShortLineCollapse.cpp)
    /// True when the pass ran to the end; false when it stopped early, with every table as it
    /// was before the call.
    bool CollapseShortLines(bool bendOnly);
    /// True when the line is longer than its two end set-backs and the margin Ratio (a curved
    /// line also longer between its nodes than its two section sizes): the collapse keeps it.
    bool HasRoomForItsEnds(int line) const;
    /// 0 done; 1 two lines join the same two nodes or a node would exceed 100 ends; 2 a short
    /// line lies against the part or a merged node's lines meet at 15 degrees or less. On a
    /// non-zero result every table is as it was before the call.
    int CollapseShortLines_Runner(bool bendOnly);
    bool IsLineLongEnough(int line);
    /// Logs "runner end-section shrink: line K ... L mm long where more than N mm is needed"
    /// for working line `line` (K the user's line it came from), with the room it has now.
    void LogLineTooShortForItsSections(int line) const;
    void ComputeCollapseJointSetbacks(int line, int endNumber);

    /// \name Route section circles (geoweave/network/SectionCircles.cpp)
    /// Section circles, two-arc wires and 360-point rings at both ends of every line of `route`.
    void BuildRouteSectionWires(int route);

    /// \name Pipe surfaces of a route (network/RouteEnds.cpp, BendElbows.cpp, JunctionSurfaces.cpp,
    /// JunctionVariants.cpp, RouteLofts.cpp)
    /// These work on WorkingVolumeLineTable, ChannelNodeTable and VolumeLineEdgeMap after
    /// BuildRouteSectionWires of the same route. BuildRouteEndsAndJunctions, LoftRoutePipeSegments
    /// and SewRouteFaces hide CPipeGeometryTool's stages of the same names, which work on the
    /// saved VolumeLineTable: on a PipeMeshBuilder these are the ones called. End arguments are
    /// 1 (start) or 2 (end). A piece that cannot be made is not stored: its end keeps no surface
    /// and no built flag, and one log line names it. Open CASCADE's errors on degenerate input
    /// (a zero direction, a negative radius) reach the caller.
    ///
    /// Closes every end of the lines of `route`: a planar cap on a free end, a joint loft or a
    /// bend elbow at a two-line node (elbow when the end is set back), the junction surface at a
    /// node of three or more ends. Built flags of the route are cleared first.
    void BuildRouteEndsAndJunctions(int route);
    /// The loft between the circles of the larger size at the trim points of both ends of a
    /// two-line joint that is not set back, stored on this end and as the node's connector, with
    /// a step ring on the thinner side; both ends become set back and built.
    void BuildJointLoft(int line, int end);
    /// The revolved elbow of a set-back bend from this end to the joined one (see
    /// network/BendElbows.cpp). A bend within 2 degrees of straight or of folded back, or
    /// whose revolution or transition loft fails, is left open: nothing stored, no flag, one
    /// log line per node.
    void BuildBendElbow(int line, int end);
    /// The midpoint of the closest pair between the end rings of `lineA` and `lineB` (the start
    /// ring when the flag is set, else the end ring).
    gp_Pnt ClosestRingPointsMidpoint(int lineA, int lineB, bool startOfA, bool startOfB);
    /// The circle of `radius` about the trim point of `end` of `line`, split at the angular
    /// positions of the two joints of that end's trim section wire; the wire itself when it
    /// does not have four vertex visits. The axis is the chord on a straight line, the tangent
    /// at the trim parameter (or the curve's end) on a curved one, into the line.
    TopoDS_Shape MakeResizedTrimSectionWire(double radius, int line, int end);
    /// The surface of the node of three or more ends at `end` of `line`: stored on that end and
    /// as the node's connector; every end of the node is marked built. Right-angle tees and
    /// corners are built by the two constructions below and placed; any other node by probe
    /// cylinders, mitre sections, opening profiles, transition lofts, a hole patch and step
    /// rings. A bridged end left without a patch is logged with the node.
    void BuildJunctionSurface(int line, int end);
    /// The junction of three ends in a local frame: node at the origin, slot axes +X, -X, -Y
    /// (tee) or +X, +Y, +Z (corner). `R` the node radius, `r0`-`r2` the ends' radii, `end0`-`end2`
    /// their end numbers (the transition lofts' modes), `t` the length tolerance. Each `wireK`
    /// receives the section circle of radius rK centred 1.1 R along slot K's axis. Returns the
    /// compound of the transition lofts, the corner patch (corner only, when all three
    /// openings were bridged) and the step annuli of ends thinner than R by more than 0.001.
    TopoDS_Shape BuildTeeJunctionSurface(double R, double r0, double r1, double r2, int end0,
                                         int end1, int end2, double t, TopoDS_Shape* wire0,
                                         TopoDS_Shape* wire1, TopoDS_Shape* wire2);
    TopoDS_Shape BuildCornerJunctionSurface(double R, double r0, double r1, double r2, int end0,
                                            int end1, int end2, double t, TopoDS_Shape* wire0,
                                            TopoDS_Shape* wire1, TopoDS_Shape* wire2);
    /// The pipe wall of every line of `route` with both trim section wires: a straight line
    /// lofted between them, a curved line through circles about half its larger size apart,
    /// lofted ten at a time (smoothed, else plain; a piece that fails both is left out and
    /// logged) and sewn. A curved line with both sizes 0 is skipped with a log line.
    void LoftRoutePipeSegments(int route);
    /// Sews each line's wall with its end surfaces and the line shells into one shell, appended
    /// to RouteShellTable (a null shape when the route has nothing); the route's lines record
    /// its index. Returns the shell's free edges (0 when closed; otherwise one log line).
    int SewRouteFaces(int route);

    /// \name Section start seams (network/SectionStartSeams.cpp)
    /// Gives every line reached by a walk over the nodes a start-reference edge on its pipe wall
    /// from its start end to its end end, turned through bends and junctions; lines with a
    /// non-empty reference keep it. With `onlyNodesWithEndCount` only nodes of `endCount` ends
    /// are walked. Always true.
    bool PropagateSectionStartVertex(bool onlyNodesWithEndCount, int endCount);
    /// StartPoint + (0, r, 0) turned into the start section plane of `line`.
    gp_Pnt InitialSectionStartPoint(int line);
    /// The reference edge of `line` beginning at `p` on the section circle of its start end
    /// (`fromStart`) or of its end end, always running from start to end. An empty shape after
    /// the message box "edge for search near point is created with error" when the curve
    /// through a curved line's points cannot be made.
    TopoDS_Shape BuildSectionStartReferenceEdge(int line, gp_Pnt p, bool fromStart);
    /// SectionStartPoints of every line: the points of its end circles (normal to the chord)
    /// nearest its reference; the circle's first point when the distance cannot be found.
    void ComputeSectionStartPoints();

    /// \name Step rings (network/StepRings.cpp)
    /// The annulus between the circles of `outerRadius` and `innerRadius` about `centre` in
    /// the plane normal to `normal`, cut from a disc along the inner circle, with the inner
    /// circle's edges as its wire. Throws Open CASCADE's error for a zero normal or a
    /// non-positive radius.
    StepRing BuildStepRingBySplit(gp_Pnt centre, gp_Vec normal, double outerRadius,
                                  double innerRadius);
    /// The planar ring between the circles of radius `R` and `r` about `point` normal to
    /// `direction`, sewn from two half-ring faces that share two radial edges. A null shape
    /// when the outer circle does not split into two edges.
    TopoDS_Shape BuildSectionStepAnnulus(gp_Pnt point, gp_Vec direction, double& R, double& r);
    /// At the joint of end `end` (1 or 2) of working line `line` with end `neighbourEnd` of
    /// line `neighbour`, where `line` is the thinner: a step ring at `line`'s end (its trim
    /// point when trimmed), sewn into that end's surface; its inner wire becomes the end's trim
    /// section wire, the end is marked built, triangulated and copied into its node's
    /// connector shape. Throws the class library's error for an index outside the tables.
    void SewStepRingAtOwnEnd(int line, int end, int neighbour, int neighbourEnd);
    /// As SewStepRingAtOwnEnd where `neighbour` is the thinner: the ring lies at the
    /// neighbour's end and its inner wire becomes the neighbour end's trim section wire; the
    /// ring is still sewn into the surface of `line`'s end, which is not marked built.
    void SewStepRingAtNeighbourEnd(int line, int end, int neighbour, int neighbourEnd);

    /// \name Runner mirror sections (network/MirrorSections.cpp)
    /// A line with MirrorNumber n > 1 is modelled as a wedge of one n-th of its section at its
    /// MirrorEnd. Its SectionPointAngles list the wedge's ring points in degrees along the
    /// end's section circle, from the circle point nearest SectionStartReference, as
    /// CalcLineEndSectionStartPoint reads them; an empty list is the full ring. Line numbers
    /// are working-line indices and are not changed. None returns a status: a line that cannot
    /// be given its wedge (see each) keeps the list it had, with a log line; Open CASCADE's
    /// errors (zero axis, missing edge, negative size) are caught and logged the same way.
    ///
    /// Appends to the (empty) list of `line` its wedge of 2 * 3.1415926 / MirrorNumber about
    /// the other line's direction turned square to its own, at its MirrorEnd node, over the
    /// ring of RingCutNumber points; the list is evenly spaced from the first boundary and runs
    /// with the ring at a start end. Skipped (full ring, logged) when that node does not join
    /// exactly two ends or the two lines run within one degree of straight there.
    void AlignMirrorLineSections(int& line);
    /// For the second-mirror line `line`: MirrorNumber 1 hands over to
    /// BuildSecondMirrorHalfSection; otherwise cuts its list by the planes through its
    /// neighbour's first and last section points. Nothing changes when the neighbour or the line
    /// has fewer than two section points or no crossing qualifies.
    void BuildMirrorPlanesOfLine(int& line);
    /// Appends to the (empty) list of `line` the half of its ring split by the plane through its
    /// axis and its neighbour's ring normal, the half facing the neighbour's wedge centre.
    /// Leaves the list empty (logged) when the neighbour has fewer than two section points or
    /// spans a half turn or more.
    void BuildSecondMirrorHalfSection(int& line);
    /// The unit direction into the line at end `endCode` (line * 2 + side): its chord, or a
    /// curved line's curve tangent (trim points ignored). A zero direction raises Open
    /// CASCADE's construction error.
    gp_Vec LineEndDirection(int& endCode);

    /// \name Connector sections and point filters (connectors/ConnectorSections.cpp)
    /// The section of `shape` with the plane through `point` that bisects the angle between
    /// `d1` and `d2` (its normal is unit(d2) - unit(d1)): where two pipes of one radius meet,
    /// the curve along which their cylinders meet. A null shape when the section fails, and
    /// for input that defines no plane: parallel or anti-parallel directions, a zero direction,
    /// a null or zero radius (`*radius` is only tested, the plane does not depend on it).
    TopoDS_Shape CutShapeWithEndPlane(gp_Pnt point, gp_Vec d1, gp_Vec d2, double* radius,
                                      TopoDS_Shape shape);
    /// Keeps, in input order, the indices whose point lies within `tolerance` of `shape`
    /// (a point whose distance cannot be computed is dropped). Indices must be valid positions
    /// in `points`.
    void KeepPointIndicesNearShape(std::vector<int>& indices, const std::vector<gp_Pnt>& points,
                                   const TopoDS_Shape& shape, double tolerance);
    /// As KeepPointIndicesNearShape on records, kept whole.
    void KeepPointRecordsNearShape(std::vector<ConnectorRestrictPoint>& records,
                                   const TopoDS_Shape& shape, double tolerance);

    /// \name Filled and revolved connector faces (connectors/ConnectorFaces.cpp)
    /// One B-spline face over the hole bounded by `count` (3 or 4) edges, in order. Each
    /// boundary is the edge's whole underlying curve, not only the edge's range. A null shape
    /// after a message box for another count or a null edge; Open CASCADE's errors (no curve,
    /// boundaries that do not join) reach the caller.
    TopoDS_Shape FillHoleByConstrainedFilling(const TopoDS_Edge* edges, int count);
    /// Revolves the wire of edges 0 and 1 (pair A, meeting within 0.001 at a corner) about the
    /// axis through the middle M of its free ends normal to the corners of both pairs, by the
    /// angle that carries A's corner onto the direction of B's (edges 2 and 3) from M. A null
    /// shape when edges 0 and 1 make no wire or the revolution fails; a zero axis raises.
    TopoDS_Shape MakeRevolvedBendSurface(const TopoDS_Edge edges[4]);
    /// Revolves the first edge of `a` so that its middle point moves onto the direction of the
    /// middle point of the first edge of `b`, about the middle of its chord. A null shape for
    /// an empty list, a closed first edge of `a` (no chord) or a failed revolution.
    TopoDS_Shape MakeRevolvedEdgeSurface(const std::vector<TopoDS_Edge>& a,
                                         const std::vector<TopoDS_Edge>& b);
    /// Revolves `shape` by pi/2 minus the angle between `d1` and `d2` about the axis through
    /// node `*nodeIndex` of ChannelNodeTable along d1 x d2, and appends to `records` a new
    /// record at each record's rotated point (the vector doubles). A null shape when the
    /// revolution fails (a zero angle); parallel directions and a node index outside the
    /// table raise.
    TopoDS_Shape RevolveShapeAboutNodeAxis(int* nodeIndex, gp_Vec d1, gp_Vec d2,
                                           const TopoDS_Shape& shape,
                                           std::vector<ConnectorRestrictPoint>& records);

    /// \name Hole filling by split (connectors/HoleSplitFill.cpp)
    /// Closes the hole bounded by `*count` rim edges (any order and orientation, one closed
    /// loop) with the smaller of the two sphere pieces (about `centre`, of `*radius`) that the
    /// rim, projected from the centre, makes: a compound of faces; a failed split is tried again
    /// with the axis spun about the rim. Null for fewer than two edges (after a message box), a
    /// rim that makes no wire, or no split done ("split hole face error!!" when one raised).
    TopoDS_Shape FillHoleBySplit(const TopoDS_Shape* edges, int* count, const double* centre,
                                 const double* radius);

    /// \name Seam chain welding and refitting (connectors/SeamWelding.cpp)
    /// One line end's chain after welding, every piece an edge over the whole of a B-spline.
    struct RefittedSeamChain {
        std::vector<TopoDS_Edge> Edges;
        bool LastSplit = false;  ///< the chain's last piece was split in two at its middle
    };
    /// Welds the end points of the pieces of all `chains` (one compound of edges per line end
    /// of a junction, in the node's order): every cluster of end points within `tolerance`
    /// (millimetres) takes the position of its first member, chains in order and pieces in
    /// exploration order, start points before end points; a piece's two ends are never welded
    /// to each other. Then every piece becomes a degree 3..8 B-spline through ten points, its
    /// welded ends and eight arc-length samples; a piece longer than 3.1415926 / 2 times its
    /// chord is first split at its middle parameter. Null chains and edges without a curve
    /// give nothing. Returns true with `refitted` replaced (one entry per chain); false, with
    /// a log line and `refitted` unchanged, when a piece cannot be sampled or fitted (a
    /// degenerate piece).
    static bool WeldAndRefitSeamChains(const std::vector<TopoDS_Shape>& chains, double tolerance,
                                       std::vector<RefittedSeamChain>& refitted);

    /// \name Connector hole faces (connectors/ConnectorHoleFaces.cpp)
    /// The filler of a hole whose rim is the last edge of each of `open` line ends and also the
    /// second-to-last edge of `doubled` of them.
    enum class HoleFiller { None, RevolvedBend, RevolvedEdge, ConstrainedFilling, Split };
    static HoleFiller ChooseHoleFiller(int open, int doubled);
    /// Closes the hole of a connector: the rim is, end by end, the last edge of every chain of
    /// `endChains` whose `openFlags` entry is set and, right after it when its `doubledFlags`
    /// entry is set too, its second-to-last edge; ChooseHoleFiller picks the filler (the split
    /// filling reads node `*nodeIndex`'s Position and MaxSectionSize). The filled faces are
    /// sewn at 0.1 and `rimPoints` is replaced by the indices, ascending, of the first
    /// `pointCount` `points` (clamped to the list) within `*tolerance` of the rim. Returns the
    /// sewn shape. Without a rim edge: a null shape, `rimPoints` emptied. A null shape,
    /// `rimPoints` unchanged, after the message box "Create hole face failure!!!!" when no
    /// filler applies or it fails (Open CASCADE's errors included), and with a log line for
    /// flag lists shorter than the chains, a chain without the edges its flags name, a rim
    /// entry that is not an edge, or a missing node or tolerance. A filling without a face is
    /// returned as it is, after "when sewing connector, it without any face error 1 !!".
    /// A node index outside ChannelNodeTable raises the table's exception.
    TopoDS_Shape BuildConnectorHoleFace(const int* nodeIndex, std::vector<gp_Pnt> points,
                                        int pointCount, const std::vector<bool>& openFlags,
                                        const std::vector<bool>& doubledFlags,
                                        const std::vector<std::vector<TopoDS_Shape>>& endChains,
                                        std::vector<int>& rimPoints, const double* tolerance);
    /// As BuildConnectorHoleFace with the rim given as `rimEdges` and always the split
    /// filling; a filling without area is returned as it is, `rimPoints` unchanged.
    TopoDS_Shape BuildConnectorHoleFaceBySplit(const int* nodeIndex, std::vector<gp_Pnt> points,
                                               int pointCount,
                                               const std::vector<TopoDS_Shape>& rimEdges,
                                               std::vector<int>& rimPoints,
                                               const double* tolerance);

    /// \name Trimmed section edges of a pipe end (connectors/SectionEdgeTrim.cpp)
    /// The section circle of the end is given by `samples` (7,200 points in order around it;
    /// `sampleTree` is the caller's kd-tree over exactly these points), `centre`, `radius` and
    /// the axis from `axisSamples[0]` to `samples[0]`. Each edge is split where it meets an
    /// edge of another group (within `tolerance`); pieces of length at most `tolerance` are
    /// dropped, and of two pieces overlapping along `view` the one nearer the circle (the one
    /// tested on equal distance);
    /// the stretch of the circle no piece covers is closed by a three-point arc (`arcAdded`
    /// set true; never set false). Returns the compound of the kept pieces and the arc; a null
    /// shape, nothing touched, with no edge, or with fewer groups than edges or fewer than
    /// 7,200 samples. Where the uncovered stretch defines no arc (a single covered sample),
    /// no arc is made. Open CASCADE's construction errors (zero axis or view, negative radius)
    /// reach the caller.
    TopoDS_Compound TrimAndJoinSectionEdges(const CArray<TopoDS_Edge>& edges,
                                            const CArray<int>& groups,
                                            ANNKdTree_Vexel_Base& sampleTree,
                                            const CArray<gp_Pnt>& samples,
                                            const CArray<gp_Pnt>& axisSamples, double tolerance,
                                            bool& arcAdded, gp_Pnt centre, double radius,
                                            gp_Vec view);
    /// As TrimAndJoinSectionEdges, with the stricter grouped tests (pieces dropped at 0.01 of
    /// the tolerance, two samples per piece, vertex contacts ignored), the arc's ends snapped
    /// to the nearest piece end points (no arc when both snap to one), and `grouped` replaced
    /// by `endCount` + 1 lists: the kept pieces by group, the arc in list `endCount`. Group
    /// numbers lie in 0..endCount-1. With no piece left the arc runs through the samples.
    TopoDS_Compound TrimAndJoinSectionEdgesByGroup(
        const CArray<TopoDS_Edge>& edges, const CArray<int>& groups,
        ANNKdTree_Vexel_Base& sampleTree, const CArray<gp_Pnt>& samples,
        const CArray<gp_Pnt>& axisSamples, double tolerance, bool& arcAdded, gp_Pnt centre,
        double radius, gp_Vec view, std::vector<std::vector<TopoDS_Edge>>& grouped, int endCount);

    /// \name Line sections and section rings (channelmesh/LineSections.cpp)
    /// A section node block holds N = LayerCount * K + 1 nodes (K ring positions): layer j at
    /// position k is node j * K + k, layer 0 on the section circle, the centre last. Ring
    /// positions run counter-clockwise about the section's tangent, position 0 nearest the
    /// line's SectionStartReference (the circle's first parameter when none is found on the
    /// circle).
    ///
    /// The sections of working line `line` from its start to its end: centres, unit tangents
    /// and radii, S = n + 2 of them about SizeRatio mean radii apart. Set-back ends start at
    /// their trim point; where the node is wider than the end the end moves further in by
    /// size * 3 / RingCutNumber, and a straight line's radii taper over the trimmed length.
    /// The lists are replaced; they come back empty for a line that defines no sections: a
    /// zero-length chord, a zero tangent, a radius that is not positive, a set-back end with no
    /// direction to move in, or curve end parameters out of order after the move.
    void ComputeLineSections(const int& line, std::vector<gp_Pnt>& points,
                             std::vector<gp_Vec>& tangents, std::vector<double>& radii);
    /// As ComputeLineSections without the move and the taper (the solid-pipe request): the
    /// radii run linearly from the start size to the end size.
    void ComputeSolidPipeLineSections(const int& line, std::vector<gp_Pnt>& points,
                                      std::vector<gp_Vec>& tangents, std::vector<double>& radii);
    /// Appends one full-ring node block per section to SolidMeshUnderConstruction (block s at
    /// the old node count + s * N) and fills the line's two EndRingNodeIds lists (created when
    /// missing) with the indices of its first and last block. Returns the appended points.
    std::vector<Vec3f> BuildSectionRingNodes(const std::vector<gp_Pnt>& points,
                                             const std::vector<gp_Vec>& tangents,
                                             const std::vector<double>& radii, const int& line);
    /// As BuildSectionRingNodes with one ring position per entry of the line's
    /// SectionPointAngles (degrees from position 0), not closed into a full turn.
    std::vector<Vec3f> BuildSectorRingNodes(const std::vector<gp_Pnt>& points,
                                            const std::vector<gp_Vec>& tangents,
                                            const std::vector<double>& radii, const int& line);
    /// As BuildSectionRingNodes, leaving the EndRingNodeIds lists untouched.
    std::vector<Vec3f> BuildSolidPipeSectionRingNodes(const std::vector<gp_Pnt>& points,
                                                      const std::vector<gp_Vec>& tangents,
                                                      const std::vector<double>& radii,
                                                      const int& line);

    /// \name Prism rings along lines (channelmesh/PrismRings.cpp)
    /// Cells are appended in the cell tables' order (lumivex/PG3Data.h). Prisms are positive
    /// as appended; ring hexahedra are appended with their far face first and become positive
    /// through FlipHexahedraOrientation, which the runner request runs after its connectors.
    ///
    /// The drivers mesh one working line into SolidMeshUnderConstruction: cells, then nodes.
    /// 1 when meshed; 0, with nothing appended, after the message box "when create pipe prism,
    /// each pipe must have 2 sections at least" (a line without sections) or "num of input
    /// section data are not consistency", and without a message when there is no solid.
    /// The first call of BuildPipePrismsByLine or BuildPipePrismsByLine2 on a builder sets the
    /// set-back flags of both ends at every two-end node of ChannelNodeTable, also on lines
    /// that are not meshed; later calls of the same request leave the flags alone.
    ///
    /// Full rings: (L - 1) * K ring hexahedra and K core prisms per section interval.
    int BuildPipePrismsByLine(const int& line);
    /// Sector rings at the line's SectionPointAngles: (L - 1) * (K - 1) hexahedra and K - 1
    /// core prisms per interval; the sector from the last position back to the first stays
    /// open. A list laid backwards round the line (MirrorAnglesRunBackwards) gets the mirror
    /// images of the forward cells, so that both are positive.
    int BuildPipePrismsByLine2(const int& line);
    /// Full rings of prisms only (each ring quad split in two) for the solid-pipe request,
    /// then the connector end data of each end whose node joins two or more ends and has a
    /// connector shape: the end section as a triangulated disc in the node's ConnectorSurface
    /// (each new vertex's attach word its own index there), the disc's outer-ring vertex
    /// indices in the node's ConnectorNodeIds, and the block's solid node indices in
    /// ConnectorEndNodeIds.
    int BuildSolidPipePrisms(const int& line);
    /// The runner drivers' common steps, with sector or full rings.
    int BuildRunnerLineRings(int line, bool sector);
    /// Cells of S sections of full rings, referencing base = the solid's current node count.
    void AppendLineRingCells(int sectionCount);
    /// The same for a sector line, K taken from its SectionPointAngles.
    void AppendLineSectorCells(int sectionCount, const int& line);
    /// 2 (L - 1) K split prisms and K core prisms per interval.
    void AppendSolidPipeRingCells(int sectionCount);
    /// The disc surfaces and outer-ring lists of the qualifying ends of `line`, from the node
    /// points its ring builder returned.
    void AddConnectorEndDiscs(const std::vector<Vec3f>& nodePoints, const int& line,
                              int sectionCount);
    /// ConnectorEndNodeIds entries of the qualifying ends of `line`, whose nodes start at
    /// `base`.
    void RecordConnectorEndNodes(int base, const int& line, int sectionCount);
    /// A new triangle on the three vertices with the unit normal of (a - b) x (b - c) (zero for
    /// a degenerate triangle); the caller owns it.
    CTriangleData* MakeTriangleOfVertices(CVertexData* a, CVertexData* b, CVertexData* c);

    /// \name Bend ring cells (channelmesh/BendRingCells.cpp)
    /// Cells through two section node lists A and B of N = LayerCount * RingCutNumber + 1 solid
    /// node indices each, in block order, positions matched across the bend; hexahedra (far
    /// face first, like the ring hexahedra) and core prisms as along a line.
    ///
    /// (L - 1) K hexahedra and K core prisms between A and B. False, nothing appended, when a
    /// list does not hold N indices or there is no solid.
    bool AppendBendRingCells(const std::vector<int>& a, const std::vector<int>& b);
    /// Appends the m intermediate section blocks in `points` (m * N points, A to B) as nodes,
    /// then the cells of A to block 0, block m - 1 to B and each block to the next: (m + 1)
    /// times the cells of one pair. No points gives the single pair A-B. False, with nothing
    /// appended and the point count logged, when the points are not a whole number of blocks;
    /// also false as AppendBendRingCells.
    bool AppendBendCoreCells(const std::vector<int>& a, const std::vector<int>& b,
                             const std::vector<Vec3f>& points);

    /// \name Bend connector (connectors/BendConnector.cpp)
    /// A disc is a block of N = LayerCount * RingCutNumber + 1 points or solid node indices in
    /// the layout of EndRingNodeIds (ring i at i * K .. i * K + K - 1, ring 0 on the section
    /// circle, the centre last).
    ///
    /// The connector of the two-end node `nodeIndex`, swept from the end disc of the first
    /// end (the larger section radius; the node's first end on a tie) to that of the second.
    /// Unless the node is a straight joint, the first disc is turned in equal steps of at
    /// most 2 pi / K about the axis through the centre of the arc that meets both pipes' end
    /// sections square (a curved line's end section taken where its rings stop); the turned
    /// discs become nodes, the last step meeting the second disc when the sizes are equal.
    /// AppendBendCoreCells joins the discs (AppendBendRingCells when there are none). The
    /// cells of each way are checked as appended (trellis CheckAppendedCells) and taken back
    /// when they fail; the next way is then tried: a turn in legs and a turn about the discs
    /// as they really stand (centre node, outer ring), last the end discs joined directly.
    /// True when the cells of one way were kept; false, with BendConnectorRefusal set, one
    /// log line and nothing appended, for an index outside ChannelNodeTable, a node without
    /// exactly two ends or without a positive size, an end disc that is not one block of
    /// existing solid nodes, a line without direction at its end section, an Open CASCADE
    /// error, or a turn no way builds with sound cells (naming both lines, the angle, the
    /// discs' distance and radius, and the first way's defect).
    bool BuildBendConnectorMesh(int nodeIndex);
    /// Reverses the sense of every ring of `disc` (L rings of K, the centre after them):
    /// entry i * K + j takes entry i * K + (K - j) mod K, so entry 0 of each ring and the
    /// centre stay. A list shorter than L * K is left alone.
    static void ReverseDiscRings(std::vector<int>& disc, int layers, int ringCut);

    /// \name Junction connector, first variant (connectors/JunctionStubs.cpp,
    /// connectors/JunctionConnector1.cpp)
    /// The connector of node `nodeIndex` where two or more pipes meet: stubs of the node's
    /// radius cut against each other, trimmed into one chain per end, welded, lofted to the
    /// pipes' end sections, the opening closed by a hole face; the sewn shell is meshed,
    /// stitched to the end rings and merged into SolidMeshUnderConstruction. True when cells
    /// were appended; false, nothing appended, with a log line naming the node and the reason,
    /// when the node gets none (an index outside ChannelNodeTable, fewer than two ends, an end
    /// without direction, an Open CASCADE error, no surface or volume mesh).
    bool BuildJunctionConnector(int nodeIndex);

    /// \name Junction connector, second variant (connectors/JunctionConnector2.cpp)
    /// The connector of node `nodeIndex` where two or more pipes meet, built from the curves
    /// where the stubs of its ends meet: restrict points on those curves become nodes, each
    /// end disc is stitched to them by prisms through transition rows, the opening no stub
    /// covers gets a meshed hole face with prism layers, and the core is filled with
    /// tetrahedra; the end-disc nodes are the connector's own on the pipes. True when the
    /// cells were appended; false, with one log line naming the node and the reason, when the
    /// node gets none: an index outside ChannelNodeTable, fewer than two ends, no solid, or any
    /// stage that stops or raises. A stage that stops after the first node was appended takes
    /// back every node and cell of the connector and the end-disc positions it changed.
    bool BuildJunctionConnector2(int nodeIndex);

    /// \name Restrict points of a junction's section lines and end transition points
    /// (connectors/SectionRestrictOrder.cpp, connectors/SectionLineRestrictPoints.cpp,
    /// connectors/EndTransitionPoints.cpp)
    /// A restrict-point list holds the points where a connector's surface must carry nodes on
    /// its section lines, once per ring layer: layer l of point i at l * n + i (n = its length /
    /// LayerCount), layer 0 on the section lines. An end code is line index * 2 + side (0
    /// start, 1 end). Ring positions of an end lie on the circle of its node's MaxSectionSize
    /// about the end, position 0 nearest the line's SectionStartReference. Each operation
    /// returns false with a log line, its outputs empty (counts unchanged), when it stops; an
    /// end code, node or line outside its table, a line without edge or a degenerate direction
    /// is such a stop, never an exception.
    ///
    /// `order` is replaced by the first n `points` lying within `tolerance` of `sectionEdges`,
    /// sorted around the end's section circle from the one nearest ring position 0, each with
    /// its circle parameter; `ringMap` by one entry per ring position (RingCutNumber): the
    /// position in `order` of the ordered point nearest it. Needs a restrict point on the
    /// section.
    bool SortRestrictPointsOnSection(int endCode, const std::vector<TopoDS_Shape>& sectionEdges,
                                     const std::vector<gp_Pnt>& points,
                                     std::vector<ConnectorOpeningRecord>& order,
                                     std::vector<int>& ringMap, double& tolerance);
    /// As SortRestrictPointsOnSection for a line of a mirrored run: the circle's axis follows
    /// the line from start to end, the order starts at the point nearest the first node of the
    /// end's disc (EndRingNodeIds) and runs the way the angle list runs round the circle, one
    /// ring position per SectionPointAngles entry, and the map is then corrected so that its last
    /// entry names neither the first point nor the one before it twice. Needs two ordered points,
    /// the angles and the end disc.
    bool SortRestrictPointsOnSection_Mirror(int endCode,
                                            const std::vector<TopoDS_Shape>& sectionEdges,
                                            const std::vector<gp_Pnt>& points,
                                            std::vector<ConnectorOpeningRecord>& order,
                                            std::vector<int>& ringMap, double& tolerance);
    /// Adds 1 to `counts[i]` (sized by the caller like `points`) for every ring position of the
    /// end whose nearest point among the `points` within `tolerance` of the end's section-line
    /// `groups` is point i.
    bool CountRingPointsPerRestrictPoint(int endCode, std::vector<int>& counts,
                                         const std::vector<std::vector<TopoDS_Shape>>& groups,
                                         const std::vector<gp_Pnt>& points, double tolerance);
    /// The restrict-point list of channel node `nodeIndex` whose section lines are `groups`:
    /// per joined end e (node order) N + 1 groups, group j < N the lines shared by ends e and j
    /// (the same edge objects in group (e, j) and (j, e)), group N the closing arcs of e. Each
    /// ring position of each end, carried along its line, gives the nearest place of the end's
    /// lines; per line the places are thinned to about half a ring step apart (edge ends
    /// always kept), coincident edge ends merged into the first, interior places nearest to
    /// fewer than two ring positions dropped; deeper layers lie in the outer band of half the
    /// radius below each point. `points` is replaced (empty when it stops).
    bool FindRestrictPointsOnSectionLines(
        const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups, int nodeIndex,
        std::vector<gp_Pnt>& points, double& tolerance);
    /// As FindRestrictPointsOnSectionLines at a two-end mirror node: a line of a mirrored run
    /// gives its places at its SectionPointAngles, which also bound the thinning angle and the
    /// merge distance; lines shorter than 0.02 of the ring step give none; a lone edge end
    /// merges with the nearest end of another line; only the lines of ends 0 and 1 are
    /// filtered by count; the layers span the whole radius from the centre.
    bool FindRestrictPointsOnSectionLines_Mirror(
        const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups, int nodeIndex,
        std::vector<gp_Pnt>& points, double& tolerance);
    /// The section disc of the end (LayerCount rings of RingCutNumber points, the centre last)
    /// on the circle of its node's MaxSectionSize about the end section (a curved line's curve
    /// point at the end's trimmed parameter), normal to the line; empty when it cannot be made.
    std::vector<gp_Pnt> ComputeNodeEndDisc(const int& endCode);
    /// As ComputeNodeEndDisc with one ring position per SectionPointAngles entry.
    std::vector<gp_Pnt> ComputeNodeEndDisc_Mirror(const int& endCode);
    /// The transition rows between the end's disc and its restrict points: `rows` is replaced
    /// by c rows of W = k * LayerCount + 1 points (k the ring positions where `ringMap`
    /// changes, cyclically), row s position l * k + j on the segment from disc point (l, run
    /// j) to layer l of its mapped restrict point, the last position on the way from the
    /// disc's centre to the node's axis. `pointsPerLayer` is n of the list. False, `rows`
    /// empty, for a map or order naming what is not there.
    bool BuildEndTransitionPoints(const int& nodeIndex, const int& endCode,
                                  const int& pointsPerLayer, const std::vector<gp_Pnt>& points,
                                  const std::vector<ConnectorOpeningRecord>& order,
                                  const std::vector<int>& ringMap, std::vector<Vec3f>& rows);
    /// As BuildEndTransitionPoints on the mirrored disc; the centre path runs to the node.
    bool BuildEndTransitionPoints_Mirror(const int& nodeIndex, const int& endCode,
                                         const int& pointsPerLayer,
                                         const std::vector<gp_Pnt>& points,
                                         const std::vector<ConnectorOpeningRecord>& order,
                                         const std::vector<int>& ringMap, std::vector<Vec3f>& rows);

    /// \name Junction connector, second variant: section curves and closing arcs
    /// (connectors/SectionCurveFit.cpp, connectors/ConnectorArcs.cpp)
    /// Section edge groups of one node of N line ends: entry i (one per end, in the node's
    /// order) holds N + 1 edge lists; list j < N the section of end i with end j, list N the
    /// closing arc of end i. Arc flags: one per end, set when its list N holds a closing arc.
    using SectionEdgeGroups = std::vector<std::vector<std::vector<TopoDS_Edge>>>;
    /// One B-spline edge (degree 3..8, C2, tolerance 0.001) through 500 arc-length samples of
    /// every non-null edge, ordered by their angle about the point opposite the samples'
    /// centroid through `centre`; samples of equal angle are taken once. The edges may come in
    /// any order and orientation. A null edge, with a log line, for no edge or null edges
    /// only, an edge without a curve, or a sampling or fit that fails (nothing escapes the
    /// parallel loops).
    static TopoDS_Edge ApproximateEdgesInAngularOrder(const std::vector<TopoDS_Edge>& edges,
                                                      gp_Pnt centre);
    /// Every list of two or more edges in `grouped` becomes the single edge
    /// ApproximateEdgesInAngularOrder makes of it about `centre` (a list whose approximation
    /// fails is kept). Then, when exactly one of the first grouped.size() arc flags is set,
    /// every entry's list N is emptied and all those flags cleared; with none or several set,
    /// lists and flags stay. `arcFlags` shorter than `grouped` is grown with false.
    static void ApproximateSectionCurveGroups(SectionEdgeGroups& grouped,
                                              std::vector<bool>& arcFlags, gp_Pnt centre);
    /// One B-spline edge through a chain of edges whose ends meet (within 0.01), given in any
    /// order and orientation: 49 parameter steps per edge, 49 M + 1 points, starting at the
    /// chain's last free end point in slot order; the chain is ordered by the angle of the end
    /// points about the point half the node's MaxSectionSize beyond node `nodeIndex`, away
    /// from the joined end points. A null edge, with a log line, for an empty list, a null edge
    /// in it, a node outside ChannelNodeTable, a chain with no joined or only joined end
    /// points, or a failed fit.
    static TopoDS_Edge ApproximateEdgeChain(const std::vector<TopoDS_Edge>& edges,
                                            const int& nodeIndex);
    /// Closes the section circle of every end whose list N in `network` is empty and whose
    /// circle the end's edges do not cover, with one three-point arc of the circle from an end
    /// point of its edges, through the middle of the uncovered stretch, to another end point;
    /// the arc goes to list N and the end's arc flag is set. The circle of end i is given by
    /// `denseSamples[i]` (72,000 points in arc-length order) and `denseTrees[i]` (a kd-tree
    /// over exactly those points); both are only read. An end with a null tree or sample list,
    /// no non-null edge, borders that meet one end point or arc points in a line gets no arc
    /// (logged). `arcFlags` shorter than `network` is grown with false.
    static void BuildConnectorArcs(SectionEdgeGroups& network,
                                   const std::vector<ANNKdTree_Vexel_Base*>& denseTrees,
                                   const std::vector<const std::vector<gp_Pnt>*>& denseSamples,
                                   std::vector<bool>& arcFlags);

    /// \name Connector cores, prism layers and ring stitching (channelmesh/ConnectorCore.cpp,
    /// ConnectorPrismLayers.cpp, ConnectorRingStitch.cpp)
    /// A connector is meshed from the outside in: its surface becomes prism layers, each pipe
    /// end's collar is stitched from ring to opening, and the core left inside is filled with
    /// tetrahedra. Layer lists hold node-index triples into SolidMeshUnderConstruction, list k
    /// the triangles of layer k, list LayerCount - 1 the innermost layer bounding the core.
    /// Every stage here appends nodes and cells at the ends of the solid's vectors and sets
    /// the used counts to the vector lengths; cells are positive in the tables' order.
    ///
    /// Fills the core bounded by `triangles` (three solid node indices each) with tetrahedra:
    /// the boundary nodes are reused, the mesher's interior nodes appended. Meshes twice at
    /// most. False, nothing appended, for an empty list; after the message box "center tri
    /// mesh not correct error~" for a length that is not a multiple of 3; for an index outside
    /// the solid's nodes or when no mesher run succeeds (no message); and, with a log line,
    /// when a boundary node has no mesher node within 1e-9 of the core's box diagonal.
    bool TetMeshConnectorCore(const std::vector<int>& triangles);
    /// As TetMeshConnectorCore with three mesher runs (the last accepting a boundary step that
    /// answers 1); with `fillSingleLoop` a surface of exactly one open loop is first closed by
    /// a fan from the loop vertex nearest `reference` (MirrorFanPositions).
    bool TetMeshMirrorConnectorCore(const std::vector<int>& triangles, const Vec3f& reference,
                                    const bool& fillSingleLoop);
    /// Prism layers over the connector `surface` (triangles) about channel node `nodeIndex`
    /// of radius R = its MaxSectionSize: every inner vertex gets one node per layer k at
    /// P + unit(v - P) * SectionRadiusSteps[k] * R; the vertex nearest boundary point b of
    /// `boundary` (an index into `points`) takes the caller's nodes base + b + k * stride. One
    /// prism per face and layer gap, its outer-layer triangle first unless the first face's
    /// normal points away from the node. Each face's triple of layer k, against the face's
    /// corner order, goes to `layers[k]` (lists must number at least LayerCount). The
    /// surface's attach words are overwritten (layer-0 node of each vertex). False, nothing
    /// appended, with a log line, for a null surface, a quadrangle, too few lists, a boundary
    /// index outside `points`, two boundary points nearest one vertex, or an inner vertex at
    /// the node. A node index outside ChannelNodeTable throws the table's exception.
    bool AppendConnectorPrismLayers(CSurfaceData* surface, const int& nodeIndex,
                                    const std::vector<int>& boundary,
                                    const std::vector<Vec3f>& points, const int& base,
                                    const int& stride, std::vector<std::vector<int>>& layers);
    /// Ring stitching of one pipe end to a connector opening (the layouts are described in
    /// channelmesh/internal/ConnectorRingStitch.h). `loops` (transition loops, groups of
    /// LayerCount * m + 1 points) are appended as nodes first; prisms fill the collar from the
    /// ring through the loops to the opening in every layer gap; opening nodes that end up
    /// inside a run of pairs are appended to `runPoints` once per gap. Nothing but the disc is
    /// recorded when the map never changes (m = 0) or `loops` holds no whole group (logged).
    /// Refused with a log line, nothing appended, for lists of the wrong length or node
    /// indices outside the solid. `node` is not read.
    ///
    /// Full ring: the disc to layers[LayerCount], each prism's bottom triangle to layers[k]
    /// and the top triangles of the last gap to layers[LayerCount - 1] (LayerCount + 1 lists).
    void StitchRingToConnectorMesh(const ChannelNode& node, const std::vector<Vec3f>& loops,
                                   const std::vector<int>& ring,
                                   const std::vector<ConnectorOpeningRecord>& openings,
                                   const std::vector<int>& ringToOpening, const int& base,
                                   const int& stride, std::vector<int>& runPoints,
                                   std::vector<std::vector<int>>& layers);
    /// Full ring at a mirror node: the disc, then the top triangles of the last gap, then
    /// (unless `skipOpeningFan`) the fan of the opening's innermost nodes about `apex`, all
    /// to `innermost`.
    void StitchRingToMirrorConnectorB(const ChannelNode& node, const int& apex,
                                      const std::vector<Vec3f>& loops, const std::vector<int>& ring,
                                      const std::vector<ConnectorOpeningRecord>& openings,
                                      const std::vector<int>& ringToOpening, const int& base,
                                      const int& stride, std::vector<int>& innermost,
                                      std::vector<int>& runPoints, const bool& skipOpeningFan);
    /// Half ring cut by the mirror plane (P = the map's length): as the B form over the open
    /// half, the cut closed on the innermost layer with the loops' centre points, the opening
    /// fan with `closeOpeningFan`; with the lowest bit of `orientation` 0 every prism made
    /// lists its layer k + 1 triangle first. With m = 0 only the disc is recorded (logged).
    void StitchRingToMirrorConnectorA(const ChannelNode& node, const uint8_t& orientation,
                                      const int& apex, const std::vector<Vec3f>& loops,
                                      const std::vector<int>& ring,
                                      const std::vector<ConnectorOpeningRecord>& openings,
                                      const std::vector<int>& ringToOpening, const int& base,
                                      const int& stride, std::vector<int>& innermost,
                                      std::vector<int>& runPoints, const bool& closeOpeningFan);
    /// Pairs of the last loop's layer-0 nodes (aBase + i for change position i) with opening
    /// nodes (record index + base): change position i pairs with the records from its map
    /// entry up to, not including, the next change position's entry, stepping by `direction`
    /// (+1 or -1) cyclically. `a` and `b` are replaced; both come back empty, with a log line,
    /// for another direction or a change position or map entry outside the map or records.
    void ZipLoopToOpening(const int& direction, const std::vector<int>& ringToOpening,
                          const std::vector<int>& changes, const int& aBase, const int& base,
                          const std::vector<ConnectorOpeningRecord>& openings, std::vector<int>& a,
                          std::vector<int>& b);
    /// As ZipLoopToOpening, except that the change position at the last ring position gets
    /// its first pair only.
    void ZipHalfLoopToOpening(const int& direction, const std::vector<int>& ringToOpening,
                              const std::vector<int>& changes, const int& aBase, const int& base,
                              const std::vector<ConnectorOpeningRecord>& openings,
                              std::vector<int>& a, std::vector<int>& b);

    /// \name Runner-path passes (channelmesh/RunnerPathPasses.cpp)
    /// Rebuilds the channel graph (trim points seeded, kind-2 lines left out), then sets
    /// NearPart of the line of every free end (a node of one end) that lies within half its
    /// node's MaxSectionSize of the nearest face of a part surface; the surfaces are tried in
    /// array order and the first close one decides. Null surfaces and surfaces without faces
    /// are skipped. NearPart is never cleared.
    void FlagLinesTouchingPart(CArray<CSurfaceData*>& parts);
    /// For every line not of kind 2 that fails IsLineLongEnough: scales the section sizes of
    /// every end at its start node, then at its end node, by 0.9, 0.8, ... of the previous
    /// (recomputing that node's set-backs) until the line passes. False, stopping at that line
    /// with the sizes as scaled so far, when a side still fails after the ninth factor; that
    /// line is then logged with LogLineTooShortForItsSections.
    bool ShrinkEndSectionsOfShortLines();
    /// Swaps node slots 0-3 with 4-7 of the used hexahedra of SolidMeshUnderConstruction;
    /// doing it twice restores every cell. Nothing happens without a solid.
    void FlipHexahedraOrientation();

    /// \name Connector dispatch (connectors/ConnectorDispatch.cpp)
    /// The builders a channel node can be sent to.
    enum class ConnectorKind { None, Bend, Mirror, Junction, Junction2 };
    /// What one dispatch did. Each node sent to a builder counts once under its kind;
    /// a node whose builder does not exist counts there too and is listed apart.
    struct ConnectorTally {
        int bends = 0, bendsBuilt = 0;
        int junctions = 0, junctionsBuilt = 0;  ///< both variants
        int mirrors = 0, mirrorsBuilt = 0;
        std::vector<int> plainBends;  ///< two collinear ends of one size: no connector
        std::vector<int> unbuilt;     ///< sent to a builder that made no cells
        std::vector<int> noBuilder;   ///< sent to a builder that does not exist
        /// Three or more ends with the mirror flag, sent to the junction builder by the flag
        /// dispatch (the mirror-node builder only builds two-end nodes).
        std::vector<int> rerouted;
        /// Nodes whose connector was built but whose cells failed the appended-cell check
        /// (trellis/SolidMeshCheck.h) and were taken back, with the defect; also in unbuilt.
        std::vector<std::pair<int, std::string>> failedCheck;
        /// Nodes whose builder made no cells and said why (the bend connector), with the
        /// reason; also in unbuilt.
        std::vector<std::pair<int, std::string>> refused;
    };
    /// Walks ChannelNodeTable once and sends every node of two or more ends to its builder:
    /// two ends to the mirror-node builder when the node has the mirror flag, else to the bend
    /// connector; three or more to the junction connector (variant 0: the second variant, any
    /// other value: the first). Plain bends (IsPlainBendNode) are skipped. Every node without
    /// cells gets a log line; the walk goes on whatever a builder does. A connector whose cells
    /// fail the appended-cell check is taken back whole (its pipes' end discs put back) and
    /// counted as unbuilt.
    ConnectorTally BuildConnectors(unsigned junctionVariant);
    /// As BuildConnectors, by the node's flags: plain bends skipped, then the mirror flag sends
    /// two-end nodes to the mirror-node builder and the others to the junction connector, then
    /// the straight-through flag to the bend connector, any other node to the junction
    /// connector whatever its end count.
    ConnectorTally BuildConnectorsByNodeFlags(unsigned junctionVariant);

    /// \name Connector face sewing (channelmesh/ConnectorSewing.cpp)
    /// Sews the faces of `shape` at `tolerance` (sewing, degenerate-shape analysis and cutting
    /// on, manifold mode): its first face with a compound of the others, the shape replaced by
    /// the result. False, the shape unchanged, after the message box "when sewing connector,
    /// it without any face error 4 !!" when it has no face.
    static bool SewConnectorFaces(TopoDS_Shape& shape, double tolerance);
    /// Sews in place, at 0.1, the ConnectorShape of every node of ChannelNodeTable with two or
    /// more joined ends and a shape; a shape left with more free boundary loops than the node
    /// has ends is sewn again from its loose faces at 0.02, 0.05 and 0.1 of the node's
    /// MinSectionSize (those above 0.1 mm), the first that leaves one loop per end kept, else
    /// the first sewing. A shape without a face is kept, after the message box
    /// "when sewing connector, it without any face error 3 !!", the later nodes are still
    /// sewn, and the result is false.
    bool SewConnectorShapes();

    /// \name Connector mesh clean-up, boundary merge and paste (channelmesh/ConnectorCleanup.cpp)
    /// The solid-pipe connector's CAD-surface mesh made ready to close, in this order. Each
    /// returns the mesh it was given, changed in place, or null (the mesh is then neither
    /// freed nor restored).
    ///
    /// Merges the nodes closer than a thousandth of the mean length of the shortest tenth
    /// (n / 10 + 1) of its edges, relations rebuilt. Null for a null mesh, and after the
    /// message box "No any edge at connector mesh error!!" for a mesh without edges.
    static CSurfaceData* MergeCloseConnectorNodes(CSurfaceData* mesh);
    /// Cuts the mesh's boundary (relations current) down to one vertex per pipe-end ring point
    /// of node `nodeIndex` (ConnectorNodeIds into its ConnectorSurface): each ring point keeps
    /// the nearest boundary vertex among those that count it among their two nearest, and
    /// every run of other boundary vertices collapses into the kept vertex before it, the
    /// faces along the run's boundary edges deleted. Returns the mesh without relations,
    /// unused nodes freed. Null: the node or its disc data missing; after the message box
    /// "boundary vertex search problem, when merge unwant point" for a boundary vertex
    /// without two neighbours; after "merge unwant boundary point error !! " for a ring point
    /// no boundary vertex takes; without message for a boundary that is not made of simple
    /// loops or a loop without a kept vertex (each walk stops after n + 1 steps).
    CSurfaceData* MergeUnwantedBoundaryPoints(CSurfaceData* mesh, int nodeIndex);
    /// Adds the node's end-disc triangles to the mesh, each disc ring vertex replaced by the
    /// nearest boundary vertex of the mesh, the other disc vertices copied; the node's
    /// ConnectorSurface is emptied (the object stays) and its ConnectorNodeIds cleared.
    /// Relations rebuilt before the boundary search and at the end. Null after the message
    /// box "input connector mesh is null, can't paste !!" for a null mesh, and for a node
    /// without disc data (nothing changed).
    CSurfaceData* PasteConnectorMesh(CSurfaceData* mesh, int nodeIndex);

    /// \name Connector surface clean-up and ring matching (channelmesh/ConnectorRingMatching.cpp)
    /// Layer lists: list k (k < LayerCount) holds three solid node indices per triangle of
    /// layer k of a connector's offset surface, list 0 the outer layer, triangle i of every
    /// list the offset of triangle i of list 0; further lists are left alone.
    ///
    /// Repeats passes until one removes nothing; `followers` is first set to one empty list
    /// per node of SolidMeshUnderConstruction.
    /// A collapse's moves: (solid node, solid node it moves onto), every layer's and follower's.
    using ConnectorCollapseMoves = std::vector<std::pair<int, int>>;
    /// Says whether a collapse may be made; an empty one allows every collapse.
    using ConnectorCollapseFilter = std::function<bool(const ConnectorCollapseMoves&)>;
    void CollapseBadConnectorTriangles(std::vector<std::vector<int>>& layers,
                                       std::vector<std::vector<int>>& followers,
                                       const ConnectorCollapseFilter& allowed = {});
    /// One pass: every outer triangle of aspect ratio 20 or more, in list order, loses its
    /// shortest edge (the lower slot on a tie) when that edge has two unmarked faces,
    /// neither end node moved in this pass and `allowed` (when given) takes the moves: in
    /// every layer the first end's node and its followers move onto the second end's node,
    /// which adds them to its own followers, and the faces around it name that node. The
    /// lists are then compacted. True when a triangle was removed; false, nothing changed,
    /// without a solid or for lists that name nodes outside it.
    bool CollapseBadConnectorTrianglesPass(std::vector<std::vector<int>>& layers,
                                           std::vector<std::vector<int>>& followers,
                                           const ConnectorCollapseFilter& allowed = {});
    /// Swaps, for every boundary edge of the mesh (taken before any change), the first edge of
    /// its face, in slot order, whose two faces are folded by more than 60 degrees. The
    /// mesh's relations are built for the call and removed at its end.
    static void SwapFoldedEdgesAtBoundary(CSurfaceData* mesh);
    /// Appends the connector volume to SolidMeshUnderConstruction: each end-ring node of the
    /// node's joined ends (EndRingNodeIds of the working lines) claims its nearest connector
    /// node (a later claim wins), the unclaimed connector nodes are appended, then the cells,
    /// hexahedra, prisms, pyramids and tetrahedra, renumbered. The used counts then equal the
    /// vector lengths. Nothing happens without a solid, a connector or a valid node.
    void MatchConnectorPointsToRings(const CSolidDataNew* connector, const int& nodeIndex);

    /// \name Connector shell meshing and the edge triangulation fallback
    /// (channelmesh/ConnectorShellMeshing.cpp, channelmesh/ConnectorEdgeTriangulation.cpp)
    /// The triangle mesh of the sewn `shell` of channel node `nodeIndex` (a valid index) whose
    /// free boundary keeps exactly the RingCutNumber points where each joined end's ring will
    /// attach: on the circle of the node's MaxSectionSize about the end's trim point (curved
    /// line: the curve point at the trim parameter, or at the end), normal to the line, the
    /// first point nearest the line's SectionStartReference. The points are pinned on the
    /// shell's free edges, the CAD-surface mesher runs at three quarters of the ring's arc step
    /// (once more, removing nano edges below a tenth of that, when the mesh has not one loop
    /// per end or has a non-manifold edge), the mesh is oriented outward, and every other
    /// boundary vertex merges into the nearer of the pinned vertices before and after it along
    /// its loop. A new surface without relations, owned by the caller; attach words: 0 inner,
    /// -1 boundary, -199 pinned. Null, with nothing left allocated, when a mesher run gives
    /// no mesh or a boundary loop cannot be read. Open CASCADE's errors for a zero direction
    /// or a negative radius reach the caller.
    CSurfaceData* MeshConnectorShell(const TopoDS_Shape& shell, const int& nodeIndex);
    /// The connector surface made without the mesher: the free boundary edges of `shape` are
    /// walked end to end into one polygon, sampled at their ends and at the parameters of the
    /// restrict `points` that lie inside an edge (a point nearest an edge end adds nothing),
    /// and the polygon is closed by the ear filler. A new surface with relations built, its
    /// vertices in polygon order, owned by the caller. Null when the shape has no free
    /// boundary edge, an edge has no curve, the walk does not close one loop through every
    /// edge (several loops), or fewer than three samples remain.
    static CSurfaceData* TriangulateConnectorFromEdges(
        const TopoDS_Shape& shape, const std::vector<ConnectorRestrictPoint>& points);

    /// \name Solid-pipe connectors (channelmesh/ConnectorSolidPipes.cpp)
    /// Fills every connector node of ChannelNodeTable (two or more joined ends and a connector
    /// shape) with a volume mesh whose nodes on the pipe end sections are the rings' own: the
    /// shapes are sewn, every node gets its restrict points, then each is meshed by the
    /// CAD-surface mesher (once more with sewing when the mesh or its clean-up fails), closed
    /// with its end discs and converted (hybrid, else tetrahedral). Each volume is appended to
    /// SolidMeshUnderConstruction on its own, the pipe end nodes of ConnectorEndNodeIds taking
    /// over the connector nodes within 1e-4 mm of them, and taken back whole (logged) when its
    /// cells fail the appended-cell check (trellis/SolidMeshCheck.h). A node whose chain fails
    /// twice, or whose conversion fails, is left without cells.
    void MeshSolidPipeConnectors();
    /// One restrict point per ConnectorNodeIds entry of node `*nodeIndex` (a ring vertex of its
    /// ConnectorSurface): the nearest place of the connector shape's free boundary, on a
    /// vertex (its first free edge) or inside an edge; a place inside a face is left unplaced.
    /// *ConnectorPoints is resized to the ring list first and each record's Point set to its
    /// ring vertex. False, after the message box "can't find restrict point from pipe endpoint
    /// to connector surface ", when the shape has no free edge or a distance cannot be
    /// computed (the later records stay unplaced); false without message for an index outside
    /// the table or a node without its work data.
    bool FindPipeEndRestrictPoints(int* nodeIndex);
    /// Appends `connectors` to SolidMeshUnderConstruction: each node of ConnectorEndNodeIds
    /// claims its nearest connector node (a later claim wins), only the unclaimed connector
    /// nodes are appended, and every cell (tetrahedra, prisms, pyramids, hexahedra) follows,
    /// renumbered. The used counts then equal the vector lengths. Any cells will do (a
    /// connector need not hold a tetrahedron); nothing happens without a solid or a connector
    /// with nodes and cells.
    void AppendConnectorSolid(CSolidDataNew* connectors);

    /// \name Junction stitching to rings (channelmesh/JunctionStitching.cpp)
    /// The volume mesh of a variant-1 junction connector, as a new solid (domain -1) with its
    /// own numbering, owned by the caller, who merges it by MatchConnectorPointsToRings. Every
    /// open loop of `surface` (n vertices) becomes a disc of LayerCount layers towards the
    /// loop's centroid, capped towards the node by (L - 1) n pyramids and n tetrahedra (with
    /// one layer no tetrahedra: the disc's n triangles bound the core); the closed surface left
    /// inside is meshed with tetrahedra (the connector mesher, twice at
    /// most), whose copies of the disc, centre and apex nodes are merged with them. Where the
    /// loop's pipe end (the joined end whose trim point is nearest the centroid) is thinner
    /// than the node's MaxSectionSize, hexahedra and prisms join the disc to a copy of the
    /// end's ring nodes (EndRingNodeIds); hexahedra come with their two faces swapped, as
    /// FlipHexahedraOrientation expects. The surface is changed (caps added, attach words
    /// overwritten, vertices without faces deleted); the caller still frees it. Null, with a
    /// log line, when both mesher runs fail, a loop has no pipe end, or a thin end's ring
    /// list does not have RingCutNumber nodes per layer for a loop of that many vertices. A
    /// node or line index outside its table raises the table's invalid-argument error.
    CSolidDataNew* StitchJunctionToRings(CSurfaceData* surface, const int& nodeIndex);

    /// \name Mirror-node connector (connectors/SectorPlanes.cpp, connectors/EndPlaneHoleCut.cpp,
    /// connectors/MirrorNodeConnector.cpp)
    /// The section of `shape` by the sector planes of the end at position `endSlot` of node
    /// `nodeIndex`'s joined ends, `direction` the star axis (not normalised); null on failure.
    TopoDS_Shape SectionShapeBySectorPlanes(int& nodeIndex, int& endSlot, const double direction[3],
                                            TopoDS_Shape shape);
    /// The side of `shape`, cut by the plane through the node along `direction` and the end's
    /// first section point, that faces the end's middle section point; null on failure.
    TopoDS_Shape CutHoleShapeAtEndPlane(int* nodeIndex, int* endSlot, const double* direction,
                                        TopoDS_Shape shape);
    /// Fills the hole bounded by end `*end`'s free stretch (its last edge group) and the
    /// non-degenerated edges of `section` by the split method; null on failure.
    TopoDS_Shape FillConnectorHoleFromBoundary(
        int* nodeIndex, const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups, int* end,
        TopoDS_Shape& section);
    /// The connector of a two-end node with the mirror flag, built as one sector of the full
    /// star of its mirror images and appended to SolidMeshUnderConstruction: the branch's
    /// missing mirror images are added as rotated copies for the section curves only, both
    /// pipe end discs are stitched to restrict points on those curves, the sector's surface
    /// gets prism layers and the core tetrahedra. True when the cells were appended. False,
    /// with one log line naming the node and the reason and nothing of the connector left in
    /// the solid, for an index outside ChannelNodeTable, a node without exactly two ends, no
    /// solid, or any stage that stops (no sector boundary, no shell, no surface mesh, no core,
    /// an Open CASCADE error). The working tables are as they were after every call.
    bool BuildMirrorNodeConnector(int& nodeIndex);

    /// \name Final passes of the runner solid (channelmesh/RunnerFinalPasses.cpp)
    /// Lines with a mirror number above 1 and the line with the second-mirror flag are the
    /// mirrored lines; the mirror planes pass through the second-mirror line's axis and the
    /// first and last sector positions of its end ring.
    ///
    /// 0 when the mirror numbers pass; 2 (nothing changed but `secondMirrorLine`) when some
    /// line without the second-mirror flag is mirrored more than twice. `secondMirrorLine` gets
    /// the last line with the second-mirror flag (the caller sets -1). When the mirrored lines
    /// times the largest mirror number times `factor` exceeds RingCutNumber, that product
    /// becomes RingCutNumber and SizeRatio 12 / product (clamped as SetSizeRatio does).
    int CheckMirrorNumbersAndRingCut(int& secondMirrorLine, int factor);
    /// At every plain bend node (IsPlainBendNode), moves each pair of nodes of the two end
    /// discs (EndRingNodeIds, paired position by position after turning the first disc's
    /// order when the discs run opposite ways) to one position of SolidMeshUnderConstruction:
    /// on the ray from the node through the pair's midpoint, as far out as the first node (the
    /// node's position when the midpoint is the node). The later node merge joins each pair. A
    /// node whose discs are missing, differ in length or name nodes the solid lacks (logged)
    /// is skipped.
    void AlignRingsAtPlainNodes();
    /// Sets MirrorPlane1 and MirrorPlane2 through the end of the first second-mirror line
    /// that joins no other line and sets MirrorPlanesSet. Without such a line nothing
    /// changes; when its end ring is missing, the line has no length or a sector boundary
    /// lies on its axis, the planes stay as they were, MirrorPlanesSet is false and a log line
    /// says why.
    void AdjustSecondMirrorEnd();
    /// Replaces the prism list of `solid` by its prisms with six distinct nodes, in order;
    /// m_PrismCount becomes the new length and mirror-face words of one per cell follow their
    /// cells. Cell addresses change: no face-neighbour relation may be present. Null solid or
    /// prism list: nothing.
    void RemoveDegeneratePrisms(CSolidDataNew* solid);
    /// Writes m_pVertexFlag (per node: 1 on MirrorPlane1, 2 on MirrorPlane2, 3 on both, 0 on
    /// neither, within 0.01 times the shortest boundary edge) and m_MirrorFaceMask (per cell,
    /// hexahedra, prisms, pyramids, tetrahedra: bit f when face f lies on a plane) of
    /// SolidMeshUnderConstruction. Faces all of whose nodes lie on one plane are flagged, then
    /// free faces of neighbouring cells within 5 degrees of parallel to the nearer plane, pass
    /// by pass. Nothing happens (logged) unless MirrorPlanesSet; the face-neighbour relation
    /// is built and removed again.
    void MarkInterfaceFaces();

    /// \name Parameters
    double Ratio = 1.1;         ///< set-back factor of the channel-network stages
    double SizeRatio = 1.0;     ///< element length along a line / the line's mean radius
    int32_t LayerCount = 4;     ///< ring layers; layer 0 on the section circle
    int32_t RingCutNumber = 6;  ///< nodes per ring layer
    int32_t SectionCountA = 2;  ///< first weight of the radial layer distribution
    int32_t SectionCountB = 2;  ///< second weight
    std::vector<double> SectionRadiusSteps;  ///< LayerCount fractions, 1.0 first
    /// \name CAD-surface mesher options of a solid-pipe connector run (no setter)
    int32_t PhysicalSizeMode = 1;   ///< 0 none, 1 one global size, 2 size maps
    int32_t GeometricSizeMode = 0;  ///< 0 off
    double Gradation = 1.2;
    bool QuadDominant = false;
    /// \name Mirror planes of the second-mirror line (runner request)
    gp_Pln MirrorPlane1;
    gp_Pln MirrorPlane2;
    /// Set by AdjustSecondMirrorEnd when both planes are set; MarkInterfaceFaces needs it.
    bool MirrorPlanesSet = false;
    /// \name Request state
    /// Set by the first ring driver of the request once the two-end nodes' set-back flags are.
    bool TwoEndNodeSetbacksMarked = false;
    /// Why the last BuildBendConnectorMesh made no cells, naming the lines; empty after one
    /// that did.
    std::string BendConnectorRefusal;
};

/// One point per entry of SectionPointAngles of the line of `endCode` (degrees from the start
/// point) on the circle of its node's largest size about the node (curved: about the curve's
/// end) normal to the line there; the start point is the circle's point nearest the line's
/// SectionStartReference (its first point when that cannot be found, logged). `points` is
/// replaced. Needs a reference and a node at that end.
void CalcLineEndSectionStartPoint(int& endCode, std::vector<gp_Pnt>& points);

/// The smallest angle in degrees between the lines at node `nodeIndex` (each line's direction
/// from its end at the node to its other end point); 180.0 for an index out of range or a node
/// without ends.
double MinAngleAtNode(int nodeIndex);
