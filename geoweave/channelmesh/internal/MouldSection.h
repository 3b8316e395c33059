// The channel side of joining a cooling channel or runner volume mesh to a mould block: the
// channel's nodes classified against the block's closed surface, the straddling cells and
// their near neighbours picked and split into face-connected groups, each group carved into a
// side record with a closed boundary surface and transition pyramids, the surface cut by the
// plane of the nearest block face into a section loop, remeshed, capped in that plane and
// refilled with tetrahedra that reuse the channel's interface nodes.
//
// A group's original cells stay in the volume mesh until its refill succeeded: a failed cut,
// remesh, cap or tetrahedral run leaves them in place (no hole) and is reported, and the
// other groups go on. Cells follow the cell tables (lumivex/PG3Data.h): face rows run
// counter-clockwise seen from outside a positive cell. Lengths are millimetres. Side codes
// and flags are one byte per node so that parallel loops never share a byte.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"

class CLXPolishParameter;
class TopoDS_Shape;

namespace channelmesh_internal {

/// \name Node classification and cell selection (MouldNodeClassification.cpp)
/// Node side codes against a closed surface.
enum MouldSide : uint8_t { kMouldOutside = 0, kMouldInside = 1, kMouldOnSurface = 2 };

/// The mean squared edge length of the triangle skin of the solid
/// (ExtractSurface_OnlyTriangle); 0 when the skin is not exactly one surface, or for null.
double MeanSquaredSkinEdgeLength(CSolidDataNew* solid);

/// One side code and one near flag per node of `nodes`. A node closer than t to the surface
/// (squared distance below t^2, t = min(0.01 x shortest edge, 1e-6)) is kMouldOnSurface,
/// else the surface's inside test decides; its near flag is 1 when its squared distance is
/// below `nearLimit` (a squared length). Every node kMouldOutside and not near for a null or
/// faceless surface.
void ClassifyNodesAgainstSurface(CSurfaceData* mould, double nearLimit, std::vector<uint8_t>& sides,
                                 std::vector<uint8_t>& nearFlags, const std::vector<Vec3f>& nodes);

/// Rebuilds the face-neighbour relation, then true when a cell has a node outside and a node
/// inside (kMouldOnSurface nodes count for neither). False for null or `sides` shorter than
/// the node count.
bool HasCellAcrossSurface(CSolidDataNew* solid, const std::vector<uint8_t>& sides);

/// Rebuilds the face-neighbour relation, then a new set (key = value = cell) of the cells
/// whose nodes do not all share one side code; null when there is none, for null or `sides`
/// shorter than the node count. The caller destroys the set.
GHashTable* CollectMixedSideCells(CSolidDataNew* solid, const std::vector<uint8_t>& sides);

/// Adds to the set, in up to three passes out from it, the face neighbours that have a node
/// whose near flag is set. The relation must be current. A node past `nearFlags` is not near.
void GrowCellSetOverNearNodes(GHashTable* cells, const std::vector<uint8_t>& nearFlags);

/// Splits the set into face-connected groups (breadth first over the face-neighbour slots),
/// appended to `groups`. Groups start, and are listed, in the mesh's order (by cell kind, then
/// by place in the kind's vector), never in the set's.
void SplitCellSetIntoGroups(GHashTable* cells, std::vector<std::vector<CSolidBasicCell*>>& groups);

/// Sets every cell's m_OutsideMouldCount to the number of surfaces of `moulds` that have at
/// least one of its nodes outside (null entries are skipped).
void CountCellsOutsideMoulds(CSolidDataNew* solid, const std::vector<CSurfaceData*>& moulds);

/// \name Carving (MouldPyramids.cpp)
/// One carved group, kept apart from the volume mesh until its refill succeeded. Move-only;
/// it owns its surface and frees it.
struct CarvedGroup {
    /// The group's cells, still in the volume mesh (addresses valid until a cell vector of
    /// the mesh changes).
    std::vector<CSolidBasicCell*> Cells;
    /// The closed boundary of the carved region, oriented outward, relations built: the
    /// cells' outer and interface triangles and the side triangles of the transition
    /// pyramids. Replaced by the remeshed surface during the fill.
    CSurfaceData* Surface = nullptr;
    /// Pyramids standing inside the region on its interface quadrangles; they join the
    /// volume mesh with the refill. Their apex nodes are already in the mesh's node vector.
    std::vector<CPyramidDataNew> TransitionPyramids;
    /// The mesh nodes of the interface triangles and of the transition pyramids (apexes
    /// included), each once.
    std::vector<int32_t> InterfaceNodes;
    /// The section loop on Surface after the fill (empty when it has none or failed).
    std::vector<CVertexData*> SectionLoop;
    /// Where the section lies (mean of its loop), or the region's centre when there is none.
    Vec3f Position;
    /// True once the refill replaced the group's cells.
    bool Filled = false;

