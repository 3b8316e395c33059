// The two-object triangulation merges: B takes A's triangles where exactly one edge is
// missing, by a two-face fix (one swapped diagonal) or a three-face fix (two), through B's
// relations and index tables or through a GTS copy of B; the crease and swap tests and the
// pass stop rule behind them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "LegacyObjectFixture.h"
#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyMeshMerge.h"
#include "trellis/ToolObjects.h"

namespace {

using legacy_test::MakeObject;
using legacy_test::Tri;

// A at 0 and B at 1 with B's relations and both objects' index tables made as the per-object
// driver makes them (face -> slot, node -> position).
struct MergePair {
    HostViewScope view;
    CArray<CSurfaceData*> objects;
    CArray<GHashTable*> faceTables, nodeTables;

    MergePair(CSurfaceData* a, CSurfaceData* b) {
        objects.Add(a);
        objects.Add(b);
        objects[1] = m_DataSurfaceTool.BuildRelationship(false, objects[1], false);
        for (int i = 0; i < 2; ++i) {
            GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
            GHashTable* nodes = g_hash_table_new(g_direct_hash, g_direct_equal);
            for (size_t f = 0; f < objects[i]->m_FaceArray.size(); ++f)
                g_hash_table_insert(faces, objects[i]->m_FaceArray[f], GINT_TO_POINTER(f));
            for (size_t n = 0; n < objects[i]->m_VertexArray.size(); ++n)
                g_hash_table_insert(nodes, objects[i]->m_VertexArray[n], GINT_TO_POINTER(n));
            faceTables.Add(faces);
            nodeTables.Add(nodes);
        }
    }
    ~MergePair() {
        for (int i = 0; i < 2; ++i) {
            g_hash_table_destroy(faceTables[i]);
            g_hash_table_destroy(nodeTables[i]);
            m_DataSurfaceTool.RemoveAllRelation(objects[i]);
            delete objects[i];
        }
    }
    CSurfaceData* A() { return objects[0]; }
    CSurfaceData* B() { return objects[1]; }
    /// B's faces as node positions, slot by slot.
    std::vector<Tri> BFaces() {
        std::vector<Tri> faces;
        for (CTriangleData* f : B()->m_FaceArray) {
            Tri t{};
            for (int k = 0; k < 3; ++k) {
                const auto& nodes = B()->m_VertexArray;
                t[static_cast<size_t>(k)] = static_cast<int>(
                    std::find(nodes.begin(), nodes.end(), f->m_Vertex[k]) - nodes.begin());
            }
            faces.push_back(t);
        }
        return faces;
    }
    bool Marked(size_t face) {
        const CTriangleData* f = A()->m_FaceArray[face];
        return f->m_SharedFace1 == 1 && f->m_SharedFace2 == 1;
    }
};

enum class Variant { Repeated, OnePass, Gts };
const Variant kVariants[] = {Variant::Repeated, Variant::OnePass, Variant::Gts};
const char* Name(Variant v) {
    return v == Variant::Repeated ? "repeated" : v == Variant::OnePass ? "one pass" : "gts";
}

void Merge(Variant v, MergePair& p, double size) {
    COCCGeometry worker;
    switch (v) {
        case Variant::Repeated:
            worker.MergeTwoObjectMeshes(p.objects, p.faceTables, p.nodeTables, 0, 1, size);
            break;
        case Variant::OnePass:
            worker.MergeTwoObjectMeshes_OnePass(p.objects, p.faceTables, p.nodeTables, 0, 1, size);
            break;
        case Variant::Gts:
            worker.MergeTwoObjectMeshesGts(p.objects, 0, 1, size);
            break;
    }
}

// The unit square in z = 0 split along (0,0)-(1,1) in A (normals +z) and along (1,0)-(0,1) in
// B (normals -z, as a touching body's). Nodes: 0 (0,0), 1 (1,1), 2 (1,0), 3 (0,1). The first
// A face (0, 2, 1) lacks B's edge 1-0; B's diagonal 2-3 crosses it.
std::vector<Vec3f> Square() {
    return {Vec3f(0, 0, 0), Vec3f(1, 1, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
}
const std::vector<Tri> kSquareA = {{0, 2, 1}, {0, 1, 3}};
const std::vector<Tri> kSquareB = {{0, 3, 2}, {3, 1, 2}};

// The fan of B around apex 2 = R (1.5, 1) over P = 0 (0, 0) and Q = 1 (3, 0), with 3 = X1
// and 4 = X2 on the far side of P-Q: A's face (P, Q, R) lacks P-Q, and both B edges R-X cross
// it. `depth` is the y of X1 and X2 (positive: within the tolerance above P-Q, bent inwards).
std::vector<Vec3f> Fan(double depth) {
    return {Vec3f(0, 0, 0), Vec3f(3, 0, 0), Vec3f(1.5, 1, 0), Vec3f(1, depth, 0),
            Vec3f(2, depth, 0)};
}
const std::vector<Tri> kFanB = {{2, 3, 0}, {2, 4, 3}, {2, 1, 4}};

// The normal of B's face in `slot` points to -z.
bool FacesDown(MergePair& p) {
    for (CTriangleData* f : p.B()->m_FaceArray) {
        const Vec3f n = (f->m_Vertex[1]->m_Position - f->m_Vertex[0]->m_Position)
                            .cross(f->m_Vertex[2]->m_Position - f->m_Vertex[0]->m_Position);
        if (!(n.z < 0.0)) return false;
    }
    return true;
}

std::set<std::set<int>> AsSets(const std::vector<Tri>& faces) {
    std::set<std::set<int>> sets;
    for (const Tri& t : faces) sets.insert({t[0], t[1], t[2]});
    return sets;
}

}  // namespace

TEST(LegacyMeshMerge, TwoFaceFixPutsAsTriangleReversedIntoTheOldSlots) {
    for (Variant v : kVariants) {
        MergePair p(MakeObject(Square(), kSquareA), MakeObject(Square(), kSquareB));
        Merge(v, p, 2.0);
        // A's face reversed in the first slot, the triangle beyond the missing edge in the
        // second; the count stays; B stays oriented.
        EXPECT_EQ(p.BFaces(), (std::vector<Tri>{{2, 0, 1}, {1, 0, 3}})) << Name(v);
        EXPECT_TRUE(FacesDown(p)) << Name(v);
        // Both of A's faces now lie in B (the second one seen after the fix).
        EXPECT_TRUE(p.Marked(0)) << Name(v);
        EXPECT_TRUE(p.Marked(1)) << Name(v);
        EXPECT_EQ(p.B()->m_VertexArray.size(), 4u) << Name(v);
    }
}

TEST(LegacyMeshMerge, NothingChangesWithoutMatchedFlaggedNodes) {
    struct Case {
        const char* what;
        double size;
        bool emptyB, emptyA, unflagged;
    };
    const Case cases[] = {{"size 0", 0.0, false, false, false},
                          {"negative size", -2.0, false, false, false},
                          {"B without nodes", 2.0, true, false, false},
                          {"A without faces", 2.0, false, true, false},
                          {"a node without the overlap flag", 2.0, false, false, true}};
    for (Variant v : kVariants) {
        for (const Case& c : cases) {
            MergePair p(MakeObject(Square(), c.emptyA ? std::vector<Tri>{} : kSquareA),
                        c.emptyB ? MakeObject({}, {}) : MakeObject(Square(), kSquareB));
            if (c.unflagged) {
                p.A()->m_VertexArray[2]->m_OverlapFlag = 0;
                p.A()->m_VertexArray[3]->m_OverlapFlag = 0;
            }
            const std::vector<Tri> before = p.BFaces();
            Merge(v, p, c.size);
            const std::string where = std::string(Name(v)) + ", " + c.what;
            EXPECT_EQ(p.BFaces(), before) << where;
            for (size_t f = 0; f < p.A()->m_FaceArray.size(); ++f)
                EXPECT_FALSE(p.Marked(f)) << where;
            EXPECT_EQ(LegacyKdSearch.Tree, nullptr) << where;
        }
    }
}

// The first B face of the square folded along B's diagonal 2-3 by `degrees`, by lifting node
// 0 (and A's node 0 with it, so that the nodes still match).
std::vector<Vec3f> FoldedSquare(double degrees) {
    const double a = degrees * M_PI / 180.0;
    std::vector<Vec3f> points = Square();
    points[0] =
        Vec3f(0.5 - 0.5 * std::cos(a), 0.5 - 0.5 * std::cos(a), std::sqrt(0.5) * std::sin(a));
    return points;
}

TEST(LegacyMeshMerge, ACreaseOrBoundaryDiagonalIsNotSwapped) {
    struct Case {
        double degrees;
        bool swapped;
    };
    // Exactly 10 degrees is no crease yet; just above it is.
    const Case cases[] = {{0.0, true}, {10.0, true}, {10.001, false}, {30.0, false}};
    for (Variant v : kVariants) {
        for (const Case& c : cases) {
            MergePair p(MakeObject(FoldedSquare(c.degrees), kSquareA),
                        MakeObject(FoldedSquare(c.degrees), kSquareB));
            Merge(v, p, 2.0);
            const std::string where = std::string(Name(v)) + " at " + std::to_string(c.degrees);
            EXPECT_EQ(p.BFaces() != kSquareB, c.swapped) << where;
            EXPECT_EQ(p.Marked(0), c.swapped) << where;
        }
    }
}

TEST(LegacyMeshMerge, CreaseTestByTheAngleOfTheFirstTwoFaces) {
    struct Case {
        double degrees;
        bool crease;
    };
    const Case cases[] = {{0.0, false}, {9.99, false},  {10.0, false},  {10.01, true},
                          {90.0, true}, {169.99, true}, {170.0, false}, {175.0, false}};
    for (const Case& c : cases) {
        MergePair p(MakeObject(Square(), kSquareA), MakeObject(FoldedSquare(c.degrees), kSquareB));
        COCCGeometry worker;
        EXPECT_EQ(worker.IsCreaseEdge(p.objects, p.nodeTables, 1, 2, 3), c.crease) << c.degrees;
        EXPECT_EQ(worker.IsCreaseEdge2(p.objects, 1, 3, 2), c.crease) << c.degrees;
    }
    // An edge with one face, or none, and a face without a normal count as creases.
    MergePair single(MakeObject(Square(), kSquareA), MakeObject(Square(), {{0, 3, 2}}));
    EXPECT_TRUE(COCCGeometry().IsCreaseEdge(single.objects, single.nodeTables, 1, 2, 3));
    EXPECT_TRUE(COCCGeometry().IsCreaseEdge2(single.objects, 1, 0, 1));
    std::vector<Vec3f> flat = Square();
    flat[0] = Vec3f(0.5, 0.5, 0);  // on the diagonal: no area
    MergePair degenerate(MakeObject(Square(), kSquareA), MakeObject(flat, kSquareB));
    EXPECT_TRUE(COCCGeometry().IsCreaseEdge2(degenerate.objects, 1, 2, 3));
}

TEST(LegacyMeshMerge, ThreeFaceFixReplacesTheFanOnTheSideOfItsFaces) {
    // A's face in its three rotations, so that each edge of it is the missing one in turn.
    const std::vector<Tri> rotations = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    for (Variant v : kVariants) {
        for (const Tri& a : rotations) {
            MergePair p(MakeObject(Fan(-1.0), {a}), MakeObject(Fan(-1.0), kFanB));
            const std::vector<Tri> before = p.BFaces();
            Merge(v, p, 2.0);
            const std::string where = std::string(Name(v)) + " rotation " + std::to_string(a[0]);
            const std::vector<Tri> faces = p.BFaces();
            ASSERT_EQ(faces.size(), 3u) << where;
            // The three slots now tile the same polygon, A's triangle among them, every node
            // still used, all on the side of the faces they replaced.
            EXPECT_EQ(AsSets(faces).count({0, 1, 2}), 1u) << where;
            std::set<int> used;
            double area = 0.0;
            for (const Tri& t : faces) {
                used.insert(t.begin(), t.end());
                area += COCCGeometry().CalculateNodeTriangleArea(p.objects, 1, t[0], t[1], t[2]);
            }
            EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4})) << where;
            EXPECT_NEAR(area, 3.5, 1e-12) << where;
            EXPECT_TRUE(FacesDown(p)) << where;
            EXPECT_NE(faces, before) << where;
            // Only the repeated merge comes back to mark A's face.
            EXPECT_EQ(p.Marked(0), v == Variant::Repeated) << where;
        }
    }
}

