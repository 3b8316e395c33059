// Clean-up of per-body mesher results against the group's combined mesh: snapping, collapsed
// edges, slivers, and the host's face-tag renumbering.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "../../common/RelationChecker.h"
#include "../../common/SurfaceFixtures.h"
#include "../../common/SurfaceRecord.h"
#include "SurfaceMeshFixture.h"
#include "surfacemesh/internal/FcxCleanup.h"
#include "trellis/ThreadBudget.h"

using namespace surfacemesh_test;
using fixtures::MakeSurface;
using fixtures::Related;
using fixtures::SurfacePtr;

namespace {

// A combined mesh of one triangle far from the origin whose shortest edge is `edge`, plus one
// larger triangle at each extra reference point.
SurfacePtr Combined(double edge, const std::vector<Vec3f>& extra = {}) {
    std::vector<Vec3f> points = {
        {100, 100, 100}, {100 + edge, 100, 100}, {100, 100 + 2 * edge, 100}};
    std::vector<fixtures::FaceNodes> faces = {{0, 1, 2}};
    for (const Vec3f& p : extra) {
        const int k = static_cast<int>(points.size());
        points.push_back(p);
        points.push_back(p + Vec3f(0, 0, 5 * edge));
        points.push_back(p + Vec3f(0, 5 * edge, 5 * edge));
        faces.push_back({k, k + 1, k + 2});
    }
    return MakeSurface(points, faces);
}

void Clean(std::vector<CSurfaceData*> surfaces, CSurfaceData* combined) {
    CArray<CSurfaceData*> objects;
    for (CSurfaceData* s : surfaces) objects.Add(s);
    COCCGeometry().CleanFacetorResult(objects, combined);
}

// Positions of the face corners, for comparisons independent of node identity.
std::multiset<std::vector<double>> Corners(CSurfaceData* s) {
    std::multiset<std::vector<double>> out;
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            out.insert({p.x, p.y, p.z});
        }
    return out;
}

double Area(CSurfaceData* s) { return CSurfaceImplement::CalSurfMeshArea(s); }

}  // namespace

// A node closer to a combined node than a twentieth of the combined mesh's shortest edge (at
// least 0.001 mm) is moved onto it; the distance, not its square, is what is compared.
TEST(FcxCleanup, SnapsNodesWithinATwentiethOfTheShortestCombinedEdge) {
    struct Case {
        double edge, offset;
        bool moved;
    } cases[] = {
        {1.0, 0.04, true},     // tolerance 0.05
        {1.0, 0.06, false},    // beyond 0.05, though its square is below 0.05
        {0.01, 0.0009, true},  // 0.01 / 20 = 0.0005 is raised to 0.001
        {0.01, 0.0011, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " offset " << c.offset);
        SurfacePtr combined = Combined(c.edge);
        const Vec3f target(100, 100, 100);
        SurfacePtr s = Related(MakeSurface(
            {target + Vec3f(c.offset, 0, 0), {90, 90, 100}, {90, 110, 100}}, {{0, 1, 2}}));
        Clean({s.get()}, combined.get());
        const Vec3f p = s->m_VertexArray[0]->m_Position;
        EXPECT_EQ(p.distance(target) == 0.0, c.moved);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
    }
}

// A node within the tolerance of two combined nodes goes onto the nearer, whichever comes first.
TEST(FcxCleanup, SnapsOntoTheNearestCombinedNode) {
    for (const double second : {200.03, 199.97}) {
        SCOPED_TRACE(second);
        // The tolerance is 0.05 (edge 1); both extra nodes lie within it of the node.
        SurfacePtr combined = Combined(1.0, {{200, 200, 200}, {second, 200, 200}});
        const Vec3f node(second > 200 ? 200.02 : 199.98, 200, 200);
        SurfacePtr s = Related(MakeSurface({node, {190, 190, 200}, {190, 210, 200}}, {{0, 1, 2}}));
        Clean({s.get()}, combined.get());
        EXPECT_EQ(s->m_VertexArray[0]->m_Position.distance({second, 200, 200}), 0.0);
    }
}

