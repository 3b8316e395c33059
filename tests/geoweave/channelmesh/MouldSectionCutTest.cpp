// The section of a carved region's surface at the nearest mould face, and its loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../../common/HostViewScope.h"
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

// Copies of one surface at other addresses give one loop, point for point from the same start:
// the section set's own order follows the addresses.
TEST(MouldSectionCut, EqualSurfacesGiveTheSameLoopWhereverTheyLie) {
    auto mould = mouldfix::Box({-5, -5, -10}, {5, 5, 2.3});
    std::vector<std::vector<Vec3f>> loops;
    std::vector<fixtures::SurfacePtr> copies;
    for (int copy = 0; copy < 4; ++copy) {
        copies.push_back(mouldfix::Cylinder(16, 5));
        Section s(copies.back().get(), mould.get(), true);
        ASSERT_EQ(s.open[0], 0);
        std::vector<Vec3f> points;
        for (CVertexData* v : s.loops[0]) points.push_back(v->m_Position);
        loops.push_back(points);
    }
    for (size_t copy = 1; copy < loops.size(); ++copy) {
        ASSERT_EQ(loops[copy].size(), loops[0].size()) << copy;
        for (size_t k = 0; k < loops[0].size(); ++k)
            EXPECT_EQ(loops[copy][k].distance(loops[0][k]), 0.0)
                << "copy " << copy << " node " << k;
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

TEST(MouldSectionCut, ARunOfNodesWhoseEndsAreNotJoinedIsNoLoop) {
    // A strip of triangles; each set holds three consecutive nodes of its lower edge. A walk
    // from an end node reaches all three, and only the missing closing edge tells it open.
    // The sets start their walks at different nodes, so some walks cover their run.
    HostViewScope host;
    constexpr int kRun = 12;
    std::vector<Vec3f> p;
    for (int i = 0; i < kRun; ++i) p.emplace_back(i, 0, 0), p.emplace_back(i, 1, 0);
    std::vector<fixtures::FaceNodes> f;
    for (int i = 0; i + 1 < kRun; ++i) {
        f.push_back({2 * i, 2 * i + 2, 2 * i + 3});
        f.push_back({2 * i, 2 * i + 3, 2 * i + 1});
    }
    fixtures::SurfacePtr strip = fixtures::MakeSurface(p, f);
    m_DataSurfaceTool.BuildRelationship(true, strip.get(), false);
    std::vector<CVertexData*> lower;
    for (CVertexData* v : strip->m_VertexArray)
        if (v->m_Position.y == 0.0) lower.push_back(v);
    std::sort(lower.begin(), lower.end(), [](const CVertexData* a, const CVertexData* b) {
        return a->m_Position.x < b->m_Position.x;
    });
    ASSERT_EQ(lower.size(), static_cast<size_t>(kRun));
    std::vector<GHashTable*> sets;
    std::vector<CSurfaceData*> surfaces;
    for (int i = 0; i + 2 < kRun; ++i) {
        GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (int k = 0; k < 3; ++k) g_hash_table_add(set, lower[static_cast<size_t>(i + k)]);
        sets.push_back(set);
        surfaces.push_back(strip.get());
    }
    std::vector<std::vector<CVertexData*>> loops;
    std::vector<uint8_t> open;
    OrderSectionLoops(surfaces, sets, loops, open);
    int covered = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        covered += m.text.ToUtf8().find("(3 of 3 nodes joined)") != std::string::npos;
    EXPECT_GT(covered, 0) << "no walk covered its run: the fixture tests nothing";
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(open[i], 1) << i;
        EXPECT_TRUE(loops[i].empty()) << i;
        EXPECT_EQ(sets[i], nullptr);
    }
}
