// Transition pyramids on free quadrangles and the lowering of pyramids that intersect.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../solid/SolidFixtures.h"
#include "ExtractionFixtures.h"
#include "common/PyramidLayerCheck.h"
#include "common/SurfaceFixtures.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SurfaceImplement.h"

using namespace solidfix;
using pyramidcheck::Height;

namespace {

const double kRoot2 = std::sqrt(2.0);

// One lattice hexahedron of side `side` at (x, 0, 0).
void AddCube(CSolidDataNew* s, double side, double x = 0) {
    const int first = static_cast<int>(s->m_VertexDataVector->size());
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(s, p * side + Vec3f(x, 0, 0));
    std::array<int, 8> n;
    for (int k = 0; k < 8; ++k) n[k] = first + k;
    AddHex(s, n);
}

void OnePrism(CSolidDataNew* s) {
    for (const Vec3f& p : ReferencePrism()) AddNode(s, p);
    AddPrism(s, {0, 1, 2, 3, 4, 5});
}

// The unit cube cut along its vertical diagonal plane into two prisms sharing that quadrangle.
void TwoPrisms(CSolidDataNew* s) {
    OnePrism(s);
    AddNode(s, {1, 1, 0});
    AddNode(s, {1, 1, 1});
    AddPrism(s, {6, 2, 1, 7, 5, 4});
}

void OnePyramid(CSolidDataNew* s) {
    for (const Vec3f& p : ReferencePyramid()) AddNode(s, p);
    AddPyramid(s, {0, 1, 2, 3, 4});
}

void Relate(CSolidDataNew* s) { ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false)); }

// A pyramid on the square of side 1 centred at (cx, cy) in the plane z = z0, turned by `turn`
// radians about z, its apex `height` above (+1) or below (-1) the base; positively oriented.
void AddSquarePyramid(CSolidDataNew* s, double cx, double cy, double z0, double turn, double height,
                      int side) {
    int n[5];
    for (int k = 0; k < 4; ++k) {
        // Clockwise seen from the apex side.
        const double a = turn + M_PI / 4 - side * k * M_PI / 2;
        n[k] = AddNode(s, {cx + std::cos(a) / kRoot2, cy + std::sin(a) / kRoot2, z0});
    }
    n[4] = AddNode(s, {cx, cy, z0 + side * height});
    AddPyramid(s, {n[0], n[1], n[2], n[3], n[4]});
}

// A large triangle in the plane x = 0.3 that every pyramid on the unit square [0, 1]^2 at
// z = 0 cuts with its base edges, whatever its height; relations built.
fixtures::SurfacePtr WallAtX03() {
    fixtures::SurfacePtr wall =
        fixtures::MakeSurface({{0.3, -2, -1}, {0.3, 4, -1}, {0.3, 1, 4}}, {{0, 1, 2}});
    CSurfaceImplement().BuildRelationship(false, wall.get(), false);
    return wall;
}

}  // namespace

TEST(TransitionPyramids, SingleHexahedronGetsSixPositivePyramidsWithEdgeLongSides) {
    SolidPtr cube;
    const double a = 2.0;
    AddCube(cube.get(), a);
    Relate(cube.get());
    bool cleared = false;
    SolidPtr layer(
        CSolidDataNewImplement().AttachPyramidToQuadFaceOfSolidData(cube.get(), cleared, nullptr));
    ASSERT_NE(layer.get(), nullptr);
    EXPECT_TRUE(cleared);
    ASSERT_EQ(layer->m_PyramidDataVector->size(), 6u);
    ASSERT_EQ(layer->m_VertexDataVector->size(), 14u);
    EXPECT_EQ(layer->m_PyramidCount, 6);
    EXPECT_EQ(layer->m_VertexDataVectorCount, 14);

    // Apexes follow the corners in face order, a / sqrt(2) outside each face centre.
    const std::vector<Vec3f>& cubeNodes = *cube->m_VertexDataVector;
    const Vec3f middle(1, 1, 1);
    for (int f = 0; f < 6; ++f) {
        Vec3f centre(0, 0, 0);
        for (int k : PG3Data::m_HexFaceIndex[f]) centre = centre + cubeNodes[k] / 4.0;
        Vec3f out = centre - middle;
        out.normalize();
        const int32_t* n = (*layer->m_PyramidDataVector)[f].m_PyramidNodeIndex;
        EXPECT_EQ(n[4], 8 + f);
        EXPECT_LT((pyramidcheck::Apex(layer.get(), f) - (centre + out * (a / kRoot2))).length(),
                  1e-12)
            << "face " << f;
        EXPECT_TRUE(pyramidcheck::Positive(layer.get(), f)) << "face " << f;
    }
    // Together they are one closed, positive mesh: cube plus six pyramids of base a^2.
    const volumecheck::Result r = pyramidcheck::CheckWithLayer(cube.get(), layer.get());
    EXPECT_TRUE(r.ok()) << r.fault;
    EXPECT_NEAR(r.volume, a * a * a + 6 * a * a * (a / kRoot2) / 3, 1e-9);
}