// Two nodes joined by an edge that snap onto one combined node: the two faces of that edge
// go, the faces around the second node take the first, and the second node is freed.
TEST(FcxCleanup, SnappingTwoEndsOfAnEdgeOntoOneNodeCollapsesTheEdge) {
    // E(-1,0) - A(0,0) - B(0.01,0) - F(1,0) on a line, C above, D below.
    SurfacePtr s = Related(
        MakeSurface({{0, 0, 0}, {0.01, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {-1, 0, 0}, {1, 0, 0}},
                    {{0, 1, 2}, {1, 0, 3}, {4, 0, 2}, {0, 4, 3}, {1, 5, 2}, {5, 1, 3}}));
    CVertexData* a = s->m_VertexArray[0];
    SurfacePtr combined = Combined(5.0, {{0.005, 0, 0}});
    const double before = Area(s.get());
    Clean({s.get()}, combined.get());

    ASSERT_EQ(fixtures::CheckRelations(s.get()), "");
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_EQ(s->m_VertexArray.size(), 5u);
    EXPECT_EQ(a->m_Position.distance({0.005, 0, 0}), 0.0);
    int usesOfA = 0;
    for (CTriangleData* f : s->m_FaceArray) usesOfA += std::count(f->m_Vertex, f->m_Vertex + 3, a);
    EXPECT_EQ(usesOfA, 4);
    EXPECT_NEAR(Area(s.get()), before, 1e-9);  // the node moved inside, nothing uncovered
}

// Two nodes snapped onto one combined node without an edge between them: no face goes.
TEST(FcxCleanup, SnappingTwoUnjoinedNodesOntoOneNodeDeletesNothing) {
    SurfacePtr s = Related(
        MakeSurface({{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}, {0.01, 0, 0}, {1, 1, 0}, {1, -1, 0}},
                    {{0, 1, 2}, {3, 5, 4}}));
    SurfacePtr combined = Combined(5.0, {{0.005, 0, 0}});
    Clean({s.get()}, combined.get());
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_EQ(s->m_VertexArray.size(), 6u);
    EXPECT_EQ(s->m_VertexArray[0]->m_Position.distance(s->m_VertexArray[3]->m_Position), 0.0);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
}

// A sliver (apex 0.005 from the line of its base) with a neighbour across the base becomes,
// with that neighbour, two triangles through the apex and the neighbour's far node that carry
// the neighbour's tags and stand at the end of the face vector. Without a neighbour the
// sliver is only deleted, and so is the node it alone used.
TEST(FcxCleanup, SliverIsSplitIntoItsNeighbourOrDeletedOnTheBoundary) {
    // Base 0-1 on the x axis, apex 2 just above it, neighbour (1, 0, 3) below, and an
    // unrelated triangle (4, 5, 6) to keep the surface from being empty.
    const std::vector<Vec3f> points = {{0, 0, 0},  {4, 0, 0},  {1, 0.005, 0}, {2, -3, 0},
                                       {10, 0, 0}, {12, 0, 0}, {10, 2, 0}};
    for (bool withNeighbour : {true, false}) {
        SCOPED_TRACE(withNeighbour ? "with neighbour" : "on the boundary");
        std::vector<fixtures::FaceNodes> faces = {{4, 5, 6}, {0, 1, 2}};
        if (withNeighbour) faces.push_back({1, 0, 3});
        SurfacePtr s = Related(MakeSurface(points, faces));
        s->m_FaceArray[1]->m_CadFaceTag = 5, s->m_FaceArray[1]->m_BodyIndex = 1;
        if (withNeighbour) s->m_FaceArray[2]->m_CadFaceTag = 8, s->m_FaceArray[2]->m_BodyIndex = 2;
        const double before = Area(s.get());
        SurfacePtr combined = Combined(1.0);
        Clean({s.get()}, combined.get());

        ASSERT_EQ(fixtures::CheckRelations(s.get()), "");
        if (withNeighbour) {
            ASSERT_EQ(s->m_FaceArray.size(), 3u);
            EXPECT_NEAR(Area(s.get()), before, 1e-12);
            CTriangleData* split[2] = {s->m_FaceArray[1], s->m_FaceArray[2]};
            std::vector<Vec3f> shared;
            for (CTriangleData* f : split) {
                EXPECT_EQ(f->m_CadFaceTag, 8);
                EXPECT_EQ(f->m_BodyIndex, 2);
                EXPECT_NEAR(f->m_Normal.z, 1.0, 1e-12) << "the neighbour's orientation";
            }
            for (CVertexData* v :
                 {split[0]->m_Vertex[0], split[0]->m_Vertex[1], split[0]->m_Vertex[2]})
                if (std::count(split[1]->m_Vertex, split[1]->m_Vertex + 3, v) != 0)
                    shared.push_back(v->m_Position);
            ASSERT_EQ(shared.size(), 2u) << "the new faces share the apex and the far node";
            for (const Vec3f& p : {points[2], points[3]})
                EXPECT_TRUE(p.distance(shared[0]) == 0.0 || p.distance(shared[1]) == 0.0);
        } else {
            ASSERT_EQ(s->m_FaceArray.size(), 1u);
            EXPECT_EQ(s->m_VertexArray.size(), 3u);
        }
    }
}

// Two slivers on two edges of one neighbour: the first splits it, the second stays, so no
// area is covered twice.
TEST(FcxCleanup, SliverWhoseNeighbourIsAlreadySplitStays) {
    // Neighbour (0, 1, 2) a large triangle; slivers on its edges 0-1 and 1-2.
    const Vec3f p0(0, 0, 0), p1(4, 0, 0), p2(2, 4, 0);
    const Vec3f m01 = (p0 + p1) / 2 + Vec3f(0, -0.004, 0);
    const Vec3f m12 = (p1 + p2) / 2 + Vec3f(0.004, 0.002, 0);
    SurfacePtr s = Related(MakeSurface({p0, p1, p2, m01, m12}, {{1, 0, 3}, {2, 1, 4}, {0, 1, 2}}));
    const double before = Area(s.get());
    SurfacePtr combined = Combined(1.0);
    Clean({s.get()}, combined.get());
    ASSERT_EQ(fixtures::CheckRelations(s.get()), "");
    EXPECT_EQ(s->m_FaceArray.size(), 3u);  // one sliver kept, two new faces
    EXPECT_NEAR(Area(s.get()), before, 1e-9);
}

// A split never folds a triangle over another: a sliver's apex beyond the end of a base it is
// close to splits along the base its foot falls on (the longest edge), and a sliver whose
// neighbour makes no convex pair with it stays. Every face keeps facing +z and the area holds.
TEST(FcxCleanup, SliverSplitsFoldNoTriangle) {
    const struct {
        const char* name;
        std::vector<Vec3f> points;
        std::vector<fixtures::FaceNodes> faces;  // the sliver first
        size_t facesAfter;
        bool sliverStays;
    } cases[] = {
        // Apex 2 lies 0.004 off the line of 0-1 but beyond node 1; its foot is on 2-0.
        {"apex beyond its first base",
         {{0, 0, 0}, {1, 0, 0}, {3, 0.004, 0}, {0.5, -2, 0}, {1.5, 2, 0}},
         {{0, 1, 2}, {1, 0, 3}, {0, 2, 4}},
         3,
         false},
        // The neighbour's angle at node 0 (170 degrees) and the sliver's (27) exceed 180.
        {"no convex pair",
         {{0, 0, 0}, {4, 0, 0}, {0.01, 0.005, 0}, {-3, -0.5, 0}},
         {{0, 1, 2}, {1, 0, 3}},
         2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = Related(MakeSurface(c.points, c.faces));
        const double before = Area(s.get());
        SurfacePtr combined = Combined(1.0);
        Clean({s.get()}, combined.get());
        ASSERT_EQ(fixtures::CheckRelations(s.get()), "");
        EXPECT_EQ(s->m_FaceArray.size(), c.facesAfter);
        const auto isSliver = [&](const CTriangleData* f) {
            for (int k = 0; k < 3; ++k)
                if (f->m_Vertex[k]->m_Position.distance(
                        c.points[static_cast<size_t>(c.faces[0][static_cast<size_t>(k)])]) != 0.0)
                    return false;
            return true;
        };
        EXPECT_EQ(std::any_of(s->m_FaceArray.begin(), s->m_FaceArray.end(), isSliver),
                  c.sliverStays);
        EXPECT_NEAR(Area(s.get()), before, 1e-9);
        for (const CTriangleData* f : s->m_FaceArray) {
            const Vec3f& a = f->m_Vertex[0]->m_Position;
            EXPECT_GT((f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a).z,
                      0.0);
        }
    }
}

// A large surface is searched side by side in blocks of nodes, as many as the budget allows;
// the snaps still go in node order. Every node near a combined node lands on it, the others
// stay; pairs of neighbours near one combined node collapse their edge; the surface is the
// same at every budget.
TEST(FcxCleanup, SnappingALargeSurfaceIsTheSameAtEveryThreadBudget) {
    const int n = 91;  // 8,464 nodes: above the size searched on one thread
    SurfacePtr combined = fixtures::Grid(n, 1.0);  // the tolerance is 1 / 20
    std::vector<double> first;
    for (unsigned int budget : {1u, 4u}) {
        SCOPED_TRACE(budget);
        SurfacePtr s = fixtures::Grid(n, 1.0);
        auto far = [](int i, int j) { return (i + 2 * j) % 7 == 0; };
        size_t near = 0, alone = 0, collapsed = 0;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                Vec3f& p = s->m_VertexArray[static_cast<size_t>(i + (n + 1) * j)]->m_Position;
                if (far(i, j)) {
                    p += Vec3f(0.2, 0.1, 0);  // too far from any combined node
                } else if (i % 17 == 3 && j % 13 == 5) {
                    // Onto the combined node of its right neighbour: the edge between them
                    // collapses when the neighbour snaps too.
                    p += Vec3f(0.98, 0.01, 0);
                    ++(far(i + 1, j) ? alone : collapsed);
                } else {
                    p += Vec3f(0.03 * std::sin(i + 3.0 * j), 0.03 * std::cos(2.0 * i - j), 0.01);
                    ++near;
                }
            }
        s = Related(std::move(s));
        {
            const ThreadBudgetScope scope(budget);
            Clean({s.get()}, combined.get());
        }
        size_t onGrid = 0;
        for (const CVertexData* v : s->m_VertexArray) {
            const Vec3f& p = v->m_Position;
            onGrid += p.x == std::round(p.x) && p.y == std::round(p.y) && p.z == 0.0 ? 1 : 0;
        }
        // A moved node and its snapped neighbour become one, and their edge's faces go.
        EXPECT_GT(collapsed, 10u);
        EXPECT_GT(alone, 0u);
        EXPECT_EQ(onGrid, near + alone);
        EXPECT_EQ(s->m_FaceArray.size(), size_t(2 * n * n) - 2 * collapsed);
        // The node positions in vector order, then each face's corners by position.
        std::vector<double> record;
        for (const CVertexData* v : s->m_VertexArray)
            record.insert(record.end(), {v->m_Position.x, v->m_Position.y, v->m_Position.z});
        for (const CTriangleData* f : s->m_FaceArray)
            for (int k = 0; k < 3; ++k)
                record.insert(record.end(),
                              {f->m_Vertex[k]->m_Position.x, f->m_Vertex[k]->m_Position.y});
        if (first.empty()) {
            EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
            first = record;
        } else {
            EXPECT_TRUE(record == first);
        }
    }
}

// A surface without slivers and without nodes near the combined mesh is not touched.
TEST(FcxCleanup, CleanSurfaceIsUnchanged) {
    SurfacePtr s = Related(fixtures::Cube());
    const auto before = Corners(s.get());
    std::vector<CTriangleData*> faces = s->m_FaceArray;
    SurfacePtr combined = Combined(1.0);
    Clean({s.get(), nullptr}, combined.get());
    EXPECT_EQ(s->m_FaceArray, faces);
    EXPECT_EQ(Corners(s.get()), before);
    SurfacePtr empty(new CSurfaceData);
    Clean({s.get()}, empty.get());
    EXPECT_EQ(s->m_FaceArray, faces);
}

namespace {

// The host's body entity table over `bodies`: body b (number b + 1) maps face tag t to the
// members given for it.
struct TagTable {
    std::vector<GHashTable*> sets;
    std::vector<std::unique_ptr<HostBodyEntityRecord>> records;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    CArray<CComPtr<IForgeBody>> list;

    TagTable(const std::vector<CComPtr<IForgeBody>>& bodies,
             const std::vector<std::map<int, std::vector<int>>>& tags) {
        for (size_t b = 0; b < bodies.size(); ++b) {
            bodies[b]->SetEntityId(static_cast<LONG>(ForgeEntityKey), static_cast<LONG>(b) + 1);
            list.Add(bodies[b]);
            auto record = std::make_unique<HostBodyEntityRecord>();
            record->FaceTagTable = g_hash_table_new(g_direct_hash, g_direct_equal);
            sets.push_back(record->FaceTagTable);
            for (const auto& [tag, members] : tags[b]) {
                GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
                sets.push_back(set);
                for (int m : members) g_hash_table_add(set, GINT_TO_POINTER(m));
                g_hash_table_insert(record->FaceTagTable, GINT_TO_POINTER(tag), set);
            }
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(b) + 1), record.get());
            records.push_back(std::move(record));
        }
        COCCGeometry().SetForgecadBodyData(list, list, table, false);
    }
    ~TagTable() {
        COCCGeometry().RemoveForgecadBodyData();
        for (GHashTable* t : sets) g_hash_table_destroy(t);
        g_hash_table_destroy(table);
    }
};

}  // namespace

