// The overlap repair of one touching group, a surface at a time: each body's surface takes
// over the copy of its contact faces from the group's combined mesh.
#pragma once

#include <glib.h>

#include <memory>

class COCCGeometry;
class CSurfaceData;

namespace fcx_overlap {

struct GroupData;

/// What the repairs of group `groupId` share and only read: the combined mesh (its relations
/// built here when missing), the group's host faces, the coincidences and the tree of the
/// copies' centroids. Made once, it repairs the group's surfaces one at a time, in any order
/// and side by side: each repair edits only its own surface. Inactive (repairs nothing) before
/// the coincidences are known, or without a combined mesh or a record of the group.
class GroupRepair {
public:
    GroupRepair(COCCGeometry& worker, int groupId, GHashTable* groupBodies, CSurfaceData* combined);
    ~GroupRepair();
    GroupRepair(const GroupRepair&) = delete;
    GroupRepair& operator=(const GroupRepair&) = delete;

    bool Active() const { return data_ != nullptr; }
    /// True for a surface the group's repair takes: of the group, with a host body, visible.
    bool Takes(const CSurfaceData* s) const;
    /// Repairs `s` when the repair takes it and its host body is there. A memory or host
    /// failure ends this surface's repair only; nothing is thrown.
    void Repair(CSurfaceData* s) const;

private:
    int group_;
    std::unique_ptr<GroupData> data_;
};

}  // namespace fcx_overlap
