// The tetrahedral result built from a raw mesh in which the mesher had to split a surface
// triangle: missing faces are listed, the split faces are turned like their triangle and
// keep its tag, and regions are tagged from the side their triangles face.
#include <gtest/gtest.h>

#include <utility>

#include "volume/TetgenRun.h"
#include "volume/VolumeResult.h"

namespace lattix::volume {
namespace {

TEST(VolumeResult, ASplitTriangleIsReportedAndItsPiecesKeepItsSideAndTag) {
    // The tetrahedron 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), 3 (0,0,1) with outward triangles;
    // triangle 3 (0, 2, 1) lies on z = 0 and was split at point 4 of its plane.
    SurfaceInput s;
    s.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.triangles = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    s.tags = {11, 12, 13, 14};
    s.hasTags = true;
    TetgenMesh raw;
    raw.points = s.xyz;
    raw.points.insert(raw.points.end(), {0.25, 0.25, 0});
    raw.tetrahedra = {{0, 1, 4, 3}, {1, 2, 4, 3}, {2, 0, 4, 3}};
    raw.faces = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 4, 1}, {1, 4, 2}, {2, 4, 0}};
    raw.faceTriangles = {0, 1, 2, 3, 3, 3};

    VolumeMesh out = buildVolumeMesh(s, {0, 1, 2, 3}, raw, Components::OutsideOnly);
    ASSERT_TRUE(out.boundaryChanged());
    ASSERT_EQ(out.missingFaces.size(), 1u);
    EXPECT_EQ(out.missingFaces[0], (Triangle{1, 3, 2}));
    EXPECT_TRUE(out.missingEdges.empty());
    EXPECT_EQ(out.points.size(), 15u);  // the split point follows the input's
    ASSERT_EQ(out.tetrahedra.size(), 3u);
    for (int tag : out.tetrahedronTags) EXPECT_EQ(tag, 11);  // behind triangle 0 first
    ASSERT_EQ(out.boundary.size(), 6u);
    for (size_t f = 3; f < 6; ++f) {
        const Triangle& t = out.boundary[f];
        const double* a = &out.points[3 * t[0]];
        const double* b = &out.points[3 * t[1]];
        const double* c = &out.points[3 * t[2]];
        double nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_LT(nz, 0.0);  // downwards, like triangle 3
        EXPECT_EQ(out.boundaryTags[f], 14);
    }
}

// Appends the outward surface of the box [low, high]^3 (inward when inward), tagged tag.
void addCube(SurfaceInput& s, double low, double high, bool inward, int tag) {
    const int base = s.vertexCount();
    for (int v = 0; v < 8; ++v) {
        s.xyz.insert(s.xyz.end(), {v & 1 ? high : low, v & 2 ? high : low, v & 4 ? high : low});
    }
    // Each side's corners counter-clockwise seen from outside.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : sides) {
        for (const Triangle& t : {Triangle{q[0], q[1], q[2]}, Triangle{q[0], q[2], q[3]}}) {
            Triangle u = {base + t[0], base + t[1], base + t[2]};
            if (inward) std::swap(u[1], u[2]);
            s.triangles.push_back(u);
            s.tags.push_back(tag);
        }
    }
}

// TetGen's neighbour tables give the regions, the cavities left out and the tags that
// matching the tetrahedra's faces gives: a box holding a smaller box (two regions, the inner
// one enclosed), and the same beside a third box (three regions, two of them outside, whose
// numbers follow their lowest tetrahedra wherever TetGen puts them), refined so that
// interior points are dropped or kept with their region.
TEST(VolumeResult, RegionsFromTetgenNeighboursAreThoseFromMatchingFaces) {
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "three boxes" : "two boxes");
        SurfaceInput s;
        addCube(s, 0, 4, false, 7);
        addCube(s, 1, 2, true, 9);
        if (beside) addCube(s, 5, 6.5, false, 8);
        s.hasTags = true;
        std::vector<int> meshed(s.triangles.size());
        for (size_t t = 0; t < meshed.size(); ++t) meshed[t] = static_cast<int>(t);
        TetgenPlan plan;
        plan.boundaryOnly = false;
        plan.radiusEdgeRatio = 1.4;
        plan.maxVolume = 0.05;
        for (bool keep : {true, false}) {
            SCOPED_TRACE(keep ? "boundary kept" : "boundary free");
            TetgenMesh raw;
            ASSERT_EQ(runTetgen(s, meshed, plan, keep, TetgenOptions{}, &raw), kTetgenOk)
                << raw.failure;
            ASSERT_EQ(raw.neighbours.size(), 4 * raw.tetrahedra.size());
            ASSERT_EQ(raw.faceTetrahedra.size(), 2 * raw.faces.size());
            TetgenMesh matched = raw;
            matched.neighbours.clear();
            matched.faceTetrahedra.clear();
            // Untagged, the regions' tags are their numbers: both must number them alike.
            for (auto [components, tagged] : {std::pair{Components::OutsideOnly, true},
                                              {Components::All, true},
                                              {Components::All, false}}) {
                s.hasTags = tagged;
                const VolumeMesh a = buildVolumeMesh(s, meshed, raw, components);
                const VolumeMesh b = buildVolumeMesh(s, meshed, matched, components);
                EXPECT_EQ(a.points, b.points);
                EXPECT_EQ(a.tetrahedra, b.tetrahedra);
                EXPECT_EQ(a.tetrahedronTags, b.tetrahedronTags);
                EXPECT_EQ(a.boundary, b.boundary);
                EXPECT_EQ(a.boundaryTags, b.boundaryTags);
                EXPECT_EQ(a.missingFaces, b.missingFaces);
                EXPECT_EQ(a.missingEdges, b.missingEdges);
                // Counted without building, on either road.
                for (const TetgenMesh* from : {&raw, &matched}) {
                    const VolumeCounts n =
                        countVolumeMesh(s, meshed, *from, components, a.boundaryChanged());
                    EXPECT_EQ(n.points, a.points.size() / 3);
                    EXPECT_EQ(n.tetrahedra, a.tetrahedra.size());
                    EXPECT_EQ(n.boundary, a.boundary.size());
                }
                const size_t all = raw.tetrahedra.size();
                if (components == Components::OutsideOnly) {
                    EXPECT_LT(a.tetrahedra.size(), all);  // the inner box left out
                } else {
                    EXPECT_EQ(a.tetrahedra.size(), all);
                }
            }
            s.hasTags = true;
            // Tables that disagree with the faces are not trusted.
            TetgenMesh wrong = raw;
            std::swap(wrong.faceTetrahedra[0], wrong.faceTetrahedra[2]);
            const VolumeMesh c = buildVolumeMesh(s, meshed, wrong, Components::OutsideOnly);
            const VolumeMesh d = buildVolumeMesh(s, meshed, matched, Components::OutsideOnly);
            EXPECT_EQ(c.tetrahedra, d.tetrahedra);
            EXPECT_EQ(c.tetrahedronTags, d.tetrahedronTags);
            EXPECT_EQ(c.boundary, d.boundary);
        }
    }
}

}  // namespace
}  // namespace lattix::volume
