#include <gtest/gtest.h>

#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// Every face's normal points along +z (the fixtures lie in the plane z = 0 facing up).
bool AllFaceUp(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray) {
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        if (f->m_Normal.z < 0.99) return false;
    }
    return true;
}

TEST(InsertOneNode, PointOnASharedEdgeGivesFourTriangles) {
    SurfacePtr s = Related(TwoTriangles());
    for (CTriangleData* f : s->m_FaceArray) f->m_BodyIndex = 4, f->m_CadFaceTag = 9;
    CVertexData* v = m_DataSurfaceTool.InsertOneNode(Vec3f(0.5, 0.5, 0), s.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_Position, Vec3f(0.5, 0.5, 0));
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_EQ(s->m_VertexArray.size(), 5u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    EXPECT_TRUE(AllFaceUp(s.get()));
    for (CTriangleData* f : s->m_FaceArray) {
        EXPECT_EQ(f->m_BodyIndex, 4);
        EXPECT_EQ(f->m_CadFaceTag, 9);
        EXPECT_NE(std::find(f->m_Vertex, f->m_Vertex + 3, v), f->m_Vertex + 3);
    }
}

TEST(InsertOneNode, CornerWithinAFifthMovesElseTheFaceSplits) {
    // (0.3, 0.4) lies 0.5 from node 0 inside face (0, 1, 2); a length of 2.5 puts it at
    // exactly a fifth.
    struct Case {
        double length;
        bool moves;
    };
    for (const Case c : {Case{2.5, false}, Case{2.5000001, true}, Case{1.0, false}}) {
        SurfacePtr s = Related(TwoTriangles());
        CVertexData* node0 = s->m_VertexArray[0];
        CVertexData* v = m_DataSurfaceTool.InsertOneNode(c.length, Vec3f(0.3, 0.4, 0), s.get());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_Position, Vec3f(0.3, 0.4, 0));
        EXPECT_EQ(v == node0, c.moves) << c.length;
        EXPECT_EQ(s->m_FaceArray.size(), c.moves ? 2u : 4u) << c.length;
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(IsConsistentlyOriented(s.get()));
        EXPECT_TRUE(AllFaceUp(s.get()));
    }
    // The shortest edge (1) as the length: 0.15 from node 1 is within a fifth.
    SurfacePtr s = Related(TwoTriangles());
    EXPECT_EQ(m_DataSurfaceTool.InsertOneNode(Vec3f(0.9, 0.1, 0), s.get()), s->m_VertexArray[1]);
}

TEST(InsertOneNode, FaceFormRefusesWhatItCannotLink) {
    // Without relations the edge is not found: nothing is made (no orphan node reported).
    SurfacePtr bare = TwoTriangles();
    EXPECT_EQ(m_DataSurfaceTool.InsertOneNode(bare->m_FaceArray[0], Vec3f(0.5, 0.5, 0), bare.get()),
              nullptr);
    EXPECT_EQ(bare->m_FaceArray.size(), 2u);
    // A quadrangle is not split as a triangle.
    SurfacePtr quad = Related(Rectangle());
    const RelationSnapshot before = Snapshot(quad.get());
    EXPECT_EQ(m_DataSurfaceTool.InsertOneNode(quad->m_FaceArray[0], Vec3f(1, 0.5, 0), quad.get()),
              nullptr);
    EXPECT_TRUE(Snapshot(quad.get()) == before);
    EXPECT_EQ(m_DataSurfaceTool.InsertOneNode(Vec3f(1, 1, 1), nullptr), nullptr);
}

