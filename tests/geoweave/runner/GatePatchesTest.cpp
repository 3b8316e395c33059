// Gate patches on the flat cavity plate of the ring-mesh fixture: what the flood fill accepts,
// what joins it as a hole, the forbidden faces, and the triangle tests it is built on.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Vertex.hxx>
#include <cmath>
#include <vector>

#include "RingMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateServices.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

using namespace runner_internal;

namespace {

int CountFaces(const TopoDS_Shape& s) {
    int n = 0;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) ++n;
    return n;
}

// Distance from `p` to a face.
double DistanceTo(const Vec3f& p, CTriangleData* face) {
    CVertexData at(p.x, p.y, p.z);
    return std::sqrt(m_DataTriangleTool.PointtriangleDistance2(&at, face));
}

// True when every node of the face lies in the plate's gate plane z = 0 (theta 0).
bool OnGateFace(const CTriangleData* f) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(f->m_Vertex[k]->m_Position.z) > 1e-12) return false;
    return true;
}

// The plate (theta 0, gate face z = 0, outward -z) and a gate at `point` on it, radius R,
// axis +z into the cavity.
class GatePatchTest : public geoweave_test::RingMeshTest {
protected:
    void SetUp() override {
        RingMeshTest::SetUp();
        Reset({0, 0, 0});
    }
    void Reset(const Vec3f& point) {
        plate = geoweave_test::BuildCavityPlate(geoweave_test::PlateLayout{});
        gate = GateNode{};
        gate.GatePoint = point;
        gate.Axis = {0, 0, 1};
        gate.Radius = 4.6;  // 2 R = 9.2 falls between the plate's grid lines (step 2.5)
        gate.RingRadius = gate.Radius;
        gate.Cavity = plate.get();
    }
    // The gate-face triangle nearest the gate point.
    CTriangleData* Seed() const {
        CTriangleData* best = nullptr;
        for (CTriangleData* f : plate->m_FaceArray)
            if (OnGateFace(f) &&
                (!best || DistanceTo(gate.GatePoint, f) < DistanceTo(gate.GatePoint, best)))
                best = f;
        return best;
    }
    // Places the patch; the set is freed with the test.
    GHashTable* Place(CTriangleData* seed, GHashTable* forbidden = nullptr, double factor = 2.0) {
        GHashTable* set = PlaceGatePatch(compound, &gate, seed, forbidden, factor);
        if (set) sets.push_back(set);
        return set;
    }
    void TearDown() override {
        for (GHashTable* s : sets) g_hash_table_destroy(s);
        RingMeshTest::TearDown();
    }

    fixtures::SurfacePtr plate;
    GateNode gate;
    TopoDS_Shape compound;
    std::vector<GHashTable*> sets;
};

TEST_F(GatePatchTest, AcceptsTheConnectedFacesNearTheAxisAndWritesTheNormal) {
    GHashTable* patch = Place(Seed());
    ASSERT_NE(patch, nullptr);
    EXPECT_NEAR(gate.FaceNormal.z, -1.0, 1e-12);
    int within = 0;
    for (CTriangleData* f : plate->m_FaceArray) {
        const bool in = g_hash_table_contains(patch, f);
        // On a flat wall crossed square by the axis: exactly the gate-face triangles within
        // 2 R of the gate point.
        const bool near = OnGateFace(f) && DistanceTo(gate.GatePoint, f) <= 2.0 * gate.Radius;
        EXPECT_EQ(in, near) << "face at distance " << DistanceTo(gate.GatePoint, f);
        EXPECT_EQ(f->m_AttachData == 1, in);
        within += near ? 1 : 0;
    }
    EXPECT_GT(within, 20);
    EXPECT_EQ(CountFaces(compound), within);
    EXPECT_TRUE(host.view.Messages().empty());
}

TEST_F(GatePatchTest, FacesBeyondASharpEdgeStayOut) {
    // Near the rim the patch's reach covers side faces turned 90 degrees: none is accepted.
    Reset({27.5, 0, 0});
    GHashTable* patch = Place(Seed());
    ASSERT_NE(patch, nullptr);
    int sideFacesInReach = 0;
    for (CTriangleData* f : plate->m_FaceArray) {
        if (g_hash_table_contains(patch, f)) {
            EXPECT_TRUE(OnGateFace(f));
        }
        if (!OnGateFace(f) && DistanceTo(gate.GatePoint, f) <= 2.0 * gate.Radius)
            ++sideFacesInReach;
    }
    EXPECT_GT(sideFacesInReach, 0);
    EXPECT_GT(g_hash_table_size(patch), 0u);
}

