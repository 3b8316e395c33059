// Face sets and surface edits shared by the clean-up and the overlap repair of mesher results.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

class CSurfaceData;
class CTriangleData;

namespace fcx_cleanup {

/// A face set that remembers insertion order, so that output never depends on addresses.
class FaceSet {
public:
    bool Insert(CTriangleData* f) {
        if (!members_.insert(f).second) return false;
        order_.push_back(f);
        return true;
    }
    bool Contains(const CTriangleData* f) const { return members_.count(f) != 0; }
    bool Empty() const { return order_.empty(); }
    std::size_t Size() const { return order_.size(); }
    const std::vector<CTriangleData*>& Items() const { return order_; }

private:
    std::unordered_set<const CTriangleData*> members_;
    std::vector<CTriangleData*> order_;
};

/// Deletes the faces of `doomed` from `s` (each once), then the nodes no face uses any more,
/// and builds the relations over what stays; the vectors and the face set end in step, in the
/// order HastableUpdataVector gives. When the face set holds the faces of the vector (as after
/// UpdateHashTable), the cost is one pass over the surface and the relation build, without
/// refilling the set.
void DeleteFacesAndRebuild(CSurfaceData* s, const std::vector<CTriangleData*>& doomed);

}  // namespace fcx_cleanup
