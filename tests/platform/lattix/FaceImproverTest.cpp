// The face improver's work bound and interrupt: a damaged face whose one free vertex carries
// thousands of triangles (what a face whose surface fails inside its domain triangulates to)
// ends within the bound with a valid mesh, and a sound face never meets the bound. Its edits:
// fixed sides stay, long diagonals flip, sides far shorter than wanted go, and the result stays
// a manifold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "facetor/CadData.h"
#include "facetor/FaceImprover.h"

namespace lattix_test {
namespace {

using lattix::facetor::ImproveReport;
using lattix::facetor::LocalMesh;

// The plane z = 0 with (u, v) as (x, y).
int planeSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double*, double*,
                 double*, void*) {
    xyz[0] = uv[0];
    xyz[1] = uv[1];
    xyz[2] = 0.0;
    if (du != nullptr) du[0] = 1.0, du[1] = 0.0, du[2] = 0.0;
    if (dv != nullptr) dv[0] = 0.0, dv[1] = 1.0, dv[2] = 0.0;
    return 0;
}

// A plane face and the size field of an empty CAD (the session's default sizes).
struct PlaneFace {
    lattix_cad_t cad;
    lattix_cad_face_t face;
    lattix::facetor::SizeField sizes{lattix::facetor::FacetorParameters{}, cad, 20.0, {}};
    PlaneFace() { face.surface = planeSurface; }
};

// The surface z = 0.75 sin(0.22 x) cos(0.18 y) with (u, v) as (x, y), and its derivatives up
// to the second: curved enough that a geometric size field asks different lengths across it.
int wavySurface(const double uv[2], double xyz[3], double du[3], double dv[3], double* duu,
                double* duv, double* dvv, void*) {
    constexpr double kA = 0.75, kX = 0.22, kY = 0.18;
    const double sx = std::sin(kX * uv[0]), cx = std::cos(kX * uv[0]);
    const double sy = std::sin(kY * uv[1]), cy = std::cos(kY * uv[1]);
    xyz[0] = uv[0];
    xyz[1] = uv[1];
    xyz[2] = kA * sx * cy;
    if (du != nullptr) du[0] = 1.0, du[1] = 0.0, du[2] = kA * kX * cx * cy;
    if (dv != nullptr) dv[0] = 0.0, dv[1] = 1.0, dv[2] = -kA * kY * sx * sy;
    if (duu != nullptr) duu[0] = 0.0, duu[1] = 0.0, duu[2] = -kA * kX * kX * sx * cy;
    if (duv != nullptr) duv[0] = 0.0, duv[1] = 0.0, duv[2] = -kA * kX * kY * cx * sy;
    if (dvv != nullptr) dvv[0] = 0.0, dvv[1] = 0.0, dvv[2] = -kA * kY * kY * sx * cy;
    return 0;
}

// The wavy face and a size field of a 200 mm model whose geometric criteria are on.
struct WavyFace {
    lattix_cad_t cad;
    lattix_cad_face_t face;
    lattix::facetor::SizeField sizes{[] {
                                         lattix::facetor::FacetorParameters p;
                                         p.geometricMode = lattix::facetor::SizeMode::Global;
                                         return p;
                                     }(),
                                     cad,
                                     200.0,
                                     {}};
    WavyFace() { face.surface = wavySurface; }
};

// Adds a vertex at (u, v): a shared one when node >= 0, else the face's own.
int addVertex(LocalMesh& m, double u, double v, int node) {
    m.uv.push_back({u, v});
    m.xyz.push_back({u, v, 0.0});
    m.node.push_back(node);
    return static_cast<int>(m.uv.size()) - 1;
}

// A regular polygon of n boundary vertices (fixed sides) around one own vertex near its
// centre: n triangles meeting at a vertex with angles of 360/n degrees.
LocalMesh fan(int n) {
    LocalMesh m;
    const int centre = addVertex(m, 0.3, -0.2, -1);
    for (int k = 0; k < n; ++k)
        addVertex(m, 10.0 * std::cos(2 * M_PI * k / n), 10.0 * std::sin(2 * M_PI * k / n), k);
    for (int k = 0; k < n; ++k) {
        const int a = 1 + k, b = 1 + (k + 1) % n;
        m.triangles.push_back({centre, a, b});
        m.fixedEdges.insert(lattix::facetor::edgeKey(a, b));
    }
    return m;
}

// A square of side `side` in a grid of cells x cells, each split in two, its border fixed.
LocalMesh grid(int cells, double side = 10.0) {
    LocalMesh m;
    auto at = [cells](int i, int j) { return i * (cells + 1) + j; };
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            const bool border = i == 0 || j == 0 || i == cells || j == cells;
            addVertex(m, side * i / cells, side * j / cells, border ? at(i, j) : -1 - at(i, j));
        }
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int k = 0; k < cells; ++k) {
        for (auto [a, b] : {std::pair{at(k, 0), at(k + 1, 0)},
                            {at(k, cells), at(k + 1, cells)},
                            {at(0, k), at(0, k + 1)},
                            {at(cells, k), at(cells, k + 1)}})
            m.fixedEdges.insert(lattix::facetor::edgeKey(a, b));
    }
    return m;
}

