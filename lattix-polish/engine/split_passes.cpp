// Edge analyses (which edges get a new vertex) and the splitters that cut the triangles.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/DegenerateRemoval.h"
#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/SplitPasses.h"
#include "engine/Topology.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {

// Shared by the passes: the analyses read long_edge_ratio from it, analar_any leaves its length
// statistics and refusal count in it, and cassar reports flat cuts through it. The planned
// vertices themselves travel in the edge hash, so a splitter must run after its analysis and
// before the records are cleared again.
SplitPassState split_state;

namespace {

using internal::next3;
using internal::prev3;

// A first vertex index of 0 or less marks a triangle that is no longer in use; its other fields
// must not be read.
bool live(const WorkTriangle& T) { return T.v[0] > 0; }
bool frozen(const WorkTriangle& T, int i) { return (T.edge_flags[i] & FLAG_REQUIRED) != 0; }

// Side i lies opposite corner i and joins the other two. The result stays squared, so limits
// compared with it must be squared too.
double squared_side(const WorkMesh* mesh, const WorkTriangle& T, int i) {
    const WorkVertex& a = mesh->vertices[T.v[next3(i)]];
    const WorkVertex& b = mesh->vertices[T.v[prev3(i)]];
    const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Length of side i in the size map; 0 when an end has no size.
double size_map_length(const WorkMesh* mesh, const WorkTriangle& T, int i, bool metric) {
    const int a = T.v[next3(i)], b = T.v[prev3(i)];
    const WorkVertex& va = mesh->vertices[a];
    const WorkVertex& vb = mesh->vertices[b];
    if (metric) {
        const double pa[3] = {va.x, va.y, va.z}, pb[3] = {vb.x, vb.y, vb.z};
        return aniso_edge_length(pa, pb, mesh->metrics[a].m, mesh->metrics[b].m);
    }
    // The callers read this 0 differently: analar_any takes it as a short side, while
    // analfa_select takes it as unknown and lets the plain length decide.
    if (va.size <= 0.0 || vb.size <= 0.0) return 0.0;
    return iso_edge_length(va, vb);
}

// The hash record of side i of t; null after error 502 (status -1).
EdgeHashRecord* record_or_502(const WorkMesh* mesh, int t, int i, int* status) {
    const WorkTriangle& T = mesh->triangles[t];
    // The record is found by the side's two end vertices, so the triangles on both sides of an
    // edge share it and see the same new vertex.
    EdgeHashRecord* r = edge_hash_record(T.v[next3(i)], T.v[prev3(i)]);
    if (r == nullptr) {
        message_args.ints[0] = T.v[next3(i)];
        message_args.ints[1] = T.v[prev3(i)];
        message_args.ints[2] = t;
        message_args.ints[3] = i;
        prierr(KIND_ERROR, 502, -1);
        *status = -1;
    }
    return r;
}

// Creates the vertex of side i of t at s and records it; false (status 1) when refused.
bool create_point(WorkMesh* mesh, int t, int i, double s, EdgeHashRecord* r, int* status) {
    EdgePoint p{};
    if (insert_edge_vertex(mesh, t, i, &p, s) == 0) {
        // A refused vertex is a warning with status 1, unlike the missing record above, which is
        // an error with status -1.
        prierr(KIND_WARNING, message_args.number, -1);
        *status = 1;
        return false;
    }
    // From here on the record's fields have another meaning: local_edge holds the index of the new
    // vertex and triangle that of its normal. planned_splits reads them back in this sense.
    r->local_edge = p.vertex;
    r->triangle = p.normal;
    return true;
}

// The planned splits of t's non-frozen sides: the number of split sides.
int planned_splits(const WorkMesh* mesh, int t, int new_vertex[3], int new_normal[3]) {
    const WorkTriangle& T = mesh->triangles[t];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        new_vertex[i] = new_normal[i] = 0;
        if (frozen(T, i)) continue;
        const EdgeHashRecord* r = edge_hash_record(T.v[next3(i)], T.v[prev3(i)]);
        // A side without a record counts as unsplit and raises no error here. If only side 1 has
        // new vertex 57, new_vertex becomes {0, 57, 0} and the result is 1.
        if (r != nullptr && r->local_edge > 0) {
            new_vertex[i] = r->local_edge;
            new_normal[i] = r->triangle;
            ++n;
        }
    }
    return n;
}

// Check passes: every triangle whose split count changed has its sub-triangles checked;
// refused splits are cancelled. Passes repeat while they refuse any: a cancellation changes
// the cuts of the triangle across that edge, which must be checked again. Returns the
// refusals; *count loses the cancelled vertices.
int check_passes(WorkMesh* mesh, double c, bool metric, int* count) {
    int refused_total = 0;
    int refused = 0;
    do {
        refused = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            WorkTriangle& T = mesh->triangles[t];
            if (!live(T)) continue;
            int nv[3], nn[3];
            const int n = planned_splits(mesh, t, nv, nn);
            // state remembers the split count last checked, so callers must zero it first. A
            // triangle checked with 2 splits is checked again when a refusal next door leaves it
            // with 1.
            if (n == T.state) continue;
            T.state = std::uint8_t(n);
            int kept = 1;
            if (n == 1) {
                // With one split i is the side that has it: {0, 57, 0} gives 1.
                const int i = nv[0] > 0 ? 0 : nv[1] > 0 ? 1 : 2;
                kept = metric ? split_check_1_a(mesh, t, i, nv, nn, c)
                              : split_check_1(mesh, t, i, nv, nn, c);
            } else if (n == 2) {
                // With two splits i is the side left whole: {57, 0, 58} gives 1.
                const int i = nv[0] == 0 ? 0 : nv[1] == 0 ? 1 : 2;
                kept = metric ? split_check_2_a(mesh, t, i, nv, nn, c)
                              : split_check_2(mesh, t, i, nv, nn, c);
            } else if (n == 3) {
                kept = metric ? split_check_3_a(mesh, t, 0, nv, nn, c)
                              : split_check_3(mesh, t, 0, nv, nn, c);
            }
            if (kept != 0) continue;
            for (int i = 0; i < 3; ++i)
                if (nv[i] < 0) {
                    // A negative entry in nv marks a side whose split the check has refused; each
                    // one takes a vertex off the caller's count.
                    --*count;
                    ++refused;
                }
        }
        // The loop ends because each repeat follows at least one refusal, which lowers the count;
        // with no planned vertex left there is nothing more to check.
        refused_total += refused;
    } while (refused > 0 && *count >= 1);
    return refused_total;
}

