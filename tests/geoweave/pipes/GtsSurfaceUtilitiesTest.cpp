// GTS surface utilities: the coordinate hash, vertex and edge sharing of the builders and
// copies, marks and their tables, the three-ray inside test, boundary zipping and conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PipeBodyFixture.h"
#include "corvane/SurfaceData.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"

namespace {

// A GTS surface with its bucket array, released with everything hung on it.
struct Gts {
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    // The bucket count is kept as a plain int because the copy callbacks take its address. It must
    // equal the size of `buckets`, since vertices are hashed into the range 0 to n - 1.
    int n;
    std::vector<GSList*> buckets;
    GNode* tree = nullptr;
    explicit Gts(int count = 1) : n(count), buckets(static_cast<size_t>(count), nullptr) {}
    ~Gts() {
        // Corners of a triangle that fell together belong to no face: the caller's to free.
        for (GSList* b : buckets) {
            // Destroying a vertex leaves its list cell alone, so reading i->next afterwards is
            // valid. The cells go only after the loop. This has to precede the surface's
            // destruction, because vertices still in use are told apart by their segments.
            for (GSList* i = b; i != nullptr; i = i->next)
                if (GTS_VERTEX(i->data)->segments == nullptr)
                    gts_object_destroy(GTS_OBJECT(i->data));
            g_slist_free(b);
        }
        // TRUE frees the bounding boxes in the leaves along with the tree. They refer to the
        // surface's faces, so the tree goes first.
        if (tree != nullptr) gts_bb_tree_destroy(tree, TRUE);
        // Integers hung on the vertices are freed while the surface can still be walked to reach
        // them.
        gts_surface_foreach_vertex(surface, FreeGtsVertexReserved, nullptr);
        gts_object_destroy(GTS_OBJECT(surface));
    }
    void Add(double ax, double ay, double az, double bx, double by, double bz, double cx, double cy,
             double cz) {
        // The three points only carry coordinates. The builder finds or makes the vertices itself,
        // so the points are destroyed again right after the call.
        GtsPoint* a = gts_point_new(gts_point_class(), ax, ay, az);
        GtsPoint* b = gts_point_new(gts_point_class(), bx, by, bz);
        GtsPoint* c = gts_point_new(gts_point_class(), cx, cy, cz);
        AddTriangleToGtsSurface(surface, a, b, c, buckets.data(), n);
        for (GtsPoint* p : {a, b, c}) gts_object_destroy(GTS_OBJECT(p));
    }
    GNode* Tree() {
        // The tree is built on first use and then kept, and triangles added later are not in it.
        // Finish all Add calls before the first Tree call.
        if (tree == nullptr) tree = gts_bb_tree_surface(surface);
        return tree;
    }
    std::vector<GtsVertex*> VertexList() {
        std::vector<GtsVertex*> v;
        // The order of the walk is GTS's own and need not follow the Add calls, so callers
        // identify a vertex by its coordinates. Returning 0 keeps the walk going; another value
        // would end it.
        gts_surface_foreach_vertex(
            surface,
            [](gpointer x, gpointer list) -> gint {
                static_cast<std::vector<GtsVertex*>*>(list)->push_back(GTS_VERTEX(x));
                return 0;
            },
            &v);
        return v;
    }
    int Vertices() { return static_cast<int>(gts_surface_vertex_number(surface)); }
    int Edges() { return static_cast<int>(gts_surface_edge_number(surface)); }
    int Faces() { return static_cast<int>(gts_surface_face_number(surface)); }
    int BoundaryEdges() {
        // GTS lists the edges that have just one face on this surface, so a closed surface gives
        // 0. The list is the caller's to free, but its edges still belong to the surface.
        GSList* boundary = gts_surface_boundary(surface);
        const int count = static_cast<int>(g_slist_length(boundary));
        g_slist_free(boundary);
        return count;
    }
};

// The unit cube [0, 1]^3 as 12 outward triangles; `withTop` false leaves z = 1 open.
void AddCube(Gts& g, bool withTop = true) {
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5},
                             {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};
    // The top is the last quad, so stopping at five leaves it out. Each quad is cut along its
    // p[0]-p[2] diagonal into two triangles that keep the quad's outward sense.
    for (int q = 0; q < (withTop ? 6 : 5); ++q) {
        const double* p[4] = {c[quads[q][0]], c[quads[q][1]], c[quads[q][2]], c[quads[q][3]]};
        g.Add(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]);
        g.Add(p[0][0], p[0][1], p[0][2], p[2][0], p[2][1], p[2][2], p[3][0], p[3][1], p[3][2]);
    }
}

