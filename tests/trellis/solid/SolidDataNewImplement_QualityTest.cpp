// Element quality of volume meshes: the cell ratios, the per-cell maps and their order, and
// the whole-mesh measures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "SolidFixtures.h"
#include "lumivex/CheckTriQuality.h"
#include "lumivex/PG3Data.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/volume/VolumeFixtures.h"

using namespace solidfix;

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
const double kWorst = CCheckTriQuality::kWorstRatio;

using Map = std::unique_ptr<float[]>;

// A regular tetrahedron of edge `a` at `at`, positively oriented.
std::vector<Vec3f> RegularTetrahedron(double a, const Vec3f& at = Vec3f()) {
    return {at, at + Vec3f(0.5 * a, std::sqrt(3.0) / 2 * a, 0), at + Vec3f(a, 0, 0),
            at + Vec3f(0.5 * a, std::sqrt(3.0) / 6 * a, std::sqrt(2.0 / 3.0) * a)};
}

// Adds the points as new nodes and returns their node numbers.
template <size_t N>
std::array<int, N> AddPoints(CSolidDataNew* s, const std::vector<Vec3f>& points,
                             const Vec3f& shift = Vec3f()) {
    std::array<int, N> n{};
    for (size_t i = 0; i < N; ++i) n[i] = AddNode(s, points[i] + shift);
    return n;
}

// Two tetrahedra (regular, then the corner one), a pyramid with a warped base, a prism and a
// unit cube, each on nodes of its own, added hexahedron first so that vector order and the
// maps' order differ.
void OneOfEachKind(CSolidDataNew* s) {
    AddHex(s, AddPoints<8>(s, ReferenceHexahedron(), Vec3f(40, 0, 0)));
    AddPrism(s, AddPoints<6>(s, ReferencePrism(), Vec3f(30, 0, 0)));
    std::vector<Vec3f> pyramid = ReferencePyramid();
    pyramid[2].z = 0.3;
    AddPyramid(s, AddPoints<5>(s, pyramid, Vec3f(20, 0, 0)));
    AddTet(s, AddPoints<4>(s, RegularTetrahedron(2.0)));
    AddTet(s, AddPoints<4>(s, ReferenceTetrahedron(), Vec3f(10, 0, 0)));
}

// The corner points of a cell of the solid.
std::vector<Vec3f> Corners(CSolidDataNew* s, const CSolidBasicCell& c) {
    std::vector<Vec3f> p;
    for (int k = 0; k < c.GetNodeCount(); ++k)
        p.push_back((*s->m_VertexDataVector)[c.GetNodeIndices()[k]]);
    return p;
}

}  // namespace

