// The records the gate steps of the runner-cavity overlap mesh hand each other: one gate of a
// runner end, the cut cross-section of the runner's volume mesh at that gate, and the index from
// each node of a volume mesh to the cells that use it. Plain records; lengths in millimetres.
#pragma once

#include <glib.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/Vec3f.h"

class CSurfaceData;

/// One runner gate: a runner end that meets a cavity face.
struct GateNode {
    /// The runner line's end point at first, later the fitted gate position.
    Vec3f GatePoint;
    /// Unit axis of the runner at the gate. The runner cut points it from the section centre to
    /// the gate, ring fitting from the gate back to the section centre; the patch and projection
    /// steps use it as an unsigned line.
    Vec3f Axis;
    /// Unit normal of the cavity face the gate sits on; zero before the patch is placed.
    Vec3f FaceNormal;
    /// The runner radius at the end.
    double Radius = 0.0;
    /// The radius of the guide rings: starts equal to Radius and may shrink.
    double RingRadius = 0.0;
    /// The cavity surface the gate lies on (not owned).
    CSurfaceData* Cavity = nullptr;
    /// Set to 1 when fitting the rings moved the gate point or made the rings smaller.
    uint8_t Moved = 0;
};

/// The cut cross-section of a runner volume mesh: (node index, value) pairs. Once the cut is
/// found: n rings of K nodes from the outside in, every ring ordered by falling angle about
/// the gate axis, then the centre node (n * K + 1 entries, K >= 6). The value is the
/// working measure of the step that filled it (distance, then angle).
using SectionNodeList = std::vector<std::pair<int32_t, double>>;

/// One node's entry of a NodeCellIndex.
struct NodeCellEntry {
    /// Cell pointer -> the node's 0-based slot in that cell's node list (GINT_TO_POINTER);
    /// null when no cell uses the node. Owned by the index's owner.
    GHashTable* Cells = nullptr;
    /// 0 when built; a visit mark (-1) for the runner cut, the new node index for the merge.
    int64_t Word = 0;
};

/// One entry per node of a volume mesh, in node order. Cell pointers point into the mesh's
/// cell vectors, so any change of those vectors invalidates the index.
using NodeCellIndex = std::vector<NodeCellEntry>;

/// Destroys every table of the index and empties it.
inline void ReleaseNodeCellIndex(NodeCellIndex& index) {
    for (NodeCellEntry& entry : index)
        if (entry.Cells) g_hash_table_destroy(entry.Cells);
    index.clear();
}
