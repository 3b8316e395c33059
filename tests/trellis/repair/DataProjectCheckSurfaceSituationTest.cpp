#include <gtest/gtest.h>
#include <gts.h>
#include <omp.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "corvane/DataModelGlobals.h"
#include "repair/internal/Orientation.h"
#include "trellis/DataProjectCheckSurfaceIntersection.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

using Checks = CDataProjectCheckSurfaceSituation;

// Attach words of the faces in face-vector order, read as the checks write them.
std::vector<int> Words(CSurfaceData* s) {
    std::vector<int> words;
    for (CTriangleData* f : s->m_FaceArray) words.push_back(static_cast<int32_t>(f->m_AttachData));
    return words;
}

// The reference triangle in z = 0.
const std::vector<Vec3f> kBase{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};

SurfacePtr WithBase(std::vector<Vec3f> more, std::vector<FaceNodes> faces) {
    std::vector<Vec3f> p = kBase;
    p.insert(p.end(), more.begin(), more.end());
    faces.insert(faces.begin(), FaceNodes{0, 1, 2});
    return Related(MakeSurface(p, faces));
}

// A tetrahedron pierced by a thin triangle in the plane x = y whose long edge passes through
// the bottom face (0, 2, 1) and the slanted face (1, 2, 3); the faces at x = 0 and y = 0 are
// not touched.
SurfacePtr PiercedTetrahedron() {
    return Related(MakeSurface(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.2, -1}, {0.2, 0.2, 2}, {5, 5, 0.5}},
        {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {4, 5, 6}}));
}

TEST(SelfIntersection, SingleSurfaceCheckSetsExactlyTheCrossingFaces) {
    struct Case {
        const char* name;
        SurfacePtr surface;
        std::vector<int> expected;
    };
    Case cases[] = {
        // A vertical triangle whose edge pierces the base inside.
        {"crossing pair",
         WithBase({{0.5, 0.5, -1}, {0.5, 0.5, 1}, {3, 3, 0}}, {{3, 4, 5}}),
         {1, 1}},
        // Sharing node 0, the other edge still crosses.
        {"shared node, other edge crosses",
         WithBase({{1, 0.5, -1}, {1, 0.5, 1}}, {{0, 3, 4}}),
         {1, 1}},
        // Sharing node 0 only: its edges through node 0 are never tested.
        {"shared node only", WithBase({{-1, 0, 1}, {-1, 0, -1}}, {{0, 3, 4}}), {0, 0}},
        // A distinct node at node 0's point ends on the base: counts as crossing.
        {"distinct coincident node",
         WithBase({{0, 0, 0}, {-1, 0, 1}, {-1, 0, -1}}, {{3, 4, 5}}),
         {1, 1}},
        // Ends 0.7 micrometres beside the base's long side: within the merge tolerance.
        {"too close",
         WithBase({{1.0005, 1.0005, 0}, {3, 2, 0.5}, {2, 3, -0.5}}, {{3, 4, 5}}),
         {1, 1}},
        {"clear of the base",
         WithBase({{1.1, 1.1, 0}, {3, 2, 0.5}, {2, 3, -0.5}}, {{3, 4, 5}}),
         {0, 0}},
        {"pierced tetrahedron", PiercedTetrahedron(), {1, 0, 1, 0, 1}},
        {"closed cube", Related(Cube()), std::vector<int>(12, 0)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool any = c.expected != std::vector<int>(c.expected.size(), 0);
        EXPECT_EQ(Checks().CheckSurfaceSituation_Is_IntersectionMain(c.surface.get()), any);
        EXPECT_EQ(Checks().CheckSurfaceSituation_IntersectionMain(c.surface.get()), any);
        EXPECT_EQ(Words(c.surface.get()), c.expected);
    }
}

// A flat grid of n x n squares in z = 0, each split in two, its inner nodes moved in the plane
// by up to `jitter` of a square (past 0.5 the triangles fold over their neighbours, lying on
// them), and a vertical sheet standing through its middle.
SurfacePtr JitteredSheetAndGrid(int n, double jitter, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    std::vector<Vec3f> p;
    std::vector<FaceNodes> faces;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            p.push_back(Vec3f(i + (inner ? shift(random) : 0), j + (inner ? shift(random) : 0), 0));
        }
    const auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const int base = static_cast<int>(p.size());
    p.insert(p.end(), {Vec3f(0.5, n / 2.0 + 0.25, -1), Vec3f(n - 0.5, n / 2.0 + 0.25, -1),
                       Vec3f(n / 2.0, n / 2.0 + 0.25, 1)});
    faces.push_back({base, base + 1, base + 2});
    return Related(MakeSurface(p, faces));
}