TEST(SolidQualityTest, TetrahedronRatio) {
    CSolidDataNewImplement tool;
    struct Case {
        const char* name;
        std::vector<Vec3f> p;
        double expected;
    };
    const std::vector<Vec3f> corner = ReferenceTetrahedron();
    const Case cases[] = {
        {"regular", RegularTetrahedron(1.0), 6.0},
        {"regular, large and far away", RegularTetrahedron(250.0, Vec3f(-3e3, 1e3, 7e2)), 6.0},
        // D = sqrt 3, inscribed radius 3V / S = 0.5 / (1.5 + sqrt 3 / 2).
        {"corner", corner, std::sqrt(3.0) * (1.5 + std::sqrt(3.0) / 2) / 0.5},
        {"mirror image", {corner[0], corner[2], corner[1], corner[3]}, kWorst},
        {"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, kWorst},
        {"one point", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, kWorst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(tool.CheckTETquality(c.p[0], c.p[1], c.p[2], c.p[3]), c.expected,
                    1e-9 * c.expected);
    }
    // Nearly flat is bad, but better than flat, and survives conversion to float.
    const double sliver = tool.CheckTETquality({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.5, 0.5, 1e-9});
    EXPECT_GT(sliver, 1e6);
    EXPECT_LE(sliver, kWorst);
}

TEST(SolidQualityTest, PyramidPrismAndHexahedronRatios) {
    CSolidDataNewImplement tool;
    std::vector<Vec3f> pyramid = ReferencePyramid();
    const double good = tool.CheckPyramid(pyramid.data());
    EXPECT_GT(good, 6.0);
    EXPECT_LT(good, 20.0);
    pyramid[4].z = 0.0;  // apex in the base plane
    EXPECT_EQ(tool.CheckPyramid(pyramid.data()), kWorst);
    // Right isosceles triangles: sqrt 2 (2 + sqrt 2) / (4 sqrt 3 / 2).
    std::vector<Vec3f> prism = ReferencePrism();
    EXPECT_NEAR(tool.CheckPrisrn(prism.data()), (std::sqrt(2.0) + 1) / std::sqrt(3.0), 1e-12);
    std::vector<Vec3f> cube = ReferenceHexahedron();
    EXPECT_NEAR(tool.ChechHEXquality(cube.data()), 1.0, 1e-12);
    for (int k : {1, 2, 5, 6}) cube[k].x = 3.0;  // a 3 x 1 x 1 box: 3 * 8 / (4 * 3)
    EXPECT_NEAR(tool.ChechHEXquality(cube.data()), 2.0, 1e-12);
}

TEST(SolidQualityTest, MapsListTetrahedraFirstWithKindOffsets) {
    SolidPtr s;
    OneOfEachKind(s.get());
    CSolidDataNewImplement tool;
    const PG3Data cells;
    const std::vector<Vec3f>& nodes = *s->m_VertexDataVector;
    Map aspect(tool.CheckAspectRatio(s.get()));
    Map skew(tool.Check_EquiAngle_Skew(s.get()));
    Map twist(tool.Check_Twist(s.get()));
    ASSERT_TRUE(aspect && skew && twist);
    const auto& tets = *s->m_TetrahedralDataVector;
    CPyramidDataNew& pyr = s->m_PyramidDataVector->front();
    CPrismDataNew& pri = s->m_PrismDataVector->front();
    CHexahedralDataNew& hex = s->m_HexahedralDataVector->front();
    Vec3f scratch[8];
    bool flag = false;

    // The per-tetrahedron list is the first entries, in vector order.
    EXPECT_NEAR(aspect[0], 6.0, 1e-5);
    const std::vector<Vec3f> t1 = Corners(s.get(), tets[1]);
    EXPECT_FLOAT_EQ(aspect[1],
                    static_cast<float>(tool.CheckTETquality(t1[0], t1[1], t1[2], t1[3])));
    EXPECT_FLOAT_EQ(aspect[2], static_cast<float>(tool.CheckPyramid(Corners(s.get(), pyr).data())));
    EXPECT_FLOAT_EQ(aspect[3], static_cast<float>(tool.CheckPrisrn(Corners(s.get(), pri).data())));
    EXPECT_FLOAT_EQ(aspect[4], 1.0f);

    EXPECT_NEAR(skew[0], 0.0, 1e-6);
    EXPECT_FLOAT_EQ(skew[1], 0.25f);
    EXPECT_FLOAT_EQ(
        skew[2], static_cast<float>(cells.CheckPyramidSkew(pyr.GetNodeIndices(), scratch, nodes)));
    EXPECT_FLOAT_EQ(skew[3], 0.25f);
    EXPECT_NEAR(skew[4], 0.0, 1e-6);

    // Tetrahedra have no twist; the warped pyramid base is the first entry after them.
    EXPECT_EQ(twist[0], 0.0f);
    EXPECT_EQ(twist[1], 0.0f);
    EXPECT_GT(twist[2], 1.0f);
    EXPECT_FLOAT_EQ(twist[2], static_cast<float>(cells.CheckPyramidFaceTwist(pyr.GetNodeIndices(),
                                                                             scratch, nodes)));
    EXPECT_NEAR(twist[3], 0.0, 1e-6);
    EXPECT_NEAR(twist[4], cells.ChechHEXFaceTwist(hex.GetNodeIndices(), scratch, nodes, flag),
                1e-6);
}

TEST(SolidQualityTest, MapsOfEmptyNullAndBrokenSolids) {
    CSolidDataNewImplement tool;
    SolidPtr empty;
    for (auto map :
         {&CSolidDataNewImplement::CheckAspectRatio, &CSolidDataNewImplement::Check_EquiAngle_Skew,
          &CSolidDataNewImplement::Check_Twist}) {
        Map m((tool.*map)(empty.get()));
        EXPECT_NE(m, nullptr);  // an array of length 0
        EXPECT_EQ((tool.*map)(nullptr), nullptr);
    }
    // A cell naming a node the solid does not have: no map, and the largest double measures.
    SolidPtr broken;
    TwoTetrahedra(broken.get());
    broken->m_TetrahedralDataVector->back().m_NodeIndex[3] = 99;
    EXPECT_EQ(tool.CheckAspectRatio(broken.get()), nullptr);
    EXPECT_EQ(tool.Check_Twist(broken.get()), nullptr);
    EXPECT_EQ(tool.FindMinEdge(broken.get()), kLargest);
    EXPECT_EQ(tool.MinDialogLength(broken.get()), kLargest);
    EXPECT_EQ(tool.FindMinEdge(empty.get()), kLargest);
    EXPECT_EQ(tool.MinDialogLength(empty.get()), kLargest);
    EXPECT_EQ(tool.FindMinEdge(nullptr), kLargest);
    EXPECT_EQ(tool.MinDialogLength(nullptr), kLargest);
}

TEST(SolidQualityTest, UnitCubeMeasures) {
    SolidPtr s;
    Lattice l(s.get(), 1, 1, 1);
    AddHex(s.get(), l.Cell(0, 0, 0));
    CSolidDataNewImplement tool;
    EXPECT_DOUBLE_EQ(tool.MinDialogLength(s.get()), 1.0);
    EXPECT_DOUBLE_EQ(tool.FindMinEdge(s.get()), 1.0);
    const Vec3f centre =
        tool.CalculateCellCenterid(s->m_VertexDataVector, &s->m_HexahedralDataVector->front());
    EXPECT_EQ(centre, Vec3f(0.5, 0.5, 0.5));
    // A pyramid's own node array is read; an unknown type gives the origin.
    AddNode(s.get(), Vec3f(0.5, 0.5, 2.0));
    CPyramidDataNew& pyr = AddPyramid(s.get(), {0, 1, 3, 2, 8});
    const Vec3f apexMean = tool.CalculateCellCenterid(s->m_VertexDataVector, &pyr);
    EXPECT_NEAR(apexMean.z, 0.4, 1e-15);
    pyr.m_Type = 3;
    EXPECT_EQ(tool.CalculateCellCenterid(s->m_VertexDataVector, &pyr), Vec3f());
    EXPECT_EQ(tool.CalculateCellCenterid(nullptr, &pyr), Vec3f());
}

TEST(SolidQualityTest, MinimaOverKindsAndThinCells) {
    SolidPtr s;
    Lattice l(s.get(), 2, 1, 1);
    AddHex(s.get(), l.Cell(0, 0, 0));
    AddHex(s.get(), l.Cell(1, 0, 0));
    // A thin tetrahedron: shortest edge 0.25, box 0.1 high.
    AddTet(s.get(), {AddNode(s.get(), {5, 0, 0}), AddNode(s.get(), {5.25, 0, 0}),
                     AddNode(s.get(), {5, 1, 0}), AddNode(s.get(), {5, 0.5, 0.1})});
    CSolidDataNewImplement tool;
    EXPECT_DOUBLE_EQ(tool.FindMinEdge(s.get()), 0.25);
    EXPECT_DOUBLE_EQ(tool.MinDialogLength(s.get()), 0.1);
}

// More threads than processors: every thread must still find its own minimum slot. The test
// binary reaches the OpenMP runtime the library loaded.
TEST(SolidQualityTest, MinDialogLengthWithMoreThreadsThanProcessors) {
    using SetThreads = void (*)(int);
    using GetInt = int (*)();
    auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    auto maxThreads = reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    auto procs = reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "omp_get_num_procs"));
    ASSERT_TRUE(setThreads && maxThreads && procs);
    SolidPtr s;
    Lattice l(s.get(), 8, 8, 2);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) AddHex(s.get(), l.Cell(i, j, k));
    // The last cell, run by the last thread, is the only one 0.75 high.
    std::vector<Vec3f> thin = ReferenceHexahedron();
    for (int k = 0; k < 4; ++k) thin[k].z = 0.75;
    AddHex(s.get(), AddPoints<8>(s.get(), thin, Vec3f(20, 0, 0)));
    const int before = maxThreads();
    setThreads(4 * procs() + 3);
    CSolidDataNewImplement tool;
    const double result = tool.MinDialogLength(s.get());
    setThreads(before);
    EXPECT_DOUBLE_EQ(result, 0.75);
}