// Every triangle counter-clockwise in (u, v); their areas sum to `area`.
void expectValid(const LocalMesh& m, double area) {
    double sum = 0.0;
    for (const auto& t : m.triangles) {
        const auto &a = m.uv[t[0]], &b = m.uv[t[1]], &c = m.uv[t[2]];
        const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(twice, 0.0);
        sum += 0.5 * twice;
    }
    EXPECT_NEAR(sum, area, 1e-6 * area);
}

// Each side of two triangles runs once each way; a side of one triangle is a fixed one.
void expectManifold(const LocalMesh& m) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : m.triangles) {
        for (int i = 0; i < 3; ++i) ++directed[{t[i], t[(i + 1) % 3]}];
    }
    for (const auto& [side, count] : directed) {
        EXPECT_EQ(count, 1) << side.first << "-" << side.second << " runs one way twice";
        if (directed.count({side.second, side.first}) == 0) {
            EXPECT_EQ(m.fixedEdges.count(lattix::facetor::edgeKey(side.first, side.second)), 1u)
                << side.first << "-" << side.second << " is an open side inside the face";
        }
    }
}

// The smallest angle (radians) of the triangles in space.
double smallestAngle(const LocalMesh& m) {
    double smallest = M_PI;
    for (const auto& t : m.triangles) {
        for (int i = 0; i < 3; ++i) {
            const auto &p = m.xyz[t[i]], &q = m.xyz[t[(i + 1) % 3]], &r = m.xyz[t[(i + 2) % 3]];
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            const double v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
            const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            smallest = std::min(smallest, std::atan2(std::hypot(c[0], c[1], c[2]),
                                                     u[0] * v[0] + u[1] * v[1] + u[2] * v[2]));
        }
    }
    return smallest;
}