TEST(TransitionPyramids, OnlyFreeQuadranglesGetPyramids) {
    struct Case {
        std::string name;
        std::function<void(CSolidDataNew*)> build;
        size_t pyramids;  // 0: no layer
        bool closedWithLayer;
    };
    const std::vector<Case> cases = {
        {"two hexahedra sharing a face", TwoHexahedra, 10, true},
        {"a prism: its triangles get none", OnePrism, 3, true},
        {"two prisms sharing a quadrangle", TwoPrisms, 4, true},
        {"a pyramid with a free base", OnePyramid, 1, true},
        {"tetrahedra only", TwoTetrahedra, 0, false},
        {"a hexahedron under two tetrahedra", extractfix::HexUnderTwoTets, 5, false},
    };
    for (const Case& c : cases) {
        SolidPtr s;
        c.build(s.get());
        Relate(s.get());
        bool cleared = !c.pyramids;
        SolidPtr layer(
            CSolidDataNewImplement().AttachPyramidToQuadFaceOfSolidData(s.get(), cleared, nullptr));
        if (!c.pyramids) {
            EXPECT_EQ(layer.get(), nullptr) << c.name;
            EXPECT_FALSE(cleared) << c.name;
            continue;
        }
        ASSERT_NE(layer.get(), nullptr) << c.name;
        EXPECT_TRUE(cleared) << c.name;
        ASSERT_EQ(layer->m_PyramidDataVector->size(), c.pyramids) << c.name;
        for (size_t p = 0; p < c.pyramids; ++p)
            EXPECT_TRUE(pyramidcheck::Positive(layer.get(), p)) << c.name << " pyramid " << p;
        if (c.closedWithLayer) {
            const volumecheck::Result r = pyramidcheck::CheckWithLayer(s.get(), layer.get());
            EXPECT_TRUE(r.ok()) << c.name << ": " << r.fault;
        }
    }
}