// Common body of analar and analar_a: gives each non-frozen side longer than long_edge_ratio one
// new vertex and returns how many remain planned. A non-zero status means it stopped early,
// without the check passes.
int analar_any(WorkMesh* mesh, double c, int* status, bool metric) {
    // Must come first: a local_edge left from earlier use would be taken for a new vertex.
    edge_hash_clear_elements();
    *status = 0;
    split_state.mean_length_sum = 0.0;
    split_state.mean_length_count = 0;
    const double s = engine_options.newver_ratio;
    int count = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].state = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        if (!live(mesh->triangles[t])) continue;
        // Only the low 8 bits are kept: a stamp of 300 gives 301 - 256 = 45, so comparisons must
        // narrow the stamp in the same way.
        mesh->triangles[t].mark = std::uint8_t(mesh->stamp + 1);
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const WorkTriangle& T = mesh->triangles[t];
            if (frozen(T, i)) continue;
            const double l = size_map_length(mesh, T, i, metric);
            sum += l;
            // A length that is not a number fails this test and is therefore split.
            if (l <= split_state.long_edge_ratio) continue;
            EdgeHashRecord* r = record_or_502(mesh, t, i, status);
            if (r == nullptr) return count;
            // The triangle across this side has already placed the vertex; a second one would
            // leave the two triangles cut differently.
            if (r->local_edge > 0) continue;
            if (!create_point(mesh, t, i, s, r, status)) return count;
            ++count;
        }
        // Frozen sides add nothing but still count in the division: lengths 1.2 and 1.0 with a
        // frozen third side give 0.733, which is recorded.
        if (sum / 3 >= 0.71) {
            split_state.mean_length_sum += sum / 3;
            ++split_state.mean_length_count;
        }
    }
    if ((mesh->option_bits & OPT_MAPPING) == 0) return count;
    split_state.split_analysis_count = 0;
    if (count > 0) split_state.split_analysis_count = check_passes(mesh, c, metric, &count);
    return count;
}