// The shortest side in space that is no fixed one.
double shortestFreeSide(const LocalMesh& m) {
    double shortest = HUGE_VAL;
    for (const auto& t : m.triangles) {
        for (int i = 0; i < 3; ++i) {
            if (m.fixedEdges.count(lattix::facetor::edgeKey(t[i], t[(i + 1) % 3])) != 0) continue;
            const auto &a = m.xyz[t[i]], &b = m.xyz[t[(i + 1) % 3]];
            shortest = std::min(shortest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    }
    return shortest;
}

// The longest side in space that is no fixed one.
double longestFreeSide(const LocalMesh& m) {
    double longest = 0.0;
    for (const auto& t : m.triangles) {
        for (int i = 0; i < 3; ++i) {
            if (m.fixedEdges.count(lattix::facetor::edgeKey(t[i], t[(i + 1) % 3])) != 0) continue;
            const auto &a = m.xyz[t[i]], &b = m.xyz[t[(i + 1) % 3]];
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    }
    return longest;
}

TEST(FaceImprover, AVertexOfThousandsOfTrianglesEndsWithinTheBound) {
    PlaneFace plane;
    const int n = 1500;
    LocalMesh m = fan(n);
    const ImproveReport report = lattix::facetor::improveFace(&plane.face, plane.sizes, m);
    EXPECT_EQ(report.bound, lattix::facetor::kWorkPerTriangle * n + lattix::facetor::kWorkFloor);
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.bounded);
    EXPECT_LE(report.work, report.bound);
    expectValid(m, 0.5 * n * 100.0 * std::sin(2 * M_PI / n));
}

TEST(FaceImprover, ASoundFaceIsImprovedWellWithinTheBound) {
    PlaneFace plane;
    LocalMesh m = grid(12);
    // Free vertices pushed off the grid, so that there is work to do.
    for (size_t v = 0; v < m.uv.size(); ++v) {
        if (m.node[v] >= 0) continue;
        m.uv[v][0] += 0.3 * std::sin(3.0 * v);
        m.xyz[v][0] = m.uv[v][0];
    }
    const ImproveReport report = lattix::facetor::improveFace(&plane.face, plane.sizes, m);
    EXPECT_FALSE(report.stopped);
    EXPECT_FALSE(report.bounded);
    EXPECT_GT(report.work, 0u);
    EXPECT_LT(report.work, report.bound / 4);
    expectValid(m, 100.0);
}

TEST(FaceImprover, AnInterruptStopsTheImprovement) {
    PlaneFace plane;
    LocalMesh m = fan(1500);
    int polls = 0;
    const std::function<bool()> stop = [&polls] { return ++polls > 0; };
    const ImproveReport report = lattix::facetor::improveFace(&plane.face, plane.sizes, m, stop);
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.bounded) << "an interrupt is no bound reached";
    EXPECT_EQ(polls, 1);
    EXPECT_LT(report.work, report.bound / 100);
    expectValid(m, 0.5 * 1500 * 100.0 * std::sin(2 * M_PI / 1500));
}

// A quad of four CAD-edge vertices split along its long diagonal into two sliver triangles:
// the diagonal is flipped to the short one unless it is a fixed side.
TEST(FaceImprover, ADiagonalIsFlippedUnlessFixed) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed diagonal" : "free diagonal");
        PlaneFace plane;
        LocalMesh m;
        const int a = addVertex(m, 0.0, 0.0, 0), b = addVertex(m, 4.0, -0.5, 1);
        const int c = addVertex(m, 8.0, 0.0, 2), d = addVertex(m, 4.0, 0.5, 3);
        m.triangles = {{a, b, c}, {a, c, d}};
        for (auto [x, y] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}})
            m.fixedEdges.insert(lattix::facetor::edgeKey(x, y));
        if (fixed) m.fixedEdges.insert(lattix::facetor::edgeKey(a, c));
        lattix::facetor::improveFace(&plane.face, plane.sizes, m);
        ASSERT_EQ(m.triangles.size(), 2u);
        const bool diagonalAC = [&] {
            for (const auto& t : m.triangles) {
                if (std::find(t.begin(), t.end(), b) != t.end() &&
                    std::find(t.begin(), t.end(), d) != t.end())
                    return false;
            }
            return true;
        }();
        EXPECT_EQ(diagonalAC, fixed);
        expectValid(m, 4.0);
        expectManifold(m);
    }
}

// Sides far shorter than the wanted length are collapsed away: on a grid at 0.7 and at 0.5 of
// the wanted length, with one own vertex pulled next to its neighbour, triangles go and the
// shortest side that may go grows past 0.4 of the wanted length (the border's own stay); the
// face stays a manifold of the same area.
TEST(FaceImprover, SidesFarShorterThanWantedAreCollapsed) {
    for (const double spacing : {0.7, 0.5}) {  // times the wanted length
        SCOPED_TRACE(spacing);
        PlaneFace plane;
        const double h = plane.sizes.onFace(&plane.face, {0.0, 0.0}, {0.0, 0.0, 0.0});
        const int cells = 12;
        const double side = cells * spacing * h;
        LocalMesh m = grid(cells, side);
        const int pulled = 3 * (cells + 1) + 3, neighbour = pulled + 1;
        m.uv[pulled] = {m.uv[neighbour][0], m.uv[neighbour][1] - 0.15 * h};
        m.xyz[pulled] = {m.uv[pulled][0], m.uv[pulled][1], 0.0};
        ASSERT_LT(shortestFreeSide(m), 0.2 * h);
        const size_t before = m.triangles.size();
        lattix::facetor::improveFace(&plane.face, plane.sizes, m);
        EXPECT_LT(m.triangles.size(), before);
        EXPECT_GT(shortestFreeSide(m), 0.4 * h);
        expectValid(m, side * side);
        expectManifold(m);
    }
}

