// Face sets and surface edits shared by the clean-up and the overlap repair of mesher results,
// and the clean-up of one body's result against its group's combined mesh.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

#include "corvane/Vec3f.h"

class CSurfaceData;
class CTriangleData;
class PointGrid;
struct HostBodyEntityRecord;

namespace fcx_cleanup {

/// The host's entity record of the body `s` is bound to; null when the host handed none over.
const HostBodyEntityRecord* HostEntityRecordOf(const CSurfaceData* s);
/// The face as loaded (1-based) that the mesher's face `tag` is, or is a part of, in `record`;
/// -1 when the record knows none or several.
int LoadedFaceOf(const HostBodyEntityRecord* record, int tag);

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

/// The combined mesh of a touching group as the clean-up snaps each body's result onto it: the
/// snapping radius (a twentieth of its shortest edge, millimetres) and a grid of its nodes.
/// Made once per group, it cleans the bodies one at a time, in any order and side by side:
/// each clean-up reads only the reference and edits only its own surface. An empty or null
/// combined mesh makes a reference that cleans nothing.
class SnapReference {
public:
    explicit SnapReference(CSurfaceData* combined);
    ~SnapReference();
    SnapReference(const SnapReference&) = delete;
    SnapReference& operator=(const SnapReference&) = delete;

    /// Snaps the nodes of `s` onto the combined nodes within the radius, deletes the faces of
    /// edges the snapping collapsed, then splits or deletes its slivers (one pass).
    void Clean(CSurfaceData* s) const;

private:
    double tolerance_ = 0.0;
    std::vector<Vec3f> points_;
    std::unique_ptr<PointGrid> grid_;  // over points_, searched by every body at once
};

}  // namespace fcx_cleanup
