// A static bounding-box tree kept in flat arrays: the boxes that meet a query box, and every
// pair of boxes that meet. Built once and read many times, it holds no pointer per box and is
// freed in one go, where a GTS box tree allocates a node and a box per item and walks them one
// by one to free them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Boxes met as GTS meets them: closed on every side, so boxes that only touch meet. A box
/// with a coordinate that is not a number meets every box (no search may miss a candidate).
/// Items are numbered by their position in the vector the tree was built from. Queries only
/// read the tree and may run on several threads at once.
class FlatBoxTree {
public:
    struct Box {
        double lo[3], hi[3];
    };

    /// \name Building
    FlatBoxTree() = default;
    /// The tree of `boxes` (any number, none included), built within the calling thread's
    /// budget; the tree is the same whatever the budget.
    explicit FlatBoxTree(std::vector<Box> boxes);

    /// \name Queries
    size_t Size() const { return boxes_.size(); }
    const Box& BoxOf(size_t item) const { return boxes_[item]; }
    static bool Meet(const Box& a, const Box& b) {
        for (int k = 0; k < 3; ++k)
            if (a.lo[k] > b.hi[k] || b.lo[k] > a.hi[k]) return false;
        return true;
    }
    /// Calls visit(item) for every item whose box meets `probe`, each once, in no set order.
    template <class Visit>
    void ForEachMeeting(const Box& probe, Visit&& visit) const;
    /// Calls visit(i, j), i < j, once for every pair of distinct items whose boxes meet.
    template <class Visit>
    void ForEachMeetingPair(Visit&& visit) const {
        ForEachMeetingPairOfPart(0, 1, visit);
    }
    /// The pairs of ForEachMeetingPair in `parts` parts of about as many items each: calls
    /// visit(i, j), i < j, for those of part `part` (from 0). Every pair is in exactly one
    /// part, so the parts may be searched side by side.
    template <class Visit>
    void ForEachMeetingPairOfPart(size_t part, size_t parts, Visit&& visit) const;

private:
    // A node covers items order_[begin, end); an inner node's children are `first` and
    // `first + 1`, a leaf has first == kLeaf.
    struct Node {
        Box box;
        uint32_t begin, end, first;
    };
    static constexpr uint32_t kLeaf = 0xffffffffu;

    // An item with its box, as the building sorts it: next to each other in memory, where the
    // boxes of the items in order_ lie anywhere in boxes_.
    struct Placed {
        Box box;
        uint32_t item;
    };
    void Build(std::vector<Placed>& placed, uint32_t at, uint32_t begin, uint32_t end,
               uint32_t free);

    std::vector<Box> boxes_;
    std::vector<uint32_t> order_;     // items, grouped by leaf
    std::vector<uint32_t> unsorted_;  // items with a coordinate that is not a number
    std::vector<Node> nodes_;         // node 0 is the root
};

template <class Visit>
void FlatBoxTree::ForEachMeeting(const Box& probe, Visit&& visit) const {
    for (uint32_t item : unsorted_) visit(static_cast<size_t>(item));
    if (nodes_.empty()) return;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (!Meet(node.box, probe)) continue;
        if (node.first == kLeaf) {
            for (uint32_t k = node.begin; k < node.end; ++k)
                if (Meet(boxes_[order_[k]], probe)) visit(static_cast<size_t>(order_[k]));
            continue;
        }
        stack[top++] = node.first + 1;
        stack[top++] = node.first;
    }
}

template <class Visit>
void FlatBoxTree::ForEachMeetingPairOfPart(size_t part, size_t parts, Visit&& visit) const {
    const auto pair = [&visit](uint32_t a, uint32_t b) {
        visit(static_cast<size_t>(a < b ? a : b), static_cast<size_t>(a < b ? b : a));
    };
    // A box that is not a number meets every box: its pairs go to the first part.
    if (part == 0)
        for (size_t u = 0; u < unsorted_.size(); ++u) {
            for (size_t v = u + 1; v < unsorted_.size(); ++v) pair(unsorted_[u], unsorted_[v]);
            for (uint32_t item : order_) pair(unsorted_[u], item);
        }
    if (nodes_.empty()) return;
    // Each pair of sorted items is met from the one earlier in tree order: a node whose items
    // all come at or before the probe's position is passed over whole.
    const size_t n = order_.size();
    const uint32_t first = static_cast<uint32_t>(n * part / parts);
    const uint32_t last = static_cast<uint32_t>(n * (part + 1) / parts);
    for (uint32_t at = first; at < last; ++at) {
        const Box& probe = boxes_[order_[at]];
        uint32_t stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (node.end <= at + 1 || !Meet(node.box, probe)) continue;
            if (node.first == kLeaf) {
                for (uint32_t k = node.begin > at + 1 ? node.begin : at + 1; k < node.end; ++k)
                    if (Meet(boxes_[order_[k]], probe)) pair(order_[at], order_[k]);
                continue;
            }
            stack[top++] = node.first + 1;
            stack[top++] = node.first;
        }
    }
}
