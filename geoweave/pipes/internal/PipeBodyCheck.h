// The check of a pipe body before it is written: closed, manifold, one shell, and holding the
// volume its lines call for, summed over its pieces (a line's loft, a bend's elbow, a
// junction), each measured on its own so that the one furthest off can be named. A body that
// passes may still be wrong where a volume does not see (two pieces that cut into each other
// beyond their node, or an elbow whose share went into its neighbour's loft); one that fails
// is wrong.
#pragma once

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "corvane/Vec3f.h"

namespace pipes_internal {

/// A loft or an elbow may hold this share more or less than its circles and turn give: the
/// sampled elbow centre and a curved loft's circles miss the exact tube by far less.
constexpr double kPieceVolumeShare = 0.05;
/// A junction's reference is the union of its arms' stubs from the node to their trim points
/// (estimated by sampling): of the arms' own sizes for the least volume, of the junction's
/// largest size for the most. Its trimmed stubs, the lofts from them onto smaller arms and a
/// plate over the centre lie between, within this share.
constexpr double kJunctionVolumeShare = 0.25;

/// One piece of a route's body, its measured volume and the range its lines allow (mm3).
struct BodyPiece {
    enum Kind { Loft, Elbow, Junction } kind = Loft;
    int line = -1;  ///< the loft's line; a line of the node for an elbow or a junction
    Vec3f node;     ///< the node of an elbow or a junction
    /// Measured with flat discs over its open sections; negative when these do not close it.
    double volume = 0;
    double least = 0, most = 0;
    bool Off() const { return volume < least || volume > most; }
};

/// What CheckRouteBody found; the places are points of the body's faulty edges.
struct RouteBodyCheck {
    int freeEdges = 0;
    int nonManifoldEdges = 0;  ///< edges of more than two faces
    int shells = 0;
    Vec3f firstFreeEdge, firstNonManifoldEdge, secondShell;
    /// The piece the first free (else non-manifold) edge lies on, a node's piece before the
    /// loft it meets there; -1 when the body has no such edge.
    int faultPiece = -1;
    double volume = 0;        ///< the body's (mm3)
    double piecesVolume = 0;  ///< the sum over the pieces measured
    std::vector<BodyPiece> pieces;
    /// Set when the body or a line could not be measured: the geometry kernel's reason, and
    /// the line whose pieces were being measured (-1: the body's own edges or volume).
    std::string failure;
    int failedLine = -1;
    /// The range the pieces' references allow the whole body (mm3).
    double least = 0, most = 0;
    /// The body's volume lies outside [least, most].
    bool VolumeOff() const { return volume < least || volume > most; }
    /// The piece furthest outside its range (by share of its reference), or -1.
    int WorstPiece() const;
    /// The piece furthest from the middle of its range (by share of it), within its range or
    /// not when not `offOnly`; -1 when there is none.
    int FurthestPiece(bool offOnly) const;
    /// Every piece was measured and the body's volume differs from their sum by more than a
    /// small share: a piece is missing from the sewn body, or sewn twice.
    bool VolumeDiffersFromPieces() const;
};

/// Checks the body `body` of `route`, built by the pipe-body request from VolumeLineTable in
/// its current state (the pieces in the records' LoftShape and EndSurfaces, the trim points,
/// neighbour lists and sizes the request used). Only reads; a kernel error while measuring
/// ends the check with `failure` set.
RouteBodyCheck CheckRouteBody(int route, const TopoDS_Shape& body);

/// The volume `piece` encloses with flat discs over its open sections (mm3); -1 when its open
/// boundary is not flat closed loops or the whole does not close.
double ClosedPieceVolume(const TopoDS_Shape& piece);

/// Whether the junction piece `piece` built at end `side` (0 start, 1 end) of `line` closes
/// over its sections around a volume within the check's bounds for that junction: what the
/// body check will ask of it once the route is sewn. False when it does not close; `closes`
/// receives whether it does.
bool JunctionPieceFits(int line, int side, const TopoDS_Shape& piece, bool& closes);

/// The volume of the union of cylinders about `node` (mm3): cylinder k runs from the node
/// along the unit direction `directions[k]` for `lengths[k]` with radius `radii[k]`. Each
/// cylinder's volume is weighted by the share of its points inside no other, sampled on a
/// fixed low-discrepancy set: within about a percent, the same on every run.
double StubUnionVolume(const Vec3f& node, const std::vector<Vec3f>& directions,
                       const std::vector<double>& lengths, const std::vector<double>& radii);

}  // namespace pipes_internal
