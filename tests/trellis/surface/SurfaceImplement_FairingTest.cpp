#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "../repair/RepairFixtures.h"
#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;
using repairfix::DividedCubeWithout;
using repairfix::GridWithout;

namespace {

// A 6 x 6 grid in z = 0 whose interior nodes are pushed off their places in x and y.
SurfacePtr JitteredGrid() {
    SurfacePtr s = GridWithout(6, {});
    for (CVertexData* v : s->m_VertexArray) {
        Vec3f& p = v->m_Position;
        if (p.x == 0 || p.y == 0 || p.x == 6 || p.y == 6) continue;
        p.x += 0.3 * std::sin(7.0 * p.x + 3.0 * p.y);
        p.y += 0.3 * std::cos(5.0 * p.x - 2.0 * p.y);
    }
    return s;
}

double WorstAspect(CSurfaceData* s) {
    double worst = 0;
    for (CTriangleData* f : s->m_FaceArray)
        worst = std::max(worst, m_DataTriangleTool.AspectRatio(f));
    return worst;
}

std::set<CVertexData*> Keys(GHashTable* set) {
    std::set<CVertexData*> keys;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        EXPECT_EQ(key, value);
        keys.insert(static_cast<CVertexData*>(key));
    }
    return keys;
}

bool OnCubeEdge(const Vec3f& p) {
    int extreme = 0;
    for (double c : {p.x, p.y, p.z}) extreme += (c == 0 || c == 1);
    return extreme >= 2;
}

}  // namespace

TEST(Fairing, AFlatPatchWithAFixedBorderStaysPlanarAndEvensOut) {
    HostViewScope host;
    SurfacePtr s = JitteredGrid();
    std::map<CVertexData*, Vec3f> border;
    for (CVertexData* v : s->m_VertexArray) {
        const Vec3f& p = v->m_Position;
        if (p.x == 0 || p.y == 0 || p.x == 6 || p.y == 6) border[v] = p;
    }
    const double before = WorstAspect(s.get());
    CArray<CVertexData*, CVertexData*> keep;
    m_DataSurfaceTool.FairMeshSmooth_Control_ForRemesh(s.get(), 30.0, keep, 50);
    for (CVertexData* v : s->m_VertexArray) {
        EXPECT_EQ(v->m_Position.z, 0.0);
        if (border.count(v)) {
            EXPECT_TRUE(v->m_Position == border[v]);
        }
    }
    EXPECT_LT(WorstAspect(s.get()), before);
    for (CTriangleData* f : s->m_FaceArray) {
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        EXPECT_GT(f->m_Normal.z, 0.99);
    }
}

TEST(Fairing, BothPassFormsAgreeAndFixedNodesStay) {
    SurfacePtr a = JitteredGrid(), b = JitteredGrid();
    GHashTable* fixedA = m_DataSurfaceTool.MarkFearturNode(a.get(), 30.0);
    GHashTable* fixedB = m_DataSurfaceTool.MarkFearturNode(b.get(), 30.0);
    CVertexData* pinned = a->m_VertexArray[20];
    const Vec3f pinnedAt = pinned->m_Position;
    g_hash_table_add(fixedA, pinned);
    g_hash_table_add(fixedB, b->m_VertexArray[20]);
    GHashTable* nodeFaces = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CVertexData* v : b->m_VertexArray)
        g_hash_table_insert(nodeFaces, v, m_DataVertexTool.FindVertexNeighborFace(v));

    EXPECT_EQ(m_DataSurfaceTool.FairMeshSmooth(a.get(), 0.0, fixedA), a.get());
    EXPECT_EQ(m_DataSurfaceTool.FairMeshSmooth(b.get(), 0.0, fixedB, nodeFaces), b.get());
    int moved = 0;
    for (size_t i = 0; i < a->m_VertexArray.size(); ++i) {
        EXPECT_TRUE(a->m_VertexArray[i]->m_Position == b->m_VertexArray[i]->m_Position);
        moved += !(a->m_VertexArray[i]->m_Position == JitteredGrid()->m_VertexArray[i]->m_Position);
    }
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(pinned->m_Position == pinnedAt);

    for (CVertexData* v : b->m_VertexArray)
        g_slist_free(static_cast<GSList*>(g_hash_table_lookup(nodeFaces, v)));
    g_hash_table_destroy(nodeFaces);
    g_hash_table_destroy(fixedA);
    g_hash_table_destroy(fixedB);
}

TEST(Fairing, ANodeWhoseFacesHaveNoAreaKeepsItsPosition) {
    // Node 1 lies on a line with its neighbours, so both of its faces are degenerate.
    SurfacePtr s =
        Related(MakeSurface({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 2}, {1, 3, 2}}));
    m_DataSurfaceTool.FairMeshSmooth(s.get(), 0.0, nullptr);
    const Vec3f expected[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s->m_VertexArray[i]->m_Position == expected[i]) << i;
}