TEST(SolidQualityTest, InscribedSphere) {
    CSolidDataNewImplement tool;
    // Regular, edge 3: r = 3 sqrt 6 / 12, centre the centroid.
    std::vector<Vec3f> regular = RegularTetrahedron(3.0, Vec3f(1, 2, 3));
    Vec3f centre;
    double radius = 0.0;
    tool.InscribedSphere4Pt(regular.data(), centre, radius);
    EXPECT_NEAR(radius, 3.0 * std::sqrt(6.0) / 12.0, 1e-12);
    const Vec3f centroid = (regular[0] + regular[1] + regular[2] + regular[3]) / 4.0;
    EXPECT_NEAR(centre.distance(centroid), 0.0, 1e-12);
    // The corner tetrahedron, both orientations: r = 3V / S, the centre above face 0 1 2
    // (z = 0) on the side of node 3.
    std::vector<Vec3f> corner = ReferenceTetrahedron();
    const double r = 0.5 / (1.5 + std::sqrt(3.0) / 2);
    for (int swap = 0; swap < 2; ++swap) {
        if (swap) std::swap(corner[1], corner[2]);
        tool.InscribedSphere4Pt(corner.data(), centre, radius);
        EXPECT_NEAR(radius, r, 1e-12);
        EXPECT_NEAR(centre.distance(Vec3f(1.0 / 3, 1.0 / 3, r)), 0.0, 1e-12);
    }
    std::vector<Vec3f> flat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    tool.InscribedSphere4Pt(flat.data(), centre, radius);
    EXPECT_EQ(radius, 0.0);
}

