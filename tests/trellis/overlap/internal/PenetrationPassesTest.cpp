#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../OverlapFixtures.h"
#include "overlap/internal/PenetrationPasses.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_internal;
using namespace overlap_fixtures;

// The triangle (0,0,0), (1,0,0), (0,1,0) facing +z.
SurfacePtr FloorTriangle() { return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

// A triangle at q whose normal is (s, 0, c): it spans q + (0, 0.5, 0) and q + (c, 0, -s). With
// `wall`, a large square of the same surface stands across the segment from q to the origin.
SurfacePtr TiltedTriangle(const Vec3f& q, double s, double c, bool wall) {
    std::vector<Vec3f> p{q, q + Vec3f(c, 0, -s), q + Vec3f(0, 0.5, 0)};
    std::vector<fixtures::FaceNodes> f{{0, 1, 2}};
    if (wall) {
        const double x = q.x / 2;
        p.insert(p.end(), {{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}});
        f.push_back({3, 4, 5});
        f.push_back({3, 5, 6});
    }
    return MakeSurface(p, f);
}

}  // namespace

TEST(PenetrationPasses, NodesInsideAnotherBoxArePulledOntoItsSurfaceAndRecorded) {
    SurfacePtr a = UnitBox({0, 0, 0});
    SurfacePtr b = volume_fixtures::Box({0.9, 0.2, 0.2}, {1.5, 0.8, 0.8});
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    const Geometry before = GeometryOf(a.get());
    CUndo_CSurfaceData undo;
    AutoFix_PullInsideNodes(surfaces, 0.0, &undo);

    EXPECT_EQ(GeometryOf(a.get()), before);
    ASSERT_EQ(undo.m_StepArray.size(), 4u);
    for (const auto& [surface, kind, where] : StepsOf(undo, surfaces)) {
        EXPECT_EQ(surface, 1);
        EXPECT_EQ(kind, CUndo_CSurfaceDataStep::kVertexMoved);
        EXPECT_DOUBLE_EQ(where[0], 0.9);
    }
    for (CVertexData* v : b->m_VertexArray) EXPECT_GE(v->m_Position.x, 1.0 - 1e-12);

    // One surface alone has nothing to be inside of.
    CArray<CSurfaceData*> alone = Related({b.get()});
    CUndo_CSurfaceData none;
    AutoFix_PullInsideNodes(alone, 0.0, &none);
    EXPECT_TRUE(none.m_StepArray.empty());
}

