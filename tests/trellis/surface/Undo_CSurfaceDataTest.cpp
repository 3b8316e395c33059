#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/ToolObjects.h"
#include "trellis/Undo_CSurfaceData.h"

using namespace fixtures;

namespace {

// The surface as a value: every face as its corner positions rotated to start at the least
// corner (orientation kept) with its normal, every node position; both sorted. Equal
// snapshots mean the same mesh whatever the memory or vector order.
using Point = std::array<double, 3>;
struct Canonical {
    std::multiset<std::vector<Point>> faces;
    std::multiset<Point> nodes;
    bool operator==(const Canonical& o) const { return faces == o.faces && nodes == o.nodes; }
};

Point P(const Vec3f& v) { return {v.x, v.y, v.z}; }

Canonical CanonicalOf(CSurfaceData* s) {
    Canonical c;
    for (CTriangleData* f : s->m_FaceArray) {
        std::vector<Point> corners;
        for (int i = 0; i < f->GetNodeCount(); ++i)
            corners.push_back(P(f->m_Vertex[i]->m_Position));
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()),
                    corners.end());
        corners.push_back(P(f->m_Normal));
        c.faces.insert(corners);
    }
    for (CVertexData* v : s->m_VertexArray) c.nodes.insert(P(v->m_Position));
    return c;
}

CArray<CSurfaceData*, CSurfaceData*> Surfaces(std::initializer_list<CSurfaceData*> list) {
    CArray<CSurfaceData*, CSurfaceData*> a;
    for (CSurfaceData* s : list) a.Add(s);
    return a;
}

// Detaches the face (the record owns it from now on).
void Detach(CUndo_CSurfaceData& undo, CTriangleData* f, CSurfaceData* s) {
    CVertexData* first = nullptr;
    CVertexData* second = nullptr;
    m_DataSurfaceTool.RemoveFace(f, s, first, second);
    undo.AddStep(f, s, CUndo_CSurfaceDataStep::kFaceRemoved);
}

// Edits of the four kinds on the fan: node 1 moved; (4, 3, 8) detached, taking node 8 with
// it; a new triangle on a new node added; (0, 2, 3) reversed.
void EditAllKinds(CUndo_CSurfaceData& undo, CSurfaceData* s) {
    std::vector<CVertexData*> v = s->m_VertexArray;
    undo.AddStep(v[1], s);
    v[1]->m_Position += Vec3f(0.1, -0.2, 0.3);
    CTriangleData* fin = m_DataTriangleTool.FindTriangleForm3Node(v[4], v[3], v[8]);
    Detach(undo, fin, s);
    auto* extra = new CVertexData(2, 2, 0);
    CTriangleData* added = m_DataSurfaceTool.AddFace_WithVertex(v[1], extra, v[7], s);
    undo.AddStep(added, s, CUndo_CSurfaceDataStep::kFaceAdded);
    CTriangleData* turned = m_DataTriangleTool.FindTriangleForm3Node(v[2], v[3], v[0]);
    undo.AddStep(turned, s, CUndo_CSurfaceDataStep::kFaceNodesChanged);
    m_DataTriangleTool.Reversed_Element(turned);
    s->HastableUpdataVector(nullptr);
}

