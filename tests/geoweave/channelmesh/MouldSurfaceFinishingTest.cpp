// Finishing a mould surface: the remeshes keep what they must, box edges come back straight,
// other feature lines stay, and heater contacts match node for node.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../common/HostViewScope.h"
#include "MouldSurfaceFixture.h"
#include "channelmesh/internal/MouldSurface.h"
#include "mfc/Array.h"
#include "trellis/ToolObjects.h"

namespace {

using mouldfixture::BoxMould;
using mouldfixture::ClosedManifold;
using mouldfixture::Positions;

const Vec3f kLo(50, -30, -30), kHi(150, 30, 30);

bool OnBoxEdge(const Vec3f& p) {
    int onSides = 0;
    for (int a = 0; a < 3; ++a) onSides += (p[a] == kLo[a] || p[a] == kHi[a]) ? 1 : 0;
    return onSides >= 2;
}

// Nodes of box edges pushed off their lines (well within a degree) come back onto them
// exactly; a face node is no feature node and keeps its offset.
TEST(MouldSurfaceFinishing, StraighteningRestoresTheBoxEdges) {
    auto mould = BoxMould(kLo, kHi, 6);
    std::vector<std::pair<CVertexData*, Vec3f>> moved;
    int k = 0;
    for (CVertexData* v : mould->m_VertexArray) {
        const Vec3f p = v->m_Position;
        const bool corner = (p.x == kLo.x || p.x == kHi.x) && (p.y == kLo.y || p.y == kHi.y) &&
                            (p.z == kLo.z || p.z == kHi.z);
        if (corner || !OnBoxEdge(p)) continue;
        moved.emplace_back(v, p);
        const double d = (++k % 2 ? 0.03 : -0.02);
        v->m_Position = p + Vec3f(d, -d, d);
    }
    ASSERT_EQ(moved.size(), 12u * 5u);
    CVertexData* inFace = nullptr;
    for (CVertexData* v : mould->m_VertexArray)
        if (v->m_Position.x == kLo.x && !OnBoxEdge(v->m_Position)) inFace = v;
    ASSERT_NE(inFace, nullptr);
    inFace->m_Position.x += 0.01;
    const Vec3f faceNode = inFace->m_Position;

    EXPECT_EQ(channelmesh_internal::StraightenMouldFeatureLines(mould.get()), 0);
    // Across its edge a node is back on the box; along it, it stays where it was moved.
    for (const auto& [v, p] : moved)
        for (int a = 0; a < 3; ++a)
            if (p[a] == kLo[a] || p[a] == kHi[a])
                EXPECT_NEAR(v->m_Position[a], p[a], 1e-9);
            else
                EXPECT_NE(v->m_Position[a], p[a]);
    EXPECT_EQ(inFace->m_Position.x, faceNode.x);
}

// A block whose edges are not along the axes keeps every node, and says so.
TEST(MouldSurfaceFinishing, FeatureLinesOffTheAxesAreLeft) {
    HostViewScope host;
    auto mould = BoxMould(kLo, kHi, 4);
    const double t = 10.0 * M_PI / 180.0;
    for (CVertexData* v : mould->m_VertexArray) {
        const Vec3f p = v->m_Position;
        v->m_Position = Vec3f(p.x * std::cos(t) - p.y * std::sin(t),
                              p.x * std::sin(t) + p.y * std::cos(t), p.z);
    }
    const auto before = Positions(mould.get());
    EXPECT_GT(channelmesh_internal::StraightenMouldFeatureLines(mould.get()), 0);
    EXPECT_EQ(Positions(mould.get()), before);
    int logged = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        logged += m.text.ToUtf8().find("not straightened") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1);
}

// The whole remesh keeps a closed block closed; the local one on a closed block has every edge
// required and gives the same nodes back.
TEST(MouldSurfaceFinishing, RemeshesKeepTheBlockClosed) {
    auto whole = BoxMould(kLo, kHi, 6);
    ASSERT_TRUE(channelmesh_internal::RemeshMouldSurface(whole.get(), false));
    EXPECT_EQ(ClosedManifold(whole.get()), "");

    auto local = BoxMould(kLo, kHi, 6);
    const auto before = Positions(local.get());
    ASSERT_TRUE(channelmesh_internal::RemeshMouldNearBorders(local.get(), nullptr, false));
    EXPECT_EQ(ClosedManifold(local.get()), "");
    EXPECT_EQ(Positions(local.get()), before);
}

// A heater cube standing on a mould cube: the five edges of the shared square are its contact
// edges, and they match five edges of the mould; no heater, or a heater node matched twice,
// gives none.
TEST(MouldSurfaceFinishing, HeaterContactsMatchNodeForNode) {
    struct Case {
        const char* name;
        int heaterCode;
        bool strayNode;
        size_t contacts;
    };
    const std::vector<Case> cases = {
        {"heater on the mould", 201, false, 5},
        {"a mould block is no heater", 2, false, 0},
        {"a heater node within reach of two", 201, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto heater = fixtures::Cube();
        auto mould = fixtures::CubeAt(0, 0, -1);
        heater->m_DomainCode = c.heaterCode;
        mould->m_DomainCode = 0;
        if (c.strayNode) heater->m_VertexArray.push_back(new CVertexData(0.0, 0.0, 0.02));
        m_DataSurfaceTool.BuildRelationship(false, heater.get(), false);
        m_DataSurfaceTool.BuildRelationship(false, mould.get(), false);
        CArray<CSurfaceData*, CSurfaceData*> surfaces;
        surfaces.Add(mould.get());
        surfaces.Add(heater.get());
        GHashTable* contacts =
            channelmesh_internal::CollectHeaterContactEdges(mould.get(), surfaces);
        EXPECT_EQ(contacts ? g_hash_table_size(contacts) : 0u, c.contacts);
        GHashTable* own = channelmesh_internal::MatchEdgesOnSurface(mould.get(), contacts);
        EXPECT_EQ(own ? g_hash_table_size(own) : 0u, c.contacts);
        if (own) {
            GHashTableIter it;
            gpointer key = nullptr;
            g_hash_table_iter_init(&it, own);
            while (g_hash_table_iter_next(&it, &key, nullptr)) {
                const auto* e = static_cast<const CEdgeData*>(key);
                EXPECT_EQ(e->m_Vertex[0]->m_Position.z, 0.0);
                EXPECT_EQ(e->m_Vertex[1]->m_Position.z, 0.0);
            }
            g_hash_table_destroy(own);
        }
        if (contacts) g_hash_table_destroy(contacts);
    }
}

}  // namespace
