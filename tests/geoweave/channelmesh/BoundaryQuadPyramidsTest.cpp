// Pyramids on the boundary quad faces of volume meshes, and the facade's exports of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../trellis/solid/SolidFixtures.h"
#include "channelmesh/internal/BoundaryQuadPyramids.h"
#include "common/PyramidLayerCheck.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/SolidDataNewImplement.h"

using namespace solidfix;
using channelmesh_internal::BuildPyramidForEachBoundaryQuadFace;

namespace {

// The lattice cells listed, nodes scaled by `side`.
void Cells(CSolidDataNew* s, int nx, int ny, const std::vector<std::array<int, 2>>& cells,
           double side) {
    Lattice l(s, nx, ny, 1);
    for (const auto& c : cells) AddHex(s, l.Cell(c[0], c[1], 0));
    for (Vec3f& p : *s->m_VertexDataVector) p = p * side;
}

void Relate(CSolidDataNew* s) { ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false)); }

void OneCube(CSolidDataNew* s) { Cells(s, 1, 1, {{0, 0}}, 1); }

void OnePrism(CSolidDataNew* s) {
    for (const Vec3f& p : ReferencePrism()) AddNode(s, p);
    AddPrism(s, {0, 1, 2, 3, 4, 5});
}

void OnePyramid(CSolidDataNew* s) {
    for (const Vec3f& p : ReferencePyramid()) AddNode(s, p);
    AddPyramid(s, {0, 1, 2, 3, 4});
}

}  // namespace

TEST(BoundaryQuadPyramids, SingleHexahedronGetsSixPyramidsAtAFifthOfTheFaceArea) {
    SolidPtr cube;
    const double s = 2.0;
    Cells(cube.get(), 1, 1, {{0, 0}}, s);
    Relate(cube.get());
    bool cleared = false;
    SolidPtr layer(BuildPyramidForEachBoundaryQuadFace(cube.get(), cleared));
    ASSERT_NE(layer.get(), nullptr);
    EXPECT_TRUE(cleared);
    ASSERT_EQ(layer->m_PyramidDataVector->size(), 6u);
    ASSERT_EQ(layer->m_VertexDataVector->size(), 14u);
    const Vec3f middle(1, 1, 1);
    for (size_t f = 0; f < 6; ++f) {
        const Vec3f centre = pyramidcheck::BaseCentre(layer.get(), f);
        Vec3f out = centre - middle;
        out.normalize();
        EXPECT_LT((pyramidcheck::Apex(layer.get(), f) - (centre + out * (0.2 * s * s))).length(),
                  1e-12)
            << "face " << f;
        EXPECT_TRUE(pyramidcheck::Positive(layer.get(), f)) << "face " << f;
    }
    const volumecheck::Result r = pyramidcheck::CheckWithLayer(cube.get(), layer.get());
    EXPECT_TRUE(r.ok()) << r.fault;
    EXPECT_NEAR(r.volume, s * s * s + 6 * s * s * (0.2 * s * s) / 3, 1e-9);
}