TEST(TransitionPyramids, ArrayFormKeepsTheSolidsApart) {
    CSolidDataNewImplement tool;
    SolidPtr left, right;
    AddCube(left.get(), 1);
    AddCube(right.get(), 1, 1);  // touches `left` along x = 1
    bool cleared = true;
    {
        CArray<CSolidDataNew*> solids;
        solids.Add(left.get());
        solids.Add(nullptr);
        solids.Add(right.get());
        SolidPtr layer(tool.AttachPyramidToQuadFaceOfSolidData(solids, cleared, nullptr));
        ASSERT_NE(layer.get(), nullptr);
        // The shared face is free on both sides: one pyramid into each neighbour.
        ASSERT_EQ(layer->m_PyramidDataVector->size(), 12u);
        int intoRight = 0, intoLeft = 0;
        for (size_t p = 0; p < 12; ++p) {
            const Vec3f centre = pyramidcheck::BaseCentre(layer.get(), p);
            const Vec3f apex = pyramidcheck::Apex(layer.get(), p);
            if (std::abs(centre.x - 1) < 1e-12) (apex.x > 1 ? intoRight : intoLeft)++;
        }
        EXPECT_EQ(intoRight, 1);
        EXPECT_EQ(intoLeft, 1);
        // Their bases coincide on separate nodes, so the test always finds them touching:
        // both are given up flattened.
        EXPECT_FALSE(cleared);
        EXPECT_TRUE(left->m_HexahedralDataVector->front().m_Neighbor[3] == nullptr)
            << "the inputs keep their own (absent) relations";
    }
    {
        // The merged copy's relation links a quadrangle to the two triangles covering it.
        SolidPtr hybrid;
        extractfix::HexUnderTwoTets(hybrid.get());
        tool.RemoveBuildRelation(hybrid.get());
        CArray<CSolidDataNew*> solids;
        solids.Add(hybrid.get());
        SolidPtr layer(tool.AttachPyramidToQuadFaceOfSolidData(solids, cleared, nullptr));
        ASSERT_NE(layer.get(), nullptr);
        EXPECT_EQ(layer->m_PyramidDataVector->size(), 5u);
    }
    {
        CArray<CSolidDataNew*> empty;
        cleared = true;
        EXPECT_EQ(tool.AttachPyramidToQuadFaceOfSolidData(empty, cleared, nullptr), nullptr);
        EXPECT_FALSE(cleared);
    }
    {
        SolidPtr broken;
        AddCube(broken.get(), 1);
        (*broken->m_HexahedralDataVector)[0].m_NodeIndex[5] = 99;
        CArray<CSolidDataNew*> solids;
        solids.Add(left.get());
        solids.Add(broken.get());
        cleared = true;
        EXPECT_EQ(tool.AttachPyramidToQuadFaceOfSolidData(solids, cleared, nullptr), nullptr);
        EXPECT_FALSE(cleared);
        EXPECT_EQ(tool.AttachPyramidToQuadFaceOfSolidData(broken.get(), cleared, nullptr), nullptr);
    }
}

TEST(TransitionPyramids, MarkedCoolingCellsContributeNothing) {
    CSolidDataNewImplement tool;
    SolidPtr pair, single;
    TwoHexahedra(pair.get());
    Relate(pair.get());
    AddCube(single.get(), 1, 5);
    Relate(single.get());
    const auto count = [](CSolidDataNew* layer) {
        const size_t n = layer ? layer->m_PyramidDataVector->size() : 0;
        DeleteSolidDataNew(layer, true);
        return n;
    };
    bool cleared = false;
    // Without a set the cooling form is the plain one.
    EXPECT_EQ(count(tool.AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
                  pair.get(), cleared, nullptr)),
              10u);

    pair->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(pair->m_pMarkedCellTable, &(*pair->m_HexahedralDataVector)[0],
                        GINT_TO_POINTER(1));
    EXPECT_EQ(count(tool.AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
                  pair.get(), cleared, nullptr)),
              5u);
    EXPECT_EQ(count(tool.AttachPyramidToQuadFaceOfSolidData(pair.get(), cleared, nullptr)), 10u);

    // Through the merge the marks follow the copies, the single hexahedron after the pair.
    CArray<CSolidDataNew*> solids;
    solids.Add(single.get());
    solids.Add(pair.get());
    EXPECT_EQ(count(tool.AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
                  solids, cleared, nullptr)),
              11u);
    EXPECT_EQ(count(tool.AttachPyramidToQuadFaceOfSolidData(solids, cleared, nullptr)), 16u);
}