// An open cylinder of radius 1 about z from z0 to z1, `n` sides.
void AddCylinder(Gts& g, int n, double z0, double z1) {
    for (int i = 0; i < n; ++i) {
        // The modulo brings the last side back to angle 0 exactly instead of 2 pi. Its corners
        // then equal those of side 0 bit for bit and share their vertices, which leaves no seam.
        // The result has 2n triangles and n open edges at each rim.
        const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * ((i + 1) % n) / n;
        const double x0 = std::cos(a0), y0 = std::sin(a0), x1 = std::cos(a1), y1 = std::sin(a1);
        g.Add(x0, y0, z0, x1, y1, z0, x1, y1, z1);
        g.Add(x0, y0, z0, x1, y1, z1, x0, y0, z1);
    }
}

int Inside(Gts& g, double x, double y, double z, bool open) {
    GtsPoint* p = gts_point_new(gts_point_class(), x, y, z);
    const int inside = point_is_inside_surface_three_axes(p, g.Tree(), open);
    gts_object_destroy(GTS_OBJECT(p));
    return inside;
}

}  // namespace

TEST(GtsSurfaceUtilities, BucketStaysInsideTheArray) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The key reduced by whole multiples of the 32-bit bound, as the copies have always done.
    auto reduced = [](double key, int n) {
        // The bound has the sign of the key, so the quotient is positive and the subtraction moves
        // the key towards zero. For 7e12 the quotient truncates to 3259, which leaves 1350794427,
        // and modulo 7 that is bucket 3.
        const double bound = key > 0 ? 2147483647.0 : -2147483648.0;
        if (std::fabs(key) > 2147483647.0) key -= std::trunc(key / bound) * bound;
        return static_cast<int>(std::llabs(static_cast<long long>(std::trunc(key))) % n);
    };
    struct Case {
        double x, y, z;
        int n, bucket;
    } cases[] = {
        {0.15, 0, 0, 10, 1},                         // key 1.5
        {-0.15, 0, 0, 10, 1},                        // negative keys by magnitude
        {1e12, 0, 0, 7, reduced(7e12, 7)},           // beyond the 32-bit range
        {0, -1e12, 0, 13, reduced(-3e12 * 13, 13)},  // and below it
        {1e300, 1e300, 1e300, 5, -1},                // far beyond: only the range matters
        {nan, 0, 0, 7, 0},
        {0, inf, 0, 7, 0},
        {0, 0, -inf, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.y + c.z);
        const int bucket = GtsCoordinateBucket(c.x, c.y, c.z, c.n);
        EXPECT_GE(bucket, 0);
        EXPECT_LT(bucket, c.n);
        // A bucket of -1 in the table means that only the range is checked for that row.
        if (c.bucket >= 0) {
            EXPECT_EQ(bucket, c.bucket);
        }
    }
}

