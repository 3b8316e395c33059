#include "trellis/FlatBoxTree.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "trellis/ThreadBudget.h"

namespace {

// Items per leaf: few enough that a leaf's boxes are tested one by one at little cost.
constexpr uint32_t kLeafItems = 4;
// Items below which a subtree is built on the thread that reached it: fewer cost less than a
// thread's start.
constexpr uint32_t kItemsPerThread = 8192;

// The nodes below a node of `items` items (its children and theirs): the number of items alone
// decides the shape, so the two halves of a node may be built side by side, each numbering its
// nodes from where the serial build would. Halving leaves pieces of two sizes at most, s and
// s + 1, at each depth; a tree with L leaves has 2L - 1 nodes.
uint32_t NodesBelow(uint32_t items) {
    uint64_t s = items, small = 1, large = 0, leaves = 0;  // pieces of s and of s + 1 items
    while (small + large > 0) {
        if (s + 1 <= kLeafItems) {
            leaves += small + large;
            break;
        }
        if (s <= kLeafItems) leaves += std::exchange(small, 0);
        // s = 2k halves into k and k, s + 1 into k and k + 1; s = 2k + 1 into k and k + 1,
        // s + 1 into k + 1 and k + 1.
        const uint64_t halvedSmall = s % 2 == 0 ? 2 * small + large : small;
        const uint64_t halvedLarge = s % 2 == 0 ? large : small + 2 * large;
        s /= 2, small = halvedSmall, large = halvedLarge;
    }
    return static_cast<uint32_t>(2 * leaves - 2);
}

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
    const uint32_t n = static_cast<uint32_t>(order_.size());
    nodes_.resize(1 + NodesBelow(n));
    std::vector<Placed> placed(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) placed[i] = {boxes_[order_[i]], order_[i]};
    Build(placed, 0, 0, n, 1);
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = placed[i].item;
}

// Fills node `at` for placed[begin, end) (order_ to be), its children numbered from `free`: an
// inner node splits its items at the median of their box centres along the axis where the
// centres spread most. Halves large enough are built side by side within the thread budget;
// they touch disjoint ranges of `placed` and of the nodes.
void FlatBoxTree::Build(std::vector<Placed>& placed, uint32_t at, uint32_t begin, uint32_t end,
                        uint32_t free) {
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
    const uint32_t first = free;
    nodes_[at].first = first;
    const uint32_t rightFree = first + 2 + NodesBelow(middle - begin);
    if (end - begin < 2 * kItemsPerThread || GetThreadBudget() < 2) {
        Build(placed, first, begin, middle, first + 2);
        Build(placed, first + 1, middle, end, rightFree);
        return;
    }
    RunSideBySide(2, [&](unsigned int half) {
        if (half == 0)
            Build(placed, first, begin, middle, first + 2);
        else
            Build(placed, first + 1, middle, end, rightFree);
    });
}
