// Degenerate-triangle removal.
#include <cmath>

#include "engine/Decimation.h"
#include "engine/DegenerateRemoval.h"
#include "engine/EdgeCollapse.h"
#include "engine/EdgeSwap.h"
#include "engine/EngineOptions.h"
#include "engine/SurfaceIdentification.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {

// Repairs near-flat and tiny triangles in place by sweeping the whole mesh until a sweep changes
// nothing or the pass limit is reached. Each triangle whose quality is at or below the threshold
// is sorted by its side lengths: tiny ones and needles lose a side through collapse_side, and flat
// ones without a short side get their longest side swapped. Marks let later sweeps skip settled
// triangles. The two globals outlive a call, so reset_degenerate_removal must run before a mesh of
// another size.
double null_edge_length = -1.0;
int orphan_vertex_count = 0;

void reset_degenerate_removal() {
    null_edge_length = -1.0;
    orphan_vertex_count = 0;
}

namespace {

using internal::next3;
using internal::prev3;

constexpr int MAX_PASSES = 15;
constexpr double NEEDLE_RATIO = 0.05;   // shortest side below this share of the longest
constexpr double FAT_INRADIUS = 0.001;  // in-radius over the bounding-box diagonal

// Collapses side e of t: a free side by the degenerate collapse, a side on a line along the
// line in the first direction the needle check allows. The number collapsed (0 or 1), or
// -1 when the side is on a line and neither direction is allowed.
int collapse_side(WorkMesh* mesh, int t, int e) {
    // Only a side with the ridge flag may go either way; collapse_degenerate tries just one
    // direction, removing corner prev3(e) onto next3(e).
    if ((mesh->triangles[t].edge_flags[e] & FLAG_RIDGE) == 0) {
        return collapse_degenerate(mesh, t, e) != 0 ? 1 : 0;
    }
    CollapseWorkspace ws;
    const int i = next3(e), k = prev3(e);
    // The check and coledg share ws, so a collapse must directly follow the check made for its own
    // direction.
    if (collapse_check_needle(mesh, t, i, k, &ws)) return coledg(mesh, t, i, k, &ws);
    if (collapse_check_needle(mesh, t, k, i, &ws)) return coledg(mesh, t, k, i, &ws);
    return -1;  // neither direction allowed
}

}  // namespace

int delnul(WorkMesh* mesh, double threshold) {
    // Set once and kept until reset: a diagonal of 200 gives 0.0002.
    if (null_edge_length < 0.0) null_edge_length = 1e-6 * mesh_stats.bbox_diagonal;
    if (mesh_stats.flat_count == 0 && mesh_stats.bad_count == 0) return 1;
    const internal::RoutineName routine("delnul");
    sident(mesh, SIDENT_TOPOLOGY_ONLY);
    if (std::abs(engine_options.verbosity) > 3) primsg(2005, 0);

    WorkTriangle* tri = mesh->triangles;
    const auto stamp = static_cast<std::uint8_t>(++mesh->stamp);
    // Differs from stamp even when the byte wraps (255, then 0). collapse_degenerate writes
    // mesh->stamp into the triangles it reshapes, which reopens settled ones for another look.
    const auto handled = static_cast<std::uint8_t>(stamp + 1);
    for (int t = 1; t <= mesh->triangle_count; ++t) tri[t].mark = stamp;
    const double diagonal = mesh_stats.bbox_diagonal;

    int candidates = 0, collapses = 0, swaps = 0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        int pass_collapses = 0, pass_swaps = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            WorkTriangle& T = tri[t];
            if (T.v[0] <= 0 || T.mark == handled) continue;
            if (T.quality > threshold) {
                T.mark = handled;
                continue;
            }
            // Side lengths, side 2 first; the shorter test before the longer.
            double len[3];
            for (int e = 0; e < 3; ++e) {
                double d[3];
                internal::edge_vector(mesh->vertices[T.v[next3(e)]], mesh->vertices[T.v[prev3(e)]],
                                      d);
                len[e] = internal::norm(d);
            }
            int imax = 2, imin = 2;
            for (int e = 1; e >= 0; --e) {
                // Strict tests make ties keep the higher side index; a new shortest side cannot
                // also be the longest.
                if (len[e] < len[imin]) {
                    imin = e;
                } else if (len[e] > len[imax]) {
                    imax = e;
                }
            }
            const double dmax = len[imax], dmin = len[imin];
            const double s = 0.5 * (len[0] + len[1] + len[2]);
            const double heron = s * (s - len[0]) * (s - len[1]) * (s - len[2]);
            // Area over half the perimeter: sides 3, 4, 5 give s = 6, heron = 36 and radius 1.
            // Rounding can push heron below zero on a flat triangle, hence the guard before the
            // root.
            const double inradius = heron > 0.0 && s > 0.0 ? std::sqrt(heron) / s : 0.0;

            if (null_edge_length > dmax) {
                ++candidates;
                for (int e = 0; e < 3; ++e) {
                    const int done = collapse_side(mesh, t, e);
                    // Only -1 moves on to the next side; a refused free side returns 0 and ends
                    // the attempt for this pass.
                    if (done >= 0) {
                        pass_collapses += done;
                        break;
                    }
                }
            } else if (NEEDLE_RATIO * dmax > dmin) {
                ++candidates;
                // With a longest side of 10, a shortest of 0.4 is under the 0.5 limit. The test is
                // > 0 so that -1 is not counted.
                if (collapse_side(mesh, t, imin) > 0) ++pass_collapses;
            } else if (inradius / diagonal > FAT_INRADIUS) {
                T.mark = handled;
            } else {
                ++candidates;
                double m1[3], m2[3], q1 = 0.0, q2 = 0.0;
                // flipa0 must accept first, since it supplies the normals and qualities edge_swap
                // takes. Flagged sides are left alone.
                if (T.edge_flags[imax] == 0 && flipa0(mesh, t, imax, m1, m2, &q1, &q2) &&
                    edge_swap(mesh, t, imax, m1, m2, q1, q2, 0.0, 0.0)) {
                    ++pass_swaps;
                }
            }
        }
        collapses += pass_collapses;
        swaps += pass_swaps;
        if (pass_collapses == 0 && pass_swaps == 0) break;
    }

    orphan_vertex_count += collapses;
    if (std::abs(engine_options.verbosity) > 2 && collapses + swaps != 0) {
        message_args.ints[0] = candidates;
        message_args.ints[1] = collapses;
        message_args.ints[2] = swaps;
        primsg(4009, 0);
    }
    return 1;
}

}  // namespace polish
