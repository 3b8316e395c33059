// Apex fusion of transition pyramids and prism layers grown from triangle surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../solid/SolidFixtures.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "lumivex/PG3Data.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

using namespace solidfix;

namespace {

Vec3f ApexOf(CSolidDataNew* s, size_t pyramid) {
    return (*s->m_VertexDataVector)[(*s->m_PyramidDataVector)[pyramid].m_PyramidNodeIndex[4]];
}

// A unit square base at (x, y, 0) with its apex.
void AddPyramidAt(CSolidDataNew* s, double x, double y, const Vec3f& apex) {
    const int a = AddNode(s, {x, y, 0}), b = AddNode(s, {x, y + 1, 0});
    const int c = AddNode(s, {x + 1, y + 1, 0}), d = AddNode(s, {x + 1, y, 0});
    AddPyramid(s, {a, b, c, d, AddNode(s, apex)});
}

// Signed volume of the tetrahedron p0 p1 p2 p3 in the cell tables' convention (positive for a
// positively oriented cell), through the library's own measure.
double TableVolume(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3) {
    const Vec3f p[4] = {p0, p1, p2, p3};
    Vec3f n[4] = {(p0 - p1).cross(p2 - p0), (p3 - p1).cross(p0 - p3), (p3 - p2).cross(p1 - p3),
                  (p0 - p2).cross(p3 - p0)};
    double areas[4];
    for (int f = 0; f < 4; ++f) areas[f] = 0.5 * n[f].normalize();
    return PG3Data().CalculateVolume(p, n, areas);
}

// The prism's volume sign: its corner tetrahedron 0 1 2 3 has the prism's orientation.
double PrismCornerVolume(CSolidDataNew* s, const CPrismDataNew& c) {
    const std::vector<Vec3f>& v = *s->m_VertexDataVector;
    return TableVolume(v[c.m_NodeIndex[0]], v[c.m_NodeIndex[1]], v[c.m_NodeIndex[2]],
                       v[c.m_NodeIndex[3]]);
}

}  // namespace

TEST(PyramidCleanUp, TooCloseApexesFuseIntoTheEarlierOne) {
    CSolidDataNewImplement tool;
    {
        SolidPtr s;
        AddPyramidAt(s.get(), 0, 0, {0.95, 0.5, 1});
        AddPyramidAt(s.get(), 1, 0, {1.05, 0.5, 1});  // 0.1 apart, a fifth is about 0.2
        ASSERT_TRUE(tool.MergePyramidTooCloseNode(s.get()));
        EXPECT_EQ(s->m_VertexDataVector->size(), 9u);
        EXPECT_EQ(ApexOf(s.get(), 1), Vec3f(0.95, 0.5, 1));
        EXPECT_EQ((*s->m_PyramidDataVector)[0].m_PyramidNodeIndex[4],
                  (*s->m_PyramidDataVector)[1].m_PyramidNodeIndex[4]);
    }
    {
        SolidPtr s;
        AddPyramidAt(s.get(), 0, 0, {0.5, 0.5, 1});
        AddPyramidAt(s.get(), 1, 0, {1.5, 0.5, 1});
        EXPECT_FALSE(tool.MergePyramidTooCloseNode(s.get()));
        EXPECT_EQ(s->m_VertexDataVector->size(), 10u);
    }
    SolidPtr empty;
    EXPECT_FALSE(tool.MergePyramidTooCloseNode(empty.get()));
    EXPECT_FALSE(tool.MergePyramidTooCloseNode(nullptr));
}

TEST(PyramidCleanUp, ApexChainEndsWithTheLastSearch) {
    // Height 5, so apexes within 1 are too close: K1-K2 and K2-K3 are, K1-K3 is not.
    const Vec3f k1(0, 0, 5), k2(0.6, 0, 5), k3(1.2, 0, 5);
    SolidPtr s;
    AddPyramidAt(s.get(), -0.5, -0.5, k1);
    AddPyramidAt(s.get(), 0.1, -0.5, k2);
    AddPyramidAt(s.get(), 0.7, -0.5, k3);
    ASSERT_TRUE(CSolidDataNewImplement().MergePyramidTooCloseNode(s.get()));
    EXPECT_EQ(ApexOf(s.get(), 0), k1);
    EXPECT_EQ(ApexOf(s.get(), 1), k3);
    EXPECT_EQ(ApexOf(s.get(), 2), k3);
    EXPECT_EQ(s->m_VertexDataVector->size(), 14u);  // K2 is used no more
}

namespace {

// Two pyramids on the adjacent squares [0,1]x[0,1] and [1,2]x[0,1] whose apexes lie in the
// plane x = 1 of the shared edge (side faces coplanar), 0.1 apart; a tetrahedron shares the
// second apex. Nodes: base 0-5, apexes 6 and 7, 8 the tetrahedron's own.
void CoplanarPair(CSolidDataNew* s) {
    for (const Vec3f& p :
         {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0), Vec3f(0, 1, 0), Vec3f(1, 1, 0),
          Vec3f(2, 1, 0), Vec3f(1, 0.45, 1), Vec3f(1, 0.55, 1), Vec3f(2, 0.5, 1)})
        AddNode(s, p);
    AddPyramid(s, {0, 1, 4, 3, 6});
    AddPyramid(s, {1, 2, 5, 4, 7});
    AddTet(s, {2, 5, 7, 8});
}

}  // namespace

