// Hausdorff-like decimation drivers on a sphere, measured against the input with the
// independent quality checker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/HausdorffDecimation.h"
#include "engine/SurfaceIdentification.h"
#include "engine/TriangleHeap.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "lattix-polish/quality/MeshQuality.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::VERTEX_DELETED;

// Runs grist2 and grist22 on unit spheres and measures the result against a copy of the input
// surface. sphere fills both the work mesh and that copy, since decimation changes the mesh in
// place. The helpers then count live vertices, export the live triangles for the checker, and
// collect the step messages that show how many passes ran.
class PolishHausdorffDecimation : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        // The statistics are global like the constants, so both are copied here and put back in
        // TearDown.
        saved_stats = polish::mesh_stats;
        options->max_size = 100.0;
        options->cos_ridge_angle = -2.0;
        polish::engine_constants.split_ratio = 0.4;
    }
    void TearDown() override {
        // Runs after every test, so a heap left over from a failed run does not reach the next
        // one. It also runs when grist22 has already released the heap.
        polish::triangle_heap_release();
        polish::engine_constants = saved_constants;
        polish::mesh_stats = saved_stats;
        EngineMeshTest::TearDown();
    }
    // The unit UV sphere with its own normals at the vertices; `input` keeps it.
    void sphere(int rings, int sectors) {
        input = uv_sphere(1.0, rings, sectors);
        std::vector<Point> points(input.points.begin(), input.points.end());
        std::vector<Triangle> triangles;
        for (const QTriangle& t : input.triangles)
            triangles.push_back({t[0] + 1, t[1] + 1, t[2] + 1});
        build(points, triangles);
        mesh->dimension = 3;
        // build does not set the input counts, so they are recorded here while the mesh still
        // equals the input.
        mesh->input_vertex_count = mesh->vertex_count;
        mesh->input_triangle_count = mesh->triangle_count;
        std::vector<int> normal_of(points.size() + 1);
        for (std::size_t v = 1; v <= points.size(); ++v) {
            // With radius 1 and the centre at the origin, each point is its own normal. One record
            // per vertex, shared by all its triangles, describes a smooth surface without creases.
            normal_of[v] = add_normal(points[v - 1]);
            mesh->vertices[v].size = 1.0;
        }
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int k = 0; k < 3; ++k) T.corner_normal[k] = normal_of[size_t(T.v[k])];
        }
        // Comes after build has set up the adjacency and before a test starts decimating.
        polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY);
        ASSERT_EQ(topology_check(mesh), "");
    }
    int live_vertices() const {
        int n = 0;
        // vertex_count may still include deleted slots, so the flag is tested for each one. After
        // a compaction both counts agree.
        for (int v = 1; v <= mesh->vertex_count; ++v)
            n += !(mesh->vertices[v].flags & VERTEX_DELETED);
        return n;
    }
    // The live triangles as a surface for the checker.
    QualitySurface output() const {
        QualitySurface s;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            const polish::WorkVertex& p = mesh->vertices[v];
            // Deleted vertices are exported too. Leaving them out would shift the later points,
            // and the triangles' numbers would no longer match.
            s.points.push_back({p.x, p.y, p.z});
        }
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] > 0) s.triangles.push_back({T.v[0] - 1, T.v[1] - 1, T.v[2] - 1});
        }
        return s;
    }
    // Every live triangle names live vertices within 1..vertex_count, and every vertex slot
    // up to vertex_count is live and used.
    void expect_addressable() const {
        std::vector<int> used(size_t(mesh->vertex_count) + 1, 0);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int v : T.v) {
                // The two range checks are fatal because v is used as an index straight
                // afterwards.
                ASSERT_GE(v, 1);
                ASSERT_LE(v, mesh->vertex_count) << "triangle " << t;
                EXPECT_FALSE(mesh->vertices[v].flags & VERTEX_DELETED) << "vertex " << v;
                used[size_t(v)] = 1;
            }
        }
        // Stricter than a check of the triangles alone: an unused slot anywhere up to vertex_count
        // fails, so this holds only for a compacted mesh.
        for (int v = 1; v <= mesh->vertex_count; ++v) EXPECT_TRUE(used[size_t(v)]) << v;
    }
    // The "HAUSDORFF step" lines of the run.
    std::vector<std::string> step_lines() const {
        std::vector<std::string> lines;
        for (const RecordedMessage& m : log.messages) {
            if (m.text.find("HAUSDORFF step") != std::string::npos) lines.push_back(m.text);
        }
        return lines;
    }
    QualitySurface input;
    polish::EngineConstants saved_constants;
    polish::MeshStatistics saved_stats;
};

