// Surface proximity: fronts from the feature lines, their meeting inside triangles, and the
// sizes the gaps allow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/PointerTable.h"
#include "engine/SurfaceProximity.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

constexpr int NONE = 0;  ///< no entry, no chain (slot 0 of each pool is never used)

// One front entry: a source segment (a special side) measured from one corner of the
// triangle whose list holds it.
struct FrontSegment {
    int e1, e2;  ///< the side's vertices, as it runs in the triangle that seeded it
    // Coordinates of e1 and e2, taken when the side is seeded. They travel with the entry from
    // triangle to triangle, so distances are measured to the source side itself and never
    // accumulated along the path.
    double p1[3], p2[3];
    int corner;  ///< local number of the measured vertex in the holding triangle
    double distance;
    // NONE until build_chains runs. From then on each listed entry accounts for one reference to
    // its chain.
    int chain;
    int next;  ///< next entry of the same list
};

// A run of consistently oriented special sides from a to b.
struct FeatureChain {
    // prev_a and prev_b are the vertices next to a and b inside the run. A chain fresh from side
    // 5--7 has a = 5, prev_a = 7, b = 7, prev_b = 5.
    int a, b, prev_a, prev_b;
    // Sum, over the extensions, of the old end's distance from the straight segment between the
    // new end and the opposite end. Only the debug trace reads it.
    double deviation;
    // Number of entries naming this chain; when it falls back to 0 the slot goes to the free list.
    int refs;
};

// The work state of one proximite call: pools with free lists, one list per triangle.
class Fronts {
public:
    Fronts(WorkMesh* mesh, int* heads, int* changes) : mesh_(mesh), heads(heads), changes(changes) {
        entries.resize(1);
        chains.resize(1);
    }

    /// \name Entries (throw std::bad_alloc when the pools cannot grow)
    int push(const FrontSegment& source, int corner, double distance, int triangle) {
        // A recycled slot is preferred to growing the pool. Growth may move all entries, so source
        // must not refer into the pool and callers must not keep entry references across this
        // call.
        int e = NONE;
        if (!free_entries.empty()) {
            e = free_entries.back();
            free_entries.pop_back();
        } else {
            entries.push_back(FrontSegment{});
            e = static_cast<int>(entries.size()) - 1;
        }
        FrontSegment& s = entries[e];
        s = source;
        s.corner = corner;
        s.distance = distance;
        hold(s.chain);
        s.next = heads[triangle];
        heads[triangle] = e;
        return e;
    }
    // Leaves the list links alone: the caller has to unlink e first, or the list would run through
    // a recycled slot.
    void release(int e) {
        drop(entries[e].chain);
        entries[e].chain = NONE;
        free_entries.push_back(e);
    }
    // The chain starts with no references, so the caller must hold it once it is assigned to an
    // entry.
    int new_chain(const FrontSegment& s) {
        int c = NONE;
        if (!free_chains.empty()) {
            c = free_chains.back();
            free_chains.pop_back();
        } else {
            chains.push_back(FeatureChain{});
            c = static_cast<int>(chains.size()) - 1;
        }
        chains[c] = FeatureChain{s.e1, s.e2, s.e2, s.e1, 0.0, 0};
        return c;
    }
    void hold(int c) {
        if (c != NONE) ++chains[c].refs;
    }
    void drop(int c) {
        if (c != NONE && --chains[c].refs == 0) free_chains.push_back(c);
    }

    WorkMesh* mesh_;
    // Both arrays belong to proximite and are indexed by triangle number. They arrive zeroed,
    // which equals NONE, so every list starts empty.
    int* heads;
    // Changes not yet passed on to the neighbours; propagate visits only triangles with a positive
    // count and resets it afterwards.
    int* changes;
    std::vector<FrontSegment> entries;
    std::vector<int> free_entries;
    std::vector<FeatureChain> chains;
    std::vector<int> free_chains;
};

// Rejects unused triangle slots and triangles below the quality floor. Such triangles neither
// seed, extend chains nor receive fronts.
bool live(const WorkMesh* mesh, int t) {
    const WorkTriangle& T = mesh->triangles[t];
    return T.v[0] > 0 && T.quality >= engine_constants.quality_floor;
}

