// Gate surface meshing: the mesher input at the longest edge, the validity test of a remesh,
// and the remesh that keeps its boundary.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <limits>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../../common/SurfaceFixtures.h"
#include "RingMeshFixture.h"
#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateServices.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

using namespace runner_internal;

namespace {

// A new surface with relations built.
CSurfaceData* Related(fixtures::SurfacePtr s) {
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s.release();
}

using fixtures::Grid;

// Sorted positions of the nodes on edges with one face.
std::vector<std::array<double, 3>> BoundaryPositions(CSurfaceData* s) {
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    std::vector<CVertexData*> nodes;
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() < 2) nodes.insert(nodes.end(), e->m_Vertex, e->m_Vertex + 2);
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<std::array<double, 3>> points;
    for (const CVertexData* v : nodes)
        points.push_back({v->m_Position.x, v->m_Position.y, v->m_Position.z});
    std::sort(points.begin(), points.end());
    return points;
}

TEST(MeshShapeAtLongestEdge, SizeIsTheLongestEdgeAndFreeEdgesArePinned) {
    BRep_Builder builder;
    TopoDS_Edge degenerated;
    builder.MakeEdge(degenerated);
    builder.Add(degenerated, BRepBuilderAPI_MakeVertex(gp::Origin()).Vertex());
    builder.Degenerated(degenerated, true);
    TopoDS_Compound onlyDegenerated;
    builder.MakeCompound(onlyDegenerated);
    builder.Add(onlyDegenerated, degenerated);
    const struct {
        const char* name;
        TopoDS_Shape shape;
        double size;
        int pinned;
    } cases[] = {
        {"rectangle 3 x 7",
         BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), 0, 3, 0, 7).Face(), 7.0, 4},
        {"degenerated edges only", onlyDegenerated, 0.0, 0},
    };
    for (const auto& c : cases) {
        double size = -1.0;
        int respect = -1, pinned = -1;
        CSurfaceData* mesh = MeshShapeAtLongestEdge(
            c.shape, [&](const TopoDS_Shape&, const CadMesherInput& in) -> CSurfaceData* {
                size = in.PhysicalSize;
                respect = in.RespectTags;
                pinned = in.EndPointEdges.Extent();
                return nullptr;
            });
        EXPECT_EQ(mesh, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(size, c.size) << c.name;
        EXPECT_EQ(respect, 1) << c.name;
        EXPECT_EQ(pinned, c.pinned) << c.name;
    }
}

TEST(IsSurfaceMeshValid, ManifoldUncrossedAndWithinTheQualityLimit) {
    const struct {
        const char* name;
        fixtures::SurfacePtr (*make)();
        double limit;
        int valid;
    } cases[] = {
        {"grid", [] { return Grid(3, 1.0); }, 100000.0, 1},
        {"fin", fixtures::Fin, 100000.0, 0},
        {"crossing",
         [] {
             return fixtures::MakeSurface(
                 {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 1, -1}, {1, 1, 1}, {1, 3, 0}},
                 {{0, 1, 2}, {3, 4, 5}});
         },
         100000.0, 0},
        {"sliver under a high limit",
         [] {
             return fixtures::MakeSurface({{0, 0, 0}, {10, 0, 0}, {5, 0.05, 0}}, {{0, 1, 2}});
         },
         100000.0, 1},
        {"sliver over a low limit",
         [] {
             return fixtures::MakeSurface({{0, 0, 0}, {10, 0, 0}, {5, 0.05, 0}}, {{0, 1, 2}});
         },
         50.0, 0},
        {"NaN quality",
         [] {
             return fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}},
                                          {{0, 1, 2}});
         },
         100000.0, 0},
    };
    for (const auto& c : cases) {
        fixtures::SurfacePtr s(Related(c.make()));
        EXPECT_EQ(IsSurfaceMeshValid(s.get(), c.limit), c.valid) << c.name;
    }
}