TEST_F(GatePatchTest, EnclosedRejectedFaceAndDegenerateTriangleJoinAsHoles) {
    // Turn one triangle next to the seed over: its normal is 180 degrees off, so the fill
    // rejects it, but the patch encloses it.
    CTriangleData* seed = Seed();
    CTriangleData* turned = nullptr;
    for (CTriangleData* f : plate->m_FaceArray)
        if (f != seed && OnGateFace(f) && DistanceTo(gate.GatePoint, f) > 2.0 &&
            DistanceTo(gate.GatePoint, f) < 3.0)
            turned = f;
    ASSERT_NE(turned, nullptr);
    std::swap(turned->m_Vertex[1], turned->m_Vertex[2]);
    // A loose degenerate triangle near the gate: a part of one face.
    auto* a = new CVertexData(0.5, 0.5, 0.0);
    auto* b = new CVertexData(1.0, 0.5, 0.0);
    auto* c = new CVertexData(1.0 + 1e-7, 0.5, 0.0);
    plate->m_VertexArray.insert(plate->m_VertexArray.end(), {a, b, c});
    const int last = static_cast<int>(plate->m_VertexArray.size()) - 1;
    CTriangleData* degenerate = fixtures::AddFace(plate.get(), {last - 2, last - 1, last});
    m_DataSurfaceTool.BuildRelationship(true, plate.get(), false);

    GHashTable* patch = Place(seed);
    ASSERT_NE(patch, nullptr);
    EXPECT_TRUE(g_hash_table_contains(patch, turned));
    EXPECT_GE(turned->m_AttachData, 2);  // it came in as a hole, not through the fill
    EXPECT_TRUE(g_hash_table_contains(patch, degenerate));
    EXPECT_EQ(CountFaces(compound), static_cast<int>(g_hash_table_size(patch)) - 1);
    EXPECT_TRUE(host.view.Messages().empty());
}

TEST_F(GatePatchTest, SeedFailingTheTestsGivesAnEmptyPatch) {
    CTriangleData* far = nullptr;
    for (CTriangleData* f : plate->m_FaceArray)
        if (OnGateFace(f) && DistanceTo(gate.GatePoint, f) > 35.0) far = f;
    ASSERT_NE(far, nullptr);
    GHashTable* patch = Place(far);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(g_hash_table_size(patch), 0u);
    EXPECT_FALSE(compound.IsNull());
    EXPECT_EQ(CountFaces(compound), 0);
    for (const CTriangleData* f : plate->m_FaceArray) EXPECT_EQ(f->m_AttachData, 2);
}

TEST_F(GatePatchTest, PatchReachingAForbiddenFaceIsRefusedWithOneLogLine) {
    CTriangleData* seed = Seed();
    CTriangleData* taken = nullptr;
    for (CTriangleData* f : plate->m_FaceArray)
        if (OnGateFace(f) && DistanceTo(gate.GatePoint, f) > 5.0 &&
            DistanceTo(gate.GatePoint, f) < 6.0)
            taken = f;
    ASSERT_NE(taken, nullptr);
    GHashTable* forbidden = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(forbidden, taken);
    const TopoDS_Shape before = BRepBuilderAPI_MakeVertex(gp::Origin()).Vertex();
    compound = before;
    EXPECT_EQ(Place(seed, forbidden), nullptr);
    EXPECT_TRUE(compound.IsSame(before));
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
    EXPECT_EQ(host.view.Messages().size(), 1u);  // no message box
    EXPECT_EQ(LogLines("node gate is too close ~!!"), 1);

    // A forbidden face out of reach changes nothing.
    g_hash_table_remove_all(forbidden);
    for (CTriangleData* f : plate->m_FaceArray)
        if (!OnGateFace(f)) g_hash_table_add(forbidden, f);
    EXPECT_NE(Place(seed, forbidden), nullptr);
    g_hash_table_destroy(forbidden);
}