TEST(TransitionPyramids, PyramidsStandOnTheSurfaceQuadranglesOnly) {
    CSolidDataNewImplement tool;
    EXPECT_EQ(tool.CreatePyramidBasedQuadFace(nullptr), nullptr);
    fixtures::SurfacePtr triangles = fixtures::TwoTriangles();
    EXPECT_EQ(tool.CreatePyramidBasedQuadFace(triangles.get()), nullptr);

    // The 2 x 1 rectangle: height (1 + 2) sqrt(2) / 4 along its right-hand normal.
    fixtures::SurfacePtr rectangle = fixtures::Rectangle();
    fixtures::AddFace(rectangle.get(), {0, 1, 2});  // a triangle is skipped
    SolidPtr layer(tool.CreatePyramidBasedQuadFace(rectangle.get()));
    ASSERT_NE(layer.get(), nullptr);
    ASSERT_EQ(layer->m_PyramidDataVector->size(), 1u);
    ASSERT_EQ(layer->m_VertexDataVector->size(), 5u);
    const std::vector<CVertexData*>& v = rectangle->m_VertexArray;
    Vec3f normal = (v[1]->m_Position - v[0]->m_Position).cross(v[3]->m_Position - v[0]->m_Position);
    normal.normalize();
    const double side01 = (v[1]->m_Position - v[0]->m_Position).length();
    const double side12 = (v[2]->m_Position - v[1]->m_Position).length();
    const Vec3f expected =
        pyramidcheck::BaseCentre(layer.get(), 0) + normal * ((side01 + side12) * kRoot2 / 4);
    EXPECT_LT((pyramidcheck::Apex(layer.get(), 0) - expected).length(), 1e-12);
    EXPECT_TRUE(pyramidcheck::Positive(layer.get(), 0));
}

TEST(TransitionPyramids, DiagnosticLooksForAFreeFaceBeyondTheFixedPoint) {
    CSolidDataNewImplement tool;
    // A unit cell spanning z 95..96: only its top face (face 0) lies beyond z = 95.0734.
    const auto cell = [](CSolidDataNew* s, double x) {
        for (const Vec3f& p : ReferenceHexahedron()) AddNode(s, p + Vec3f(x, 0, 95));
        AddHex(s, {0, 1, 2, 3, 4, 5, 6, 7});
    };
    SolidPtr near, left;
    cell(near.get(), 0);
    cell(left.get(), -1.5);  // x from -1.5 to -0.5: never beyond x = -0.32116
    CHexahedralDataNew& h = near->m_HexahedralDataVector->front();
    EXPECT_TRUE(tool.ZaskTest_IntersectionCoolingCell_Face(&h, near->m_VertexDataVector));
    EXPECT_FALSE(tool.ZaskTest_IntersectionCoolingCell_Face(&left->m_HexahedralDataVector->front(),
                                                            left->m_VertexDataVector));
    EXPECT_FALSE(tool.ZaskTest_IntersectionCoolingCell_Face(&h, nullptr));
    h.m_Neighbor[0] = &left->m_HexahedralDataVector->front();  // the top face covered
    EXPECT_FALSE(tool.ZaskTest_IntersectionCoolingCell_Face(&h, near->m_VertexDataVector));
    h.m_Neighbor[0] = nullptr;
}

TEST(PyramidLowering, RefusesBrokenInputAndLeavesPyramidFreeSolidsAlone) {
    CSolidDataNewImplement tool;
    EXPECT_FALSE(tool.CheckPyramidIntersectionAndDecreaseHeight(nullptr, nullptr));
    SolidPtr hex;
    AddCube(hex.get(), 1);
    const std::vector<Vec3f> before = *hex->m_VertexDataVector;
    EXPECT_TRUE(tool.CheckPyramidIntersectionAndDecreaseHeight(hex.get(), nullptr));
    EXPECT_EQ(*hex->m_VertexDataVector, before);

    SolidPtr empty;
    AddPyramid(empty.get(), {0, 1, 2, 3, 4});
    EXPECT_FALSE(tool.CheckPyramidIntersectionAndDecreaseHeight(empty.get(), nullptr));
    SolidPtr missing;
    OnePyramid(missing.get());
    (*missing->m_PyramidDataVector)[0].m_PyramidNodeIndex[4] = 7;
    EXPECT_FALSE(tool.CheckPyramidIntersectionAndDecreaseHeight(missing.get(), nullptr));
}

