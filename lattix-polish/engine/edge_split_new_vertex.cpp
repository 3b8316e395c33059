// A new vertex on an edge, with its size or metric and its normal or tangent record.
#include <algorithm>
#include <cmath>

#include "engine/EdgeSplit.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

// Refusals for a missing normal or tangent record end here too, so they also report the vertex
// count and capacity. The message is left pending in message_args, not printed.
int no_room(const WorkMesh* mesh) {
    message_args.is_error = 1;
    message_args.number = 4000;
    message_args.ints[0] = mesh->vertex_count;
    message_args.ints[1] = mesh->vertex_capacity;
    message_args.text1 = "VERTEX";
    return 0;
}

// Size (and metric) of m between b and c, bounded by the gradation along the edge.
void interpolate_size(WorkMesh* mesh, int m, int b, int c, double s) {
    WorkVertex* v = mesh->vertices;
    const double hb = v[b].size, hc = v[c].size;
    v[m].size = (1.0 - s) * hb + s * hc;
    // The metric is handled only when the isotropic mode is off and a metric array exists;
    // otherwise the scalar size is the sole result.
    const bool aniso = (engine_options.mode_bits & MODE_ISOTROPIC) == 0 && mesh->metrics != nullptr;
    WorkMetric* mt = mesh->metrics;
    if (aniso) {
        mt[m].k1 = mt[m].k2 = -1.0;
        // If the metric interpolation fails, the six coefficients are blended linearly instead.
        if (!metric_interpolate(mt[b], mt[c], mt[m], s)) {
            for (int k = 0; k < 6; ++k) mt[m].m[k] = (1.0 - s) * mt[b].m[k] + s * mt[c].m[k];
        }
    }
    const double G = engine_options.gradation;
    const bool graded = engine_options.size_is_nodal || mesh->sizemap_vertex_count < 1;
    // Without a gradation above 1, or with an end size that is not positive, the linear size
    // stands.
    if (!graded || !(G > 1.0) || !(hb > 0.0) || !(hc > 0.0)) return;
    double bc[3];
    internal::edge_vector(v[b], v[c], bc);
    const double L = internal::norm(bc), lnG = std::log(G);
    // This replaces the linear size with the smaller of the two growths from the ends. With hb =
    // 1, hc = 4, L = 2, s = 0.5 and G = 1.5, it gives min(1.405, 4.405) = 1.405, where the linear
    // value was 2.5.
    v[m].size = std::min(hb + lnG * s * L, hc + lnG * (1.0 - s) * L);
    if (engine_options.max_size > 0.0) v[m].size = std::min(v[m].size, engine_options.max_size);
    if (aniso) {
        // Dividing the coefficients by 4G² makes lengths measured in the metric 2G times shorter:
        // for G = 1.5 the divisor is 9 and lengths fall to a third. The two grad_a calls then
        // start from this loosened metric.
        const double shrink = 4.0 * std::max(1.0, G) * std::max(1.0, G);
        for (double& x : mt[m].m) x /= shrink;
        double trial[6];
        std::copy(mt[m].m, mt[m].m + 6, trial);
        // The work is done on a copy, so a failed call leaves the metric as it was; the second
        // call starts from the first one's result.
        if (grad_a(trial, lnG * s * L, mt[b].m)) std::copy(trial, trial + 6, mt[m].m);
        std::copy(mt[m].m, mt[m].m + 6, trial);
        if (grad_a(trial, lnG * (1.0 - s) * L, mt[c].m)) std::copy(trial, trial + 6, mt[m].m);
    }
}

}  // namespace

// The parameter s runs from corner next3(i) at 0 to corner prev3(i) at 1. Triangle t is only read,
// and a return of 0 leaves record unwritten.
int insert_edge_vertex(WorkMesh* mesh, int t, int i, EdgePoint* record, double s) {
    const internal::RoutineName routine("insert_edge_vertex");
    const bool on_line = mesh->triangles[t].edge_flags[i] != 0;
    // 1. Room for the vertex and its normal or tangent, before anything changes.
    if (mesh->vertex_count > mesh->vertex_capacity - 1) return no_room(mesh);
    // Growth is requested once fewer than three records remain free: with a capacity of 10, a
    // count of 7 passes and 8 asks for more.
    if (!on_line && mesh->normal_count > mesh->normal_capacity - 3 && !zaldy3(mesh, 1)) {
        return no_room(mesh);
    }
    if (on_line && mesh->tangent_count > mesh->tangent_capacity - 3 && !zaldy3(mesh, 2)) {
        return no_room(mesh);
    }
    const WorkTriangle& tri = mesh->triangles[t];
    const int b = tri.v[next3(i)], c = tri.v[prev3(i)];
    // 2, 3. The vertex with the side's flags and tag.
    const int m = take_vertex_slot(mesh);
    WorkVertex& vm = mesh->vertices[m];
    // The reset must precede interpolate_size, which stores the size in this same vertex.
    vm = WorkVertex{};
    vm.flags = tri.edge_flags[i];
    vm.mark = static_cast<std::int16_t>(mesh->stamp);
    vm.fit_ok = 1;
    vm.tag = tri.edge_tag[i] > 0 ? tri.edge_tag[i] : 0;
    // 4, 5. Size or metric.
    interpolate_size(mesh, m, b, c, s);
    const WorkVertex& vb = mesh->vertices[b];
    const WorkVertex& vc = mesh->vertices[c];
    double x[3], dir[3];
    record->vertex = 0;
    const bool mapped = (mesh->option_bits & OPT_MAPPING) != 0;
    if (!on_line) {
        // 6. A surface point with a normal record.
        if (mesh->dimension == 2) vm.fit_ok = 0;
        // split_edge_pair takes its normal from normal_count, so no other record may be added
        // before that cut.
        const int n = ++mesh->normal_count;
        WorkNormal& N = mesh->normals[n];
        N = WorkNormal{};
        // A cone of 1.0 is the widest cosine; triangle cuts given this record lower it to fit
        // their pieces.
        N.cone = 1.0;
        record->normal = n;
        if (!(mapped && curved_edge_point(mesh, t, i, s, x, dir))) {
            const double* nb = mesh->normals[tri.corner_normal[next3(i)]].n;
            const double* nc = mesh->normals[tri.corner_normal[prev3(i)]].n;
            x[0] = (1.0 - s) * vb.x + s * vc.x;
            x[1] = (1.0 - s) * vb.y + s * vc.y;
            x[2] = (1.0 - s) * vb.z + s * vc.z;
            for (int k = 0; k < 3; ++k) dir[k] = (1.0 - s) * nb[k] + s * nc[k];
        }
        for (int k = 0; k < 3; ++k) N.n[k] = dir[k];
    } else {
        // 7. A line point with a tangent record.
        const int tg = ++mesh->tangent_count;
        // In the triangle cuts, a zero normal means that each cut creates its own record for the
        // point.
        record->normal = 0;
        vm.tangent = tg;
        if (!(mapped && curved_edge_point(mesh, t, i, s, x, dir))) {
            x[0] = (1.0 - s) * vb.x + s * vc.x;
            x[1] = (1.0 - s) * vb.y + s * vc.y;
            x[2] = (1.0 - s) * vb.z + s * vc.z;
            internal::edge_vector(vb, vc, dir);
            internal::normalise(dir);
        }
        for (int k = 0; k < 3; ++k) mesh->tangents[tg].t[k] = dir[k];
    }
    vm.x = x[0];
    vm.y = x[1];
    vm.z = x[2];
    record->vertex = m;
    return 1;
}

}  // namespace polish
