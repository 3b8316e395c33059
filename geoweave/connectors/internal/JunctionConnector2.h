// The meshing stage of the second-variant junction connector, in pieces that can be run
// alone: the solid's checkpoint that undoes a connector which stops part-way, the pipe end
// disc in the connector's ring sense, the index of the section edges by the pair of ends
// that share them, and the radial placement of the deeper restrict-point layers.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <array>
#include <functional>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connectors/internal/ConnectorRestrictPoint.h"
#include "corvane/Vec3f.h"
#include "trellis/OwnedMeshes.h"

class CSolidDataNew;
class CSurfaceData;
class PipeMeshBuilder;
struct ChannelNode;

namespace connectors_internal {

/// \name Sizes
/// The element size of the hole face: half the length of one ring segment of the section
/// circle, radius * 6.2831852 / ringCutNumber * 0.5 (the stage's own 2 pi).
double JunctionHoleMeshSize(double radius, int ringCutNumber);
/// Restrict points per layer: the integer quotient of the list length by the layer count
/// (0 for a layer count below 1); points past layerCount * quotient belong to no layer.
int RestrictPointsPerLayer(int restrictCount, int layerCount);

/// \name Checkpoint of the solid under construction
/// Remembers the lengths of the solid's node and cell vectors and the positions of the
/// `keep` nodes (pre-existing nodes a connector may move, e.g. its pipes' end discs; indices
/// outside the solid are ignored). Restore cuts every vector back to its remembered length,
/// puts the kept nodes back and sets the used counts to the lengths, so the solid holds
/// nothing of what was appended since. Unless Commit was called, the destructor restores.
class SolidCheckpoint {
public:
    SolidCheckpoint(CSolidDataNew& solid, const std::vector<int>& keep);
    ~SolidCheckpoint();
    SolidCheckpoint(const SolidCheckpoint&) = delete;
    SolidCheckpoint& operator=(const SolidCheckpoint&) = delete;

