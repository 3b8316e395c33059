// Point-to-triangle distance of the channel stages' geometry helpers against CGAL's
// point-triangle squared distance (double-precision kernel with filtered predicates, and the
// exact kernel) on the same million random pairs, in pairs per second. The helper's counters
// give its largest difference from the exact value, relative to the larger of that value and
// the box size, over the pairs it timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "reference/PointTriangleReference.h"

namespace {

// One query: a point and a triangle.
struct Pair {
    Vec3f p, a, b, c;
};

// The same pairs for every run: points up to twice as far out as the triangles, so every
// vertex, edge and face region is met.
const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> pairs = [] {
        std::mt19937_64 random(20261214);
        std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
        const auto point = [&] {
            return Vec3f(coordinate(random), coordinate(random), coordinate(random));
        };
        std::vector<Pair> made(1000000);
        for (Pair& q : made) q = {point() * 2.0, point(), point(), point()};
        return made;
    }();
    return pairs;
}

void BM_PointTriangleDistance(benchmark::State& state) {
    const std::vector<Pair>& pairs = Pairs();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Pair& q : pairs)
            sum += channelmesh_internal::PointTriangleDistance(q.p, q.a, q.b, q.c);
        benchmark::DoNotOptimize(sum);
    }
    double worst = 0.0;
    for (const Pair& q : pairs) {
        const double ours = channelmesh_internal::PointTriangleDistance(q.p, q.a, q.b, q.c);
        const double exact =
            std::sqrt(reference::ExactPointTriangleSquaredDistance(&q.p.x, &q.a.x, &q.b.x, &q.c.x));
        worst = std::max(worst, std::abs(ours - exact) / std::max(exact, 1.0));
    }
    state.counters["worst_vs_exact"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}

// CGAL's squared distance, square root taken as ours returns the distance.
template <double (*SquaredDistance)(const double*, const double*, const double*, const double*)>
void BM_Cgal(benchmark::State& state) {
    const std::vector<Pair>& pairs = Pairs();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Pair& q : pairs)
            sum += std::sqrt(SquaredDistance(&q.p.x, &q.a.x, &q.b.x, &q.c.x));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}

}  // namespace

BENCHMARK(BM_PointTriangleDistance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cgal<reference::FilteredPointTriangleSquaredDistance>)
    ->Name("BM_CgalFilteredKernel")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cgal<reference::ExactPointTriangleSquaredDistance>)
    ->Name("BM_CgalExactKernel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