void point(const WorkMesh* mesh, int v, double p[3]) { internal::point_of(mesh->vertices[v], p); }

bool is_corner(const WorkMesh* mesh, int v) {
    return (mesh->vertices[v].flags & VERTEX_CORNER) != 0;
}

int local_index(const WorkTriangle& T, int v) {
    for (int k = 0; k < 3; ++k) {
        if (T.v[k] == v) return k;
    }
    return -1;
}

// The one debug_element option is compared with vertex numbers here and with triangle numbers in
// the front traces.
bool debug_vertex(int v) { return engine_options.debug_element == v; }

// 2.3 chain_extend: adds candidate s to chain c at end a (2) or end b (4), or not (0).
int chain_extend(Fronts& f, int c, int s_index) {
    const WorkMesh* mesh = f.mesh_;
    FrontSegment& s = f.entries[s_index];
    FeatureChain& ch = f.chains[c];
    double pa[3], pb[3], pn[3], w[3];
    point(mesh, ch.a, pa);
    point(mesh, ch.b, pb);
    // The candidate must end where the chain begins, which keeps the orientation consistent. With
    // a chain 5--7, side 3--5 is accepted and gives a = 3, prev_a = 5. Side 7--5, the same side as
    // seen from the neighbouring triangle, is refused by the prev_a test, so it starts or joins
    // another chain. A corner vertex is never passed.
    if (ch.a == s.e2 && ch.prev_a != s.e1 && !is_corner(mesh, s.e2)) {
        point(mesh, s.e1, pn);
        ch.deviation += segment_distance(pa, pn, pb, w);
        s.chain = c;
        f.hold(c);
        ch.a = s.e1;
        ch.prev_a = s.e2;
        return 2;
    }
    // Mirror case at b: the candidate must start where the chain ends, so 7--9 extends 5--7 to b =
    // 9, prev_b = 7.
    if (ch.b == s.e1 && ch.prev_b != s.e2 && !is_corner(mesh, s.e1)) {
        point(mesh, s.e2, pn);
        ch.deviation += segment_distance(pb, pn, pa, w);
        s.chain = c;
        f.hold(c);
        ch.b = s.e2;
        ch.prev_b = s.e1;
        return 4;
    }
    return 0;
}

// 2.3 Grows chain c at end a (at_a) or b from triangle t until a corner, closure or a gap.
void grow_chain(Fronts& f, int c, int t, bool at_a) {
    const WorkMesh* mesh = f.mesh_;
    VertexBall ball;
    int attempts = 0;
    for (;;) {
        const FeatureChain& ch = f.chains[c];
        const int x = at_a ? ch.a : ch.b;
        // Read afresh on each turn because chain_extend moves the ends. Equal ends mean that the
        // run has closed into a loop.
        if (ch.a == ch.b || is_corner(mesh, x)) return;
        const int l = local_index(mesh->triangles[t], x);
        if (l < 0) return;
        const int count = collect_vertex_ball(mesh, t, l, &ball);
        if (count <= 0) return;  // a ball too large to walk ends the growth at this end
        int accepted = 0;
        for (int k = 1; k <= count && accepted == 0; ++k) {
            const int u = ball.triangle[k];
            // Triangle t is left out, as are triangles holding no entry, since only seeded sides
            // can extend the chain.
            if (u == t || f.heads[u] == NONE || !live(mesh, u)) continue;
            for (int e = f.heads[u]; e != NONE && accepted == 0; e = f.entries[e].next) {
                if (f.entries[e].chain != NONE) continue;
                if (chain_extend(f, c, e) != 0) accepted = u;
            }
        }
        if (debug_vertex(f.chains[c].a) || debug_vertex(f.chains[c].b)) {
            const FeatureChain& d = f.chains[c];
            if (at_a) {
                std::printf("xxx A (e1 e2) b k d = %d/%d (%d--%d) %d %d %g\n", d.a, d.prev_a, d.a,
                            d.prev_a, d.b, t, d.deviation);
            } else {
                std::printf("xxx a (e1 e2) B k d = %d (%d--%d) %d/%d %d %g\n", d.a, d.prev_b, d.b,
                            d.b, d.prev_b, t, d.deviation);
            }
            std::fflush(stdout);
        }
        if (accepted != 0) {
            t = accepted;
            attempts = 0;
            continue;
        }
        // At most three sideways steps are made in a row; each accepted side resets the counter.
        if (attempts >= 3) return;
        // Step across one of the last ball triangle's sides at x into the next sector.
        const WorkTriangle& L = mesh->triangles[ball.triangle[count]];
        const int lx = ball.vertex_index[count];
        const int u = attempts % 2;
        // Side i lies opposite vertex i, so the two sides at x are next3(lx) and prev3(lx). The
        // attempts alternate between them, starting with a different one for each end: with lx =
        // 1, end a tries sides 2, 0, 2 and end b tries 0, 2, 0.
        const int side = at_a ? next3((lx + u) % 3) : prev3((lx + 3 - u) % 3);
        ++attempts;
        if (L.adj[side] == 0) return;
        t = L.adj[side];
    }
}

