// Host faces in a GTS bounding-box tree: the candidates near a point or a box, before the
// exact (and costly) host distance tests.
#pragma once

#include <glib.h>

#include <vector>

#include "forge/ForgeFace.h"

/// Host faces with their boxes (metres) in a GTS tree. The faces are not referenced: the caller
/// keeps them alive while the tree is used. A face whose box the host does not give is left
/// out. Queries only read the tree and may run on several threads at once.
class FaceBoxTree {
public:
    /// The tree of `faces`; every query box is widened by `margin` (metres) on each side.
    FaceBoxTree(std::vector<IForgeFace*> faces, double margin);
    ~FaceBoxTree();
    FaceBoxTree(const FaceBoxTree&) = delete;
    FaceBoxTree& operator=(const FaceBoxTree&) = delete;

    /// True when no face has a box.
    bool Empty() const { return tree_ == nullptr; }
    /// The faces whose boxes meet the box lo..hi widened by the margin, in list order.
    std::vector<IForgeFace*> Meeting(const double* lo, const double* hi) const;

private:
    std::vector<IForgeFace*> faces_;
    double margin_;
    GNode* tree_ = nullptr;
};
