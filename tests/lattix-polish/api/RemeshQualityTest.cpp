// The optimiser end to end: a sphere and a box remeshed at one target size through the
// function interface, measured by the independent quality and size-conformity checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/quality/MeshQuality.h"

namespace polish_test {
namespace {

constexpr double H = 0.05;

class PolishRemeshQuality : public SessionTest {
protected:
    // Remeshes input with the target size H (isotropic, absolute minimum and maximum, ridges
    // at 45 degrees, everything else default) and returns the result; false when it failed.
    bool remesh(const QualitySurface& input, QualitySurface& output) {
        lattix_mesh_t* in = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(in, static_cast<int>(input.points.size()));
        for (std::size_t i = 0; i < input.points.size(); ++i)
            lattix_mesh_set_vertex_coordinates(in, static_cast<int>(i) + 1, input.points[i].data());
        lattix_mesh_set_triangle_count(in, static_cast<int>(input.triangles.size()));
        for (std::size_t t = 0; t < input.triangles.size(); ++t) {
            const int v[3] = {input.triangles[t][0] + 1, input.triangles[t][1] + 1,
                              input.triangles[t][2] + 1};
            lattix_mesh_set_triangle_vertices(in, static_cast<int>(t) + 1, v);
        }
        const char* const params[][2] = {{"verbose", "0"},
                                         {"metric", "iso"},
                                         {"min_size", "0.05"},
                                         {"max_size", "0.05"},
                                         {"ridge_angle", "45"}};
        bool ok = lattix_polish_set_surface_mesh(session, in) == 0;
        for (const auto& p : params) ok = ok && lattix_polish_set_param(session, p[0], p[1]) == 0;
        ok = ok && lattix_polish_compute(session) == 0;
        lattix_mesh_t* out = nullptr;
        ok = ok && lattix_polish_get_mesh(session, &out) == 0 && out != nullptr;
        if (ok) {
            int nv = 0, nt = 0;
            lattix_mesh_get_vertex_count(out, &nv);
            lattix_mesh_get_triangle_count(out, &nt);
            output.points.resize(static_cast<std::size_t>(nv));
            for (int i = 1; i <= nv; ++i)
                lattix_mesh_get_vertex_coordinates(out, i, output.points[i - 1].data());
            output.triangles.resize(static_cast<std::size_t>(nt));
            for (int t = 1; t <= nt; ++t) {
                int v[3];
                lattix_mesh_get_triangle_vertices(out, t, v);
                output.triangles[t - 1] = {v[0] - 1, v[1] - 1, v[2] - 1};
            }
            lattix_polish_regain_mesh(session, out);
        }
        lattix_mesh_delete(in);
        return ok;
    }
    // Texts of the error messages sent (message numbers other than 0).
    std::string errors() const {
        std::string all;
        for (const RecordedMessage& m : log.messages)
            if (m.number != 0) all += m.text;
        return all;
    }
    static void print(const char* name, const QualitySurface& out, const QualityReport& r) {
        std::printf(
            "%s: %zu vertices %zu triangles; min angle %.2f, mean min angle %.2f; rho min %.3f "
            "mean %.3f, share >= 0.7 %.3f; conforming edges %.3f (lengths %.3f..%.3f); "
            "distance %.3g h\n",
            name, out.points.size(), out.triangles.size(), r.min_angle_deg, r.mean_min_angle_deg,
            r.min_rho, r.mean_rho, r.share_rho_07, r.share_conforming, r.min_length, r.max_length,
            r.distance_over_h);
    }
    // One threshold: the measured value must reach `least` (or stay at most `most`).
    struct Threshold {
        const char* name;
        double value, bound;
        bool at_most;
        bool asserted;
    };
    // Checks the asserted thresholds; the others are printed with their measured values.
    static void check(const char* fixture, const std::vector<Threshold>& thresholds) {
        for (const Threshold& t : thresholds) {
            const bool met = t.at_most ? t.value <= t.bound : t.value >= t.bound;
            if (t.asserted) {
                EXPECT_TRUE(met) << fixture << ": " << t.name << " " << t.value
                                 << (t.at_most ? " above " : " below ") << t.bound;
            } else {
                std::printf("%s: %s %.4g (%s %.4g, %s)\n", fixture, t.name, t.value,
                            t.at_most ? "at most" : "at least", t.bound,
                            met ? "met" : "not met yet");
            }
        }
    }
};

// Index of the output point at p (within tol), or -1.
int point_at(const QualitySurface& s, const QPoint& p, double tol) {
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const QPoint& q = s.points[i];
        if (std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]) <= tol)
            return static_cast<int>(i);
    }
    return -1;
}

