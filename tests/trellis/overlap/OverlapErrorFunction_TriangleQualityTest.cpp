#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "../repair/RepairFixtures.h"
#include "OverlapFixtures.h"
#include "common/HostViewScope.h"
#include "overlap/internal/TriangleQuality.h"

using namespace overlap_fixtures;
using namespace overlap_internal;
using fixtures::MakeSurface;
using repairfix::NodeAt;

namespace {

constexpr double kLower = 8.0;
constexpr double kUpper = DBL_MAX;

}  // namespace

TEST(TriangleQuality, BothClassificationsProposeTheShortestEdge) {
    struct Case {
        const char* what;
        std::vector<Vec3f> corners;
        std::pair<int, int> merging;  ///< (type, node) for merging
        std::pair<int, int> aspect;   ///< (type, node) by aspect ratio
    };
    const std::vector<Case> cases = {
        // Edges 0-1 and 1-2 both vanished, 1-2 the shorter: the first in node order wins.
        {"two vanished edges", {{0, 0, 0}, {0.9e-6, 0, 0}, {1.4e-6, 0, 0}}, {1, 2}, {1, 2}},
        // Two equal short sides: the first (1-2) wins; squared sides differ by a factor 4.
        {"flat isosceles", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.01, 0}}, {1, 0}, {0, 0}},
        // Squared sides differ by a factor 100.
        {"sliver", {{0, 0, 0}, {0.1, 0, 0}, {0.05, 1, 0}}, {1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad face beside an equilateral one that is never bad.
        std::vector<Vec3f> points = c.corners;
        points.insert(points.end(), {{10, 0, 0}, {11, 0, 0}, {10.5, 0.8660254037844386, 0}});
        SurfacePtr s = MakeSurface(points, {{3, 4, 5}, {0, 1, 2}});
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        COverlapErrorFunction::VertexRecords vertices;
        COverlapErrorFunction::EdgeRecords edges;
        std::vector<CTriangleData*> faces;
        std::vector<CSurfaceData*> owners;
        std::vector<int32_t> pairs;
        ClassifyForMerging(surfaces, kUpper, kLower, vertices, edges, faces, owners, pairs,
                           nullptr);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0], s->m_FaceArray[1]);
        EXPECT_EQ(owners[0], s.get());
        EXPECT_EQ(std::make_pair(pairs[0], pairs[1]), c.merging);
        ClassifyByAspectRatio(surfaces, kLower, vertices, edges, faces, owners, pairs);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(std::make_pair(pairs[0], pairs[1]), c.aspect);
        // An excluded face is not bad for merging.
        GHashTable* exclude = FaceTable({s->m_FaceArray[1]});
        ClassifyForMerging(surfaces, kUpper, kLower, vertices, edges, faces, owners, pairs,
                           exclude);
        EXPECT_TRUE(faces.empty());
        g_hash_table_destroy(exclude);
    }
}

// A face is thin (merged across its shortest edge's opposite node) once its longest side,
// squared, reaches twenty times its shortest side squared.
TEST(TriangleQuality, AspectRatioTwentyOfTheSquaredSidesMakesAFaceThin) {
    for (const double ratio : {19.0, 21.0}) {
        SCOPED_TRACE(ratio);
        // Shortest side 1 (nodes 0-1), longest sqrt(ratio) (nodes 0-2), 0.05 rad apart.
        const std::vector<Vec3f> points = {
            {0, 0, 0},  {std::cos(0.05), std::sin(0.05), 0}, {std::sqrt(ratio), 0, 0}, {10, 0, 0},
            {11, 0, 0}, {10.5, 0.8660254037844386, 0}};
        SurfacePtr s = MakeSurface(points, {{3, 4, 5}, {0, 2, 1}});
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        COverlapErrorFunction::VertexRecords vertices;
        COverlapErrorFunction::EdgeRecords edges;
        std::vector<CTriangleData*> faces;
        std::vector<CSurfaceData*> owners;
        std::vector<int32_t> pairs;
        ClassifyByAspectRatio(surfaces, kLower, vertices, edges, faces, owners, pairs);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(pairs[0], ratio > 20 ? 1 : 0);
    }
}

