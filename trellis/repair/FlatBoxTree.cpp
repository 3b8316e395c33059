#include "trellis/FlatBoxTree.h"

#include <algorithm>
#include <cmath>

namespace {

// Items per leaf: few enough that a leaf's boxes are tested one by one at little cost.
constexpr uint32_t kLeafItems = 4;

bool Finite(const FlatBoxTree::Box& b) {
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(b.lo[k]) || !std::isfinite(b.hi[k])) return false;
    return true;
}

}  // namespace

FlatBoxTree::FlatBoxTree(std::vector<Box> boxes) : boxes_(std::move(boxes)) {
    order_.reserve(boxes_.size());
    for (uint32_t i = 0; i < boxes_.size(); ++i)
        (Finite(boxes_[i]) ? order_ : unsorted_).push_back(i);
    if (order_.empty()) return;
    // A tree of n items with at least one item per leaf has fewer than 2n nodes.
    nodes_.reserve(2 * order_.size());
    nodes_.resize(1);
    Build(0, 0, static_cast<uint32_t>(order_.size()));
}

// Fills node `at` for order_[begin, end): an inner node splits its items at the median of
// their box centres along the axis where the centres spread most.
void FlatBoxTree::Build(uint32_t at, uint32_t begin, uint32_t end) {
    Box box = boxes_[order_[begin]];
    double clo[3], chi[3];  // the centres' extent, doubled
    for (int k = 0; k < 3; ++k) clo[k] = chi[k] = box.lo[k] + box.hi[k];
    for (uint32_t i = begin + 1; i < end; ++i) {
        const Box& b = boxes_[order_[i]];
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], b.lo[k]);
            box.hi[k] = std::max(box.hi[k], b.hi[k]);
            clo[k] = std::min(clo[k], b.lo[k] + b.hi[k]);
            chi[k] = std::max(chi[k], b.lo[k] + b.hi[k]);
        }
    }
    nodes_[at] = Node{box, begin, end, kLeaf};
    if (end - begin <= kLeafItems) return;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](uint32_t a, uint32_t b) {
                         return boxes_[a].lo[axis] + boxes_[a].hi[axis] <
                                boxes_[b].lo[axis] + boxes_[b].hi[axis];
                     });
    const uint32_t first = static_cast<uint32_t>(nodes_.size());
    nodes_[at].first = first;
    nodes_.resize(first + 2);
    Build(first, begin, middle);
    Build(first + 1, middle, end);
}
