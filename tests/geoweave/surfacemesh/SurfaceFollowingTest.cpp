// A following surface takes the leading surface's diagonal of a quadrilateral: through the
// first pass (faces with an attach word), the second (any face), node mapping by tolerance
// or local size, and not at all without nodes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "surfacemesh/internal/SurfaceFollowing.h"
#include "trellis/ToolObjects.h"

namespace {

// The unit square (0,0) (1,0) (1,1) (0,1), shifted by `shift` along z, split along the
// diagonal 0-2 or 1-3, relations built.
std::unique_ptr<CSurfaceData> Quad(bool diagonal02, double shift = 0.0) {
    auto s = std::make_unique<CSurfaceData>();
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& p : xy) s->m_VertexArray.push_back(new CVertexData(p[0], p[1], shift));
    const auto face = [&](int a, int b, int c) {
        auto* f = new CTriangleData();
        f->m_Vertex[0] = s->m_VertexArray[a];
        f->m_Vertex[1] = s->m_VertexArray[b];
        f->m_Vertex[2] = s->m_VertexArray[c];
        s->m_FaceArray.push_back(f);
    };
    if (diagonal02) {
        face(0, 1, 2), face(0, 2, 3);
    } else {
        face(0, 1, 3), face(1, 2, 3);
    }
    s->UpdateHashTable();
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

// True when some face of the surface has both nodes (given by their first positions: a swap
// rebuilds the node vector in another order).
bool Joined(CSurfaceData* s, const std::vector<CVertexData*>& nodes, int a, int b) {
    for (CTriangleData* f : s->m_FaceArray) {
        int found = 0;
        for (int k = 0; k < 3; ++k)
            found += f->m_Vertex[k] == nodes[a] || f->m_Vertex[k] == nodes[b];
        if (found == 2) return true;
    }
    return false;
}

TEST(SurfaceFollowing, TheFollowingQuadTakesTheLeadingDiagonal) {
    struct Case {
        const char* what;
        int64_t attach;  // of A's faces: 0 leaves them to the second pass
        double shift;    // of B off A
        double tolerance;
        double size;  // local size of A's nodes, 0 for none
        bool follows;
    };
    const std::vector<Case> cases = {
        {"first pass", -1, 0.0, 0.01, 0.0, true},
        {"second pass only", 0, 0.0, 0.01, 0.0, true},
        {"nodes beyond the tolerance", -1, 0.05, 0.01, 0.0, false},
        {"nodes within a fifth of the local size", -1, 0.05, 0.01, 1.0, true},
        {"nodes beyond a fifth of the local size", 0, 0.05, 1.0, 0.2, false},
    };
    for (const Case& c : cases) {
        auto a = Quad(true);
        auto b = Quad(false, c.shift);
        const std::vector<CVertexData*> an = a->m_VertexArray, bn = b->m_VertexArray;
        for (CTriangleData* f : a->m_FaceArray) f->m_AttachData = c.attach;
        GHashTable* sizes = g_hash_table_new(g_direct_hash, g_direct_equal);
        double size = c.size;
        if (size > 0.0)
            for (CVertexData* v : a->m_VertexArray) g_hash_table_insert(sizes, v, &size);
        CArray<CSurfaceData*> objects;
        objects.Add(a.get());
        objects.Add(b.get());
        SwapEdgesAgainstNeighbourSurface(objects, 0, 1, c.tolerance, sizes);
        g_hash_table_destroy(sizes);
        EXPECT_EQ(Joined(b.get(), bn, 0, 2), c.follows) << c.what;
        EXPECT_NE(Joined(b.get(), bn, 1, 3), c.follows) << c.what;
        EXPECT_EQ(b->m_FaceArray.size(), 2u) << c.what;
        EXPECT_TRUE(Joined(a.get(), an, 0, 2)) << c.what;  // A is not changed
    }
}

TEST(SurfaceFollowing, ASurfaceWithoutNodesIsLeftAloneAndPositionsAreChecked) {
    auto a = Quad(true);
    auto b = std::make_unique<CSurfaceData>();
    CArray<CSurfaceData*> objects;
    objects.Add(a.get());
    objects.Add(b.get());
    SwapEdgesAgainstNeighbourSurface(objects, 0, 1, 0.01, nullptr);
    EXPECT_TRUE(b->m_FaceArray.empty());
    EXPECT_TRUE(b->m_VertexArray.empty());
    EXPECT_THROW(SwapEdgesAgainstNeighbourSurface(objects, 0, 2, 0.01, nullptr),
                 CInvalidArgException);
}

}  // namespace
