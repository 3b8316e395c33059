// Relocation and the final optimisation pass on a flat patch of equilateral triangles whose
// interior vertices are shaken by up to 0.3 of the side: triangles per second, and the worst
// and mean shape quality before and after (an equilateral triangle has sqrt(3)/6 = 0.2887).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/FinalPass.h"
#include "engine/Relocation.h"
#include "engine/TriangleKernels.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/polish.h"
#include "lattix/context.h"

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

// An nx x ny lattice of rows offset by half a side; rim vertices lie on a flagged line.
struct Patch {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<std::uint8_t> flags;
};

Patch make_patch(int nx, int ny) {
    Patch p;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> shake(-0.3, 0.3);
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const bool rim = i == 0 || j == 0 || i == nx || j == ny;
            const double dx = rim ? 0.0 : shake(random), dy = rim ? 0.0 : shake(random);
            p.points.push_back({i + 0.5 * (j % 2) + dx, j * std::sqrt(3.0) / 2 + dy, 0.0});
            const bool corner = (i == 0 || i == nx) && (j == 0 || j == ny);
            p.flags.push_back(corner ? polish::VERTEX_CORNER : rim ? polish::FLAG_RIDGE : 0);
        }
    }
    auto id = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (j % 2 == 0) {
                p.triangles.push_back({id(i, j), id(i + 1, j), id(i, j + 1)});
                p.triangles.push_back({id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
            } else {
                p.triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
                p.triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            }
        }
    }
    return p;
}

// A session whose work mesh holds the patch with adjacency, normals and qualities.
class WorkPatch {
public:
    WorkPatch() : context_(lattix_context_new()), session_(lattix_polish_session_new(context_)) {}
    ~WorkPatch() {
        lattix_polish_session_delete(session_);
        lattix_context_delete(context_);
    }
    polish::WorkMesh* load(const Patch& p) {
        polish::WorkMesh* mesh = polish::current_session->params->work_mesh;
        const int nv = static_cast<int>(p.points.size());
        const int nt = static_cast<int>(p.triangles.size());
        polish::zaldy1(nt + 8, nv + 8, 3 * nt + 8, -1, mesh, 2);
        std::fill(mesh->vertices, mesh->vertices + mesh->vertex_capacity + 1, polish::WorkVertex{});
        std::fill(mesh->triangles, mesh->triangles + mesh->triangle_capacity + 1,
                  polish::WorkTriangle{});
        if (polish::edge_hash.records == nullptr) polish::zaldy2(mesh->vertex_capacity);
        while (polish::edge_hash_reset(mesh->vertex_capacity) == 0) polish::zaldy2(0);
        mesh->dimension = 3;
        mesh->option_bits = polish::OPT_DEFAULTS;
        mesh->vertex_count = nv;
        mesh->triangle_count = nt;
        mesh->normal_count = 0;
        for (int k = 1; k <= nv; ++k) {
            polish::WorkVertex& v = mesh->vertices[k];
            v.x = p.points[k - 1][0], v.y = p.points[k - 1][1], v.z = p.points[k - 1][2];
            v.size = 1.0;
            v.fit_ok = 1;
            v.flags = p.flags[k - 1];
        }
        for (int t = 1; t <= nt; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int k = 0; k < 3; ++k) T.v[k] = p.triangles[t - 1][k];
            for (int i = 0; i < 3; ++i) {
                polish::edge_hash_insert_adjacent(mesh, T.v[(i + 1) % 3], T.v[(i + 2) % 3], t, i);
            }
        }
        for (int t = 1; t <= nt; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int i = 0; i < 3; ++i)
                if (T.adj[i] == 0) T.edge_flags[i] |= polish::FLAG_RIDGE;
            double x[3][3];
            for (int k = 0; k < 3; ++k) {
                const polish::WorkVertex& v = mesh->vertices[T.v[k]];
                x[k][0] = v.x, x[k][1] = v.y, x[k][2] = v.z;
            }
            polish::triangle_normal_quality(x[0], x[1], x[2], &T.quality, T.normal);
            for (int k = 0; k < 3; ++k) {
                const int r = ++mesh->normal_count;
                for (int c = 0; c < 3; ++c) mesh->normals[r].n[c] = T.normal[c];
                mesh->normals[r].cone = 1.0;
                T.corner_normal[k] = r;
            }
        }
        return mesh;
    }

private:
    lattix_context_t* context_;
    lattix_polish_session_t* session_;
};

void set_options() {
    polish::EngineOptions& o = polish::engine_options;
    o.verbosity = 0;
    o.geom_approx = 0.04, o.geom_approx_cos = 0.96, o.geom_approx_sin = 0.28;
    o.cos_ridge_angle = std::cos(M_PI / 4);
    o.tolerance = 0.01, o.min_size = 0.1, o.max_size = 1.0;
    o.mode_bits |= polish::MODE_ISOTROPIC;
    o.optim_level = 1;
    polish::engine_constants.cos_swap_angle = std::cos(33.0 * M_PI / 180.0);
}

// Worst and mean shape quality of the live triangles.
std::pair<double, double> qualities(const polish::WorkMesh* mesh) {
    double worst = 1.0, sum = 0.0;
    int n = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        worst = std::min(worst, T.quality);
        sum += T.quality;
        ++n;
    }
    return {worst, n > 0 ? sum / n : 0.0};
}

template <class Run>
void run_on_patch(benchmark::State& state, Run run) {
    const int n = static_cast<int>(state.range(0));
    const Patch patch = make_patch(n, n);
    WorkPatch work;
    set_options();
    std::pair<double, double> before{}, after{};
    for (auto _ : state) {
        state.PauseTiming();
        polish::WorkMesh* mesh = work.load(patch);
        before = qualities(mesh);
        state.ResumeTiming();
        run(mesh);
        state.PauseTiming();
        after = qualities(mesh);
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(patch.triangles.size());
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(patch.triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_before"] = before.first;
    state.counters["worst_after"] = after.first;
    state.counters["mean_before"] = before.second;
    state.counters["mean_after"] = after.second;
}

void BM_optpo1(benchmark::State& state) {
    run_on_patch(state, [](polish::WorkMesh* mesh) {
        int swaps = 0;
        benchmark::DoNotOptimize(polish::optpo1(mesh, 1, 1.0, 0.96, &swaps));
    });
}
BENCHMARK(BM_optpo1)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_optra4(benchmark::State& state) {
    run_on_patch(state, [](polish::WorkMesh* mesh) { polish::optra4(mesh, 0); });
}
BENCHMARK(BM_optra4)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
