// The bounding-box tree of volume lines.
#include "channels/internal/LineBoxTree.h"

#include <gts.h>

#include <algorithm>

#include "channels/internal/VolumeLineRecords.h"

namespace channels_internal {

namespace {

// The box of a line's two end points, widened by `margin`; `tag` is kept as the bounded
// object.
GtsBBox* LineBox(const VolumeLines& line, double margin, gpointer tag) {
    // The ends may come in either order, hence the min and max on each axis: x from 5 to 2 with
    // margin 1 gives 1 to 6. A curved line can bulge out of this box.
    const Vec3f& a = line.StartPoint;
    const Vec3f& b = line.EndPoint;
    return gts_bbox_new(gts_bbox_class(), tag, std::min(a.x, b.x) - margin,
                        std::min(a.y, b.y) - margin, std::min(a.z, b.z) - margin,
                        std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin,
                        std::max(a.z, b.z) + margin);
}

}  // namespace

LineBoxTree::LineBoxTree(const CArray<VolumeLines>& table, const std::vector<int>& indices)
    : table_(table) {
    GSList* leaves = nullptr;
    for (int i : indices)
        leaves = g_slist_prepend(leaves, LineBox(table[i], 0.0, GSIZE_TO_POINTER(size_t(i) + 1)));
    if (leaves != nullptr) tree_ = gts_bb_tree_new(leaves);
    // Frees the list cells only. The boxes now belong to the tree, and the destructor's TRUE
    // destroys them with it.
    g_slist_free(leaves);
}

LineBoxTree::~LineBoxTree() {
    if (tree_ != nullptr) gts_bb_tree_destroy(tree_, TRUE);
}

// Returns ascending indices without repeats and without `index` itself. The leaves have no margin,
// so `margin` counts once, on the probe.
std::vector<int> LineBoxTree::Meeting(int index, double margin) const {
    std::vector<int> found;
    if (tree_ == nullptr) return found;
    GtsBBox* probe = LineBox(table_[index], margin, nullptr);
    GSList* hits = gts_bb_tree_overlap(tree_, probe);
    for (GSList* h = hits; h != nullptr; h = h->next) {
        const int other = int(GPOINTER_TO_SIZE(static_cast<GtsBBox*>(h->data)->bounded)) - 1;
        if (other != index) found.push_back(other);
    }
    g_slist_free(hits);
    gts_object_destroy(GTS_OBJECT(probe));
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace channels_internal