// An octagon of CAD vertices at radius times the wanted length h around two own vertices
// 0.66 h apart across its centre, each fanned to its half of the rim: one vertex too many, as
// where two fronts of the refinement meet. Outside one side of the rim, a sliver of three CAD
// vertices (angles of about 16 degrees) that nothing can mend: the face's smallest angle,
// below the octagon's. Collapsed onto either end, the far corners would be (radius + 0.33) h
// away; one vertex placed anew in their stead makes eight triangles of 45 degrees and more.
struct CrowdedOctagon {
    LocalMesh mesh;
    double area = 0.0;
    CrowdedOctagon(double h, double radius) {
        const int n = 8;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n;  // corner 2 on top, 6 below
            addVertex(mesh, radius * h * std::cos(a), radius * h * std::sin(a), k);
        }
        const int a = addVertex(mesh, -0.33 * h, 0.0, -1), b = addVertex(mesh, 0.33 * h, 0.0, -2);
        for (int k = 6; k < 10; ++k) mesh.triangles.push_back({b, k % n, (k + 1) % n});
        for (int k = 2; k < 6; ++k) mesh.triangles.push_back({a, k, k + 1});
        mesh.triangles.push_back({a, b, 2});
        mesh.triangles.push_back({b, a, 6});
        for (int k = 0; k < n; ++k)
            mesh.fixedEdges.insert(lattix::facetor::edgeKey(k, (k + 1) % n));
        // The sliver beyond the side 0-1, its apex 0.11 of the side's length out.
        const auto& p = mesh.uv[0];
        const auto& q = mesh.uv[1];
        const double side = std::hypot(q[0] - p[0], q[1] - p[1]);
        const double out = 0.11 * side;
        const double mx = 0.5 * (p[0] + q[0]), my = 0.5 * (p[1] + q[1]);
        const double nx = (q[1] - p[1]) / side, ny = -(q[0] - p[0]) / side;
        const int apex = addVertex(mesh, mx + out * nx, my + out * ny, n);
        mesh.triangles.push_back({1, 0, apex});
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(0, apex));
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(1, apex));
        area = 0.5 * n * radius * radius * h * h * std::sin(2 * M_PI / n) + 0.5 * side * out;
    }
};

// A free side shorter than h / sqrt 2 between two own vertices loses one of them even where
// a collapse onto either end would stretch the ring past the reach: every free side ends
// within [h / sqrt 2, h sqrt 2], one own vertex is left, and the smallest angle is no lower.
// Octagons of radii where the collapse onto an end still reaches and where it does not.
TEST(FaceImprover, AShortSideBetweenOwnVerticesLosesOneOfThem) {
    for (const double radius : {1.0, 1.1, 1.2}) {
        SCOPED_TRACE(radius);
        PlaneFace plane;
        const double h = plane.sizes.global();
        CrowdedOctagon octagon(h, radius);
        LocalMesh& m = octagon.mesh;
        expectValid(m, octagon.area);
        expectManifold(m);
        const double angleBefore = smallestAngle(m);
        ASSERT_LT(angleBefore, 20.0 * M_PI / 180.0);
        lattix::facetor::improveFace(&plane.face, plane.sizes, m);
        EXPECT_EQ(m.triangles.size(), 9u);
        EXPECT_GE(shortestFreeSide(m), h / std::sqrt(2.0));
        EXPECT_LE(longestFreeSide(m), h * std::sqrt(2.0));
        EXPECT_GE(smallestAngle(m), angleBefore);
        expectValid(m, octagon.area);
        expectManifold(m);
    }
}

