// Gradation and truncation of the size map: neighbouring sizes differ at most by the growth
// ln(gradation) per unit length, and sizes are kept within [min_size, max_size].
#include <algorithm>
#include <cmath>

#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/SizeMap.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Evens out the sizes that neighbouring vertices carry. sizcor (sizes) and sizcor_a (sizes and
// metrics) sweep the edges repeatedly, correcting pairs that grow too fast, until a sweep finds
// nothing to do or this bound is reached. Vertex marks compared with mesh->stamp limit later
// sweeps to the surroundings of recent changes. cutmet forces sizes into the allowed range, or
// takes the range from the sizes when no lower bound is set.
constexpr int MAX_PASSES = 100;
// Starting value for running minima, large enough for an ordinary size to replace it.
constexpr double NO_MIN = 1.7014117331926443e38;

// Vertex marks are 16 bits wide, so a stamp goes through this cast before it is stored in one or
// compared with one.
std::int16_t stamp16(std::uint32_t stamp) { return static_cast<std::int16_t>(stamp); }

double distance(const WorkVertex& a, const WorkVertex& b) {
    const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    return internal::norm(d);
}

void mark_all(WorkMesh* mesh) {
    // With the current stamp on them, the vertices count as recently changed, so the first pass
    // skips no edge because of its marks.
    for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].mark = stamp16(mesh->stamp);
}

// Message 1022: count, gradation, pass; with flag the two sizes too.
void report_1022(int count, int pass, double lo, double hi, int flag) {
    message_args.ints[0] = count;
    message_args.ints[1] = pass;
    message_args.reals[0] = engine_options.gradation;
    message_args.reals[1] = lo;
    message_args.reals[2] = hi;
    primsg(1022, flag);
}

// Calls visit(a, b) for every edge of the edge hash, bucket by bucket, chains in order.
template <class Visit>
void for_each_hashed_edge(Visit visit) {
    if (edge_hash.records == nullptr) return;
    for (int bucket = 0; bucket < edge_hash.bucket_count; ++bucket) {
        for (int r = bucket;;) {
            const EdgeHashRecord& rec = edge_hash.records[r];
            // The bucket number is the sum of the two end numbers, so the second end need not be
            // stored: key 5 in bucket 12 is edge (5, 7). A record with no positive key is passed
            // over, but its chain is still followed.
            if (rec.key > 0) visit(rec.key, bucket - rec.key);
            if (rec.next == 0) break;
            r = rec.next;
        }
    }
}

}  // namespace

int sizcor(WorkMesh* mesh, int /*isotropic*/) {
    const EngineOptions& o = engine_options;
    if (o.gradation < 0.0) return 1;
    routine_stack_push("sizcor");
    // 1.
    if (o.verbosity < -4) primsg(1018, 0);
    mark_all(mesh);
    // A gradation below 1 counts as its inverse: 0.5 and 2 both give a growth of ln 2, about
    // 0.693.
    const double g = o.gradation < 1.0 ? 1.0 / o.gradation : o.gradation;
    const double growth = std::log(g);
    // 2.
    if (o.verbosity < -9) report_1022(0, -1, o.min_size, o.max_size, 1);
    // 3. Only edges next to a size changed in this or the previous pass are looked at.
    int total = 0, passes = 0;
    for (int pass = 1; pass <= MAX_PASSES; ++pass) {
        passes = pass;
        int changed = 0;
        double lo = 2 * mesh_stats.bbox_diagonal, hi = 0.0;
        // A size cut late in a pass may concern edges already gone by, so marks from the previous
        // pass must still count as recent.
        const std::int16_t recent = stamp16(mesh->stamp - 1);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                if (T.adj[i] > t) continue;  // the shared edge is seen from its lower triangle
                WorkVertex* P = &mesh->vertices[T.v[(i + 1) % 3]];
                WorkVertex* Q = &mesh->vertices[T.v[(i + 2) % 3]];
                // P becomes the smaller end and only Q is lowered, so sizes never rise here.
                if (P->size > Q->size) std::swap(P, Q);
                lo = std::min(lo, P->size), hi = std::max(hi, Q->size);
                if (P->mark < recent && Q->mark < recent) continue;
                const double h = P->size + growth * distance(*P, *Q);
                // With gradation 1.3, P of size 1 and a distance of 2, h is about 1.525 and Q is
                // cut only above about 1.540. The 1 percent slack keeps tiny corrections from
                // causing further passes.
                if (Q->size > 1.01 * h) {
                    Q->size = h;
                    Q->mark = stamp16(mesh->stamp);
                    ++changed;
                }
            }
        }
        total += changed;
        if (o.verbosity < -9) report_1022(changed, pass, lo, hi, 1);
        ++mesh->stamp;
        if (changed == 0) break;
    }
    // 4.
    if (total > 0 && o.verbosity < -4 && o.verbosity >= -9) report_1022(total, passes, 0, 0, 0);
    routine_stack_pop();
    return 1;
}

