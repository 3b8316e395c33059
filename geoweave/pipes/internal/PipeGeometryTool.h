// CPipeGeometryTool: pipe geometry operations, without state of their own. Its methods take
// line indices and end numbers and work on the volume-line records in place; the pipe-mesh
// builder derives from it.
//
// The pipe-body stages below work on VolumeLineTable (the saved lines, record i paired with edge
// i + 1 of VolumeLineEdgeMap), never on the working copies. Line indices are 0-based; an end
// argument is 1 for a line's start and 2 for its end, while a neighbour-list entry is an end
// code, line * 2 + (0 start, 1 end). Lengths are millimetres. The builder derived from this
// class has stages of the same names for the working copies, which hide these: call these on
// a CPipeGeometryTool. Open CASCADE errors that a stage does not catch reach the caller; the
// pipe-body request catches them and refuses the route.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"

struct ANNTree;
namespace pipes_internal {
struct JunctionArm;
}

class CPipeGeometryTool {
public:
    /// Sets `points` to 360 points of the circle of `centre` and `radius` perpendicular to
    /// `normal`, one per degree (a degree being 3.1415926 / 180), starting at centre + radius *
    /// (ny, -nx, 0) / |(nx, ny)| and turning counter-clockwise about the normal; a normal along
    /// Z starts at +X. The normal is normalised first; a zero normal counts as +Z. The fourth
    /// word of each entry is left as it was (zero for new entries).
    void MakeCirclePoints360(const Vec3f& centre, const Vec3f& normal, double radius,
                             CArray<VolumnLinesPt3d>& points) const;

    /// \name End neighbours and set-backs (pipes/PipeGeometryTool_Neighbours.cpp)
    /// Fills both neighbour lists of every line (the other lines' ends within 1e-5, nearest
    /// first, -1 in the empty slots), resets the set-back flags and trim points, then sets back
    /// every bent joint and junction: the trim point (and on a curved line its parameter)
    /// lies the set-back from the end into the line. Returns true when an end with three or
    /// more neighbours was set back as a junction; false for an empty table, when none was, and
    /// when a neighbour list would overflow (a message box; lists filled so far stay, nothing
    /// else is done). A straight line whose set-backs add up to more than its length tightens
    /// the elbows at its ends (both lines of each alike) to turn on down to 1.06 times their
    /// size, leaving 0.3 mm between its trim points; a junction keeps its set-back. A line still
    /// too short keeps its set-backs, with one log line naming it. Raises, leaving the lines
    /// visited before set back, when a joined end has no direction (zero-length line or tangent),
    /// when a curved line has no edge or is shorter than its set-back.
    bool FindVolumeLineNeighbours();
    /// The two-line joint at `end` (1 or 2; anything else does nothing) of `line`, whose list
    /// holds one end: both ends are set back by 1.1 r / tan(a / 2), r the larger size, a the
    /// angle between the lines' inward directions, unless the joint is within 2 degrees of
    /// straight or of folded back, where both flags are cleared. With a curved line, where the
    /// elbow between the trim sections would turn on less than 1.05 r, both are set back by the
    /// length nearest the above whose elbow turns on 1.1 r, else the one whose elbow turns on the
    /// most (when that is at least 1.05 r). Raises as above.
    void SetBackTwoLineJoint(int line, int end);
    /// The junction at `end` (1 or 2) of `line`: every member with a tightest angle above 2
    /// degrees is set back by 1.1 R / tan(angle / 2), R the largest size of the junction.
    /// Raises as above.
    void SetBackJunctionEnds(int line, int end);
    /// Removes every straight line no longer than 1.1 times the largest size at its ends
    /// (neighbours' included), moving the listed neighbour end points (not their edges) to its
    /// midpoint; the table and edge map keep their order and pairing. Needs current neighbour
    /// lists.
    void CollapseShortStraightLines();

    /// \name Routes (pipes/PipeGeometryTool_Routes.cpp)
    /// Numbers the connected groups of lines 1, 2, ... in the order of their lowest line,
    /// following slots 0 to 8 of each neighbour list, writes every RouteId and sets
    /// VolumeLineRouteCount (0 for an empty table). Needs current neighbour lists.
    void LabelVolumeLineRoutes();
    /// Gives `line` and every line reached from it that has no route yet the number `route`;
    /// returns at once when `line` has one. Iterative, so a route's length is not limited by
    /// the call stack.
    void PropagateRouteId(int line, int route);

