#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lattix/cleaner.h"
#include "mend/MendEngine.h"

namespace {

using lattix::mend::MendMesh;
using lattix::mend::MendParameters;

// A mesh of points and triangles (0-based), vertex tags 1..n, triangle tags 1..m, nothing
// required.
MendMesh Mesh(const std::vector<std::array<double, 3>>& points,
              const std::vector<std::array<int, 3>>& triangles) {
    MendMesh m;
    m.xyz = points;
    for (size_t i = 0; i < points.size(); ++i) m.vertexTag.push_back(int(i) + 1);
    m.vertexRequired.assign(points.size(), 0);
    m.triangles = triangles;
    for (size_t t = 0; t < triangles.size(); ++t) m.triangleTag.push_back(int(t) + 1);
    m.triangleRequired.assign(triangles.size(), 0);
    return m;
}

// The unit cube's 8 corners (corner k at (k&1, k>>1&1, k>>2&1)) and 12 outward triangles.
const std::vector<std::array<double, 3>> kCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
const std::vector<std::array<int, 3>> kCubeFaces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                                    {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                                    {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};

std::array<double, 3> Minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Signed volume enclosed by the triangles (outward: positive).
double Volume(const MendMesh& m) {
    double v = 0;
    for (const auto& t : m.triangles) {
        const auto &a = m.xyz[size_t(t[0])], &b = m.xyz[size_t(t[1])], &c = m.xyz[size_t(t[2])];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) /
             6;
    }
    return v;
}

double TwiceArea(const MendMesh& m, const std::array<int, 3>& t) {
    const auto u = Minus(m.xyz[size_t(t[1])], m.xyz[size_t(t[0])]);
    const auto w = Minus(m.xyz[size_t(t[2])], m.xyz[size_t(t[0])]);
    const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
                 z = u[0] * w[1] - u[1] * w[0];
    return std::sqrt(x * x + y * y + z * z);
}

std::multiset<int> TriangleTags(const MendMesh& m) {
    return std::multiset<int>(m.triangleTag.begin(), m.triangleTag.end());
}

TEST(Cleaner, RepairsTable) {
    struct Case {
        const char* name;
        std::function<MendMesh()> make;
        std::function<void(MendParameters&)> set;
        std::function<void(const MendMesh&)> check;
    };
    auto keep = [](MendParameters&) {};
    const Case cases[] = {
        {"a crack on the open border is closed",
         [] {
             // Two triangles over the diagonal 1-2, the second on copies 4 and 5 of 1 and 2.
             return Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}},
                         {{0, 1, 2}, {4, 5, 3}});
         },
         keep,
         [](const MendMesh& m) {
             EXPECT_EQ(m.xyz.size(), 4u);
             EXPECT_EQ(m.vertexTag, (std::vector<int>{1, 2, 3, 4}));
             EXPECT_EQ(m.triangles[1], (std::array<int, 3>{2, 1, 3}));
         }},
        {"a required corner absorbs its copy and is never moved",
         [] {
             MendMesh m = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}},
                               {{4, 5, 3}, {0, 1, 2}});
             m.triangleRequired[1] = 1;
             return m;
         },
         keep,
         [](const MendMesh& m) {
             EXPECT_EQ(m.vertexTag, (std::vector<int>{1, 2, 3, 4}));
             EXPECT_EQ(m.triangles[0], (std::array<int, 3>{2, 1, 3}));
             EXPECT_EQ(m.triangles[1], (std::array<int, 3>{0, 1, 2}));
         }},
        {"duplicates: a free copy goes, required copies stay",
         [] {
             MendMesh m = Mesh(kCorners, kCubeFaces);
             m.triangles.insert(m.triangles.end(), {{3, 0, 2}, {0, 2, 3}, {1, 0, 3}});
             m.triangleTag.insert(m.triangleTag.end(), {13, 14, 15});
             m.triangleRequired.insert(m.triangleRequired.end(), {0, 1, 0});
             m.triangleRequired[0] = 1;
             return m;
         },
         keep,
         [](const MendMesh& m) {
             std::multiset<int> tags;
             for (int t = 1; t <= 12; ++t) tags.insert(t);
             tags.insert(14);
             EXPECT_EQ(TriangleTags(m), tags);
         }},
        {"a flat triangle is removed by splitting its neighbour",
         [] {
             // The cap (0,1,4) with 4 in the middle of 0-1, its neighbour (1,0,2) below and
             // (0,4,3), (4,1,3) above.
             return Mesh({{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, 0, 0}},
                         {{1, 0, 2}, {0, 4, 3}, {4, 1, 3}, {0, 1, 4}});
         },
         keep,
         [](const MendMesh& m) {
             EXPECT_EQ(m.triangles.size(), 4u);
             for (const auto& t : m.triangles) EXPECT_NEAR(TwiceArea(m, t), 1.0, 1e-12);
             EXPECT_EQ(TriangleTags(m), (std::multiset<int>{1, 1, 2, 3}));
         }},
        {"a three-sided hole gets a lid",
         [] {
             std::vector<std::array<int, 3>> faces = kCubeFaces;
             faces.pop_back();
             return Mesh(kCorners, faces);
         },
         [](MendParameters& p) { p.minHoleSize = 1.5; },
         [](const MendMesh& m) {
             EXPECT_EQ(m.triangles.size(), 12u);
             EXPECT_NEAR(Volume(m), 1.0, 1e-12);
         }},
        {"a four-sided hole gets a fan around a new vertex",
         [] {
             std::vector<std::array<int, 3>> faces = kCubeFaces;
             faces.resize(10);
             return Mesh(kCorners, faces);
         },
         [](MendParameters& p) { p.minHoleSize = 1.5; },
         [](const MendMesh& m) {
             EXPECT_EQ(m.triangles.size(), 14u);
             EXPECT_EQ(m.xyz.size(), 9u);
             EXPECT_EQ(m.vertexTag.back(), 0);
             EXPECT_NEAR(Volume(m), 1.0, 1e-12);
         }},
        {"a hole wider than the minimum stays",
         [] {
             std::vector<std::array<int, 3>> faces = kCubeFaces;
             faces.resize(10);
             return Mesh(kCorners, faces);
         },
         keep, [](const MendMesh& m) { EXPECT_EQ(m.triangles.size(), 10u); }},
        {"long sides are split, required triangles are not",
         [] {
             MendMesh m =
                 Mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {10, 0, 0}, {14, 0, 0}, {10, 4, 0}},
                      {{0, 1, 2}, {3, 4, 5}});
             m.triangleRequired[1] = 1;
             return m;
         },
         [](MendParameters& p) { p.resolution = 1.0; },
         [](const MendMesh& m) {
             double area = 0;
             for (size_t t = 0; t < m.triangles.size(); ++t) {
                 if (m.triangleRequired[t]) {
                     EXPECT_EQ(m.triangleTag[t], 2);
                     EXPECT_EQ(m.xyz[size_t(m.triangles[t][1])], (std::array<double, 3>{14, 0, 0}));
                     continue;
                 }
                 area += TwiceArea(m, m.triangles[t]) / 2;
                 for (int k = 0; k < 3; ++k) {
                     const auto d = Minus(m.xyz[size_t(m.triangles[t][k])],
                                          m.xyz[size_t(m.triangles[t][(k + 1) % 3])]);
                     EXPECT_LE(std::sqrt(d[0] * d[0] + d[1] * d[1]), 4.0 / 3);
                 }
                 EXPECT_EQ(m.triangleTag[t], 1);
             }
             EXPECT_NEAR(area, 8.0, 1e-12);
             EXPECT_GT(m.triangles.size(), 16u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MendMesh m = c.make();
        MendParameters p;
        c.set(p);
        lattix::mend::fixMesh(m, p);
        c.check(m);
    }
}