TEST(RemeshKeepingBoundary, RealRemeshKeepsEveryBoundaryVertex) {
    CSurfaceData* input = Grid(6, 2.0).release();
    const std::vector<std::array<double, 3>> before =
        BoundaryPositions(m_DataSurfaceTool.BuildRelationship(true, input, false));
    CSurfaceData* result = RemeshKeepingBoundary(input);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, input);  // a remesh was taken and the input deleted
    EXPECT_EQ(IsSurfaceMeshValid(result, 100000.0), 1);
    EXPECT_EQ(BoundaryPositions(result), before);
    DeleteCsurfaceData(result, true, true);
}

// A remesher that hands out the planned results in turn and records its parameters.
struct PlannedRemesh {
    std::vector<CSurfaceData* (*)()> plan;
    std::vector<CLXPolishParameter> calls;
    SurfaceRemeshRun Run() {
        return [this](CSurfaceData* s, CLXPolishParameter p) -> CSurfaceData* {
            EXPECT_NE(s, nullptr);
            calls.push_back(p);
            const size_t k = calls.size() - 1;
            return k < plan.size() && plan[k] ? plan[k]() : nullptr;
        };
    }
};

TEST(RemeshKeepingBoundary, AcceptsOnlyValidRemeshesOnTheInputBoundary) {
    // The input: the 4 x 4 grid of spacing 1. Same boundary: the 2 x 2 grid of spacing 2 has
    // other boundary nodes, so it is a moved boundary; the 4 x 4 grid itself keeps it.
    auto same = [] { return Related(Grid(4, 1.0)); };
    auto moved = [] { return Related(Grid(2, 2.0)); };
    auto invalid = [] { return Related(fixtures::Fin()); };
    const struct {
        const char* name;
        std::vector<CSurfaceData* (*)()> plan;
        size_t calls;
        bool remeshed;
        int logLines;
    } cases[] = {
        {"first good", {same}, 1, true, 0},
        {"first invalid, second good", {invalid, same}, 2, true, 0},
        {"both invalid", {invalid, invalid}, 2, false, 1},
        {"first moves the boundary, second invalid", {moved, invalid}, 2, false, 1},
        {"first invalid, second moves the boundary", {invalid, moved}, 2, false, 1},
        {"first invalid, second nothing", {invalid, nullptr}, 2, false, 1},
        {"nothing", {nullptr}, 1, false, 0},
    };
    for (const auto& c : cases) {
        HostViewScope host;
        CSurfaceData* input = Grid(4, 1.0).release();
        PlannedRemesh remesh;
        remesh.plan = c.plan;
        CSurfaceData* result = RemeshKeepingBoundary(input, remesh.Run());
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result != input, c.remeshed) << c.name;
        ASSERT_EQ(remesh.calls.size(), c.calls) << c.name;
        EXPECT_FALSE(remesh.calls[0].removeBadInputElements) << c.name;
        EXPECT_TRUE(remesh.calls[0].enrich) << c.name;
        EXPECT_EQ(remesh.calls[0].optimisation, 0) << c.name;
        EXPECT_DOUBLE_EQ(remesh.calls[0].gradation, 1.3) << c.name;
        EXPECT_NEAR(remesh.calls[0].maxSize, std::sqrt(2.0), 1e-12) << c.name;  // diagonals
        if (c.calls == 2) {
            EXPECT_TRUE(remesh.calls[1].removeBadInputElements) << c.name;
        }
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), c.logLines) << c.name;
        // The input handed back is sorted, with relations and its boundary edges marked.
        if (result == input) {
            EXPECT_EQ(input->m_VertexArray[0]->m_AttachData, 0) << c.name;
            std::vector<CEdgeData*> edges;
            m_DataSurfaceTool.Surface_Edge_Array(input, edges);
            ASSERT_FALSE(edges.empty()) << c.name;
            for (const CEdgeData* e : edges)
                EXPECT_EQ(e->m_Flag, e->m_FaceArray.size() < 2 ? 1 : 0) << c.name;
        }
        DeleteCsurfaceData(result, true, true);
    }
}