// A quarter cylinder of radius *data (a double) between the planes z = 0 and x = 0, as a
// fillet rounds a square edge: u the length along its arc from z = 0, v along its axis.
int filletSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double* duu,
                  double* duv, double* dvv, void* data) {
    const double r = *static_cast<const double*>(data), a = uv[0] / r;
    xyz[0] = r * std::sin(a);
    xyz[1] = uv[1];
    xyz[2] = r * (1.0 - std::cos(a));
    if (du != nullptr) du[0] = std::cos(a), du[1] = 0.0, du[2] = std::sin(a);
    if (dv != nullptr) dv[0] = 0.0, dv[1] = 1.0, dv[2] = 0.0;
    if (duu != nullptr) duu[0] = -std::sin(a) / r, duu[1] = 0.0, duu[2] = std::cos(a) / r;
    if (duv != nullptr) duv[0] = duv[1] = duv[2] = 0.0;
    if (dvv != nullptr) dvv[0] = dvv[1] = dvv[2] = 0.0;
    return 0;
}

// A fillet whose arc is `arc` times the wanted length h (the size field of an empty CAD) and
// the mesh the refinement leaves on it: two rows of CAD vertices `spacing` h apart along its
// edges (its long sides and its ends fixed) and one triangle across between them, every cell
// cut by the same diagonal.
struct FilletStrip {
    lattix_cad_t cad;
    lattix_cad_face_t face;
    lattix::facetor::SizeField sizes{lattix::facetor::FacetorParameters{}, cad, 20.0, {}};
    double radius = 0.0;
    LocalMesh mesh;
    FilletStrip(double arc, double spacing, int cells) {
        const double h = sizes.global();
        radius = arc * h / (0.5 * M_PI);
        face.surface = filletSurface;
        face.surfaceData = &radius;
        for (int k = 0; k <= cells; ++k) {
            for (const double u : {0.0, arc * h}) {
                const int v = addVertex(mesh, u, k * spacing * h, static_cast<int>(mesh.uv.size()));
                filletSurface(mesh.uv[v].data(), mesh.xyz[v].data(), nullptr, nullptr, nullptr,
                              nullptr, nullptr, &radius);
            }
        }
        for (int k = 0; k < cells; ++k) {
            const int a = 2 * k, b = 2 * k + 1, c = 2 * k + 3, d = 2 * k + 2;
            mesh.triangles.push_back({a, b, c});
            mesh.triangles.push_back({a, c, d});
            mesh.fixedEdges.insert(lattix::facetor::edgeKey(a, d));
            mesh.fixedEdges.insert(lattix::facetor::edgeKey(b, c));
        }
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(0, 1));
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(2 * cells, 2 * cells + 1));
    }
};

// The triangles across a fillet a little narrower than the wanted length (its chord 0.65 h,
// as on a chip capacitor's rounded edges) have all their corners on CAD edges and some 35
// degrees: a vertex split into each, up on the arc, lifts them a few degrees but leaves a row
// of sides at 0.6 h. They stay as they are. Across a fillet far narrower for its spacing the
// triangles are below 30 degrees, and the vertices that mend them still go in.
TEST(FaceImprover, AFilletALittleNarrowerThanWantedKeepsOneTriangleAcross) {
    struct Case {
        double arc, spacing;
        bool split;
    };
    for (const Case c : {Case{0.724, 0.93, false}, Case{0.68, 0.9, false}, Case{0.4, 1.0, true}}) {
        SCOPED_TRACE(c.arc);
        const int cells = 12;
        FilletStrip fillet(c.arc, c.spacing, cells);
        LocalMesh& m = fillet.mesh;
        const double angleBefore = smallestAngle(m);
        lattix::facetor::improveFace(&fillet.face, fillet.sizes, m);
        const bool split = std::any_of(m.node.begin(), m.node.end(), [](int n) { return n < 0; });
        EXPECT_EQ(split, c.split);
        if (!c.split) {
            EXPECT_EQ(m.triangles.size(), 2u * cells);
        }
        EXPECT_GE(smallestAngle(m), angleBefore);
        expectValid(m, cells * c.spacing * c.arc * fillet.sizes.global() * fillet.sizes.global());
        expectManifold(m);
    }
}