TEST(InsertOneNode, EdgeOfAQuadrangleSplitsItIntoAFan) {
    SurfacePtr s = Related(QuadStrip(2));
    CEdgeData* shared = m_DataSurfaceTool.TwoVertexIsEdge(s->m_VertexArray[2], s->m_VertexArray[3]);
    auto* v = new CVertexData(1, 0.5, 0);
    m_DataSurfaceTool.InsertOneNodeToEdgeTriangle(nullptr, v, shared, s.get());
    EXPECT_EQ(s->m_FaceArray.size(), 6u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    EXPECT_TRUE(AllFaceUp(s.get()));
}

TEST(InsertOneNode, UndoVariantsKeepTheReplacedFacesAlive) {
    SurfacePtr s = Related(TwoTriangles());
    CTriangleData* old = s->m_FaceArray[0];
    const std::vector<CVertexData*> corners = NodesOf(old);
    old->m_BodyIndex = 3;
    CVertexData* v =
        m_DataSurfaceTool.InsertOneNodeForNewUndoData(old, Vec3f(0.2, 0.2, 0), s.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(AllFaceUp(s.get()));
    EXPECT_FALSE(g_hash_table_contains(s->m_FaceTable, old));
    EXPECT_EQ(NodesOf(old), corners);                                      // alive, nodes untouched
    for (CTriangleData* f : s->m_FaceArray) EXPECT_EQ(f->m_BodyIndex, 0);  // not copied
    delete old;
}

TEST(InsertOneNodeWithoutMoveNode, HundredthOfTheFaceEdgeAndTheDistanceLimit) {
    SurfacePtr s = Related(TwoTriangles());
    bool inserted = false;
    CVertexData* v =
        m_DataSurfaceTool.InsertOneNodeWithoutMoveNode(Vec3f(1.005, 0, 0), s.get(), inserted);
    EXPECT_EQ(v, s->m_VertexArray[1]);
    EXPECT_FALSE(inserted);
    v = m_DataSurfaceTool.InsertOneNodeWithoutMoveNode(Vec3f(0.25, 0.25, 0), s.get(), inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(s->m_FaceArray.size(), 4u);

    // Far above the surface: refused, nothing changed, the flag left true.
    SurfacePtr t = Related(TwoTriangles());
    const RelationSnapshot before = Snapshot(t.get());
    inserted = false;
    EXPECT_EQ(m_DataSurfaceTool.InsertOneNodeWithoutMoveNodeWithDistance(Vec3f(0.2, 0.2, 1),
                                                                         t.get(), inserted),
              nullptr);
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(Snapshot(t.get()) == before);
    // Slightly above (within 3 % of the diagonal 1.414): inserted where it is.
    v = m_DataSurfaceTool.InsertOneNodeWithoutMoveNodeWithDistance(Vec3f(0.2, 0.2, 0.01), t.get(),
                                                                   inserted);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(t->m_FaceArray.size(), 4u);
    EXPECT_EQ(CheckRelations(t.get()), "");
}

TEST(InsertOneNodeWithoutMoveNode, BothFormsMoveACornerOnlyWithinAHundredthOfTheFaceEdge) {
    // Points inside face (0, 1, 2), whose shortest edge is 1: the threshold is 0.01.
    struct Case {
        Vec3f point;
        bool moves;
    };
    const Case cases[] = {
        {{0.993, 0.003, 0}, true},   // 0.0076 from node 1
        {{0.985, 0.005, 0}, false},  // 0.0158 from node 1
    };
    for (const Case& c : cases) {
        for (const bool withDistance : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << c.point.x << (withDistance ? " with distance" : ""));
            SurfacePtr s = Related(TwoTriangles());
            bool inserted = !c.moves;
            CVertexData* v =
                withDistance
                    ? m_DataSurfaceTool.InsertOneNodeWithoutMoveNodeWithDistance(c.point, s.get(),
                                                                                 inserted)
                    : m_DataSurfaceTool.InsertOneNodeWithoutMoveNode(c.point, s.get(), inserted);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v == s->m_VertexArray[1], c.moves);
            EXPECT_EQ(inserted, !c.moves);
            // Node 1 stays where it is when the point goes into the face (onto edge 0-1,
            // which it lies within a hundredth of).
            EXPECT_EQ(s->m_VertexArray[1]->m_Position, c.moves ? c.point : Vec3f(1, 0, 0));
            EXPECT_EQ(s->m_FaceArray.size(), c.moves ? 2u : 3u);
            EXPECT_EQ(CheckRelations(s.get()), "");
        }
    }
}

TEST(InsertOneNodeWithoutMoveNode, FarPointLimitIsThreePercentOfTheBoxDiagonal) {
    // The box diagonal is sqrt(2), so the limit is 0.0424 above the face.
    struct Case {
        double height;
        bool refused;
    };
    for (const Case c : {Case{0.04, false}, Case{0.045, true}}) {
        SCOPED_TRACE(c.height);
        SurfacePtr s = Related(TwoTriangles());
        const RelationSnapshot before = Snapshot(s.get());
        bool inserted = false;
        CVertexData* v = m_DataSurfaceTool.InsertOneNodeWithoutMoveNodeWithDistance(
            Vec3f(0.2, 0.2, c.height), s.get(), inserted);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(v == nullptr, c.refused);
        if (c.refused) {
            EXPECT_TRUE(Snapshot(s.get()) == before);
        } else {
            EXPECT_EQ(s->m_FaceArray.size(), 4u);
            EXPECT_EQ(CheckRelations(s.get()), "");
        }
    }
}

}  // namespace
