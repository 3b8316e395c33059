// The nesting of a mould model's domains: which mould block encloses which domain, and the
// levels of the mould blocks. Shared by the checks before volume meshing and by the nesting
// pass without checks.
#pragma once

#include <glib.h>

#include <map>
#include <set>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/BBox3f.h"

namespace trellis_internal {

/// A grouped surface and the box of its nodes.
struct GroupedSurface {
    CSurfaceData* surface = nullptr;
    BBox3f box;
};

/// The domain groups of a model, each in input order. Surfaces without nodes are left out:
/// they can be neither inside a block nor one.
struct DomainGroups {
    std::vector<GroupedSurface> cavities, inserts, heaters, moulds, cooling;
};

/// What the nesting has settled so far.
struct NestingState {
    /// Mould blocks that have a level or were settled beside a levelled block.
    std::set<CSurfaceData*> placed;
    /// levels[L] is the block of level L (levels[0] is unused).
    std::vector<CSurfaceData*> levels{nullptr};
    /// Cooling channels whose enclosing surface the pass has fixed.
    std::set<CSurfaceData*> locked;
    /// The face tree of every grouped surface that has faces (not owned).
    std::map<CSurfaceData*, GNode*> trees;
};

/// True when the surface lies inside the mould block: the block has no face tree, or the
/// first node of the surface is inside it (farther than 1e-6 from its faces).
bool InsideBlock(const GroupedSurface& block, const GroupedSurface& surface,
                 const NestingState& state);

/// The nesting pass: a single sweep over the mould blocks in input order; a block that holds
/// every cavity, insert and heater and no larger unplaced block gets the next level, the block
/// of the level before as its enclosing surface, and becomes the enclosing surface of what
/// lies inside it; channels outside it and unplaced smaller blocks beside it are given the
/// block of the level before. With `levelForChannels`, in a model with a cooling channel, a
/// block that fits among the blocks but leaves a cavity, insert or heater outside still gets
/// its level, and of what lies inside it only the cooling channels take it as enclosing
/// surface.
void NestDomains(const DomainGroups& groups, NestingState& state, bool levelForChannels = false);

/// The box of the surface's nodes.
BBox3f NodeBox(const CSurfaceData* s);

/// One progress step (message 1032) to the main view's window, when a view is set.
void ProgressStep();

}  // namespace trellis_internal
