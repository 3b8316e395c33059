// The rebuild of runner and cavity shells during surface meshing: its process-wide tables, the
// per-line working data that the opening of a cavity hands to its bridges, and the small rules
// of the rebuild kept apart so that they can be checked on their own. Lengths in millimetres.
#pragma once

#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <array>
#include <cstdint>
#include <gp_Pnt.hxx>
#include <utility>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "geoweave/FacetorRestrictPt.h"
#include "mfc/Array.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

class COCCGeometry;
class CSurfaceData;

/// \name Process-wide state of the rebuild (one rebuild at a time, host thread)
/// The route's runner pipes and caps being sewn.
extern TopoDS_Shape RunnerSewingShape;
/// The inner edges of the openings of the last rebuild, drawn by the view.
extern CArray<TopoDS_Shape> HighlightEdgeTable;

namespace runner_internal {

constexpr int kRingPoints = 360;
/// pi as the rebuild's circumferences take it.
constexpr double kRunnerPi = 3.1415926;

/// \name Rebuild driver (runner/RunnerRebuildGuard.cpp)
/// BuildRunnerCavitySolid under a guard: the cavity objects' shape entries, the volume lines,
/// RunnerSewingShape, both tables and the length of the object list are kept first; when an
/// Open CASCADE or class-library exception ends the rebuild they are put back, the objects and
/// table entries the import appended are removed (the objects freed), a log line names the
/// route and line, and the result is false. True otherwise.
bool RebuildRunnerCavitySolids(COCCGeometry& worker, CArray<CSurfaceData*>& objects, double h);

/// Where the rebuild is: for the guard's log line.
struct RebuildCursor {
    int route = 0;
    int line = -1;
};
/// BuildRunnerCavitySolid reporting its position through `cursor`.
void BuildRunnerCavitySolidAt(COCCGeometry& worker, CArray<CSurfaceData*>& objects, double h,
                              RebuildCursor& cursor);

/// \name Sewing (runner/RunnerSewing.cpp)
/// One piece of a sewing walk: the pipe of `line`, or its cap at `side` (0 start, 1 end).
struct SewPiece {
    enum Kind { kPipe, kStartCap, kEndCap };
    int line;
    Kind kind;
    bool operator==(const SewPiece& o) const { return line == o.line && kind == o.kind; }
};
/// The pieces a walk from `line` sews, in order, setting the sewn flags as it goes (see
/// COCCGeometry::SewVolumeLineShapes). At the first line's own junctions only the first
/// `firstLineSlots` neighbour slots are followed (every slot further in).
std::vector<SewPiece> PlanRunnerSewing(int line, int firstLineSlots);
/// The shape of a piece.
const TopoDS_Shape& PieceShape(const SewPiece& piece);
/// Sewing of `shapes` in order (tolerance `tolerance`; sewing, analysis and cutting on,
/// non-manifold off), the sewn shape as it comes.
TopoDS_Shape SewInOrder(const std::vector<TopoDS_Shape>& shapes, double tolerance);
/// The route's assembly after its last line: the cavity entry `cavity` sewn with the bridges,
/// every chain of the route's pipes and caps, the whole imported with domain code -1. Returns
/// the free-edge count of the route shape (logged when not 0); -1 when `cavity` is -1 (nothing
/// done).
int AssembleRunnerRoute(COCCGeometry& worker, CArray<CSurfaceData*>& objects, int route, int cavity,
                        const TopoDS_Compound& bridges, double h);

/// \name Rules of the openings and bridges (runner/RunnerEndBridges.cpp)
/// Ring points an edge spans from index i1 through im to i2: 0 for i1 == i2; hi - lo + 1 when
/// im lies from lo to hi; else (lo + 1) + (360 - hi), the span through index 0.
int RingSpanPoints(int i1, int im, int i2);
/// Sets the coverage flags of that span.
void MarkRingSpan(int i1, int im, int i2, std::array<bool, kRingPoints>& covered);
/// The uncovered gaps (a, b) of the ring in the order they are closed: a the last covered index
/// before the gap, b the first after it. A gap running through index 0 comes last. None for a
/// ring fully covered or not covered at all.
std::vector<std::pair<int, int>> FindRingGaps(const std::array<bool, kRingPoints>& covered);
/// The middle ring index of the gap (a, b), going up from a.
int MiddleRingIndex(int a, int b);
/// The position of the smallest value, the later on a tie; -1 for none.
int NearestPiece(const std::vector<double>& values);
/// Faces dropped from a reopened cavity and cut pieces put in their place. Near face j (a face
/// ordinal) is replaced when a rim edge kept for bridging belongs to it, by the cut piece made
/// from that face (`cutOwners` holds each cut piece's face ordinal); face `noRimOwner` is
/// dropped with nothing in its place.
struct CavityReassembly {
    std::vector<int> droppedFaces;   ///< ordinals, ascending
    std::vector<int> usedCutPieces;  ///< positions in the cut pieces, ascending
};
CavityReassembly ChooseReplacedFaces(const std::vector<int>& nearFaces,
                                     const std::vector<int>& cutOwners,
                                     const std::vector<int>& rimOwners,
                                     const std::vector<uint8_t>& rimFlags, int noRimOwner);

/// \name Rules of the runner end (runner/RunnerCavitySolid.cpp)
/// The distance of the new runner end from the far end: g - r when that is at least r, else g.
double NewRunnerEndDistance(double g, double r);
/// The route ids to visit: 1 to the largest RouteId of VolumeLineTable (0 for none).
int LargestRouteId();

/// The working data of one line whose free end opens a cavity.
struct OpeningWork {
    double h = 0.0;
    int line = -1;
    int side = 0;         ///< the touching end: 0 start, 1 end
    int cavity = -1;      ///< ObjectShapeTable index
    double radius = 0.0;  ///< the touching end's radius
    /// \name The reference ring about the far end and its angular lookup
    CArray<VolumnLinesPt3d> ring;
    ANNKdTree_Vexel_Base ringTree;
    double circumference = 0.0;
    TopoDS_Face sectionFace;
    TopoDS_Shape sectionWire;
    std::vector<int> nearFaces;  ///< 1-based face ordinals of the cavity, in the order found
    TopoDS_Shape pipe;           ///< the extension pipe (a solid)
    std::vector<TopoDS_Shape> cutPieces;
    std::vector<int> cutOwners;  ///< face ordinal of each cut piece
    std::vector<TopoDS_Shape> commonPieces;
    std::vector<int> commonOwners;
    CArray<TopoDS_Edge> rimEdges;
    std::vector<int> rimOwners;
    std::vector<uint8_t> rimFlags;
    CArray<TopoDS_Edge> innerEdges;
    std::vector<int> innerOwners;
    CArray<uint8_t> innerFlags;
    TopoDS_Wire newEndWire;

    /// The angular index (0 to 359) of the ring point nearest `p`.
    int AngularIndex(const gp_Pnt& p);
};

/// Bridges the line's new end to the opening (lofts added to `bridges`) and puts the
/// reassembled cavity shell into ObjectShapeTable. Arcs or lofts that cannot be made are
/// skipped with a log line.
void BridgeRunnerEnd(COCCGeometry& worker, OpeningWork& work, TopoDS_Compound& bridges);

/// \name Geometry shared by the opening and the bridges
/// The curve of `edge` at its first and last parameter and at the middle of its range; false
/// for an edge without a 3D curve.
bool EdgeCurvePoints(const TopoDS_Edge& edge, gp_Pnt& first, gp_Pnt& middle, gp_Pnt& last);
/// The planar face bounded by `wire`; a null face when no plane holds the wire.
TopoDS_Face PlanarFaceOf(const TopoDS_Shape& wire);

}  // namespace runner_internal
