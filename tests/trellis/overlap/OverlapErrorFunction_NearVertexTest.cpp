#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// a: the quadrilateral c0 c1 c2 c3 in two triangles. b: the same outline as a fan around an
// inner node q, 0.112 from c1; every face of b is in error.
struct RimWithInnerNode {
    SurfacePtr a, b;
    CArray<CSurfaceData*> surfaces;
    CVertexData* q;
    RimWithInnerNode(const Vec3f& c2, const Vec3f& c3) {
        const std::vector<Vec3f> outline{{0, 0, 0}, {1, 0, 0}, c2, c3};
        a = MakeSurface(outline, {{0, 1, 2}, {0, 2, 3}});
        std::vector<Vec3f> withQ = outline;
        withQ.emplace_back(0.9, 0.05, 0);
        b = MakeSurface(withQ, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
        q = b->m_VertexArray[4];
        surfaces = Related({a.get(), b.get()});
        MarkOverlap(b->m_FaceArray);
    }
    bool HasQ() const {
        return std::find(b->m_VertexArray.begin(), b->m_VertexArray.end(), q) !=
               b->m_VertexArray.end();
    }
};

TEST(OverlapFunction_ReplaceNonOverlapVertex, MergesARimNodeUnlessTheMergeFolds) {
    struct Case {
        const char* name;
        Vec3f c2, c3;
        bool merged;
    };
    // In the second outline c3, c0 and c1 are nearly in line: merging q into c1 would leave
    // a corner of 177 degrees at c0.
    for (const Case& c : {Case{"square", {1, 1, 0}, {0, 1, 0}, true},
                          Case{"177 degrees", {0.5, 1, 0}, {-1, 0.05, 0}, false}}) {
        SCOPED_TRACE(c.name);
        RimWithInnerNode t(c.c2, c.c3);
        CUndo_CSurfaceData undo;
        EXPECT_EQ(COverlapErrorFunction::OverlapFunction_ReplaceNonOverlapVertex(
                      t.surfaces, nullptr, false, 0.2, &undo, false),
                  c.merged);
        EXPECT_EQ(t.HasQ(), !c.merged);
        EXPECT_EQ(t.b->m_FaceArray.size(), c.merged ? 2u : 4u);
        EXPECT_EQ(undo.m_StepArray.empty(), !c.merged);
        for (CSurfaceData* s : {t.a.get(), t.b.get()}) EXPECT_EQ(fixtures::CheckRelations(s), "");
    }
}

TEST(OverlapFunction_ReplaceNonOverlapVertex, WithoutErrorFacesNothingHappens) {
    RimWithInnerNode t({1, 1, 0}, {0, 1, 0});
    // Faces with the data model's initial attach word are not in error either.
    for (CTriangleData* f : t.b->m_FaceArray) f->m_RegionFlag = 0, f->m_AttachData = -1;
    const Geometry before = GeometryOf(t.b.get());
    CUndo_CSurfaceData undo;
    EXPECT_FALSE(COverlapErrorFunction::OverlapFunction_ReplaceNonOverlapVertex(
        t.surfaces, nullptr, false, 1.7976931348623157e308, &undo, false));
    EXPECT_EQ(GeometryOf(t.b.get()), before);
    EXPECT_TRUE(undo.m_StepArray.empty());
}

TEST(OverlapFunction_ReplaceNonOverlapVertex, AMoveAloneDoesNotCountAsAChange) {
    // Both squares carry a flap on their node 1 whose tips lie 0.01 apart; the flaps touch
    // the shared square at one node only, so only phase two sees the tips and moves one onto
    // the other: no merge, no apex snap.
    SurfacePtr a =
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}, {2, -0.5, 0}},
                    {{0, 1, 2}, {0, 2, 3}, {1, 5, 4}});
    SurfacePtr b =
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2.01, 0.5, 0}, {2, -1.5, 0}},
                    {{0, 2, 1}, {0, 3, 2}, {1, 4, 5}});
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    MarkOverlap(a->m_FaceArray);
    MarkOverlap(b->m_FaceArray);
    CVertexData* tipA = a->m_VertexArray[4];
    CVertexData* tipB = b->m_VertexArray[4];
    CUndo_CSurfaceData undo;
    EXPECT_FALSE(COverlapErrorFunction::OverlapFunction_ReplaceNonOverlapVertex(
        surfaces, nullptr, false, 0.05, &undo, false));
    EXPECT_EQ(tipB->m_Position, tipA->m_Position);
    EXPECT_FALSE(undo.m_StepArray.empty());
    for (const CUndo_CSurfaceDataStep& step : undo.m_StepArray)
        EXPECT_EQ(step.m_ChangeKind, CUndo_CSurfaceDataStep::kVertexMoved);
    EXPECT_EQ(a->m_FaceArray.size() + b->m_FaceArray.size(), 6u);
}

}  // namespace