    CarvedGroup() = default;
    ~CarvedGroup();
    CarvedGroup(CarvedGroup&& other) noexcept;
    CarvedGroup& operator=(CarvedGroup&& other) noexcept;
    CarvedGroup(const CarvedGroup&) = delete;
    CarvedGroup& operator=(const CarvedGroup&) = delete;
};

/// Carves each group into a record appended to `carved`: its boundary surface (outer faces
/// and interface triangles of its cells, four pyramid sides per interface quadrangle),
/// its transition pyramids (apex nodes appended to the mesh) and interface nodes. Guard
/// pyramids on the other walls keep the transition pyramids clear of them: the run's
/// pyramids are lowered where their sides cut each other or the mould surface (`mould` may
/// be null; relations built), and the group surfaces follow. The mesh's own pyramids are
/// left alone: their apexes are shared with the cells around them. `removedCells` holds every cell
/// of every group. `interfaceNodes` receives the union of the groups' interface nodes;
/// `keptTriangles` (key = value = face) the faces the remeshing must keep. The cells
/// themselves stay in the mesh; guard apexes stay as nodes no cell uses (the join removes
/// them). Nothing for a null solid or set.
void CarveCellGroups(CSurfaceData* mould, const std::vector<std::vector<CSolidBasicCell*>>& groups,
                     GHashTable* removedCells, CSolidDataNew* solid,
                     std::vector<CarvedGroup>& carved, std::vector<int32_t>& interfaceNodes,
                     GHashTable* keptTriangles);

/// Drops the cells whose type is kMarkedForRemoval from the four cell vectors (order kept,
/// used counts set) and clears every face-neighbour relation, which moving the cells made
/// stale; rebuild it (BuildRelation_New) before the next use. Null: nothing.
void RemoveMarkedCells(CSolidDataNew* solid);

/// \name Section cut and loops (MouldSectionCut.cpp)
/// Cuts each surface by the plane of the mould face nearest to its node centroid: nodes
/// within t of the plane are moved onto it, crossing edges split and their faces re-split
/// keeping their orientation. `sectionNodes` gets one set (key = value = node) per surface,
/// null where no mould face was found. The caller passes the sets to OrderSectionLoops.
void CutGroupSurfacesAtMouldPlane(std::vector<CSurfaceData*>& surfaces, CSurfaceData* mould,
                                  std::vector<GHashTable*>& sectionNodes);

/// Orders each set's nodes along the surface's edges into a loop, starting from the set's first
/// node in the surface's node order (the least by coordinates when the surface holds none of
/// them, or is missing). A set whose nodes do not
/// close into one loop covering them all gives an empty loop, a log line and a 1 in
/// `openLoops` at its index (0 elsewhere). Destroys the sets.
void OrderSectionLoops(std::vector<CSurfaceData*>& surfaces, std::vector<GHashTable*>& sectionNodes,
                       std::vector<std::vector<CVertexData*>>& loops,
                       std::vector<uint8_t>& openLoops);

/// Merges loop nodes crowding a kink (below 175 degrees) into it and collapses off-loop nodes
/// of badly shaped triangles (quality 60 or more) onto the loop.
void CleanSectionLoops(std::vector<CSurfaceData*>& surfaces,
                       std::vector<std::vector<CVertexData*>>& loops);

/// \name Remesh, cap and refill (MouldRefill.cpp)
/// The services the fill calls, replaceable for tests.
struct MouldFillTools {
    /// CLattixTools::RemeshCSurfaceData by default.
    CSurfaceData* (*Remesh)(CSurfaceData* surface, CLXPolishParameter parameter);
    /// The tetrahedral mesher in its own process by default; a new solid (right-handed cells
    /// renumbered into the tables' order) or null.
    CSolidDataNew* (*TetMesh)(CSurfaceData* surface);
    MouldFillTools();
};

/// What one fill did, for the caller's report.
struct MouldFillReport {
    int32_t Sections = 0;          ///< groups refilled with a section
    int32_t CellsCarved = 0;       ///< original cells replaced
    int32_t TetrahedraFilled = 0;  ///< tetrahedra added
    /// Where each failed group lies (its section loop's mean, else its centre); its cells
    /// were kept.
    std::vector<Vec3f> FailedSections;
};

/// Cuts, loops, remeshes (twice), caps and refills every carved group. A group whose loop
/// did not close, whose remesh, cap or tetrahedral run failed keeps its original cells, gets
/// an empty section loop and is logged and listed in the report. For the others: their cells
/// leave the mesh, their transition pyramids and tetrahedra (interface nodes reused) join
/// it. Ends with the face-neighbour relation rebuilt. `loops` gets one loop per group, the
/// same as each record's SectionLoop, holding nodes of the records' final surfaces.
/// `interfaceNodes` is the run's list; each record's tetrahedra are matched against its own
/// share (CarvedGroup::InterfaceNodes), so that a node is never taken from another region.
void FillCarvedGroups(std::vector<CarvedGroup>& groups, CSurfaceData* mould,
                      std::vector<std::vector<CVertexData*>>& loops, CSolidDataNew* solid,
                      const std::vector<int32_t>& interfaceNodes, GHashTable* keptTriangles,
                      MouldFillReport& report, const MouldFillTools& tools = MouldFillTools());

/// The surface remeshed by `tools.Remesh` keeping the loop's edges and the kept triangles as
/// required; the loop and `keptTriangles` are moved onto the new surface (nearest node,
/// nearest face centroid), which is returned. Null, with the surface, loop and set
/// unchanged, when the optimiser gives nothing or its surface no longer joins the loop's
/// nodes by edges. The caller frees the old surface.
CSurfaceData* RemeshGroupSurface(CSurfaceData* surface, std::vector<CVertexData*>& loop,
                                 GHashTable* keptTriangles, bool hausdorffLike,
                                 const MouldFillTools& tools = MouldFillTools());

/// Closes the loop with a planar cap meshed by the CAD-surface mesher, appended to the
/// surface as an inner membrane on the loop's own nodes. Where the mesher put further nodes
/// on a loop segment, the wall faces on that segment are split at them and they join the
/// loop in order, so that wall and cap stay conforming. False, with surface and loop
/// unchanged, for a loop of fewer than 3 nodes, when the wire, face or mesh cannot be made,
/// or when a cap node on the loop matches no loop node or segment.
bool CapSectionLoop(CSurfaceData* surface, std::vector<CVertexData*>& loop);

/// The CAD-surface mesh of the shape with every edge cut at its end points only. The element
/// size is `size` when it is at least half the largest double, otherwise the longest
/// non-degenerated edge. A new surface the caller frees (DeleteCsurfaceData), or null.
CSurfaceData* MeshCapShape(const TopoDS_Shape& shape, double size);

/// Renumbers the new mesh's tetrahedra so that each interface node of the volume mesh takes
/// the place of the new node nearest to it (a later entry wins a tie), then appends the
/// tetrahedra and the new nodes still used to the volume mesh. Returns the number of
/// tetrahedra appended; 0 for null or empty input.
int32_t AppendTetrahedraReusingNodes(CSolidDataNew* solid, CSolidDataNew* tetrahedra,
                                     const std::vector<int32_t>& interfaceNodes);

}  // namespace channelmesh_internal
