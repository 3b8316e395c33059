// A k-d tree of feature places split at the median of the longest side of each box, with the
// smallest size under every node, so that a query prunes each box whose nearest place cannot
// beat the best size found.
#include "facetor/FeatureIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lattix::facetor {

namespace {

// Features per leaf: a few distances cost less than another level of boxes.
constexpr int kLeafSize = 8;
// Deep enough for any count of features that fits in memory.
constexpr int kStackDepth = 128;

}  // namespace

FeatureIndex::FeatureIndex(std::vector<FeatureSize> features, double growth, double ceiling)
    : features_(std::move(features)), growth_(growth), ceiling_(ceiling) {
    // Features at or above the ceiling never give the least size below it.
    features_.erase(std::remove_if(features_.begin(), features_.end(),
                                   [ceiling](const FeatureSize& f) {
                                       return !(f.size < ceiling) || !std::isfinite(f.xyz[0]) ||
                                              !std::isfinite(f.xyz[1]) || !std::isfinite(f.xyz[2]);
                                   }),
                    features_.end());
    for (FeatureSize& f : features_) f.growth = std::max(f.growth, growth_);
    if (features_.empty()) return;
    nodes_.reserve(2 * features_.size() / kLeafSize + 2);
    build(0, static_cast<int>(features_.size()));
}

int FeatureIndex::build(int begin, int end) {
    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    Node node;
    node.begin = begin;
    node.end = end;
    node.low = node.high = features_[static_cast<size_t>(begin)].xyz;
    node.least = features_[static_cast<size_t>(begin)].size;
    node.leastGrowth = features_[static_cast<size_t>(begin)].growth;
    for (int f = begin; f < end; ++f) {
        const FeatureSize& feature = features_[static_cast<size_t>(f)];
        for (int k = 0; k < 3; ++k) {
            node.low[k] = std::min(node.low[k], feature.xyz[k]);
            node.high[k] = std::max(node.high[k], feature.xyz[k]);
        }
        node.least = std::min(node.least, feature.size);
        node.leastGrowth = std::min(node.leastGrowth, feature.growth);
    }
    if (end - begin > kLeafSize) {
        int axis = 0;
        for (int k = 1; k < 3; ++k) {
            if (node.high[k] - node.low[k] > node.high[axis] - node.low[axis]) axis = k;
        }
        const int middle = begin + (end - begin) / 2;
        std::nth_element(features_.begin() + begin, features_.begin() + middle,
                         features_.begin() + end,
                         [axis](const FeatureSize& a, const FeatureSize& b) {
                             return a.xyz[axis] < b.xyz[axis];
                         });
        node.left = build(begin, middle);
        node.right = build(middle, end);
    }
    nodes_[static_cast<size_t>(index)] = node;
    return index;
}

double FeatureIndex::bound(const Node& node, const Vec3& xyz) const {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double below = node.low[k] - xyz[k], above = xyz[k] - node.high[k];
        const double d = std::max({below, above, 0.0});
        d2 += d * d;
    }
    return node.least + node.leastGrowth * std::sqrt(d2);
}

double FeatureIndex::at(const Vec3& xyz) const {
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    if (nodes_.empty()) return kInfinite;
    double best = ceiling_;
    // Each box waits with its bound, worked out once when it was pushed.
    struct Waiting {
        int node;
        double bound;
    };
    Waiting stack[kStackDepth];
    int top = 0;
    stack[top++] = {0, bound(nodes_[0], xyz)};
    while (top > 0) {
        const Waiting waiting = stack[--top];
        if (waiting.bound >= best) continue;
        const Node& node = nodes_[static_cast<size_t>(waiting.node)];
        if (node.left < 0) {
            for (int f = node.begin; f < node.end; ++f) {
                const FeatureSize& feature = features_[static_cast<size_t>(f)];
                const double dx = xyz[0] - feature.xyz[0], dy = xyz[1] - feature.xyz[1],
                             dz = xyz[2] - feature.xyz[2];
                best = std::min(
                    best, feature.size + feature.growth * std::sqrt(dx * dx + dy * dy + dz * dz));
            }
            continue;
        }
        // The nearer child first (pushed last), so that its size prunes the other.
        Waiting first{node.left, bound(nodes_[static_cast<size_t>(node.left)], xyz)};
        Waiting second{node.right, bound(nodes_[static_cast<size_t>(node.right)], xyz)};
        if (first.bound > second.bound) std::swap(first, second);
        stack[top++] = second;
        stack[top++] = first;
    }
    return best < ceiling_ ? best : kInfinite;
}

}  // namespace lattix::facetor