// A ring of n CAD vertices at radius times h around one own vertex at its centre, with its
// corner 0 pushed in to 0.65 h: the centre stands where its triangles' smallest angle is
// largest, and a collapse onto any corner would stretch the ring past the reach. Outside the
// side 3-4, a sliver of three CAD vertices holds the face's smallest angle (about 12 degrees).
struct DentedRing {
    LocalMesh mesh;
    double area = 0.0;
    static constexpr int kCentre = 0;
    DentedRing(double h, int n, double radius) {
        addVertex(mesh, 0.0, 0.0, -1);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n, r = k == 0 ? 0.65 : radius;
            addVertex(mesh, r * h * std::cos(a), r * h * std::sin(a), k);
        }
        const auto corner = [](int k) { return 1 + k; };
        for (int k = 0; k < n; ++k) {
            const int a = corner(k), b = corner((k + 1) % n);
            mesh.triangles.push_back({kCentre, a, b});
            mesh.fixedEdges.insert(lattix::facetor::edgeKey(a, b));
            area += 0.5 * (mesh.uv[a][0] * mesh.uv[b][1] - mesh.uv[a][1] * mesh.uv[b][0]);
        }
        const auto& p = mesh.uv[corner(3)];
        const auto& q = mesh.uv[corner(4)];
        const double side = std::hypot(q[0] - p[0], q[1] - p[1]), out = 0.11 * side;
        const double nx = (q[1] - p[1]) / side, ny = -(q[0] - p[0]) / side;
        const int apex =
            addVertex(mesh, 0.5 * (p[0] + q[0]) + out * nx, 0.5 * (p[1] + q[1]) + out * ny, n);
        mesh.triangles.push_back({corner(4), corner(3), apex});
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(corner(3), apex));
        mesh.fixedEdges.insert(lattix::facetor::edgeKey(corner(4), apex));
        area += 0.5 * side * out;
    }
};

// An own vertex that stands as well as the angles ask but 0.66 h from a CAD vertex (a
// heptagon at 0.825 h), where no collapse can take it, moves off that side: every side of it
// ends within [h / sqrt 2, h sqrt 2]. In an octagon at 0.7 h every side of it is short, and
// the places that would mend some of them take its triangles below 42 degrees (from 45): it
// stays. Its triangles never fall below 42 degrees, nor the face below its smallest angle.
TEST(FaceImprover, AnOwnVertexMovesOffSidesOutOfTheRangeWhereItsAnglesAllow) {
    struct Case {
        int n;
        double radius;
        bool inRange;
    };
    for (const Case c : {Case{7, 0.825, true}, Case{8, 0.7, false}}) {
        SCOPED_TRACE(c.n);
        PlaneFace plane;
        const double h = plane.sizes.global();
        DentedRing ring(h, c.n, c.radius);
        LocalMesh& m = ring.mesh;
        expectValid(m, ring.area);
        const double angleBefore = smallestAngle(m);
        lattix::facetor::improveFace(&plane.face, plane.sizes, m);
        ASSERT_EQ(m.triangles.size(), static_cast<size_t>(c.n) + 1);
        LocalMesh centre = m;
        centre.triangles.clear();
        for (const auto& t : m.triangles) {
            if (std::find(t.begin(), t.end(), DentedRing::kCentre) != t.end())
                centre.triangles.push_back(t);
        }
        EXPECT_GE(smallestAngle(centre), 42.0 * M_PI / 180.0);
        if (c.inRange) {
            EXPECT_GE(shortestFreeSide(m), h / std::sqrt(2.0));
            EXPECT_LE(longestFreeSide(m), h * std::sqrt(2.0));
        }
        EXPECT_GE(smallestAngle(m), angleBefore);
        expectValid(m, ring.area);
        expectManifold(m);
    }
}