TEST(LegacyMeshMerge, GtsMergeGivesTheSameSlotsAsTheOnePassMerge) {
    // Fixtures whose faces are found around the matched nodes in slot order.
    struct Case {
        const char* what;
        std::vector<Vec3f> points;
        std::vector<Tri> a, b;
    };
    const Case cases[] = {{"square", Square(), kSquareA, kSquareB},
                          {"fan", Fan(-1.0), {{2, 0, 1}}, kFanB}};
    for (const Case& c : cases) {
        MergePair one(MakeObject(c.points, c.a), MakeObject(c.points, c.b));
        MergePair gts(MakeObject(c.points, c.a), MakeObject(c.points, c.b));
        Merge(Variant::OnePass, one, 2.0);
        Merge(Variant::Gts, gts, 2.0);
        EXPECT_NE(one.BFaces(), c.b) << c.what;
        EXPECT_EQ(gts.BFaces(), one.BFaces()) << c.what;
        for (size_t f = 0; f < c.a.size(); ++f) EXPECT_EQ(gts.Marked(f), one.Marked(f)) << c.what;
    }
}

TEST(LegacyMeshMerge, ThreeFaceFixNeedsAConvexQuadrilateral) {
    // X1 and X2 bent in above P-Q (within the tolerance): neither crossing edge can be swapped.
    for (Variant v : kVariants) {
        MergePair p(MakeObject(Fan(0.05), {{0, 1, 2}}), MakeObject(Fan(0.05), kFanB));
        Merge(v, p, 2.0);
        EXPECT_EQ(p.BFaces(), kFanB) << Name(v);
        EXPECT_FALSE(p.Marked(0)) << Name(v);
    }
    // The swap itself: the convex quadrilateral gives (K, L, p) and (K, L, q).
    MergePair convex(MakeObject(Fan(-1.0), {{0, 1, 2}}), MakeObject(Fan(-1.0), kFanB));
    int first[3], second[3];
    ASSERT_TRUE(COCCGeometry().ComputeEdgeSwap(convex.objects, convex.nodeTables, 1, 0, 1, 3, 2,
                                               first, second));
    EXPECT_EQ((Tri{first[0], first[1], first[2]}), (Tri{0, 4, 3}));
    EXPECT_EQ((Tri{second[0], second[1], second[2]}), (Tri{0, 4, 2}));
    int k1, l1, p1, k2, l2, q2;
    EXPECT_FALSE(COCCGeometry().ComputeEdgeSwap2(convex.objects, 1, 0, 2, 3, 2, k1, l1, p1, k2, l2,
                                                 q2));  // face 2 lacks node 3
}