TEST(GateCandidates, RunFromTheGatePointToTheCentroid) {
    const struct {
        const char* name;
        Vec3f point, centroid;
        size_t count;
    } cases[] = {
        {"at the centroid: m = 1", {1, 2, 0}, {1, 2, 0}, 2},
        {"0.7 apart: m = 2", {0, 0, 0}, {0.7, 0, 0}, 3},
        {"2 apart: m = 5", {0, 0, 0}, {0, 2, 0}, 6},
    };
    for (const auto& c : cases) {
        const std::vector<Vec3f> q = GateCandidates(c.point, c.centroid);
        ASSERT_EQ(q.size(), c.count) << c.name;
        EXPECT_EQ(q.front(), c.point) << c.name;
        EXPECT_LT(q.back().distance(c.centroid), 1e-12) << c.name;
    }
}

// The fixture runner (rings of 6, 6, 6 nodes, R = 5) in SolidMeshUnderConstruction, cut at its
// section 5 (centre E = (0, 0, -4)); the gate patch a disc in the plane z = 0 around `centre`
// with a small square of two triangles at `centre` as its face set.
class FitGateRingsTest : public geoweave_test::RingMeshTest {
protected:
    void SetUp() override {
        RingMeshTest::SetUp();
        geoweave_test::BuildRingMesh(layout, Solid());
        // Outermost ring first in descending angle, then the inner rings, the centre last.
        for (int ring = 2; ring >= 0; --ring)
            for (int k : {0, 5, 4, 3, 2, 1})
                section.push_back({geoweave_test::RingNode(layout, 5, ring, k), 0.0});
        section.push_back({geoweave_test::RingNode(layout, 5, -1, 0), 0.0});
        gate.GatePoint = {0, 0, 0};
        gate.Axis = {0, 0, 1};
        gate.Radius = 5.0;
        gate.RingRadius = 5.0;
    }
    void TearDown() override {
        if (faces) g_hash_table_destroy(faces);
        RingMeshTest::TearDown();
    }
    void Patch(const Vec3f& centre, double discRadius) {
        const TopoDS_Edge circle =
            BRepBuilderAPI_MakeEdge(
                gp_Circ(gp_Ax2(gp_Pnt(centre.x, centre.y, centre.z), gp::DZ()), discRadius))
                .Edge();
        shape = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(circle).Wire(), true).Face();
        const double h = 0.1;
        square = fixtures::MakeSurface({centre + Vec3f(-h, -h, 0), centre + Vec3f(h, -h, 0),
                                        centre + Vec3f(h, h, 0), centre + Vec3f(-h, h, 0)},
                                       {{0, 1, 2}, {0, 2, 3}});
        faces = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (CTriangleData* f : square->m_FaceArray) g_hash_table_add(faces, f);
    }
    bool Fit() { return FitGateRings(shape, ringA, ringB, ringM, section, &gate, ringCut, faces); }

    geoweave_test::RingMeshLayout layout;
    SectionNodeList section;
    GateNode gate;
    int ringCut = 6;
    TopoDS_Shape shape;
    fixtures::SurfacePtr square;
    GHashTable* faces = nullptr;
    std::vector<Vec3f> ringA, ringB, ringM;
    const Vec3f centreE{0, 0, -4};
};

TEST_F(FitGateRingsTest, FirstCandidatePassing) {
    // Test lines 5/3 r = 8.33 from the axis through the gate point fall on a disc of 10.5
    // around the patch centroid 1.5 away.
    Patch({1.5, 0, 0}, 10.5);
    ASSERT_TRUE(Fit());
    EXPECT_EQ(gate.GatePoint, Vec3f(0, 0, 0));
    EXPECT_LT(gate.Axis.distance({0, 0, -1}), 1e-12);
    EXPECT_EQ(gate.Moved, 0);
    EXPECT_DOUBLE_EQ(gate.RingRadius, 5.0);
    ASSERT_EQ(ringM.size(), 6u);
    ASSERT_EQ(ringA.size(), 6u);
    ASSERT_EQ(ringB.size(), 6u);
    for (size_t j = 0; j < 6; ++j) {
        EXPECT_NEAR(ringM[j].distance(centreE), 5.0, 1e-9);
        EXPECT_NEAR(ringA[j].distance(centreE), 7.5, 1e-9);
        EXPECT_NEAR(ringB[j].distance(centreE), 2.5, 1e-9);
        EXPECT_NEAR(ringM[j].z, -4.0, 1e-12);
    }
    EXPECT_TRUE(LogLines("gate ring fitting") == 0);
}

