// The Hausdorff-like decimation levels through the function interface, with every operator
// of the build: the result is measured against the input by the independent checker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/quality/MeshQuality.h"

namespace polish_test {
namespace {

// Runs complete decimations through the session interface and compares each result with the
// surface that went in. set_surface() turns the 0-based test surface into a mesh numbered from 1,
// set() chooses the options, and result() brings the output back to 0-based form for measuring.
// The order matters: surface and options come before the compute call, and result() only after it
// has succeeded. The inputs are closed surfaces, so triangle counts and shared points also show
// whether the shape held together.
class PolishComputeDecimation : public SessionTest {
protected:
    void set_surface(const QualitySurface& s) {
        lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(mesh, static_cast<int>(s.points.size()));
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            lattix_mesh_set_vertex_coordinates(mesh, static_cast<int>(i) + 1, s.points[i].data());
        }
        lattix_mesh_set_triangle_count(mesh, static_cast<int>(s.triangles.size()));
        for (std::size_t t = 0; t < s.triangles.size(); ++t) {
            const int v[3] = {s.triangles[t][0] + 1, s.triangles[t][1] + 1, s.triangles[t][2] + 1};
            lattix_mesh_set_triangle_vertices(mesh, static_cast<int>(t) + 1, v);
        }
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, mesh), 0);
    }
    void set(const char* name, const char* value) {
        ASSERT_EQ(lattix_polish_set_param(session, name, value), 0) << name;
    }
    // The result; every triangle must name vertices within the vertex count.
    QualitySurface result() {
        QualitySurface s;
        lattix_mesh_t* out = nullptr;
        EXPECT_EQ(lattix_polish_get_mesh(session, &out), 0);
        // ASSERT cannot be used in a function that returns a value, so a missing mesh is recorded
        // as a failure above and an empty surface is returned.
        if (out == nullptr) return s;
        int nv = 0, nt = 0;
        lattix_mesh_get_vertex_count(out, &nv);
        lattix_mesh_get_triangle_count(out, &nt);
        for (int i = 1; i <= nv; ++i) {
            QPoint p{};
            lattix_mesh_get_vertex_coordinates(out, i, p.data());
            s.points.push_back(p);
        }
        for (int t = 1; t <= nt; ++t) {
            int v[3];
            lattix_mesh_get_triangle_vertices(out, t, v);
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(v[k] >= 1 && v[k] <= nv) << "triangle " << t;
            s.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
        }
        // The mesh goes back to the session only after everything has been copied, so the returned
        // surface does not depend on it.
        EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
        return s;
    }
};

TEST_F(PolishComputeDecimation, TargetVertexCountIsMetWithinTheTolerance) {
    const QualitySurface sphere = uv_sphere(1.0, 16, 32);
    set_surface(sphere);
    set("Hausdorff_like", "yes");
    set("enrich", "no");
    set("chordal_error", "0.2");
    set("target_vertex_count", "150");
    set("verbose", "0");
    ASSERT_EQ(lattix_polish_compute(session), 0);
    const QualitySurface out = result();
    EXPECT_EQ(out.points.size(), 150u);
    // On a closed sphere V - E + F = 2 and every edge has two triangles, so E = 3F / 2 and F = 2V
    // - 4: 150 vertices need 296 triangles. A hole or a lost triangle would break the equality.
    EXPECT_EQ(out.triangles.size(), 2 * 150u - 4);  // still a closed sphere
    const QualityReport r = measure_quality(out, sphere, 1.0);
    EXPECT_LE(r.distance_over_h, 0.2);
}

TEST_F(PolishComputeDecimation, EnrichmentThenDecimationStaysWithinTheTolerance) {
    const QualitySurface sphere = uv_sphere(1.0, 16, 32);
    set_surface(sphere);
    set("Hausdorff_like", "yes");
    set("chordal_error", "0.01");
    set("verbose", "0");
    ASSERT_EQ(lattix_polish_compute(session), 0);
    const QualitySurface out = result();
    // No target count is set here, so the exact size is unknown beforehand. With enrichment left
    // on, the result must still end up smaller than the input, and the closed-sphere count below
    // uses the vertices actually returned.
    EXPECT_LT(out.points.size(), sphere.points.size());
    EXPECT_EQ(out.triangles.size(), 2 * out.points.size() - 4);
    EXPECT_LE(measure_quality(out, sphere, 1.0).distance_over_h, 0.01);
}