// A sheared grid split along the long diagonal of every cell: flips to the short ones lift the
// smallest angle to what the shear allows, however the triangles happen to be listed.
TEST(FaceImprover, LongDiagonalsOfAShearedGridAreFlipped) {
    PlaneFace plane;
    LocalMesh m = grid(10);
    for (size_t v = 0; v < m.uv.size(); ++v) {
        m.uv[v][0] += 0.8 * m.uv[v][1];
        m.xyz[v] = {m.uv[v][0], m.uv[v][1], 0.0};
    }
    std::reverse(m.triangles.begin(), m.triangles.end());
    ASSERT_LT(smallestAngle(m), 25.0 * M_PI / 180.0);
    lattix::facetor::improveFace(&plane.face, plane.sizes, m);
    EXPECT_GT(smallestAngle(m), 40.0 * M_PI / 180.0);
    expectValid(m, 100.0);
    expectManifold(m);
}

// FNV-1a over the bytes of the improved mesh (places, triangles) and the work it took: equal
// only when every bit is.
std::string fingerprint(const LocalMesh& m, const ImproveReport& report) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < size; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
    };
    mix(m.uv.data(), m.uv.size() * sizeof(m.uv[0]));
    mix(m.xyz.data(), m.xyz.size() * sizeof(m.xyz[0]));
    mix(m.node.data(), m.node.size() * sizeof(m.node[0]));
    mix(m.triangles.data(), m.triangles.size() * sizeof(m.triangles[0]));
    mix(&report.work, sizeof(report.work));
    char text[40];
    std::snprintf(text, sizeof text, "%zu %016llx", m.triangles.size(),
                  static_cast<unsigned long long>(h));
    return text;
}

