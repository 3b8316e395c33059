/*
 * Checks the border and edge-editing functions on small surfaces whose node and face counts can be
 * worked out by hand. The fixtures build bare meshes and Related adds the node, edge and face
 * relations that the edits and edge lookups rely on. An edit is followed by HastableUpdataVector
 * before the node or face arrays are read, and then CheckRelations and often
 * IsConsistentlyOriented judge the result. Refused edits are compared with a snapshot taken
 * beforehand, and recorded edits are closed with AddStage and taken back with UndoOneStage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "common/HostViewScope.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/ToolObjects.h"
#include "trellis/Undo_CSurfaceData.h"

using namespace fixtures;

namespace {

// An open tube of n quadrangles around the z axis between z = 0 and z = 1: two border loops.
SurfacePtr Tube(int n) {
    // Node 2k lies at z = 0 and node 2k + 1 straight above it at z = 1, so the face indices below
    // depend on the two nodes being added in this order.
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        p.emplace_back(std::cos(a), std::sin(a), 0), p.emplace_back(std::cos(a), std::sin(a), 1);
    }
    for (int k = 0; k < n; ++k) {
        // The modulo closes the ring: for n = 6 and k = 5, m is 0 and the face is {10, 0, 1, 11}.
        // Without it the last face would name nodes that do not exist.
        const int m = (k + 1) % n;
        f.push_back({2 * k, 2 * m, 2 * m + 1, 2 * k + 1});
    }
    return MakeSurface(p, f);
}

// A 5 x 3 grid of unit quadrangles with the quadrangles (1, 1) and (3, 1) left out: an outer
// border and two holes.
SurfacePtr GridWithTwoHoles() {
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    // Node (i, j) gets the index 6 * j + i, as a row holds six nodes; the face at i = 0, j = 0 is
    // therefore {0, 1, 7, 6}.
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 5; ++i) p.emplace_back(i, j, 0);
    // The holes span x = 1 to 2 and x = 3 to 4, so they share no node with each other or with the
    // outer border, and no loop touches another.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            if (!(j == 1 && (i == 1 || i == 3)))
                f.push_back({6 * j + i, 6 * j + i + 1, 6 * (j + 1) + i + 1, 6 * (j + 1) + i});
    return MakeSurface(p, f);
}

// Finds the loops with the flag that also drops the relations afterwards, so a caller who needs
// edges must run Related again. The returned pointers are the surface's own nodes and last only as
// long as the surface.
std::vector<std::vector<CVertexData*>> LoopsOf(CSurfaceData* s) {
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, s, true);
    std::vector<std::vector<CVertexData*>> nodes;
    for (Boundary_Loop_Verex& loop : loops) {
        nodes.emplace_back();
        // GetVertex counts from 1 to Vertex_Num() inclusive; the two checks below pin down that
        // the positions just outside this range give null.
        for (int i = 1; i <= loop.Vertex_Num(); ++i) nodes.back().push_back(loop.GetVertex(i));
        EXPECT_EQ(loop.GetVertex(0), nullptr);
        EXPECT_EQ(loop.GetVertex(loop.Vertex_Num() + 1), nullptr);
        // The nodes have been copied out by now, so the loop can give up its own data before the
        // vector goes.
        loop.Destroy();
    }
    return nodes;
}

// True when consecutive loop nodes (cyclically) share a border edge.
bool FollowsBorder(const std::vector<CVertexData*>& loop) {
    // Needs a surface with relations, since the edge is looked up from its two nodes. An empty
    // loop counts as following the border.
    for (size_t i = 0; i < loop.size(); ++i) {
        // The modulo pairs the last node with the first, so the closing edge is checked too. A
        // border edge is one with exactly one face.
        CEdgeData* e = m_DataSurfaceTool.TwoVertexIsEdge(loop[i], loop[(i + 1) % loop.size()]);
        if (!e || e->m_FaceArray.size() != 1) return false;
    }
    return true;
}

TEST(BorderLoops, TableOfMeshes) {
    struct Case {
        const char* name;
        SurfacePtr surface;
        std::vector<size_t> sizes;  // sorted
    };
    // Expected loop lengths: a tube of six quadrangles has a ring of 6 nodes at each end, and the
    // 5 x 3 grid has 2 * (5 + 3) = 16 nodes on its outer border and 4 around each hole.
    Case cases[] = {
        {"open triangle", MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), {3}},
        {"closed cube", Cube(), {}},
        {"tube", Tube(6), {6, 6}},
        {"grid with two holes", GridWithTwoHoles(), {4, 4, 16}},
    };
    for (Case& c : cases) {
        CSurfaceData* s = c.surface.get();
        const auto loops = LoopsOf(s);
        std::vector<size_t> sizes;
        std::set<CVertexData*> all;
        for (const auto& loop : loops) {
            sizes.push_back(loop.size());
            const std::set<CVertexData*> distinct(loop.begin(), loop.end());
            EXPECT_EQ(distinct.size(), loop.size()) << c.name << ": a node twice in a loop";
            all.insert(loop.begin(), loop.end());
        }
        // Sorted because this test makes no demand on the order in which the loops are found.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.sizes) << c.name;
        // The relations were removed as asked.
        for (CVertexData* v : s->m_VertexArray) EXPECT_TRUE(v->m_EdgeArray.empty()) << c.name;
        // The count agrees, and leaves the attach words as they were.
        InitCSurfaceData_Vertex_AttachData(s, 42);
        // The attach words were set to 42 just before, so a count that used them as marks and did
        // not put them back would show in the next check.
        EXPECT_EQ(FindBoundaryNumber(s, true), static_cast<int>(c.sizes.size())) << c.name;
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 42);
        // Each loop walks along border edges.
        s = Related(std::move(c.surface)).release();
        // LoopsOf left the surface without edges, which FollowsBorder needs, so the relations were
        // built again. Ownership passed through Related and now returns to the case, which keeps
        // the loop nodes alive for the checks.
        c.surface.reset(s);
        for (const auto& loop : loops) EXPECT_TRUE(FollowsBorder(loop)) << c.name;
    }
    // Starts with two entries so that the call must empty the list even when there is no surface;
    // an untouched vector would fail.
    std::vector<Boundary_Loop_Verex> none(2);
    FindAllBoundaryVertexLoop(none, nullptr, true);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(FindBoundaryNumber(nullptr, true), 0);
}

TEST(BorderLoops, SameLoopsWhateverTheBuildOrder) {
    SurfacePtr a = GridWithTwoHoles();
    SurfacePtr b = GridWithTwoHoles();
    std::reverse(b->m_FaceArray.begin(), b->m_FaceArray.end());
    std::reverse(b->m_VertexArray.begin(), b->m_VertexArray.end());
    // The two surfaces have different node objects, so loops are compared by coordinates. Nothing
    // is sorted here: the order of the loops, the start node and the direction must agree as well.
    auto positions = [](CSurfaceData* s) {
        std::vector<std::vector<std::array<double, 3>>> out;
        for (const auto& loop : LoopsOf(s)) {
            out.emplace_back();
            for (CVertexData* v : loop)
                out.back().push_back({v->m_Position.x, v->m_Position.y, v->m_Position.z});
        }
        return out;
    };
    EXPECT_EQ(positions(a.get()), positions(b.get()));
}

TEST(FindAllTriangleWithinBoundary, StopsAtTheBorderEdges) {
    SurfacePtr s = Related(QuadStrip(4));
    GHashTable* border = g_hash_table_new(g_direct_hash, g_direct_equal);
    // With no edge in the border table the walk crosses every inner edge and reaches all 4
    // quadrangles. The returned table belongs to the caller, who destroys it.
    GHashTable* all = FindAllTriangleWithinBoundary(border, s->m_FaceArray[0]);
    EXPECT_EQ(g_hash_table_size(all), 4u);
    g_hash_table_destroy(all);
    CEdgeData* cut = m_DataSurfaceTool.TwoVertexIsEdge(s->m_VertexArray[4], s->m_VertexArray[5]);
    // The edge between nodes 4 and 5 cuts the strip in the middle, so from face 0 only 2 of the 4
    // faces can be reached.
    g_hash_table_add(border, cut);
    GHashTable* left = FindAllTriangleWithinBoundary(border, s->m_FaceArray[0]);
    EXPECT_EQ(g_hash_table_size(left), 2u);
    g_hash_table_destroy(left);
    EXPECT_EQ(FindAllTriangleWithinBoundary(nullptr, s->m_FaceArray[0]), nullptr);
    EXPECT_EQ(FindAllTriangleWithinBoundary(border, nullptr), nullptr);
    g_hash_table_destroy(border);
}

TEST(EdgeOrder, BothOrdersTurnEdgesAndOrderNodeLists) {
    for (bool fix : {true, false}) {
        SurfacePtr s = Related(Fan());
        std::vector<CEdgeData*> array;
        m_DataSurfaceTool.Surface_Edge_Array(s.get(), array);
        // Handed over in reverse, so that the sort has to move edges instead of receiving them in
        // the order in which they were collected.
        std::vector<void*> edges(array.rbegin(), array.rend());
        if (fix)
            SortEdgeData_fix(s.get(), edges);
        else
            SortEdgeData(s.get(), edges);
        // A node's number is its position in m_VertexArray; the linear search is cheap enough for
        // a mesh this small.
        auto number = [&s](const CVertexData* v) {
            return std::find(s->m_VertexArray.begin(), s->m_VertexArray.end(), v) -
                   s->m_VertexArray.begin();
        };
        std::vector<std::pair<long, long>> keys;
        for (void* p : edges) {
            auto* e = static_cast<CEdgeData*>(p);
            // Both orders must also turn each edge so that its lower-numbered node comes first,
            // whatever way it pointed before.
            EXPECT_LT(number(e->m_Vertex[0]), number(e->m_Vertex[1]));
            keys.emplace_back(number(e->m_Vertex[0]), number(e->m_Vertex[1]));
        }
        // SortEdgeData orders by the pair of node numbers, so (0, 5) comes before (1, 2).
        // SortEdgeData_fix goes by position and need not satisfy this.
        if (!fix) {
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        }
        if (fix)
            for (size_t i = 1; i < edges.size(); ++i) {
                auto mid = [](void* p) {
                    auto* e = static_cast<CEdgeData*>(p);
                    return (e->m_Vertex[0]->m_Position + e->m_Vertex[1]->m_Position) * 0.5;
                };
                const Vec3f a = mid(edges[i - 1]), b = mid(edges[i]);
                // Midpoints are ordered by x, then y, then z. The last comparison allows equality,
                // so two edges with the same midpoint may stand in either order.
                EXPECT_TRUE(a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z <= b.z))));
            }
        // Sorting the array alone is not enough: the edge list of each node must follow the same
        // order, which shows as rising positions in the sorted array.
        for (CVertexData* v : s->m_VertexArray) {
            std::vector<long> at;
            for (CEdgeData* e : v->m_EdgeArray)
                at.push_back(std::find(edges.begin(), edges.end(), e) - edges.begin());
            EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
        }
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
}

TEST(FillOneHole, ClosesOnlyTheTriangularHole) {
    // A tetrahedron without its face (1, 2, 3) and, apart, a cube without its bottom.
    SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                               {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}});
    SurfacePtr cube = CubeAt(5, 0, 0);
    // Starts at 2 to leave out cube faces 0 and 1, the two triangles of the bottom. The other ten
    // leave a border of four nodes there.
    for (int k = 2; k < 12; ++k) {
        FaceNodes nodes;
        for (int i = 0; i < 3; ++i)
            nodes.push_back(4 + static_cast<int>(std::find(cube->m_VertexArray.begin(),
                                                           cube->m_VertexArray.end(),
                                                           cube->m_FaceArray[k]->m_Vertex[i]) -
                                                 cube->m_VertexArray.begin()));
        // True only on the first pass, when the array holds the 4 tetrahedron nodes; adding the 8
        // cube nodes brings it to 12. They must be in place before AddFace, whose indices are
        // shifted by 4 to reach them.
        if (s->m_VertexArray.size() < 12)
            for (CVertexData* v : cube->m_VertexArray)
                s->m_VertexArray.push_back(new CVertexData(v->m_Position));
        AddFace(s.get(), nodes);
    }
    s = Related(std::move(s));
    CUndo_CSurfaceData undo;
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(s.get());
    FillOneHole(surfaces, &undo);
    s->HastableUpdataVector(nullptr);
    // 3 tetrahedron faces, 10 cube faces and the 1 triangle that closes the hole.
    EXPECT_EQ(s->m_FaceArray.size(), 14u);
    ASSERT_EQ(undo.m_StepArray.size(), 1u);
    EXPECT_EQ(undo.m_StepArray[0].m_ChangeKind, CUndo_CSurfaceDataStep::kFaceAdded);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    EXPECT_EQ(FindBoundaryNumber(s.get(), false), 1);  // the cube's bottom stays open
    // A lone triangle is no hole.
    SurfacePtr lone = Related(MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    CArray<CSurfaceData*, CSurfaceData*> one;
    one.Add(lone.get());
    // The border of a lone triangle also has three nodes, so loop length alone must not decide;
    // filling it would lay a second face on the same nodes.
    FillOneHole(one, nullptr);
    EXPECT_EQ(g_hash_table_size(lone->m_FaceTable), 1u);
}

TEST(ReplaceNode, SharedEdgeFacesGoTheOthersAreRebuiltAndUndone) {
    SurfacePtr s = Related(Fan());
    std::vector<CVertexData*> v = s->m_VertexArray;
    CUndo_CSurfaceData undo;
    // Holds an unrelated node beforehand to show that the call replaces the contents of the list
    // and does not append to them.
    std::vector<CVertexData*> freed{v[3]};
    ASSERT_TRUE(ReplaceCVertexDataInCSurfaceData(v[0], v[1], s.get(), &undo, 170.0, &freed));
    s->HastableUpdataVector(nullptr);
    EXPECT_EQ(freed, std::vector<CVertexData*>{v[0]});
    // Of the 6 faces around v[0], the 2 that also hold v[1] disappear and the other 4 are rebuilt
    // with v[1]: 9 - 6 + 4 = 7.
    EXPECT_EQ(s->m_FaceArray.size(), 7u);  // 6 fan faces became 4
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    for (CTriangleData* f : s->m_FaceArray)
        EXPECT_EQ(std::count(f->m_Vertex, f->m_Vertex + 3, v[0]), 0);
    EXPECT_EQ(undo.m_StepArray.size(), 10u);  // 4 added, 6 removed

    // AddStage groups the ten recorded steps into one stage, so a single UndoOneStage brings back
    // all 9 faces.
    undo.AddStage();
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(s.get());
    undo.UndoOneStage(surfaces);
    EXPECT_EQ(s->m_FaceArray.size(), 9u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
}

TEST(ReplaceNode, RefusalsChangeNothing) {
    struct Case {
        int u, w;
        double maxAngle;
        const char* why;
    };
    // The first case is the replacement that succeeds above with a limit of 170 degrees. The
    // second has a limit of 179, so that the turned face and not the corner angle is the reason
    // for refusing.
    const Case cases[] = {
        {0, 1, 100.0, "a rebuilt corner of 120 degrees"},
        {2, 5, 179.0, "a rebuilt face turned over"},
    };
    for (const Case& c : cases) {
        SurfacePtr s = Related(Fan());
        const RelationSnapshot before = Snapshot(s.get());
        CUndo_CSurfaceData undo;
        std::vector<CVertexData*> freed;
        EXPECT_FALSE(ReplaceCVertexDataInCSurfaceData(s->m_VertexArray[c.u], s->m_VertexArray[c.w],
                                                      s.get(), &undo, c.maxAngle, &freed))
            << c.why;
        EXPECT_TRUE(Snapshot(s.get()) == before) << c.why;
        EXPECT_TRUE(undo.m_StepArray.empty()) << c.why;
        EXPECT_TRUE(freed.empty()) << c.why;
    }
    // Quadrangles are refused even with the widest limit of 180 degrees, so the refusal does not
    // come from an angle.
    SurfacePtr s = Related(QuadStrip(2));
    EXPECT_FALSE(ReplaceCVertexDataInCSurfaceData(s->m_VertexArray[2], s->m_VertexArray[4], s.get(),
                                                  nullptr, 180.0, nullptr));  // quadrangles
    EXPECT_FALSE(ReplaceCVertexDataInCSurfaceData(nullptr, s->m_VertexArray[4], s.get(), nullptr,
                                                  180.0, nullptr));
}

// Triangle (u, a, b) facing +z with u = node 0, and node 3 = w on a face of its own far away:
// replacing u by w rebuilds the triangle as (w, a, b).
SurfacePtr TriangleAndNode(const Vec3f& w) {
    return Related(MakeSurface({{0.5, 1, 0}, {0, 0, 0}, {1, 0, 0}, w, {5, 5, 5}, {6, 5, 5}},
                               {{0, 1, 2}, {3, 4, 5}}));
}

TEST(ReplaceNode, RebuiltFaceMayTurnUpTo90DegreesAndKeepsCornersBelowTheLimit) {
    // w on the circle around a-b through u: the rebuilt face turns by the angle of w.
    auto onCircle = [](double degrees) {
        // At 0 degrees w coincides with u = (0.5, 1, 0). Its distance to a-b stays 1, so the
        // corners keep their size and only the turn varies: the z part of the rebuilt normal
        // follows cos(degrees), about 0.087 at 85 and -0.087 at 95.
        const double r = degrees * M_PI / 180.0;
        return Vec3f(0.5, std::cos(r), std::sin(r));
    };
    // The largest corner of (w, a, b) for w = (0.5, 0.5, 0), as the check measures it (90).
    const Vec3f square(0.5, 0.5, 0);
    // Measured instead of written as 90, because the last two cases hang on the final bit of the
    // value and rounding may leave it slightly off.
    double largest = 0.0;
    {
        SurfacePtr s = TriangleAndNode(square);
        CTriangleData probe;
        // The nodes go in as (w, a, b), the order of the rebuilt face, so that the angles are
        // computed from the same corners in the same sequence.
        probe.m_Vertex[0] = s->m_VertexArray[3];
        probe.m_Vertex[1] = s->m_VertexArray[1];
        probe.m_Vertex[2] = s->m_VertexArray[2];
        std::vector<double> angles;
        CTriangleDataCornerAngle(&probe, angles, true);
        for (double a : angles) largest = std::max(largest, a);
        ASSERT_NEAR(largest, 90.0, 1e-9);
    }
    struct Case {
        const char* why;
        Vec3f w;
        double maxAngle;
        bool done;
    };
    // nextafter gives the smallest double above the measured corner. Passing there and failing at
    // the corner itself shows that the limit is exclusive.
    const Case cases[] = {
        {"turned 85 degrees", onCircle(85), 170.0, true},
        {"turned 95 degrees", onCircle(95), 170.0, false},
        {"largest corner just below the limit", square, std::nextafter(largest, 180.0), true},
        {"largest corner at the limit", square, largest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SurfacePtr s = TriangleAndNode(c.w);
        CVertexData* u = s->m_VertexArray[0];
        CVertexData* w = s->m_VertexArray[3];
        const RelationSnapshot before = Snapshot(s.get());
        const bool done =
            ReplaceCVertexDataInCSurfaceData(u, w, s.get(), nullptr, c.maxAngle, nullptr);
        EXPECT_EQ(done, c.done);
        if (!done) {
            EXPECT_TRUE(Snapshot(s.get()) == before);
            continue;
        }
        s->HastableUpdataVector(nullptr);  // u is gone
        // u and w share no face here, so none disappears: the triangle is replaced by its rebuilt
        // form and the distant one stays.
        EXPECT_EQ(s->m_FaceArray.size(), 2u);
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
}

TEST(ReplaceNodeChangeData, CollapsesAnInteriorEdgeOfAClosedMesh) {
    SurfacePtr s = Related(Cube());
    CVertexData* u = s->m_VertexArray[3];
    CVertexData* w = s->m_VertexArray[0];
    ReplaceCVertexDataInCSurfaceData_change_data(u, w, s.get());
    s->HastableUpdataVector(nullptr);
    // The edge between u and w has two faces, which vanish with it: 12 - 2 = 10 faces, and 8 - 1 =
    // 7 nodes as u goes.
    EXPECT_EQ(s->m_FaceArray.size(), 10u);
    EXPECT_EQ(s->m_VertexArray.size(), 7u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    // Nodes that share no edge: nothing.
    const RelationSnapshot before = Snapshot(s.get());
    ReplaceCVertexDataInCSurfaceData_change_data(s->m_VertexArray[0], s->m_VertexArray[0], nullptr);
    EXPECT_TRUE(Snapshot(s.get()) == before);
}

TEST(ReplaceNodeChangeDataDeathTest, ABorderSideEdgeBreaksTheCallersGuarantee) {
#ifndef NDEBUG
    // This style runs the test program afresh for the dying statement, which suits a process that
    // may have other threads. The surface is built inside the statement, so the parent never holds
    // it. With NDEBUG defined, the test has nothing to check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SurfacePtr s = Related(Fan());
            ReplaceCVertexDataInCSurfaceData_change_data(s->m_VertexArray[0], s->m_VertexArray[1],
                                                         s.get());
        },
        "another face");
#endif
}

TEST(SwapEdge_Undo, SwapsRecordsAndRefuses) {
    SurfacePtr s = Related(TwoTriangles());
    std::vector<CVertexData*> v = s->m_VertexArray;
    CEdgeData* diagonal = m_DataSurfaceTool.TwoVertexIsEdge(v[1], v[2]);
    CUndo_CSurfaceData undo;
    CEdgeData* r = SwapEdge_Undo(s.get(), diagonal, &undo);
    ASSERT_NE(r, nullptr);
    s->HastableUpdataVector(nullptr);
    EXPECT_NE(m_DataSurfaceTool.TwoVertexIsEdge(v[0], v[3]), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.TwoVertexIsEdge(v[1], v[2]), nullptr);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    // Two faces out and two in, each recorded as a step of its own.
    EXPECT_EQ(undo.m_StepArray.size(), 4u);
    undo.AddStage();
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(s.get());
    undo.UndoOneStage(surfaces);
    // The edge is looked up again from its nodes; the pointer taken before the swap is not used
    // after it.
    EXPECT_NE(m_DataSurfaceTool.TwoVertexIsEdge(v[1], v[2]), nullptr);
    EXPECT_EQ(CheckRelations(s.get()), "");

    // A border edge; two faces on the same three nodes (with the message).
    HostViewScope host;
    EXPECT_EQ(SwapEdge_Undo(s.get(), m_DataSurfaceTool.TwoVertexIsEdge(v[0], v[1]), nullptr),
              nullptr);
    SurfacePtr twice = Related(DoubleSided());
    const RelationSnapshot before = Snapshot(twice.get());
    EXPECT_EQ(SwapEdge_Undo(twice.get(), twice->m_FaceArray[0]->m_Edge[0], nullptr), nullptr);
    // The recording view was in place before both refusals, so a count of 1 also shows that the
    // border edge was refused without a message.
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, L"the same opp vertex");
    EXPECT_TRUE(Snapshot(twice.get()) == before);
}

TEST(AttachBackups, SaveSetRestore) {
    SurfacePtr s = Tube(3);
    std::vector<CVertexData*> nodes = s->m_VertexArray;
    // The values 0, 10, up to 50 all differ, so a restore that mixed up the nodes would be
    // noticed.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_AttachData = static_cast<int64_t>(i) * 10;
    // The leftover entry must be dropped by the backup: with 7 entries for 6 nodes, the restore
    // below would see unequal lengths and do nothing.
    std::vector<void*> saved{nullptr};
    BackupCVertexDataAttachData(nodes, saved, reinterpret_cast<void*>(7));
    for (CVertexData* v : nodes) EXPECT_EQ(v->m_AttachData, 7);
    std::vector<void*> shorter(saved.begin(), saved.end() - 1);
    RrestoreCVertexDataAttachData(nodes, shorter);  // lengths differ: nothing
    EXPECT_EQ(nodes[0]->m_AttachData, 7);
    RrestoreCVertexDataAttachData(nodes, saved);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->m_AttachData, static_cast<int64_t>(i) * 10);

    // The table carries the nodes along with their old words, so the restore needs no node list
    // and no matching order. It leaves the table to the caller to destroy.
    GHashTable* table = BackupCVertexDataAttachDataToHashTable(nodes, reinterpret_cast<void*>(-1));
    for (CVertexData* v : nodes) EXPECT_EQ(v->m_AttachData, -1);
    RrestoreCVertexDataAttachDataFromHashTable(table);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->m_AttachData, static_cast<int64_t>(i) * 10);
    g_hash_table_destroy(table);
    InitCSurfaceData_Vertex_AttachData(s.get(), -5);
    for (CVertexData* v : nodes) EXPECT_EQ(v->m_AttachData, -5);
}

}  // namespace
