// Trimming of the legacy per-object triangles where two objects overlap: each object's
// triangles become a closed GTS surface, the other object's points inside it (or on the
// profile the two share) are flagged, and triangles with three flagged points are deleted.
#include "legacy/internal/LegacyOverlapTrimming.h"

#include <gts.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facade/internal/ModelState.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/Progress.h"

CArray<ProfilePointEntry> ProfilePointTable;

namespace {

constexpr const char* kWhere = "Overlap trimming";

// The number of points of a slot that its arrays really hold.
int HeldPoints(const LegacyObjectSlot& slot) {
    return std::max(0, std::min(slot.PointCount, static_cast<int>(slot.Points.size() / 3)));
}

// True when triangle t of the slot is present: three point numbers in 1..held points.
bool Present(const LegacyObjectSlot& slot, int t) {
    if (legacy_internal::CheckTriangleCorners(slot, t, kWhere) !=
        legacy_internal::CornerCheck::Valid)
        return false;
    const int held = HeldPoints(slot);
    for (size_t k = 0; k < 3; ++k)
        if (slot.Triangles[3 * static_cast<size_t>(t) + k] > held) return false;
    return true;
}

int TriangleSlots(const LegacyObjectSlot& slot) {
    return std::min(slot.TriangleCount, static_cast<int>(slot.Triangles.size() / 3));
}

// A slot's triangles as a closed GTS surface with its box tree; released by the destructor.
struct SlotSurface {
    GtsSurface* surface = nullptr;
    GNode* tree = nullptr;

    explicit SlotSurface(const LegacyObjectSlot& slot) {
        surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                  gts_vertex_class());
        const int n = std::max(1, slot.PointCount / 20);
        std::vector<GSList*> buckets(static_cast<size_t>(n), nullptr);
        for (int t = 0; t < TriangleSlots(slot); ++t) {
            if (!Present(slot, t)) continue;
            double p[3][3];
            int numbers[3];
            for (size_t k = 0; k < 3; ++k) {
                numbers[k] = slot.Triangles[3 * static_cast<size_t>(t) + k];
                for (size_t c = 0; c < 3; ++c)
                    p[k][c] = slot.Points[3 * (static_cast<size_t>(numbers[k]) - 1) + c];
            }
            AddRoundedTriangleToGtsSurface(surface, p, numbers, buckets.data(), n);
        }
        // Corners made for a triangle that fell together belong to no face.
        for (GSList* bucket : buckets) {
            for (GSList* i = bucket; i != nullptr; i = i->next) {
                if (GTS_VERTEX(i->data)->segments != nullptr) continue;
                FreeGtsVertexReserved(i->data, nullptr);
                gts_object_destroy(GTS_OBJECT(i->data));
            }
            g_slist_free(bucket);
        }
        if (gts_surface_face_number(surface) > 0) tree = gts_bb_tree_surface(surface);
    }
    ~SlotSurface() {
        gts_surface_foreach_face(surface, ClearGtsFaceFlags, nullptr);
        gts_surface_foreach_edge(surface, ClearGtsEdgeFlags, nullptr);
        gts_surface_foreach_vertex(surface, ClearGtsVertexFlags, nullptr);
        gts_surface_foreach_vertex(surface, FreeGtsVertexReserved, nullptr);
        gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
        gts_surface_foreach_edge(
            surface,
            [](gpointer e, gpointer) -> gint {
                gts_object_reset_reserved(GTS_OBJECT(e));
                return 0;
            },
            nullptr);
        gts_object_destroy(GTS_OBJECT(surface));
        if (tree != nullptr) gts_bb_tree_destroy(tree, TRUE);
    }
    SlotSurface(const SlotSurface&) = delete;
    SlotSurface& operator=(const SlotSurface&) = delete;
};

// Flags the points of `slot` inside `other` or near a shared profile point, then deletes the
// triangles whose three points are flagged.
void TrimSlot(LegacyObjectSlot& slot, const SlotSurface& other, ANNTree* profile,
              double tolerance) {
    const int held = HeldPoints(slot);
    if (slot.PointFlags.size() < static_cast<size_t>(held))
        slot.PointFlags.resize(static_cast<size_t>(held), 0);
    GtsPoint* probe = gts_point_new(gts_point_class(), 0.0, 0.0, 0.0);
    for (int i = 0; i < held; ++i) {
        const double* p = &slot.Points[3 * static_cast<size_t>(i)];
        gts_point_set(probe, p[0], p[1], p[2]);
        bool flag = other.tree != nullptr && gts_point_is_inside_surface(probe, other.tree, FALSE);
        if (!flag) {
            int nearest = -1;
            flag = ANNTtool::AnnSearchClosedis(profile, Vec3f(p[0], p[1], p[2]), nearest) <
                   tolerance / 20.0;
        }
        if (flag) slot.PointFlags[static_cast<size_t>(i)] = 1;
    }
    gts_object_destroy(GTS_OBJECT(probe));
    for (int t = 0; t < TriangleSlots(slot); ++t) {
        if (!Present(slot, t)) continue;
        int32_t* corners = &slot.Triangles[3 * static_cast<size_t>(t)];
        if (slot.PointFlags[static_cast<size_t>(corners[0]) - 1] == 1 &&
            slot.PointFlags[static_cast<size_t>(corners[1]) - 1] == 1 &&
            slot.PointFlags[static_cast<size_t>(corners[2]) - 1] == 1)
            corners[0] = corners[1] = corners[2] = 0;
    }
}

}  // namespace

void TrimOverlappedLegacyTriangles(double tolerance) {
    const int last = std::min(LegacyLastSlot, kLegacySlotCount - 1);
    if (last < 1) return;
    int foreign = 0;
    for (const ProfilePointEntry& e : ProfilePointTable)
        for (int32_t object : e.Objects) foreign += object < 0 || object > last;
    if (foreign > 0)
        WriteLogToFCPFromView(
            CString((std::string(kWhere) + ": " + std::to_string(foreign) +
                     " profile object numbers outside 0.." + std::to_string(last) + " ignored")
                        .c_str()));
    for (int k = 1; k <= last; ++k) {
        // 1. The profile points objects 0 and k share.
        std::vector<Vec3f> shared;
        for (const ProfilePointEntry& e : ProfilePointTable)
            if ((e.Objects[0] == 0 && e.Objects[1] == k) ||
                (e.Objects[0] == k && e.Objects[1] == 0))
                shared.emplace_back(e.Point[0], e.Point[1], e.Point[2]);
        if (shared.empty()) continue;
        ANNTree* profile = ANNTtool::MakeAnnTool(shared);
        // 2. and 3. Both surfaces before either object is trimmed.
        LegacyObjectSlot& first = LegacyObjectSlots[0];
        LegacyObjectSlot& other = LegacyObjectSlots[k];
        {
            const SlotSurface firstSurface(first);
            const SlotSurface otherSurface(other);
            // 4. to 6.
            TrimSlot(first, otherSurface, profile, tolerance);
            TrimSlot(other, firstSurface, profile, tolerance);
        }
        ANNTtool::DestroyANNkdtree(profile);
    }
}
