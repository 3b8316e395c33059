/*
 * Runs the snapping, projecting and imprinting passes on touching boxes and on a flat strip lying
 * over a fan of triangles. The single-pass tests check which surface gains or moves nodes, how
 * tolerances and surface states limit that, and what is recorded for undo. The last test chains
 * six passes over a larger set and requires identical geometry and steps with one and eight
 * threads. Surfaces must be related before a pass runs, and relations are checked again
 * afterwards.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "../OverlapFixtures.h"
#include "overlap/internal/ImprintPasses.h"
#include "overlap/internal/PenetrationPasses.h"

namespace {

using fixtures::CheckRelations;
using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_internal;
using namespace overlap_fixtures;

// The bound is inclusive, and the small default absorbs rounding in computed positions while still
// telling separate nodes apart.
bool HasNodeAt(CSurfaceData* s, const Vec3f& p, double within = 1e-9) {
    for (CVertexData* v : s->m_VertexArray)
        if ((v->m_Position - p).length() <= within) return true;
    return false;
}

// An edge with one face is a border and one with three or more is a branching; either makes the
// result false. The edges come from the relations, so these must be current.
bool Closed(CSurfaceData* s) {
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() != 2) return false;
    return true;
}

// The strip [0, 2] x [0, 1] in z = 0, two unit squares; its edge x = 1 borders the part of
// the strip that lies on the fan.
SurfacePtr Strip() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                       {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
}

// A fan over [0.9, 3] x [-0.5, 1.5] in z = 0 around (1.1, 0.501): its spokes cross x = 1 at
// y = 0.0005 and 1.0005 (within 0.001 of the strip edge's ends) and at y = 0.6005.
SurfacePtr Fan() {
    // The inner node is 0.1 right of x = 1 and the left nodes 0.1 left of it, so each left spoke
    // crosses halfway: (0.501 - 0.5) / 2 = 0.0005, (0.501 + 1.5) / 2 = 1.0005 and (0.501 + 0.7) /
    // 2 = 0.6005. The two right spokes stay beyond x = 1.1.
    return MakeSurface(
        {{0.9, -0.5, 0}, {3, -0.5, 0}, {3, 1.5, 0}, {0.9, 1.5, 0}, {0.9, 0.7, 0}, {1.1, 0.501, 0}},
        {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 0, 5}});
}

}  // namespace

TEST(ImprintPasses, NearNodesOfATouchingBoxAreImprintedSoThatItsTouchingNodesLieOnNodes) {
    // B's x = 1 face lies inside A's x = 1 face. Hidden or state-1 surfaces only receive.
    struct Case {
        // A is the target that receives nodes and B the source that gives them; `imprinted` tells
        // whether A is expected to change.
        const char* name;
        bool hideA, hideB, stateB;
        bool imprinted;
    };
    const Case cases[] = {
        {"both shown", false, false, false, true},
        {"the target hidden", true, false, false, true},
        {"the source hidden", false, true, false, false},
        {"the source not meshed", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr a = UnitBox({0, 0, 0});
        SurfacePtr b = volume_fixtures::Box({1, 0.25, 0.25}, {2, 0.75, 0.75});
        CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
        // The states are set after the relations are built, so every case starts from the same
        // fully related pair.
        a->m_bVisible = !c.hideA;
        b->m_bVisible = !c.hideB;
        if (c.stateB) b->m_State = CSurfaceData::kCadNotMeshed;
        const Geometry beforeB = GeometryOf(b.get());
        CUndo_CSurfaceData undo;
        AutoFix_ImprintNearNodes(surfaces, 1e-3, &undo);

        EXPECT_EQ(GeometryOf(b.get()), beforeB);
        EXPECT_EQ(CheckRelations(a.get()), "");
        EXPECT_TRUE(Closed(a.get()));
        bool all = true;
        // B touches A with the four corners of its x = 1 face, at y and z of 0.25 or 0.75. None
        // coincides with a corner of A, so `all` can hold only if the pass added nodes.
        for (CVertexData* v : b->m_VertexArray)
            if (v->m_Position.x == 1.0) all = all && HasNodeAt(a.get(), v->m_Position);
        EXPECT_EQ(all, c.imprinted);
        EXPECT_EQ(undo.m_StepArray.empty(), !c.imprinted);
    }
}

TEST(ImprintPasses, BorderCrossingsGoIntoBothSurfacesExceptNearAnEdgeEnd) {
    SurfacePtr strip = Strip();
    SurfacePtr fan = Fan();
    CArray<CSurfaceData*> surfaces = Related({strip.get(), fan.get()});
    const size_t stripNodes = strip->m_VertexArray.size(), fanNodes = fan->m_VertexArray.size();
    CUndo_CSurfaceData undo;
    AutoFix_ImprintNearEdgeCrossings(surfaces, 0.01, &undo);

    const Vec3f crossing(1, 0.6005, 0);
    // One extra node each means that the crossings at 0.0005 and 1.0005, within the 0.01 tolerance
    // of the edge's ends, added nothing.
    EXPECT_EQ(strip->m_VertexArray.size(), stripNodes + 1);
    EXPECT_EQ(fan->m_VertexArray.size(), fanNodes + 1);
    EXPECT_TRUE(HasNodeAt(strip.get(), crossing));
    EXPECT_TRUE(HasNodeAt(fan.get(), crossing));
    EXPECT_EQ(CheckRelations(strip.get()), "");
    EXPECT_EQ(CheckRelations(fan.get()), "");
    // The fan's steps come first.
    ASSERT_FALSE(undo.m_StepArray.empty());
    EXPECT_EQ(undo.m_StepArray.front().m_pSurface, fan.get());
}

TEST(ImprintPasses, FeatureNodesSnapOntoANearFeatureEdgeOnlyWithinTheTolerance) {
    // B's corners (1 + d, 0.3, 0) and (1 + d, 0.7, 0) lie d from A's edge x = 1, z = 0.
    const double tolerance = 0.0078125;  // 2^-7: 1 + tolerance - 1 is exactly the tolerance
    // The first distance equals the tolerance and must leave B alone, so the limit is strict; the
    // second, 0.00703125, lies inside it.
    for (const double d : {tolerance, 0.9 * tolerance}) {
        SCOPED_TRACE(d);
        SurfacePtr a = UnitBox({0, 0, 0});
        SurfacePtr b = volume_fixtures::Box({1 + d, 0.3, 0}, {2, 0.7, 0.5});
        CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
        CUndo_CSurfaceData undo;
        AutoFix_SnapFeatureEdgeNodes(surfaces, tolerance, 60.0, &undo);
        const bool moves = d < tolerance;
        // One step is expected for each of the two corners at z = 0. B's upper corners at z = 0.5
        // are near A's face but far from its edges, so they stay.
        EXPECT_EQ(undo.m_StepArray.size(), moves ? 2u : 0u);
        EXPECT_EQ(HasNodeAt(b.get(), {1, 0.3, 0}), moves);
        EXPECT_EQ(HasNodeAt(b.get(), {1, 0.7, 0}), moves);
    }
}

namespace {

// Every pass of the automatic repair built here over three pairs of offset touching boxes,
// with the given number of threads: the surfaces and the undo steps.
std::pair<std::vector<Geometry>, Steps> RunAllPasses(int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<SurfacePtr> owned;
    for (int k = 0; k < 3; ++k) {
        const Vec3f at(0, 3.0 * k, 0);
        owned.push_back(UnitBox(at));
        // Each right box starts at x = 0.995 and so reaches 0.005 into its partner, less than the
        // 0.01 used below. Its y range shifts with k (0.2 to 0.7, 3.3 to 3.8, 6.4 to 6.9), so the
        // pairs are not plain copies.
        owned.push_back(volume_fixtures::Box(at + Vec3f(0.995, 0.2 + 0.1 * k, 0.25),
                                             at + Vec3f(2, 0.7 + 0.1 * k, 0.75)));
    }
    owned.push_back(Strip());
    owned.push_back(Fan());
    std::vector<CSurfaceData*> list;
    for (const SurfacePtr& s : owned) list.push_back(s.get());
    CArray<CSurfaceData*> surfaces = Related(list);
    CUndo_CSurfaceData undo;
    // Every pass works on what the previous one left and adds to the same undo record, so a
    // thread-dependent result early on can carry through to the final comparison.
    AutoFix_SnapFeatureEdgeNodes(surfaces, 0.01, 60.0, &undo);
    AutoFix_PullInsideNodes(surfaces, 0.0, &undo);
    AutoFix_SnapFacingNodes(surfaces, 0.01, 60.0, &undo);
    AutoFix_ProjectInsideFaces(surfaces, &undo);
    AutoFix_ImprintNearEdgeCrossings(surfaces, 0.01, &undo);
    AutoFix_ImprintNearNodes(surfaces, 0.01, &undo);
    std::vector<Geometry> geometry;
    for (CSurfaceData* s : list) {
        EXPECT_EQ(CheckRelations(s), "");
        geometry.push_back(GeometryOf(s));
    }
    // Only the six boxes, listed first, are checked for closure; the strip and the fan are open
    // sheets with border edges.
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(Closed(list[size_t(k)]));
    omp_set_num_threads(saved);
    return {geometry, StepsOf(undo, surfaces)};
}

}  // namespace

TEST(ImprintPasses, OneOrEightThreadsGiveTheSameSurfacesAndUndoSteps) {
    const auto one = RunAllPasses(1);
    const auto eight = RunAllPasses(8);
    // A run without any recorded step would make the comparisons below pass without testing
    // anything.
    EXPECT_FALSE(one.second.empty());
    EXPECT_TRUE(one.first == eight.first);
    EXPECT_TRUE(one.second == eight.second);
}
