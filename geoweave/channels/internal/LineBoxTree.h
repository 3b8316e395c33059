// Volume lines in a GTS bounding-box tree: the candidate neighbours of a line, found before
// the exact end-point comparisons.
#pragma once

#include <glib.h>

#include <vector>

#include "mfc/Array.h"

struct VolumeLines;

namespace channels_internal {

/// The boxes (componentwise minimum and maximum of start and end point) of some lines of a
/// table, each tagged with its line index + 1. The table must outlive the tree and keep its
/// lines' points while the tree is used.
class LineBoxTree {
public:
    /// The tree of the lines `indices` of `table` (indices inside the table).
    LineBoxTree(const CArray<VolumeLines>& table, const std::vector<int>& indices);
    ~LineBoxTree();
    LineBoxTree(const LineBoxTree&) = delete;
    LineBoxTree& operator=(const LineBoxTree&) = delete;

    /// The lines of the tree whose boxes meet line `index`'s box widened by `margin` on every
    /// side, in index order, `index` itself left out.
    std::vector<int> Meeting(int index, double margin) const;

private:
    const CArray<VolumeLines>& table_;
    GNode* tree_ = nullptr;
};

}  // namespace channels_internal