TEST_F(PolishHausdorffDecimation, Grist2StaysWithinItsDistanceOfTheInput) {
    sphere(24, 48);
    options->tolerance = 0.03;
    // At this verbosity the run logs a line for each pass, which step_lines collects.
    options->verbosity = -5;
    const int before = mesh->vertex_count;
    log.clear();
    ASSERT_EQ(polish::grist2(mesh), 1);
    EXPECT_EQ(topology_check(mesh), "");
    // Guards against a trivial success: an unchanged mesh would meet the distance limit below as
    // well.
    EXPECT_LT(live_vertices(), before / 2);
    const QualityReport r = measure_quality(output(), input, 1.0);
    EXPECT_LE(r.distance_over_h, options->tolerance);
    // Five passes, the distance growing by a fifth of the tolerance.
    const std::vector<std::string> steps = step_lines();
    // The count is a fatal check because the lines after it index into the list. The steps are
    // 0.006, 0.012, 0.018, 0.024 and 0.030.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], "     HAUSDORFF step 0.006000\n");
    EXPECT_EQ(steps[4], "     HAUSDORFF step 0.030000\n");
}

TEST_F(PolishHausdorffDecimation, Grist22ReachesAReachableTarget) {
    sphere(12, 24);
    options->tolerance = 0.2;
    options->target_points = 100;
    ASSERT_GT(mesh->vertex_count, 250);
    ASSERT_EQ(polish::grist22(mesh), 1);
    // vertex_count itself must reach the target, not just the number of live vertices, so the
    // deleted slots have to be gone by the time grist22 returns.
    EXPECT_EQ(mesh->vertex_count, 100);
    EXPECT_EQ(live_vertices(), 100);
    EXPECT_EQ(topology_check(mesh), "");
    expect_addressable();
    EXPECT_EQ(polish::triangle_heap.entries, nullptr);
    const QualityReport r = measure_quality(output(), input, 1.0);
    EXPECT_LE(r.distance_over_h, options->tolerance);
}

TEST_F(PolishHausdorffDecimation, Grist22StopsAfterTwentyPassesOnAnUnreachableTarget) {
    sphere(8, 16);
    options->tolerance = 0.001;
    // Four points cannot stay within 0.001 of the sphere. The run has to give up by its pass limit
    // and still return 1 with a valid, compacted mesh.
    options->target_points = 4;
    options->verbosity = -5;
    log.clear();
    ASSERT_EQ(polish::grist22(mesh), 1);
    EXPECT_EQ(step_lines().size(), 20u);
    EXPECT_GT(mesh->vertex_count, 4);
    EXPECT_EQ(topology_check(mesh), "");
    expect_addressable();
    EXPECT_EQ(polish::triangle_heap.entries, nullptr);
}

TEST_F(PolishHausdorffDecimation, Grist22CountsOnlyLiveVertices) {
    // Slot 1 holds a vertex no triangle uses (deleted): with the target at the live count no
    // pass runs, and the compaction drops the slot.
    sphere(6, 12);
    std::vector<Point> points{{5, 5, 5}};
    for (const QPoint& p : input.points) points.push_back({p[0], p[1], p[2]});
    std::vector<Triangle> triangles;
    // The shift is 2: one for numbering from 1 and one for the extra point in slot 1.
    for (const QTriangle& t : input.triangles) triangles.push_back({t[0] + 2, t[1] + 2, t[2] + 2});
    build(points, triangles);
    corner_normals_from_triangles();
    // Has to follow build, which clears all vertex flags.
    mesh->vertices[1].flags = VERTEX_DELETED;
    options->tolerance = 0.1;
    // One less than the slot count is exactly the number of live vertices. Counting slots instead
    // would start a pass.
    options->target_points = mesh->vertex_count - 1;
    options->verbosity = -5;
    log.clear();
    ASSERT_EQ(polish::grist22(mesh), 1);
    EXPECT_TRUE(step_lines().empty());
    // The target was fixed before the call, so equality means that just the deleted slot has gone.
    EXPECT_EQ(mesh->vertex_count, options->target_points);
    EXPECT_EQ(topology_check(mesh), "");
    expect_addressable();
}

TEST_F(PolishHausdorffDecimation, Grist22WithTargetAboveTheVertexCountTouchesNothing) {
    sphere(6, 12);
    options->tolerance = 0.1;
    options->target_points = mesh->vertex_count + 1;
    // A high verbosity gives the empty log some weight, as the silence does not come from a quiet
    // setting.
    options->verbosity = 5;
    const int vertices = mesh->vertex_count, triangles = mesh->triangle_count;
    const std::uint32_t stamp = mesh->stamp;
    log.clear();
    ASSERT_EQ(polish::grist22(mesh), 1);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(mesh->vertex_count, vertices);
    EXPECT_EQ(mesh->triangle_count, triangles);
    // The stamp is compared as well, so even a run that alters only this counter and no vertex or
    // triangle count is noticed.
    EXPECT_EQ(mesh->stamp, stamp);
}

}  // namespace
}  // namespace polish_test
