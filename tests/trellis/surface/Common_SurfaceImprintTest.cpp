#include <gtest/gtest.h>
#include <omp.h>

#include <set>

#include "../repair/RepairFixtures.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SurfaceImprint.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// Unit cubes placed so that no face of one lies in the plane of a face of the other.
SurfacePtr Box(double x, double y, double z) { return Related(CubeAt(x, y, z)); }

std::set<CEdgeData*> EdgesOf(GHashTable* set) {
    std::set<CEdgeData*> edges;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        EXPECT_EQ(key, value);
        edges.insert(static_cast<CEdgeData*>(key));
    }
    return edges;
}

// True when the point lies on the boundary of the unit cube moved by o.
bool OnCubeAt(const Vec3f& p, const Vec3f& o) {
    const double c[3] = {p.x - o.x, p.y - o.y, p.z - o.z};
    bool onSide = false;
    for (double v : c) {
        if (v < -1e-9 || v > 1 + 1e-9) return false;
        onSide = onSide || std::abs(v) < 1e-9 || std::abs(v - 1) < 1e-9;
    }
    return onSide;
}

// The surface is a closed, consistently oriented unit-volume cube mesh at o whose nodes include
// some on the other cube's boundary that are not corners of its own.
void ExpectCutCube(CSurfaceData* s, const Vec3f& o, const Vec3f& other) {
    EXPECT_GT(s->m_FaceArray.size(), 12u);
    EXPECT_EQ(CheckRelations(s), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s));
    EXPECT_TRUE(IsConsistentlyOriented(s));
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s), 1.0, 1e-9);
    EXPECT_NEAR(CSurfaceImplement::CalSurfMeshArea(s), 6.0, 1e-9);
    int onCurve = 0;
    for (CVertexData* v : s->m_VertexArray) {
        EXPECT_TRUE(OnCubeAt(v->m_Position, o));
        onCurve += OnCubeAt(v->m_Position, other);
    }
    EXPECT_GE(onCurve, 6);  // the curve crosses six sides, one node per crossing at least
}

const Vec3f kA(0, 0, 0), kB(0.37, 0.29, 0.21);

}  // namespace

TEST(SurfaceImprint, TwoOverlappingBoxesAreImprintedOnEachOther) {
    SurfacePtr a = Box(kA.x, kA.y, kA.z), b = Box(kB.x, kB.y, kB.z);
    a->m_DomainCode = -3;
    a->m_Name = L"part";
    CSurfaceData* pa = a.get();
    CSurfaceData* pb = b.get();
    EXPECT_TRUE(BooleanCSurfaceData(pa, pb));
    EXPECT_EQ(pa, a.get());
    ExpectCutCube(a.get(), kA, kB);
    ExpectCutCube(b.get(), kB, kA);
    EXPECT_EQ(a->m_DomainCode, -3);
    EXPECT_EQ(a->m_Name, CString(L"part"));

    // The array form cuts each box by the other in the same way.
    SurfacePtr c = Box(kA.x, kA.y, kA.z), d = Box(kB.x, kB.y, kB.z);
    CArray<CSurfaceData*, CSurfaceData*> both;
    both.Add(c.get());
    both.Add(d.get());
    EXPECT_TRUE(BooleanCSurfaceData(both));
    ExpectCutCube(c.get(), kA, kB);
    ExpectCutCube(d.get(), kB, kA);
}

