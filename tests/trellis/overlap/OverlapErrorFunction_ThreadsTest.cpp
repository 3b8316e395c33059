/*
 * Checks that the repair passes give the same result with one OpenMP thread as with eight. Each
 * runner sets the thread count, builds fresh surfaces, relates them, runs its passes with one undo
 * record, captures geometry and undo steps, and restores the count. The tests then compare two
 * such outcomes and require a non-empty step list.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// What the passes leave behind: every surface's faces and the undo steps.
struct Outcome {
    // Faces are kept in face-vector order rather than canonical order, so a result that differs
    // only in the order of its faces counts as different.
    std::vector<Geometry> surfaces;
    Steps steps;
    bool operator==(const Outcome& o) const { return surfaces == o.surfaces && steps == o.steps; }
};

// Runs the replacement, swap and near-vertex passes over several pairs of touching objects
// with the given number of threads.
Outcome RunPasses(int threads) {
    // The thread count outlives this function, so it is saved here and put back before returning;
    // otherwise later tests would run with the count chosen here.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<SurfacePtr> owned;
    for (int k = 0; k < 3; ++k) {
        // Pairs stand 3 apart in y (0 to 1, 3 to 4, 6 to 7), so a pair touches only its own
        // partner, on the plane x = 1.
        const Vec3f at(0, 3.0 * k, 0);
        owned.push_back(UnitBox(at));
        owned.push_back(UnitBox(at + Vec3f(1, 0, 0), true));
        // The box pushed just before the last one is the left partner. FacesAtX compares x
        // exactly, which works because 1.0 + 0 has no rounding error.
        MarkOverlap(FacesAtX(owned[owned.size() - 2].get(), 1.0 + at.x));
        MarkOverlap(FacesAtX(owned.back().get(), 1.0 + at.x));
    }
    // Two crossed squares with an inner node near a corner of the second.
    const std::vector<Vec3f> square{{0, 20, 0}, {1, 20, 0}, {1, 21, 0}, {0, 21, 0}};
    owned.push_back(MakeSurface(square, {{0, 1, 2}, {0, 2, 3}}));
    std::vector<Vec3f> withQ = square;
    // This node is about 0.11 from the corner (1, 20, 0), as sqrt(0.1² + 0.05²) = 0.112, which is
    // below the 0.2 given to the near-vertex pass.
    withQ.emplace_back(0.9, 20.05, 0);
    owned.push_back(MakeSurface(withQ, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}));
    MarkOverlap(owned.back()->m_FaceArray);
    std::vector<CSurfaceData*> list;
    for (const SurfacePtr& s : owned) list.push_back(s.get());
    CArray<CSurfaceData*> surfaces = Related(list);

    CUndo_CSurfaceData undo;
    COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(surfaces, nullptr,
                                                                                false, &undo);
    // The comparison binds before the |=, so a node whose attach word is at least 1 gets flag bit
    // 1 and the others keep their flag. The swap pass needs flagged apex nodes, so this must come
    // before it.
    for (CSurfaceData* s : list)
        for (CVertexData* v : s->m_VertexArray) v->m_OverlapFlag |= v->m_AttachData >= 1;
    // The work happens in the condition: the pass is repeated until it reports no further swap.
    while (COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(surfaces, 160.0, 45.0, nullptr,
                                                                     &undo)) {
    }
    // From here every face is marked, not just those of the touching squares, so the near-vertex
    // pass sees all surfaces as overlap regions.
    for (CSurfaceData* s : list) MarkOverlap(s->m_FaceArray);
    COverlapErrorFunction::OverlapFunction_ReplaceNonOverlapVertex(surfaces, nullptr, false, 0.2,
                                                                   &undo, false);
    Outcome outcome;
    for (CSurfaceData* s : list) outcome.surfaces.push_back(GeometryOf(s));
    // Steps are read after the last pass, since StepsOf takes a face's position from its first
    // node as it stands now.
    outcome.steps = StepsOf(undo, surfaces);
    omp_set_num_threads(saved);
    return outcome;
}

TEST(OverlapRepairPasses, OneOrEightThreadsGiveTheSameSurfacesAndUndoSteps) {
    const Outcome one = RunPasses(1);
    // Two empty step lists would compare equal, so this makes sure the passes really changed
    // something.
    const Outcome eight = RunPasses(8);
    EXPECT_FALSE(one.steps.empty());
    EXPECT_TRUE(one == eight);
}

}  // namespace

namespace {

// The projection of box edges onto floors below them (two boxes, one floor each) and the
// edge-face crossings of two overlapping boxes, with the given number of threads.
Outcome RunImprintPasses(int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<SurfacePtr> owned;
    for (int k = 0; k < 2; ++k) {
        // With boxes 3 apart, the floors span x from -0.5 to 1.5 and from 2.5 to 4.5 and do not
        // meet. Each lies 0.005 under its box, within the 0.05 passed to the projection.
        const double x = 3.0 * k;
        owned.push_back(UnitBox({x, 0, 0}));
        owned.push_back(MakeSurface({{x - 0.5, -0.5, -0.005},
                                     {x + 1.5, -0.5, -0.005},
                                     {x + 1.5, 1.5, -0.005},
                                     {x - 0.5, 1.5, -0.005}},
                                    {{0, 1, 2}, {0, 2, 3}}));
        // Only the box of each pair is marked; its floor stays unmarked.
        MarkOverlap(owned[owned.size() - 2]->m_FaceArray);
    }
    owned.push_back(UnitBox({0, 5, 0}));
    // Shifted by (0.5, 0.3, 0.2) from the box before it, this one shares the block x 0.5 to 1, y
    // 5.3 to 6, z 0.2 to 1 with it, so edges of one pierce faces of the other.
    owned.push_back(UnitBox({0.5, 5.3, 0.2}));
    MarkOverlap(owned.back()->m_FaceArray);
    std::vector<CSurfaceData*> list;
    for (const SurfacePtr& s : owned) list.push_back(s.get());
    CArray<CSurfaceData*> surfaces = Related(list);
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::AutoProjectFeatureEdgeToCavity(surfaces, 60.0, 0.05, nullptr, &undo);
    // This pass takes no undo record, so differences it causes can show only in the geometry, not
    // in the steps.
    COverlapErrorFunction::OverlapFunction_InsertEdgeFaceSection(surfaces, nullptr);
    Outcome outcome;
    for (CSurfaceData* s : list) {
        EXPECT_EQ(fixtures::CheckRelations(s), "");
        outcome.surfaces.push_back(GeometryOf(s));
    }
    outcome.steps = StepsOf(undo, surfaces);
    omp_set_num_threads(saved);
    return outcome;
}

}  // namespace

TEST(OverlapRepairPasses, ImprintingPassesGiveTheSameSurfacesAndStepsWithOneOrEightThreads) {
    const Outcome one = RunImprintPasses(1);
    const Outcome eight = RunImprintPasses(8);
    EXPECT_FALSE(one.steps.empty());
    EXPECT_TRUE(one == eight);
}