// An open roof: the gate face z = 0 (outward -z) over x, y in [-10, 10], then a wing rising
// from the line x = 10 with its normal turned by `degrees` about y; squares of 2.5, two
// triangles each, relations built. The faces outside the patch are one component larger than
// the patch, so none joins it as a hole.
fixtures::SurfacePtr Roof(double degrees) {
    const double a = degrees * M_PI / 180.0, step = 2.5;
    constexpr int kFlat = 8, kWing = 8, kAcross = 8;
    std::vector<Vec3f> p;
    for (int u = 0; u <= kFlat + kWing; ++u)
        for (int v = 0; v <= kAcross; ++v) {
            const double y = -10.0 + step * v;
            if (u <= kFlat) {
                p.emplace_back(-10.0 + step * u, y, 0.0);
            } else {
                const double t = step * (u - kFlat);
                p.emplace_back(10.0 + t * std::cos(a), y, t * std::sin(a));
            }
        }
    std::vector<fixtures::FaceNodes> f;
    auto at = [&](int u, int v) { return u * (kAcross + 1) + v; };
    for (int u = 0; u < kFlat + kWing; ++u)
        for (int v = 0; v < kAcross; ++v) {
            f.push_back({at(u, v), at(u + 1, v + 1), at(u + 1, v)});
            f.push_back({at(u, v), at(u, v + 1), at(u + 1, v + 1)});
        }
    fixtures::SurfacePtr roof = fixtures::MakeSurface(p, f);
    CSurfaceImplement().BuildRelationship(true, roof.get(), false);
    return roof;
}

TEST_F(GatePatchTest, WingFacesAreTakenOnlyWhenTurnedLessThanSixtyDegrees) {
    // A gate of radius 2.3, 2 from the fold: wing faces lie within its reach; at exactly 60
    // degrees they do not face the gate.
    for (const double degrees : {59.0, 60.0}) {
        SCOPED_TRACE(degrees);
        Reset({8, 0, 0});
        gate.Radius = gate.RingRadius = 2.3;
        plate = Roof(degrees);
        gate.Cavity = plate.get();
        GHashTable* patch = Place(Seed());
        ASSERT_NE(patch, nullptr);
        int wing = 0;
        for (CTriangleData* f : plate->m_FaceArray)
            wing += g_hash_table_contains(patch, f) && !OnGateFace(f);
        if (degrees < 60.0) {
            EXPECT_GT(wing, 0);
        } else {
            EXPECT_EQ(wing, 0);
        }
    }
}

TEST(TriangleNearAxis, MeasuresTheFaceTheEdgeOrTheVertexLeft) {
    // The axis is the z axis; each shape's nearest point is 3 from it, its first node further
    // unless it is that point.
    const struct {
        const char* name;
        std::vector<Vec3f> nodes;
    } cases[] = {
        {"triangle", {{5, 0, 0}, {3, -1, 0}, {3, 1, 0}}},
        {"nodes 0 and 1 coincide: edge 2-0", {{6, 0, 0}, {6, 0, 1e-6}, {3, 0, 0}}},
        {"nodes 1 and 2 coincide: edge 0-1", {{3, 0, 0}, {6, 0, 0}, {6, 0, 1e-6}}},
        {"nodes 2 and 0 coincide: edge 1-2", {{6, 0, 0}, {3, 0, 0}, {6, 1e-6, 0}}},
        {"all three coincide: the vertex", {{3, 0, 0}, {3, 0, 0}, {3, 1e-6, 0}}},
    };
    for (const auto& c : cases) {
        auto s = fixtures::MakeSurface(c.nodes, {{0, 1, 2}});
        for (const auto& [radius, near] : {std::pair{3.2, true}, std::pair{2.8, false}})
            EXPECT_EQ(TriangleNearAxis({0, 0, 0}, {0, 0, 1}, s->m_FaceArray[0], &radius), near)
                << c.name << " at " << radius;
    }
}

TEST(MakeFaceFromTriangle, PlanarFaceOrNothingForCoincidingNodes) {
    auto s = fixtures::MakeSurface({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 1e-6, 0}},
                                   {{0, 1, 2}, {1, 3, 2}});
    TopoDS_Shape face;
    ASSERT_TRUE(MakeFaceFromTriangle(s->m_FaceArray[0], face));
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    EXPECT_NEAR(props.Mass(), 6.0, 1e-9);
    const TopoDS_Shape before = face;
    EXPECT_FALSE(MakeFaceFromTriangle(s->m_FaceArray[1], face));
    EXPECT_TRUE(face.IsSame(before));
}

}  // namespace
