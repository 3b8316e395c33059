// The cell phase of a heating coil: the slabs of the node phase turned into hexahedra, prisms,
// pyramids and tetrahedra, part by part, along the same slab schedule.
#pragma once

#include <vector>

#include "corvane/DataModel.h"
#include "heater/internal/CoilLayers.h"
#include "heater/internal/CoilLayout.h"

class HeatCoilMeshGUI;

namespace heater_internal {

/// How a slab meets its neighbours, which fixes its cells at the angle-0 seam and at the axis.
enum class SlabShape {
    kEntry,              ///< start wedge, zone 0 closed
    kEntryGapSeam,       ///< start wedge, zone 0 open: its last sector meets the wire and gap
    kWire,               ///< wire slab of an open zone
    kGap,                ///< gap slab, or the transition from an open zone to an open one
    kClosingTransition,  ///< transition from an open zone to a closed one
    kClosedWire,         ///< the one slab of a turn of a closed zone
    kEntryTransition,    ///< transition after a closed zone: a new start wedge
    kEndGapSeam,         ///< end wedge, last zone open
    kClosingEnd,         ///< end wedge, last zone closed
    kFiller,             ///< a flat slab of the line's remainder
};

/// The shape of a slab of `layout`'s schedule.
SlabShape ShapeOf(const CoilLayout& layout, const Slab& slab);

/// Where the coil part's cells go. Without a brass sleeve the coil part's nodes belong to the
/// heater (solid 2), a wire slab goes wholly into it and every other slab into solid 3. With
/// one they belong to the sleeve (solid 3), and only the wire slab's intervals below
/// `shellIndex` (the outer shell) go into the heater.
struct CoilCellTargets {
    CSolidDataNew* solids[4] = {nullptr, nullptr, nullptr, nullptr};
    bool brass = false;
    int shellIndex = 0;
};

/// Builds a laid-out coil into the fresh solids of `targets`: the slab schedule (fillers in
/// every part with a brass sleeve, else in the core part only), the node phase and the cell
/// phase. The solids stay in the local frame.
void MeshCoil(HeatCoilMeshGUI& tool, const CoilCellTargets& targets, bool reverseWinding,
              const CoilLayout& layout);

/// Meshes every slab of the three parts' layers (emptied on return), one part per iteration
/// of a parallel loop; cells are stored in the table convention (mirrored when the winding is
/// reversed, see HeatCoilMeshGUI_CoilCells.cpp). Each part ends with its vectors cut to their
/// counts, the coil part split into its two solids, and every solid's face relations built.
void BuildCoilCells(HeatCoilMeshGUI& tool, const CoilCellTargets& targets, bool reverseWinding,
                    const CoilLayout& layout, const CoilSchedule& schedule, CoilLayers& layers);

/// \name Shared by the slab patterns and the core part's axis cells
/// Stores cells given in the right-handed order of the slab patterns.
class CellWriter {
public:
    CellWriter(HeatCoilMeshGUI& tool, bool mirror) : tool_(tool), mirror_(mirror) {}
    void Save(int* nodes, int kind, CSolidDataNew* solid);

private:
    HeatCoilMeshGUI& tool_;
    bool mirror_;
};

/// The layers one slab reads: top X, bottom Y, the next slab's bottom Z and the previous
/// slab's top W (null where the slab has none); each (N + 1) entries per ring.
struct SlabLayers {
    const int* x = nullptr;
    const int* y = nullptr;
    const int* z = nullptr;
    const int* w = nullptr;
};

/// The core part's cells next to the axis: the axis interval and, at the seam sectors, the
/// centroid split of the interval next to it. Seam mid nodes and centroids are new nodes of
/// the core solid; a mid node is shared by every slab that meets it.
class CoreAxisCells {
public:
    CoreAxisCells(CellWriter& out, CSolidDataNew& core, const CoilLayout& layout);
    /// Whether the hexahedron of the inner interval at sector j is split about its centroid.
    bool SplitsInner(SlabShape shape, int j) const;
    /// The seven cells that replace hexahedron h (corners in the patterns' order).
    void CentroidSplit(const int h[8]);
    /// Every cell of the axis interval of one slab.
    void AxisInterval(SlabShape shape, const SlabLayers& layers);
    /// The seam mid nodes made so far.
    const std::vector<int>& MidNodes() const { return mids_; }

private:
    int MidNode(int p, int q);
    void Seam(SlabShape shape, const SlabLayers& l, bool last);

    CellWriter& out_;
    CSolidDataNew& core_;
    const CoilLayout& c_;
    int n_;
    int axisRing_;  // radius index of the ring next to the axis
    std::vector<int> mids_;
};

}  // namespace heater_internal