// One selection round of analfa at position s: new vertices on the chosen sides of the
// selected triangles. False when the round stopped on an error (status set).
bool analfa_select(WorkMesh* mesh, double c, double s, int* status, int* count) {
    // The limits are twice the squared sizes: a max_size of 10 gives 200, so a side longer than
    // about 14.14 selects its triangle. In the same way a min_size of 1 keeps sides shorter than
    // about 1.41 whole.
    const double lmax2 =
        engine_options.max_size > 0 ? 2 * engine_options.max_size * engine_options.max_size : 1e30;
    const double lmin2 =
        engine_options.min_size > 0 ? 2 * engine_options.min_size * engine_options.min_size : 0.0;
    const bool mapping = (mesh->option_bits & OPT_MAPPING) != 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = mesh->triangles[t];
        if (!live(T)) continue;
        T.mark = std::uint8_t(mesh->stamp + 1);
        T.state = 0;
        bool selected = false;
        if (engine_options.max_size > 0)
            for (int i = 0; i < 3 && !selected; ++i)
                selected = !frozen(T, i) && squared_side(mesh, T, i) > lmax2;
        if (!selected) {
            if (!mapping) continue;
            double d = 1.0;
            for (int k = 0; k < 3; ++k) {
                WorkVertex& v = mesh->vertices[T.v[k]];
                if (v.flags & VERTEX_CORNER) continue;
                if (T.corner_normal[k] == 0) {
                    // This outlasts the round: the vertex becomes a corner, and triangles visited
                    // later skip it in the normal test as well.
                    v.flags |= VERTEX_CORNER;
                    continue;
                }
                d = std::min(d, internal::dot(T.normal, mesh->normals[T.corner_normal[k]].n));
            }
            // d is the worst agreement between the triangle's normal and its vertex normals. With
            // c = 0.95, values of 0.99, 0.97 and 0.93 give d = 0.93 and select the triangle; if
            // none falls below 0.95 it is flat enough.
            if (d >= c) continue;
        }
        for (int i = 0; i < 3; ++i) {
            if (frozen(T, i)) continue;
            const double l = size_map_length(mesh, T, i, false);
            // Once a triangle is selected, each side is judged alone: one already short in the
            // size map stays whole, but an unknown length of 0 goes on to the min_size test.
            if (l > 0.0 && l < split_state.long_edge_ratio) continue;
            if (squared_side(mesh, T, i) < lmin2) continue;
            EdgeHashRecord* r = record_or_502(mesh, t, i, status);
            if (r == nullptr) return false;
            if (r->local_edge > 0) continue;
            if (!create_point(mesh, t, i, s, r, status)) return false;
            ++*count;
            // Counts only the vertices this triangle created itself, not those its neighbours put
            // on shared sides; analfa_close therefore counts again from the hash.
            ++T.state;
        }
    }
    return true;
}

// Completes triangles left with two split sides by a point on the third side, unless that
// side is frozen or already shorter than the least size allows. Every point so made lies on
// a side the splitters cut, so none is left without triangles.
bool analfa_close(WorkMesh* mesh, double s, int* status, int* count) {
    const double lmin2 =
        engine_options.min_size > 0 ? 2 * engine_options.min_size * engine_options.min_size : 0.0;
    int completed = 0;
    // A point on the third side also splits the neighbour there, which may go from one split to
    // two and need completing in turn. Each round uses up unsplit sides, so the rounds come to an
    // end.
    do {
        completed = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            WorkTriangle& T = mesh->triangles[t];
            if (!live(T) || T.state == 3) continue;
            int nv[3], nn[3];
            const int n = planned_splits(mesh, t, nv, nn);
            T.state = std::uint8_t(n);
            if (n != 2) continue;
            const int i = nv[0] == 0 ? 0 : nv[1] == 0 ? 1 : 2;
            if (frozen(T, i) || squared_side(mesh, T, i) < lmin2) continue;
            EdgeHashRecord* r = record_or_502(mesh, t, i, status);
            if (r == nullptr) return false;
            if (!create_point(mesh, t, i, s, r, status)) return false;
            ++*count;
            T.state = 3;
            ++completed;
        }
    } while (completed > 0 && *status == 0);
    return true;
}

}  // namespace

// Each round selects sides, completes triangles with two splits, and has the cuts checked when
// OPT_MAPPING is set. Refusals lead to another round with the new vertices at a different position
// along the side. The count runs on over the rounds, since vertices accepted earlier stay planned.
int analfa(WorkMesh* mesh, double c, int* status) {
    const internal::RoutineName name("ANALFA");
    double s = engine_options.newver_ratio;
    edge_hash_clear_elements();
    *status = 0;
    int count = 0;
    for (;;) {
        if (!analfa_select(mesh, c, s, status, &count)) return count;
        if (count == 0) return 0;
        if (!analfa_close(mesh, s, status, &count)) return count;
        // The states still hold the split counts from the selection; left in place, they would
        // make check_passes skip those triangles as already checked.
        for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].state = 0;
        if ((mesh->option_bits & OPT_MAPPING) == 0) break;
        const int refused = check_passes(mesh, c, false, &count);
        if (refused == 0) break;
        // From a ratio of 0.5 the rounds use 0.5, then 1/3, then 2/3, and stop there because 2/3
        // lies above 0.66. A starting ratio between 0.34 and 0.4 gets no second round.
        if (s > 0.4 && s < 0.66)
            s = 1.0 / 3;
        else if (s < 0.34)
            s = 2.0 / 3;
        else
            break;
    }
    if (engine_options.verbosity < -5) {
        message_args.ints[0] = count;
        primsg(2007, 0);
    }
    return count;
}

