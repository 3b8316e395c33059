// Edge lengths in the size map: average, extremes, efficiency index and histogram.
#include <cmath>

#include "engine/MetricAlgebra.h"
#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {
namespace {

// Measures each edge of the live triangles once and reports how close the lengths come to 1, the
// ideal in the size map. prilen walks the triangles, gathers everything in a LengthStats and
// passes it to print, which only appends to the message prilen has begun. The interval from
// SQRT_HALF to SQRT_TWO counts as good, and the bins are cut so that it is a whole number of them.
constexpr double SQRT_HALF = 0.707106781;
constexpr double SQRT_TWO = 1.414213562;
constexpr int BIN_COUNT = 9;
// Upper bounds of the bins; which side of each bound is open follows the histogram's texts.
constexpr double BOUNDS[BIN_COUNT - 1] = {0.2, 0.5, SQRT_HALF, 0.9, 1.111, SQRT_TWO, 2.0, 5.0};

// Bounds up to 0.9 except SQRT_HALF belong to the bin below, the others to the bin above: 0.9 goes
// to bin 3, 1.111 to bin 5. Bins 3 to 5 therefore hold exactly the lengths from SQRT_HALF up to,
// but not including, SQRT_TWO.
int bin_of(double l) {
    if (l <= 0.2) return 0;
    if (l <= 0.5) return 1;
    if (l < SQRT_HALF) return 2;
    if (l <= 0.9) return 3;
    if (l < 1.111) return 4;
    if (l < SQRT_TWO) return 5;
    if (l < 2.0) return 6;
    if (l < 5.0) return 7;
    return 8;
}

struct LengthStats {
    int count = 0;
    double sum = 0.0;
    double inefficiency = 0.0;  ///< sum of (1 - e)^2
    // Starting values that the first measured length replaces on both sides.
    double smallest = HUGE_VAL, largest = -1.0;
    int small_ends[2] = {0, 0}, large_ends[2] = {0, 0};
    int bins[BIN_COUNT] = {};
};

double edge_length(const WorkMesh* mesh, int p, int q, int isotropic) {
    const WorkVertex& a = mesh->vertices[p];
    const WorkVertex& b = mesh->vertices[q];
    if (isotropic) return iso_edge_length(a, b);
    const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    // This branch reads a metric at both ends, so mesh->metrics must exist when isotropic is 0.
    return aniso_edge_length(pa, pb, mesh->metrics[p].m, mesh->metrics[q].m);
}

// Needs at least one edge, because the averages divide by the count.
void print(const LengthStats& s) {
    const double n = s.count;
    msgbuf_append("\n");
    msgbuf_append("  -- RESULTING EDGE LENGTHS  %d\n", s.count);
    msgbuf_append("     AVERAGE LENGTH         %12.4f\n", s.sum / n);
    msgbuf_append("     SMALLEST EDGE LENGTH   %12.4f   %6d %6d\n", s.smallest, s.small_ends[0],
                  s.small_ends[1]);
    msgbuf_append("     LARGEST  EDGE LENGTH   %12.4f   %6d %6d \n", s.largest, s.large_ends[0],
                  s.large_ends[1]);
    msgbuf_append("     EFFICIENCY INDEX       %12.4f\n", 1.0 - s.inefficiency / n);
    const int good = s.bins[3] + s.bins[4] + s.bins[5];
    if (good > 0) {
        msgbuf_append("   %6.2f < L <%5.2f  %8d   %5.2f %%  \n", SQRT_HALF, SQRT_TWO, good,
                      internal::percent(good, n));
    }
    // No histogram when both extremes share the same tenth: 1.02 and 1.08 both truncate to 10.
    if (std::trunc(10.0 * s.smallest) == std::trunc(10.0 * s.largest) ||
        internal::report_verbosity() < 5) {
        return;
    }
    msgbuf_append("\n");
    msgbuf_append("     HISTOGRAMM\n");
    if (s.bins[0] > 0) {
        msgbuf_append("     0.00 < L < 0.20  %8d   %5.2f %%  \n", s.bins[0],
                      internal::percent(s.bins[0], n));
    }
    if (s.largest > 0.2) {
        for (int k = 1; k < BIN_COUNT - 1; ++k) {
            if (s.bins[k] == 0) continue;
            msgbuf_append("   %6.2f < L <%5.2f  %8d   %5.2f %%  \n", BOUNDS[k - 1], BOUNDS[k],
                          s.bins[k], internal::percent(s.bins[k], n));
        }
    }
    if (s.bins[8] > 0) {
        msgbuf_append("     5.   < L         %8d   %5.2f %%  \n", s.bins[8],
                      internal::percent(s.bins[8], n));
    }
}

}  // namespace

int prilen(WorkMesh* mesh, int isotropic) {
    msgbuf_begin("src/statistics/prilen", __LINE__);
    routine_stack_push("prilen");
    internal::number_output_vertices(mesh);
    LengthStats s;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] == 0) continue;
        for (int i = 0; i < 3; ++i) {
            // An edge between triangles 3 and 8 is skipped at 3 and counted at 8; a border edge,
            // with adj 0, is counted at its only triangle.
            if (T.adj[i] != 0 && T.adj[i] > t) continue;  // seen from the other side
            // Edge i lies opposite corner i, so its ends are the other two corners.
            const int p = T.v[(i + 1) % 3], q = T.v[(i + 2) % 3];
            const double l = edge_length(mesh, p, q, isotropic);
            ++s.count;
            s.sum += l;
            // Folds long edges onto short ones: lengths 2 and 0.5 both give e = 0.5 and add 0.25
            // to the inefficiency.
            const double e = l <= 1.0 ? l : 1.0 / l;
            s.inefficiency += (1.0 - e) * (1.0 - e);
            // The report shows ball_triangle values instead of the slots p and q, which is why the
            // numbering has to run before this loop.
            const int ends[2] = {mesh->vertices[p].ball_triangle, mesh->vertices[q].ball_triangle};
            if (l < s.smallest) {
                s.smallest = l;
                s.small_ends[0] = ends[0], s.small_ends[1] = ends[1];
            }
            if (l > s.largest) {
                s.largest = l;
                s.large_ends[0] = ends[0], s.large_ends[1] = ends[1];
            }
            ++s.bins[bin_of(l)];
        }
    }
    if (internal::report_verbosity() >= 2 && s.count >= 1) print(s);
    routine_stack_pop();
    msgbuf_send(0);
    return 1;
}

}  // namespace polish
