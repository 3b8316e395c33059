// Isotropic remeshing by the surface optimiser against the reference remesher, on a UV sphere of
// 204,000 triangles (slivers at the poles, curved everywhere) and on a box of 12 triangles (sharp
// edges, every edge far too long). One target edge length h per surface: the edge of the 200,000
// equilateral triangles that would cover it. The optimiser runs through its function interface
// ("metric" iso, min_size = max_size = h, ridge_angle 45, one thread), with a memory budget that
// holds the result (its default capacity is 1.5 times the input, at least 100,000 triangles),
// timed from compute through taking the mesh; the reference detects its sharp edges at 45 degrees
// and remeshes with them constrained but not protected, with 1, 3 and 10 iterations. Both are
// timed in CPU time of the process (the benchmark's manual time; wall time in counter wall_s), as
// the machine it runs on is shared. Building each tool's input structure is timed apart (counter
// build_s) and left out of the rates. Counters per run: input and output triangles, output
// triangles per CPU second, smallest angle, mean smallest angle, share of triangles whose
// smallest angle is above 30 degrees, share of edges within [h/sqrt 2, h sqrt 2], and the
// distance to the input in units of h.
//
// Paired runs: --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true interleaves the two tools' runs and reports medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "lattix-polish/polish.h"
#include "lattix-polish/quality/MeshQuality.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "polish_bench_cgal.h"

