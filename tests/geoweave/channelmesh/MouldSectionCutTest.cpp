// The section of a carved region's surface at the nearest mould face, and its loop.
#include <gtest/gtest.h>

#include <cmath>

#include "MouldFixture.h"
#include "channelmesh/internal/MouldSection.h"

using namespace channelmesh_internal;

namespace {

// Cut, order and clean one surface against the mould; the loop and whether it was open.
struct Section {
    std::vector<std::vector<CVertexData*>> loops;
    std::vector<uint8_t> open;
    Section(CSurfaceData* surface, CSurfaceData* mould, bool clean) {
        std::vector<CSurfaceData*> surfaces{surface};
        std::vector<GHashTable*> sets;
        CutGroupSurfacesAtMouldPlane(surfaces, mould, sets);
        EXPECT_EQ(sets.size(), 1u);
        EXPECT_NE(sets[0], nullptr);
        OrderSectionLoops(surfaces, sets, loops, open);
        EXPECT_EQ(sets[0], nullptr);  // destroyed
        if (clean) CleanSectionLoops(surfaces, loops);
    }
};

}  // namespace

TEST(MouldSectionCut, ClosedCylinderCutByTheNearestMouldFaceGivesOneClosedLoopOnThePlane) {
    // The block's face z = 2.3 is the one nearest the cylinder's centre (0, 0, 2).
    auto mould = mouldfix::Box({-5, -5, -10}, {5, 5, 2.3});
    for (bool clean : {false, true}) {
        auto cylinder = mouldfix::Cylinder(16, 5);
        const double volume = mouldfix::EnclosedVolume(cylinder.get());
        Section s(cylinder.get(), mould.get(), clean);
        ASSERT_EQ(s.loops.size(), 1u);
        EXPECT_EQ(s.open[0], 0);
        const std::vector<CVertexData*>& loop = s.loops[0];
        // Sixteen vertical edges and sixteen diagonals cross the plane.
        if (!clean) {
            EXPECT_EQ(loop.size(), 32u);
        }
        ASSERT_GE(loop.size(), 16u);
        for (CVertexData* v : loop) EXPECT_NEAR(v->m_Position.z, 2.3, 1e-12);
        // Consecutive nodes, last to first included, are joined by edges of the surface.
        for (size_t k = 0; k < loop.size(); ++k) {
            CVertexData* a = loop[k];
            CVertexData* b = loop[(k + 1) % loop.size()];
            bool joined = false;
            for (CEdgeData* e : a->m_EdgeArray)
                joined = joined || e->m_Vertex[0] == b || e->m_Vertex[1] == b;
            EXPECT_TRUE(joined) << k;
        }
        // The split faces keep their orientation: still closed, same volume.
        EXPECT_EQ(mouldfix::ClosedAndConsistent(cylinder.get()), "") << clean;
        EXPECT_NEAR(mouldfix::EnclosedVolume(cylinder.get()), volume, 1e-9) << clean;
    }
}

TEST(MouldSectionCut, NodeNearThePlaneIsMovedOntoItAndNotDoubled) {
    // The plane z = 2 + 5e-7 lies within the tolerance of the ring at z = 2.
    auto mould = mouldfix::Box({-5, -5, -10}, {5, 5, 2.0 + 5e-7});
    auto cylinder = mouldfix::Cylinder(12, 5);
    const size_t nodes = cylinder->m_VertexArray.size();
    Section s(cylinder.get(), mould.get(), false);
    ASSERT_EQ(s.loops[0].size(), 12u);  // the ring itself, no cut vertex beside its nodes
    EXPECT_EQ(cylinder->m_VertexArray.size(), nodes);
    for (CVertexData* v : s.loops[0]) EXPECT_NEAR(v->m_Position.z, 2.0 + 5e-7, 1e-15);
}

TEST(MouldSectionCut, CutWithAGapIsReportedNotReturnedAsAShortLoop) {
    auto mould = mouldfix::Box({-5, -5, -10}, {5, 5, 2.3});
    auto open = mouldfix::Cylinder(16, 5, 3);  // one side quadrangle missing at the plane
    Section s(open.get(), mould.get(), true);
    ASSERT_EQ(s.loops.size(), 1u);
    EXPECT_EQ(s.open[0], 1);
    EXPECT_TRUE(s.loops[0].empty());
}
