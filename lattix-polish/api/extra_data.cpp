// The extra-data writer: diagnostic fields of a finished computation as ".bb" files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/ApiGuard.h"
#include "api/EngineSeam.h"
#include "api/ExtraData.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/PointerTable.h"
#include "engine/SizeMap.h"
#include "engine/Timers.h"
#include "engine/TriangleKernels.h"
#include "engine/WorkMesh.h"
#include "engine/internal/QuadricFit.h"
#include "engine/internal/Vector3.h"
#include "lattix-polish/polish.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Writes one diagnostic field of a finished computation as text. The exported entry checks the
// session, phase and stage, maps the field name to a number and calls outbbf, which has field_text
// build the whole text in memory before write_whole puts it on disk. Vertex fields are gathered by
// slot, counted from 1, and then lose the deleted vertices; triangle fields skip the dead
// triangles, so a file's entries are numbered by what remains. The mesh's sizes and metrics end as
// they were: the proximity field restores the sizes it changes, and the eigen-metric field works
// on copies.
constexpr double PI = 3.141592653589793;
// These two go into the last number of the header and tell whether the entries belong to vertices
// or to triangles.
constexpr int VERTEX_ENTRIES = 2;
constexpr int TRIANGLE_ENTRIES = 1;

// The values are written out because they leave this code: the entry stores the chosen one in
// engine_options.bb_field. They are not contiguous, as 6 is not used, so they cannot serve as
// indices into KINDS.
enum Kind {
    METRIC = 0,
    GAUSSIAN_CURVATURES = 1,
    FACE_COPLANARITY = 2,
    VERTEX_DEGREE = 3,
    MAP_CHECK = 4,
    HAUSDORFF_DIST = 5,
    AVERAGE_RADIUS = 7,
    QUALITY = 8,
    GRADATION_CHECK = 9,
    EIGEN_METRIC = 10,
    AVERAGE_EDGE_LENGTH = 11,
    PROXIMITY = 12,
};

struct NamedKind {
    const char* name;
    int kind;
};
// These names are the ones callers pass. extra_data_kind compares them exactly, including case, so
// "gaussian_curvatures" is not found.
constexpr NamedKind KINDS[] = {
    {"metric", METRIC},
    {"Gaussian_curvatures", GAUSSIAN_CURVATURES},
    {"face_coplanarity", FACE_COPLANARITY},
    {"vertex_degree", VERTEX_DEGREE},
    {"map_check", MAP_CHECK},
    {"Hausdorff_dist", HAUSDORFF_DIST},
    {"average_radius", AVERAGE_RADIUS},
    {"quality", QUALITY},
    {"gradation_check", GRADATION_CHECK},
    {"eigen_metric", EIGEN_METRIC},
    {"average_edge_length", AVERAGE_EDGE_LENGTH},
    {"proximity", PROXIMITY},
};

int next3(int i) { return (i + 1) % 3; }

// A triangle counts only if its first vertex number is positive and its quality reaches the
// engine's floor. Loops that write values and loops that gather them use this same test, which
// keeps them consistent.
bool live(const WorkTriangle& t) {
    return t.v[0] > 0 && t.quality >= engine_constants.quality_floor;
}
bool kept(const WorkVertex& v) { return (v.flags & VERTEX_DELETED) == 0; }
bool isotropic() { return (engine_options.mode_bits & MODE_ISOTROPIC) != 0; }

// snprintf cuts a text that is too long instead of overrunning the buffer. The formats passed
// here, %g and %.8g, give far fewer than 64 characters.
void append(std::string& out, const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    out += text;
}

void header(std::string& out, int dimension, int per_entry, int entries, int type) {
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d\n", dimension, per_entry, entries, type);
    out += text;
}

// One value per entry: a line break after every 8th value and one more after the last.
void scalar_field(std::string& out, const WorkMesh& mesh, int type,
                  const std::vector<double>& values, const char* format) {
    // The header needs the entry count before the first value, which is why the values arrive as a
    // complete vector.
    header(out, mesh.dimension, 1, static_cast<int>(values.size()), type);
    for (std::size_t k = 0; k < values.size(); ++k) {
        append(out, format, values[k]);
        out += ' ';
        // With 10 values there is a break after the 8th and one after the 10th. With 16, the break
        // after the 16th is followed by the closing one, which leaves an empty line.
        if ((k + 1) % 8 == 0) out += '\n';
    }
    out += '\n';
}