// 3. Offers the front of source s to triangle t; the number of entries added or replaced.
int front_advance(Fronts& f, int t, const FrontSegment& s) {
    WorkMesh* mesh = f.mesh_;
    if (!live(mesh, t)) return 0;
    const WorkTriangle& T = mesh->triangles[t];
    const bool trace = engine_options.debug_element == t;
    // 2.
    double d[3], w[3];
    for (int j = 0; j < 3; ++j) {
        double p[3];
        point(mesh, T.v[j], p);
        d[j] = segment_distance(p, s.p1, s.p2, w);
    }
    if (trace) {
        const FeatureChain& c = f.chains[s.chain];
        std::printf("xxx k = %d  %g %g %g  %d--%d  %d--%d\n", t, d[0], d[1], d[2], s.e1, s.e2, c.a,
                    c.b);
    }
    // Per corner, status is 0 while undecided, 1 once s has replaced an entry, and -1 when s is
    // refused. slot is the entry that now carries s for that corner.
    int status[3] = {0, 0, 0}, slot[3] = {NONE, NONE, NONE}, count = 0;
    // 3. Against the entries the triangle holds.
    int* link = &f.heads[t];
    while (*link != NONE) {
        const int e = *link;
        FrontSegment& E = f.entries[e];
        const int j = E.corner;
        // Distances within about 1% count as equal. Against a held distance of 10, a new 10.2 is
        // refused, 9.8 replaces the entry, and 10.05 is a tie. A tie with another source leaves
        // the corner open, so one corner can hold several fronts.
        if (d[j] / 1.01 > E.distance) {
            if (trace) {
                std::printf("xxx REJET k = %d/%d/%d  %g %d--%d %d--%d < %g %d--%d %d--%d  %g %g\n",
                            t, j, T.v[j], d[j], s.e1, s.e2, f.chains[s.chain].a,
                            f.chains[s.chain].b, E.distance, E.e1, E.e2, f.chains[E.chain].a,
                            f.chains[E.chain].b, d[j] / 1.01, E.distance);
            }
            status[j] = -1;
        } else if (E.distance > d[j] * 1.01) {
            // The first beaten entry of a corner is overwritten in place; further beaten ones are
            // unlinked and released, which keeps s from appearing twice at that corner.
            if (status[j] == 0) {
                if (trace) {
                    std::printf("xxx +++++ k = %d/%d/%d  %g %d--%d %d--%d > %g %d--%d %d--%d\n", t,
                                j, T.v[j], E.distance, E.e1, E.e2, f.chains[E.chain].a,
                                f.chains[E.chain].b, d[j], s.e1, s.e2, f.chains[s.chain].a,
                                f.chains[s.chain].b);
                }
                const int next = E.next;
                // Dropping before holding is sound even when both entries name the same chain,
                // because the neighbour's entry from which s was copied still holds a reference.
                f.drop(E.chain);
                E = s;
                E.corner = j;
                E.distance = d[j];
                E.next = next;
                f.hold(E.chain);
                slot[j] = e;
                ++count;
                status[j] = 1;
            } else {
                *link = E.next;
                // The link already leads to the following entry, so the loop continues without
                // advancing it.
                f.release(e);
                continue;
            }
        } else if ((E.e1 == s.e1 && E.e2 == s.e2) || (E.e1 == s.e2 && E.e2 == s.e1)) {
            if (trace) {
                std::printf("xxx ===== k = %d/%d/%d  %d  %g %d--%d %d--%d = %g %d--%d %d--%d  %g\n",
                            t, j, T.v[j], status[j], E.distance, E.e1, E.e2, f.chains[E.chain].a,
                            f.chains[E.chain].b, d[j], s.e1, s.e2, f.chains[s.chain].a,
                            f.chains[s.chain].b, d[j] / E.distance);
            }
            status[j] = -1;
        }
        link = &f.entries[e].next;
    }
    // 4. New entries for the corners nothing holds.
    for (int j = 0; j < 3; ++j) {
        if (status[j] != 0) continue;
        // This may move the pool, so the code below fetches its entry references again by index.
        slot[j] = f.push(s, j, d[j], t);
        ++count;
    }
    if (count == 0) return 0;
    // 6. Collisions between the new or renewed entries and the others.
    ProximityRecord* records = mesh->proximity;
    for (int e = f.heads[t]; e != NONE; e = f.entries[e].next) {
        for (int j = 0; j < 3; ++j) {
            const int g = slot[j];
            // Only corners that accepted s are compared, and a corner with any refusal is left out
            // even if s replaced another entry there.
            if (g == NONE || g == e || status[j] == -1) continue;
            const FrontSegment& E = f.entries[e];
            const FrontSegment& F = f.entries[g];
            if (E.corner == j || (E.e1 == F.e1 && E.e2 == F.e2)) continue;
            const FeatureChain& ce = f.chains[E.chain];
            const FeatureChain& cf = f.chains[F.chain];
            // Neighbouring pieces of one line, or of lines meeting at an end, would otherwise
            // count as a gap. They collide only without a common vertex and with a direction
            // cosine below -0.9, that is, when they run almost opposite ways.
            const bool shared_ends = E.chain != NONE && F.chain != NONE &&
                                     (ce.a == cf.a || ce.a == cf.b || ce.b == cf.a || ce.b == cf.b);
            if (shared_ends) {
                const bool shared_vertex =
                    E.e1 == F.e1 || E.e1 == F.e2 || E.e2 == F.e1 || E.e2 == F.e2;
                if (shared_vertex || direction_cosine(E.p1, E.p2, F.p1, F.p2) >= -0.9) continue;
            }
            if (trace)
                std::printf("xxx coll k = %d/%d/%d  %d--%d %d--%d x %d--%d %d--%d\n", t, j, T.v[j],
                            E.e1, E.e2, ce.a, ce.b, F.e1, F.e2, cf.a, cf.b);
            // A candidate shorter than the two front distances together is ignored: with distances
            // 2 and 3, a candidate of 4 is dropped and one of 6 is kept.
            const double floor = E.distance + F.distance;
            const struct {
                const double* p;
                const FrontSegment& seg;
                int vertex;
            } candidates[4] = {{E.p1, F, E.e1}, {E.p2, F, E.e2}, {F.p1, E, F.e1}, {F.p2, E, F.e2}};
            // Each end of either segment is measured against the other segment, and the result
            // goes to that end's own vertex record.
            for (const auto& c : candidates) {
                double v[3];
                const double dist = segment_distance(c.p, c.seg.p1, c.seg.p2, v);
                if (dist < floor) continue;
                ProximityRecord& r = records[c.vertex];
                // A negative distance marks a record without a collision yet; otherwise the
                // smallest distance wins.
                if (r.distance < 0.0 || r.distance > dist) {
                    r = ProximityRecord{dist, v[0], v[1], v[2]};
                    if (trace || debug_vertex(c.vertex)) {
                        std::printf("xxx collision %g %d %d %d\n", dist, c.vertex, t, j);
                    }
                }
            }
        }
    }
    return count;
}