// A session over a mesh made with set-calls: the cube with a copy of its first face.
struct CleanerSession : ::testing::Test {
    void SetUp() override {
        context = lattix_context_new();
        lattix_context_set_message_callback(context, &CleanerSession::Record, &numbers);
        mesh = lattix_mesh_new(context);
        lattix_mesh_set_vertex_count(mesh, 8);
        for (int i = 1; i <= 8; ++i)
            lattix_mesh_set_vertex_coordinates(mesh, i, kCorners[i - 1].data());
        lattix_mesh_set_triangle_count(mesh, 13);
        for (int t = 1; t <= 13; ++t) {
            const auto& c = kCubeFaces[size_t(t == 13 ? 0 : t - 1)];
            const int v[3] = {c[0] + 1, c[1] + 1, c[2] + 1};
            lattix_mesh_set_triangle_vertices(mesh, t, v);
            lattix_mesh_set_triangle_tag(mesh, t, &t);
        }
        session = lattix_cleaner_session_new(context);
    }
    void TearDown() override { lattix_context_delete(context); }
    static int Record(lattix_message_t* message, void* numbers) {
        int number = 0;
        lattix_message_get_number(message, &number);
        static_cast<std::vector<int>*>(numbers)->push_back(number);
        return 0;
    }

    lattix_context_t* context = nullptr;
    lattix_mesh_t* mesh = nullptr;
    lattix_cleaner_session_t* session = nullptr;
    std::vector<int> numbers;
};