TEST(PyramidCleanUp, CoplanarNeighboursFuseWhenCloseAndBadlyShaped) {
    CSolidDataNewImplement tool;
    struct Case {
        double angle, distance, ratio;
        bool merges;
    } cases[] = {
        {5, 1, 3, true},      // the thin triangle's ratio is about 14.6
        {0, 1, 3, false},     // an angle of exactly 0 or 180 is not below 0
        {5, 0.05, 3, false},  // apexes too far apart
        {5, 1, 20, false},    // both triangles shaped well enough
        {-1, 1, 3, false},    // a negative threshold does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle + c.distance + c.ratio);
        SolidPtr s;
        CoplanarPair(s.get());
        ASSERT_TRUE(tool.BuildAllRelation(s.get()));
        tool.MergePyramidVertexWithFaceAngleAndVertexDis(s.get(), c.angle, c.distance, c.ratio);
        if (!c.merges) {
            EXPECT_EQ(s->m_VertexDataVector->size(), 9u);
            EXPECT_EQ((*s->m_PyramidDataVector)[1].m_PyramidNodeIndex[4], 7);
            continue;
        }
        // Node 7 leaves; 8 moves down; the tetrahedron follows the merge too.
        ASSERT_EQ(s->m_VertexDataVector->size(), 8u);
        EXPECT_EQ((*s->m_PyramidDataVector)[1].m_PyramidNodeIndex[4], 6);
        EXPECT_EQ(ApexOf(s.get(), 1), Vec3f(1, 0.45, 1));
        const int32_t* t = (*s->m_TetrahedralDataVector)[0].m_NodeIndex;
        EXPECT_EQ(t[2], 6);
        EXPECT_EQ(t[3], 7);
        EXPECT_EQ((*s->m_VertexDataVector)[7], Vec3f(2, 0.5, 1));
        EXPECT_EQ(s->m_pSVertexData, nullptr);  // the relation named the old nodes
    }
}

TEST(OffsetSolid, LayersLieAtTheSummedThicknesses) {
    auto surface = fixtures::Related(fixtures::Cube());
    for (size_t k = 0; k < surface->m_VertexArray.size(); ++k)
        surface->m_VertexArray[k]->m_AttachData = 100 + static_cast<int64_t>(k);
    CArray<double> thickness;
    thickness.Add(1.0);
    thickness.Add(2.0);
    CSolidDataNewImplement tool;
    SolidPtr solid(tool.MakeOffsetSolid(surface.get(), thickness));
    ASSERT_NE(solid.get(), nullptr);
    const size_t n = 8, f = 12;
    ASSERT_EQ(solid->m_VertexDataVector->size(), 3 * n);
    ASSERT_EQ(solid->m_PrismDataVector->size(), 2 * f);
    for (size_t k = 0; k < n; ++k) {
        CVertexData* v = surface->m_VertexArray[k];
        EXPECT_EQ(v->m_AttachData, 100 + static_cast<int64_t>(k));
        const Vec3f normal = m_DataVertexTool.CalPtNormal(v);
        for (size_t l = 0; l < 3; ++l) {
            const Vec3f expected = v->m_Position + normal * std::vector<double>{0, 1, 3}[l];
            EXPECT_LT((*solid->m_VertexDataVector)[l * n + k].distance(expected), 1e-12);
        }
    }
    // Layers grow outwards from an outward surface: every prism is a mirror image.
    for (size_t l = 0; l < 2; ++l)
        for (size_t i = 0; i < f; ++i) {
            const CPrismDataNew& c = (*solid->m_PrismDataVector)[l * f + i];
            const CTriangleData* face = surface->m_FaceArray[i];
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(c.m_NodeIndex[j], face->m_Vertex[j]->m_AttachData - 100 + 8 * int(l));
                EXPECT_EQ(c.m_NodeIndex[j + 3], c.m_NodeIndex[j] + 8);
            }
            EXPECT_LT(PrismCornerVolume(solid.get(), c), 0);
        }
}

TEST(OffsetSolid, EqualLayersAndTheirLimits) {
    auto surface = fixtures::Related(fixtures::Cube());
    CSolidDataNewImplement tool;
    SolidPtr solid(tool.MakeOffsetSolid(surface.get(), 2, 3.0));
    ASSERT_NE(solid.get(), nullptr);
    CVertexData* v = surface->m_VertexArray[0];
    const Vec3f normal = m_DataVertexTool.CalPtNormal(v);
    for (int l = 0; l < 3; ++l)
        EXPECT_LT((*solid->m_VertexDataVector)[l * 8].distance(v->m_Position + normal * (1.5 * l)),
                  1e-12);
    // Grown inwards (a negative thickness) the prisms are positively oriented.
    SolidPtr inward(tool.MakeOffsetSolid(surface.get(), 1, -0.1));
    ASSERT_NE(inward.get(), nullptr);
    for (const CPrismDataNew& c : *inward->m_PrismDataVector)
        EXPECT_GT(PrismCornerVolume(inward.get(), c), 0);

    CArray<double> none;
    EXPECT_EQ(tool.MakeOffsetSolid(surface.get(), none), nullptr);
    EXPECT_EQ(tool.MakeOffsetSolid(surface.get(), 0, 3.0), nullptr);  // no layer to divide into
    EXPECT_EQ(tool.MakeOffsetSolid(nullptr, 1, 3.0), nullptr);

    // A quadrangle contributes its first three nodes.
    auto quad = fixtures::Related(
        fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}));
    SolidPtr fromQuad(tool.MakeOffsetSolid(quad.get(), 1, 1.0));
    ASSERT_NE(fromQuad.get(), nullptr);
    const int32_t* c = (*fromQuad->m_PrismDataVector)[0].m_NodeIndex;
    EXPECT_EQ(std::vector<int32_t>(c, c + 6), (std::vector<int32_t>{0, 1, 2, 4, 5, 6}));
}
