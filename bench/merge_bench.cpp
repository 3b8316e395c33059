// Node merging after surface meshing: the repeated-node search and merge
// (CDataFileImplement::ProcessRepeatNode inside CSurfaceImplement::MergeTooCloseNode) on a
// triangle soup, every triangle carrying its own three nodes, as mesher patches deliver them
// before merging. Reports triangles per second; the complexity fit over 250k, 500k and 1M
// triangles shows how the merge scales.
// Repeated-face removal (CSurfaceImplement::Remove_Repeat) on a grid whose every triangle is
// there twice (half of the faces repeats; 250k, 500k and 1M faces), with relations built:
// reports the time per face, and the fit shows it stays linear.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "trellis/DataProjectMergeNode.h"
#include "trellis/ToolObjects.h"

namespace {

// A wavy m x m grid of squares, two triangles each, on separate nodes (6 per square).
std::unique_ptr<CSurfaceData> GridSoup(int m) {
    auto s = std::make_unique<CSurfaceData>();
    s->m_VertexArray.reserve(static_cast<size_t>(6) * m * m);
    s->m_FaceArray.reserve(static_cast<size_t>(2) * m * m);
    auto point = [](int i, int j) {
        return Vec3f(i, j, 0.25 * std::sin(0.1 * i) * std::cos(0.13 * j));
    };
    auto add = [&s](const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        auto* f = new CTriangleData;
        const Vec3f* corners[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            f->m_Vertex[k] = new CVertexData(*corners[k]);
            s->m_VertexArray.push_back(f->m_Vertex[k]);
        }
        s->m_FaceArray.push_back(f);
    };
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            add(point(i, j), point(i + 1, j), point(i + 1, j + 1));
            add(point(i, j), point(i + 1, j + 1), point(i, j + 1));
        }
    s->UpdateHashTable(nullptr);
    return s;
}

void BM_MergeTooCloseNode(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const int64_t triangles = int64_t{2} * m * m;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSurfaceData> s = GridSoup(m);
        state.ResumeTiming();
        m_DataSurfaceTool.MergeTooCloseNode(s.get());
        benchmark::DoNotOptimize(s->m_VertexArray.data());
        state.PauseTiming();
        if (s->m_VertexArray.size() != static_cast<size_t>(m + 1) * (m + 1))
            state.SkipWithError("merge left the wrong node count");
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * triangles);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetComplexityN(triangles);
}

// A grid of m x m squares, two triangles each, on shared nodes with node (i, j) at
// point(i, j), every triangle listed `copies` times in a row, relations built.
template <class Point>
std::unique_ptr<CSurfaceData> SharedGrid(int m, Point point, int copies) {
    auto s = std::make_unique<CSurfaceData>();
    std::vector<CVertexData*> nodes;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= m; ++i) nodes.push_back(new CVertexData(point(i, j)));
    s->m_VertexArray = nodes;
    auto add = [&](int a, int b, int c) {
        for (int copy = 0; copy < copies; ++copy) {
            auto* f = new CTriangleData;
            f->m_Vertex[0] = nodes[a], f->m_Vertex[1] = nodes[b], f->m_Vertex[2] = nodes[c];
            s->m_FaceArray.push_back(f);
        }
    };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
            const int a = j * (m + 1) + i, b = a + 1, c = a + m + 1, d = c + 1;
            add(a, b, d);
            add(a, d, c);
        }
    s->UpdateHashTable(nullptr);
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

// A wavy grid, every triangle listed twice (the copy right after it).
std::unique_ptr<CSurfaceData> DoubledGrid(int m) {
    return SharedGrid(
        m, [](int i, int j) { return Vec3f(i, j, 0.25 * std::sin(0.1 * i) * std::cos(0.13 * j)); },
        2);
}

void BM_RemoveRepeat(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const int64_t faces = int64_t{4} * m * m;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSurfaceData> s = DoubledGrid(m);
        state.ResumeTiming();
        m_DataSurfaceTool.Remove_Repeat(s.get(), false);
        benchmark::DoNotOptimize(s->m_FaceArray.data());
        state.PauseTiming();
        if (s->m_FaceArray.size() != static_cast<size_t>(faces / 2))
            state.SkipWithError("removal left the wrong face count");
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * faces);
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["per_face"] = benchmark::Counter(
        static_cast<double>(faces),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(faces);
}

// A flat grid with every odd column of nodes moved to 0.1 from its left neighbour:
// (m / 2) x (m + 1) edges of length 0.1.
std::unique_ptr<CSurfaceData> SqueezedGrid(int m) {
    return SharedGrid(
        m, [](int i, int j) { return Vec3f(i - 0.9 * (i % 2), j, 0); }, 1);
}

// Times `merge` on squeezed grids of m squares a side; every short edge must be gone.
template <class Merge>
void MergeSqueezedGrid(benchmark::State& state, Merge merge) {
    const int m = static_cast<int>(state.range(0));
    const int64_t faces = int64_t{2} * m * m;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSurfaceData> s = SqueezedGrid(m);
        state.ResumeTiming();
        merge(s.get());
        benchmark::DoNotOptimize(s->m_FaceArray.data());
        state.PauseTiming();
        if (s->m_VertexArray.size() != static_cast<size_t>(m / 2 + 1) * (m + 1))
            state.SkipWithError("merge left the wrong node count");
        s.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["short_edges"] = static_cast<double>(m / 2) * (m + 1);
    state.SetComplexityN(faces);
}

// The automatic merge welds one short edge per scan and rescans from the first face, so its
// time grows with the short edges times the faces: quadratic in the grid's face count here.
void BM_AutoMergeNode(benchmark::State& state) {
    MergeSqueezedGrid(
        state, [](CSurfaceData* s) { CDataProjectMergeNode().ExecuteAutoMergeNode_Sub(s, 0.2); });
}

// The edge-collapse passes collapse every short edge whose neighbourhood is untouched in one
// walk and rebuild the relations once per pass: the same grids in a few passes.
void BM_CollapsePasses(benchmark::State& state) {
    MergeSqueezedGrid(state, [](CSurfaceData* s) {
        CDataProjectMergeNode().ExecuteAutoMergeNodeWithRebuildAlgorithm(s, 0.2, 0.0);
    });
}

}  // namespace

// 354, 500 and 708 squares a side: about 250k, 500k and 1M triangles.
BENCHMARK(BM_MergeTooCloseNode)
    ->Arg(354)
    ->Arg(500)
    ->Arg(708)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// 250, 354 and 500 squares a side: 250k, 500k and 1M faces, half of them repeats.
BENCHMARK(BM_RemoveRepeat)
    ->Arg(250)
    ->Arg(354)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// 20, 40 and 80 squares a side: 800, 3,200 and 12,800 faces with 210, 820 and 3,240 short
// edges.
BENCHMARK(BM_AutoMergeNode)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The grids of the automatic merge and two larger ones.
BENCHMARK(BM_CollapsePasses)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Arg(160)
    ->Arg(320)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
