// Conforming one slot's triangles to another's and cutting holes around a marked required
// point. Fixtures: a unit square split along one diagonal (A) and the other (B), a flip fan,
// and flat grids of points whose holes must be closed by the fill surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyConforming.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"

namespace {

using Triangle = std::array<int, 3>;
using Point = std::array<double, 3>;

constexpr int kA = 0;
constexpr int kB = 1;

void SetSlot(LegacyObjectSlot& s, const std::vector<Point>& points,
             const std::vector<Triangle>& triangles, uint8_t flag = 1) {
    s.PointCount = static_cast<int32_t>(points.size());
    s.Points.clear();
    for (const Point& p : points) s.Points.insert(s.Points.end(), p.begin(), p.end());
    s.PointFlags.assign(points.size(), flag);
    s.TriangleCount = static_cast<int32_t>(triangles.size());
    s.Triangles.clear();
    for (const Triangle& t : triangles) s.Triangles.insert(s.Triangles.end(), t.begin(), t.end());
}

std::vector<Triangle> TrianglesOf(const LegacyObjectSlot& s) {
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < s.Triangles.size(); i += 3)
        out.push_back({s.Triangles[i], s.Triangles[i + 1], s.Triangles[i + 2]});
    return out;
}

// No directed edge is used twice: the triangles that share an edge run along it oppositely.
bool ConsistentlyOriented(const std::vector<Triangle>& triangles) {
    std::set<std::pair<int, int>> directed;
    for (const Triangle& t : triangles) {
        if (t == Triangle{0, 0, 0}) continue;
        for (size_t k = 0; k < 3; ++k)
            if (!directed.insert({t[k], t[(k + 1) % 3]}).second) return false;
    }
    return true;
}

// Slots A and B, the kd search over one of them, the required points and the fill surface,
// all released at the end.
struct Slots {
    LegacyObjectSlot& a = LegacyObjectSlots[kA];
    LegacyObjectSlot& b = LegacyObjectSlots[kB];
    COCCGeometry geometry;
    Slots() {
        a.Clear();
        b.Clear();
        LegacyLastSlot = kB;
    }
    ~Slots() {
        LegacyKdSearch.Release();
        a.Clear();
        b.Clear();
        LegacyLastSlot = -1;
        FacetorRestrictPtTable.RemoveAll();
        if (LegacyHoleFillSurface != nullptr) {
            FcxGroupGtsSurface old;
            old.Surface = LegacyHoleFillSurface;
            LegacyHoleFillSurface = nullptr;
        }
    }
    void SearchOver(const LegacyObjectSlot& s) {
        std::vector<Vec3f> points;
        for (int i = 0; i < s.PointCount; ++i)
            points.emplace_back(s.Points[3 * i], s.Points[3 * i + 1], s.Points[3 * i + 2]);
        LegacyKdSearch.Tree = ANNTtool::MakeAnnTool(points);
        LegacyKdSearch.Count = s.PointCount;
    }
};

// The unit square 1 (0,0) 2 (1,0) 3 (1,1) 4 (0,1); point 5 below the edge 1-2.
const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, -1, 0}};