// A tag whose set holds exactly one member becomes it; other tags, -1, surfaces of another
// group and surfaces whose body is missing (outside the body array or the table) keep theirs.
TEST(FcxCleanup, FaceTagsAreRewrittenThroughTheHostTable) {
    HostScope host;
    auto doc = OpenDocument(ThreeBoxes());
    const auto bodies = Bodies(doc);
    TagTable table({bodies[0], bodies[1]}, {{{1, {11}}, {2, {21, 22}}}, {{1, {31}}}});

    auto surface = [](int group, int index) {
        SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                   {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
        const int tags[] = {1, 2, 3, -1};
        for (int k = 0; k < 4; ++k) s->m_FaceArray[k]->m_CadFaceTag = tags[k];
        s->m_GroupNumber = group, s->m_HostBodyIndex = index;
        return s;
    };
    SurfacePtr first = surface(4, 0), otherGroup = surface(5, 1), second = surface(4, 1),
               beyond = surface(4, 7), noBody = surface(4, -1);
    CArray<CSurfaceData*> objects;
    for (CSurfaceData* s :
         {first.get(), otherGroup.get(), second.get(), beyond.get(), noBody.get()})
        objects.Add(s);
    COCCGeometry().UpdateFaceTagFromBodyTable(4, objects);

    auto tags = [](CSurfaceData* s) {
        std::vector<int> out;
        for (CTriangleData* f : s->m_FaceArray) out.push_back(f->m_CadFaceTag);
        return out;
    };
    EXPECT_EQ(tags(first.get()), (std::vector<int>{11, 2, 3, -1}));
    EXPECT_EQ(tags(second.get()), (std::vector<int>{31, 2, 3, -1}));
    for (CSurfaceData* s : {otherGroup.get(), beyond.get(), noBody.get()})
        EXPECT_EQ(tags(s), (std::vector<int>{1, 2, 3, -1}));

    // A body the host's table does not list keeps its tags too.
    bodies[1]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 9);
    SurfacePtr unlisted = surface(4, 1);
    CArray<CSurfaceData*> one;
    one.Add(unlisted.get());
    COCCGeometry().UpdateFaceTagFromBodyTable(4, one);
    EXPECT_EQ(tags(unlisted.get()), (std::vector<int>{1, 2, 3, -1}));
}

