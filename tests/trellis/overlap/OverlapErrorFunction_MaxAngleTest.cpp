#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"
#include "overlap/internal/MaxAngle.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace overlap_fixtures;

// Two unit boxes touching at x = 1; the shared square is split along the same diagonal on
// both, so its diagonal has an edge record with a member on each box.
struct TouchingBoxes {
    SurfacePtr a = UnitBox(Vec3f(0, 0, 0));
    SurfacePtr b = UnitBox(Vec3f(1, 0, 0));
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
};

bool HasNodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if ((v->m_Position - p).length() < 1e-12) return true;
    return false;
}

TEST(InsertMaxAngle, TheClassificationsOutputChangesNoFaceOrNode) {
    using Pass = void (*)(CArray<CSurfaceData*>&, double, CView*, bool, CUndo_CSurfaceData*);
    for (Pass pass :
         {&COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_InsertMaxAngle,
          &COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_InsertParallelMaxAngle}) {
        for (double limit : {0.0, 1.0, 1e9}) {
            TouchingBoxes m;
            const Geometry before[2] = {GeometryOf(m.a.get()), GeometryOf(m.b.get())};
            CUndo_CSurfaceData undo;
            pass(m.surfaces, limit, nullptr, false, &undo);
            EXPECT_EQ(GeometryOf(m.a.get()), before[0]) << limit;
            EXPECT_EQ(GeometryOf(m.b.get()), before[1]) << limit;
            EXPECT_TRUE(undo.m_StepArray.empty());
            for (CSurfaceData* s : {m.a.get(), m.b.get()}) {
                for (CTriangleData* f : s->m_FaceArray)
                    for (int k = 0; k < 3; ++k) ASSERT_NE(f->m_Edge[k], nullptr);
                // Nodes of the shared square hold vertex record numbers.
                for (CVertexData* v : s->m_VertexArray)
                    EXPECT_EQ(v->m_AttachData > 0, v->m_Position.x == 1.0);
            }
        }
    }
}

TEST(InsertMaxAngle, AHandSetEntrySplitsTheSharedEdgeOnBothSurfaces) {
    for (bool parallel : {false, true}) {
        TouchingBoxes m;
        COverlapErrorFunction::VertexRecords vertices;
        COverlapErrorFunction::EdgeRecords edges;
        COverlapErrorFunction::FaceRecords faces;
        COverlapErrorFunction::CreateAllOverlapRelation(m.surfaces, vertices, edges, faces);
        // Face (1, 3, 7) of the first box: right angle at node 3 (corner 1), opposite the
        // diagonal 1-7 of the shared square, whose foot is (1, 0.5, 0.5).
        CTriangleData* face = m.a->m_FaceArray[10];
        ASSERT_EQ(face->m_Vertex[1]->m_Position, Vec3f(1, 1, 0));
        const int32_t type =
            parallel ? overlap_internal::kParallelMaxAngleType : overlap_internal::kMaxAngleType;
        // An entry of the other pass's type, and one of type 1, add nothing.
        const int32_t other =
            parallel ? overlap_internal::kMaxAngleType : overlap_internal::kParallelMaxAngleType;
        CUndo_CSurfaceData undo;
        overlap_internal::InsertAtMaxAngles(m.surfaces, edges, {face, face, face},
                                            {other, 1, 1, 1, type, 1}, parallel, &undo);
        for (CSurfaceData* s : {m.a.get(), m.b.get()}) {
            EXPECT_EQ(s->m_FaceArray.size(), 14u) << parallel;
            EXPECT_EQ(s->m_VertexArray.size(), 9u) << parallel;
            EXPECT_TRUE(HasNodeAt(s, Vec3f(1, 0.5, 0.5))) << parallel;
            m_DataSurfaceTool.BuildRelationship(true, s, false);
            EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s)) << parallel;
        }
        EXPECT_FALSE(undo.m_StepArray.empty());
    }
}

}  // namespace
