// The adaptation mesher through its function interface: free triangles remeshed towards the
// sizes of a vertex size map, required triangles and the border between them kept.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix-polish/polish.h"
#include "lattix/adapt.h"
#include "lattix/sizemap.h"

namespace {

using lattix_test::MessageLog;
using lattix_test::Surface;
using lattix_test::SurfaceView;

// The surface as the session gives it back.
struct Result {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;  // from 1
    std::vector<int> tags;
};

Result Read(lattix_mesh_t* mesh) {
    Result r;
    int nv = 0, nt = 0;
    lattix_mesh_get_vertex_count(mesh, &nv);
    lattix_mesh_get_triangle_count(mesh, &nt);
    r.points.resize(size_t(nv));
    for (int i = 1; i <= nv; ++i)
        lattix_mesh_get_vertex_coordinates(mesh, i, r.points[size_t(i - 1)].data());
    r.triangles.resize(size_t(nt));
    r.tags.resize(size_t(nt));
    for (int t = 1; t <= nt; ++t) {
        lattix_mesh_get_triangle_vertices(mesh, t, r.triangles[size_t(t - 1)].data());
        lattix_mesh_get_triangle_tag(mesh, t, &r.tags[size_t(t - 1)]);
    }
    return r;
}

// Empty when every side is used once in each direction (closed and consistently oriented)
// and every vertex is used; else what is wrong.
std::string ClosedAndOriented(const Result& r) {
    std::map<std::pair<int, int>, int> directed;
    std::vector<char> used(r.points.size(), 0);
    for (const auto& t : r.triangles)
        for (int k = 0; k < 3; ++k) {
            ++directed[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
            used[size_t(t[size_t(k)] - 1)] = 1;
        }
    for (const auto& [side, uses] : directed)
        if (uses != 1 || directed.count({side.second, side.first}) == 0)
            return "side " + std::to_string(side.first) + "-" + std::to_string(side.second);
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i]) return "vertex " + std::to_string(i + 1) + " unused";
    return "";
}

double Volume(const Result& r) {
    Surface s;
    s.points = r.points;
    s.triangles = r.triangles;
    return s.enclosedVolume();
}

