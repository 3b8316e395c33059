// Vertices nearer one another than the closeness length in the CAD-surface mesher's result: a
// short side collapses onto its more firmly placed end, a sliver's base is flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "ResultChecks.h"
#include "facetor/SurfaceMesh.h"

namespace lattix_test {
namespace {

namespace fx = lattix::facetor;

// A closed tetrahedron 0 (0, 0, 0), 1 (1, 0, 0), 2 (0, 1, 0), 3 (0, 0, 1) whose bottom face is
// split by vertex 4 at `at` into three triangles; the corners are CAD vertices (on two edges
// each), vertex 4 lies on the edges given.
fx::SurfaceResult TetrahedronSplitAt(const fx::Vec3& at, const std::vector<int>& edgesOf4) {
    fx::SurfaceResult r;
    for (const fx::Vec3& p :
         std::vector<fx::Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at}) {
        fx::MeshNode n;
        n.xyz = p;
        r.nodes.push_back(n);
    }
    for (int v = 0; v < 4; ++v)
        r.nodes[static_cast<size_t>(v)].onEdges = {{10 + v, 0}, {20 + v, 0}};
    for (int uid : edgesOf4) r.nodes[4].onEdges.push_back({uid, 0.5});
    r.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 0, 4}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    r.triangleTags = {1, 1, 1, 2, 1, 4};
    return r;
}

bool UsesSide(const fx::SurfaceResult& r, int a, int b) {
    return std::any_of(r.triangles.begin(), r.triangles.end(), [&](const auto& t) {
        return std::count(t.begin(), t.end(), a) + std::count(t.begin(), t.end(), b) == 2;
    });
}

bool UsesVertex(const fx::SurfaceResult& r, int v) {
    return std::any_of(r.triangles.begin(), r.triangles.end(),
                       [&](const auto& t) { return std::count(t.begin(), t.end(), v) != 0; });
}

// A side shorter than the length goes: the vertex inside the face becomes the corner (which
// keeps its place), and the two triangles on the side go. A vertex of an edge other than the
// corner's stays: it would leave its edge (across a strip, folding it).
TEST(FacetorCloseness, AShortSideCollapsesOntoItsMoreFirmlyPlacedEnd) {
    const struct {
        const char* what;
        double offset;  // of vertex 4 from corner 0, along x and y
        std::vector<int> edgesOf4;
        bool collapses;
    } cases[] = {
        {"inside the face, a micrometre off", 0.001, {}, true},
        {"inside the face, beyond the length", 0.05, {}, false},
        {"on an edge of its own", 0.001, {7}, false},
        {"on the corner's edge", 0.001, {10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::SurfaceResult r = TetrahedronSplitAt({c.offset, c.offset, 0}, c.edgesOf4);
        fx::collapseShortSides(0.01, &r);
        EXPECT_TRUE(Closed(r));
        EXPECT_EQ(r.triangles.size(), c.collapses ? 4u : 6u);
        EXPECT_EQ(r.triangleTags.size(), r.triangles.size());
        EXPECT_EQ(UsesVertex(r, 4), !c.collapses);
        EXPECT_EQ(r.nodes[0].xyz, (fx::Vec3{0, 0, 0}));
    }
}

// A triangle whose corner lies within reach of its base's line is flipped with its neighbour
// across the base: the base goes and the corner lies within reach of no triangle. Where the
// base is an edge segment or the neighbour another face's, both stay.
TEST(FacetorCloseness, ASliverFlipsWithItsNeighbourInsideOneFace) {
    const struct {
        const char* what;
        double off;  // of vertex 4 from the side 1-2, inwards
        bool segment;
        int neighbourTag;
        bool flips;
    } cases[] = {
        {"a tenth of a micrometre off", 1e-4, false, 1, true},
        {"beyond the reach", 0.01, false, 1, false},
        {"the base an edge segment", 1e-4, true, 1, false},
        {"the neighbour another face's", 1e-4, false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double d = c.off / std::sqrt(2.0);
        fx::SurfaceResult r = TetrahedronSplitAt({0.5 - d, 0.5 - d, 0}, {});
        r.triangleTags[4] = c.neighbourTag;
        if (c.segment) {
            r.edges = {{1, 2}};
            r.edgeTags = {5};
        }
        fx::flipSlivers(0.001, &r);
        EXPECT_TRUE(Closed(r));
        EXPECT_EQ(r.triangles.size(), 6u);
        EXPECT_EQ(r.triangleTags.size(), 6u);
        EXPECT_EQ(UsesSide(r, 1, 2), !c.flips);
        EXPECT_EQ(UsesSide(r, 3, 4), c.flips);
        if (c.flips) {
            // The two new triangles face outwards as the neighbour did (x + y + z grows).
            for (size_t t = 0; t < r.triangles.size(); ++t) {
                const auto& tri = r.triangles[t];
                if (std::count(tri.begin(), tri.end(), 3) == 0 ||
                    std::count(tri.begin(), tri.end(), 4) == 0)
                    continue;
                const fx::Vec3 n = fx::cross(fx::sub(r.nodes[tri[1]].xyz, r.nodes[tri[0]].xyz),
                                             fx::sub(r.nodes[tri[2]].xyz, r.nodes[tri[0]].xyz));
                EXPECT_GT(n[0] + n[1] + n[2], 0.0);
                EXPECT_EQ(r.triangleTags[t], 1);
            }
        }
    }
}

}  // namespace
}  // namespace lattix_test