// The faces the GTS box tree's self traversal finds with the pair callback, as 0/1 per face.
std::vector<int> WordsByGtsTraversal(CSurfaceData* s) {
    std::vector<int> words(s->m_FaceArray.size(), 0);
    GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(s);
    GPtrArray* hits = g_ptr_array_new();
    gts_bb_tree_traverse_overlapping(tree, tree, Checks::CheckSelfIntersection, hits);
    for (guint i = 0; i < hits->len; ++i) {
        auto* f = static_cast<CTriangleData*>(g_ptr_array_index(hits, i));
        const auto at = std::find(s->m_FaceArray.begin(), s->m_FaceArray.end(), f);
        words[static_cast<size_t>(at - s->m_FaceArray.begin())] = 1;
    }
    g_ptr_array_free(hits, TRUE);
    CGtsDataTool::DestroyBBtree(tree);
    return words;
}

TEST(SelfIntersection, FlatTreeSearchFindsWhatTheGtsTraversalFinds) {
    // Flat neighbours tie every orientation (the exact predicate's tie-break decides), folds
    // lay faces on faces, the sheet pierces a row of them.
    struct Case {
        double jitter;
        unsigned seed;
    };
    for (const Case& c : {Case{0.0, 1}, Case{0.3, 2}, Case{0.7, 3}, Case{0.9, 4}}) {
        SCOPED_TRACE(testing::Message() << "jitter " << c.jitter);
        SurfacePtr s = JitteredSheetAndGrid(12, c.jitter, c.seed);
        const std::vector<int> expected = WordsByGtsTraversal(s.get());
        const bool any = std::count(expected.begin(), expected.end(), 1) > 0;
        ASSERT_TRUE(any);  // the sheet crosses the grid at least
        EXPECT_EQ(Checks().CheckSurfaceSituation_IntersectionMain(s.get()), any);
        EXPECT_EQ(Words(s.get()), expected);
        EXPECT_EQ(Checks().CheckSurfaceSituation_Is_IntersectionMain(s.get()), any);
    }
}

// A surface large enough for its search to be split marks the same faces at every budget, the
// GTS traversal's: folds and a piercing sheet over thousands of faces, searched in parts side
// by side.
TEST(SelfIntersection, ASplitSearchMarksTheSameFacesAtEveryBudget) {
    SurfacePtr s = JitteredSheetAndGrid(40, 0.7, 5);
    const std::vector<int> expected = WordsByGtsTraversal(s.get());
    ASSERT_GT(std::count(expected.begin(), expected.end(), 1), 100);
    for (unsigned int budget : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        const ThreadBudgetScope scope(budget);
        EXPECT_TRUE(Checks().CheckSurfaceSituation_IntersectionMain(s.get()));
        EXPECT_EQ(Words(s.get()), expected);
    }
}

