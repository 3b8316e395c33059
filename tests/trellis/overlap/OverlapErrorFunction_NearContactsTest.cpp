#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace overlap_fixtures;

bool HasNodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Position == p) return true;
    return false;
}

TEST(OnlyNearDistance, ImprintsContactsWithinTheToleranceOnly) {
    // A unit box and a second one beside it at x = 1 + gap, shifted by half a side in y and z,
    // every face marked as in error: a corner of each lies over the other's side face, and
    // the side edges pass each other across the gap.
    struct Case {
        double gap;
        bool imprinted;
    } cases[] = {{2e-6, false}, {5e-7, true}};
    for (const Case& c : cases) {
        SurfacePtr a = UnitBox(Vec3f(0, 0, 0));
        SurfacePtr b = UnitBox(Vec3f(1 + c.gap, 0.5, 0.5));
        CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
        MarkOverlap(a->m_FaceArray);
        MarkOverlap(b->m_FaceArray);
        COverlapErrorFunction::OverlapFunction_OnlyNearDistance(surfaces, false, nullptr);
        EXPECT_EQ(a->m_VertexArray.size() > 8, c.imprinted) << c.gap;
        EXPECT_EQ(b->m_VertexArray.size() > 8, c.imprinted) << c.gap;
        // A's corner (1, 1, 1) goes into B's side face at its own coordinates, B's corner
        // (1 + gap, 0.5, 0.5) into A's.
        EXPECT_EQ(HasNodeAt(b.get(), Vec3f(1, 1, 1)), c.imprinted) << c.gap;
        EXPECT_EQ(HasNodeAt(a.get(), Vec3f(1 + c.gap, 0.5, 0.5)), c.imprinted) << c.gap;
        for (CSurfaceData* s : {a.get(), b.get()})
            EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s)) << c.gap;
    }
}

TEST(OnlyWrongEdgeLink, GivesBothSurfacesOneTriangulationOfTheSharedSquare) {
    SurfacePtr a = UnitBox(Vec3f(0, 0, 0));
    SurfacePtr b = UnitBox(Vec3f(1, 0, 0), true);
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    COverlapErrorFunction::UpdateOverlapStatus(surfaces);
    ASSERT_EQ(PairedFaceRecords(surfaces), 0u);
    COverlapErrorFunction::OverlapFunction_OnlyWrongEdgeLink(surfaces, nullptr);
    EXPECT_EQ(PairedFaceRecords(surfaces), 2u);
    for (CSurfaceData* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->m_FaceArray.size(), 12u);
        EXPECT_EQ(s->m_VertexArray.size(), 8u);
        EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s));
    }
    // A single surface changes nothing.
    SurfacePtr alone = UnitBox(Vec3f(0, 0, 0));
    CArray<CSurfaceData*> one = Related({alone.get()});
    const Geometry before = GeometryOf(alone.get());
    COverlapErrorFunction::OverlapFunction_OnlyWrongEdgeLink(one, nullptr);
    COverlapErrorFunction::OverlapFunction_OnlyNearDistance(one, false, nullptr);
    EXPECT_EQ(GeometryOf(alone.get()), before);
}

}  // namespace