    /// \name Bend helpers (pipes/PipeGeometryTool_Bends.cpp)
    /// The closest pair between the ring samples of `lineA` and `lineB`: circle 1 selects the
    /// start ring (samples 0-359), anything else the end ring (360-719). Writes the pair's
    /// sample indices and their midpoint, and returns `midpoint`; among equal distances the
    /// lowest sample of lineA wins.
    double* FindClosestSectionPoints(double midpoint[3], int lineA, int lineB, int circleA,
                                     int circleB, int& sampleA, int& sampleB) const;
    /// Sweeps `profile` about the axis through (ox, oy, oz) along (dx, dy, dz) by `angle`
    /// radians into `swept`, and its end position into `lastSection`. Returns false, with both
    /// outputs untouched, for a zero axis or a revolution that cannot be made.
    bool RevolveProfile(TopoDS_Shape profile, double ox, double oy, double oz, double dx, double dy,
                        double dz, double angle, TopoDS_Shape& swept,
                        TopoDS_Shape& lastSection) const;

    /// \name Section wires (pipes/PipeGeometryTool_Sections.cpp)
    /// For both ends of every line of `route`: the loft section (circle and two-arc wire of
    /// the line's size about the trim point), the point section (the same about the end
    /// point) and 360 ring points of 1.1 times the largest size at that end about the trim
    /// point, all perpendicular to the end's direction. At a two-line joint that is not set
    /// back the first line hands the same shapes to the other when their sizes there agree. An end
    /// is written whole or not at all; an end without a direction gets no sections (its wires are
    /// cleared, so the line is not lofted) and a log line. Raises (ends already built stay) when a
    /// curved line has no edge or a size cannot make a circle.
    void BuildRouteSectionWires(int route);

    /// \name Route end pieces (pipes/PipeGeometryTool_RouteEnds.cpp)
    /// Clears the handled and ready flags of every end of `route`, then gives each unhandled
    /// end its piece, triangulated: a free end a flat cap on its point wire (none where
    /// PresetPieceEnd names it, or where the wire has no plane: logged), a set-back two-line
    /// joint its bend piece, an end where three or more lines meet its junction piece
    /// (BuildJunctionSurfaces). A free end is handled either way and ready only with a piece; a
    /// joint that is not set back needs none, or a flat ring between two sizes
    /// (CloseStraightStep). Needs the route's section wires.
    void BuildRouteEndsAndJunctions(int route);
    /// The bend piece at `end` (1 or 2; anything else does nothing) of `line`, whose neighbour
    /// list holds one end: the loft section of the larger size revolved about the midpoint of
    /// the closest ring samples (beside a curved line or a tightened elbow: about the axis of
    /// the turn that carries one trim section onto the other) onto the neighbour's section, with a
    /// reducer ring on the side of the thinner line; the neighbour's loft wire becomes the bend's
    /// last section. Builds nothing and sets no flag when the lines or the turn lie within 2
    /// degrees of straight or folded back, or when the revolution fails (logged).
    void BuildBendPiece(int line, int end);
    /// The straight joint (not set back, one neighbour) at `side` (0 start, 1 end) of `line`:
    /// nothing when both lines have one size there; else the neighbour's piece is a flat ring
    /// in this line's loft section out to its own size, whose circle becomes its loft wire.
    void CloseStraightStep(int line, int side);