TEST(SelfIntersection, EdgeAgainstQuadrangleUsesItsRealShape) {
    // A quadrangle and a triangle 0.5 above it: the old distance of 0 to a quadrangle would
    // have counted this as crossing.
    SurfacePtr s = Related(MakeSurface({{0, 0, 0},
                                        {2, 0, 0},
                                        {2, 2, 0},
                                        {0, 2, 0},
                                        {0.5, 0.5, 0.5},
                                        {1.5, 0.5, 0.5},
                                        {1, 1.5, 0.5},
                                        {1, 1, -1},
                                        {1, 1, 1},
                                        {3, 3, 1}},
                                       {{0, 1, 2, 3}, {4, 5, 6}}));
    EXPECT_FALSE(Checks().CheckSurfaceSituation_IntersectionMain(s.get()));
    // A vertical edge through the quadrangle's second triangle (2, 3, 0) crosses.
    SurfacePtr t = Related(MakeSurface(
        {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0.5, 1.5, -1}, {0.5, 1.5, 1}, {-3, 3, 0}},
        {{0, 1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(Checks().CheckSurfaceSituation_IntersectionMain(t.get()));
    EXPECT_EQ(Words(t.get()), (std::vector<int>{1, 1}));
}

// An edge end just inside or just outside the too-close tolerance of a face, beside the
// face's box along one axis or inside it: the answer is the distance's, wherever the face
// lies and whether its box is spanned by three corners or four. The edge's other end is far
// from the face.
TEST(SelfIntersection, TooCloseAtTheToleranceAroundTheFacesBox) {
    const double t = G_TooClose_Tolerance;
    struct Case {
        const char* name;
        std::vector<Vec3f> face;  // a triangle or a quadrangle
        Vec3f end;
        bool tooClose;
    };
    const std::vector<Vec3f> triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    // The fourth corner reaches out to x = -1, past the box of the other three; its triangle
    // (2, 3, 0) holds the points near it.
    const std::vector<Vec3f> quadrangle{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {-1, 2, 0}};
    const Case cases[] = {
        {"beside x = 0, inside", triangle, {-0.999 * t, 0.5, 0}, true},
        {"beside x = 0, outside", triangle, {-1.001 * t, 0.5, 0}, false},
        {"beside y = 0, inside", triangle, {0.5, -0.999 * t, 0}, true},
        {"beside y = 0, outside", triangle, {0.5, -1.001 * t, 0}, false},
        {"above, inside", triangle, {0.5, 0.5, 0.999 * t}, true},
        {"above, outside", triangle, {0.5, 0.5, 1.001 * t}, false},
        {"past the fourth corner, inside", quadrangle, {-1 - 0.999 * t, 2, 0}, true},
        {"past the fourth corner, outside", quadrangle, {-1 - 1.001 * t, 2, 0}, false},
    };
    for (const Vec3f& offset : {Vec3f(0, 0, 0), Vec3f(-700, 250, 400)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at offset " << offset.x);
            std::vector<Vec3f> p;
            std::vector<int> corners;
            for (const Vec3f& q : c.face) {
                corners.push_back(static_cast<int>(p.size()));
                p.push_back(q + offset);
            }
            const int end = static_cast<int>(p.size());
            p.insert(p.end(), {c.end + offset, Vec3f(1, 1, 5) + offset, Vec3f(2, 2, 5) + offset});
            SurfacePtr s = Related(MakeSurface(p, {corners, {end, end + 1, end + 2}}));
            CTriangleData* face = s->m_FaceArray[0];
            CEdgeData* edge =
                m_DataEdgeTool.FindConnectEdge(s->m_VertexArray[end], s->m_VertexArray[end + 1]);
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(Checks::CheckEdgeNodeTooClose(edge, face), c.tooClose);
        }
    }
}

TEST(SelfIntersection, MultiSurfaceCheckMarksOwnAndCollisionBits) {
    // A cavity cube, an insert cube pushed halfway into it, a cooling cube far away that
    // crosses itself, and a heater that crosses the cavity but is never tested.
    SurfacePtr cavity = Related(Cube());
    cavity->m_DomainCode = -1;
    SurfacePtr insert = Related(CubeAt(0.5, 0.25, 0.25));
    insert->m_DomainCode = -100;
    SurfacePtr cooling = WithBase({{0.5, 0.5, -1}, {0.5, 0.5, 1}, {3, 3, 0}}, {{3, 4, 5}});
    for (CVertexData* v : cooling->m_VertexArray) v->m_Position += Vec3f(20, 0, 0);
    cooling->m_DomainCode = 1;
    SurfacePtr heater = Related(CubeAt(0.5, 0.5, 0.5));
    heater->m_DomainCode = 201;
    for (CTriangleData* f : heater->m_FaceArray) f->m_AttachData = 77;
    // Overlap-region nodes keep the cavity's faces at x = 1 from the collision bit.
    for (CVertexData* v : cavity->m_VertexArray) v->m_OverlapFlag = v->m_Position.x == 1.0;

    CArray<CSurfaceData*, CSurfaceData*> all;
    for (SurfacePtr* s : {&cavity, &insert, &cooling, &heater}) all.Add(s->get());
    Checks().CheckInputSurfaceIntersectionAndCollisionDection(all);

    // Its own crossing, found again by the combined pass of its kind.
    EXPECT_EQ(Words(cooling.get()), (std::vector<int>{9, 9}));
    EXPECT_EQ(Words(heater.get()), std::vector<int>(12, 0));  // reset, not tested
    int insertHits = 0;
    for (int w : Words(insert.get())) {
        EXPECT_TRUE(w == 0 || w == Checks::kCollisionBit);
        insertHits += w != 0;
    }
    EXPECT_GT(insertHits, 0);
    for (CTriangleData* f : cavity->m_FaceArray) {
        bool overlap = false;
        for (int i = 0; i < 3; ++i) overlap = overlap || f->m_Vertex[i]->m_OverlapFlag;
        const int w = static_cast<int32_t>(f->m_AttachData);
        if (overlap) {
            EXPECT_EQ(w & Checks::kCollisionBit, 0);
        }
    }
}

TEST(SelfIntersection, ParallelQueryGivesTheSameFacesForAnyTeamSize) {
    // A grid of 8 x 8 pierced triangles: many boxes, many hits.
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const int b = static_cast<int>(p.size());
            const double x = 3.0 * i, y = 3.0 * j;
            const double z = (i + j) % 2 ? 2.0 : 0.0;  // every other one lifted clear
            p.insert(p.end(), {{x, y, 0},
                               {x + 2, y, 0},
                               {x, y + 2, 0},
                               {x + 0.5, y + 0.5, z - 1},
                               {x + 0.5, y + 0.5, z + 1},
                               {x + 2.5, y + 2.5, z}});
            f.push_back({b, b + 1, b + 2});
            f.push_back({b + 3, b + 4, b + 5});
        }
    std::vector<std::vector<int>> results;
    const int before = omp_get_max_threads();
    for (int threads : {1, 8, 64}) {
        SurfacePtr s = Related(MakeSurface(p, f));
        for (CTriangleData* t : s->m_FaceArray) t->m_AttachData = 0;
        GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(s.get());
        std::vector<GtsBBox*> boxes;
        for (CTriangleData* t : s->m_FaceArray)
            boxes.push_back(CGtsDataTool().GetDataTriangleBox(t));
        omp_set_num_threads(threads);
        Checks().CheckInputSurfaceIntersectionAndCollisionDection_SUB(tree, Checks::kCollisionBit,
                                                                      boxes);
        omp_set_num_threads(before);
        results.push_back(Words(s.get()));
        for (GtsBBox* b : boxes) gts_object_destroy(GTS_OBJECT(b));
        CGtsDataTool::DestroyBBtree(tree);
    }
    int hits = 0;
    for (int w : results[0]) hits += w == Checks::kCollisionBit;
    EXPECT_EQ(hits, 2 * 32);  // the pierced half: both faces of each pair
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST(SelfIntersection, InterfaceCrossingIsConfirmedByTheFaceBeyondIt) {
    CDataProjectCheckSurfaceIntersection check;
    // An edge with one shared-pair face and one other face.
    SurfacePtr s = Related(TwoTriangles());
    CEdgeData* e = s->m_FaceArray[0]->m_Edge[1];
    ASSERT_EQ(e->m_FaceArray.size(), 2u);
    CTriangleData *shared, *other;
    EXPECT_FALSE(check.CheckThisEdgeTriangle(e, shared, other));
    EXPECT_EQ(shared, nullptr);
    s->m_FaceArray[0]->m_SharedFace1 = s->m_FaceArray[0]->m_SharedFace2 = 1;
    EXPECT_TRUE(check.CheckThisEdgeTriangle(e, shared, other));
    EXPECT_EQ(shared, s->m_FaceArray[0]);
    EXPECT_EQ(other, s->m_FaceArray[1]);
    s->m_FaceArray[1]->m_SharedFace1 = s->m_FaceArray[1]->m_SharedFace2 = 1;
    EXPECT_FALSE(check.CheckThisEdgeTriangle(e, shared, other));

    // Surfaces that do not cross: nothing found, nothing marked.
    SurfacePtr a = Related(Cube());
    SurfacePtr b = Related(CubeAt(5, 0, 0));
    GNode* ta = CGtsDataTool().GetDataSurfaceBBTree(a.get());
    GNode* tb = CGtsDataTool().GetDataSurfaceBBTree(b.get());
    for (CSurfaceData* x : {a.get(), b.get()})
        for (CTriangleData* t : x->m_FaceArray) t->m_AttachData = 0;
    EXPECT_FALSE(
        check.CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformation(
            a.get(), b.get(), ta, tb));
    EXPECT_EQ(
        check
            .CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformationAndMarkAllTriangle(
                a.get(), b.get(), ta, tb),
        0);
    EXPECT_EQ(Words(a.get()), std::vector<int>(12, 0));
    CGtsDataTool::DestroyBBtree(ta);
    CGtsDataTool::DestroyBBtree(tb);
}

// The exact predicate's sign for the four points in this order (GTS, with its tie-break).
int ExactOrientation(const Vec3f (&p)[4]) {
    GtsPoint q[4];
    for (int i = 0; i < 4; ++i) q[i].x = p[i].x, q[i].y = p[i].y, q[i].z = p[i].z;
    return gts_point_orientation_3d_sos(&q[0], &q[1], &q[2], &q[3]);
}

// The floating-point stage answers only where its sign is the exact one: on clear cases both
// ways round, never on exact ties, and on points that are coplanar up to rounding (far from
// the origin, where the determinant is mostly rounding noise) it answers only when right.
TEST(SelfIntersection, FloatingPointOrientationAnswersOnlyWithTheExactSign) {
    const struct {
        const char* name;
        Vec3f p[4];
        int expected;  // the stage's answer: a sign, or 0 for "exact arithmetic decides"
    } cases[] = {
        {"below", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, -1}}, 1},
        {"above", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 1}}, -1},
        {"far from the origin",
         {{1e6, 1e6, 5}, {1e6 + 1, 1e6, 5}, {1e6, 1e6 + 1, 5}, {1e6, 1e6, 6}},
         -1},
        {"coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 7, 0}}, 0},
        {"a repeated point", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 7, 2}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int sign = repair_internal::CertainOrientation(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_EQ(sign, c.expected);
        if (sign != 0) {
            EXPECT_EQ(sign, ExactOrientation(c.p));
        }
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int answered = 0, deferred = 0;
    for (int i = 0; i < 20000; ++i) {
        Vec3f p[4];
        for (int k = 0; k < 4; ++k) p[k] = Vec3f(unit(random), unit(random), unit(random));
        // Every second quadruple has its fourth point in the plane of the others, rounded:
        // the determinant is then of the size of its own rounding error.
        if (i % 2 == 0) {
            const double s = unit(random), t = unit(random);
            p[3] = p[0] + (p[1] - p[0]) * s + (p[2] - p[0]) * t;
        }
        const int sign = repair_internal::CertainOrientation(p[0], p[1], p[2], p[3]);
        if (sign == 0) {
            ++deferred;
            continue;
        }
        ++answered;
        ASSERT_EQ(sign, ExactOrientation(p)) << "quadruple " << i;
    }
    EXPECT_GT(answered, 9000);  // the general half is settled here
    EXPECT_GT(deferred, 1000);  // rounded-coplanar ones are left to exact arithmetic
}

TEST(Folds, ScanFindsFoldedPairsOnly) {
    GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
    SurfacePtr flat = Related(TwoTriangles());
    EXPECT_FALSE(Checks().GetZSituationTriangle(flat.get(), set));
    // The second triangle folded back flat over the first.
    SurfacePtr folded = Related(
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1e-3}}, {{0, 1, 2}, {2, 1, 3}}));
    EXPECT_TRUE(Checks().GetZSituationTriangle(folded.get(), set));
    EXPECT_EQ(g_hash_table_size(set), 2u);
    g_hash_table_destroy(set);
}