TEST(LegacyMeshMerge, CoincidentNodesNeverStopTheMerge) {
    // B gets a fifth node on A's edge end (0, 0) and a face with it and node 0 that holds the
    // apex: the edge between the two coincident nodes cannot be built.
    std::vector<Vec3f> points = Square();
    points.push_back(Vec3f(0, 0, 0));
    std::vector<Tri> faces = kSquareB;
    faces.push_back({2, 0, 4});
    for (Variant v : kVariants) {
        MergePair p(MakeObject(Square(), kSquareA), MakeObject(points, faces));
        EXPECT_NO_THROW(Merge(v, p, 2.0)) << Name(v);
        EXPECT_EQ(p.B()->m_VertexArray.size(), 5u) << Name(v);
        EXPECT_EQ(p.B()->m_FaceArray.size(), 3u) << Name(v);
    }
    EXPECT_TRUE(legacy_internal::SegmentEdge(Vec3f(1, 2, 3), Vec3f(1, 2, 3)).IsNull());
    EXPECT_FALSE(COCCGeometry().CheckTwoEdgesCross(
        legacy_internal::SegmentEdge(Vec3f(0, 0, 0), Vec3f(1, 1, 0)), TopoDS_Edge(), 2.0));
}

TEST(LegacyMeshMerge, EdgesCrossOnlyAwayFromSharedEnds) {
    using legacy_internal::SegmentEdge;
    const TopoDS_Edge pq = SegmentEdge(Vec3f(0, 0, 0), Vec3f(2, 0, 0));
    struct Case {
        Vec3f from, to;
        bool crosses;
    };
    const Case cases[] = {
        {Vec3f(1, -1, 0), Vec3f(1, 1, 0), true},       // a proper crossing
        {Vec3f(1, 0.05, 0), Vec3f(1, 1, 0), true},     // an end within size / 20
        {Vec3f(1, 0.1, 0), Vec3f(1, 1, 0), false},     // exactly size / 20 away
        {Vec3f(0, 0, 0), Vec3f(-1, 1, 0), false},      // sharing an end only
        {Vec3f(1, -1, 0.2), Vec3f(1, 1, 0.2), false},  // passing over it
    };
    for (const Case& c : cases)
        EXPECT_EQ(COCCGeometry().CheckTwoEdgesCross(pq, SegmentEdge(c.from, c.to), 2.0), c.crosses)
            << c.from.x << " " << c.from.y << " " << c.from.z;
}

