// The bounding-box tree of host faces.
#include "surfacemesh/internal/FaceBoxTree.h"

#include <gts.h>

#include <algorithm>
#include <utility>

FaceBoxTree::FaceBoxTree(std::vector<IForgeFace*> faces, double margin)
    : faces_(std::move(faces)), margin_(margin) {
    GSList* leaves = nullptr;
    for (size_t k = 0; k < faces_.size(); ++k) {
        double b[6];
        if (faces_[k] == nullptr || faces_[k]->GetBox(b) != S_OK) continue;
        leaves = g_slist_prepend(leaves, gts_bbox_new(gts_bbox_class(), GSIZE_TO_POINTER(k), b[0],
                                                      b[1], b[2], b[3], b[4], b[5]));
    }
    if (leaves != nullptr) tree_ = gts_bb_tree_new(leaves);
    g_slist_free(leaves);
}

FaceBoxTree::~FaceBoxTree() {
    if (tree_ != nullptr) gts_bb_tree_destroy(tree_, TRUE);
}

std::vector<IForgeFace*> FaceBoxTree::Meeting(const double* lo, const double* hi) const {
    std::vector<IForgeFace*> out;
    if (tree_ == nullptr) return out;
    GtsBBox* probe =
        gts_bbox_new(gts_bbox_class(), nullptr, lo[0] - margin_, lo[1] - margin_, lo[2] - margin_,
                     hi[0] + margin_, hi[1] + margin_, hi[2] + margin_);
    GSList* hits = gts_bb_tree_overlap(tree_, probe);
    std::vector<size_t> found;
    for (GSList* h = hits; h != nullptr; h = h->next)
        found.push_back(GPOINTER_TO_SIZE(static_cast<GtsBBox*>(h->data)->bounded));
    g_slist_free(hits);
    gts_object_destroy(GTS_OBJECT(probe));
    std::sort(found.begin(), found.end());
    for (size_t k : found) out.push_back(faces_[k]);
    return out;
}