    /// \name Junction trims (pipes/PipeGeometryTool_JunctionSurfaces.cpp, _JunctionTrims.cpp)
    /// The piece of the node at `end` (1 or 2) of `line`, where the end's first two neighbour
    /// slots are set. Every end of the node is marked handled first, so the node is built once.
    /// A right-angle tee or corner (ends collinear within 170-181 degrees, perpendicular within
    /// 89-91) is built in its frame, placed on the node, and its sections become the arms' loft
    /// wires; every other node gets stubs of the largest size R along its lines, cut, trimmed and
    /// lofted onto the lines' loft wires, with a three-sided face or a plate over the centre,
    /// and a filling face over any other loop left open off the arms' sections (a loop that
    /// cannot be filled is logged and left). The piece is stored on this end only, triangulated
    /// and then marked ready. Raises on a line without direction, a curved line without its
    /// edge, or two ends 2 degrees apart or less (naming the node), with the node's ends marked
    /// handled.
    void BuildJunctionSurfaces(int line, int end);
    /// The piece of a right-angle corner about the origin: arms along +X, +Y, +Z (a right-handed
    /// order is the caller's), stubs of radius `R` from the node to 2 R, each arm's section (a
    /// circle of its own radius at 1.1 R, as a wire) written to its output, and a three-sided
    /// face over the free octant. An end code other than 1 or 2 leaves that arm out. Returns a
    /// compound; raises for a radius that makes no circle.
    TopoDS_Shape BuildCornerJunction(double R, double r0, double r1, double r2, int end0, int end1,
                                     int end2, double tol, TopoDS_Shape& section0,
                                     TopoDS_Shape& section1, TopoDS_Shape& section2);
    /// The same for a tee: the run along +X and -X, the stem along -Y, no centre face.
    TopoDS_Shape BuildTeeJunction(double R, double r0, double r1, double r2, int end0, int end1,
                                  int end2, double tol, TopoDS_Shape& section0,
                                  TopoDS_Shape& section1, TopoDS_Shape& section2);
    /// The older general form of BuildJunctionSurfaces: stubs along the lines themselves (a
    /// curved line's through six circles up to its trim point), every pair intersected, then
    /// FinishJunctionAtLineEnd. Marks every end of the node handled.
    void BuildJunctionSectionsAtLineEnd(int line, int end);
    /// Completes the older form from sampled arms with their trim curves (`lines[k]` the line of
    /// arm k): trims, welds, rebuilds and lofts them onto the lines' loft wires, closes three
    /// closed arms with a face and stores the piece on arm 0's end, ready. Does nothing when the
    /// lists do not match.
    void FinishJunctionAtLineEnd(std::vector<pipes_internal::JunctionArm>& arms,
                                 const std::vector<int>& lines, double tol);

    /// \name Reducer rings (pipes/PipeGeometryTool_Reducers.cpp)
    /// A circle of `radius` about the trim point of `line` at `end`, split into two arcs
    /// nearest the joints of that end's loft wire. Returns the loft wire itself when it does
    /// not have exactly four vertex visits, a null shape for an end other than 1 or 2. Writes
    /// nothing.
    TopoDS_Shape MakeResizedLoftWire(double radius, int line, int end) const;
    /// The flat ring between the two-arc `section` and the line's own circle at `end`, sewn
    /// with the end's current piece into the new piece; the own split circle becomes the
    /// end's loft wire and both end flags are set. Writes nothing for a section other than two
    /// arcs, or when any shape cannot be made (a raise leaves the record as it was).
    void AddReducerRingAtLineEnd(TopoDS_Shape section, int line, int end);
    /// The flat ring, in the plane of the two-arc `section`, between it and a circle of the
    /// size of `otherLine` at `otherEnd`: it becomes that end's piece, the circle its loft wire,
    /// and both its flags are set. `line` and `end` only name the section's own size. Writes
    /// nothing (one log line) when the section has no plane or is not two arcs.
    void BuildReducerRingAtNeighbourEnd(TopoDS_Shape section, int line, int end, int otherLine,
                                        int otherEnd);
    /// As BuildReducerRingAtNeighbourEnd, with a new circle of the line's own size in place of
    /// the section.
    void BuildReducerRingBetweenCircles(TopoDS_Shape section, int line, int end, int otherLine,
                                        int otherEnd);

    /// \name Lofts (pipes/PipeGeometryTool_Lofts.cpp)
    /// Lofts every line of `route` that has both loft wires from its start wire to its end
    /// wire (a curved line through DivideNum - 1 circles along its curve, radii interpolated),
    /// stores LoftShape, triangulates it at its box diagonal / 1000 and sets LoftBuilt
    /// (cleared first for the route). A line with a degenerated edge is skipped; a divide
    /// number below 1 counts as 1 (logged); a loft that fails is logged and skipped with its
    /// old LoftShape and LoftBuilt clear.
    void LoftRoutePipeSegments(int route);
    /// The same, but starting from the start section wire where PresetPieceEnd is 1 and
    /// ending on the end section wire where it is 2.
    void LoftRoutePipeSegments2(int route);

    /// \name Sewing (pipes/PipeGeometryTool_Sewing.cpp)
    /// Sews the lofts and ready end pieces of `route`, walking depth-first from each line not
    /// yet visited through the first two neighbours of each end, into shells appended to
    /// RouteShellTable; every line reached gets the shell's index. Lines already visited are
    /// passed over (a caller that sews again clears SewVisited, the sewn marks and
    /// RouteShellIndex first). Returns the number of free edges of the shells appended (0 for
    /// closed routes; otherwise one log line). Raises when a sewing fails: nothing is appended
    /// for the walk under way, whose lines are all marked already.
    int SewRouteFaces(int route);
    /// The walk from `line` with the sewing `tolerance`: its loft, then its ends' pieces and
    /// the lines beyond them, into RouteSewingShape.
    void SewRouteFacesFromLine(int line, double tolerance);