TEST(LegacyMeshMerge, PassesStopWhenFixesRunOutOrRepeat) {
    struct Case {
        std::vector<int> fixes;  // fixes the passes would make, in turn (the last repeats)
        int passes;
    };
    const Case cases[] = {{{0}, 1}, {{1}, 3}, {{2}, 5}, {{7}, 5}, {{3, 2, 0}, 3}, {{3, 1}, 6}};
    for (const Case& c : cases) {
        legacy_internal::MergePassRule rule;
        int passes = 0;
        while (passes < 100 && rule.RunAnother()) {
            const size_t i = std::min(static_cast<size_t>(passes), c.fixes.size() - 1);
            ++passes;
            if (!rule.Record(c.fixes[i])) break;
        }
        EXPECT_EQ(passes, c.passes) << c.fixes.front() << " first";
    }
}

TEST(LegacyMeshMerge, GtsMergeKeepsNormalsAndRelationsOfRewrittenFaces) {
    MergePair p(MakeObject(Square(), kSquareA), MakeObject(Square(), kSquareB));
    Merge(Variant::Gts, p, 2.0);
    for (CTriangleData* f : p.B()->m_FaceArray) {
        EXPECT_NEAR(f->m_Normal.z, -1.0, 1e-12);
        // Slot i's edge joins nodes i and i + 1, and lists the face.
        for (int k = 0; k < 3; ++k) {
            const CEdgeData* e = f->m_Edge[k];
            ASSERT_NE(e, nullptr);
            const std::set<CVertexData*> ends = {e->m_Vertex[0], e->m_Vertex[1]};
            EXPECT_EQ(ends, (std::set<CVertexData*>{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}));
            EXPECT_NE(std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), f),
                      e->m_FaceArray.end());
        }
    }
}
