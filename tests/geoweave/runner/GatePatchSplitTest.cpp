// The gate patch split: the centroid distance test, and the split of a flat patch on the cavity
// plate into the opening and the inner disc with the gate faces grown around it.
#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>
#include <vector>

#include "../../common/SurfaceFixtures.h"
#include "RingMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateOverlapSteps.h"

using namespace runner_internal;

namespace {

std::vector<Vec3f> Circle(int n, double r) {
    std::vector<Vec3f> p;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        p.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return p;
}

// The number of closed free-boundary wires of the shape.
int FreeLoops(const TopoDS_Shape& shape) {
    ShapeAnalysis_FreeBounds bounds(shape, 1e-3);
    int n = 0;
    for (TopExp_Explorer w(bounds.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next()) ++n;
    return n;
}

Vec3f Centroid(const CTriangleData* f) {
    return (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position +
            f->m_Vertex[2]->m_Position) /
           3.0;
}

// A face of the plate's gate side (outward normal -z).
bool OnGateSide(const CTriangleData* f) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(f->m_Vertex[k]->m_Position.z) > 1e-12) return false;
    return true;
}

// The gate over the plate's gate side: a runner of radius 5 along z through the origin.
GateNode PlateGate(CSurfaceData* plate) {
    GateNode gate;
    gate.Axis = Vec3f(0, 0, 1);
    gate.FaceNormal = Vec3f(0, 0, -1);
    gate.Radius = gate.RingRadius = 5.0;
    gate.Cavity = plate;
    return gate;
}

// Every key of a table in one bucket: the table then lists its keys in the order they were
// put in, as two address layouts of one run and the next can.
guint OneBucket(gconstpointer) { return 0; }

// The corners of the shape's faces in the explorer's order.
std::vector<gp_Pnt> Corners(const TopoDS_Shape& shape) {
    std::vector<gp_Pnt> corners;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer v(f.Current(), TopAbs_VERTEX); v.More(); v.Next())
            corners.push_back(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())));
    return corners;
}

}  // namespace

