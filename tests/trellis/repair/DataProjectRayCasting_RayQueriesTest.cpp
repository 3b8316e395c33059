// Nearest crossings of one ray with surface meshes: counts, shared nodes and edges, the
// reference-point choice and the per-face box test.
#include <gtest/gtest.h>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataProjectRayCasting.h"

namespace {

using fixtures::SurfacePtr;
constexpr double kTol = 1e-12;
constexpr double kNone = CDataProjectRayCasting::kNoCrossing;

SurfacePtr RelatedCube() { return fixtures::Related(fixtures::Cube()); }

// One triangle in the plane x = c, spanning y and z in [-10, 10].
SurfacePtr WallAt(double c) {
    return fixtures::Related(
        fixtures::MakeSurface({{c, -10, -10}, {c, 10, -10}, {c, 0, 10}}, {{0, 1, 2}}));
}

GSList* FaceList(CSurfaceData* s) {
    GSList* l = nullptr;
    for (CTriangleData* f : s->m_FaceArray) l = g_slist_prepend(l, f);
    return l;
}

// Every ray is tried through the surface-array and the face-list forms, which must agree.
TEST(RayQueries, CubeCrossingsCountOnceAtSharedNodesAndEdges) {
    struct Case {
        const char* what;
        Vec3f start, through;
        double distance;
        int count;
        Vec3f crossing;
    };
    const Case cases[] = {
        {"from outside", {-3, 0.3, 0.6}, {0, 0.3, 0.6}, 9.0, 2, {0, 0.3, 0.6}},
        {"from inside", {0.5, 0.3, 0.6}, {0.7, 0.3, 0.6}, 0.25, 1, {1, 0.3, 0.6}},
        {"starting on a face", {0, 0.3, 0.6}, {1, 0.3, 0.6}, 1.0, 1, {1, 0.3, 0.6}},
        {"crossings behind the start", {2, 0.3, 0.6}, {3, 0.3, 0.6}, kNone, 0, {7, 7, 7}},
        {"through diagonal edges", {-1, 0.5, 0.5}, {0, 0.5, 0.5}, 1.0, 2, {0, 0.5, 0.5}},
        {"through corners of six faces", {-1, -1, -1}, {0, 0, 0}, 3.0, 2, {0, 0, 0}},
        {"along the bottom side's plane", {-1, 0.3, 0}, {0, 0.3, 0}, 1.0, 2, {0, 0.3, 0}},
    };
    SurfacePtr cube = RelatedCube();
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(cube.get());
    GSList* faces = FaceList(cube.get());
    CDataProjectRayCasting tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3f crossing(7, 7, 7), listCrossing(7, 7, 7);
        int count = -1, listCount = -1;
        const double d = tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(
            surfaces, c.start, c.through, kTol, crossing, count);
        EXPECT_NEAR(d, c.distance, 1e-12);
        EXPECT_EQ(count, c.count);
        EXPECT_NEAR(crossing.distanceSquared(c.crossing), 0.0, 1e-20);
        EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(
                      faces, c.start, c.through, kTol, listCrossing, listCount),
                  d);
        EXPECT_EQ(listCount, count);
        EXPECT_EQ(listCrossing.distanceSquared(crossing), 0.0);
    }
    g_slist_free(faces);
}

TEST(RayQueries, FacesThatCannotBeCrossedGiveNothing) {
    // A face whose plane holds the ray, a face with collinear corners, an empty list and a
    // ray that has no direction.
    SurfacePtr flat = fixtures::Related(
        fixtures::MakeSurface({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}},
                              {{0, 1, 2}, {3, 4, 5}}));
    GSList* faces = FaceList(flat.get());
    CDataProjectRayCasting tool;
    Vec3f crossing(7, 7, 7);
    int count = -1;
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(
                  faces, {-1, 0.5, 0}, {0, 0.5, 0}, kTol, crossing, count),
              kNone);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(faces, {0, 0, 0}, {1, 1, 1},
                                                                        kTol, crossing, count),
              kNone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(
                  nullptr, {0, 0, -1}, {0, 0, 1}, kTol, crossing, count),
              kNone);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(
                  faces, {0.2, 0.2, 1}, {0.2, 0.2, 1}, kTol, crossing, count),
              kNone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(crossing.distanceSquared(Vec3f(7, 7, 7)), 0.0);
    g_slist_free(faces);
}

TEST(RayQueries, ReferencePointChoosesAmongTheSurfaces) {
    SurfacePtr a = WallAt(2), b = WallAt(5), unmeshed = WallAt(9);
    unmeshed->m_State = CSurfaceData::kCadNotMeshed;
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(a.get());
    surfaces.Add(b.get());
    surfaces.Add(unmeshed.get());
    CDataProjectRayCasting tool;
    const Vec3f start(0, 1, 1), through(1, 1, 1);
    Vec3f crossing;
    // Without a reference the farthest surface's crossing wins; the unmeshed one is skipped.
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(surfaces, start, through,
                                                                        kTol, crossing, nullptr),
              25.0);
    EXPECT_EQ(crossing.distanceSquared(Vec3f(5, 1, 1)), 0.0);
    Vec3f nearA(2.5, 0, 0);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(surfaces, start, through,
                                                                        kTol, crossing, &nearA),
              4.0);
    EXPECT_EQ(crossing.distanceSquared(Vec3f(2, 1, 1)), 0.0);
    // A reference as near to both crossings: the first surface's stands.
    Vec3f between(3.5, 1, 1);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(surfaces, start, through,
                                                                        kTol, crossing, &between),
              4.0);
    EXPECT_EQ(crossing.distanceSquared(Vec3f(2, 1, 1)), 0.0);

    CArray<CSurfaceData*> none;
    none.Add(unmeshed.get());
    Vec3f untouched(7, 7, 7);
    EXPECT_EQ(tool.SurfaceRayIntersection_TriangleAttachWithoutBboxData(none, start, through, kTol,
                                                                        untouched, nullptr),
              kNone);
    EXPECT_EQ(untouched.distanceSquared(Vec3f(7, 7, 7)), 0.0);
}

TEST(RayQueries, BoxedQueryExaminesOnlyFacesWhoseBoxTheSegmentMeets) {
    SurfacePtr cube = RelatedCube();
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(cube.get());
    CDataProjectRayCasting::FaceBoxTable boxes, withoutNearSide;
    for (CTriangleData* f : cube->m_FaceArray) {
        BBox3f box;
        for (int k = 0; k < 3; ++k) box.Update(f->m_Vertex[k]->m_Position);
        boxes[f] = box;
        if (box.m_Max.x > 0) withoutNearSide[f] = box;
    }
    CDataProjectRayCasting tool;
    const Vec3f start(-3, 0.3, 0.6);
    Vec3f crossing;
    EXPECT_EQ(tool.SurfaceLineIntersection_TriangleAttachWithBboxData(
                  surfaces, boxes, start, {2, 0.3, 0.6}, kTol, crossing),
              9.0);
    EXPECT_EQ(tool.SurfaceLineIntersection_TriangleAttachWithBboxData(
                  surfaces, withoutNearSide, start, {2, 0.3, 0.6}, kTol, crossing),
              16.0);
    EXPECT_EQ(crossing.distanceSquared(Vec3f(1, 0.3, 0.6)), 0.0);
    // The segment stops short of every box although the ray would reach the cube.
    EXPECT_EQ(tool.SurfaceLineIntersection_TriangleAttachWithBboxData(
                  surfaces, boxes, start, {-2, 0.3, 0.6}, kTol, crossing),
              kNone);
}

}  // namespace