double Length(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

int RequiredOf(int t, int* value, void* flags) {
    const auto& f = *static_cast<std::vector<int>*>(flags);
    if (t < 1 || t > int(f.size())) return -1;
    *value = f[size_t(t - 1)];
    return 0;
}

int SizeOf(int i, const double*, double* size, void* sizes) {
    const auto& s = *static_cast<std::vector<double>*>(sizes);
    if (i < 1 || i > int(s.size())) return -1;
    *size = s[size_t(i - 1)];
    return 0;
}

// The unit cube of 6 x 6 squares per side, triangle tags 1..n, given through get-callbacks;
// the triangles of the top side (z = 1) are free, the rest required, unless a test changes
// the flags.
struct AdaptSession : ::testing::Test {
    void SetUp() override {
        cube = lattix_test::box({0, 0, 0}, {1, 1, 1}, 6);
        for (size_t t = 0; t < cube.triangles.size(); ++t) {
            cube.tags.push_back(int(t) + 1);
            required.push_back(TopSide(t) ? 0 : 1);
        }
        sizes.assign(cube.points.size(), 1.0 / 6);
        context = lattix_context_new();
        lattix_context_set_message_callback(context, MessageLog::callback, &log);
        mesh = lattix_mesh_new(context);
        view.surface = &cube;
        view.attach(mesh);
        lattix_mesh_set_get_triangle_required_property(mesh, RequiredOf, &required);
        sizemap = lattix_sizemap_new(mesh, 4, SizeOf, &sizes);
        session = lattix_adapt_session_new(context);
    }
    void TearDown() override { lattix_context_delete(context); }

    bool TopSide(size_t t) const {
        for (int v : cube.triangles[t])
            if (cube.points[size_t(v - 1)][2] != 1.0) return false;
        return true;
    }
    // Sets the inputs, computes and reads the result; false when a step failed.
    bool Adapt(Result& out) {
        lattix_mesh_t* result = nullptr;
        if (lattix_adapt_set_surface_mesh(session, mesh) != 0 ||
            lattix_adapt_set_sizemap(session, sizemap) != 0 ||
            lattix_adapt_set_param(session, "adaptation", "surface") != 0 ||
            lattix_adapt_compute(session) != 0 || lattix_adapt_get_mesh(session, &result) != 0)
            return false;
        out = Read(result);
        return lattix_adapt_regain_mesh(session, result) == 0;
    }

    Surface cube;
    std::vector<int> required;
    std::vector<double> sizes;
    SurfaceView view;
    MessageLog log;
    lattix_context_t* context = nullptr;
    lattix_mesh_t* mesh = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    lattix_adapt_session_t* session = nullptr;
};

TEST_F(AdaptSession, FreeTrianglesFollowTheSizesAndRequiredOnesStay) {
    // One size finer than the input's 1/6 everywhere, and sizes growing from 0.03 at x = 0
    // to 0.15 at x = 1.
    for (bool graded : {false, true}) {
        SCOPED_TRACE(graded ? "graded" : "uniform");
        for (size_t i = 0; i < cube.points.size(); ++i)
            sizes[i] = graded ? 0.03 + 0.12 * cube.points[i][0] : 0.05;
        Result r;
        ASSERT_TRUE(Adapt(r));
        EXPECT_EQ(ClosedAndOriented(r), "");
        EXPECT_NEAR(Volume(r), 1.0, 1e-9);
        // The required triangles first, in input order, on the same corners with their tags.
        size_t k = 0;
        for (size_t t = 0; t < cube.triangles.size(); ++t) {
            if (!required[t]) continue;
            ASSERT_LT(k, r.triangles.size());
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(r.points[size_t(r.triangles[k][size_t(c)] - 1)],
                          cube.points[size_t(cube.triangles[t][size_t(c)] - 1)]);
            EXPECT_EQ(r.tags[k], cube.tags[t]);
            ++k;
        }
        // The rest lies on the top side, made new (tag -1); side lengths near the sizes asked
        // (uniform: their mean; graded: short sides at x < 0.3, long ones at x > 0.7).
        double sum[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        for (size_t t = k; t < r.triangles.size(); ++t) {
            EXPECT_EQ(r.tags[t], -1);
            for (int c = 0; c < 3; ++c) {
                const auto& a = r.points[size_t(r.triangles[t][size_t(c)] - 1)];
                const auto& b = r.points[size_t(r.triangles[t][size_t((c + 1) % 3)] - 1)];
                EXPECT_NEAR(a[2], 1.0, 1e-12);
                const double x = (a[0] + b[0]) / 2;
                const int band = x < 0.3 ? 0 : x > 0.7 ? 2 : 1;
                sum[band] += Length(a, b);
                ++count[band];
            }
        }
        ASSERT_GT(count[0], 0);
        ASSERT_GT(count[2], 0);
        if (!graded) {
            EXPECT_GT(r.triangles.size() - k, 72u * 4);
            const double mean = (sum[0] + sum[1] + sum[2]) / (count[0] + count[1] + count[2]);
            EXPECT_NEAR(mean, 0.05, 0.01);
        } else {
            EXPECT_LT(sum[0] / count[0], 0.07);
            EXPECT_GT(sum[2] / count[2], 0.11);
        }
    }
}

TEST_F(AdaptSession, FreeTrianglesWhoseSidesAllStayAreKeptWithTheirTags) {
    // Everything required: the input comes back. One free triangle between required ones,
    // with sizes no finer than its sides: it stays, with its own tag.
    for (int free : {0, 7}) {
        SCOPED_TRACE(free);
        cube = lattix_test::box({0, 0, 0}, {1, 1, 1}, 1);
        cube.tags.clear();
        for (size_t t = 0; t < cube.triangles.size(); ++t) cube.tags.push_back(100 + int(t));
        required.assign(cube.triangles.size(), 1);
        if (free > 0) required[size_t(free - 1)] = 0;
        sizes.assign(cube.points.size(), 2.0);
        Result r;
        ASSERT_TRUE(Adapt(r));
        EXPECT_EQ(ClosedAndOriented(r), "");
        ASSERT_EQ(r.points, cube.points);
        ASSERT_EQ(r.triangles.size(), cube.triangles.size());
        std::multiset<int> tags(r.tags.begin(), r.tags.end());
        EXPECT_EQ(tags, std::multiset<int>(cube.tags.begin(), cube.tags.end()));
    }
}

TEST_F(AdaptSession, OpenBorderOfTheSurfaceIsKept) {
    // The top side alone, every triangle free: its 24 border sides and their vertices stay.
    Surface top;
    std::map<int, int> number;
    for (size_t t = 0; t < cube.triangles.size(); ++t) {
        if (!TopSide(t)) continue;
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
            const int v = cube.triangles[t][size_t(k)];
            auto [it, added] = number.emplace(v, int(top.points.size()) + 1);
            if (added) top.points.push_back(cube.points[size_t(v - 1)]);
            c[size_t(k)] = it->second;
        }
        top.triangles.push_back(c);
        top.tags.push_back(1);
    }
    cube = top;
    required.assign(cube.triangles.size(), 0);
    sizes.assign(cube.points.size(), 0.04);
    Result r;
    ASSERT_TRUE(Adapt(r));
    EXPECT_GT(r.triangles.size(), 72u * 4);
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : r.triangles)
        for (int k = 0; k < 3; ++k) ++directed[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
    // Border sides: one direction only. Their ends are the input's border vertices.
    std::set<std::array<double, 3>> ends;
    int borderSides = 0;
    for (const auto& [side, uses] : directed) {
        if (directed.count({side.second, side.first}) != 0) continue;
        ++borderSides;
        ends.insert(r.points[size_t(side.first - 1)]);
    }
    EXPECT_EQ(borderSides, 24);
    std::set<std::array<double, 3>> inputEnds;
    for (const auto& p : top.points)
        if (p[0] == 0 || p[0] == 1 || p[1] == 0 || p[1] == 1) inputEnds.insert(p);
    EXPECT_EQ(ends, inputEnds);
}

TEST_F(AdaptSession, RefusedCallsAndParameters) {
    struct Case {
        const char* name;
        const char* value;
        int status;
        int message;  // 0: none
    };
    const Case cases[] = {
        {"verbose", "10", 0, 0},
        {"adaptation", "surface", 0, 0},
        {"verbose", "-1", -1, -7001011},
        {"adaptation", "volume", -1, -7001011},
        {"no_such_parameter", "1", -1, -7001010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        log.messages.clear();
        EXPECT_EQ(lattix_adapt_set_param(session, c.name, c.value), c.status);
        ASSERT_EQ(log.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(log.messages[0].number, c.message);
        }
    }
    // A metric map is refused with its own message and not kept: compute still lacks a map.
    lattix_sizemap_t* metric = lattix_sizemap_new_in_memory(mesh, 8);
    log.messages.clear();
    EXPECT_EQ(lattix_adapt_set_sizemap(session, metric), -1);
    ASSERT_TRUE(log.has(-7004300));
    EXPECT_EQ(log.withNumber(-7004300)[0].description.rfind("incompatible sizemap type", 0), 0u);
    ASSERT_EQ(lattix_adapt_set_surface_mesh(session, mesh), 0);
    EXPECT_EQ(lattix_adapt_compute(session), -1);
    EXPECT_TRUE(log.has(-7001020));
    // A map on another mesh, and sizes that are not positive.
    lattix_mesh_t* other = lattix_mesh_new(context);
    view.attach(other);
    lattix_sizemap_t* elsewhere = lattix_sizemap_new(other, 4, SizeOf, &sizes);
    ASSERT_EQ(lattix_adapt_set_sizemap(session, elsewhere), 0);
    log.messages.clear();
    EXPECT_EQ(lattix_adapt_compute(session), -1);
    EXPECT_TRUE(log.has(-7001020));
    ASSERT_EQ(lattix_adapt_set_sizemap(session, sizemap), 0);
    sizes[3] = 0;
    log.messages.clear();
    EXPECT_EQ(lattix_adapt_compute(session), -1);
    EXPECT_TRUE(log.has(-7001030));
    // With verbose the compute reports what it did.
    sizes[3] = 0.1;
    log.messages.clear();
    ASSERT_EQ(lattix_adapt_compute(session), 0);
    ASSERT_TRUE(log.has(0));
    EXPECT_NE(log.withNumber(0)[0].description.find("360 required triangles kept, 72 free"),
              std::string::npos);
    EXPECT_EQ(lattix_adapt_regain_sizemap(session, nullptr), 0);
    EXPECT_EQ(lattix_adapt_regain_sizemap(session, sizemap), -1);
}

TEST_F(AdaptSession, ResultIsLentUntilGivenBack) {
    lattix_mesh_t* result = nullptr;
    EXPECT_EQ(lattix_adapt_get_mesh(session, &result), -1);  // nothing computed yet
    ASSERT_EQ(lattix_adapt_set_surface_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_adapt_set_sizemap(session, sizemap), 0);
    ASSERT_EQ(lattix_adapt_compute(session), 0);
    ASSERT_EQ(lattix_adapt_get_mesh(session, &result), 0);
    lattix_mesh_t* again = nullptr;
    ASSERT_EQ(lattix_adapt_get_mesh(session, &again), 0);
    EXPECT_EQ(again, result);
    EXPECT_EQ(lattix_adapt_compute(session), -1);  // refused while lent
    EXPECT_EQ(lattix_adapt_set_surface_mesh(session, mesh), -1);
    EXPECT_EQ(lattix_adapt_regain_mesh(session, mesh), -1);
    EXPECT_EQ(lattix_adapt_regain_mesh(session, result), 0);
    EXPECT_EQ(lattix_adapt_compute(session), 0);
    // A result still lent when the session goes is freed with it.
    ASSERT_EQ(lattix_adapt_get_mesh(session, &result), 0);
    lattix_adapt_session_delete(session);
}

TEST_F(AdaptSession, BusyEngineFailsTheCompute) {
    // The optimiser's engine holds one session per process.
    lattix_context_t* elsewhere = lattix_context_new();
    lattix_polish_session_t* polish = lattix_polish_session_new(elsewhere);
    ASSERT_NE(polish, nullptr);
    ASSERT_EQ(lattix_adapt_set_surface_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_adapt_set_sizemap(session, sizemap), 0);
    EXPECT_EQ(lattix_adapt_compute(session), -1);
    EXPECT_TRUE(log.has(-7001500));
    lattix_mesh_t* result = nullptr;
    EXPECT_EQ(lattix_adapt_get_mesh(session, &result), -1);
    lattix_polish_session_delete(polish);
    lattix_context_delete(elsewhere);
    EXPECT_EQ(lattix_adapt_compute(session), 0);
}

}  // namespace