TEST(GtsSurfaceUtilities, BuilderSharesVerticesAndEdgesOfKnownCorners) {
    Gts g(3);
    g.Add(0, 0, 0, 1, 0, 0, 0, 1, 0);
    g.Add(1, 0, 0, 1, 1, 0, 0, 1, 0);  // shares (1,0,0)-(0,1,0), both corners known
    // The second triangle brings one new corner, (1, 1, 0), and two new edges to it: 3 + 1
    // vertices and 3 + 2 edges.
    EXPECT_EQ(g.Vertices(), 4);
    EXPECT_EQ(g.Edges(), 5);
    g.Add(0, 0, 0, 0, 0, 0, 5, 5, 5);  // two corners are one vertex
    // No face is made, so the new corner (5, 5, 5) is left in its bucket without segments. It does
    // not show in the vertex count, which covers only vertices of faces, and the destructor of Gts
    // frees it.
    EXPECT_EQ(g.Faces(), 2);
    // Orientation of (p1, p2, p3): both normals along +z.
    gts_surface_foreach_face(
        g.surface,
        [](gpointer f, gpointer) -> gint {
            gdouble x, y, z;
            gts_triangle_normal(GTS_TRIANGLE(f), &x, &y, &z);
            EXPECT_GT(z, 0.0);
            return 0;
        },
        nullptr);
    // A triangle with a new corner makes new edges to it, also where an old pair is joined:
    // the edge between the two known corners (0,0,0)-(1,0,0) is reused, two new ones added.
    g.Add(1, 0, 0, 0, 0, 0, 0.5, -1, 0);
    EXPECT_EQ(g.Vertices(), 5);
    EXPECT_EQ(g.Edges(), 7);
}

TEST(GtsSurfaceUtilities, FaceCopiesMergeAsTheirRulesSay) {
    Gts source(1);
    source.Add(0, 0, 0, 1, 0, 0, 0, 1, 0);
    source.Add(1 + 1e-9, 0, 0, 0, 1, 0, 0, 0, 1);  // one point in single precision
    gts_surface_foreach_vertex(
        source.surface,
        [](gpointer v, gpointer) -> gint {
            // Marks both (1, 0, 0) and its near twin. The copy merges them into one vertex, so a
            // single marked vertex is expected there.
            SetGtsMark(v, GTS_POINT(v)->x >= 1.0);
            return 0;
        },
        nullptr);
    {
        Gts copy(4);
        // The callback reads this untyped array by position: surface, address of the bucket count,
        // buckets. CopyOutsideGtsFace expects a different order, so the arrays cannot be
        // exchanged.
        gpointer data[3] = {copy.surface, &copy.n, copy.buckets.data()};
        gts_surface_foreach_face(source.surface, CopyGtsFaceKeepFlags, data);
        EXPECT_EQ(source.Vertices(), 5);
        EXPECT_EQ(copy.Vertices(), 4);
        int marked = 0;
        gts_surface_foreach_vertex(copy.surface, CountMarkedGtsObject, nullptr);
        // The count gathers in a global table, so it is taken out and the table cleared before the
        // assertion, leaving nothing for later tests.
        marked = MarkedPointTable.Count;
        MarkedPointTable.Clear();
        EXPECT_EQ(marked, 1);
        // GTS's own bits are never ours.
        gts_surface_foreach_vertex(
            copy.surface,
            [](gpointer v, gpointer) -> gint {
                EXPECT_EQ(GTS_OBJECT(v)->flags & GTS_DESTROYED, 0u);
                return 0;
            },
            nullptr);
    }
    {
        Gts copy(2);
        gpointer data[3] = {copy.surface, &copy.n, copy.buckets.data()};
        gts_surface_foreach_face(source.surface, CopyGtsFaceWithCounter, data);
        gts_surface_foreach_vertex(
            copy.surface,
            [](gpointer v, gpointer) -> gint {
                // Each copied vertex owns a counter that starts at 0, and the pointer must be set
                // even though the number is zero. The destructor of the copy frees these counters.
                EXPECT_NE(GTS_OBJECT(v)->reserved, nullptr);
                EXPECT_EQ(legacy_internal::ReservedInt(v), 0);
                return 0;
            },
            nullptr);
    }
    // Within the tolerance in one bucket: merged; a triangle whose corners fall together: none.
    // Only the point's own bucket is searched: with 1000 buckets (0, 0, 0) and (0.005, 0, 0)
    // hash to buckets 0 and 5 and stay apart.
    struct Case {
        double tolerance;
        int buckets, vertices, faces;
    } cases[] = {{0.0, 1, 6, 3}, {0.01, 1, 4, 2}, {0.01, 1000, 6, 3}};
    for (Case c : cases) {
        SCOPED_TRACE(c.tolerance * 1e6 + c.buckets);
        Gts near(1);
        near.Add(0, 0, 0, 1, 0, 0, 0, 1, 0);
        near.Add(0.005, 0, 0, 0, 1, 0, 0, 0, 1);
        // The corners are 0.005 and 0.006 from the origin, so at tolerance 0.01 in one bucket all
        // three become one vertex and the triangle vanishes. That leaves the origin and the three
        // unit points: 4 vertices and 2 faces. At tolerance 0 all 6 points and 3 faces remain.
        near.Add(0, 0, 0, 0.005, 0, 0, 0, 0.006, 0);
        Gts copy(c.buckets);
        // The order here is buckets, count address, surface, tolerance address, and the callback
        // relies on it.
        gpointer data[4] = {copy.buckets.data(), &copy.n, copy.surface, &c.tolerance};
        gts_surface_foreach_face(near.surface, CopyOutsideGtsFace, data);
        EXPECT_EQ(copy.Vertices(), c.vertices);
        EXPECT_EQ(copy.Faces(), c.faces);
    }
}