// Greatest size-map length among the sides that analar_any may split, leaving out the same
// triangles and sides; 0 when there are none.
double longest_side(const WorkMesh* mesh, bool metric) {
    double longest = 0.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (!live(T)) continue;
        for (int i = 0; i < 3; ++i) {
            if (frozen(T, i)) continue;
            const double l = size_map_length(mesh, T, i, metric);
            // A length that is not a number passes the analysis' test, as an over-long one.
            if (std::isnan(l)) return std::numeric_limits<double>::infinity();
            // std::max would drop a value that is not a number and keep the old maximum, which is
            // why that case returns before this line.
            longest = std::max(longest, l);
        }
    }
    return longest;
}

int analar(WorkMesh* mesh, double c, int* status) {
    const internal::RoutineName name("ANALAR");
    return analar_any(mesh, c, status, false);
}

// Measures the sides with the metrics stored at both end vertices, where analar uses the single
// size of each vertex.
int analar_a(WorkMesh* mesh, double c, int* status) {
    const internal::RoutineName name("ANALAR_A");
    return analar_any(mesh, c, status, true);
}

// Cuts each live triangle according to the vertices planned in the edge hash, then has updtop run
// if anything was cut. Returns 1 also when there was nothing to cut, and 0 after a failure, which
// can leave earlier triangles already cut.
int cassar(WorkMesh* mesh) {
    const internal::RoutineName name("CASSAR");
    split_state.degenerate_cut = 0;
    const int given = mesh->triangle_count;  // the cuts' new triangles have no marked side
    int split = 0;
    for (int t = 1; t <= given; ++t) {
        if (!live(mesh->triangles[t])) continue;
        int nv[3], nn[3];
        const int n = planned_splits(mesh, t, nv, nn);
        if (n == 0) continue;
        const int warnings = warning_count;
        int ok = 1;
        if (n == 1)
            ok = split_triangle_1(mesh, t, nv[0] > 0 ? 0 : nv[1] > 0 ? 1 : 2, nv, nn);
        else if (n == 2)
            ok = split_triangle_2(mesh, t, nv[0] == 0 ? 0 : nv[1] == 0 ? 1 : 2, nv, nn);
        else
            ok = split_triangle_3(mesh, t, nv, nn);
        if (ok == 0) {
            prierr(KIND_ERROR, message_args.number, -1);
            return 0;
        }
        // last_number may stem from an older message, so the warning count must also have risen
        // during this very cut before 4006 is taken as a flat piece.
        if (warning_count > warnings && last_number == 4006) {
            split_state.degenerate_cut = 1;
            ++mesh_stats.flat_count;
        }
        ++split;
        // Tested after each cut to leave room for the next: three split sides turn one triangle
        // into four, three more than before. With a capacity of 1000 the pass stops at 997
        // triangles.
        if (mesh->triangle_count > mesh->triangle_capacity - 4) {
            message_args.text1 = "TRIANGLE";
            message_args.ints[0] = mesh->triangle_count;
            message_args.ints[1] = mesh->triangle_capacity;
            prierr(KIND_ERROR, 4002, -1);
            return 0;
        }
    }
    if (split > 0 && updtop(mesh) == 0) return 0;
    // A flat piece has quality 0: the removal must look at quality 0 itself, and the flat
    // count tells it that there is something to look at.
    if (split_state.degenerate_cut) delnul(mesh, 0.0);
    return 1;
}

// The same cutting with the metric splitters, but the result is the number of triangles added: 100
// triangles growing to 130 return 30. A result of 0 comes from a failure as well as from a mesh
// with no planned splits.
int cassar_a(WorkMesh* mesh) {
    const internal::RoutineName name("CASSAR");
    const int given = mesh->triangle_count;
    for (int t = 1; t <= given; ++t) {
        if (!live(mesh->triangles[t])) continue;
        int nv[3], nn[3];
        const int n = planned_splits(mesh, t, nv, nn);
        if (n == 0) continue;
        int ok = 1;
        if (n == 1)
            ok = split_triangle_1_a(mesh, t, nv[0] > 0 ? 0 : nv[1] > 0 ? 1 : 2, nv, nn);
        else if (n == 2)
            ok = split_triangle_2_a(mesh, t, nv[0] == 0 ? 0 : nv[1] == 0 ? 1 : 2, nv, nn);
        else
            ok = split_triangle_3_a(mesh, t, nv, nn);
        if (ok == 0) return 0;
        if (mesh->triangle_count > mesh->triangle_capacity - 5) {
            message_args.text1 = "TRIANGLE";
            message_args.ints[0] = mesh->triangle_count;
            message_args.ints[1] = mesh->triangle_capacity;
            prierr(KIND_ERROR, 4002, -1);
            return 0;
        }
    }
    if (updtop(mesh) == 0) return 0;
    return mesh->triangle_count - given;
}

}  // namespace polish