TEST(SurfaceImprint, InvalidOrApartSurfacesAreLeftAsTheyWere) {
    struct Case {
        const char* name;
        SurfacePtr (*second)();
        bool arrayResult;
    };
    const Case cases[] = {
        {"apart", [] { return Box(3, 0, 0); }, true},
        {"open", [] { return repairfix::GridWithout(2, {}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr a = Box(kA.x, kA.y, kA.z), b = c.second();
        const RelationSnapshot beforeA = Snapshot(a.get()), beforeB = Snapshot(b.get());
        CSurfaceData* pa = a.get();
        CSurfaceData* pb = b.get();
        EXPECT_FALSE(BooleanCSurfaceData(pa, pb));
        CArray<CSurfaceData*, CSurfaceData*> both;
        both.Add(a.get());
        both.Add(b.get());
        EXPECT_EQ(BooleanCSurfaceData(both), c.arrayResult);
        EXPECT_TRUE(Snapshot(a.get()) == beforeA);
        EXPECT_TRUE(Snapshot(b.get()) == beforeB);
    }
    CSurfaceData* none = nullptr;
    CSurfaceData* pa = nullptr;
    EXPECT_FALSE(BooleanCSurfaceData(pa, none));
    CArray<CSurfaceData*, CSurfaceData*> withNull;
    withNull.Add(nullptr);
    EXPECT_FALSE(BooleanCSurfaceData(withNull));
}

TEST(SurfaceImprint, CubeFeatureEdgesAreItsTwelveSharpEdges) {
    SurfacePtr cube = Box(0, 0, 0);
    GHashTable* sharp = GetSurfaceFeatureEdgePointer(cube.get(), 30.0);
    const std::set<CEdgeData*> edges = EdgesOf(sharp);
    g_hash_table_destroy(sharp);
    EXPECT_EQ(edges.size(), 12u);
    for (CEdgeData* e : edges)  // a cube edge joins nodes that differ in one coordinate
        EXPECT_DOUBLE_EQ(m_DataEdgeTool.EdgeLengthSquared(e), 1.0);
    GHashTable* all = GetSurfaceFeatureEdgePointer(cube.get(), 0.0);
    EXPECT_EQ(g_hash_table_size(all), 18u);
    g_hash_table_destroy(all);
    EXPECT_EQ(GetSurfaceFeatureEdgePointer(nullptr, 30.0), nullptr);

    // An open grid: border edges count only with a threshold of 0 or less.
    SurfacePtr grid = repairfix::GridWithout(2, {});
    GHashTable* flat = GetSurfaceFeatureEdgePointer(grid.get(), 1e-9);
    EXPECT_EQ(g_hash_table_size(flat), 0u);
    g_hash_table_destroy(flat);
}

TEST(SurfaceImprint, FeatureEdgesDoNotDependOnTheThreadCount) {
    SurfacePtr cube = repairfix::DividedCubeWithout(12, {});
    // Bend the mesh so that many edges sit near the threshold.
    for (CVertexData* v : cube->m_VertexArray)
        v->m_Position.z += 0.05 * std::sin(9.0 * v->m_Position.x) * std::cos(7.0 * v->m_Position.y);
    const int before = omp_get_max_threads();
    std::set<CEdgeData*> sets[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        omp_set_num_threads(threads[k]);
        GHashTable* t = GetSurfaceFeatureEdgePointer(cube.get(), 10.0);
        sets[k] = EdgesOf(t);
        g_hash_table_destroy(t);
    }
    omp_set_num_threads(before);
    EXPECT_GT(sets[0].size(), 12u * 12u);
    EXPECT_TRUE(sets[0] == sets[1]);
}

TEST(SurfaceImprint, AnEdgeTouchesATreeFaceWhenItCrossesOrLiesInItsPlane) {
    SurfacePtr cube = Box(0, 0, 0);
    GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(cube.get());
    struct Case {
        const char* name;
        Vec3f p, q;
        bool contact;
    };
    const Case cases[] = {
        {"crossing a side", {0.5, 0.5, 0.5}, {0.5, 0.5, 1.5}, true},
        {"lying in the bottom plane", {0.2, 0.3, 0}, {0.6, 0.4, 0}, true},
        {"inside, touching nothing", {0.3, 0.3, 0.3}, {0.6, 0.6, 0.6}, false},
        {"outside", {2, 2, 2}, {3, 3, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVertexData p(c.p), q(c.q);
        CEdgeData e(&p, &q);
        EXPECT_EQ(CheckIsContactCTriangleData(&e, tree), c.contact);
    }
    CVertexData p(0, 0, 0), q(1, 1, 1);
    CEdgeData e(&p, &q);
    EXPECT_FALSE(CheckIsContactCTriangleData(&e, nullptr));
    EXPECT_FALSE(CheckIsContactCTriangleData(nullptr, tree));
    CGtsDataTool::DestroyBBtree(tree);
}