TEST(GtsSurfaceUtilities, OutsideCopySkipsFacesWhollyOfTheSecondClass) {
    Gts source(1);
    source.Add(0, 0, 0, 1, 0, 0, 0, 1, 0);
    const std::vector<GtsVertex*> v = source.VertexList();
    ASSERT_EQ(v.size(), 3u);
    struct Case {
        // One corner without a class (0) keeps the face, as in {2, 2, 0}, and so do three corners
        // of class 1. Once every corner has a class, the rows {1, 2, 2} and {2, 2, 2} give no
        // face, so a single corner of class 1 does not save it.
        int classes[3];
        int faces;
    } cases[] = {{{0, 0, 0}, 1}, {{2, 2, 0}, 1}, {{1, 1, 1}, 1}, {{1, 2, 2}, 0}, {{2, 2, 2}, 0}};
    for (const Case& c : cases) {
        // Classes of the previous row must go first, because a corner of class 0 is expressed by
        // having no entry.
        GtsVertexClassTable.clear();
        for (size_t k = 0; k < 3; ++k)
            if (c.classes[k] != 0) GtsVertexClassTable[v[k]] = c.classes[k];
        Gts copy(1);
        double tolerance = 1e-6;
        gpointer data[4] = {copy.buckets.data(), &copy.n, copy.surface, &tolerance};
        gts_surface_foreach_face(source.surface, CopyOutsideGtsFace, data);
        EXPECT_EQ(copy.Faces(), c.faces) << c.classes[0] << c.classes[1] << c.classes[2];
    }
    // The table is global and keyed by vertex pointers that end with `source`, so no entry may
    // outlast this test.
    GtsVertexClassTable.clear();
}

TEST(GtsSurfaceUtilities, ThreeAxisVoteOfClosedAndOpenSurfaces) {
    Gts cube;
    AddCube(cube);
    ASSERT_EQ(cube.BoundaryEdges(), 0);
    // The three coordinates differ, which keeps the axis rays off the face diagonals, where a hit
    // could count for two triangles. Each ray then crosses one face, and all three counts are odd.
    EXPECT_EQ(Inside(cube, 0.3, 0.4, 0.45, false), 1);  // three odd counts
    EXPECT_EQ(Inside(cube, 1.5, 0.4, 0.45, false), 0);  // counts 0, 0, 0
    EXPECT_EQ(Inside(cube, 0.3, 0.4, -0.5, false), 0);  // z count 2
    EXPECT_EQ(Inside(cube, 0.3, 0.4, 0.45, true), 0);   // three odd: outside when open
    // One odd count of three: outside for a closed surface, inside for an open one.
    Gts square;
    // The square lies at z = 1 above the probe at z = 0, so only the ray along z meets it. One odd
    // count out of three decides the opposite way for a closed and an open surface.
    square.Add(0, 0, 1, 1, 0, 1, 1, 1, 1);
    square.Add(0, 0, 1, 1, 1, 1, 0, 1, 1);
    EXPECT_EQ(Inside(square, 0.3, 0.4, 0.0, false), 0);
    EXPECT_EQ(Inside(square, 0.3, 0.4, 0.0, true), 1);
    EXPECT_EQ(point_is_inside_surface_three_axes(nullptr, cube.Tree(), false), 0);
}