// 2.2 One entry per special side per triangle, measuring the side's first vertex.
void seed(Fronts& f) {
    WorkMesh* mesh = f.mesh_;
    for (int k = 1; k <= mesh->triangle_count; ++k) {
        if (!live(mesh, k)) continue;
        const WorkTriangle& T = mesh->triangles[k];
        for (int i = 0; i < 3; ++i) {
            // The same test on tags and flags stops fronts in propagate, so every seeded side is
            // also a barrier.
            if (T.edge_tag[i] == 0 && T.edge_flags[i] == 0) continue;
            FrontSegment s{};
            s.e1 = T.v[next3(i)];
            s.e2 = T.v[prev3(i)];
            point(mesh, s.e1, s.p1);
            point(mesh, s.e2, s.p2);
            s.chain = NONE;
            // The distance is 0 because e1 lies on the side. The triangle's other corners get
            // their own entries only when fronts are offered to it.
            f.push(s, next3(i), 0.0, k);
            ++f.changes[k];
        }
    }
}

// 2.3 Every seed joins a chain, grown at both ends.
void build_chains(Fronts& f) {
    WorkMesh* mesh = f.mesh_;
    for (int k = 1; k <= mesh->triangle_count; ++k) {
        if (!live(mesh, k)) continue;
        for (int e = f.heads[k]; e != NONE; e = f.entries[e].next) {
            // Growth of an earlier chain may already have taken this seed.
            if (f.entries[e].chain != NONE) continue;
            const int c = f.new_chain(f.entries[e]);
            // The link and its reference are set by hand for the first side; chain_extend does
            // both for the sides that follow.
            f.entries[e].chain = c;
            f.hold(c);
            grow_chain(f, c, k, true);
            grow_chain(f, c, k, false);
        }
    }
}