TEST(Fairing, ANodeWithoutAreaStaysAndItsNeighbourStillMoves) {
    // A flat fan around node 4 with its square fixed, and node 5 halfway between nodes 4 and 0
    // (exactly: the coordinates are binary fractions) on a face of no area, its only face:
    // node 5 has no centroid. Node 4's other faces have
    // area, so node 4 moves; it must not take up an undefined position of node 5.
    SurfacePtr s = Related(MakeSurface(
        {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0.25, 0.5, 0}, {-0.375, -0.25, 0}},
        {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {4, 5, 0}}));
    GHashTable* fixed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int i = 0; i < 4; ++i) g_hash_table_add(fixed, s->m_VertexArray[i]);
    const Vec3f centre = s->m_VertexArray[4]->m_Position, lone = s->m_VertexArray[5]->m_Position;
    m_DataSurfaceTool.FairMeshSmooth(s.get(), 0.0, fixed);
    g_hash_table_destroy(fixed);
    const Vec3f moved = s->m_VertexArray[4]->m_Position;
    EXPECT_TRUE(std::isfinite(moved.x) && std::isfinite(moved.y));
    EXPECT_EQ(moved.z, 0.0);
    EXPECT_GT(moved.distance(centre), 0.01);
    EXPECT_TRUE(s->m_VertexArray[5]->m_Position == lone);
}

TEST(Fairing, OnACurvedPatchTheMoveStaysInTheMeanTangentPlane) {
    // A low pyramid: six fixed nodes on the unit circle and a free apex off the axis.
    std::vector<Vec3f> points;
    std::vector<FaceNodes> faces;
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3.0;
        points.emplace_back(std::cos(a), std::sin(a), 0);
        faces.push_back({k, (k + 1) % 6, 6});
    }
    points.emplace_back(0.2, 0.1, 0.5);
    SurfacePtr s = Related(MakeSurface(points, faces));
    CVertexData* apex = s->m_VertexArray[6];
    Vec3f normal(0, 0, 0);
    for (CTriangleData* f : s->m_FaceArray) {
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        normal += f->m_Normal;
    }
    normal.normalize();
    GHashTable* fixed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int k = 0; k < 6; ++k) g_hash_table_add(fixed, s->m_VertexArray[k]);
    const Vec3f before = apex->m_Position;
    m_DataSurfaceTool.FairMeshSmooth(s.get(), 0.0, fixed);
    g_hash_table_destroy(fixed);
    const Vec3f move = apex->m_Position - before;
    EXPECT_GT(move.length(), 0.01);
    EXPECT_NEAR(move.dot(normal), 0.0, 1e-12);
}

TEST(Fairing, FeatureNodesAreCornersRidgesAndBorders) {
    SurfacePtr cube = DividedCubeWithout(3, {});
    GHashTable* features = m_DataSurfaceTool.MarkFearturNode(cube.get(), 30.0);
    const std::set<CVertexData*> keys = Keys(features);
    g_hash_table_destroy(features);
    size_t onEdges = 0;
    for (CVertexData* v : cube->m_VertexArray) {
        const bool edge = OnCubeEdge(v->m_Position);
        onEdges += edge;
        EXPECT_EQ(keys.count(v) == 1, edge);
    }
    EXPECT_EQ(onEdges, 8u + 12u * 2u);

    // An open grid: its border whatever the angle, nothing else.
    SurfacePtr grid = GridWithout(3, {});
    features = m_DataSurfaceTool.MarkFearturNode(grid.get(), 180.0);
    EXPECT_EQ(Keys(features).size(), 12u);
    g_hash_table_destroy(features);
    EXPECT_EQ(m_DataSurfaceTool.MarkFearturNode(nullptr, 30.0), nullptr);
}

TEST(Fairing, IteratedFairingProgressHasARangeOfAtLeastOne) {
    HostViewScope host;
    host.view.SetString(704, L"Fairing");
    host.view.SetString(348, L"V");
    host.view.SetString(819, L"S");
    struct Case {
        int limit;
        bool vantor;
        int range;
        const wchar_t* title;
    };
    const bool edition = m_IsVantorVersion;
    for (const Case& c : {Case{1, false, 1, L"Fairing S"}, Case{-3, true, 1, L"Fairing V"},
                          Case{20, false, 16, L"Fairing S"}}) {
        SCOPED_TRACE(c.limit);
        m_IsVantorVersion = c.vantor;
        host.view.Clear();
        SurfacePtr s = JitteredGrid();
        CArray<CVertexData*, CVertexData*> keep;
        m_DataSurfaceTool.FairMeshSmooth_Control_ForRemesh(s.get(), 30.0, keep, c.limit);
        const auto& m = host.view.Messages();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.front().message, hostview::MSG_PROGRESS_START);
        EXPECT_EQ(m.front().range, c.range);
        EXPECT_EQ(m.front().text, CString(c.title));
        EXPECT_EQ(m.back().message, hostview::MSG_PROGRESS_END);
        // A limit of one or less runs exactly one pass: the set-up step and one pass step.
        if (c.limit <= 1) {
            EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 2);
        }
    }
    m_IsVantorVersion = edition;
}