// Nodes a, b, c on a line 0.05 apart between N above and S below, closed by W and E: the
// thin faces (b,a,S) and (c,b,S) come first and run their short edges b->a and c->b.
TEST(TriangleQuality, ANodeMergedAwayTakesPartInNoFurtherMerge) {
    SurfacePtr s = MakeSurface(
        {{0, 0, 0},
         {0.05, 0, 0},
         {0.1, 0, 0},
         {0.05, 1, 0},
         {0.05, -1, 0},
         {-1, 0, 0},
         {1.1, 0, 0}},
        {{1, 0, 4}, {2, 1, 4}, {1, 2, 3}, {0, 1, 3}, {5, 0, 3}, {5, 4, 0}, {2, 6, 3}, {2, 4, 6}});
    CArray<CSurfaceData*> surfaces = Related({s.get()});
    CUndo_CSurfaceData undo;
    EXPECT_TRUE(COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MergeMinAngle(
        surfaces, kUpper, kLower, nullptr, false, &undo, nullptr));
    // b went onto a; the second face, c->b, is skipped since b is spent.
    EXPECT_NE(NodeAt(s.get(), {0, 0, 0}), nullptr);
    EXPECT_EQ(NodeAt(s.get(), {0.05, 0, 0}), nullptr);
    EXPECT_NE(NodeAt(s.get(), {0.1, 0, 0}), nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 6u);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
}

// The short edge p-q of surface A has coincident nodes on surface B, where moving p onto q
// would turn B's face (p, x, y) over: the group merge is refused there and taken back on A.
TEST(TriangleQuality, AGroupWithARefusedMemberChangesNoSurfaceButReportsAChange) {
    const Vec3f p(0, 0, 0), q(0.001, 0, 0), x(0.0005, -1, 0), y(0.0005, 1, 0), w(-1, 0, 0),
        z(1, 0, 0);
    SurfacePtr a = MakeSurface({p, q, x, y, w, z},
                               {{0, 1, 3}, {2, 1, 0}, {4, 2, 0}, {4, 0, 3}, {2, 5, 1}, {1, 5, 3}});
    SurfacePtr b = MakeSurface({p, q, x, y, z}, {{0, 2, 3}, {2, 4, 1}, {1, 4, 3}});
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    const Geometry before[2] = {CanonicalGeometry(a.get()), CanonicalGeometry(b.get())};
    GHashTable* exclude = FaceTable(b->m_FaceArray);  // B proposes nothing itself
    CUndo_CSurfaceData undo;
    EXPECT_TRUE(COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MergeMinAngle(
        surfaces, kUpper, kLower, nullptr, false, &undo, exclude));
    g_hash_table_destroy(exclude);
    EXPECT_EQ(CanonicalGeometry(a.get()), before[0]);
    EXPECT_EQ(CanonicalGeometry(b.get()), before[1]);
    EXPECT_TRUE(undo.m_StepArray.empty());
    EXPECT_EQ(fixtures::CheckRelations(a.get()), "");
}

TEST(TriangleQuality, TheSequenceRunsOneBarOfSevenSteps) {
    HostViewScope host;
    SurfacePtr cube = fixtures::Cube();
    CArray<CSurfaceData*> surfaces = Related({cube.get()});
    const Geometry before = CanonicalGeometry(cube.get());
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality(surfaces, kLower, kUpper, 45.0,
                                                                 &host.view, true, &undo, nullptr);
    // One bar of range 7 run to its end (the view counts percent); no pass starts its own.
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 100);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
    EXPECT_EQ(CanonicalGeometry(cube.get()), before);  // nothing is bad
    EXPECT_TRUE(undo.m_StepArray.empty());
}