// A grid on the wavy face at spacing times the wanted length there, its free vertices
// scattered by up to scatter times the spacing (pulled ones land near a neighbour).
LocalMesh wavyGrid(const WavyFace& wavy, double spacing, double scatter) {
    const double h = wavy.sizes.global();
    const int cells = 12;
    LocalMesh m = grid(cells, cells * spacing * h);
    for (size_t v = 0; v < m.uv.size(); ++v) {
        if (m.node[v] >= 0) continue;
        const double k = static_cast<double>(v);
        m.uv[v][0] += scatter * spacing * h * std::sin(2.1 * k);
        m.uv[v][1] += scatter * spacing * h * std::cos(3.7 * k);
        wavySurface(m.uv[v].data(), m.xyz[v].data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    }
    return m;
}

// Faster bookkeeping must leave the result as it was, to the bit: the meshes below and the
// work they took are those the improver gave before its angles were computed side by side,
// its sizes remembered per vertex and its flips rejected at the first corner. Scattered
// grids on a curved face with a size field that varies across it (collapses, rescues and
// sharpening of moved vertices), a sheared grid (flips) and a rim of CAD vertices around one
// triangle none of whose corners may move (splits).
TEST(FaceImprover, TheResultIsTheSameToTheBit) {
    struct Case {
        const char* name;
        std::function<LocalMesh(const WavyFace&)> make;
        const char* expected;
    };
    const Case cases[] = {
        {"scattered grid", [](const WavyFace& w) { return wavyGrid(w, 0.9, 0.3); },
         "280 2d99c04160198bb6"},
        {"crowded grid", [](const WavyFace& w) { return wavyGrid(w, 0.5, 0.45); },
         "130 27f2ea049b78c3db"},
        {"sheared grid",
         [](const WavyFace&) {
             LocalMesh m = grid(10);
             for (size_t v = 0; v < m.uv.size(); ++v) {
                 m.uv[v][0] += 0.8 * m.uv[v][1];
                 wavySurface(m.uv[v].data(), m.xyz[v].data(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
             }
             return m;
         },
         "70 578031cb2b8541f3"},
        {"stuck triangles",
         [](const WavyFace&) {
             LocalMesh m;
             const int n = 7;
             for (int k = 0; k < n; ++k) {
                 const double a = 2 * M_PI * k / n;
                 addVertex(m, 6.0 * std::cos(a), 2.0 * std::sin(a), k);
             }
             for (int k = 1; k + 1 < n; ++k) m.triangles.push_back({0, k, k + 1});
             for (int k = 0; k < n; ++k)
                 m.fixedEdges.insert(lattix::facetor::edgeKey(k, (k + 1) % n));
             for (size_t v = 0; v < m.uv.size(); ++v)
                 wavySurface(m.uv[v].data(), m.xyz[v].data(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
             return m;
         },
         "9 4c8d8e8740eebae4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavyFace wavy;
        LocalMesh m = c.make(wavy);
        const ImproveReport report = lattix::facetor::improveFace(&wavy.face, wavy.sizes, m);
        EXPECT_EQ(fingerprint(m, report), c.expected);
        expectManifold(m);
    }
}

// The size memo answers what the field answers for the place asked: a vertex moved (if only by
// a bit) is asked again, a place asked before is not, and a reset forgets the last face's
// field.
TEST(FaceImprover, TheSizeMemoAsksAgainOnceAPlaceMoves) {
    WavyFace wavy;
    lattix::facetor::SizeMemo memo;
    memo.reset(&wavy.face, wavy.sizes);
    auto place = [](double u, double v) {
        lattix::facetor::Vec3 xyz{};
        const double uv[2] = {u, v};
        wavySurface(uv, xyz.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return std::pair{lattix::facetor::Vec2{u, v}, xyz};
    };
    const auto [uv1, xyz1] = place(7.0, 0.0);  // where the face bends most
    const auto [uv2, xyz2] = place(0.0, 0.0);  // where it is flat along u
    const double h1 = wavy.sizes.onFace(&wavy.face, uv1, xyz1);
    const double h2 = wavy.sizes.onFace(&wavy.face, uv2, xyz2);
    ASSERT_NE(h1, h2);
    EXPECT_EQ(memo.at(5, uv1, xyz1), h1);
    EXPECT_EQ(memo.at(5, uv1, xyz1), h1);
    EXPECT_EQ(memo.asked(), 1u);
    EXPECT_EQ(memo.at(5, uv2, xyz2), h2);  // the vertex moved
    EXPECT_EQ(memo.asked(), 2u);
    EXPECT_EQ(memo.at(6, uv1, xyz1), h1);  // another key at the first place
    EXPECT_EQ(memo.asked(), 3u);
    lattix::facetor::Vec3 nudged = xyz2;
    nudged[2] = std::nextafter(nudged[2], 1.0);
    memo.at(5, uv2, nudged);
    EXPECT_EQ(memo.asked(), 4u);
    PlaneFace plane;
    memo.reset(&plane.face, plane.sizes);
    EXPECT_EQ(memo.at(6, uv1, xyz1), plane.sizes.onFace(&plane.face, uv1, xyz1));
    EXPECT_EQ(memo.asked(), 1u);
}

// The set of edges a pass of flips made: every key inserted is found, through the growths of
// its table and whatever the keys' spread, no other key is, and a clear forgets them all while
// the set stays usable.
TEST(FaceImprover, TheEdgeSetHoldsWhatWasInsertedUntilCleared) {
    using lattix::facetor::edgeKey;
    lattix::facetor::EdgeSet set;
    EXPECT_FALSE(set.contains(edgeKey(0, 1)));
    std::vector<std::uint64_t> in, out;
    for (int k = 0; k < 500; ++k) {
        in.push_back(edgeKey(k, k + 1));           // neighbours
        in.push_back(edgeKey(7 * k, 100000 + k));  // far apart
        out.push_back(edgeKey(k, k + 2));
        out.push_back(edgeKey(7 * k + 1, 100000 + k));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (std::uint64_t key : in) set.insert(key);
        set.insert(in.front());  // again: harmless
        for (std::uint64_t key : in) EXPECT_TRUE(set.contains(key));
        for (std::uint64_t key : out) EXPECT_FALSE(set.contains(key));
        set.clear();
        for (std::uint64_t key : in) EXPECT_FALSE(set.contains(key));
    }
}

}  // namespace
}  // namespace lattix_test