// 2.4 Passes over the triangles while fronts still change, up to the pass limit.
void propagate(Fronts& f) {
    WorkMesh* mesh = f.mesh_;
    // Gives 25 passes for meshes below 2500 vertices and one per hundred vertices above, so 10000
    // vertices allow 100. The loop may therefore end while fronts are still changing.
    const int limit = mesh->vertex_count < 2500 ? 25 : mesh->vertex_count / 100;
    bool changed = true;
    for (int pass = 0; pass < limit && changed; ++pass) {
        changed = false;
        for (int k = 1; k <= mesh->triangle_count; ++k) {
            if (!live(mesh, k) || f.heads[k] == NONE || f.changes[k] <= 0) continue;
            const WorkTriangle& T = mesh->triangles[k];
            for (int i = 0; i < 3; ++i) {
                const int t = T.adj[i];
                // Fronts do not cross a special side, so gaps are found only between lines
                // bounding the same patch.
                if (t == 0 || T.edge_tag[i] != 0 || T.edge_flags[i] != 0) continue;
                if (engine_options.debug_element == k || engine_options.debug_element == t) {
                    const FrontSegment& h = f.entries[f.heads[k]];
                    std::printf("xxx k adj = %d %d  %d  %d--%d %d--%d\n", k, t, i, h.e1, h.e2,
                                f.chains[h.chain].a, f.chains[h.chain].b);
                }
                for (int e = f.heads[k]; e != NONE; e = f.entries[e].next) {
                    const FrontSegment copy = f.entries[e];  // the pools may move
                    if (front_advance(f, t, copy) > 0) {
                        // A neighbour with a higher number is handled later in this same pass; one
                        // with a lower number waits for the next.
                        ++f.changes[t];
                        changed = true;
                    }
                }
            }
            // Cleared only after all three sides have been served. A later change to this triangle
            // raises the count again and brings it back.
            f.changes[k] = 0;
        }
    }
}

// Raises error 2 for an allocation that failed.
int out_of_memory() {
    message_args.is_error = 1;
    message_args.number = 2;
    prierr(KIND_ERROR, 2, -1);
    return -1;
}

}  // namespace

