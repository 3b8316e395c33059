#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "OverlapFixtures.h"
#include "hostview/HostMessages.h"
#include "hostview/RecordingView.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// Two strips of three unit squares meeting at a right angle along the ridge
// (0,0,0)-(3,0,0) (nodes 0..3): the flat strip reaches y = 1 (nodes 4..7), the upright one
// z = 1 (nodes 8..11). Faces run along the ridge, so the ridge edges appear in ridge order.
SurfacePtr Ridge() {
    std::vector<Vec3f> p;
    for (int k = 0; k < 4; ++k) p.emplace_back(k, 0, 0);
    for (int k = 0; k < 4; ++k) p.emplace_back(k, 1, 0);
    for (int k = 0; k < 4; ++k) p.emplace_back(k, 0, 1);
    std::vector<fixtures::FaceNodes> f;
    for (int k = 0; k < 3; ++k) {
        f.push_back({k, k + 1, k + 5});
        f.push_back({k, k + 5, k + 4});
        f.push_back({k + 1, k, k + 8});
        f.push_back({k + 1, k + 8, k + 9});
    }
    return MakeSurface(p, f);
}

// The unit square in z = 0, two triangles.
SurfacePtr Square() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

}  // namespace

TEST(FeatureLines, AStraightLineOfThreeFeatureEdgesHasTwoCornersAndNumbersByItsFirstEdge) {
    SurfacePtr ridge = Ridge();
    SurfacePtr flat = Square();
    CArray<CSurfaceData*> surfaces = Related({ridge.get(), flat.get()});
    for (CVertexData* v : ridge->m_VertexArray) v->m_AttachData = 77;
    GHashTable* corners = COverlapErrorFunction::FindCornerVertex(surfaces, 60.0, 0.0);

    ASSERT_EQ(g_hash_table_size(corners), 4u);  // nothing from the flat square
    const int numbers[4] = {1, 1, 2, 3};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        CVertexData* v = ridge->m_VertexArray[size_t(k)];
        EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(corners, v)), numbers[k]);
        EXPECT_EQ(v->m_Flag, k == 1 || k == 2);
        EXPECT_EQ(v->m_AttachData, 77);  // put back
    }
    g_hash_table_destroy(corners);
}

TEST(FeatureLines, AnEdgeAtExactlyTheFeatureAngleIsAFeatureEdge) {
    for (const auto& [angle, nodes] : {std::pair{90.0, 4u}, std::pair{90.5, 0u}}) {
        SCOPED_TRACE(angle);
        SurfacePtr ridge = Ridge();  // faces at right angles along the ridge
        CArray<CSurfaceData*> surfaces = Related({ridge.get()});
        GHashTable* corners = COverlapErrorFunction::FindCornerVertex(surfaces, angle, 0.0);
        EXPECT_EQ(g_hash_table_size(corners), nodes);
        g_hash_table_destroy(corners);
    }
}

TEST(FeatureLines, FeatureNodesOfAnOpenSurfaceAreItsBorderNodesWithTheirPartners) {
    // The square's border nodes coincide with the cube's bottom corners; at 100 degrees the
    // cube has no feature edge of its own.
    SurfacePtr square = Square();
    SurfacePtr cube = fixtures::Cube();
    CArray<CSurfaceData*> surfaces = Related({square.get(), cube.get()});
    COverlapErrorFunction::VertexRecords records;
    COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, records);
    GHashTable* nodes = COverlapErrorFunction::FindFeatureVertex(surfaces, 100.0, records);

    EXPECT_EQ(g_hash_table_size(nodes), 8u);
    for (CVertexData* v : square->m_VertexArray) EXPECT_TRUE(g_hash_table_contains(nodes, v));
    for (CVertexData* v : cube->m_VertexArray)
        EXPECT_EQ(g_hash_table_contains(nodes, v), v->m_Position.z == 0.0);
    g_hash_table_destroy(nodes);

    // The cube's corner: three edges at 90 degrees, the diagonals flat.
    CVertexData* corner = cube->m_VertexArray[7];
    corner->m_AttachData = -1;
    EXPECT_NEAR(COverlapErrorFunction::CreateCVertexDataFeatureAngle(corner, records, false), 270.0,
                1e-9);
}

TEST(FeatureLines, TheDebugPointGoesToTheStoredViewOnly) {
    CView* const saved = g_pOverlapView;
    CRecordingView view;
    g_pOverlapView = nullptr;
    COverlapErrorFunction::SendOverlapDebugPoint(Vec3f(1, 2, 3));
    EXPECT_TRUE(view.Messages().empty());
    g_pOverlapView = &view;
    COverlapErrorFunction::SendOverlapDebugPoint(Vec3f(1, 2, 3));
    g_pOverlapView = saved;
    ASSERT_EQ(view.Count(hostview::MSG_SHOW_POINT), 1);
    EXPECT_EQ(view.Messages()[0].points, (std::vector<double>{1, 2, 3}));
}