TEST(CUndo_CSurfaceData, OneStageOfAllKindsGivesTheMeshBackExactly) {
    SurfacePtr s = Related(Fan());
    for (CTriangleData* f : s->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    const Canonical before = CanonicalOf(s.get());
    CUndo_CSurfaceData undo;
    EditAllKinds(undo, s.get());
    ASSERT_EQ(undo.m_StepArray.size(), 4u);
    EXPECT_TRUE(undo.m_StepArray[1].m_bOwnedNode[2]);  // node 8 left with its face
    EXPECT_FALSE(undo.m_StepArray[1].m_bOwnedNode[0]);
    EXPECT_FALSE(CanonicalOf(s.get()) == before);

    undo.AddStage();
    auto surfaces = Surfaces({s.get()});
    undo.UndoOneStage(surfaces);
    EXPECT_TRUE(CanonicalOf(s.get()) == before);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(undo.m_StepArray.empty());
    EXPECT_TRUE(undo.m_StageMarks.empty());
}

TEST(CUndo_CSurfaceData, AQuadrangleComesBackWithItsFourEdges) {
    SurfacePtr s = Related(QuadStrip(3));
    const Canonical before = CanonicalOf(s.get());
    CUndo_CSurfaceData undo;
    Detach(undo, s->m_FaceArray[2], s.get());  // the end quadrangle: two nodes leave with it
    s->HastableUpdataVector(nullptr);
    EXPECT_EQ(s->m_VertexArray.size(), 6u);
    undo.AddStage();
    auto surfaces = Surfaces({s.get()});
    undo.UndoOneStage(surfaces);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(CanonicalOf(s.get()) == before);
}

TEST(CUndo_CSurfaceData, StageMarks) {
    SurfacePtr s = Related(TwoTriangles());
    CVertexData* v = s->m_VertexArray[0];
    auto surfaces = Surfaces({s.get()});
    CUndo_CSurfaceData undo;
    undo.AddStage();
    EXPECT_TRUE(undo.m_StageMarks.empty());  // no step, no mark
    auto moveTo = [&](double x) {
        undo.AddStep(v, s.get());
        v->m_Position.x = x;
    };
    for (int i = 1; i <= 3; ++i) moveTo(i);
    undo.AddStage();
    undo.AddStage();
    EXPECT_EQ(undo.m_StageMarks, (std::vector<int32_t>{3}));
    for (int i = 4; i <= 7; ++i) moveTo(i);
    undo.AddStage();
    ASSERT_EQ(undo.m_StageMarks, (std::vector<int32_t>{3, 7}));

    undo.UndoNumberSteps(surfaces, 2);  // back to 5 steps
    EXPECT_EQ(undo.m_StageMarks, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(v->m_Position.x, 5.0);
    undo.UndoOneStage(surfaces);  // the stage 3..5
    EXPECT_EQ(undo.m_StageMarks, (std::vector<int32_t>{3}));
    EXPECT_EQ(v->m_Position.x, 3.0);
    moveTo(8);
    undo.UndoNumberSteps(surfaces, 100);  // everything
    EXPECT_EQ(undo.m_StageMarks, (std::vector<int32_t>{0}));
    EXPECT_EQ(v->m_Position.x, 0.0);
    EXPECT_TRUE(undo.m_StepArray.empty());

    CUndo_CSurfaceData single;
    for (int i = 0; i < 8; ++i) single.AddStep(v, s.get());
    single.AddStage();
    single.UndoNumberSteps(surfaces, 3);
    EXPECT_EQ(single.m_StageMarks, (std::vector<int32_t>{5}));
}

TEST(CUndo_CSurfaceData, StepsOfOtherSurfacesAreDroppedAndFreed) {
    SurfacePtr s = Related(Fan());
    SurfacePtr other = Related(TwoTriangles());
    CUndo_CSurfaceData undo;
    Detach(undo,
           m_DataTriangleTool.FindTriangleForm3Node(s->m_VertexArray[4], s->m_VertexArray[3],
                                                    s->m_VertexArray[8]),
           s.get());
    s->HastableUpdataVector(nullptr);
    undo.AddStep(other->m_VertexArray[0], other.get());
    other->m_VertexArray[0]->m_Position.z = 5;
    undo.AddStage();
    auto onlyOther = Surfaces({other.get()});
    undo.UndoOneStage(onlyOther);  // the fan's detached face and node 8 are destroyed (ASan)
    EXPECT_EQ(other->m_VertexArray[0]->m_Position.z, 0.0);
    EXPECT_EQ(s->m_FaceArray.size(), 8u);
    EXPECT_EQ(CheckRelations(s.get()), "");
}

TEST(CUndo_CSurfaceData, DestroyingFreesDetachedFacesOnly) {
    SurfacePtr s = Related(Fan());
    {
        CUndo_CSurfaceData undo;
        Detach(undo, s->m_FaceArray[7], s.get());
        undo.AddStep(s->m_FaceArray[0], s.get(), CUndo_CSurfaceDataStep::kFaceNodesChanged);
        undo.AddStep(s->m_FaceArray[1], s.get(), 9);  // an unknown kind restores nothing
        EXPECT_EQ(undo.m_StepArray.back().m_ChangeKind, CUndo_CSurfaceDataStep::kVertexMoved);
        EXPECT_EQ(undo.m_StepArray.back().m_pVertex, nullptr);
        s->HastableUpdataVector(nullptr);
        // Moving the steps moves their ownership.
        CUndo_CSurfaceData target;
        target.AppendSteps(undo);
        EXPECT_TRUE(undo.m_StepArray.empty());
        EXPECT_EQ(target.m_StepArray.size(), 3u);
    }
    EXPECT_EQ(s->m_FaceArray.size(), 8u);
    EXPECT_EQ(CheckRelations(s.get()), "");
}

}  // namespace