// Value of each kept vertex, in slot order, from a per-slot array.
std::vector<double> of_kept_vertices(const WorkMesh& mesh, const std::vector<double>& per_slot) {
    std::vector<double> values;
    // Deleted slots close up: if slot 2 of 3 is deleted, the second value written belongs to slot
    // 3.
    for (int p = 1; p <= mesh.vertex_count; ++p)
        if (kept(mesh.vertices[p])) values.push_back(per_slot[p]);
    return values;
}

// Used where the header is written before a loop over the vertices. It must apply the same test as
// that loop, or the count and the lines would disagree.
int kept_vertex_count(const WorkMesh& mesh) {
    int n = 0;
    for (int p = 1; p <= mesh.vertex_count; ++p) n += kept(mesh.vertices[p]);
    return n;
}

// The values come out in triangle order, with dead triangles leaving no gap.
template <class Value>
std::vector<double> per_live_triangle(const WorkMesh& mesh, Value value) {
    std::vector<double> values;
    for (int t = 1; t <= mesh.triangle_count; ++t)
        if (live(mesh.triangles[t])) values.push_back(value(mesh.triangles[t]));
    return values;
}

template <class Value>
std::vector<double> per_kept_vertex(const WorkMesh& mesh, Value value) {
    std::vector<double> per_slot(static_cast<std::size_t>(mesh.vertex_count) + 1, 0.0);
    // The callback runs for each slot, deleted ones included, and their values are dropped
    // afterwards. It must therefore cope with a deleted vertex. Slot 0 is only padding, because
    // vertices are numbered from 1.
    for (int p = 1; p <= mesh.vertex_count; ++p) per_slot[p] = value(p);
    return of_kept_vertices(mesh, per_slot);
}

double distance(const WorkVertex& a, const WorkVertex& b) {
    const double d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    return internal::norm(d);
}

// Calls visit(P, Q) for every side (v[i], v[i+1]) of every live triangle.
template <class Visit>
void for_each_live_side(const WorkMesh& mesh, Visit visit) {
    for (int t = 1; t <= mesh.triangle_count; ++t) {
        const WorkTriangle& T = mesh.triangles[t];
        if (!live(T)) continue;
        // A side shared by two live triangles is visited twice, and with consistent orientation
        // once in each direction. A border side is visited once. The fields built on this depend
        // on that count.
        for (int i = 0; i < 3; ++i) visit(T.v[i], T.v[next3(i)]);
    }
}

std::vector<double> face_coplanarity(const WorkMesh& mesh) {
    return per_live_triangle(mesh, [&](const WorkTriangle& T) {
        // Starting at 1 and only taking minima keeps the argument of acos at 1 or below, even if
        // rounding makes a product of normals slightly larger. A triangle with no usable neighbour
        // thus gets 0 degrees.
        double c = 1.0;
        for (int i = 0; i < 3; ++i) {
            // Borders have no neighbour to compare with, and a fold across a ridge is not counted.
            if (T.adj[i] == 0 || (T.edge_flags[i] & FLAG_RIDGE)) continue;
            // The absolute value ignores which way a normal points, so the angle stays between 0
            // and 90 degrees. A product of -0.5 or 0.5 gives 60 degrees either way.
            c = std::min(c, std::fabs(internal::dot(T.normal, mesh.triangles[T.adj[i]].normal)));
        }
        return std::acos(c) * 180.0 / PI;
    });
}

// Triangles around each vertex; 0 for a flagged vertex, -1 for one in no live triangle (or
// with more triangles than a ball holds).
std::vector<double> vertex_degree(const WorkMesh& mesh) {
    std::vector<double> degree(static_cast<std::size_t>(mesh.vertex_count) + 1, -1.0);
    VertexBall ball;
    for (int t = 1; t <= mesh.triangle_count; ++t) {
        if (!live(mesh.triangles[t])) continue;
        for (int i = 0; i < 3; ++i) {
            const int p = mesh.triangles[t].v[i];
            if (!kept(mesh.vertices[p])) continue;
            // Each corner at the vertex walks the ball again and the largest result is kept, so
            // one failed walk does not hide a good one. The start value of -1 survives only if no
            // corner gave more.
            const double d =
                mesh.vertices[p].flags != 0 ? 0.0 : collect_vertex_ball(&mesh, t, i, &ball);
            degree[p] = std::max(degree[p], d);
        }
    }
    return of_kept_vertices(mesh, degree);
}