TEST(GtsSurfaceUtilities, ClassificationMarksInsideVerticesAndKeepsTheFirstClass) {
    Gts cube;
    AddCube(cube);
    Gts probe;
    // Two corners lie inside the unit cube and the third, (3, 3, 3), outside.
    probe.Add(0.5, 0.5, 0.5, 0.6, 0.5, 0.5, 3, 3, 3);
    const std::vector<GtsVertex*> v = probe.VertexList();
    GtsVertex* first = GTS_POINT(v[0])->x == 0.5 ? v[0] : v[1];
    GtsVertexClassTable[first] = 1;
    // The callback takes the address of the tree pointer, hence the local variable.
    GNode* tree = cube.Tree();
    gts_surface_foreach_vertex(probe.surface, ClassifyInsideGtsPoint, &tree);
    for (GtsVertex* x : v) {
        const bool inside = GTS_POINT(x)->x < 1.0;
        EXPECT_EQ(IsGtsMarked(x), inside);
        // An inside vertex is marked in any case, but class 2 is given only where no class was
        // stored, so the preset 1 survives. The outside vertex gets no entry and reads as 0.
        EXPECT_EQ(GtsVertexClassOf(x), x == first ? 1 : inside ? 2 : 0);
        // The reserved pointer stays free for heap integers.
        EXPECT_EQ(GTS_OBJECT(x)->reserved, nullptr);
    }
    GtsVertexClassTable.clear();
}

TEST(GtsSurfaceUtilities, MarkedPointsAndMixedFacesFillTheirTables) {
    // A strip of 200 triangles along x; its boundary marked.
    Gts strip(7);
    for (int i = 0; i < 100; ++i) {
        // Two rows of 101 points give 202 vertices. None lies in the interior of the strip, so
        // marking the boundary marks them all.
        strip.Add(i, 0, 0, i + 1, 0, 0, i + 1, 1, 0);
        strip.Add(i, 0, 0, i + 1, 1, 0, i, 1, 0);
    }
    GtsSurface* s = strip.surface;
    gts_surface_foreach_edge(s, MarkBoundaryGtsEdge, &s);
    MarkedPointTable.Clear();
    gts_surface_foreach_vertex(s, CountMarkedGtsObject, nullptr);
    EXPECT_EQ(MarkedPointTable.Count, 202);
    MarkedPointTable.Clear();
    gts_surface_foreach_vertex(s, CollectMarkedGtsVertex, nullptr);
    ASSERT_EQ(MarkedPointTable.Count, 202);
    // The array may be larger than the number of points held; Count says how many entries are
    // valid.
    EXPECT_GE(MarkedPointTable.Points.size(), 202u);
    MarkedPointTable.Clear();
    CollectedGtsPoints all;
    gts_surface_foreach_vertex(s, CollectGtsVertexPoint, &all);
    EXPECT_EQ(all.Count, 202);
    // Unmark the vertices with x > 50: faces across x = 50 join marked and unmarked corners.
    gts_surface_foreach_vertex(
        s,
        [](gpointer v, gpointer) -> gint {
            // The square between x = 50 and x = 51 now has marked corners on one side and unmarked
            // ones on the other. Its two triangles are the only mixed faces.
            if (GTS_POINT(v)->x > 50) SetGtsMark(v, false);
            return 0;
        },
        nullptr);
    gts_surface_foreach_face(
        s,
        [](gpointer f, gpointer) -> gint {
            // Faces near the start get number 0 and the others 3, so the recorded number proves
            // that it was read from a mixed face, which lies near x = 50.
            const int number = GTS_POINT(GTS_SEGMENT(GTS_TRIANGLE(f)->e1)->v1)->x < 10 ? 0 : 3;
            legacy_internal::SetReservedInt(f, number);
            return 0;
        },
        nullptr);
    CrossingFaceTable.Clear();
    int32_t number = 9;
    int32_t* pointer = &number;
    gts_surface_foreach_face(s, RecordMixedGtsFace, &pointer);
    gts_surface_foreach_face(s, RecordMixedGtsFace, &pointer);  // no second pair
    // Two mixed faces, each visited twice, would give four entries. All carry the same pair, 3 and
    // 9, so one is stored.
    ASSERT_EQ(CrossingFaceTable.FaceNumbers.GetSize(), 1);
    EXPECT_EQ(CrossingFaceTable.FaceNumbers[0], 3);
    EXPECT_EQ(CrossingFaceTable.Numbers[0], 9);
    CrossingFaceTable.Clear();
    // The destructor of Gts frees integers hung on vertices only, so those on the faces are
    // released here.
    gts_surface_foreach_face(s, FreeGtsFaceReserved, nullptr);
}