TEST(BoundaryQuadPyramids, EveryBoundaryQuadGetsOnePositivePyramid) {
    struct Case {
        std::string name;
        std::function<void(CSolidDataNew*)> build;
        size_t pyramids;  // 0: no mesh
    };
    const std::vector<Case> cases = {
        {"two hexahedra sharing a face",
         [](CSolidDataNew* s) {
             Cells(s, 2, 1, {{0, 0}, {1, 0}}, 1);
         },
         10},
        {"a prism", OnePrism, 3},
        {"a pyramid with a free base", OnePyramid, 1},
        {"tetrahedra only", TwoTetrahedra, 0},
    };
    for (const Case& c : cases) {
        SolidPtr s;
        c.build(s.get());
        Relate(s.get());
        bool cleared = !c.pyramids;
        SolidPtr layer(BuildPyramidForEachBoundaryQuadFace(s.get(), cleared));
        EXPECT_EQ(cleared, c.pyramids > 0) << c.name;
        if (!c.pyramids) {
            EXPECT_EQ(layer.get(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(layer.get(), nullptr) << c.name;
        EXPECT_EQ(layer->m_PyramidDataVector->size(), c.pyramids) << c.name;
        const volumecheck::Result r = pyramidcheck::CheckWithLayer(s.get(), layer.get());
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.fault;
    }
}

TEST(BoundaryQuadPyramids, RefusedInputGivesNullAndFalse) {
    bool cleared = true;
    EXPECT_EQ(BuildPyramidForEachBoundaryQuadFace(static_cast<CSolidDataNew*>(nullptr), cleared),
              nullptr);
    EXPECT_FALSE(cleared);

    SolidPtr noPrisms;
    OneCube(noPrisms.get());
    Relate(noPrisms.get());
    delete noPrisms->m_PrismDataVector;
    noPrisms->m_PrismDataVector = nullptr;
    cleared = true;
    EXPECT_EQ(BuildPyramidForEachBoundaryQuadFace(noPrisms.get(), cleared), nullptr);
    EXPECT_FALSE(cleared);

    CArray<CSolidDataNew*> empty;
    cleared = true;
    EXPECT_EQ(BuildPyramidForEachBoundaryQuadFace(empty, cleared), nullptr);
    EXPECT_FALSE(cleared);

    EXPECT_EQ(channelmesh_internal::BuildPyramidsOnBoundaryQuads(nullptr), nullptr);
    EXPECT_FALSE(channelmesh_internal::LowerIntersectingPyramids(nullptr));
}

TEST(BoundaryQuadPyramids, ArrayFormMergesTheSolidsWithTheirNodesApart) {
    SolidPtr left, right;
    OneCube(left.get());
    OneCube(right.get());
    for (Vec3f& p : *right->m_VertexDataVector) p.x += 1;  // touching along x = 1
    CArray<CSolidDataNew*> solids;
    solids.Add(left.get());
    solids.Add(nullptr);
    solids.Add(right.get());
    bool cleared = true;
    SolidPtr layer(BuildPyramidForEachBoundaryQuadFace(solids, cleared));
    ASSERT_NE(layer.get(), nullptr);
    EXPECT_EQ(layer->m_PyramidDataVector->size(), 12u) << "one pyramid from each side of x = 1";
    EXPECT_EQ(left->m_VertexDataVector->size(), 8u);
}

TEST(BoundaryQuadPyramids, PyramidsAtAConcaveEdgeAreLoweredUntilClear) {
    // An L of three cubes of side 4: the two faces at the inner edge carry pyramids 3.2 high
    // that cut each other; one halving clears them, and the other twelve keep their height.
    SolidPtr l;
    Cells(l.get(), 2, 2, {{0, 0}, {1, 0}, {0, 1}}, 4);
    Relate(l.get());
    bool cleared = false;
    SolidPtr layer(BuildPyramidForEachBoundaryQuadFace(l.get(), cleared));
    ASSERT_NE(layer.get(), nullptr);
    EXPECT_TRUE(cleared);
    ASSERT_EQ(layer->m_PyramidDataVector->size(), 14u);
    int lowered = 0;
    for (size_t p = 0; p < 14; ++p) {
        const Vec3f c = pyramidcheck::BaseCentre(layer.get(), p);
        const bool inner =
            (c - Vec3f(6, 4, 2)).length() < 1e-9 || (c - Vec3f(4, 6, 2)).length() < 1e-9;
        lowered += inner;
        EXPECT_NEAR(pyramidcheck::Height(layer.get(), p), inner ? 1.6 : 3.2, 1e-12) << p;
    }
    EXPECT_EQ(lowered, 2);
}

TEST(BoundaryQuadPyramids, FacadeForwardsBothForms) {
    SolidPtr cube;
    OneCube(cube.get());
    Relate(cube.get());
    IGES_GUI gui;
    bool cleared = false;
    SolidPtr single(gui.BuildPyramidForEachBoundaryQuadFace(cube.get(), cleared));
    ASSERT_NE(single.get(), nullptr);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(single->m_PyramidDataVector->size(), 6u);

    CArray<CSolidDataNew*> solids;
    solids.Add(cube.get());
    cleared = false;
    SolidPtr merged(gui.BuildPyramidForEachBoundaryQuadFace(solids, cleared));
    ASSERT_NE(merged.get(), nullptr);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(*merged->m_VertexDataVector, *single->m_VertexDataVector);
}