TEST(SwapDiagonalForMissingEdge, RewritesTheQuadSoThatATakesBsEdgeUBeforeW) {
    // A splits the square along 1-3, B along 2-4. B's triangle (1, 2, 4) is matched with A's
    // corners (0, 1, 3): A lacks only E1 = (2, 4), so u = 2, w = 4, q = 1 and B's far corner
    // across (2, 4) is 3.
    struct Case {
        const char* name;
        std::vector<Triangle> a;
        uint8_t bFlag;  // flag of B's points (the far corner 3 among them)
        double farZ;    // B's far corner lifted off A's point 3
        double tolerance;
        std::vector<Triangle> expected;
    };
    // The two rewritten triangles run along the new edge oppositely, the first as its old
    // triangle ran along (1, 2).
    const std::vector<Triangle> swapped = {{2, 4, 1}, {4, 2, 3}};
    const std::vector<Case> cases = {
        {"far corner unflagged: common third corner", {{1, 2, 3}, {1, 3, 4}}, 0, 0.0, 1.0, swapped},
        {"common corner pair is (second, first)",
         {{2, 1, 5}, {1, 2, 3}, {1, 3, 4}},
         0,
         0.0,
         1.0,
         {{2, 1, 5}, {2, 4, 1}, {4, 2, 3}}},
        {"far corner flagged, matched closer than tolerance / 20",
         {{1, 2, 3}, {1, 3, 4}},
         1,
         0.5,
         10.0001,
         swapped},
        {"far corner flagged at exactly tolerance / 20",
         {{1, 2, 3}, {1, 3, 4}},
         1,
         0.5,
         10.0,
         {{1, 2, 3}, {1, 3, 4}}},
        {"all three edges present",
         {{1, 2, 3}, {1, 3, 4}, {1, 2, 4}},
         0,
         0.0,
         1.0,
         {{1, 2, 3}, {1, 3, 4}, {1, 2, 4}}},
        {"two edges missing", {{1, 2, 3}}, 0, 0.0, 1.0, {{1, 2, 3}}},
        // Both triangles on (1, 2) and both on (1, 4) pair up by third corner (3 and 5): which
        // quadrilateral to swap is ambiguous, so none is.
        {"ambiguous quadrilateral",
         {{1, 2, 3}, {1, 3, 4}, {2, 1, 5}, {1, 4, 5}},
         0,
         0.0,
         1.0,
         {{1, 2, 3}, {1, 3, 4}, {2, 1, 5}, {1, 4, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s;
        SetSlot(s.a, kSquare, c.a);
        std::vector<Point> bPoints = kSquare;
        bPoints[2][2] = c.farZ;
        SetSlot(s.b, bPoints, {{1, 2, 4}, {2, 3, 4}}, c.bFlag);
        s.SearchOver(s.a);
        s.geometry.SwapDiagonalForMissingEdge(kA, s.a.TriangleCount, kB, 2, 0, 1, 2, 4, 0, 1, 3,
                                              c.tolerance);
        EXPECT_EQ(TrianglesOf(s.a), c.expected);
        if (ConsistentlyOriented(c.a)) {
            EXPECT_TRUE(ConsistentlyOriented(TrianglesOf(s.a)));
        }
    }
}

TEST(SwapDiagonalForMissingEdge, AnUnflaggedCornerMakesItsTrianglesAbsent) {
    // With A's point 2 unflagged neither A triangle is present: all three edges are missing.
    Slots s;
    SetSlot(s.a, kSquare, {{1, 2, 3}, {1, 3, 4}});
    s.a.PointFlags[1] = 0;
    SetSlot(s.b, kSquare, {{1, 2, 4}, {2, 3, 4}}, 0);
    s.SearchOver(s.a);
    s.geometry.SwapDiagonalForMissingEdge(kA, 2, kB, 2, 0, 1, 2, 4, 0, 1, 3, 1.0);
    EXPECT_EQ(TrianglesOf(s.a), (std::vector<Triangle>{{1, 2, 3}, {1, 3, 4}}));
}

TEST(ConformingOperations, RefuseArgumentsOutsideTheirSlots) {
    struct Case {
        const char* name;
        int slotA, countA, b0, a0;
    };
    const std::vector<Case> cases = {
        {"slot beyond 399", 400, 2, 1, 0},
        {"negative slot", -1, 2, 1, 0},
        {"triangle count above the slot's", kA, 3, 1, 0},
        {"B number 0", kA, 2, 0, 0},
        {"A index past the points", kA, 2, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s;
        SetSlot(s.a, kSquare, {{1, 2, 3}, {1, 3, 4}});
        SetSlot(s.b, kSquare, {{1, 2, 4}, {2, 3, 4}}, 0);
        s.SearchOver(s.a);
        s.geometry.SwapDiagonalForMissingEdge(c.slotA, c.countA, kB, 2, 0, c.b0, 2, 4, c.a0, 1, 3,
                                              1.0);
        s.geometry.FlipEdgeToMatchOtherObject(0, kB, 2, c.slotA, c.countA, 0, c.b0, 2, 3, c.a0, 1,
                                              2);
        EXPECT_EQ(TrianglesOf(s.a), (std::vector<Triangle>{{1, 2, 3}, {1, 3, 4}}));
    }
    Slots s;
    SetSlot(s.a, kSquare, {{1, 2, 3}, {2, 1, 5}});
    SetSlot(s.b, kSquare, {{2, 3, 5}});
    s.SearchOver(s.b);
    for (int corner : {-1, 3}) {
        s.geometry.FlipEdgeToMatchOtherObject(corner, kB, 1, kA, 2, 0, 1, 2, 3, 0, 1, 2);
        EXPECT_EQ(TrianglesOf(s.a), (std::vector<Triangle>{{1, 2, 3}, {2, 1, 5}}));
    }
}

TEST(FlipEdgeToMatchOtherObject, FlipsTheFirstCandidateWhoseTriangleBHas) {
    // tA = (1, 2, 3) at corner 1 (C = 1, o1 = 2, o2 = 3). Point 6 (-1, 1) lies across (1, 3),
    // point 5 across (1, 2).
    std::vector<Point> points = kSquare;
    points.push_back({-1, 1, 0});
    struct Case {
        const char* name;
        std::vector<Triangle> a, b;
        std::vector<Triangle> expected;
    };
    const std::vector<Case> cases = {
        {"side 0: the edge (1, 2) flipped",
         {{1, 2, 3}, {2, 1, 5}},
         {{2, 3, 5}},
         {{1, 5, 3}, {2, 3, 5}}},
        {"side 1: the edge (1, 3) flipped",
         {{1, 2, 3}, {1, 3, 6}},
         {{6, 3, 2}},
         {{6, 1, 2}, {2, 3, 6}}},
        {"B lacks an edge of the flipped triangle",
         {{1, 2, 3}, {2, 1, 5}},
         {{2, 3, 4}, {3, 5, 4}},
         {{1, 2, 3}, {2, 1, 5}}},
        // The candidate across (1, 3) would match B, but A already has (2, 3, 6).
        {"a candidate whose triangle A has is skipped",
         {{1, 2, 3}, {1, 3, 6}, {2, 3, 6}, {2, 1, 5}},
         {{2, 3, 6}, {2, 3, 5}},
         {{1, 5, 3}, {1, 3, 6}, {2, 3, 6}, {2, 3, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s;
        SetSlot(s.a, points, c.a);
        SetSlot(s.b, points, c.b);
        s.SearchOver(s.b);
        s.geometry.FlipEdgeToMatchOtherObject(0, kB, s.b.TriangleCount, kA, s.a.TriangleCount, 0, 1,
                                              2, 3, 0, 1, 2);
        EXPECT_EQ(TrianglesOf(s.a), c.expected);
        if (ConsistentlyOriented(c.a)) {
            EXPECT_TRUE(ConsistentlyOriented(TrianglesOf(s.a)));
        }
    }
}

// A flat grid of nx x ny points, x step dx, y step dy, numbered row by row from 1; each cell
// split along its rising diagonal, both triangles turning counter-clockwise about +z.
struct Grid {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    Grid(int nx, int ny, double dx, double dy) {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) points.push_back({i * dx, j * dy, 0.0});
        for (int j = 0; j + 1 < ny; ++j) {
            for (int i = 0; i + 1 < nx; ++i) {
                const int a = j * nx + i + 1, b = a + 1, c = a + nx + 1, d = a + nx;
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
            }
        }
    }
};

double Area(const std::vector<Point>& p, const Triangle& t) {
    const Point& a = p[t[0] - 1];
    const Point& b = p[t[1] - 1];
    const Point& c = p[t[2] - 1];
    return 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Every grid triangle touching a point of `reach` is deleted in `after`, every other one is
// unchanged; returns the area deleted.
double ExpectDeletedExactlyAround(const Grid& grid, const std::vector<Triangle>& after,
                                  const std::set<int>& reach) {
    double area = 0.0;
    for (size_t t = 0; t < grid.triangles.size(); ++t) {
        const Triangle& before = grid.triangles[t];
        const bool touches =
            reach.count(before[0]) || reach.count(before[1]) || reach.count(before[2]);
        EXPECT_EQ(after[t], touches ? (Triangle{0, 0, 0}) : before) << "triangle " << t;
        if (touches) area += Area(grid.points, before);
    }
    return area;
}

FacetorRestrictPt Record(int slot, double x, double y, uint8_t centre, double radius) {
    FacetorRestrictPt r;
    r.x = x, r.y = y, r.z = 0.0;
    r.ObjectIndex = slot;
    r.Flag = centre;
    r.Value = radius;
    return r;
}

// The fill surface's faces: their total area, whether all turn about +z, and its edges as
// pairs of (x, y) positions with the number of faces on each.
struct Fill {
    double area = 0.0;
    bool allUp = true;
    int faces = 0;
    std::set<std::pair<std::array<double, 2>, std::array<double, 2>>> boundary, edges;
};
Fill ReadFill() {
    Fill f;
    if (LegacyHoleFillSurface == nullptr) return f;
    gts_surface_foreach_face(
        LegacyHoleFillSurface,
        [](gpointer face, gpointer data) -> gint {
            auto* f = static_cast<Fill*>(data);
            gdouble x, y, z;
            gts_triangle_normal(GTS_TRIANGLE(face), &x, &y, &z);
            f->area += gts_triangle_area(GTS_TRIANGLE(face));
            f->allUp = f->allUp && z > 0.0;
            ++f->faces;
            return 0;
        },
        &f);
    gts_surface_foreach_edge(
        LegacyHoleFillSurface,
        [](gpointer edge, gpointer data) -> gint {
            auto* f = static_cast<Fill*>(data);
            GtsPoint* a = GTS_POINT(GTS_SEGMENT(edge)->v1);
            GtsPoint* b = GTS_POINT(GTS_SEGMENT(edge)->v2);
            std::array<double, 2> p = {a->x, a->y}, q = {b->x, b->y};
            if (q < p) std::swap(p, q);
            f->edges.insert({p, q});
            if (gts_edge_face_number(GTS_EDGE(edge), LegacyHoleFillSurface) == 1)
                f->boundary.insert({p, q});
            return 0;
        },
        &f);
    return f;
}

TEST(CutHolesAtRestrictPoints, DeletesAroundTheCentreAndStopsAtKeptPoints) {
    // A 7 x 7 grid of unit cells, centre near point 25 (3, 3) with radius 1: points 18, 24,
    // 26 and 32 lie within reach; kept records at points 24 and 26 stop the walk there.
    const Grid grid(7, 7, 1.0, 1.0);
    Slots s;
    SetSlot(s.a, grid.points, grid.triangles);
    FacetorRestrictPtTable.Add(Record(kA, 2.1, 3.05, 0, 0.0));
    FacetorRestrictPtTable.Add(Record(kB, 3.0, 3.5, 1, 5.0));  // another slot's record
    FacetorRestrictPtTable.Add(Record(kA, 3.1, 2.9, 1, 1.0));
    FacetorRestrictPtTable.Add(Record(kA, 4.0, 3.2, 0, 0.0));
    s.geometry.CutHolesAtRestrictPoints();

    // Records snapped onto their nearest points; the other slot's record is untouched.
    const Point snapped[4] = {{2, 3, 0}, {3, 3.5, 0}, {3, 3, 0}, {4, 3, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FacetorRestrictPt& r = FacetorRestrictPtTable[i];
        EXPECT_EQ((Point{r.x, r.y, r.z}), snapped[i]);
    }
    // Deleted: exactly the triangles touching 25, 18 or 32 (24 and 26 are kept).
    const std::set<int> reach = {25, 18, 32};
    const std::vector<Triangle> after = TrianglesOf(s.a);
    const double removedArea = ExpectDeletedExactlyAround(grid, after, reach);
    EXPECT_EQ(s.a.TriangleCount, static_cast<int32_t>(grid.triangles.size()));

    // The fill closes the hole: same area, turning like the slot, its open edges the rim, and
    // split at the kept points by the chord between them.
    const Fill fill = ReadFill();
    EXPECT_NEAR(fill.area, removedArea, 1e-9);
    EXPECT_TRUE(fill.allUp);
    // The rim: the sides the deleted triangles share with the remaining ones.
    using Side = std::pair<std::array<double, 2>, std::array<double, 2>>;
    auto sides = [&](const Triangle& t) {
        std::set<Side> out;
        for (int k = 0; k < 3; ++k) {
            const Point& p = grid.points[t[k] - 1];
            const Point& q = grid.points[t[(k + 1) % 3] - 1];
            std::array<double, 2> a = {p[0], p[1]}, b = {q[0], q[1]};
            if (b < a) std::swap(a, b);
            out.insert({a, b});
        }
        return out;
    };
    std::set<Side> deletedSides, keptSides, rim;
    for (size_t t = 0; t < grid.triangles.size(); ++t) {
        for (const Side& side : sides(grid.triangles[t]))
            (after[t][0] == 0 ? deletedSides : keptSides).insert(side);
    }
    for (const Side& side : deletedSides)
        if (keptSides.count(side)) rim.insert(side);
    EXPECT_FALSE(rim.empty());
    EXPECT_EQ(fill.boundary, rim);
    EXPECT_EQ(fill.edges.count({{2.0, 3.0}, {4.0, 3.0}}), 1u);
}

TEST(CutHolesAtRestrictPoints, TheSlotsFirstPointContinuesTheRemoval) {
    // Steps of 1 in x and 3 in y: from the centre (2, 0) radius 2 reaches the bottom row,
    // points 1 to 5; point 1 is no corner of the centre's triangles, so only the walk reaches
    // it, and triangle (1, 7, 6) touches no other point within reach. The hole lies on the
    // grid's border, so no rim closes.
    const Grid grid(5, 3, 1.0, 3.0);
    Slots s;
    SetSlot(s.a, grid.points, grid.triangles);
    FacetorRestrictPtTable.Add(Record(kA, 2.0, 0.0, 1, 2.0));
    s.geometry.CutHolesAtRestrictPoints();
    const std::set<int> reach = {1, 2, 3, 4, 5};
    const std::vector<Triangle> after = TrianglesOf(s.a);
    ExpectDeletedExactlyAround(grid, after, reach);
    EXPECT_EQ(after[1], (Triangle{0, 0, 0}));
    ASSERT_NE(LegacyHoleFillSurface, nullptr);
    EXPECT_EQ(ReadFill().faces, 0);
}

TEST(CutHolesAtRestrictPoints, WithoutPointsOrCentreNoTriangleChanges) {
    const Grid grid(3, 3, 1.0, 1.0);
    struct Case {
        const char* name;
        bool points;
        uint8_t centre;
        bool countBeyondArrays;
        Point expectedRecord;
    };
    const std::vector<Case> cases = {
        {"slot without points: the record keeps its position", false, 1, false, {0.9, 1.2, 0}},
        {"no record marked as centre: snapped only", true, 0, false, {1, 1, 0}},
        {"triangle count beyond the arrays", true, 1, true, {0.9, 1.2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s;
        if (c.points) SetSlot(s.a, grid.points, grid.triangles);
        if (c.countBeyondArrays) ++s.a.TriangleCount;
        const std::vector<Triangle> before = TrianglesOf(s.a);
        FacetorRestrictPtTable.Add(Record(kA, 0.9, 1.2, c.centre, 2.0));
        s.geometry.CutHolesAtRestrictPoints();
        EXPECT_EQ(TrianglesOf(s.a), before);
        const FacetorRestrictPt& r = FacetorRestrictPtTable[0];
        EXPECT_EQ((Point{r.x, r.y, r.z}), c.expectedRecord);
        ASSERT_NE(LegacyHoleFillSurface, nullptr);
        EXPECT_EQ(ReadFill().faces, 0);
    }
}

TEST(RemoveLegacyTrianglesNearPoint, AWideRadiusEmptiesTheWholeGrid) {
    // Every point within reach, the walk started at the slot's first point.
    const Grid grid(40, 40, 1.0, 1.0);
    Slots s;
    SetSlot(s.a, grid.points, grid.triangles);
    FacetorRestrictPt centre = Record(kA, 0.0, 0.0, 1, 1e6);
    std::vector<std::array<int, 3>> removed;
    RemoveLegacyTrianglesNearPoint(0, s.a, centre, {}, removed);
    EXPECT_EQ(removed.size(), grid.triangles.size());
    for (const Triangle& t : TrianglesOf(s.a)) EXPECT_EQ(t, (Triangle{0, 0, 0}));
    removed.clear();
    RemoveLegacyTrianglesNearPoint(s.a.PointCount, s.a, centre, {}, removed);
    EXPECT_TRUE(removed.empty());
}

}  // namespace