TEST(GtsSurfaceUtilities, NearestTriangleOfEachMarkedVertex) {
    Gts cube;
    AddCube(cube);
    Gts probe;
    // One probe is 0.2 above the cube, one 3 below it, and (9, 9, 9) is left unmarked, so two
    // entries are expected.
    probe.Add(0.5, 0.5, 1.2, 0.5, 0.5, -3, 9, 9, 9);
    gts_surface_foreach_vertex(
        probe.surface,
        [](gpointer v, gpointer) -> gint {
            SetGtsMark(v, GTS_POINT(v)->x < 1.0);
            return 0;
        },
        nullptr);
    NearestTriangleTable.Clear();
    GNode* tree = cube.Tree();
    gts_surface_foreach_vertex(probe.surface, RecordNearestGtsTriangle, &tree);
    ASSERT_EQ(NearestTriangleTable.Triangles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        GtsVertex *a, *b, *c;
        gts_triangle_vertices(NearestTriangleTable.Triangles[i], &a, &b, &c);
        const double expected = GTS_POINT(NearestTriangleTable.Vertices[i])->z > 0 ? 1.0 : 0.0;
        // Both marked probes stand over the diagonal shared by the two triangles of a cube face,
        // so either triangle is a right answer. The check therefore asks only for the plane, z = 1
        // above and z = 0 below.
        for (GtsVertex* x : {a, b, c}) EXPECT_EQ(GTS_POINT(x)->z, expected);
    }
    // The table keeps pointers into `cube` and `probe`, so it is emptied before they go.
    NearestTriangleTable.Clear();
}

TEST(GtsSurfaceUtilities, OpenEdgeTest) {
    Gts g;
    g.Add(0, 0, 0, 1, 0, 0, 0, 1, 0);
    g.Add(1, 0, 0, 1, 1, 0, 0, 1, 0);
    // These points are not vertices of the surface. The edge is looked up by their coordinates, in
    // either direction.
    GtsPoint* p[3] = {gts_point_new(gts_point_class(), 1, 0, 0),
                      gts_point_new(gts_point_class(), 0, 1, 0),
                      gts_point_new(gts_point_class(), 0, 0, 0)};
    EXPECT_FALSE(IsGtsEdgeOpen(p[0], p[1], g.surface));
    EXPECT_FALSE(IsGtsEdgeOpen(p[1], p[0], g.surface));
    EXPECT_TRUE(IsGtsEdgeOpen(p[0], p[2], g.surface));  // one face
    EXPECT_TRUE(IsGtsEdgeOpen(p[1], p[1], g.surface));  // no such edge
    for (GtsPoint* x : p) gts_object_destroy(GTS_OBJECT(x));
}

