// The sizes that the CAD's short edges and narrow faces ask for, spread into their
// surroundings: a k-d tree over the places that answers the least of them at a point.
#pragma once

#include <vector>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

/// A local size asked by the CAD's own shape at a place: the length of a short edge at its
/// ends, or the width of a narrow face along its edges. growth: how fast it spreads per unit
/// of distance when faster than the index's own (0: the index's).
struct FeatureSize {
    Vec3 xyz{0.0, 0.0, 0.0};
    double size = 0.0;
    double growth = 0.0;
};

/// The field min over the features of (size + growth * distance), below a ceiling, each
/// feature spreading at the larger of its own growth and the index's.
class FeatureIndex {
public:
    FeatureIndex() = default;
    /// Indexes features for a growth > 0; sizes at or above ceiling are never asked for.
    FeatureIndex(std::vector<FeatureSize> features, double growth, double ceiling);

    /// The least size the features give at xyz when it is below the ceiling, else infinity.
    /// Branch and bound over the tree: a query visits the boxes whose bound beats the best
    /// size found so far, not every feature near the point.
    double at(const Vec3& xyz) const;
    bool empty() const { return features_.empty(); }

private:
    struct Node {
        Vec3 low{0.0, 0.0, 0.0};  // box of the node's places
        Vec3 high{0.0, 0.0, 0.0};
        double least = 0.0;        // smallest size in the node
        double leastGrowth = 0.0;  // slowest growth in the node
        int begin = 0;             // its features, features_[begin, end)
        int end = 0;
        int left = -1;  // children (-1: a leaf)
        int right = -1;
    };
    int build(int begin, int end);
    double bound(const Node& node, const Vec3& xyz) const;

    std::vector<FeatureSize> features_;
    std::vector<Node> nodes_;
    double growth_ = 1.0;
    double ceiling_ = 0.0;
};

}  // namespace lattix::facetor