    /// \name Validity (pipes/PipeGeometryTool_Validity.cpp)
    /// True when Open CASCADE's analyser finds the shape valid or records no defect on any of
    /// its vertices, edges, wires, faces and shells (solids and compounds are not looked at).
    bool CheckShapeValidity(const TopoDS_Shape& shape) const;
    /// The same; when the first defect met is intersecting wires, also sets `intersecting` to 1
    /// (otherwise leaves it as it was).
    bool CheckShapeValidity2(const TopoDS_Shape& shape, int& intersecting) const;

    /// \name Junction transitions (pipes/PipeGeometryTool_Transition.cpp)
    /// Lofts each section curve of `edges` onto an arc of the pipe's section wire: the arc
    /// through the wire's points closest to the curve's two ends and its middle, and returns the
    /// strips in one compound (empty when none is made). `mode` 1 targets `startWire`, 2 `endWire`;
    /// any other mode returns a null shape. An edge is skipped when neighbouring projections are
    /// not more than `minimumSpan` apart, when a point has no projection on the wire, and when
    /// the three projections make no arc or the loft fails. The strip of the last edge goes to
    /// `lastStrip`, and with `lastTwoFromOneEdge` that of the next-to-last edge to
    /// `nextToLastStrip`; a skipped edge writes neither.
    TopoDS_Shape BuildTransitionLoft(CArray<TopoDS_Edge, TopoDS_Edge&>& edges, int mode,
                                     TopoDS_Shape endWire, TopoDS_Shape startWire,
                                     double minimumSpan, bool lastTwoFromOneEdge,
                                     TopoDS_Shape& lastStrip, TopoDS_Shape& nextToLastStrip);

    /// \name Junction section trimming (pipes/PipeGeometryTool_JunctionTrim.cpp)
    /// Cuts the section curves of one pipe end at a junction where they cross curves of other
    /// lines (equal `lineTags` never cut each other), keeps along probes from `ringA` point r to
    /// `ringB` point r (360 each, `tree` over ring A) only the piece farthest from ring A, and
    /// closes one uncovered stretch of the ring with an arc through ring-A points, setting
    /// `closed` (otherwise left as it was). With several stretches the longest is closed and
    /// logged. Pieces no longer than `tolerance` are dropped. The search writes the caller's
    /// `query`, `indices` and `squaredDistances` (room for `neighbourCount` entries). Returns
    /// the survivors and then the arc as a compound; a null shape when no curve is given.
    TopoDS_Shape TrimJunctionSections(CArray<TopoDS_Edge, TopoDS_Edge&>& curves,
                                      CArray<int, int&>& lineTags, double query[3],
                                      int neighbourCount, int* indices, double* squaredDistances,
                                      ANNTree* tree, CArray<gp_Pnt, gp_Pnt&>& ringA,
                                      CArray<gp_Pnt, gp_Pnt&>& ringB, double tolerance,
                                      bool& closed) const;

    /// \name Required points (pipes/PipeGeometryTool_RestrictPoints.cpp)
    /// False when FacetorRestrictPtTable holds a record of face `faceNumber` and side (object
    /// slot) `side` strictly closer than `tolerance` to `point`; true otherwise, also for an
    /// empty table. No other field is compared; nothing changes.
    bool IsNewRestrictPoint(const double point[3], int faceNumber, int side,
                            double tolerance) const;
};

namespace pipes_internal {

/// The parameter of end `side` (0 start, 1 end) of volume line `line` on its curve: the trim
/// parameter when the end is set back and `trimmed` asks for it, else the curve's first or
/// last; 0 for a straight line, whose directions need none.
double EndParameter(int line, int side, bool trimmed);
/// The direction from end `side` (0 start, 1 end) into volume line `line`: the chord of a
/// straight line (`u` unused), the tangent of a curved one at parameter `u`, negated at the
/// end. Not normalised; of zero length when the line or its tangent has none.
gp_Vec InwardDirection(int line, int side, double u);
/// Whether the bend piece of the two-line joint at end `side` of volume line `line` would fold
/// into itself: the one turn that carries its trim section onto its neighbour's (beside a curved
/// line, or where a short line tightened the elbow) runs on a radius no larger than the bend's
/// size. `radius` and `size` receive both (mm). False for an end that is no set-back joint of
/// two lines, a joint too near straight for a bend, and a usual elbow.
bool BendFolds(int line, int side, double& radius, double& size);

}  // namespace pipes_internal