// The worst ratio (at least 1) between an edge leaving the vertex and the size field.
std::vector<double> map_check(const WorkMesh& mesh) {
    std::vector<double> worst(static_cast<std::size_t>(mesh.vertex_count) + 1, 1.0);
    const bool iso = isotropic();
    for_each_live_side(mesh, [&](int p, int q) {
        const WorkVertex &P = mesh.vertices[p], &Q = mesh.vertices[q];
        double length;
        if (iso) {
            length = iso_edge_length(P, Q);
        } else {
            const double a[3] = {P.x, P.y, P.z}, b[3] = {Q.x, Q.y, Q.z};
            length = aniso_edge_length(a, b, mesh.metrics[p].m, mesh.metrics[q].m);
        }
        // Too short and too long are judged alike: a length of 0.5 in the size field becomes 2,
        // the same as an edge twice too long.
        if (length < 1.0) length = 1.0 / length;
        // Only the start of the side is charged. The end vertex gets its turn when the
        // neighbouring triangle visits the side the other way, so across a border that side does
        // not count for it.
        worst[p] = std::max(worst[p], length);
    });
    return of_kept_vertices(mesh, worst);
}

// Radius of the disc whose area is the vertex's share, with the angle at the first corner of
// each triangle counted at all three (the field's definition); 0 where no angle was counted.
std::vector<double> average_radius(const WorkMesh& mesh) {
    const std::size_t n = static_cast<std::size_t>(mesh.vertex_count) + 1;
    std::vector<double> area(n, 0.0), angle(n, 0.0);
    for (int t = 1; t <= mesh.triangle_count; ++t) {
        const WorkTriangle& T = mesh.triangles[t];
        if (!live(T)) continue;
        double a[3], b[3], c[3];
        internal::point_of(mesh.vertices[T.v[0]], a);
        internal::point_of(mesh.vertices[T.v[1]], b);
        internal::point_of(mesh.vertices[T.v[2]], c);
        const double ca[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double ba[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double x[3];
        internal::cross(ca, ba, x);
        const double s = internal::norm(x);
        // atan2 of the cross and dot products handles obtuse angles and does not divide, so a flat
        // triangle is no special case. Angles are cut to whole degrees: a corner of 59.7 degrees
        // adds 59, and one under a degree adds area but no angle.
        const double degrees = std::trunc(std::atan2(s, internal::dot(ca, ba)) * 180.0 / PI);
        for (int k : T.v) area[k] += s, angle[k] += degrees;
    }
    std::vector<double> radius(n, 0.0);
    for (std::size_t p = 1; p < n; ++p)
        if (angle[p] != 0.0) radius[p] = std::sqrt(2.0 * area[p] / (angle[p] * PI / 180.0));
    return of_kept_vertices(mesh, radius);
}

std::vector<double> gradation_check(const WorkMesh& mesh) {
    const std::size_t n = static_cast<std::size_t>(mesh.vertex_count) + 1;
    // The start values are the neutral ones for the maximum and minimum below, on the footing that
    // no side is longer than the diagonal of the bounding box.
    std::vector<double> longest(n, 0.0), shortest(n, mesh_stats.bbox_diagonal);
    for_each_live_side(mesh, [&](int p, int q) {
        const double l = distance(mesh.vertices[p], mesh.vertices[q]);
        // Both ends are updated at once, so the direction of the side does not matter and visiting
        // it twice changes nothing.
        for (int k : {p, q}) {
            longest[k] = std::max(longest[k], l);
            shortest[k] = std::min(shortest[k], l);
        }
    });
    return per_kept_vertex(mesh, [&](int p) {
        double r = 0.0;
        // The division is made only when the shortest side is clearly above zero: sides of 0.5, 1
        // and 2 give 2 / 0.5 = 4. A vertex in no live triangle has a longest side of 0 and ends at
        // 1 through the lower bound.
        if (shortest[p] > 1e-6) {
            r = longest[p] / shortest[p];
        } else if (longest[p] < 1e-6) {
            r = engine_options.gradation;
        }
        return std::max(1.0, r);
    });
}

// Mean length of the sides at each vertex, a side between two live triangles counted twice;
// 0 for a vertex in no live triangle.
std::vector<double> average_edge_length(const WorkMesh& mesh) {
    const std::size_t n = static_cast<std::size_t>(mesh.vertex_count) + 1;
    std::vector<double> sum(n, 0.0), count(n, 0.0);
    for_each_live_side(mesh, [&](int p, int q) {
        const double l = distance(mesh.vertices[p], mesh.vertices[q]);
        // Counting shared sides twice matters on a border. If two triangles meet at a vertex along
        // a side of length 2 and their outer sides there measure 1, the mean is (2 + 2 + 1 + 1) /
        // 4 = 1.5, not 4 / 3.
        sum[p] += l, sum[q] += l;
        count[p] += 1, count[q] += 1;
    });
    return per_kept_vertex(mesh, [&](int p) { return count[p] > 0 ? sum[p] / count[p] : 0.0; });
}

// The sizes the surface proximity alone asks for, the result's sizes restored afterwards.
bool proximity_sizes(WorkMesh* mesh, std::vector<double>& out) {
    if (engine_operators.apply_surface_proximity == nullptr) {
        internal::raise_missing("apply_surface_proximity");
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(mesh->vertex_count) + 1;
    std::vector<double> saved(n);
    for (std::size_t p = 1; p < n; ++p) {
        saved[p] = mesh->vertices[p].size;
        // The size is set to -1 in each slot, so that what is read back does not contain sizes
        // from the result itself.
        mesh->vertices[p].size = -1.0;
    }
    const bool had_records = mesh->proximity != nullptr;
    const bool ok = engine_operators.apply_surface_proximity(mesh) != 0;
    std::vector<double> sizes(n);
    // Sizes are put back before ok is looked at, so a failed operator leaves the mesh's sizes
    // unchanged as well.
    for (std::size_t p = 1; p < n; ++p) {
        sizes[p] = mesh->vertices[p].size;
        mesh->vertices[p].size = saved[p];
    }
    // Records the computation did not leave are not left by the writer either.
    if (!had_records) {
        // Only records that appeared during this call are freed. Records present beforehand belong
        // to the computation and stay. The pointer is cleared so that nobody frees or reads them
        // again.
        M_free(mesh->proximity);
        mesh->proximity = nullptr;
    }
    if (ok) out = of_kept_vertices(*mesh, sizes);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Eigen-metric

// The triangle each vertex's frame starts from: the last live triangle at the vertex, or for
// a flagged vertex the last whose side leaving it is flagged; 0 for none.
std::vector<int> frame_triangles(const WorkMesh& mesh) {
    std::vector<int> start(static_cast<std::size_t>(mesh.vertex_count) + 1, 0);
    for (int t = 1; t <= mesh.triangle_count; ++t) {
        const WorkTriangle& T = mesh.triangles[t];
        if (!live(T)) continue;
        for (int i = 0; i < 3; ++i) {
            // Later triangles overwrite earlier ones, which is what makes the last match win. For
            // a flagged vertex, i = 0 looks at edge_flags[2], the flag of the side from v[0] to
            // v[1].
            const int p = T.v[i];
            // Side (v[i], v[i+1]) faces corner i + 2.
            if (mesh.vertices[p].flags == 0 || T.edge_flags[(i + 2) % 3] != 0) start[p] = t;
        }
    }
    return start;
}

// Restores the ball switches on every exit: the field walks with the defaults.
struct DefaultBallSwitches {
    // These initialisers run before the constructor's body, so they save the globals before the
    // body changes them. An object must stay alive for as long as the walk needs the defaults.
    int ridges = ball_stops_at_ridges, lines = ball_stops_at_lines;
    DefaultBallSwitches() { ball_stops_at_ridges = 1, ball_stops_at_lines = 0; }
    ~DefaultBallSwitches() { ball_stops_at_ridges = ridges, ball_stops_at_lines = lines; }
};

// Samples of P's ball from corner i of t into fit; false when the ball cannot be walked.
bool sample_ball(WorkMesh* mesh, int t, int i, internal::QuadricFit& fit) {
    VertexBall ball;
    {
        // The inner block limits the changed switches to the walk itself; curved_edge_point below
        // runs with the caller's settings again.
        DefaultBallSwitches defaults;
        if (collect_vertex_ball(mesh, t, i, &ball) < 1) return false;
    }
    double q[3], x[3], v[3];
    // The ball's entries are numbered from 1. Each triangle gives the neighbour that follows the
    // centre vertex, and also the midpoint of the curved edge when there is one.
    for (int b = 1; b <= ball.count; ++b) {
        const int bt = ball.triangle[b], j = ball.vertex_index[b];
        internal::point_of(mesh->vertices[mesh->triangles[bt].v[next3(j)]], q);
        fit.add(q);
        if (curved_edge_point(mesh, bt, j, 0.5, x, v)) fit.add(x);
    }
    if (!ball.closed) {
        const int lt = ball.triangle[ball.count], lj = ball.vertex_index[ball.count];
        // In an open ball the last triangle has a neighbour that no other triangle supplies: three
        // triangles in a fan have four outer vertices, and the loop above adds three. In a closed
        // ball that vertex is the first one again, so adding it would count it twice.
        internal::point_of(mesh->vertices[mesh->triangles[lt].v[(lj + 2) % 3]], q);
        fit.add(q);
        if (curved_edge_point(mesh, lt, lj, 0.5, x, v)) fit.add(x);
    }
    return true;
}

// One line per vertex with a usable frame: l1 d1, l2 d2 and N, where d1, d2 are the principal
// directions of the fitted quadric and l1, l2 the metric's lengths along them. The metric is
// built on copies: the result's metrics and sizes stay as they were.
bool eigen_metric(WorkMesh* mesh, std::string& out) {
    std::string lines;
    int written = 0;
    // Start triangles are found in one pass over the mesh, so the vertex loop need not search for
    // them. A kept vertex may still have none and then gets no line.
    const std::vector<int> start = frame_triangles(*mesh);
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        if (!kept(mesh->vertices[p]) || start[p] == 0) continue;
        const int t = start[p];
        const WorkTriangle& T = mesh->triangles[t];
        // start[p] is set only from a triangle that has p as a corner, so if the first two do not
        // match it must be the third.
        const int i = T.v[0] == p ? 0 : T.v[1] == p ? 1 : 2;
        internal::QuadricFit fit;
        internal::point_of(mesh->vertices[p], fit.p);
        const double* n = mesh->normals[T.corner_normal[i]].n;
        for (int k = 0; k < 3; ++k) fit.n[k] = n[k];
        double q[3], edge[3];
        internal::point_of(mesh->vertices[T.v[next3(i)]], q);
        // The side leaving the vertex gives tangent_frame a direction to go with the normal. If no
        // frame comes out of the two, the vertex is left out of the file.
        for (int k = 0; k < 3; ++k) edge[k] = q[k] - fit.p[k];
        if (!internal::tangent_frame(fit.n, edge, fit.t1, fit.t2)) continue;
        if (!sample_ball(mesh, t, i, fit)) continue;

        WorkVertex vertex = mesh->vertices[p];
        WorkMetric metric = mesh->metrics[p];
        double d1[3], d2[3], s[3];
        // The fit has three unknowns, so it needs at least three samples, enough height2 and a
        // system that can be solved. Otherwise the vertex is treated as flat, with both curvatures
        // 0 along the frame's own axes, and still gets a line.
        if (fit.height2 >= 1e-6 && fit.samples >= 3 && sym3_solve(fit.a, fit.rhs, s)) {
            const double a = s[0], b = s[1], c = s[2];
            const double disc = (a - c) * (a - c) + 4 * b * b;
            const double root = disc > 0.0 ? std::sqrt(disc) : 0.0;
            if (std::fabs(b) > 1e-10) {
                const double theta =
                    std::atan(-((a - c) + std::sqrt((a - c) * (a - c) + b * b)) / b);
                for (int k = 0; k < 3; ++k) {
                    d1[k] = std::cos(theta) * fit.t2[k] - std::sin(theta) * fit.t1[k];
                    d2[k] = std::cos(theta) * fit.t1[k] + std::sin(theta) * fit.t2[k];
                }
            } else {
                std::copy(fit.t1, fit.t1 + 3, d1);
                std::copy(fit.t2, fit.t2 + 3, d2);
            }
            curvature_metric(vertex, metric, (a + c) + root, (a + c) - root, d1, d2);
        } else {
            std::copy(fit.t1, fit.t1 + 3, d1);
            std::copy(fit.t2, fit.t2 + 3, d2);
            curvature_metric(vertex, metric, 0.0, 0.0, d1, d2);
        }
        const double l1 = metric_length2(metric.m, d1), l2 = metric_length2(metric.m, d2);
        char text[320];
        std::snprintf(text, sizeof text, "%.8g %.8g %.8g %.8g %.8g %.8g %.8g %.8g %.8g \n",
                      l1 * d1[0], l1 * d1[1], l1 * d1[2], l2 * d2[0], l2 * d2[1], l2 * d2[2], n[0],
                      n[1], n[2]);
        lines += text;
        ++written;
    }
    // The header counts the lines written: vertices without a frame have none.
    header(out, mesh->dimension, 9, written, VERTEX_ENTRIES);
    out += lines;
    return true;
}

bool no_metrics(WorkMesh* mesh) {
    // Returns true when the caller has to give up, after telling the user why. Callers use it
    // before they index mesh.metrics.
    if (mesh->metrics != nullptr) return false;
    emit_message(current_session, 0,
                 format_text("%s: the result has no metric to write\n", PRODUCT_NAME).c_str());
    return true;
}

// The text of field kind; false when it cannot be computed.
bool field_text(WorkMesh* mesh, int kind, std::string& out) {
    // A read-only view for the fields that just look. Only the eigen-metric and the proximity
    // sizes need the mutable pointer.
    const WorkMesh& m = *mesh;
    switch (kind) {
        case METRIC:
            // An isotropic result holds one size for each vertex, so the field is scalar. The
            // anisotropic branch below writes six numbers per vertex under a different header.
            if (isotropic()) {
                scalar_field(out, m, VERTEX_ENTRIES,
                             per_kept_vertex(m, [&](int p) { return m.vertices[p].size; }), "%.8g");
                return true;
            }
            if (no_metrics(mesh)) return false;
            header(out, m.dimension, 6, kept_vertex_count(m), VERTEX_ENTRIES);
            for (int p = 1; p <= m.vertex_count; ++p) {
                if (!kept(m.vertices[p])) continue;
                const double* c = m.metrics[p].m;  // m11 m12 m13 m22 m23 m33
                char text[160];
                // Storage goes along the rows of the upper triangle, while the file wants m11 m12
                // m22 m13 m23 m33. That is why index 3 is written before index 2.
                std::snprintf(text, sizeof text, "%.8g %.8g %.8g %.8g %.8g %.8g\n", c[0], c[1],
                              c[3], c[2], c[4], c[5]);
                out += text;
            }
            out += '\n';
            return true;
        case GAUSSIAN_CURVATURES:
            if (!isotropic() && no_metrics(mesh)) return false;
            scalar_field(out, m, VERTEX_ENTRIES,
                         per_kept_vertex(m,
                                         [&](int p) {
                                             return isotropic() ? m.vertices[p].size
                                                                : m.metrics[p].k1 * m.metrics[p].k2;
                                         }),
                         "%.8g");
            return true;
        case FACE_COPLANARITY:
            scalar_field(out, m, TRIANGLE_ENTRIES, face_coplanarity(m), "%.8g");
            return true;
        case VERTEX_DEGREE:
            scalar_field(out, m, VERTEX_ENTRIES, vertex_degree(m), "%g");
            return true;
        case MAP_CHECK:
            // Anisotropic lengths read the metrics of both end vertices, so the array must exist.
            // The isotropic branch does without it.
            if (!isotropic() && no_metrics(mesh)) return false;
            scalar_field(out, m, VERTEX_ENTRIES, map_check(m), "%.8g");
            return true;
        case HAUSDORFF_DIST:
            scalar_field(out, m, TRIANGLE_ENTRIES,
                         per_live_triangle(m, [](const WorkTriangle& T) { return T.deviation; }),
                         "%.8g");
            return true;
        case AVERAGE_RADIUS:
            scalar_field(out, m, VERTEX_ENTRIES, average_radius(m), "%.8g");
            return true;
        case QUALITY:
            scalar_field(out, m, TRIANGLE_ENTRIES,
                         per_live_triangle(m, [](const WorkTriangle& T) { return T.quality; }),
                         "%.8g");
            return true;
        case GRADATION_CHECK:
            scalar_field(out, m, VERTEX_ENTRIES, gradation_check(m), "%g");
            return true;
        case EIGEN_METRIC:
            // The frame, the cross products and the fit are three-dimensional, so a mesh of
            // another dimension is refused. The metric test has to come before eigen_metric, which
            // copies mesh->metrics[p] without looking.
            if (m.dimension != 3 || no_metrics(mesh)) return false;
            return eigen_metric(mesh, out);
        case AVERAGE_EDGE_LENGTH:
            scalar_field(out, m, VERTEX_ENTRIES, average_edge_length(m), "%.8g");
            return true;
        case PROXIMITY: {
            std::vector<double> sizes;
            if (!proximity_sizes(mesh, sizes)) return false;
            scalar_field(out, m, VERTEX_ENTRIES, sizes, "%.8g");
            return true;
        }
        default:
            return false;
    }
}

// Writes text to path whole or not at all: a temporary beside it, renamed when complete.
bool write_whole(const char* path, const std::string& text) {
    // The temporary is in the same directory as the target, hence on the same file system, which
    // rename needs in order to replace the target in one step. mkstemp fills in the six X
    // characters in place.
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "w");
    // When fdopen fails, the descriptor is still ours and has to be closed here. Once it succeeds,
    // fclose closes both.
    if (f == nullptr) {
        close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes the buffer, so a full disk may show up only here. It stands on the left of
    // the && so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    // mkstemp makes the file private; a solution file is as readable as any other output.
    const mode_t mask = umask(0);
    umask(mask);
    ok = ok && chmod(temporary.c_str(), 0666 & ~mask) == 0;
    ok = ok && std::rename(temporary.c_str(), path) == 0;
    // After any failure the temporary is removed, and an existing file at path keeps its old
    // contents.
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace

int extra_data_kind(const char* name) {
    for (const NamedKind& k : KINDS)
        if (std::strcmp(k.name, name) == 0) return k.kind;
    return -1;
}

// Returns 1 when the file is complete and 0 otherwise. A field that cannot be computed stops
// before the disk is touched.
int outbbf(WorkMesh* mesh, const char* path, int kind) {
    routine_stack_push("outbbf");
    std::string text;
    if (!field_text(mesh, kind, text)) {
        routine_stack_pop();
        return 0;
    }
    if (!write_whole(path, text)) {
        message_args.number = 8001;
        routine_stack_pop();
        return 0;
    }
    // Said only once the file is there: a failed write must not read as an opened file.
    if (engine_options.verbosity != 0) std::printf("  %%%% %s OPENED\n", path);
    routine_stack_pop();
    return 1;
}

}  // namespace polish

using polish::live_session;

extern "C" int lattix_polish_write_extra_data(lattix_polish_session_t* handle, const char* name,
                                              const char* path) {
    using namespace polish;
    PolishSession* session = live_session(handle);
    if (session == nullptr || name == nullptr || path == nullptr) return -1;
    return guard_status([&] {
        const PolishParams* p = session->params;
        if (p->debug && p->verbose >= 5) {
            emit_message(
                session, 0,
                format_text("[debug5] asking to save extra data '%s' in file '%s'\n", name, path)
                    .c_str());
        }
        // A call that comes before postprocess has finished its work is turned away here, before
        // the name is even looked up.
        if (phase < 4 || extra_data_stage != 1) return -1;
        const int kind = extra_data_kind(name);
        if (kind < 0) {
            interface_error(session, 797, format_text("Data name '%s' unknown\n", name).c_str());
            return -1;
        }
        engine_options.bb_field = kind;
        timer_start(T_READ_SAVE);
        const int written = outbbf(p->work_mesh, path, kind);
        timer_stop(T_READ_SAVE);
        // outbbf counts 1 as success, whereas this interface returns 0 for it, so the result is
        // translated rather than passed on.
        if (written == 1) return 0;
        interface_error(
            session, 807,
            format_text("Unable to save extra data '%s' in file '%s'\n", name, path).c_str());
        return -1;
    });
}