TEST(TriangleCentroidNearAxis, LimitIsInclusiveAndTheDirectionNeedNotBeUnit) {
    fixtures::SurfacePtr s = fixtures::MakeSurface({{3, 0, 0}, {4, 1, 0}, {5, -1, 0}}, {{0, 1, 2}});
    CTriangleData* face = s->m_FaceArray.front();  // centroid (4, 0, 0)
    const struct {
        Vec3f direction;
        double limit;
        bool near;
    } cases[] = {
        {{0, 0, 2}, 4.0, true}, {{0, 0, 2}, 3.999, false}, {{0, 0, 0}, 100.0, false},
        {{1, 0, 0}, 0.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TriangleCentroidNearAxis(Vec3f(), c.direction, face, &c.limit), c.near)
            << c.direction.x << " " << c.direction.z << " " << c.limit;
}

TEST(GatePieceSewingTolerance, ATenthOfTheRingRadiusUpToATenth) {
    EXPECT_DOUBLE_EQ(GatePieceSewingTolerance(2.0), 0.1);
    EXPECT_DOUBLE_EQ(GatePieceSewingTolerance(0.5), 0.05);
}

TEST(SplitGatePatchByRunnerLofts, FlatPatchGivesAnOpeningAndAnInnerDisc) {
    // The plate's gate side in z = 0 (squares of 2.5); the patch is its faces within 10 of the
    // gate, the runner of radius 5 along z, ring A at 6, ring B at 4. The gate-side faces with
    // centroid x between 12.5 and 15 are excluded: the growth never takes them nor passes them.
    geoweave_test::PlateLayout plateLayout;
    fixtures::SurfacePtr plate = geoweave_test::BuildCavityPlate(plateLayout);
    GHashTable* gateFaces = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* excluded = g_hash_table_new(g_direct_hash, g_direct_equal);
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (CTriangleData* f : plate->m_FaceArray) {
        if (!OnGateSide(f)) continue;
        const Vec3f g = Centroid(f);
        if (std::fabs(g.x) < 10.0 && std::fabs(g.y) < 10.0) {
            g_hash_table_insert(gateFaces, f, f);
            TopoDS_Shape face;
            ASSERT_TRUE(MakeFaceFromTriangle(f, face));
            builder.Add(faces, face);
        }
        if (g.x > 12.5 && g.x < 15.0) g_hash_table_insert(excluded, f, f);
    }
    const guint patchFaces = g_hash_table_size(gateFaces);
    const TopoDS_Shape patch = SortAndSewFaces(faces);

    GateNode gate = PlateGate(plate.get());
    int count = 12;
    TopoDS_Shape outer, inner;
    ASSERT_TRUE(SplitGatePatchByRunnerLofts(&count, &gate, patch, outer, inner, Circle(12, 4.0),
                                            Circle(12, 6.0), gateFaces, excluded));
    EXPECT_EQ(FreeLoops(outer), 2);
    EXPECT_EQ(FreeLoops(inner), 1);
    Bnd_Box box;
    BRepBndLib::Add(inner, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_LE(std::max({-x0, -y0, x1, y1}), 4.0 + 1e-3);

    // Growth: more gate-side faces, none excluded, none beyond the excluded band, none of the
    // back or the rim; the attach words mark the gate faces.
    EXPECT_GT(g_hash_table_size(gateFaces), patchFaces);
    bool beyondLeft = false;
    for (CTriangleData* f : plate->m_FaceArray) {
        const bool taken = g_hash_table_contains(gateFaces, f);
        EXPECT_EQ(f->m_AttachData, taken ? 1 : -1);
        if (!taken) continue;
        const Vec3f g = Centroid(f);
        EXPECT_TRUE(OnGateSide(f));
        EXPECT_FALSE(g_hash_table_contains(excluded, f));
        EXPECT_LT(g.x, 12.5);
        beyondLeft = beyondLeft || g.x < -17.5;  // beyond 3 R of the axis, centroid within 4 R
    }
    EXPECT_TRUE(beyondLeft) << "the centroid test takes faces more than 3 R from the axis";
    g_hash_table_destroy(gateFaces);
    g_hash_table_destroy(excluded);
}

TEST(SplitGatePatchByRunnerLofts, AFailedCutChangesNoGateFace) {
    geoweave_test::PlateLayout plateLayout;
    fixtures::SurfacePtr plate = geoweave_test::BuildCavityPlate(plateLayout);
    for (CTriangleData* f : plate->m_FaceArray) f->m_AttachData = 5;
    GHashTable* gateFaces = g_hash_table_new(g_direct_hash, g_direct_equal);
    CTriangleData* seed = plate->m_FaceArray.front();
    g_hash_table_insert(gateFaces, seed, seed);
    TopoDS_Shape patch;
    ASSERT_TRUE(MakeFaceFromTriangle(seed, patch));
    GateNode gate;
    gate.GatePoint = Vec3f(200, 200, 0);  // the tubes stand far from the patch
    gate.Axis = Vec3f(0, 0, 1);
    gate.FaceNormal = Vec3f(0, 0, -1);
    gate.Radius = gate.RingRadius = 5.0;
    gate.Cavity = plate.get();
    std::vector<Vec3f> ringA = Circle(12, 6.0), ringB = Circle(12, 4.0);
    for (Vec3f& p : ringA) p = p + gate.GatePoint;
    for (Vec3f& p : ringB) p = p + gate.GatePoint;
    int count = 12;
    TopoDS_Shape outer, inner;
    EXPECT_FALSE(SplitGatePatchByRunnerLofts(&count, &gate, patch, outer, inner, ringB, ringA,
                                             gateFaces, nullptr));
    EXPECT_EQ(g_hash_table_size(gateFaces), 1u);
    for (CTriangleData* f : plate->m_FaceArray) EXPECT_EQ(f->m_AttachData, 5);
    EXPECT_TRUE(inner.IsNull());
    g_hash_table_destroy(gateFaces);
}

// The opening grows over the cavity from the gate faces; its faces, and so the sewn opening,
// come in the same order whatever order the gate-face set lists them in.
TEST(SplitGatePatchByRunnerLofts, TheOpeningDoesNotDependOnTheGateFaceSetsOrder) {
    std::vector<gp_Pnt> corners[2];
    for (int order = 0; order < 2; ++order) {
        geoweave_test::PlateLayout plateLayout;
        fixtures::SurfacePtr plate = geoweave_test::BuildCavityPlate(plateLayout);
        std::vector<CTriangleData*> patchFaces;
        BRep_Builder builder;
        TopoDS_Compound faces;
        builder.MakeCompound(faces);
        for (CTriangleData* f : plate->m_FaceArray) {
            const Vec3f g = Centroid(f);
            if (!OnGateSide(f) || std::fabs(g.x) >= 10.0 || std::fabs(g.y) >= 10.0) continue;
            patchFaces.push_back(f);
            TopoDS_Shape face;
            ASSERT_TRUE(MakeFaceFromTriangle(f, face));
            builder.Add(faces, face);
        }
        if (order == 1) std::reverse(patchFaces.begin(), patchFaces.end());
        GHashTable* gateFaces = g_hash_table_new(OneBucket, g_direct_equal);
        for (CTriangleData* f : patchFaces) g_hash_table_add(gateFaces, f);
        GateNode gate = PlateGate(plate.get());
        int count = 12;
        TopoDS_Shape outer, inner;
        ASSERT_TRUE(SplitGatePatchByRunnerLofts(&count, &gate, SortAndSewFaces(faces), outer,
                                                inner, Circle(12, 4.0), Circle(12, 6.0),
                                                gateFaces, nullptr));
        corners[order] = Corners(outer);
        g_hash_table_destroy(gateFaces);
    }
    ASSERT_EQ(corners[0].size(), corners[1].size());
    size_t differ = 0;
    for (size_t i = 0; i < corners[0].size(); ++i)
        differ += corners[0][i].IsEqual(corners[1][i], 0.0) ? 0 : 1;
    EXPECT_EQ(differ, 0u) << "of " << corners[0].size() << " corners";
}