TEST(PenetrationPasses, FacingNodesSnapFromNinetyDegreesWithinTheToleranceOnly) {
    // Tolerance 0.05: t = 0.05 and the nodes must lie within t (squared distance within t^2).
    const double rad = std::acos(-1.0) / 180.0;
    struct Case {
        const char* name;
        double s, c;
        double gap;
        bool wall;
        bool snaps;
    };
    const Case cases[] = {
        {"89 degrees", std::sin(89 * rad), std::cos(89 * rad), 0.001, false, false},
        {"90 degrees", 1, 0, 0.001, false, true},
        {"beyond t but within t itself", 1, 0, 0.07, false, false},
        {"path through its own surface", 1, 0, 0.001, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr i = FloorTriangle();
        SurfacePtr j = TiltedTriangle({-c.gap, 0.0002, 0}, c.s, c.c, c.wall);
        CArray<CSurfaceData*> surfaces = Related({i.get(), j.get()});
        const Vec3f p = i->m_VertexArray[0]->m_Position;
        const Geometry before = GeometryOf(i.get());
        CUndo_CSurfaceData undo;
        AutoFix_SnapFacingNodes(surfaces, 0.05, 30.0, &undo);
        // Equal feature counts (none): the node of the later surface moves.
        EXPECT_EQ(GeometryOf(i.get()), before);
        EXPECT_EQ(j->m_VertexArray[0]->m_Position == p, c.snaps);
        EXPECT_EQ(undo.m_StepArray.size(), c.snaps ? 1u : 0u);
    }
}

TEST(PenetrationPasses, TheNodeWithMoreFeatureEdgesStaysAndASingleSurfaceMovesNothing) {
    // The cube's corner 0 has three feature edges; the triangle's node none.
    SurfacePtr cube = fixtures::Cube();
    SurfacePtr t = TiltedTriangle({-0.001, 0.0002, 0}, 1, 0, false);
    // The triangle faces +x; the cube's node normal at 0 points away from the cube.
    CArray<CSurfaceData*> surfaces = Related({t.get(), cube.get()});
    const Vec3f corner = cube->m_VertexArray[0]->m_Position;
    CUndo_CSurfaceData undo;
    AutoFix_SnapFacingNodes(surfaces, 0.05, 60.0, &undo);
    EXPECT_EQ(t->m_VertexArray[0]->m_Position, corner);
    EXPECT_EQ(cube->m_VertexArray[0]->m_AttachData, 3);
    EXPECT_EQ(cube->m_VertexArray[0]->m_Flag, 1);
    ASSERT_EQ(undo.m_StepArray.size(), 1u);
    EXPECT_EQ(undo.m_StepArray[0].m_pSurface, t.get());

    CArray<CSurfaceData*> alone = Related({cube.get()});
    const Geometry before = GeometryOf(cube.get());
    AutoFix_SnapFacingNodes(alone, 0.05, 60.0, &undo);
    EXPECT_EQ(GeometryOf(cube.get()), before);
    EXPECT_EQ(cube->m_VertexArray[7]->m_AttachData, 3);  // the counts are still set
}

TEST(PenetrationPasses, FacesInsideAnotherBoxAreProjectedOntoItsFacingFaces) {
    // B's x = 0.9 face lies inside A, 0.1 from A's x = 1 face, whose faces' centroids lie
    // outside B.
    SurfacePtr a = UnitBox({0, 0, 0});
    SurfacePtr b = volume_fixtures::Box({0.9, 0.4, 0.4}, {1.5, 0.6, 0.6});
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    for (CSurfaceData* s : {a.get(), b.get()})
        for (CTriangleData* f : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    const Geometry before = GeometryOf(a.get());
    CUndo_CSurfaceData undo;
    AutoFix_ProjectInsideFaces(surfaces, &undo);
    EXPECT_FALSE(undo.m_StepArray.empty());
    EXPECT_EQ(GeometryOf(a.get()), before);
    // Every node projected lands on A's x = 1 face (a face whose nodes moved first may no
    // longer face A when its turn comes).
    for (const CUndo_CSurfaceDataStep& step : undo.m_StepArray) {
        EXPECT_EQ(step.m_pSurface, b.get());
        EXPECT_DOUBLE_EQ(step.m_SavedX, 0.9);
        EXPECT_NEAR(step.m_pVertex->m_Position.x, 1.0, 1e-12);
    }
}

TEST(PenetrationPasses, ANodeMovedByAnEarlierPairIsFoundWhereItIsNow) {
    // t = 0.004. The floor's node P (no feature edge) snaps onto the cube's corner (three)
    // 0.0032 away; the later triangle (facing down) has its node R within t of P's new place
    // only, and faces the cube's corner too closely to snap onto it directly.
    SurfacePtr floor = FloorTriangle();
    SurfacePtr cube = fixtures::CubeAt(0.003, 0.001, 0.0);
    SurfacePtr late = TiltedTriangle({0.0065, 0.001, 0.0005}, 0, -1, false);
    CArray<CSurfaceData*> surfaces = Related({floor.get(), cube.get(), late.get()});
    CVertexData* p = floor->m_VertexArray[0];
    CVertexData* r = late->m_VertexArray[0];
    AutoFix_SnapFacingNodes(surfaces, 0.004, 60.0, nullptr);
    EXPECT_EQ(p->m_Position, Vec3f(0.003, 0.001, 0.0));
    EXPECT_EQ(r->m_Position, p->m_Position);
}
