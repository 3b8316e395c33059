// Fins in the CAD-surface mesher's result: a pair of triangles over the same three vertices in
// opposite orders goes whole, with the edge segments only it held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "ResultChecks.h"
#include "facetor/SurfaceMesh.h"

namespace lattix_test {
namespace {

namespace fx = lattix::facetor;

// A closed tetrahedron 0 1 2 3 (outward), a fifth vertex 4, and the extra triangles given; the
// CAD edge segments are the tetrahedron's 1-2 (tag 1) and 1-4 (tag 2).
fx::SurfaceResult TetrahedronWith(const std::vector<std::array<int, 3>>& extra) {
    fx::SurfaceResult r;
    for (const fx::Vec3& p :
         std::vector<fx::Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}) {
        fx::MeshNode n;
        n.xyz = p;
        r.nodes.push_back(n);
    }
    r.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    r.triangleTags = {1, 1, 1, 1};
    for (const auto& t : extra) {
        r.triangles.push_back(t);
        r.triangleTags.push_back(2);
    }
    r.edges = {{1, 2}, {1, 4}};
    r.edgeTags = {1, 2};
    return r;
}

TEST(FacetorFins, AMirroredPairGoesWholeAndARepeatedTriangleStays) {
    const struct {
        const char* what;
        std::vector<std::array<int, 3>> extra;
        size_t triangles;  // left
        size_t edges;      // segments left
    } cases[] = {
        {"no fin", {}, 4, 2},
        // A fin standing on the tetrahedron's edge 1-4: its segment 1-4 lies on nothing else.
        {"fin", {{1, 4, 2}, {4, 1, 2}}, 4, 1},
        // The same order twice is a repeated triangle, not a fin.
        {"repeated", {{1, 4, 2}, {4, 2, 1}}, 6, 2},
        {"three over the same corners", {{1, 4, 2}, {4, 1, 2}, {2, 1, 4}}, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::SurfaceResult r = TetrahedronWith(c.extra);
        fx::dropFins(&r);
        EXPECT_EQ(r.triangles.size(), c.triangles);
        EXPECT_EQ(r.triangleTags.size(), c.triangles);
        EXPECT_EQ(r.edges.size(), c.edges);
        EXPECT_EQ(r.edgeTags.size(), c.edges);
        if (c.triangles == 4) {
            EXPECT_TRUE(Closed(r));
            EXPECT_EQ(std::count(r.triangleTags.begin(), r.triangleTags.end(), 2), 0);
            // The tetrahedron's own segment stays though one of the fin's sides was on it.
            EXPECT_EQ(r.edges[0], (std::array<int, 2>{1, 2}));
        }
    }
}

}  // namespace
}  // namespace lattix_test