namespace {

using polish_test::QualitySurface;

constexpr double kPi = 3.14159265358979323846;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The surfaces, made once.
const QualitySurface& sphere() {
    static const QualitySurface s = polish_test::uv_sphere(1.0, 256, 400);
    return s;
}
const QualitySurface& box() {
    static const QualitySurface s = polish_test::box12(1.0, 1.0, 1.0);
    return s;
}

// The edge length whose equilateral triangles cover `area` with `triangles` triangles.
double size_for(double area, double triangles) {
    return std::sqrt(4.0 * area / (std::sqrt(3.0) * triangles));
}

struct Fixture {
    const QualitySurface& (*surface)();
    double h;
};

Fixture fixture(int which) {
    return which == 0 ? Fixture{sphere, size_for(4.0 * kPi, 200000.0)}
                      : Fixture{box, size_for(6.0, 200000.0)};
}

// The share of triangles whose smallest angle exceeds 30 degrees.
double share_above_30(const QualitySurface& s) {
    if (s.triangles.empty()) return 0.0;
    int above = 0;
    for (const auto& t : s.triangles) {
        double smallest = 180.0;
        for (int k = 0; k < 3; ++k) {
            const auto& a = s.points[size_t(t[size_t(k)])];
            const auto& b = s.points[size_t(t[size_t((k + 1) % 3)])];
            const auto& c = s.points[size_t(t[size_t((k + 2) % 3)])];
            double u[3], v[3], uu = 0, vv = 0, uv = 0;
            for (int i = 0; i < 3; ++i) {
                u[i] = b[size_t(i)] - a[size_t(i)];
                v[i] = c[size_t(i)] - a[size_t(i)];
                uu += u[i] * u[i], vv += v[i] * v[i], uv += u[i] * v[i];
            }
            const double cosine = uu > 0 && vv > 0 ? uv / std::sqrt(uu * vv) : 1.0;
            smallest = std::min(smallest, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / kPi);
        }
        above += smallest > 30.0;
    }
    return double(above) / double(s.triangles.size());
}

void report(benchmark::State& state, const QualitySurface& input, const QualitySurface& output,
            double h, double build, double seconds, double wall) {
    const polish_test::QualityReport r = polish_test::measure_quality(output, input, h);
    state.counters["in_tris"] = double(input.triangles.size());
    state.counters["out_tris"] = double(output.triangles.size());
    state.counters["tris_per_s"] = seconds > 0 ? double(output.triangles.size()) / seconds : 0;
    state.counters["build_s"] = build;
    state.counters["wall_s"] = wall;
    state.counters["min_angle"] = r.min_angle_deg;
    state.counters["mean_min_angle"] = r.mean_min_angle_deg;
    state.counters["share_above_30"] = share_above_30(output);
    state.counters["share_conforming"] = r.share_conforming;
    state.counters["distance_h"] = r.distance_over_h;
}

int ignore_message(lattix_message_t*, void*) { return 0; }

// surface: 0 the sphere, 1 the box.
void BM_Optimiser(benchmark::State& state) {
    const Fixture f = fixture(int(state.range(0)));
    const QualitySurface& input = f.surface();
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", f.h);
    QualitySurface output;
    double build = 0, seconds = 0, wall = 0;
    for (auto _ : state) {
        int quiet = 0;
        lattix_context_t* context = lattix_context_new();
        lattix_context_set_message_callback(context, ignore_message, &quiet);
        auto start = std::chrono::steady_clock::now();
        lattix_mesh_t* in = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(in, int(input.points.size()));
        for (size_t i = 0; i < input.points.size(); ++i)
            lattix_mesh_set_vertex_coordinates(in, int(i) + 1, input.points[i].data());
        lattix_mesh_set_triangle_count(in, int(input.triangles.size()));
        for (size_t t = 0; t < input.triangles.size(); ++t) {
            const int v[3] = {input.triangles[t][0] + 1, input.triangles[t][1] + 1,
                              input.triangles[t][2] + 1};
            lattix_mesh_set_triangle_vertices(in, int(t) + 1, v);
        }
        lattix_polish_session_t* session = lattix_polish_session_new(context);
        bool ok = session != nullptr && lattix_polish_set_surface_mesh(session, in) == 0;
        const char* const params[][2] = {{"verbose", "0"},      {"metric", "iso"},
                                         {"min_size", text},    {"max_size", text},
                                         {"ridge_angle", "45"}, {"max_memory", "256"}};
        for (const auto& p : params) ok = ok && lattix_polish_set_param(session, p[0], p[1]) == 0;
        build = seconds_since(start);

        start = std::chrono::steady_clock::now();
        const double cpu_start = polish_bench::cpu_seconds();
        lattix_mesh_t* out = nullptr;
        ok = ok && lattix_polish_compute(session) == 0 &&
             lattix_polish_get_mesh(session, &out) == 0 && out != nullptr;
        seconds = polish_bench::cpu_seconds() - cpu_start;
        wall = seconds_since(start);
        state.SetIterationTime(seconds);
        if (!ok) {
            state.SkipWithError("the optimiser failed");
        } else {
            int nv = 0, nt = 0;
            lattix_mesh_get_vertex_count(out, &nv);
            lattix_mesh_get_triangle_count(out, &nt);
            output.points.assign(size_t(nv), {});
            output.triangles.assign(size_t(nt), {});
            for (int i = 1; i <= nv; ++i)
                lattix_mesh_get_vertex_coordinates(out, i, output.points[size_t(i - 1)].data());
            for (int t = 1; t <= nt; ++t) {
                int v[3];
                lattix_mesh_get_triangle_vertices(out, t, v);
                output.triangles[size_t(t - 1)] = {v[0] - 1, v[1] - 1, v[2] - 1};
            }
            lattix_polish_regain_mesh(session, out);
        }
        if (session != nullptr) lattix_polish_session_delete(session);
        lattix_mesh_delete(in);
        lattix_context_delete(context);
    }
    report(state, input, output, f.h, build, seconds, wall);
}

// surface: 0 the sphere, 1 the box; iterations: the reference's passes.
void BM_Reference(benchmark::State& state) {
    const Fixture f = fixture(int(state.range(0)));
    const QualitySurface& input = f.surface();
    QualitySurface output;
    polish_bench::ReferenceTimes times;
    for (auto _ : state) {
        times = polish_bench::reference_remesh(input, f.h, int(state.range(1)), output);
        state.SetIterationTime(times.remeshing);
    }
    report(state, input, output, f.h, times.build, times.remeshing, times.remeshing_wall);
}

}  // namespace

BENCHMARK(BM_Optimiser)
    ->ArgNames({"surface"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->ArgNames({"surface", "iterations"})
    ->ArgsProduct({{0, 1}, {1, 3, 10}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
