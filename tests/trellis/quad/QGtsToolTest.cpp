#include <gtest/gtest.h>

#include "QuadFixtures.h"
#include "trellis/QGtsTool.h"

using namespace quadtest;

namespace {

struct Check {
    bool closed;
    int crossing, nonManifold;
    std::vector<short> results;
};

Check CheckOf(CQUSurface* s) {
    Check c{};
    c.closed = CQGtsTool().CheckSituation(s, c.crossing, c.nonManifold, c.results);
    return c;
}

}  // namespace

TEST(QuadCheckSituation, ClosedCleanSurfaceHasNoMarks) {
    for (const Domain& d : {Cube(), Tetrahedron()}) {
        auto s = Build({d});
        const Check c = CheckOf(s.get());
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(c.crossing, 0);
        EXPECT_EQ(c.nonManifold, 0);
        EXPECT_EQ(c.results, std::vector<short>(s->m_FaceArray.size(), 0));
        for (const CQFACE* f : s->m_FaceArray) {
            EXPECT_EQ(f->m_AttachData, 0);
            EXPECT_FALSE(f->m_Flag);
        }
    }
}

TEST(QuadCheckSituation, CrossingFacesAreMarkedOneAndNonManifoldOnesTwo) {
    // A cube and a triangle of its own piercing the face x = 1 (triangles come first, so the
    // triangle is face 0 and that quadrangle face 6).
    Domain d = Cube();
    d.points.insert(d.points.end(),
                    {Vec3f(0.5, 0.5, 0.5), Vec3f(1.5, 0.4, 0.5), Vec3f(1.5, 0.6, 0.6)});
    d.triangles = {{8, 9, 10}};
    auto s = Build({d});
    ASSERT_EQ(s->m_FaceArray.size(), 7u);
    Check c = CheckOf(s.get());
    EXPECT_FALSE(c.closed);  // the triangle's edges are open
    EXPECT_EQ(c.crossing, 2);
    EXPECT_EQ(c.nonManifold, 0);
    EXPECT_EQ(c.results, (std::vector<short>{1, 0, 0, 0, 0, 0, 1}));

    // A fin on the tetrahedron's edge 0-1: the three faces there are non-manifold, and a face
    // that also crosses counts there only.
    Domain fin = Tetrahedron();
    fin.points.push_back(Vec3f(0.5, -0.5, 1.0));
    fin.points.push_back(Vec3f(0.2, 0.2, -1.0));
    fin.points.push_back(Vec3f(0.3, 0.2, 2.0));
    fin.points.push_back(Vec3f(0.2, 0.3, 2.0));
    fin.triangles.push_back({0, 1, 4});
    fin.triangles.push_back({5, 6, 7});  // enters through face 0 (z = 0), leaves through face 3
    s = Build({fin});
    ASSERT_EQ(s->m_FaceArray.size(), 6u);
    c = CheckOf(s.get());
    EXPECT_FALSE(c.closed);
    EXPECT_EQ(c.nonManifold, 3);
    EXPECT_EQ(c.crossing, 2);
    EXPECT_EQ(c.results, (std::vector<short>{2, 2, 0, 1, 2, 1}));
}