// Deleting faces leaves what deleting them one by one through the relations leaves (the
// vectors rebuilt from the face set, unused nodes freed, relations built anew): the same faces
// and nodes in the same order and the same relations, whether the relations were up or taken
// down first. Inner faces, every face around a node (the node goes), border faces and a face
// listed twice.
TEST(FcxCleanup, DeletingFacesLeavesWhatDeletionThroughTheRelationsLeaves) {
    const struct {
        const char* name;
        std::vector<int> doomed;  // positions in the 4 x 4 grid's face vector
        bool relationsDown;
    } cases[] = {
        {"two inner faces", {9, 12}, false},
        {"the fan of an inner node", {0, 1, 3, 8, 10, 11}, false},
        {"the fan with relations down", {0, 1, 3, 8, 10, 11}, true},
        {"border faces", {0, 1, 31, 7}, true},
        {"a face listed twice", {20, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr expected = Related(fixtures::Grid(4, 1.0));
        SurfacePtr s = Related(fixtures::Grid(4, 1.0));
        std::set<CTriangleData*> gone;
        for (int j : c.doomed)
            if (gone.insert(expected->m_FaceArray[size_t(j)]).second)
                m_DataSurfaceTool.RemoveFace(expected->m_FaceArray[size_t(j)], expected.get());
        expected->HastableUpdataVector(nullptr);
        m_DataSurfaceTool.RemoveUn_UsedNodeData(expected.get());
        m_DataSurfaceTool.BuildRelationship(true, expected.get(), false);

        std::vector<CTriangleData*> doomed;
        for (int j : c.doomed) doomed.push_back(s->m_FaceArray[size_t(j)]);
        if (c.relationsDown) m_DataSurfaceTool.RemoveAllRelation(s.get());
        fcx_cleanup::DeleteFacesAndRebuild(s.get(), doomed);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        EXPECT_EQ(g_hash_table_size(s->m_FaceTable), s->m_FaceArray.size());
        EXPECT_EQ(fixtures::SurfaceRecord(s.get()), fixtures::SurfaceRecord(expected.get()));
    }
}