int sizcor_a(WorkMesh* mesh, int /*isotropic*/) {
    const EngineOptions& o = engine_options;
    if (o.gradation < 0.0) return 1;
    routine_stack_push("sizcor_a");
    if (o.verbosity < -4) primsg(1018, 0);
    const double growth = std::fabs(std::log(o.gradation));
    mark_all(mesh);
    int total = 0, passes = 0;
    for (int pass = 1; pass <= MAX_PASSES; ++pass) {
        passes = pass;
        int examined = 0;
        // A changed end is marked with the next stamp, so its edges are examined again in the next
        // pass, including those this pass had already gone by.
        const std::int16_t now = stamp16(mesh->stamp), next = stamp16(mesh->stamp + 1);
        for_each_hashed_edge([&](int a, int b) {
            if (a < 1 || b < 1 || a > mesh->vertex_count || b > mesh->vertex_count) return;
            WorkVertex* P = &mesh->vertices[a];
            WorkVertex* Q = &mesh->vertices[b];
            if (P->mark < now && Q->mark < now) return;
            WorkMetric* MP = &mesh->metrics[a];
            WorkMetric* MQ = &mesh->metrics[b];
            const double u[3] = {Q->x - P->x, Q->y - P->y, Q->z - P->z};
            const double d = internal::norm(u) * growth;
            // After this P is the end whose metric measures the edge as shorter. It is corrected
            // against Q first, and Q is then compared with the updated P. Vertices and records
            // swap together so that marks land on the right end.
            if (std::max(metric_length2(MP->m, u), 1e-10) >
                std::max(metric_length2(MQ->m, u), 1e-10)) {
                std::swap(P, Q);
                std::swap(MP, MQ);
            }
            if (Q->size > 1.01 * (P->size + d)) Q->size = P->size + d, Q->mark = next;
            if (P->size > 1.01 * (Q->size + d)) P->size = Q->size + d, P->mark = next;
            double m[6];
            // grad_a gets a copy, so the record and the mark change only when it returns nonzero.
            std::copy(MP->m, MP->m + 6, m);
            if (grad_a(m, d, MQ->m)) std::copy(m, m + 6, MP->m), P->mark = next;
            std::copy(MQ->m, MQ->m + 6, m);
            if (grad_a(m, d, MP->m)) std::copy(m, m + 6, MQ->m), Q->mark = next;
            ++examined;
        });
        total += examined;
        if (o.verbosity < -10 && examined > 0) report_1022(examined, pass, 0, 0, 0);
        ++mesh->stamp;
        // The count is of edges examined, not changed: if pass 1 changes nothing, no vertex
        // carries the next stamp and pass 2 examines none.
        if (examined == 0) break;
    }
    if (total > 0 && o.verbosity < -4) report_1022(total, passes, 0, 0, 0);
    routine_stack_pop();
    return 1;
}

int cutmet(WorkMesh* mesh, int /*isotropic*/) {
    EngineOptions& o = engine_options;
    routine_stack_push("cutmet");
    // 1.
    if (o.verbosity < -4) primsg(1017, 0);
    ++mesh->stamp;
    for (int p = 1; p <= mesh->vertex_count; ++p)
        if (!(mesh->vertices[p].flags & VERTEX_DELETED))
            mesh->vertices[p].mark = stamp16(mesh->stamp);
    double old_min = NO_MIN, old_max = -1.0, new_min = NO_MIN, new_max = -1.0;
    if (o.min_size > 0.0) {
        // 2.
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            WorkVertex& P = mesh->vertices[p];
            if (P.flags & VERTEX_DELETED) continue;
            const double old = P.size;
            P.size = std::max(o.min_size, P.size);
            // The upper bound is applied last, so it wins if the two cross. With a range of 1 to
            // 5, 0.2 becomes 1 and 9 becomes 5.
            if (o.max_size > 0.0) P.size = std::min(P.size, o.max_size);
            old_min = std::min(old_min, old), old_max = std::max(old_max, old);
            new_min = std::min(new_min, P.size), new_max = std::max(new_max, P.size);
        }
        const double r[4] = {old_min, old_max, new_min, new_max};
        std::copy(r, r + 4, message_args.reals);
        // Message 1019 is for clamping that moved an end of the range by more than 15 percent: a
        // smallest size raised from 0.5 to 1 exceeds 0.575.
        if (new_min > 1.15 * old_min || old_max > 1.15 * new_max) {
            primsg(1019, 0);
        } else if (std::abs(o.verbosity) >= 4) {
            primsg(1024, 0);
        }
        message_args.reals[0] = old_min, message_args.reals[1] = old_max;
    } else {
        // 3. No lower bound given: the sizes met become the range for the rest of the run.
        const double floor = o.tolerance > 0.0 ? o.tolerance : o.geom_approx;
        // hi starts from max_size, so the upper bound can only stay or grow here.
        double lo = NO_MIN, hi = o.max_size;
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            WorkVertex& P = mesh->vertices[p];
            if (P.flags & VERTEX_DELETED) continue;
            // Sizes that came with an input map are not raised to the floor.
            if (mesh->sizemap_vertex_count == 0) P.size = std::max(P.size, floor);
            lo = std::min(lo, P.size), hi = std::max(hi, P.size);
        }
        // A positive lo sends later calls into the clamping branch above.
        o.min_size = lo, o.max_size = hi;
        message_args.reals[0] = lo, message_args.reals[1] = hi;
    }
    // 4.
    if (o.verbosity < -4) primsg(1021, 0);
    routine_stack_pop();
    return 1;
}

}  // namespace polish
