// Quality of the quadrangles of a quad-dominant result.
#include <algorithm>
#include <cmath>

#include "api/EngineSeam.h"
#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {

// Measures each live quad through the quad_quality operator, stores the value in the quad and
// reports average, extremes and a histogram in tenths. High values are good here, the reverse of
// the triangle reports, so best is the maximum and worst the minimum.
void outqua_q(WorkMesh* mesh) {
    msgbuf_begin("src/statistics/outqua_q", __LINE__);
    int bins[10] = {};
    int measured = 0, worst_slot = 0;
    double sum = 0.0, best = -1.0, worst = HUGE_VAL;
    const auto quality_of = engine_operators.quad_quality;
    // Without an operator the loop does not run, measured stays 0 and no statistics are appended.
    for (int q = 1; quality_of != nullptr && q <= mesh->quad_count; ++q) {
        WorkQuad& Q = mesh->quads[q];
        if (Q.v[0] == 0) continue;
        double p[4][3], normal[3];
        for (int k = 0; k < 4; ++k) {
            const WorkVertex& v = mesh->vertices[Q.v[k]];
            p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
        }
        // The operator writes straight into Q.quality; on failure the quad gets a warning and
        // stays out of all the statistics.
        if (!quality_of(p[0], p[1], p[2], p[3], &Q.quality, normal)) {
            message_args.ints[0] = q;
            prierr(KIND_WARNING, 4009, -1);
            continue;
        }
        ++measured;
        sum += Q.quality;
        best = std::max(best, Q.quality);
        if (Q.quality < worst) {
            worst = Q.quality;
            worst_slot = q;
        }
        // A quality of 0.73 goes to bin 7; a perfect 1.0 would give 10 and is held in bin 9.
        ++bins[std::min(static_cast<int>(10.0 * Q.quality), 9)];
    }
    if (internal::report_verbosity() > 1 && measured >= 1) {
        msgbuf_append("\n");
        // Empty slots are part of quad_count, so they too lead to the form with two numbers.
        if (measured == mesh->quad_count) {
            msgbuf_append("  -- SURFACE (QUAD) MESH QUALITY   %d\n", measured);
        } else {
            msgbuf_append("  -- SURFACE (QUAD) MESH QUALITY   %d / %d\n", measured,
                          mesh->quad_count);
        }
        msgbuf_append("     AVERAGE QUALITY        %12.4f\n", sum / measured);
        msgbuf_append("     BEST  ELEMENT QUALITY  %12.4f\n", best);
        msgbuf_append("     WORST ELEMENT QUALITY  %12.4f\n", worst);
        const WorkQuad& w = mesh->quads[worst_slot];
        msgbuf_append("     WORST ELEMENT  %d     %d %d %d %d\n", worst_slot, w.v[0], w.v[1],
                      w.v[2], w.v[3]);
        if (internal::report_verbosity() >= 5) {
            msgbuf_append("\n");
            msgbuf_append("     HISTOGRAMM\n");
            // Rows below the bin of the worst quad are empty by definition: a worst value of 0.42
            // starts the table at 0.40.
            for (int k = static_cast<int>(10.0 * worst); k <= 9; ++k) {
                msgbuf_append("     %6.2f < Q < %6.2f   %7d   %6.2f %%\n", k / 10.0, (k + 1) / 10.0,
                              bins[k], internal::percent(bins[k], measured));
            }
        }
    }
    msgbuf_send(0);
}

}  // namespace polish
