// Stitching a patch into an object slot, on a 10 mm box whose top face (face 6, id 6) the
// mesher failed: the slot holds the other faces' triangles, the patch two triangles for the
// top. Also the small searches and the spatial order of required points.
#include <BRepPrimAPI_MakeBox.hxx>
#include <map>

#include "LegacyRunFixture.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/HostView.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "surfacemesh/internal/FcxMesherRun.h"

using namespace legacy_test;

namespace {

constexpr int kSlot = 5;

// The box's corners 1..8 (z = 0 square, then z = 10), with an optional ninth point.
const double kCorners[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                               {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};

// Outward triangles per face position (1: x = 0, 2: x = 10, 3: y = 0, 4: y = 10, 5: z = 0).
std::vector<std::pair<std::array<int, 3>, int>> SideTriangles(bool midpoint) {
    std::vector<std::pair<std::array<int, 3>, int>> t = {
        {{1, 5, 8}, 1}, {{1, 8, 4}, 1}, {{2, 3, 7}, 2}, {{2, 7, 6}, 2},
        {{4, 8, 7}, 4}, {{4, 7, 3}, 4}, {{1, 3, 2}, 5}, {{1, 4, 3}, 5}};
    if (midpoint) {
        // Point 9 halves the top edge of face 3.
        t.insert(t.end(), {{{1, 2, 6}, 3}, {{1, 6, 9}, 3}, {{1, 9, 5}, 3}});
    } else {
        t.insert(t.end(), {{{1, 2, 6}, 3}, {{1, 6, 5}, 3}});
    }
    return t;
}

void SetArrays(LegacyObjectSlot& s, const std::vector<std::array<double, 3>>& points,
               const std::vector<std::pair<std::array<int, 3>, int>>& triangles) {
    s.PointCount = static_cast<int32_t>(points.size());
    s.Points.clear();
    for (const auto& p : points) s.Points.insert(s.Points.end(), p.begin(), p.end());
    s.PointFlags.assign(points.size(), 0);
    s.TriangleCount = static_cast<int32_t>(triangles.size());
    s.Triangles.clear();
    s.TriangleTags.clear();
    for (const auto& [t, tag] : triangles) {
        s.Triangles.insert(s.Triangles.end(), t.begin(), t.end());
        s.TriangleTags.push_back(tag);
    }
    s.FaceFlags.assign(triangles.size(), 0);
}

// The slot, the patch, the face ids (id k for face k) and the failed list, all restored.
struct BoxWithHole {
    LegacyObjectSlot& slot = LegacyObjectSlots[kSlot];
    explicit BoxWithHole(bool midpoint = false, double patchZ = 10.0, bool failed = true) {
        std::vector<std::array<double, 3>> points;
        for (const auto& c : kCorners) points.push_back({c[0], c[1], c[2]});
        if (midpoint) points.push_back({5, 0, 10});
        SetArrays(slot, points, SideTriangles(midpoint));
        slot.Shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
        SetArrays(LegacyShapeMeshArrays,
                  {{0, 0, patchZ}, {10, 0, patchZ}, {10, 10, patchZ}, {0, 10, patchZ}},
                  {{{1, 2, 3}, 6}, {{1, 3, 4}, 6}});
        for (int id = 1; id <= 6; ++id) LegacyFaceIdTable.Add(id);
        if (failed) FailedFaceIdList.Add(6);
    }
    ~BoxWithHole() {
        slot.Clear();
        LegacyShapeMeshArrays.Clear();
        LegacyFaceIdTable.RemoveAll();
        FailedFaceIdList.RemoveAll();
    }
};

// Every side used by exactly two triangles, once each way (closed and consistently oriented).
bool IsClosedAndOriented(const LegacyObjectSlot& s) {
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < s.TriangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            ++directed[{s.Triangles[3 * t + k], s.Triangles[3 * t + (k + 1) % 3]}];
    for (const auto& [side, count] : directed)
        if (count != 1 || directed.count({side.second, side.first}) == 0) return false;
    return !directed.empty();
}

}  // namespace

TEST(LegacyPatchMerge, PatchClosesTheHoleOnTheSlotsOwnPoints) {
    BoxWithHole box;
    const std::vector<double> before = box.slot.Points;
    COCCGeometry().MergePatchMeshIntoObject(kSlot, 1.0);
    EXPECT_EQ(box.slot.PointCount, 8);  // every patch point snapped onto a rim point
    EXPECT_EQ(box.slot.Points, before);
    EXPECT_EQ(box.slot.TriangleCount, 12);
    EXPECT_TRUE(IsClosedAndOriented(box.slot));
    EXPECT_EQ(LegacyShapeMeshArrays.PointCount, 0);
    EXPECT_EQ(LegacyShapeMeshArrays.TriangleCount, 0);
    EXPECT_TRUE(LegacyShapeMeshArrays.Points.empty());
    EXPECT_TRUE(LegacyShapeMeshArrays.Triangles.empty());
    EXPECT_EQ(LegacyAdjacentFaceList.GetSize(), 0);
    EXPECT_EQ(LegacyKdSearch.Tree, nullptr);
}

TEST(LegacyPatchMerge, WithoutFailedFacesThePatchIsAppendedWhole) {
    BoxWithHole box(false, 20.0, false);
    COCCGeometry().MergePatchMeshIntoObject(kSlot, 1.0);
    ASSERT_EQ(box.slot.PointCount, 12);
    ASSERT_EQ(box.slot.TriangleCount, 12);
    EXPECT_EQ(std::vector<int32_t>(box.slot.Triangles.end() - 6, box.slot.Triangles.end()),
              (std::vector<int32_t>{9, 10, 11, 9, 11, 12}));
    EXPECT_EQ(box.slot.TriangleTags.back(), 6);
    EXPECT_EQ(LegacyShapeMeshArrays.PointCount, 0);
}

TEST(LegacyPatchMerge, UnmatchedRimVertexSplitsItsPatchTriangle) {
    BoxWithHole box(true);
    COCCGeometry().MergePatchMeshIntoObject(kSlot, 1.0);
    EXPECT_EQ(box.slot.PointCount, 9);
    // Eleven slot triangles, the patch triangle without the rim point, and its two halves.
    EXPECT_EQ(box.slot.TriangleCount, 14);
    EXPECT_TRUE(IsClosedAndOriented(box.slot));
}

TEST(LegacyPatchMerge, SlotTriangleNamingAMissingPointIsSkippedAndLogged) {
    for (int bad : {10, -2}) {
        SCOPED_TRACE(bad);
        BoxWithHole box;
        box.slot.Triangles[3 * 6] = bad;  // a bottom triangle, away from the hole
        HostViewScope view;
        COCCGeometry().MergePatchMeshIntoObject(kSlot, 1.0);
        EXPECT_EQ(view.view.Count(hostview::MSG_LOG_LINE), 1);
        // The bad triangle is gone, the rest stitched as usual.
        EXPECT_EQ(box.slot.TriangleCount, 11);
        EXPECT_EQ(box.slot.PointCount, 8);
    }
}

TEST(LegacyArraysSearches, NearPositionAtDistanceZeroAndSamePosition) {
    GtsVertex* a = gts_vertex_new(gts_vertex_class(), 1.0, 2.0, 3.0);
    GtsVertex* b = gts_vertex_new(gts_vertex_class(), 1.0, 2.0, 3.5);
    GSList* list = g_slist_append(g_slist_append(nullptr, a), b);
    EXPECT_EQ(SearchNearPositionVertex(list, 1.0, 2.0, 3.5, 0.0), b);
    EXPECT_EQ(SearchNearPositionVertex(list, 1.0, 2.0, 3.4, 0.0), nullptr);
    EXPECT_EQ(SearchNearPositionVertex(nullptr, 1.0, 2.0, 3.0, 1.0), nullptr);
    EXPECT_EQ(SearchSamePositionVertex(list, 1.0, 2.0, 3.0), a);
    EXPECT_EQ(SearchSamePositionVertex(list, 1.0, 2.0, 3.25), nullptr);
    g_slist_free(list);
    gts_object_destroy(GTS_OBJECT(a));
    gts_object_destroy(GTS_OBJECT(b));
}

TEST(LegacyArraysSearches, NewRecordAtExactlyTheTolerance) {
    FacetorRestrictPt stored;
    stored.FaceNumber = 2, stored.EdgeNumber = 3, stored.ObjectIndex = 4;
    FacetorRestrictPtTable.Add(stored);
    FacetorRestrictPt probe = stored;
    probe.x = 2.0;
    COCCGeometry worker;
    EXPECT_TRUE(worker.IsNewRestrictPointRecord(probe, 2.0));  // not strictly closer
    probe.x = 1.5;
    EXPECT_FALSE(worker.IsNewRestrictPointRecord(probe, 2.0));
    probe.EdgeNumber = 4;
    EXPECT_TRUE(worker.IsNewRestrictPointRecord(probe, 2.0));
    FacetorRestrictPtTable.RemoveAll();
    EXPECT_TRUE(worker.IsNewRestrictPointRecord(probe, 2.0));
}

TEST(LegacyArraysSearches, RestrictPointsSortedSpatiallyAsWholeRecords) {
    CArray<FacetorRestrictPt> records;
    COCCGeometry().SortRestrictPointArray(records);
    EXPECT_EQ(records.GetSize(), 0);
    for (int i : {3, 1, 2}) {
        FacetorRestrictPt r;
        r.x = i, r.FaceNumber = 10 * i;
        records.Add(r);
    }
    COCCGeometry().SortRestrictPointArray(records);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].x, i + 1.0);
        EXPECT_EQ(records[i].FaceNumber, 10 * (i + 1));
    }
}
