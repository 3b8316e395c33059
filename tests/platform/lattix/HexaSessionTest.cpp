/*
 * Drives the hexahedral mesher through its C interface on small surfaces whose cube counts can be
 * worked out by hand. Mesh runs one session from start to end: it attaches the surface, sets the
 * parameters, computes, copies the result into plain arrays and gives the mesh back. Check then
 * examines those copies alone and returns the first broken rule as text, or an empty string. The
 * tests compare that text, the counts and the tags with expected values, and the failing cases
 * look for a numbered message in the captured log. Vertex numbers run from 1 throughout, so each
 * array lookup subtracts 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/hexa.h"

namespace {

using lattix_test::MessageLog;
using lattix_test::Surface;
using lattix_test::SurfaceView;
using P = std::array<double, 3>;

// The surface with coincident points made one (the first keeps its number).
Surface Merged(const Surface& s) {
    // Only points and triangles are carried over. Points merge on exact equality of all three
    // coordinates, with no tolerance.
    Surface out;
    std::map<P, int> number;
    std::vector<int> map;
    for (const P& p : s.points) {
        // The candidate number is the next free one, taken before the point is stored. A repeated
        // point fails to insert, and the iterator then gives the number of its first copy.
        auto [it, added] = number.emplace(p, int(out.points.size()) + 1);
        if (added) out.points.push_back(p);
        map.push_back(it->second);
    }
    for (const auto& t : s.triangles)
        out.triangles.push_back({map[t[0] - 1], map[t[1] - 1], map[t[2] - 1]});
    return out;
}

// The surface without the triangles whose corners all satisfy `drop`.
template <class Drop>
Surface Without(const Surface& s, Drop drop) {
    // All points are kept, even those no triangle uses any more, so the remaining triangles'
    // vertex numbers stay valid.
    Surface out = s;
    out.triangles.clear();
    for (const auto& t : s.triangles)
        if (!(drop(s.points[t[0] - 1]) && drop(s.points[t[1] - 1]) && drop(s.points[t[2] - 1])))
            out.triangles.push_back(t);
    return out;
}

// Six times the signed volume of the tetrahedron a b c d, positive when d lies on the side the
// normal of a, b, c points to by the right-hand rule.
double Det(const P& a, const P& b, const P& c, const P& d) {
    const P u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]},
        w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// What a run gave, read through the getters, with the problem the checks found.
struct Result {
    // Mesh sets this to 0 before its first checked call and then keeps the first failing code.
    int status = -1;
    MessageLog log;
    std::vector<P> points;
    std::vector<std::array<int, 8>> hexahedra;
    std::vector<int> hexTags, quadTags;
    std::vector<std::array<int, 4>> quads;
    // Also empty when no mesh was read, so it means something only beside a check that cells came
    // back.
    std::string problem;
    std::map<int, int> perTag;
};

// Right-handed and positive, conforming (every side of a hexahedron is shared with one other
// or is a boundary quadrangle of its tag pointing out of it), every vertex used, no two at
// one place.
std::string Check(const Result& r) {
    // Keyed by the sorted vertex numbers, so that two cells listing the same side from another
    // corner or in the opposite turn meet at one entry.
    std::map<std::array<int, 4>, std::vector<int>> sides;
    // Corner positions of the six sides, each turning so that its normal points out of a
    // right-handed cell; the direction test below depends on this order.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::set<int> used;
    for (size_t h = 0; h < r.hexahedra.size(); ++h) {
        const auto& c = r.hexahedra[h];
        auto p = [&](int k) { return r.points[size_t(c[size_t(k)] - 1)]; };
        for (int k = 0; k < 8; ++k) used.insert(c[size_t(k)]);
        // Six tetrahedra fanned around the diagonal from corner 0 to corner 6 fill the cell, so
        // the sum is six times its volume: a unit cube gives 6 x 1 = 6. Only the total is tested,
        // not each corner.
        const double v = Det(p(0), p(1), p(2), p(6)) + Det(p(0), p(2), p(3), p(6)) +
                         Det(p(0), p(3), p(7), p(6)) + Det(p(0), p(7), p(4), p(6)) +
                         Det(p(0), p(4), p(5), p(6)) + Det(p(0), p(5), p(1), p(6));
        // Written as a negation so that a volume that is not a number is refused too.
        if (!(v > 0)) return "hexahedron " + std::to_string(h + 1) + " is not positive";
        for (const auto& f : faces) {
            std::array<int, 4> key{c[size_t(f[0])], c[size_t(f[1])], c[size_t(f[2])],
                                   c[size_t(f[3])]};
            std::sort(key.begin(), key.end());
            sides[key].push_back(int(h));
        }
    }
    std::map<std::array<int, 4>, std::vector<int>> quads;
    for (size_t q = 0; q < r.quads.size(); ++q) {
        std::array<int, 4> key = r.quads[q];
        std::sort(key.begin(), key.end());
        quads[key].push_back(int(q));
    }
    // A quadrangle's normal (by its diagonals) must agree with its side's outward normal.
    const auto normal = [&](const std::array<int, 4>& v) {
        // The cross product of the two diagonals is the same whichever corner the quadrangle
        // starts from and changes sign when its order is reversed. It also serves a side that is
        // not flat.
        const P& a = r.points[size_t(v[0] - 1)];
        const P& b = r.points[size_t(v[1] - 1)];
        const P& c = r.points[size_t(v[2] - 1)];
        const P& d = r.points[size_t(v[3] - 1)];
        const P u{c[0] - a[0], c[1] - a[1], c[2] - a[2]}, w{d[0] - b[0], d[1] - b[1], d[2] - b[2]};
        return P{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    };
    for (size_t h = 0; h < r.hexahedra.size(); ++h) {
        const auto& c = r.hexahedra[h];
        for (const auto& f : faces) {
            const std::array<int, 4> side{c[size_t(f[0])], c[size_t(f[1])], c[size_t(f[2])],
                                          c[size_t(f[3])]};
            std::array<int, 4> key = side;
            std::sort(key.begin(), key.end());
            const auto q = quads.find(key);
            // No quadrangle here is not yet a fault; whether this side needs one is settled by the
            // counting pass below.
            if (q == quads.end()) continue;
            const P out = normal(side);
            bool pointsOut = false;
            // An interface between two tags carries two opposite quadrangles under one key, so it
            // is enough that one of them has this cell's tag and points its way.
            for (int i : q->second) {
                const P n = normal(r.quads[size_t(i)]);
                pointsOut = pointsOut ||
                            (r.quadTags[size_t(i)] == r.hexTags[h] &&
                             n[0] * out[0] + n[1] * out[1] + n[2] * out[2] > 0);
            }
            if (!pointsOut) return "a boundary quadrangle that does not point out of its cell";
        }
    }
    for (const auto& [key, hexes] : sides) {
        const auto q = quads.find(key);
        const size_t boundary = q == quads.end() ? 0 : q->second.size();
        // Two cells of one tag hide their side, which must carry nothing. Otherwise there is one
        // quadrangle per cell: one on the outer skin, two where different tags meet.
        if (hexes.size() == 2 && r.hexTags[size_t(hexes[0])] == r.hexTags[size_t(hexes[1])]) {
            if (boundary != 0) return "an inner side carries a quadrangle";
        } else if (boundary != hexes.size()) {
            return "a boundary side without its quadrangles";
        }
    }
    // The set holds distinct vertex numbers, so equal sizes mean that every point is a corner of
    // some cell.
    if (used.size() != r.points.size()) return "a vertex no hexahedron uses";
    if (std::set<P>(r.points.begin(), r.points.end()).size() != r.points.size())
        return "two vertices at one place";
    return "";
}

// Meshes the surface with the parameters (and subdomains: tag, seed, orientation).
Result Mesh(const Surface& surface, const std::vector<std::pair<std::string, std::string>>& params,
            const std::vector<std::array<int, 3>>& subdomains = {}) {
    Result r;
    lattix_context_t* context = lattix_context_new();
    // The callback keeps the address of r.log, so the context has to be deleted while r is still
    // in place.
    lattix_context_set_message_callback(context, MessageLog::callback, &r.log);
    SurfaceView view;
    view.surface = &surface;
    for (const auto& s : subdomains) view.subdomains.push_back({s[0], 2000, s[1], s[2]});
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    view.attach(mesh);
    lattix_hexa_session_t* session = lattix_hexa_session_new(context);
    lattix_hexa_set_surface_mesh(session, mesh);
    r.status = 0;
    // After the first refused parameter the rest are skipped, and so are computing and reading;
    // the result arrays then stay empty, which the failing cases check.
    for (const auto& [name, value] : params)
        if (r.status == 0) r.status = lattix_hexa_set_param(session, name.c_str(), value.c_str());
    if (r.status == 0) r.status = lattix_hexa_compute_volume_mesh(session);
    lattix_mesh_t* result = nullptr;
    if (r.status == 0 && lattix_hexa_get_mesh(session, &result) == 0) {
        int n = 0, h = 0, q = 0;
        lattix_mesh_get_vertex_count(result, &n);
        lattix_mesh_get_hexahedron_count(result, &h);
        lattix_mesh_get_quadrangle_count(result, &q);
        r.points.resize(size_t(n));
        // The getters count from 1 and the arrays from 0, but the vertex numbers stored inside the
        // cells stay as given.
        for (int i = 1; i <= n; ++i)
            lattix_mesh_get_vertex_coordinates(result, i, r.points[size_t(i - 1)].data());
        r.hexahedra.resize(size_t(h));
        r.hexTags.resize(size_t(h));
        for (int i = 1; i <= h; ++i) {
            lattix_mesh_get_hexahedron_vertices(result, i, r.hexahedra[size_t(i - 1)].data());
            lattix_mesh_get_hexahedron_tag(result, i, &r.hexTags[size_t(i - 1)]);
            ++r.perTag[r.hexTags[size_t(i - 1)]];
        }
        r.quads.resize(size_t(q));
        r.quadTags.resize(size_t(q));
        for (int i = 1; i <= q; ++i) {
            lattix_mesh_get_quadrangle_vertices(result, i, r.quads[size_t(i - 1)].data());
            lattix_mesh_get_quadrangle_tag(result, i, &r.quadTags[size_t(i - 1)]);
        }
        // Everything needed has been copied by now, so the mesh can go back before the checks run
        // and before the session is deleted.
        lattix_hexa_regain_mesh(session, result);
        r.problem = Check(r);
    }
    lattix_hexa_session_delete(session);
    lattix_context_delete(context);
    return r;
}

TEST(HexaSession, MeshesABoxIntoAConformingPositiveGridWithOutwardQuadrangles) {
    const Surface box = lattix_test::box({0, 0, 0}, {4, 2, 2}, 2);
    const Result r = Mesh(box, {{"max_size", "1"}});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.problem, "");
    // Unit cubes in a 4 x 2 x 2 box: 4 * 2 * 2 = 16 cells, 5 * 3 * 3 = 45 vertices and 2 * (8 + 8
    // + 4) = 40 outer squares.
    EXPECT_EQ(r.hexahedra.size(), 16u);
    EXPECT_EQ(r.points.size(), 45u);
    EXPECT_EQ(r.quads.size(), 40u);
    EXPECT_EQ(r.perTag, (std::map<int, int>{{1, 16}}));
    // Without sizes the cube edge is the mean triangle side (here above 1: fewer cubes).
    const Result coarse = Mesh(box, {});
    ASSERT_EQ(coarse.status, 0);
    EXPECT_LT(coarse.hexahedra.size(), 16u);
    EXPECT_EQ(coarse.problem, "");
}

TEST(HexaSession, SubdomainsTakeTheRegionOnTheSideTheirSeedNames) {
    // Two unit-grid boxes sharing the face x = 2, given once.
    Surface two = lattix_test::box({0, 0, 0}, {2, 2, 2}, 1);
    const Surface right =
        Without(lattix_test::box({2, 0, 0}, {4, 2, 2}, 1), [](const P& p) { return p[0] == 2; });
    two.append(right);
    // Joins the right box's rim on x = 2 to the left box's vertices; otherwise the two parts would
    // only touch there without sharing numbers.
    two = Merged(two);
    int shared = 0;  // a triangle of the left box on x = 2 (its normal points to the right box)
    // Triangle numbers start at 1, so 0 serves as "not found" and ends the search at the first
    // match.
    for (size_t t = 0; t < two.triangles.size() && shared == 0; ++t) {
        const auto& tri = two.triangles[t];
        if (two.points[size_t(tri[0] - 1)][0] == 2 && two.points[size_t(tri[1] - 1)][0] == 2 &&
            two.points[size_t(tri[2] - 1)][0] == 2)
            shared = int(t) + 1;
    }
    ASSERT_NE(shared, 0);
    // One triangle seeds both regions: orientation 1 takes the side its normal points to, the
    // right box, and -1 the left one.
    const Result r = Mesh(two, {{"max_size", "1"}}, {{5, shared, -1}, {9, shared, 1}});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.problem, "");
    // Each 2 x 2 x 2 box holds 8 unit cubes.
    EXPECT_EQ(r.perTag, (std::map<int, int>{{5, 8}, {9, 8}}));
    // The interface is given once per side: 24 quadrangles per box.
    EXPECT_EQ(std::count(r.quadTags.begin(), r.quadTags.end(), 5), 24);
    EXPECT_EQ(std::count(r.quadTags.begin(), r.quadTags.end(), 9), 24);
    for (size_t h = 0; h < r.hexahedra.size(); ++h) {
        const P& corner = r.points[size_t(r.hexahedra[h][0] - 1)];
        // Relies on a cell's first vertex lying on its low-x side: it is then at 0 or 1 in the
        // left box and at 2 or 3 in the right one.
        EXPECT_EQ(r.hexTags[h], corner[0] < 2 ? 5 : 9);
    }
    // A seed that names no region of the inside meshes nothing for it.
    EXPECT_EQ(Mesh(two, {{"max_size", "1"}}, {{5, shared, -1}}).perTag,
              (std::map<int, int>{{5, 8}}));
}

TEST(HexaSession, InnerVoidsStayEmptyOnlyWithTheOuterSkin) {
    Surface hollow = lattix_test::box({0, 0, 0}, {4, 4, 4}, 1);
    // Reversed so that the inner skin's normals point into the void, away from the material.
    hollow.append(lattix_test::box({1, 1, 1}, {3, 3, 3}, 1).reversed());
    const Result all = Mesh(hollow, {{"max_size", "1"}, {"components", "all"}});
    const Result skin = Mesh(hollow, {{"max_size", "1"}, {"components", "outside_skin_only"}});
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(skin.status, 0);
    // The full cube has 4 * 4 * 4 = 64 cells; leaving out the 2 * 2 * 2 = 8 of the void gives 56.
    EXPECT_EQ(all.hexahedra.size(), 64u);
    EXPECT_EQ(skin.hexahedra.size(), 56u);
    EXPECT_EQ(skin.problem, "");
}

TEST(HexaSession, FaultsFailWithTheirNumberedMessage) {
    const Surface box = lattix_test::box({0, 0, 0}, {2, 2, 2}, 1);
    Surface open = box;
    // One missing triangle leaves its three sides with a neighbour on one side only.
    open.triangles.pop_back();
    Surface crossing = box;
    // The second box overlaps one corner region of the first, so the skins cut through each other
    // and neither box contains the other.
    crossing.append(lattix_test::box({1, 0.7, 0.6}, {3, 3.1, 2.9}, 1));
    struct Case {
        const char* name;
        const Surface* surface;
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<std::array<int, 3>> subdomains;
        int number;
    };
    // The box has 12 triangles, two per side, so seed 13 is the first number past the end. A size
    // of 0.001 on a side of 2 asks for 2000 cubes per axis, 8 billion in all.
    const Case cases[] = {
        {"open surface", &open, {}, {}, -1002210},
        {"crossing surface", &crossing, {}, {}, -1002212},
        {"seed out of range", &box, {}, {{1, 13, 1}}, -1002220},
        {"cubes larger than the part", &box, {{"max_size", "100"}}, {}, -1002270},
        {"grid too large", &box, {{"max_size", "0.001"}}, {}, -1003000},
        {"unknown parameter", &box, {{"cube_size", "1"}}, {}, -1001010},
        {"value not taken", &box, {{"components", "some"}}, {}, -1001011},
        {"negative size", &box, {{"min_size", "-1"}}, {}, -1001011},
    };
    for (const Case& c : cases) {
        const Result r = Mesh(*c.surface, c.params, c.subdomains);
        EXPECT_EQ(r.status, -1) << c.name;
        EXPECT_TRUE(r.log.has(c.number)) << c.name;
        EXPECT_TRUE(r.hexahedra.empty()) << c.name;
    }
}

}  // namespace