TEST(PyramidLowering, FacingPyramidsAreHalvedPassByPassUntilClear) {
    // Bases 0.6 apart, apexes a / sqrt(2) towards each other, the upper one turned by 45
    // degrees: two halvings part them.
    SolidPtr s;
    AddSquarePyramid(s.get(), 0.5, 0.5, 0.0, 0.0, 1 / kRoot2, +1);
    AddSquarePyramid(s.get(), 0.5, 0.5, 0.6, M_PI / 4, 1 / kRoot2, -1);
    AddSquarePyramid(s.get(), 5.5, 0.5, 0.0, 0.0, 1 / kRoot2, +1);  // far away: untouched
    EXPECT_TRUE(
        CSolidDataNewImplement().CheckPyramidIntersectionAndDecreaseHeight(s.get(), nullptr));
    EXPECT_NEAR(Height(s.get(), 0), 0.1768, 1e-4);
    EXPECT_NEAR(Height(s.get(), 1), 0.1768, 1e-4);
    EXPECT_NEAR(Height(s.get(), 2), 1 / kRoot2, 1e-12);
    EXPECT_EQ(s->m_VertexDataVector->size(), 15u) << "no apexes fused";
}

TEST(PyramidLowering, APyramidThatKeepsIntersectingIsGivenUpFlattened) {
    CSolidDataNewImplement tool;
    fixtures::SurfacePtr wall = WallAtX03();
    {
        // A square of side 1: 0.7071, then 0.3536, 0.1768, 0.0884, given up in the fourth
        // pass and halved once more.
        SolidPtr s;
        AddSquarePyramid(s.get(), 0.5, 0.5, 0.0, 0.0, 1 / kRoot2, +1);
        EXPECT_FALSE(tool.CheckPyramidIntersectionAndDecreaseHeight(s.get(), wall.get()));
        EXPECT_NEAR(Height(s.get(), 0), 0.0442, 1e-4);
    }
    {
        // Three base corners in one point: a height floor of 0, ended by the halving cap.
        SolidPtr s;
        for (int k = 0; k < 3; ++k) AddNode(s.get(), {0, 0, 0});
        AddNode(s.get(), {1, 0, 0});
        AddNode(s.get(), {0.5, 0, 1});
        AddPyramid(s.get(), {0, 1, 2, 3, 4});
        EXPECT_FALSE(tool.CheckPyramidIntersectionAndDecreaseHeight(s.get(), wall.get()));
        // The base lies at z = 0, so the apex's height above it halves exactly: 60 times.
        EXPECT_EQ(pyramidcheck::Apex(s.get(), 0).z, std::ldexp(1.0, -60));
    }
}

TEST(PyramidLowering, ObstacleFacesAloneFlagNothing) {
    // Two obstacle triangles cutting each other far from the pyramid.
    fixtures::SurfacePtr cross = fixtures::MakeSurface(
        {{10, 0, 0}, {12, 0, 0}, {11, 0, 2}, {11, -1, 1}, {11, 1, 1}, {11, 0, -2}},
        {{0, 1, 2}, {3, 4, 5}});
    CSurfaceImplement().BuildRelationship(false, cross.get(), false);
    SolidPtr s;
    AddSquarePyramid(s.get(), 0.5, 0.5, 0.0, 0.0, 1 / kRoot2, +1);
    const std::vector<Vec3f> before = *s->m_VertexDataVector;
    EXPECT_TRUE(
        CSolidDataNewImplement().CheckPyramidIntersectionAndDecreaseHeight(s.get(), cross.get()));
    EXPECT_EQ(*s->m_VertexDataVector, before);
}

TEST(PyramidLowering, CloseApexesAreFusedAfterwards) {
    // Two pyramids on neighbouring unit squares sharing their edge, apexes 0.1 apart.
    SolidPtr s;
    for (double x : {0.0, 1.0, 2.0})
        for (double y : {0.0, 1.0}) AddNode(s.get(), {x, y, 0});  // node 2i + y at x = i
    const int a = AddNode(s.get(), {0.95, 0.5, 1}), b = AddNode(s.get(), {1.05, 0.5, 1});
    AddPyramid(s.get(), {0, 1, 3, 2, a});
    AddPyramid(s.get(), {2, 3, 5, 4, b});
    EXPECT_TRUE(
        CSolidDataNewImplement().CheckPyramidIntersectionAndDecreaseHeight(s.get(), nullptr));
    EXPECT_EQ(s->m_VertexDataVector->size(), 7u);
    EXPECT_EQ((*s->m_PyramidDataVector)[0].m_PyramidNodeIndex[4],
              (*s->m_PyramidDataVector)[1].m_PyramidNodeIndex[4]);
}
