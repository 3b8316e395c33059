// The mould blocks of `molvex channels --mould BLOCK`: read and checked before the channels are
// meshed, joined to the channel solid after it is built, and written beside it.
#pragma once

#include <string>
#include <vector>

#include "OutputSet.h"
#include "VolumeShared.h"
#include "corvane/DataModel.h"

namespace molvex_channels {

/// The blocks in option order: block k (from 1) is a visible plain mesh of domain code
/// 2(k - 1), relations built.
struct MouldBlocks {
    std::vector<std::string> paths;
    std::vector<molvex_volume::SurfacePtr> surfaces;
};

/// Reads every block (any surface file `molvex volume` reads); CommandError naming the first
/// that is missing, unreadable or not closed.
MouldBlocks ReadMouldBlocks(const std::vector<std::string>& paths);

/// What the join did, block by block.
struct MouldJoinSummary {
    std::vector<int> sections, cellsCarved, tetrahedraFilled;
    /// One line per section that failed, naming its block and position.
    std::vector<std::string> warnings;
    int cellsOutsideEveryBlock = 0;
};

/// Joins the channel solid to every block; progress lines on standard error.
MouldJoinSummary JoinMouldBlocks(MouldBlocks& blocks, CSolidDataNew* solid);

/// The names of the files of block k (from 1): NAME_mould_k.stl and NAME_mould_k.mesh.
std::vector<std::string> MouldFileNames(const std::string& name, size_t blocks);

/// Stages the blocks' files in the set (committed with the channel's files); CommandError
/// when one cannot be written.
void StageMouldFiles(const MouldBlocks& blocks, const std::string& name, COutputSet& files);

/// The blocks' summary lines on standard output.
void PrintMouldSummary(const MouldBlocks& blocks, const MouldJoinSummary& summary,
                       const std::string& name);

}  // namespace molvex_channels