// Two coaxial open cylinders 0.5 apart zip into a strip; all three leave only the far rims.
TEST(GtsSurfaceUtilities, ZippingClosesTheGapBetweenTwoRims) {
    const int sides = 16;
    Gts a, b;
    AddCylinder(a, sides, 0.0, 1.0);
    // The rims to join are at z = 1.0 and z = 1.5, so the gap equals the tolerance of 0.5 passed
    // below, and that still has to zip.
    AddCylinder(b, sides, 1.5, 2.5);
    Gts strip(5);
    ZipGtsSurfaceBoundaries(a.surface, b.surface, strip.buckets.data(), strip.n, 0.5, strip.surface,
                            a.Tree());
    // Each of the 16 sides of the gap is a quad made of two triangles, 32 in all.
    EXPECT_EQ(strip.Faces(), 2 * sides);
    Gts all(11);
    for (Gts* part : {&a, &b, &strip})
        gts_surface_foreach_face(
            part->surface,
            [](gpointer f, gpointer data) -> gint {
                // The lambda captures nothing, as a GTS callback must be a plain function, so the
                // target comes in through the data pointer. Adding all parts to one surface lets
                // equal corners meet in one vertex, which is what closes the rims.
                Gts* into = static_cast<Gts*>(data);
                GtsVertex *x, *y, *z;
                gts_triangle_vertices(GTS_TRIANGLE(f), &x, &y, &z);
                AddTriangleToGtsSurface(into->surface, GTS_POINT(x), GTS_POINT(y), GTS_POINT(z),
                                        into->buckets.data(), into->n);
                return 0;
            },
            &all);
    GSList* boundary = gts_surface_boundary(all.surface);
    // The four rims of two separate cylinders have 64 edges. With both inner rims closed by the
    // strip, the 32 at z = 0 and z = 2.5 remain.
    EXPECT_EQ(g_slist_length(boundary), 2u * sides);
    for (GSList* i = boundary; i != nullptr; i = i->next)
        for (GtsVertex* v : {GTS_SEGMENT(i->data)->v1, GTS_SEGMENT(i->data)->v2})
            EXPECT_TRUE(GTS_POINT(v)->z == 0.0 || GTS_POINT(v)->z == 2.5);
    g_slist_free(boundary);
    // Too far apart for the tolerance: nothing; a null surface: nothing.
    Gts far(5);
    Gts c;
    // This cylinder starts 0.5 above the end of `b`, more than the tolerance of 0.2. The call with
    // a null surface uses tolerance 5, so there distance cannot be the reason for the empty
    // result.
    AddCylinder(c, sides, 3.0, 4.0);
    ZipGtsSurfaceBoundaries(b.surface, c.surface, far.buckets.data(), far.n, 0.2, far.surface,
                            b.Tree());
    ZipGtsSurfaceBoundaries(nullptr, c.surface, far.buckets.data(), far.n, 5, far.surface,
                            b.Tree());
    EXPECT_EQ(far.Faces(), 0);
}

TEST(GtsSurfaceUtilities, ConversionGivesOneNodePerDistinctVertex) {
    Gts cube;
    AddCube(cube);
    auto* target = new CSurfaceData();
    ConvertGtsSurfaceToSurfaceData(cube.surface, target);
    // Twelve triangles have 36 corners, but the cube has only 8 distinct vertices, and triangles
    // must share their nodes.
    EXPECT_EQ(target->m_VertexArray.size(), 8u);
    ASSERT_EQ(target->m_FaceArray.size(), 12u);
    for (const CTriangleData* t : target->m_FaceArray) {
        EXPECT_TRUE(t->m_bTriangle);
        EXPECT_NEAR(t->m_Normal.length(), 1.0, 1e-12);
        // Outward, as the GTS faces run.
        const Vec3f centre =
            (t->m_Vertex[0]->m_Position + t->m_Vertex[1]->m_Position + t->m_Vertex[2]->m_Position) /
            3.0;
        EXPECT_GT(t->m_Normal.dot(centre - Vec3f(0.5, 0.5, 0.5)), 0.0);
    }
    // A null surface leaves an already filled target untouched.
    ConvertGtsSurfaceToSurfaceData(nullptr, target);
    EXPECT_EQ(target->m_FaceArray.size(), 12u);
    delete target;
}

namespace geoweave_test {

TEST_F(PipeBodyTest, LabellingProcedureEmptiesLinesAndEdgesTogether) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    int word = 0;
    // The procedure gets the address of the handle and sets the handle to null, which is why a
    // separate pointer variable is needed.
    void* handle = &word;
    EXPECT_EQ(LabelRoutesThenClearLinesProc(&handle), 0u);
    EXPECT_EQ(handle, nullptr);
    // The route count is kept, although the line table and the edge map it was worked out from are
    // emptied in the same call.
    EXPECT_EQ(VolumeLineRouteCount, 1);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
}

}  // namespace geoweave_test