TEST_F(FitGateRingsTest, RadiusShrinksUntilTheLinesMeetThePatch) {
    // Lines at 5/3 r: 10, 9, 8.1 miss a disc of 8.05 (the last by only 0.05), 7.29 meets it.
    gate.RingRadius = 6.0;
    Patch({0, 0, 0}, 8.05);
    ASSERT_TRUE(Fit());
    EXPECT_EQ(gate.Moved, 1);
    EXPECT_NEAR(gate.RingRadius, 6.0 * 0.9 * 0.9 * 0.9, 1e-12);
    EXPECT_NEAR(ringM[0].distance(centreE), gate.RingRadius, 1e-9);
}

TEST_F(FitGateRingsTest, NoCandidatePassingTakesTheLastAndTheRadiusLoopDecides) {
    // A disc of 0.3 at (1.5, 0, 0): no line meets it, at any candidate or radius down to the
    // limit. With r = 1 the last radius tried is 0.9^11, and 0.9^12 ends the fitting.
    gate.RingRadius = 1.0;
    Patch({1.5, 0, 0}, 0.3);
    EXPECT_FALSE(Fit());
    EXPECT_EQ(gate.Moved, 1);
    EXPECT_LT(gate.GatePoint.distance({1.5, 0, 0}), 1e-12);
    Vec3f towardsCentre = centreE - Vec3f(1.5, 0, 0);
    towardsCentre.normalize();
    EXPECT_LT(gate.Axis.distance(towardsCentre), 1e-12);
    EXPECT_NEAR(gate.RingRadius, std::pow(0.9, 12), 1e-12);
    EXPECT_NEAR(ringM[0].distance(centreE), std::pow(0.9, 11), 1e-9);
}

// Every key of a table in one bucket: the table then lists its keys in the order they were
// put in, as two address layouts of one run and the next can.
guint OneBucket(gconstpointer) { return 0; }

// The patch centroid decides where the gate goes when no earlier candidate passes; a face set
// listed in two orders must give the same gate to the last bit (the sum of many uneven faces
// changes in its last bits with the order it is taken in).
TEST_F(FitGateRingsTest, TheGateDoesNotDependOnTheFaceSetsOrder) {
    gate.RingRadius = 1.0;
    Patch({1.5, 0, 0}, 0.3);
    std::vector<Vec3f> points{{1.5, 0, 0}};
    std::vector<fixtures::FaceNodes> fan;
    const int n = 40;
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n, r = 0.1 + 0.037 * ((k * 7) % 11);
        points.push_back(Vec3f(1.5 + r * std::cos(a), r * std::sin(a), 0.0));
    }
    for (int k = 0; k < n; ++k) fan.push_back({0, 1 + k, 1 + (k + 1) % n});
    fixtures::SurfacePtr uneven = fixtures::MakeSurface(points, fan);
    const GateNode start = gate;
    Vec3f where[2], axis[2];
    for (int order = 0; order < 2; ++order) {
        g_hash_table_destroy(faces);
        faces = g_hash_table_new(OneBucket, g_direct_equal);
        for (int k = 0; k < n; ++k) {
            CTriangleData* f = uneven->m_FaceArray[size_t(order == 0 ? k : n - 1 - k)];
            g_hash_table_add(faces, f);
        }
        gate = start;
        EXPECT_FALSE(Fit());
        where[order] = gate.GatePoint;
        axis[order] = gate.Axis;
    }
    EXPECT_GT(where[0].distance(start.GatePoint), 1.0);  // the centroid's candidate was taken
    EXPECT_TRUE(where[0].x == where[1].x && where[0].y == where[1].y && where[0].z == where[1].z)
        << where[0].x - where[1].x << " " << where[0].y - where[1].y;
    EXPECT_TRUE(axis[0].x == axis[1].x && axis[0].y == axis[1].y && axis[0].z == axis[1].z);
}

