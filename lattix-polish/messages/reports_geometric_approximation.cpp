// Geometric approximation: how far the triangles around each vertex turn from its normal.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {
namespace {

// Samples, around each vertex, the triangle normal that turns furthest from the normal at that
// corner, and reports the average, the worst case and a histogram. Deviations stay cosines until
// they are printed, so a smaller value means a larger angle. The sign of ball_triangle serves as
// the visit mark: used vertices start at minus their rank and turn positive once a closed ball has
// been sampled.
constexpr int DEVIATION_BINS = 20;  ///< 10-degree bins
constexpr double DEGREES = 180.0 / M_PI;

// 10-degree bin of the angle whose cosine is c.
int bin_of(double c) { return static_cast<int>(std::acos(c) * 18.0 / M_PI); }

}  // namespace

int prigap(WorkMesh* mesh) {
    // 1.
    if (mesh->dimension < 3) return 1;
    msgbuf_begin("src/statistics/prigap", __LINE__);
    routine_stack_push("prigap");
    // 2. Not yet visited: -rank among the used vertices.
    int used = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        WorkVertex& v = mesh->vertices[p];
        if (!(v.flags & VERTEX_DELETED)) v.ball_triangle = -(++used);
    }
    int samples = 0, within = 0, worst_vertex = 0;
    // Above any cosine, so the first sample always becomes the worst and sets worst_vertex.
    double sum = 0.0, worst = 1.2;
    int bins[DEVIATION_BINS] = {};
    // 3. One sample per corner of a vertex not visited yet.
    VertexBall ball;
    for (int t = 1; used > 0 && t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] == 0) continue;
        for (int k = 0; k < 3; ++k) {
            WorkVertex& v = mesh->vertices[T.v[k]];
            // Ranks start at 1, so a positive value means this vertex is done.
            if (v.ball_triangle >= 1) continue;
            const double* n =
                T.corner_normal[k] > 0 ? mesh->normals[T.corner_normal[k]].n : T.normal;
            // Cosine of a zero angle; it stays the sample if the ball comes back empty.
            double c = 1.0;
            const int count = collect_vertex_ball(mesh, t, k, &ball);
            for (int b = 1; b <= count; ++b) {
                const double* tn = mesh->triangles[ball.triangle[b]].normal;
                c = std::min(c, n[0] * tn[0] + n[1] * tn[1] + n[2] * tn[2]);
            }
            // Rounding can push a dot product of unit vectors just past 1, where acos would give
            // NaN.
            c = std::clamp(c, -1.0, 1.0);
            sum += c;
            ++samples;
            if (c >= engine_options.geom_approx_cos) ++within;
            // A cosine of 0.9 is about 25.8 degrees and falls in bin 2; the clamp above limits the
            // angle to 180 degrees, which is bin 18.
            if (bin_of(c) < DEVIATION_BINS) ++bins[bin_of(c)];
            if (c < worst) {
                worst = c;
                worst_vertex = T.v[k];
            }
            // A ball cut by ridges is sampled again from each of its sectors.
            if (count > 0 && ball.closed) v.ball_triangle = std::abs(v.ball_triangle);
        }
    }
    // 4.-5.
    if (samples >= 1 && internal::report_verbosity() >= 2) {
        msgbuf_append("\n");
        msgbuf_append("  -- GEOMETRIC APPROXIMATION (%d, %.2f deg)\n", samples,
                      std::asin(engine_options.geom_approx_sin) * DEGREES);
        // This is the angle of the mean cosine, not the mean angle: samples of 1 and 0.5 average
        // to 0.75, or 41.4 degrees, although the angles average to 30.
        const double average = std::acos(std::clamp(sum / samples, -1.0, 1.0)) * DEGREES;
        if (within > 0) {
            msgbuf_append("     AVERAGE DEVIATION   %10.2f deg    %5.2f %%\n", average,
                          internal::percent(within, samples));
        } else {
            msgbuf_append("     AVERAGE DEVIATION   %10.2f deg\n", average);
        }
        msgbuf_append("     WORST DEVIATION     %10.2f deg\n", std::acos(worst) * DEGREES);
        // A vertex whose ball was never closed still has its negative rank, hence the absolute
        // value.
        msgbuf_append("     WORST VERTEX     %d\n",
                      std::abs(mesh->vertices[worst_vertex].ball_triangle));
        if (internal::report_verbosity() > 4) {
            // Rows run from 0 to the worst bin and stop at 110 degrees; a worst case under 10
            // degrees prints no histogram.
            const int k = std::min(bin_of(worst), 10);
            if (k >= 1) {
                msgbuf_append("\n");
                msgbuf_append("     HISTOGRAMM\n");
                for (int j = 0; j <= k; ++j) {
                    msgbuf_append("    %5.1f  < D < %5.1f    %7d   %6.2f %%\n", 10.0 * j,
                                  10.0 * (j + 1), bins[j], internal::percent(bins[j], samples));
                }
            }
        }
    }
    routine_stack_pop();
    msgbuf_send(0);
    return 1;
}

}  // namespace polish
