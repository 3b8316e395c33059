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
    std::vector<Placed> placed(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) placed[i] = {boxes_[order_[i]], order_[i]};
    Build(placed, 0, 0, static_cast<uint32_t>(order_.size()));
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = placed[i].item;
}

// Fills node `at` for placed[begin, end) (order_ to be): an inner node splits its items at the
// median of their box centres along the axis where the centres spread most.
void FlatBoxTree::Build(std::vector<Placed>& placed, uint32_t at, uint32_t begin, uint32_t end) {
    Box box = placed[begin].box;
    double clo[3], chi[3];  // the centres' extent, doubled
    for (int k = 0; k < 3; ++k) clo[k] = chi[k] = box.lo[k] + box.hi[k];
    for (uint32_t i = begin + 1; i < end; ++i) {
        const Box& b = placed[i].box;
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
    std::nth_element(placed.begin() + begin, placed.begin() + middle, placed.begin() + end,
                     [axis](const Placed& a, const Placed& b) {
                         return a.box.lo[axis] + a.box.hi[axis] < b.box.lo[axis] + b.box.hi[axis];
                     });
    const uint32_t first = static_cast<uint32_t>(nodes_.size());
    nodes_[at].first = first;
    nodes_.resize(first + 2);
    Build(placed, first, begin, middle);
    Build(placed, first + 1, middle, end);
}