// Every side is met once in each direction: the output is closed and consistently oriented.
void expect_closed_and_oriented(const QualitySurface& s) {
    std::set<std::pair<int, int>> directed;
    for (const QTriangle& t : s.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(directed.insert({t[k], t[(k + 1) % 3]}).second)
                << "side " << t[k] << "-" << t[(k + 1) % 3] << " twice in one direction";
        }
    }
    for (const auto& e : directed) {
        EXPECT_TRUE(directed.count({e.second, e.first}))
            << "open side " << e.first << "-" << e.second;
    }
}

TEST_F(PolishRemeshQuality, Sphere) {
    const QualitySurface input = uv_sphere(1.0, 64, 128);
    QualitySurface output;
    ASSERT_TRUE(remesh(input, output)) << errors();
    const QualityReport r = measure_quality(output, input, H);
    print("sphere", output, r);
    expect_closed_and_oriented(output);
    // Equal minimum and maximum sizes ask for h everywhere (the unit sphere's curvature would
    // allow larger sizes): the edges must come out within [h / sqrt 2, h sqrt 2], the polar
    // fans of the input collapsed away.
    check("sphere", {{"smallest angle", r.min_angle_deg, 20.0, false, true},
                     {"mean smallest angle", r.mean_min_angle_deg, 40.0, false, true},
                     {"smallest rho", r.min_rho, 0.3, false, true},
                     {"share of rho >= 0.7", r.share_rho_07, 0.9, false, true},
                     {"share of conforming edges", r.share_conforming, 0.9, false, true},
                     {"distance / h", r.distance_over_h, 0.05, true, true}});
}

TEST_F(PolishRemeshQuality, Box) {
    const QualitySurface input = box12(2.0, 1.0, 0.5);
    QualitySurface output;
    ASSERT_TRUE(remesh(input, output)) << errors();
    const QualityReport r = measure_quality(output, input, H);
    print("box", output, r);
    expect_closed_and_oriented(output);
    // The splits copy the thin corners of the twelve triangles (14 degrees on the 2 x 0.5
    // faces); the collapses, the shaping rounds of the metric loop and the final pass must
    // leave every threshold met, the corners and box edges kept exactly.
    const double diagonal = std::sqrt(2.0 * 2.0 + 1.0 + 0.25);
    check("box", {{"smallest angle", r.min_angle_deg, 20.0, false, true},
                  {"mean smallest angle", r.mean_min_angle_deg, 40.0, false, true},
                  {"smallest rho", r.min_rho, 0.3, false, true},
                  {"share of rho >= 0.7", r.share_rho_07, 0.9, false, true},
                  {"share of conforming edges", r.share_conforming, 0.9, false, true},
                  {"distance / diagonal", r.distance_over_h * H / diagonal, 1e-6, true, true}});

    // Every corner is an output vertex and every box edge a chain of output edges.
    const double tol = 1e-6 * diagonal;
    std::set<std::pair<int, int>> edges;
    for (const QTriangle& t : output.triangles)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[static_cast<std::size_t>(k)], t[(k + 1) % 3u]));
    for (const QPoint& a : input.points) EXPECT_GE(point_at(output, a, tol), 0);
    for (std::size_t i = 0; i < input.points.size(); ++i) {
        for (std::size_t j = i + 1; j < input.points.size(); ++j) {
            const QPoint &a = input.points[i], &b = input.points[j];
            int differing = 0;
            for (int k = 0; k < 3; ++k) differing += a[k] != b[k];
            if (differing != 1) continue;  // not a box edge
            // The output points on the segment, ordered along it, joined one to the next.
            double length2 = 0;
            for (int k = 0; k < 3; ++k) length2 += (b[k] - a[k]) * (b[k] - a[k]);
            std::vector<std::pair<double, int>> on;
            for (std::size_t v = 0; v < output.points.size(); ++v) {
                const QPoint& p = output.points[v];
                double s = 0, off = 0;
                for (int k = 0; k < 3; ++k) s += (p[k] - a[k]) * (b[k] - a[k]);
                s /= length2;
                for (int k = 0; k < 3; ++k) {
                    const double d = p[k] - (a[k] + s * (b[k] - a[k]));
                    off += d * d;
                }
                if (s > -1e-9 && s < 1 + 1e-9 && std::sqrt(off) <= tol)
                    on.emplace_back(s, static_cast<int>(v));
            }
            std::sort(on.begin(), on.end());
            ASSERT_GE(on.size(), 2u);
            EXPECT_NEAR(on.front().first, 0.0, 1e-9);
            EXPECT_NEAR(on.back().first, 1.0, 1e-9);
            for (std::size_t k = 0; k + 1 < on.size(); ++k) {
                EXPECT_TRUE(edges.count(std::minmax(on[k].second, on[k + 1].second)))
                    << "box edge " << i << "-" << j << " broken at " << on[k].first;
            }
        }
    }
}

}  // namespace
}  // namespace polish_test
