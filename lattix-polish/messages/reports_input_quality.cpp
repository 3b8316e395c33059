// Triangle quality before remeshing (isotropic and in the metric) and the quality histogram.
#include <algorithm>
#include <cmath>

#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"
#include "messages/internal/TriangleQuality.h"

namespace polish {
namespace {

using internal::TriangleMeasure;

// Raises the warning for a triangle that could not be measured.
void warn_unmeasured(const TriangleMeasure& m, int number, double small_inradius_value) {
    // The arguments must be in the shared message_args before prierr is called. The triangle
    // number comes first, then the value that ruled the triangle out.
    message_args.ints[0] = number;
    if (m.result == TriangleMeasure::TOO_SMALL) {
        message_args.reals[0] = m.q;
        prierr(KIND_WARNING, 4007, -1);
    } else {
        message_args.reals[0] = small_inradius_value;
        prierr(KIND_WARNING, 4008, -1);
    }
}

// Measures every live triangle and builds one message with average, extremes and histogram. Low
// values are good here: best is the minimum and worst the maximum. The metric flag selects both
// the measure and the heading.
int report(WorkMesh* mesh, bool metric) {
    msgbuf_begin(metric ? "src/statistics/priqua_a" : "src/statistics/priqua", __LINE__);
    routine_stack_push("priqua");
    internal::QualityBins<16> bins;
    int considered = 0, errors = 0, worst_slot = 0;
    double sum = 0.0, best = HUGE_VAL, worst = 0.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        if (mesh->triangles[t].v[0] == 0) continue;
        // Counted before measuring, so skipped and failed triangles show up in the heading as the
        // gap between measured and considered.
        ++considered;
        const TriangleMeasure m = internal::measure_triangle(mesh, t, metric, metric);
        if (m.result == TriangleMeasure::SKIPPED) continue;
        if (m.result != TriangleMeasure::MEASURED) {
            ++errors;
            warn_unmeasured(m, t, m.inradius);
            continue;
        }
        sum += m.q;
        best = std::min(best, m.q);
        // With >= even a quality of 0 sets worst_slot, so the slot is valid as soon as one
        // triangle is measured; among equals the last one wins.
        if (m.q >= worst) {
            worst = m.q;
            worst_slot = t;
        }
        bins.add(m.q);
    }
    // Entry 0 of the decades is used as the number of measured triangles. Requiring at least 1
    // protects the division and the lookup of the worst triangle below.
    const int measured = bins.decades[0];
    if (internal::report_verbosity() >= 2 && measured >= 1) {
        if (errors > 5) msgbuf_append("  -- TOTAL: %d ERRORS FOUND.\n", errors);
        msgbuf_append("\n");
        const char* head =
            metric ? "  -- SURFACE MESH QUALITY (ANISO)  " : "  -- SURFACE MESH QUALITY   ";
        if (measured == considered) {
            msgbuf_append("%s%d\n", head, measured);
        } else {
            msgbuf_append("%s%d / %d\n", head, measured, considered);
        }
        msgbuf_append("     AVERAGE QUALITY        %12.4f\n", sum / measured);
        msgbuf_append("     BEST  ELEMENT QUALITY  %12.4f\n", best);
        if (worst < 1e7) {
            msgbuf_append("     WORST ELEMENT QUALITY  %12.4f\n", worst);
        } else {
            msgbuf_append("     WORST ELEMENT QUALITY  %12.4E\n", worst);
        }
        const WorkTriangle& w = mesh->triangles[worst_slot];
        msgbuf_append("     WORST ELEMENT   %d     %d %d %d\n", worst_slot, w.v[0], w.v[1], w.v[2]);
        // Extremes with the same integer part, such as 1.2 and 1.9, would fill a single row, so
        // the histogram is left out.
        if (internal::report_verbosity() >= 5 && std::trunc(best) != std::trunc(worst)) {
            prihis(bins.linear, bins.decades, best, worst);
        }
    }
    routine_stack_pop();
    msgbuf_send(0);
    return 1;
}

}  // namespace

int priqua(WorkMesh* mesh) { return report(mesh, false); }

int priqua_a(WorkMesh* mesh) { return report(mesh, true); }

// Appends to the message its caller has already begun and does not send it. Unit-wide rows from
// linear come first, then rows by powers of ten from decades, whose entry 0 is the total for the
// percentages.
void prihis(const int* linear, const int* decades, double best, double worst) {
    routine_stack_push("prihis");
    const double total = decades[0];
    msgbuf_append("\n");
    msgbuf_append("     HISTOGRAMM\n");
    // Only rows between the extremes are printed, within 1 to 9: best 1.3 and worst 42 give rows 1
    // to 9, and the value 42 is left to the decade rows.
    const int first = std::max(static_cast<int>(best), 1);
    const int last = std::min(static_cast<int>(worst), 9);
    for (int k = first; k <= last; ++k) {
        msgbuf_append("     %5d < Q < %5d   %7d   %6.2f %%\n", k, k + 1, linear[k],
                      internal::percent(linear[k], total));
    }
    // Both sizes of decade table passed in, 16 and 32 entries, cover the indices read here.
    int above_ten = 0;
    for (int k = 1; k <= 15; ++k) above_ten += decades[k];
    if (above_ten != 0) {
        msgbuf_append("\n");
        // A worst value of 25000 has a logarithm of about 4.4, so top is 4 and low_top 3: the rows
        // from 10, 100 and 1000 are written out, and the next one as 10**4.
        const int top = static_cast<int>(std::log10(worst));
        const int low_top = static_cast<int>(std::min(std::log10(worst), 3.0));
        for (int k = 1; k <= low_top; ++k) {
            msgbuf_append("     %5.0f < Q < %5.0f   %7d   %6.2f %%\n", std::pow(10.0, k),
                          std::pow(10.0, k + 1), decades[k], internal::percent(decades[k], total));
        }
        for (int k = 4; k <= top; ++k) {
            msgbuf_append("    10**%2d < Q < 10**%2d  %7d   %6.2f %%\n", k, k + 1, decades[k],
                          internal::percent(decades[k], total));
        }
    }
    routine_stack_pop();
}

}  // namespace polish