TEST(Folds, RepairsDeleteTheTableFacesThatAreNotFolds) {
    using Repair = bool (Checks::*)(CSurfaceData*, GHashTable*);
    for (Repair repair : {static_cast<Repair>(&Checks::fix_Z_Situation),
                          static_cast<Repair>(&Checks::fix_Z_Situation_Without_Situation_INFO)}) {
        SurfacePtr s = Related(Cube());
        for (CTriangleData* f : s->m_FaceArray) f->m_AttachData = 0;
        CTriangleData* doomed = s->m_FaceArray[5];
        GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
        g_hash_table_insert(table, doomed, GINT_TO_POINTER(1));
        EXPECT_TRUE((Checks().*repair)(s.get(), table));
        EXPECT_EQ(s->m_FaceArray.size(), 11u);
        EXPECT_EQ(CheckRelations(s.get()), "");
        g_hash_table_destroy(table);
    }
    SurfacePtr s = Related(Cube());
    EXPECT_TRUE(Checks().fix_Z_Situation_New(s.get(), nullptr));
    EXPECT_EQ(s->m_FaceArray.size(), 12u);
}

TEST(Groups, CountsConnectedPiecesAndTheirClosure) {
    struct Case {
        const char* name;
        SurfacePtr surface;
        std::vector<int> counts;
        std::vector<BYTE> closed;
    };
    Case cases[] = {{"three boxes", Related(ThreeBoxes()), {12, 12, 12}, {1, 1, 1}},
                    {"open sheet", Related(TwoTriangles()), {2}, {0}},
                    {"bow-tie", Related(BowTie()), {1, 1}, {0, 0}}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int group = 5;
        CArray<int, int> counts;
        CArray<BYTE, BYTE> closed;
        EXPECT_EQ(Checks().CheckGroupSurface_WithoutSituation_INFO(c.surface.get(), group, counts,
                                                                   closed),
                  static_cast<int>(c.counts.size()));
        EXPECT_EQ(group, 5 + static_cast<int>(c.counts.size()));
        EXPECT_EQ(std::vector<int>(counts.begin(), counts.end()), c.counts);
        EXPECT_EQ(std::vector<BYTE>(closed.begin(), closed.end()), c.closed);
        EXPECT_EQ(c.surface->m_FaceArray.front()->m_AttachData, 5);
        EXPECT_EQ(c.surface->m_FaceArray.back()->m_AttachData, group - 1);
    }
    // The record form writes the number into word 3.
    SurfacePtr s = Related(ThreeBoxes());
    std::vector<SituationInfo> records(s->m_FaceArray.size());
    for (size_t i = 0; i < records.size(); ++i)
        s->m_FaceArray[i]->m_AttachData = reinterpret_cast<int64_t>(&records[i]);
    int group = 1;
    CArray<int, int> counts;
    CArray<BYTE, BYTE> closed;
    EXPECT_EQ(Checks().CheckGroupSurface(s.get(), group, counts, closed), 3);
    EXPECT_EQ(records[0].word[3], 1);
    EXPECT_EQ(records[35].word[3], 3);
}

TEST(Quality, TableHoldsTheAspectRatioOfEveryFace) {
    SurfacePtr s =
        Related(MakeSurface({{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}}, {{0, 1, 2}}));
    GHashTable* table = Checks().CheckSurfaceQuality(s.get());
    ASSERT_EQ(g_hash_table_size(table), 1u);
    EXPECT_NEAR(*static_cast<double*>(g_hash_table_lookup(table, s->m_FaceArray[0])), 2.0, 1e-6);
    g_hash_table_destroy(table);
    EXPECT_EQ(Checks().CheckSurfaceQuality(nullptr), nullptr);
}

}  // namespace
