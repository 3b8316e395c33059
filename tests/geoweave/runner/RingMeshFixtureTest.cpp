// The ring-mesh fixture itself: the runner mesh is a valid solid for every ring layout the gate
// tests use, and the plate is a closed, consistently oriented surface at the asked angle.
#include <gtest/gtest.h>

#include "../../common/RelationChecker.h"
#include "RingMeshFixture.h"

namespace geoweave_test {
namespace {

TEST_F(RingMeshTest, RunnerMeshIsAValidSolidForEveryRingLayout) {
    struct Case {
        std::vector<int> rings;
        int hexahedra, prisms;  // per cell layer
    };
    const Case cases[] = {{{6, 6, 6}, 12, 6}, {{5, 5, 5}, 10, 5}, {{6}, 0, 6}, {{6, 6, 7}, 6, 19}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        RingMeshLayout layout;
        layout.ringNodes = c.rings;
        BuildRingMesh(layout, Solid());
        const volumecheck::Result r = volumecheck::Check(SolidMeshUnderConstruction);
        ASSERT_TRUE(r.ok()) << c.rings.size() << " rings: " << r.fault;
        const int layers = layout.sections - 1;
        EXPECT_EQ(Solid().m_HexahedralCount, c.hexahedra * layers);
        EXPECT_EQ(Solid().m_PrismCount, c.prisms * layers);
        EXPECT_EQ(Solid().m_VertexDataVectorCount, layout.sections * SectionNodeCount(layout));
        // The last section is the gate section through the origin, ring i at R (i + 1) / n.
        const Vec3f outer = (*Solid().m_VertexDataVector)[static_cast<size_t>(
            RingNode(layout, layout.sections - 1, static_cast<int>(c.rings.size()) - 1, 0))];
        EXPECT_NEAR(outer.x, layout.radius, 1e-12);
        EXPECT_EQ(outer.z, 0.0);
        EXPECT_GT(r.volume, 0.0);
    }
}

TEST(RingMeshPlate, IsClosedAndOutwardAtEveryAngle) {
    for (double theta : {0.0, 0.5, 1.0}) {
        PlateLayout layout;
        layout.theta = theta;
        layout.divisions = 6;
        fixtures::SurfacePtr plate = BuildCavityPlate(layout);
        EXPECT_EQ(fixtures::CheckRelations(plate.get()), "");
        EXPECT_TRUE(fixtures::IsConsistentlyOriented(plate.get()));
        const Vec3f n = PlateNormal(layout);
        int gateFaces = 0;
        for (CTriangleData* f : plate->m_FaceArray) {
            for (int slot = 0; slot < 3; ++slot)
                ASSERT_EQ(f->m_Edge[slot]->m_FaceArray.size(), 2u) << "theta " << theta;
            // The gate face lies in the plane through the origin, turned away from the plate.
            bool inPlane = true;
            for (int slot = 0; slot < 3; ++slot)
                inPlane = inPlane && std::fabs(f->m_Vertex[slot]->m_Position.dot(n)) < 1e-9;
            if (!inPlane) continue;
            ++gateFaces;
            EXPECT_NEAR(f->m_Normal.dot(n), -1.0, 1e-12);
        }
        EXPECT_EQ(gateFaces, 2 * 6 * 6);
    }
}

}  // namespace
}  // namespace geoweave_test