TEST(SolidQualityTest, BoundingBoxIncludesUnusedNodes) {
    CSolidDataNewImplement tool;
    SolidPtr a, b;
    TwoTetrahedra(a.get());
    AddNode(a.get(), Vec3f(-5, 7, 0.5));  // used by no cell
    AddNode(b.get(), Vec3f(2, -3, 9));
    Vec3f upper, lower;
    tool.FindMaxMin(a.get(), upper, lower);
    EXPECT_EQ(upper, Vec3f(1, 7, 1));
    EXPECT_EQ(lower, Vec3f(-5, 0, -1));
    CArray<CSolidDataNew*> both;
    both.Add(a.get());
    both.Add(nullptr);
    both.Add(b.get());
    tool.FindMaxMin(both, upper, lower);
    EXPECT_EQ(upper, Vec3f(2, 7, 9));
    EXPECT_EQ(lower, Vec3f(-5, -3, -1));
    // No nodes: an empty box, upper below lower.
    tool.FindMaxMin(static_cast<CSolidDataNew*>(nullptr), upper, lower);
    EXPECT_LT(upper.x, lower.x);
}

TEST(SolidQualityTest, SolidKindAndPureMeshes) {
    CSolidDataNewImplement tool;
    SolidPtr empty, tets, hexes, hexAndPrism, prisms, pyramids;
    TwoTetrahedra(tets.get());
    TwoHexahedra(hexes.get());
    TwoHexahedra(hexAndPrism.get());
    AddPrism(hexAndPrism.get(), {0, 1, 2, 3, 4, 5});
    AddPrism(prisms.get(), {0, 1, 2, 3, 4, 5});
    AddPyramid(pyramids.get(), {0, 1, 2, 3, 4});
    EXPECT_EQ(tool.CheckSolidKind(tets.get()), 0);
    EXPECT_EQ(tool.CheckSolidKind(hexes.get()), 1);
    EXPECT_EQ(tool.CheckSolidKind(hexAndPrism.get()), 2);
    EXPECT_EQ(tool.CheckSolidKind(empty.get()), 2);
    EXPECT_EQ(tool.CheckSolidKind(nullptr), 2);

    struct Case {
        const char* name;
        std::vector<CSolidDataNew*> solids;
        int expected;
    };
    const Case cases[] = {
        {"prisms and an empty solid", {prisms.get(), empty.get()}, 7},
        {"prisms and pyramids", {prisms.get(), pyramids.get()}, -1},
        {"tetrahedra", {tets.get()}, 5},
        {"hexahedra twice and a null entry", {hexes.get(), nullptr, hexes.get()}, 8},
        {"pyramids", {pyramids.get()}, 6},
        {"hexahedra and a prism", {hexAndPrism.get()}, -1},
        {"only empty", {empty.get()}, -1},
        {"no solid", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<CSolidDataNew*> array;
        for (CSolidDataNew* s : c.solids) array.Add(s);
        EXPECT_EQ(tool.IsAllPureSolidMesh(array), c.expected);
    }
}

// The tetrahedral mesher's cells are positively oriented, so every one gets a real rating:
// the per-tetrahedron list of a meshed sphere holds no flat or inverted cell.
TEST(SolidQualityTest, MeshedSphereRatesEveryTetrahedron) {
    volume_fixtures::DataFolder data;
    fixtures::SurfacePtr sphere = volume_fixtures::Sphere(10.0, 2);
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(sphere.get(), CLXTetraParameter()));
    ASSERT_TRUE(solid.get());
    CSolidDataNewImplement tool;
    const size_t n = solid->m_TetrahedralDataVector->size();
    ASSERT_EQ(static_cast<int>(n), tool.Solid_AllElement_Count(solid.get()));
    Map aspect(tool.CheckAspectRatio(solid.get()));
    Map skew(tool.Check_EquiAngle_Skew(solid.get()));
    ASSERT_TRUE(aspect && skew);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_GE(aspect[i], 6.0f - 1e-4f) << "tetrahedron " << i;
        ASSERT_LT(aspect[i], 1e3f) << "tetrahedron " << i;
        ASSERT_GE(skew[i], 0.0f);
        ASSERT_LT(skew[i], 1.0f);
    }
    EXPECT_GT(tool.FindMinEdge(solid.get()), 0.0);
    EXPECT_LT(tool.FindMinEdge(solid.get()), 10.0);
    EXPECT_GT(tool.MinDialogLength(solid.get()), 0.0);
}