TEST_F(FitGateRingsTest, DistanceThatCannotBeComputedEndsWithFalse) {
    Patch({0, 0, 0}, 9.0);
    BRep_Builder builder;
    TopoDS_Compound empty;
    builder.MakeCompound(empty);
    shape = empty;
    EXPECT_FALSE(Fit());
    EXPECT_DOUBLE_EQ(gate.RingRadius, 5.0);  // no radius was tried below the start
}

TEST_F(FitGateRingsTest, BadSectionsLeaveTheGateUntouched) {
    Patch({0, 0, 0}, 9.0);
    const struct {
        const char* name;
        void (*spoil)(SectionNodeList&, int&);
        const char* log;
    } cases[] = {
        {"20 entries", [](SectionNodeList& s, int&) { s.push_back(s.back()); },
         "not rings of equal node count"},
        {"ring cut 0", [](SectionNodeList&, int& k) { k = 0; }, "not rings of equal node count"},
        {"node outside the solid", [](SectionNodeList& s, int&) { s[3].first = 100000; },
         "a node the solid does not have"},
        {"ring node on the centre", [](SectionNodeList& s, int&) { s[2].first = s.back().first; },
         "a ring node lies on the section centre"},
    };
    const SectionNodeList good = section;
    for (const auto& c : cases) {
        section = good;
        ringCut = 6;
        c.spoil(section, ringCut);
        const GateNode before = gate;
        const int lines = LogLines(c.log);
        EXPECT_FALSE(Fit()) << c.name;
        EXPECT_EQ(gate.GatePoint, before.GatePoint) << c.name;
        EXPECT_EQ(gate.Axis, before.Axis) << c.name;
        EXPECT_EQ(gate.RingRadius, before.RingRadius) << c.name;
        EXPECT_EQ(gate.Moved, before.Moved) << c.name;
        EXPECT_EQ(LogLines(c.log), lines + 1) << c.name;
    }
    // A patch without area.
    section = good;
    ringCut = 6;
    for (CVertexData* v : square->m_VertexArray) v->m_Position = {0, 0, 0};
    EXPECT_FALSE(Fit());
    EXPECT_EQ(LogLines("the gate patch has no area"), 1);
}

TEST_F(FitGateRingsTest, RingsFitOnThePatchPlacedOnTheCavityPlate) {
    // The driver's chain: patch on the plate, its faces sewn, rings fitted, ring points moved
    // onto the patch along the new axis. They land on the plate's gate face.
    for (double theta : {0.0, 0.3}) {
        geoweave_test::PlateLayout plateLayout;
        plateLayout.theta = theta;
        plateLayout.divisions = 12;
        fixtures::SurfacePtr plate = geoweave_test::BuildCavityPlate(plateLayout);
        GateNode g = gate;
        g.Cavity = plate.get();
        CTriangleData* seed = nullptr;
        for (CTriangleData* f : plate->m_FaceArray) {
            CVertexData at(0, 0, 0);
            if (m_DataTriangleTool.PointtriangleDistance2(&at, f) < 1e-18) seed = f;
        }
        ASSERT_NE(seed, nullptr);
        TopoDS_Shape compound;
        GHashTable* patch = PlaceGatePatch(compound, &g, seed, nullptr, 2.0);
        ASSERT_NE(patch, nullptr);
        const TopoDS_Shape sewn = SortAndSewFaces(compound);
        ringCut = 6;
        EXPECT_TRUE(FitGateRings(sewn, ringA, ringB, ringM, section, &g, ringCut, patch)) << theta;
        std::vector<Vec3f> points = ringA;
        ProjectPointsAlongGateAxis(sewn, points, &g);
        const Vec3f n = geoweave_test::PlateNormal(plateLayout);
        for (size_t j = 0; j < points.size(); ++j) {
            EXPECT_NEAR(points[j].dot(n), 0.0, 1e-7) << theta << " point " << j;
            // Moved along the axis only.
            const Vec3f along = points[j] - ringA[j];
            EXPECT_LT(along.cross(g.Axis).length(), 1e-7) << theta << " point " << j;
        }
        g_hash_table_destroy(patch);
    }
}

}  // namespace
