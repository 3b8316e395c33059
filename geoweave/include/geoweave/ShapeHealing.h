// Healing of CAD shapes as other CAD systems write them: faces of no area and bodies whose
// faces were written apart (not sewn) or with small gaps between them.
#pragma once

#include <TopoDS_Shape.hxx>

/// What healing did to a shape.
struct ShapeHealingReport {
    double tolerance = 0.0;   ///< the healing tolerance, in the shape's units (0: nothing to heal)
    int facesRemoved = 0;     ///< faces of no area taken out
    int facesSewn = 0;        ///< faces of open bodies given to the sewing
    int freeEdgesBefore = 0;  ///< free edges of those bodies before healing
    int freeEdgesAfter = 0;   ///< and after (equal to before when the healing was not kept)
    bool kept = false;        ///< true when the healed shape replaced the input
};

/// The healing tolerance of a shape: its box's diagonal / 1,000,000 (at least Open CASCADE's
/// confusion distance), far below any feature a mesh could show.
double ShapeHealingTolerance(const TopoDS_Shape& shape);

/// Heals a loaded shape within ShapeHealingTolerance. A body (a solid, or a shell outside every
/// solid) that is closed and has no face of no area is kept as it is. The faces of the other
/// bodies and the faces outside every shell lose those of no area (narrower than the tolerance
/// on average: twice the area under tolerance x perimeter) and are sewn together; each closed
/// shell of the sewing becomes a solid, open shells and lone faces stay as they are. Free
/// wires, edges and vertices are kept. Geometry moves by the tolerance at most.
/// Returns `shape` itself (same faces, same count) when no body needs healing, or when the
/// healing would mend nothing (no face of no area, no fewer free edges, no more solids), leave
/// more free edges or make invalid what was valid; otherwise a compound of the kept and the
/// healed bodies.
/// `report`, when given, says what was done. A null shape comes back null.
TopoDS_Shape HealShape(const TopoDS_Shape& shape, ShapeHealingReport* report = nullptr);

/// Mends the faces the shape check refuses because a wire does not close in the face's
/// parameter plane (a p-curve shifted by a period, corners whose p-curves stop short though the
/// edges meet in space), which would otherwise cut a closed body down to its valid faces.
/// Returns `shape` itself when it passes the check, or when the mend leaves as many broken
/// faces, loses a face or frees an edge; otherwise the shape with the mended faces.
/// `facesMended`, when given, is the number of faces the check passes now and did not before.
TopoDS_Shape CloseFaceWires(const TopoDS_Shape& shape, int* facesMended = nullptr);

/// Takes the zero-width bridges out of the faces of solids: a face whose wire runs out and
/// back along one line (two of its edges run along one another within ShapeHealingTolerance)
/// is remade as the region it bounds, in as many faces as that region has parts, and the
/// faces of its shell are sewn again so that the faces on the two sides of the bridge share
/// one edge. A shell is replaced only when that gives one closed, valid shell, facing as the
/// old one did. Returns `shape` itself when no shell was mended, otherwise the shape with the
/// mended shells in their places. `facesMended`, when given, is the number of bridged faces remade.
TopoDS_Shape RemoveWireBridges(const TopoDS_Shape& shape, int* facesMended = nullptr);

/// Takes out of the solids the pairs of edges shorter than ShapeHealingTolerance that join
/// the same two vertices (a hole's wire written touching its face's outer wire over a stretch
/// of no length) and makes each pair's two vertices one, so that the wires touch at a single
/// vertex and a hole stays a hole. A solid is replaced only when that leaves one valid solid
/// with no free edge. Returns `shape` itself when no solid was mended, otherwise the shape with
/// the mended solids in their places. `pairsMerged`, when given, is the number of pairs taken out.
TopoDS_Shape MergeShortEdgePairs(const TopoDS_Shape& shape, int* pairsMerged = nullptr);

/// Everything the shape import does to a loaded shape before reading it: the p-curves on
/// planes are stored (StorePlanePCurves), p-curves that disagree with their edges are made
/// again (RepairPCurves), wires that do not close are mended (CloseFaceWires), short edge
/// pairs are merged (MergeShortEdgePairs), bridges are taken out of faces (RemoveWireBridges),
/// then the shape is healed (HealShape). Returns the shape to import.
TopoDS_Shape RepairLoadedShape(const TopoDS_Shape& shape);