    void Restore();
    void Commit() { m_committed = true; }
    /// Node count when the checkpoint was taken.
    int Nodes() const { return static_cast<int>(m_nodes); }

private:
    CSolidDataNew& m_solid;
    size_t m_nodes, m_hexahedra, m_prisms, m_pyramids, m_tetrahedra;
    std::vector<std::pair<int, Vec3f>> m_kept;
    bool m_committed = false;
};

/// \name Shared by the connectors built from the outside in (both use the checkpoint)
/// Every node of the end discs of `node`'s joined ends: the only nodes that existed before
/// the connector and that its stages may move.
std::vector<int> EndDiscNodes(const ChannelNode& node);
/// A connector surface mesh freed with its object.
using ConnectorSurfacePtr = SurfaceDataPtr;
/// One record per rim index at points[rim[i]], the rest of each record unset.
std::vector<ConnectorRestrictPoint> RimRecords(const std::vector<gp_Pnt>& points,
                                               const std::vector<int>& rim);
/// The meshed opening `surface` (element size `size`) with its nodes closer than
/// min(0.001 x size, 1e-6) merged, then its prism layers appended (AppendConnectorPrismLayers
/// with the rim indices into the restrict points `points`, whose layer-0 node k is base + k);
/// false when the layers could not be made.
bool MergeAndAppendPrismLayers(PipeMeshBuilder& builder, CSurfaceData* surface, double size,
                               int nodeIndex, const std::vector<int>& rim,
                               const std::vector<gp_Pnt>& points, int base, int pointsPerLayer,
                               std::vector<std::vector<int>>& layers);

/// \name The hole face's rim
/// A triangle mesh as plain arrays: node positions, and three node indices per triangle.
struct RimMesh {
    std::vector<Vec3f> nodes;
    std::vector<std::array<int, 3>> triangles;
};
/// Makes the boundary of `mesh` pass through the nodes flagged in `isRim` and no others, as
/// the prism layers need (the ring stitching joins consecutive restrict points directly, so
/// a node the surface mesher put between two of them would leave the core open). Triangles
/// with a repeated node are dropped first; then each other boundary node is merged into one
/// of its boundary neighbours, the nearer first, where no triangle turns over, folds flat or
/// doubles another; the triangles that held both are dropped. False when a node cannot be
/// merged (the mesh is left as far as it got). Unreferenced nodes stay in the arrays.
bool MergeExtraRimNodes(RimMesh& mesh, const std::vector<char>& isRim);
/// The hole face's surface with its boundary on the rim points (positions `rim`) alone: its
/// nodes closer than min(0.001 x size, 1e-6) merged, each rim point claiming its nearest node,
/// then MergeExtraRimNodes. A new surface the caller owns; null when a rim point finds no
/// node of its own or a node cannot be merged.
CSurfaceData* ConformHoleRim(CSurfaceData& surface, const std::vector<gp_Pnt>& rim, double size);

/// The restrict points that `find` gives (its tolerance starts at 1e-4); throws
/// JunctionRefusal when it fails or gives none, or gives fewer points than `layerCount`.
std::vector<gp_Pnt> RestrictPointsOrRefuse(
    const std::function<bool(std::vector<gp_Pnt>&, double&)>& find, int layerCount);
/// Throws JunctionRefusal naming end `end` of `node` and its line ("end k (line l): why");
/// `why` alone for a negative end.
[[noreturn]] void RefuseConnectorEnd(const ChannelNode& node, int end, const std::string& why);
/// The result of `build`; false after a refusal, an Open CASCADE error or another exception,
/// each said through `log` with "; no cells" after it.
bool RunConnectorBuild(const std::function<bool()>& build,
                       const std::function<void(const std::string&)>& log);

/// \name Around the sliver collapse
/// Whether a collapse keeps the prisms from `firstPrism` on that it touches positive: with
/// every moved node (first of a pair) at the place of the node it moves onto, no such prism
/// that was of positive volume turns non-positive, unless it becomes flat (two corners of its
/// top or bottom triangle at one place), which the weld below removes. The prisms are
/// indexed by node when the filter is made; it reads the solid's nodes as they are when run.
std::function<bool(const std::vector<std::pair<int, int>>&)> CollapseKeepsPrismsPositive(
    const CSolidDataNew& solid, size_t firstPrism);

/// The collapse of bad layer triangles moves nodes onto others but leaves the prisms already
/// made naming both. Each prism from `firstPrism` on whose top or bottom triangle has two
/// corners at exactly one place is flat: it is removed, and the higher-numbered node of each
/// such pair is replaced by the lower in the other prisms from `firstPrism` on and in
/// `layers`. Returns the number of prisms removed.
int WeldCollapsedPrisms(CSolidDataNew& solid, size_t firstPrism,
                        std::vector<std::vector<int>>& layers);

/// \name Pipe end discs
/// The end disc of joined end `endCode` (line * 2 + side) in the ring sense of the
/// connector: a start end's rings run the other way round (entry l * R + t takes entry
/// l * R + (R - t) mod R), an end end's disc is taken as it is. Empty when the line has no
/// disc there or the disc is not LayerCount * RingCutNumber + 1 nodes.
std::vector<int> ConnectorEndDisc(const PipeMeshBuilder& builder, int endCode);

/// \name Section edges by the ends that share them
/// Every edge of groups[i][j] for ends i < j <= N (N = number of ends; group N is end i's
/// closing arc), in that order, once (edges compared as the same shape and location; shapes
/// that are not edges are left out); the owner pair (i, j) under which it was first added;
/// all of them in one compound for distance queries.
struct SectionEdgeIndex {
    TopTools_IndexedMapOfShape edges;
    std::vector<std::pair<int, int>> owners;  ///< parallel to edges (0-based)
    TopoDS_Compound compound;
};
SectionEdgeIndex IndexSectionEdges(
    const std::vector<std::vector<std::vector<TopoDS_Shape>>>& groups);

/// \name Deeper restrict-point layers
/// What the radial placement needs of the node.
struct RadialPlacement {
    gp_Pnt centre;                   ///< the node's position
    double radius = 0.0;             ///< the node's end size
    std::vector<gp_Vec> directions;  ///< per end, unit, from the node into the line
    std::vector<double> steps;       ///< relative ring radii, LayerCount entries
    int pointsPerLayer = 0;          ///< q
    double axisLength = 0.0;         ///< length of the partner's axis segment
};
/// For every node v of `outerNodes` (solid node indices of layer-0 restrict points; each
/// taken once, in first-seen order) of end `end`: the nearest point of the indexed edges
/// names, through its edge's owner pair, the partner end (the pair's other end); the deeper
/// nodes v + l * q (l = 1 .. steps.size() - 1) are set at X + radius * steps[l] * unit(Pv - X),
/// X the point of the partner's axis segment (centre to centre + axisLength * direction)
/// nearest Pv. A node is left where it is when no nearest point lies inside an indexed edge
/// whose partner is an end (a closing arc names none), when it lies within 1e-4 of the axis
/// (no direction to go), when a distance cannot be computed, or when a deeper node would lie
/// outside the solid. Returns the number of nodes v whose layers were placed.
int PlaceDeeperRestrictLayers(const SectionEdgeIndex& index, int end,
                              const RadialPlacement& placement, const std::vector<int>& outerNodes,
                              CSolidDataNew& solid);

}  // namespace connectors_internal
