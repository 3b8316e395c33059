// The cell measures of the view library: signed volume, circumscribed diameter, equi-angle
// skew and face twist.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SolidFixtures.h"
#include "lumivex/PG3Data.h"

using namespace solidfix;

namespace {

// Signed volume of p[0..3] through CalculateVolume with the face normals and areas a
// tetrahedron rating hands it.
double Volume(const std::vector<Vec3f>& q) {
    const Vec3f p[4] = {q[0], q[1], q[2], q[3]};
    Vec3f n[4] = {(q[0] - q[1]).cross(q[2] - q[0]), (q[3] - q[1]).cross(q[0] - q[3]),
                  (q[3] - q[2]).cross(q[1] - q[3]), (q[0] - q[2]).cross(q[3] - q[0])};
    double areas[4];
    for (int f = 0; f < 4; ++f) areas[f] = 0.5 * n[f].normalize();
    return PG3Data().CalculateVolume(p, n, areas);
}

const int32_t kIdentity[8] = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

TEST(PG3DataMeasuresTest, VolumeIsPositiveForPositivelyOrientedCells) {
    const std::vector<Vec3f> tet = ReferenceTetrahedron();
    EXPECT_NEAR(Volume(tet), 1.0 / 6.0, 1e-15);
    // Its mirror image (two nodes swapped) and a far-away copy scaled by 3.
    EXPECT_NEAR(Volume({tet[0], tet[2], tet[1], tet[3]}), -1.0 / 6.0, 1e-15);
    const Vec3f far(1e4, -2e4, 3e4);
    EXPECT_NEAR(Volume({far + tet[0] * 3, far + tet[1] * 3, far + tet[2] * 3, far + tet[3] * 3}),
                27.0 / 6.0, 1e-9);
    // Flat (all in z = 0) and collapsed to one point.
    EXPECT_EQ(Volume({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), 0.0);
    EXPECT_EQ(Volume({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), 0.0);
}

TEST(PG3DataMeasuresTest, OutSphereDiameterOfKnownTetrahedra) {
    const PG3Data cells;
    // The corner tetrahedron: the sphere through its corners is the unit cube's, diameter sqrt 3.
    const double s2 = std::sqrt(2.0);
    const double corner[6] = {1, 1, 1, s2, s2, s2};
    EXPECT_NEAR(cells.OutSphereDimeter(corner, 1.0 / 6.0), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(cells.OutSphereDimeter(corner, -1.0 / 6.0), std::sqrt(3.0), 1e-12);
    // Regular, edge 2: R = 2 sqrt(6) / 4.
    const double regular[6] = {2, 2, 2, 2, 2, 2};
    EXPECT_NEAR(cells.OutSphereDimeter(regular, 8.0 / (6.0 * s2)), std::sqrt(6.0), 1e-12);
    EXPECT_TRUE(std::isinf(cells.OutSphereDimeter(regular, 0.0)));
}

TEST(PG3DataMeasuresTest, SkewIsZeroForIdealShapesAndOneForDegenerate) {
    const PG3Data cells;
    Vec3f scratch[8];
    bool flag = false;
    const double a = 1.0, h = std::sqrt(2.0 / 3.0);
    const std::vector<Vec3f> regular = {
        {0, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 6, h * a}};
    EXPECT_NEAR(cells.ChechTETSkew(kIdentity, scratch, regular, flag), 0.0, 1e-12);
    EXPECT_NEAR(cells.ChechHEXSkew(kIdentity, scratch, ReferenceHexahedron(), flag), 0.0, 1e-12);
    EXPECT_FALSE(flag);
    // Right isosceles faces: the 90 degree corner is (90 - 60) / 120 off, the 45 degree corners
    // (60 - 45) / 60.
    EXPECT_NEAR(cells.ChechTETSkew(kIdentity, scratch, ReferenceTetrahedron(), flag), 0.25, 1e-12);
    // The prism's triangles are right isosceles, its sides squares.
    EXPECT_NEAR(cells.CheckPrisrnSkew(kIdentity, scratch, ReferencePrism()), 0.25, 1e-12);
    EXPECT_GT(cells.CheckPyramidSkew(kIdentity, scratch, ReferencePyramid()), 0.0);
    // Two corners in one place: the skew is 1 and the flag says so.
    std::vector<Vec3f> collapsed = ReferenceTetrahedron();
    collapsed[3] = collapsed[0];
    EXPECT_EQ(cells.ChechTETSkew(kIdentity, scratch, collapsed, flag), 1.0);
    EXPECT_TRUE(flag);
}

TEST(PG3DataMeasuresTest, TwistMeasuresWarpedQuadrangles) {
    const PG3Data cells;
    Vec3f scratch[8];
    bool flag = false;
    EXPECT_NEAR(cells.ChechHEXFaceTwist(kIdentity, scratch, ReferenceHexahedron(), flag), 0.0,
                1e-12);
    EXPECT_NEAR(cells.CheckPrisrnFaceTwist(kIdentity, scratch, ReferencePrism()), 0.0, 1e-12);
    EXPECT_NEAR(cells.CheckPyramidFaceTwist(kIdentity, scratch, ReferencePyramid()), 0.0, 1e-12);
    EXPECT_FALSE(flag);
    // Lifting corner 2 of the top face by 1 folds it along each diagonal by 45 degrees or more.
    std::vector<Vec3f> warped = ReferenceHexahedron();
    warped[2].z += 1.0;
    const double twist = cells.ChechHEXFaceTwist(kIdentity, scratch, warped, flag);
    EXPECT_GT(twist, 40.0);
    EXPECT_LT(twist, 90.0);
    // A pyramid whose base is an arrowhead (corner 2 pushed inside): one diagonal lies outside
    // the base, so its two triangles face opposite ways.
    std::vector<Vec3f> arrow = ReferencePyramid();
    arrow[2] = Vec3f(0.3, 0.3, 0);
    EXPECT_NEAR(cells.CheckPyramidFaceTwist(kIdentity, scratch, arrow), 180.0, 1e-9);
    // A base with three corners in a line has a cut of zero area.
    std::vector<Vec3f> hexFlat = ReferenceHexahedron();
    hexFlat[1] = Vec3f(0.5, 0.5, 1);
    EXPECT_NEAR(cells.ChechHEXFaceTwist(kIdentity, scratch, hexFlat, flag), 180.0, 1e-9);
    EXPECT_TRUE(flag);
}
