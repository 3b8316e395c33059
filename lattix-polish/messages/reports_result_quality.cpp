// Resulting triangle quality (isotropic, with the skewness on request, or in the metric);
// every live triangle keeps its measure in `quality`.
#include <algorithm>
#include <cmath>

#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"
#include "messages/internal/TriangleQuality.h"

namespace polish {
namespace {

using internal::TriangleMeasure;

// 1.1 sqrt(3) / 6: the target shape value the resulting triangles are held against.
constexpr double TARGET_SHAPE = 0.31754264805429416;
// Equals 3 sqrt(3) / 4, about 1.299: times the squared circumradius it gives the area of the
// inscribed equilateral triangle.
constexpr double EQUILATERAL_AREA_FACTOR = 3.0 * 0.4330127018922193;

// Running totals of the skewness, where 0 is equilateral and 1 degenerate, so best is the smallest
// value. The starting extremes give way to the first sample.
struct Skewness {
    int bins[10] = {};
    double sum = 0.0, best = HUGE_VAL, worst = -1.0;
    int worst_slot = 0;
};

// (I - A) / I with I the area of the equilateral triangle in the same circumcircle.
double skewness_of(const TriangleMeasure& m) {
    const double a = m.a, b = m.b, c = m.c;
    // Heron's product, 16 times the squared area, so abc / sqrt(d) is the circumradius. Sides 3,
    // 4, 5 give d = 576, rc = 60 / 24 = 2.5, an ideal area of about 8.12 and, with area 6, a
    // skewness of about 0.26.
    const double d = (b + c - a) * (a + b + c) * (a + c - b) * (a + b - c);
    // Written as a negated test so that NaN is caught as well as zero and negative products; such
    // triangles get the worst value, 1.
    if (!(d > 0.0)) return 1.0;
    const double rc = a * b * c / std::sqrt(d);
    const double ideal = EQUILATERAL_AREA_FACTOR * rc * rc;
    return (ideal - m.area) / ideal;
}

// Expects n of at least 1, which report checks before calling, since the average divides by it and
// worst_slot must be set.
void print_skewness(const WorkMesh* mesh, const Skewness& k, int n) {
    msgbuf_append("\n");
    msgbuf_append("  -- RESULTING TRIANGLE SKEWNESS   %d\n", n);
    msgbuf_append("     AVERAGE SKEWNESS        %12.4f\n", k.sum / n);
    msgbuf_append("     BEST SKEWNESS VALUE     %14.6f\n", k.best);
    msgbuf_append("     WORST SKEWNESS VALUE    %14.6f\n", k.worst);
    const WorkTriangle& w = mesh->triangles[k.worst_slot];
    msgbuf_append("     WORST ELEMENT   %d     %d %d %d\n", k.worst_slot,
                  mesh->vertices[w.v[0]].ball_triangle, mesh->vertices[w.v[1]].ball_triangle,
                  mesh->vertices[w.v[2]].ball_triangle);
    int half = 0;
    for (int j = 0; j < 5; ++j) half += k.bins[j];
    msgbuf_append("     0 < SKEW < 0.5    %8d   %5.2f %%\n", half, internal::percent(half, n));
    // The detailed table below is printed only with a negative verbosity.
    if (engine_options.verbosity >= 0) return;
    msgbuf_append("\n");
    int cumulated = 0;
    for (int j = 0; j < 10; ++j) {
        // Each row also shows how many triangles lie below its upper bound and how many remain
        // above it.
        cumulated += k.bins[j];
        msgbuf_append("     %3.1f < SKEW < %3.1f  %8d  %5.2f%% (%8d %6.2f%% <%3.1f< %8d %6.2f%%)\n",
                      j / 10.0, (j + 1) / 10.0, k.bins[j], internal::percent(k.bins[j], n),
                      cumulated, internal::percent(cumulated, n), (j + 1) / 10.0, n - cumulated,
                      internal::percent(n - cumulated, n));
    }
}

// Measures the live triangles of the result, stores a value in each and reports the statistics.
// DECADES sizes the power-of-ten histogram: 16 for the isotropic measure, 32 for the one in the
// metric.
template <int DECADES>
int report(WorkMesh* mesh, bool metric) {
    msgbuf_begin(metric ? "src/statistics/outqua_a" : "src/statistics/outqua", __LINE__);
    routine_stack_push(metric ? "outqua_a" : "outqua");
    // Has to run before the report, which prints the corners by their ball_triangle values.
    internal::number_output_vertices(mesh);
    const bool skew = !metric && engine_options.print_skewness != 0;
    // A larger quality value is worse, so target is an upper limit: a min_shape_quality of 0.1
    // gives about 3.18. Without a positive minimum the limit is infinite and no measured triangle
    // exceeds it.
    const double target =
        mesh_stats.min_shape_quality > 0.0 ? TARGET_SHAPE / mesh_stats.min_shape_quality : HUGE_VAL;
    internal::QualityBins<DECADES> bins;
    Skewness k;
    int live = 0, errors = 0, worse = 0, worst_rank = 0, worst_slot = 0;
    double sum = 0.0, best = HUGE_VAL, worst = 0.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] == 0) continue;
        // The rank numbers only live triangles: with slot 2 empty, slot 5 has rank 4. Warnings and
        // the worst element use this rank, while worst_slot keeps the index for the lookup.
        const int rank = ++live;
        // Stays at -1 when the triangle is skipped or cannot be measured.
        T.quality = -1.0;
        const TriangleMeasure m = internal::measure_triangle(mesh, t, metric, false);
        if (m.result == TriangleMeasure::SKIPPED) continue;
        if (m.result != TriangleMeasure::MEASURED) {
            ++errors;
            // A triangle that cannot be measured also counts as worse than the target.
            ++worse;
            message_args.ints[0] = rank;
            message_args.reals[0] = m.result == TriangleMeasure::TOO_SMALL ? m.q : m.heron;
            prierr(KIND_WARNING, m.result == TriangleMeasure::TOO_SMALL ? 4007 : 4008, -1);
            continue;
        }
        T.quality = m.q;
        if (!metric) {
            const double s = skewness_of(m);
            // On request the stored value becomes the skewness, while the statistics below go on
            // using m.q. Code reading T.quality must therefore know which of the two is in force.
            if (skew) T.quality = s;
            k.sum += s;
            k.best = std::min(k.best, s);
            if (s > k.worst) {
                k.worst = s;
                k.worst_slot = t;
            }
            // A skewness of exactly 1 gives 10 and is held in the last bin; the lower limit covers
            // negative values.
            ++k.bins[std::clamp(static_cast<int>(10.0 * s), 0, 9)];
        }
        if (m.q > target) ++worse;
        sum += m.q;
        best = std::min(best, m.q);
        if (m.q >= worst) {
            worst = m.q;
            worst_rank = rank;
            worst_slot = t;
        }
        bins.add(m.q);
    }
    const int n = bins.decades[0];
    if (internal::report_verbosity() >= 2 && n >= 1) {
        if (skew) print_skewness(mesh, k, n);
        if (errors > 5) msgbuf_append("  -- TOTAL: %d ERRORS FOUND.\n", errors);
        msgbuf_append("\n");
        if (n == live) {
            msgbuf_append("  -- RESULTING SURFACE MESH QUALITY   %d\n", n);
        } else {
            msgbuf_append("  -- RESULTING SURFACE MESH QUALITY   %d / %d\n", n, live);
        }
        // An average of 100 or more is left out of the report.
        if (sum / n < 100.0) msgbuf_append("     AVERAGE QUALITY        %12.4f\n", sum / n);
        msgbuf_append("     BEST  ELEMENT QUALITY  %12.4f\n", best);
        if (worst < 1e7) {
            msgbuf_append("     WORST ELEMENT QUALITY  %12.4f\n", worst);
        } else {
            msgbuf_append("     WORST ELEMENT QUALITY  %12.4E\n", worst);
        }
        const WorkTriangle& w = mesh->triangles[worst_slot];
        msgbuf_append("     WORST ELEMENT   %d     %d %d %d\n", worst_rank,
                      mesh->vertices[w.v[0]].ball_triangle, mesh->vertices[w.v[1]].ball_triangle,
                      mesh->vertices[w.v[2]].ball_triangle);
        if (internal::report_verbosity() >= 5) {
            if (std::trunc(best) != std::trunc(worst)) {
                prihis(bins.linear, bins.decades, best, worst);
            }
            if (worse > 0) {
                msgbuf_append("\n");
                msgbuf_append("  -- NUMBER OF ELEMENTS WORSE THAN TARGET VALUE  %8d\n", worse);
            }
        }
    }
    routine_stack_pop();
    msgbuf_send(0);
    return 1;
}

}  // namespace

int outqua(WorkMesh* mesh) { return report<16>(mesh, false); }

int outqua_a(WorkMesh* mesh) { return report<32>(mesh, true); }

}  // namespace polish