TEST_F(CleanerSession, ParametersAreCheckedAndKeptAsGiven) {
    struct Case {
        const char* name;
        const char* value;
        int status;
        int message;  // 0: none
    };
    const Case cases[] = {
        {"resolution_length", "2.500000", 0, 0},
        {"verbose", "10", 0, 0},
        {"mode", "fix", 0, 0},
        {"topology", "ignore", 0, 0},
        {"remesh_planes", "no", 0, 0},
        {"number_of_passes", "2", 0, 0},
        {"min_hole_size", "0.1", 0, 0},
        {"number_of_passes", "0", -1, -2001011},
        {"topology", "keep", -1, -2001011},
        {"resolution_length", "-1", -1, -2001011},
        {"mode", "analyse", -1, -2001011},
        {"no_such_parameter", "1", -1, -2001010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        numbers.clear();
        EXPECT_EQ(lattix_cleaner_set_param(session, c.name, c.value), c.status);
        EXPECT_EQ(numbers, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
    const char* value = nullptr;
    ASSERT_EQ(lattix_cleaner_get_param(session, "resolution_length", &value), 0);
    EXPECT_STREQ(value, "2.500000");
    ASSERT_EQ(lattix_cleaner_get_param(session, "number_of_passes", &value), 0);
    EXPECT_STREQ(value, "2");  // the refused value did not replace it
    EXPECT_EQ(lattix_cleaner_get_param(session, "no_such_parameter", &value), -1);
}

TEST_F(CleanerSession, FixLendsTheResultUntilItIsGivenBack) {
    lattix_mesh_t* result = nullptr;
    EXPECT_EQ(lattix_cleaner_fix(session), -1);  // no input yet
    EXPECT_EQ(lattix_cleaner_get_mesh(session, &result), -1);
    ASSERT_EQ(lattix_cleaner_set_surface_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_cleaner_fix(session), 0);
    ASSERT_EQ(lattix_cleaner_get_mesh(session, &result), 0);
    int nv = 0, nt = 0, tag = 0, v[3];
    EXPECT_EQ(lattix_mesh_get_vertex_count(result, &nv), 0);
    EXPECT_EQ(lattix_mesh_get_triangle_count(result, &nt), 0);
    EXPECT_EQ(nv, 8);
    EXPECT_EQ(nt, 12);
    EXPECT_EQ(lattix_mesh_get_triangle_tag(result, 12, &tag), 0);
    EXPECT_EQ(tag, 12);
    EXPECT_EQ(lattix_mesh_get_triangle_vertices(result, 13, v), -1);
    EXPECT_EQ(lattix_cleaner_fix(session), -1);  // refused while lent
    EXPECT_EQ(lattix_cleaner_regain_mesh(session, mesh), -1);
    EXPECT_EQ(lattix_cleaner_regain_mesh(session, result), 0);
    EXPECT_EQ(lattix_cleaner_fix(session), 0);
    // A result still lent when the session goes is freed with it.
    ASSERT_EQ(lattix_cleaner_get_mesh(session, &result), 0);
    lattix_cleaner_session_delete(session);
}

TEST_F(CleanerSession, CornerOutsideTheVerticesIsRefused) {
    const int v[3] = {1, 2, 9};
    lattix_mesh_set_triangle_vertices(mesh, 5, v);
    ASSERT_EQ(lattix_cleaner_set_surface_mesh(session, mesh), 0);
    numbers.clear();
    EXPECT_EQ(lattix_cleaner_fix(session), -1);
    EXPECT_EQ(numbers, std::vector<int>{-2001030});
}

}  // namespace
