// Junction surfaces of the channel network: one right-angle tee (and the same tee with its
// branch at 88 degrees, which takes the general construction), one corner and one four-end
// cross built from their section wires, and the arc-length sampling of the six circles one
// right-angle construction samples (43,200 points), whose share of a tee's time it shows.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/PipeSurfaces.h"

namespace {

// The tables the stages use, emptied.
void ResetVolumeLines() {
    VolumeLineTable.RemoveAll();
    VolumeLineEdgeMap.Clear();
    WorkingVolumeLineTable.RemoveAll();
    ChannelNodeTable.RemoveAll();
    VolumeLineRouteCount = 0;
}

// Lines of size 5 from the origin to each point, in the working table with their graph.
void Star(const std::vector<Vec3f>& arms) {
    ResetVolumeLines();
    COCCGeometry occ;
    for (const Vec3f& to : arms)
        occ.BuildStraightLine(0, 0, 0, to.x, to.y, to.z, 5, 5, 5, 5, 5, 5, 1.0, true, 0, 0.0, false,
                              0, 0.0, 0.0, Vec3f(), 0, CString(), ChannelDraftPara());
    WorkingVolumeLineTable.RemoveAll();
    for (const VolumeLines& line : VolumeLineTable) {
        VolumeLines_Vexel working;
        working.AssignFromVolumeLines(line);
        WorkingVolumeLineTable.Add(working);
    }
    PipeMeshBuilder builder;
    builder.BuildChannelNodes(true, false);
    builder.LabelLineRoutes();
    builder.BuildRouteSectionWires(1);
}

void Junction(benchmark::State& state, const std::vector<Vec3f>& arms) {
    Star(arms);
    PipeMeshBuilder builder;
    for (auto _ : state) builder.BuildJunctionSurface(0, 1);
    ResetVolumeLines();
}

void BM_TeeJunction(benchmark::State& state) {
    Junction(state, {Vec3f(-100, 0, 0), Vec3f(100, 0, 0), Vec3f(0, 100, 0)});
}
// The same tee with its branch turned to 88 degrees: the general construction.
void BM_TeeJunctionGeneral(benchmark::State& state) {
    const double a = 88.0 * 3.141592653589793 / 180.0;
    Junction(state,
             {Vec3f(-100, 0, 0), Vec3f(100, 0, 0), Vec3f(100 * std::cos(a), 100 * std::sin(a), 0)});
}
void BM_CornerJunction(benchmark::State& state) {
    Junction(state, {Vec3f(100, 0, 0), Vec3f(0, 100, 0), Vec3f(0, 0, 100)});
}
void BM_CrossJunction(benchmark::State& state) {
    Junction(state, {Vec3f(100, 0, 0), Vec3f(0, 100, 0), Vec3f(-100, 0, 0), Vec3f(0, -100, 0)});
}

// Two circles per end of a three-end node, 7,200 samples each.
void BM_JunctionCircleSamples(benchmark::State& state) {
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp::Origin(), gp::DX()), 5.0)).Edge();
    for (auto _ : state)
        for (int k = 0; k < 6; ++k)
            benchmark::DoNotOptimize(network_internal::ArcLengthSamples(circle, 7200));
}

BENCHMARK(BM_TeeJunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeeJunctionGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerJunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossJunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JunctionCircleSamples)->Unit(benchmark::kMillisecond);

}  // namespace
