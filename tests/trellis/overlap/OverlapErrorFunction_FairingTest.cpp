#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"
#include "hostview/HostMessages.h"
#include "hostview/RecordingView.h"
#include "overlap/internal/Fairing.h"
#include "trellis/OverlapErrorFunction.h"

namespace {

using namespace overlap_fixtures;

// A flat grid of unit squares in z = 0, x from x0 to x0 + nx and y from 0 to ny, each square
// cut along its diagonal from (i, j) to (i + 1, j + 1); node (i, j) is node i * (ny + 1) + j.
// With `fold`, rows above y = 2 turn up into the plane y = 2 (a 90-degree feature line).
SurfacePtr Grid(int x0, int nx, int ny, bool fold = false) {
    std::vector<Vec3f> p;
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j)
            p.push_back(fold && j > 2 ? Vec3f(x0 + i, 2, j - 2) : Vec3f(x0 + i, j, 0));
    std::vector<fixtures::FaceNodes> f;
    auto id = [ny](int i, int j) { return i * (ny + 1) + j; };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            f.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            f.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return fixtures::MakeSurface(p, f);
}

CVertexData* NodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if ((v->m_Position - p).length() < 1e-12) return v;
    return nullptr;
}

// Two grids meeting along x = 3 (coincident nodes), the shared node (3, 1) moved to (3, y) on
// both.
struct Meeting {
    SurfacePtr a = Grid(-3, 6, 3), b = Grid(3, 6, 3);
    CVertexData *onA, *onB;
    explicit Meeting(double y) {
        onA = NodeAt(a.get(), Vec3f(3, 1, 0));
        onB = NodeAt(b.get(), Vec3f(3, 1, 0));
        onA->m_Position = onB->m_Position = Vec3f(3, y, 0);
    }
};

std::vector<Vec3f> Positions(CSurfaceData* s) {
    std::vector<Vec3f> p;
    for (CVertexData* v : s->m_VertexArray) p.push_back(v->m_Position);
    return p;
}

TEST(FairVertex, MovesACoincidentGroupOnceFromTheFirstSurfaceThatReachesIt) {
    // The grid's own faces rate the same; the faces at the moved node are far worse.
    SurfacePtr plain = Grid(0, 1, 1);
    const double limit = 1.01 * COverlapErrorFunction::CheckElementQuality(plain->m_FaceArray[0]);
    for (bool aFirst : {true, false}) {
        Meeting m(1.9);
        CArray<CSurfaceData*> surfaces =
            aFirst ? Related({m.a.get(), m.b.get()}) : Related({m.b.get(), m.a.get()});
        const std::vector<Vec3f> before[2] = {Positions(m.a.get()), Positions(m.b.get())};
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_FairVertex(
            surfaces, limit, nullptr, false, &undo);
        // The group moved together, onto the side of the surface that faired first.
        EXPECT_EQ(m.onA->m_Position, m.onB->m_Position);
        EXPECT_NE(m.onA->m_Position, Vec3f(3, 1.9, 0));
        EXPECT_EQ(m.onA->m_Position.x < 3, aFirst) << m.onA->m_Position.x;
        EXPECT_FALSE(undo.m_StepArray.empty());
        // Beyond two rings of the bad faces nothing moved.
        for (int k : {0, 1}) {
            CSurfaceData* s = k == 0 ? m.a.get() : m.b.get();
            for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
                if (before[k][i].x <= -1 || before[k][i].x >= 7) {
                    EXPECT_EQ(s->m_VertexArray[i]->m_Position, before[k][i]);
                }
        }
    }
    // No bad face: nothing moves, and the attach words hold record numbers.
    Meeting m(1.9);
    CArray<CSurfaceData*> surfaces = Related({m.a.get(), m.b.get()});
    const std::vector<Vec3f> before = Positions(m.a.get());
    COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_FairVertex(surfaces, 1e9, nullptr,
                                                                            false, nullptr);
    EXPECT_EQ(Positions(m.a.get()), before);
    for (CVertexData* v : m.a->m_VertexArray) EXPECT_EQ(v->m_AttachData > 0, v->m_Position.x == 3);
}

TEST(FairVertex, ABorderRecordSlidesAlongItsTwoBorderEdges) {
    // Border records set by hand on the shared column at y = 0, 1.4 and 2: the node at 1.4 has
    // border edges of 0.6 and 1.4 and slides 0.4 toward the far end of the longer one; the
    // two others have one border edge each and are sent as debug points.
    Meeting m(1.4);
    CArray<CSurfaceData*> surfaces = Related({m.a.get(), m.b.get()});
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    for (double y : {0.0, 1.4, 2.0})
        vertices[size_t(NodeAt(m.a.get(), Vec3f(3, y, 0))->m_AttachData - 1)].m_Status =
            COverlapMapData<CVertexData>::kBoundaryStatus;
    CRecordingView view;
    g_pOverlapView = &view;
    overlap_internal::FairSurfaceOnce(surfaces, 0, 0.0, vertices, nullptr);
    g_pOverlapView = nullptr;
    EXPECT_NEAR(m.onA->m_Position.y, 1.0, 1e-12);
    EXPECT_EQ(m.onA->m_Position, m.onB->m_Position);
    EXPECT_EQ(view.Count(hostview::MSG_SHOW_POINT), 2);
    EXPECT_NE(NodeAt(m.a.get(), Vec3f(3, 0, 0)), nullptr);
    EXPECT_NE(NodeAt(m.a.get(), Vec3f(3, 2, 0)), nullptr);
}

TEST(FairVertex2, KeepsFeatureNodesAndSweepsRepeatsPlusOneTimesAtMost) {
    for (int repeats : {0, 2}) {
        SurfacePtr s = Grid(0, 4, 5, true);
        // An inner node pulled toward its neighbour spoils the faces around it.
        NodeAt(s.get(), Vec3f(2, 1, 0))->m_Position = Vec3f(2.8, 1.1, 0);
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        const std::vector<Vec3f> before = Positions(s.get());
        COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_FairVertex2(
            surfaces, 1e9, 0.0, 30.0, nullptr, repeats, nullptr);
        bool innerMoved = false;
        for (size_t i = 0; i < before.size(); ++i) {
            const Vec3f& p = before[i];
            const bool feature =
                p.x == 0 || p.x == 4 || p.y == 0 || p.z == 3 || (p.y == 2 && p.z == 0);
            if (feature) {
                EXPECT_EQ(s->m_VertexArray[i]->m_Position, p) << repeats;
            } else {
                innerMoved = innerMoved || !(s->m_VertexArray[i]->m_Position == p);
            }
        }
        EXPECT_TRUE(innerMoved);
        // Every face stays bad between these bounds, so the sweeps run out.
        COverlapErrorFunction::VertexRecords vertices;
        COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
        EXPECT_EQ(overlap_internal::FairSurfaceRepeated(surfaces, 0, 1e9, 0.0, nullptr, repeats,
                                                        vertices, nullptr),
                  repeats + 1);
    }
}

}  // namespace