int proximity_divisor(WorkMesh* mesh) {
    const EngineOptions& o = engine_options;
    const int n = o.near2d_layers >= 2 ? o.near2d_layers : 1;
    double x = o.near2d_gradation;
    // An unusably small gradation falls back to the general one, and if that is below 1 too, to
    // the constant.
    if (x < std::min(1.0, o.gradation)) x = o.gradation;
    if (x < 1.0) x = 1.2071067811865475;
    double q = 1.0;
    // Near x = 1, up to about 1.045, q stays 1, which also avoids dividing by x - 1 = 0.
    if ((x - 1.0) - std::log(x) >= 0.001) {
        // n splits into m pairs and a remainder r. For n = 3 and x = 2, r = 1 and m = 1, so q = (1
        // + 2 ln 2) / 4, about 0.597, and the factor is about 0.199, a division by about 5.03. For
        // n = 1, q is 1.
        const int r = n % 2, m = (n - r) / 2;
        q = (r + m * 2.0 * std::log(x) / (x - 1.0)) /
            (2.0 * (std::pow(x, m) - 1.0) / (x - 1.0) + r * std::pow(x, m));
    }
    mesh->proximity_factor = q / n;
    // Without any requested layer the factor is x, at least 1, so the gap distance is enlarged
    // instead of divided.
    if (o.near2d_layers < 1) mesh->proximity_factor *= x;
    if (o.verbosity < -5) {
        std::printf("Near2D: gradation %g + number of divisions %d ==> divide by %g\n", x, n,
                    1.0 / mesh->proximity_factor);
    }
    return 0;
}

int proximite(WorkMesh* mesh) {
    routine_stack_push("proximite");
    // 1. Fresh records, list heads and change counters.
    if (mesh->proximity != nullptr) M_free(mesh->proximity);
    // Triangles and vertices are numbered from 1, hence the extra element in each array.
    const auto nt = static_cast<std::uint64_t>(mesh->triangle_count) + 1;
    mesh->proximity = static_cast<ProximityRecord*>(
        M_malloc((static_cast<std::uint64_t>(mesh->vertex_count) + 1) * sizeof(ProximityRecord),
                 "near2d/mindist"));
    int* heads = static_cast<int*>(M_calloc(nt, sizeof(int), "outbbf/minto"));
    int* changes = static_cast<int*>(M_calloc(nt, sizeof(int), "outbbf/eltchange"));
    int result = 0;
    if (mesh->proximity == nullptr || heads == nullptr || changes == nullptr) {
        M_free(mesh->proximity);
        mesh->proximity = nullptr;
        result = out_of_memory();
    } else {
        // A distance of -1 means no gap found; front_advance and apply_surface_proximity both rely
        // on the sign.
        for (int v = 0; v <= mesh->vertex_count; ++v) {
            mesh->proximity[v] = ProximityRecord{-1.0, 0.0, 0.0, 0.0};
        }
        try {
            Fronts fronts(mesh, heads, changes);
            seed(fronts);
            build_chains(fronts);
            propagate(fronts);
        } catch (const std::bad_alloc&) {
            // Partly filled records are discarded, so after a failure the mesh carries no
            // proximity array. heads and changes are released below on every path.
            M_free(mesh->proximity);
            mesh->proximity = nullptr;
            result = out_of_memory();
        }
    }
    // 5.
    M_free(heads);
    M_free(changes);
    routine_stack_pop();
    return result;
}

int apply_surface_proximity(WorkMesh* mesh) {
    // Must come first, as it sets the proximity_factor used below.
    proximity_divisor(mesh);
    if (proximite(mesh) != 0) return 0;
    const double factor = mesh->proximity_factor;
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        if (mesh->vertices[v].flags & VERTEX_DELETED) continue;
        ProximityRecord& r = mesh->proximity[v];
        // Scales the record in place, so the mesh keeps the scaled distance and a second pass over
        // the same records would scale it again.
        if (r.distance > 0.0) r.distance *= factor;
        double& size = mesh->vertices[v].size;
        // A gap can only lower a size or supply an unset, negative one. With distance 10 and
        // factor 0.2 the limit is 2: size 3 becomes 2, size 1 stays and size -1 becomes 2.
        if (r.distance > 0.0 && (size < 0.0 || size > r.distance)) size = r.distance;
        // Vertices with neither a size nor a gap get the bounding box diagonal, so no negative
        // size is left on them.
        if (size < 0.0) size = mesh_stats.bbox_diagonal;
    }
    return 1;
}

}  // namespace polish