TEST_F(PolishComputeDecimation, TouchingConesKeepTheirCommonApex) {
    // Two closed cones of 24 rim points touching at the origin, finely cut along their
    // sides so that the decimation has work to do.
    QualitySurface s;
    // Point 0 is the apex of both cones. It is stored once, so they are joined by this single
    // vertex.
    s.points.push_back({0, 0, 0});
    const int n = 24, rings = 6;
    for (int side : {1, -1}) {
        const int first = static_cast<int>(s.points.size());
        for (int r = 1; r <= rings; ++r) {
            for (int k = 0; k < n; ++k) {
                // f is both the radius and the height of ring r, which makes the sides slope at 45
                // degrees: ring 3 of 6 has radius 0.5 at z = 0.5 or -0.5.
                const double a = 2 * M_PI * k / n, f = double(r) / rings;
                s.points.push_back({f * std::cos(a), f * std::sin(a), side * f});
            }
        }
        const int centre = static_cast<int>(s.points.size());
        s.points.push_back({0, 0, double(side)});
        // Ring 0 is the shared apex for every k, and k wraps around at n: on the upper cone, where
        // first is 1, at(2, 24) is 1 + 24 + 0 = 25, the same point as at(2, 0).
        auto at = [&](int r, int k) { return r == 0 ? 0 : first + (r - 1) * n + (k % n); };
        // The lower cone mirrors the upper one, which reverses the winding. Swapping two corners
        // on the upper side keeps the normals of both cones pointing outwards.
        auto add = [&](int a, int b, int c) {
            if (side > 0)
                s.triangles.push_back({a, c, b});
            else
                s.triangles.push_back({a, b, c});
        };
        for (int r = 0; r < rings; ++r) {
            for (int k = 0; k < n; ++k) {
                // At the apex the inner edge of each cell shrinks to a point, so one triangle is
                // enough; two would leave one without area.
                if (r == 0) {
                    add(0, at(1, k), at(1, k + 1));
                    continue;
                }
                add(at(r, k), at(r + 1, k), at(r + 1, k + 1));
                add(at(r, k), at(r + 1, k + 1), at(r, k + 1));
            }
        }
        // Closes the wide end with a fan around its centre. k + 1 comes before k so that each rim
        // edge runs opposite to the side triangle that shares it.
        for (int k = 0; k < n; ++k) add(centre, at(rings, k + 1), at(rings, k));
    }
    set_surface(s);
    set("Hausdorff_like", "yes");
    set("enrich", "no");
    set("chordal_error", "0.02");
    set("verbose", "0");
    ASSERT_EQ(lattix_polish_compute(session), 0);
    const QualitySurface out = result();
    EXPECT_LT(out.triangles.size(), s.triangles.size());
    int apexes = 0;
    // The comparison is exact on purpose: an apex that moved slightly counts as lost, and one
    // split into a copy for each cone would give 2.
    for (const QPoint& p : out.points) apexes += p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0;
    EXPECT_EQ(apexes, 1);
    // Both cones still meet there: the apex is in triangles above and below.
    int above = 0, below = 0;
    for (const QTriangle& t : out.triangles) {
        for (int v : t) {
            const QPoint& p = out.points[size_t(v)];
            if (p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0) continue;
            // Looks at all corners of a triangle that uses the apex. The apex itself has z = 0 and
            // adds to neither count, so each count comes from one cone alone.
            for (int w : t) {
                above += out.points[size_t(w)][2] > 0.0;
                below += out.points[size_t(w)][2] < 0.0;
            }
        }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
    EXPECT_LE(measure_quality(out, s, 1.0).distance_over_h, 0.02);
}

}  // namespace
}  // namespace polish_test
