// The edge hash and the vertex ball walk.
#include <algorithm>

#include "engine/EdgeHash.h"
#include "messages/Messages.h"

namespace polish {

int ball_stops_at_ridges = 1;
int ball_stops_at_lines = 0;

namespace {

// Writes the implicit links of the untouched free records up to r, which becomes a head.
void materialise_links(std::int64_t r) {
    EdgeHash& h = edge_hash;
    for (std::int64_t s = h.overflow_high; s <= r; ++s) {
        h.records[s].next = s < h.hash_capacity ? static_cast<std::int32_t>(s + 1) : 0;
    }
    h.overflow_high = static_cast<std::int32_t>(r + 1);
}

// The bucket of (a, b), or -1 when it lies outside the table. The bucket then counts as
// touched: a head past the buckets (vertex numbers above those the table was reset for) is a
// free record, whose link must be real before it is read or written.
std::int64_t bucket_of(int a, int b) {
    const std::int64_t sum = std::int64_t{a} + b;
    EdgeHash& h = edge_hash;
    if (h.records == nullptr || sum < 0 || sum >= h.hash_capacity) return -1;
    if (sum < h.bucket_count) {
        if (sum >= h.bucket_high) h.bucket_high = static_cast<std::int32_t>(sum + 1);
    } else if (sum >= h.overflow_high) {
        materialise_links(sum);
    }
    return sum;
}

void set_pending_unhashed() {
    message_args.is_error = 1;
    message_args.number = 1015;
}

// The record of key in the chain from bucket, or the chain's last record (*found false).
std::int32_t walk_chain(std::int64_t bucket, int key, bool* found) {
    EdgeHashRecord* r = edge_hash.records;
    auto at = static_cast<std::int32_t>(bucket);
    while (r[at].key != key && r[at].next != 0) at = r[at].next;
    *found = r[at].key == key;
    return at;
}

// Takes a free record for key after record last; grows the table when the free chain runs
// out. The new record's number, or 0 when none could be had.
std::int32_t append_record(std::int32_t last, int key) {
    // A free chain left empty by a failed growth is refilled first.
    if (edge_hash.hash_free == 0 && zaldy2(0) == 0) return 0;
    EdgeHashRecord* r = edge_hash.records;
    const std::int32_t f = edge_hash.hash_free;
    if (f >= edge_hash.overflow_high) materialise_links(f);
    edge_hash.hash_free = r[f].next;
    r[last].next = f;
    r[f] = EdgeHashRecord{key, 0, 0, 0};
    if (edge_hash.hash_free == 0 && zaldy2(0) == 0) return 0;
    return f;
}

// Puts record s at the head of the free chain.
void release_record(std::int32_t s) {
    EdgeHashRecord& r = edge_hash.records[s];
    r = EdgeHashRecord{0, edge_hash.hash_free, 0, 0};
    edge_hash.hash_free = s;
}

// Where the walk goes next from a triangle, and whether an edge's flags stop it.
bool stops(std::uint8_t flags) {
    return (ball_stops_at_ridges && (flags & FLAG_RIDGE)) ||
           (ball_stops_at_lines && (flags & FLAG_REFERENCE));
}

// The ball closes across an edge that would not stop a walk with both switches as set,
// ridges always counting.
int closes(std::uint8_t flags) {
    return !(flags & FLAG_RIDGE) && !(ball_stops_at_lines && (flags & FLAG_REFERENCE));
}

// Walks one way round the vertex from triangle t, crossing side `side` first. forward:
// in a neighbour reached across its side e the vertex is at e + 1 and the next side e + 2;
// backward: at e + 2 and e + 1. Returns 1 when the ball closed, -1 past BALL_MAX, else 0.
int walk(const WorkMesh* mesh, int t, int side, bool forward, VertexBall* ball) {
    const WorkTriangle* tri = mesh->triangles;
    int current = t;
    for (;;) {
        const WorkTriangle& T = tri[current];
        const int next = T.adj[side];
        const std::uint8_t flags = T.edge_flags[side];
        if (next == t) {
            ball->closed = closes(flags);
            return 1;
        }
        if (next == 0 || stops(flags)) return 0;
        if (ball->count >= BALL_MAX) return -1;
        const int e = T.adj_edge[side];
        const int at = forward ? (e + 1) % 3 : (e + 2) % 3;
        ++ball->count;
        ball->triangle[ball->count] = next;
        ball->vertex_index[ball->count] = static_cast<std::uint8_t>(at);
        side = forward ? (e + 2) % 3 : (e + 1) % 3;
        current = next;
    }
}

// Records element t on its side i = (a, b). 0 when the edge was new to it (or held no element
// yet), -1 for a key out of range or a failed growth, 1 when another element t1 (side i1) is
// already recorded there and the caller pairs them.
int record_element(int a, int b, int t, int i, int* t1, int* i1) {
    const std::int64_t bucket = bucket_of(a, b);
    if (bucket < 0) {
        set_pending_unhashed();
        return -1;
    }
    const int key = std::min(a, b);
    EdgeHashRecord* r = edge_hash.records;
    std::int32_t at = static_cast<std::int32_t>(bucket);
    if (r[at].key == 0) {
        r[at] = EdgeHashRecord{key, r[at].next, t, i};
        return 0;
    }
    bool found = false;
    at = walk_chain(bucket, key, &found);
    if (!found) {
        const std::int32_t f = append_record(at, key);
        if (f == 0) return -1;
        edge_hash.records[f].triangle = t;
        edge_hash.records[f].local_edge = i;
        return 0;
    }
    EdgeHashRecord& entry = r[at];
    if (entry.triangle == 0) {
        // An edge entered without an element: this one is its first.
        entry.triangle = t;
        entry.local_edge = i;
        return 0;
    }
    *t1 = entry.triangle;
    *i1 = entry.local_edge;
    return 1;
}

}  // namespace

int edge_hash_reset(int n) {
    if (edge_hash.records == nullptr && zaldy2(n) == 0) return 0;
    EdgeHash& h = edge_hash;
    if (n < 0 || 2 * std::int64_t{n} >= h.hash_capacity) return 0;
    std::fill(h.records, h.records + h.bucket_high, EdgeHashRecord{});
    std::fill(h.records + std::min(h.bucket_count, h.overflow_high), h.records + h.overflow_high,
              EdgeHashRecord{});
    h.bucket_count = 2 * n;
    h.hash_free = h.bucket_count;
    h.bucket_high = 0;
    h.overflow_high = h.bucket_count;
    return 1;
}

void edge_hash_clear_elements() {
    EdgeHash& h = edge_hash;
    if (h.records == nullptr) return;
    // Untouched records hold no element already.
    const auto clear = [&h](std::int32_t from, std::int32_t to) {
        for (std::int32_t r = from; r < to; ++r) {
            h.records[r].triangle = 0;
            h.records[r].local_edge = 0;
        }
    };
    clear(0, h.bucket_high);
    clear(h.bucket_count, std::min(h.overflow_high, h.hash_capacity));
}

int edge_hash_insert(int a, int b) {
    const std::int64_t bucket = bucket_of(a, b);
    if (bucket < 0) return 0;
    const int key = std::min(a, b);
    EdgeHashRecord& head = edge_hash.records[bucket];
    if (head.key == 0) {
        head.key = key;
        return 1;
    }
    bool found = false;
    const std::int32_t last = walk_chain(bucket, key, &found);
    if (found) return 1;
    return append_record(last, key) != 0 ? 1 : 0;
}

int edge_hash_find(int a, int b) {
    const std::int64_t bucket = bucket_of(a, b);
    if (bucket < 0) {
        set_pending_unhashed();
        return 0;
    }
    if (edge_hash.records[bucket].key == 0) return 0;
    bool found = false;
    walk_chain(bucket, std::min(a, b), &found);
    return found ? 1 : 0;
}

EdgeHashRecord* edge_hash_record(int a, int b) {
    const std::int64_t bucket = bucket_of(a, b);
    if (bucket < 0) {
        set_pending_unhashed();
        return nullptr;
    }
    if (edge_hash.records[bucket].key == 0) return nullptr;
    bool found = false;
    const std::int32_t at = walk_chain(bucket, std::min(a, b), &found);
    return found ? &edge_hash.records[at] : nullptr;
}

int edge_hash_remove(int a, int b) {
    const std::int64_t bucket = bucket_of(a, b);
    if (bucket < 0) {
        set_pending_unhashed();
        return 0;
    }
    const int key = std::min(a, b);
    EdgeHashRecord* r = edge_hash.records;
    EdgeHashRecord& head = r[bucket];
    if (head.key == 0) return 0;
    if (head.key == key) {
        if (head.next == 0) {
            head = EdgeHashRecord{};
        } else {
            // The successor moves into the bucket whole, its triangle and mid-vertex too,
            // so that the edge it holds keeps what was recorded for it.
            const std::int32_t s = head.next;
            head = r[s];
            release_record(s);
        }
        return 1;
    }
    for (std::int32_t p = static_cast<std::int32_t>(bucket); r[p].next != 0; p = r[p].next) {
        const std::int32_t s = r[p].next;
        if (r[s].key == key) {
            r[p].next = r[s].next;
            release_record(s);
            return 1;
        }
    }
    return 0;
}

int edge_hash_insert_adjacent(WorkMesh* mesh, int a, int b, int t, int i) {
    int t1 = 0, i1 = 0;
    const int found = record_element(a, b, t, i, &t1, &i1);
    if (found <= 0) return found == 0 ? 1 : 0;
    WorkTriangle* tri = mesh->triangles;
    const int o = tri[t].v[i];
    if (tri[t1].v[i1] == o) return 0;
    if (tri[t1].adj[i1] == 0) {
        tri[t].adj[i] = t1;
        tri[t].adj_edge[i] = static_cast<std::uint8_t>(i1);
        tri[t1].adj[i1] = t;
        tri[t1].adj_edge[i1] = static_cast<std::uint8_t>(i);
        return 1;
    }
    const int u = tri[t1].adj[i1], j = tri[t1].adj_edge[i1];
    if (tri[u].v[j] == o) return 0;
    tri[u].edge_flags[j] |= FLAG_NON_MANIFOLD;
    tri[t1].edge_flags[i1] |= FLAG_NON_MANIFOLD;
    tri[t].edge_flags[i] |= FLAG_NON_MANIFOLD;
    tri[t1].adj[i1] = t;
    tri[t1].adj_edge[i1] = static_cast<std::uint8_t>(i);
    tri[t].adj[i] = u;
    tri[t].adj_edge[i] = static_cast<std::uint8_t>(j);
    return 1;
}

int edge_hash_insert_adjacent_quad(WorkMesh* mesh, int a, int b, int q, int i) {
    int q1 = 0, i1 = 0;
    const int found = record_element(a, b, q, i, &q1, &i1);
    if (found <= 0) return found == 0 ? 1 : 0;
    WorkQuad* quad = mesh->quads;
    if (quad[q1].adj[i1] == 0) {
        quad[q].adj[i] = q1;
        quad[q].adj_edge[i] = static_cast<std::uint8_t>(i1);
        quad[q1].adj[i1] = q;
        quad[q1].adj_edge[i1] = static_cast<std::uint8_t>(i);
        return 1;
    }
    // A third quadrangle on the edge: it joins the cycle of the non-manifold edge.
    const int u = quad[q1].adj[i1], j = quad[q1].adj_edge[i1];
    quad[u].edge_flags[j] |= FLAG_NON_MANIFOLD;
    quad[q1].edge_flags[i1] |= FLAG_NON_MANIFOLD;
    quad[q].edge_flags[i] |= FLAG_NON_MANIFOLD;
    quad[q1].adj[i1] = q;
    quad[q1].adj_edge[i1] = static_cast<std::uint8_t>(i);
    quad[q].adj[i] = u;
    quad[q].adj_edge[i] = static_cast<std::uint8_t>(j);
    return 1;
}

int collect_vertex_ball(const WorkMesh* mesh, int t, int k, VertexBall* ball) {
    ball->count = 1;
    ball->closed = 0;
    ball->triangle[1] = t;
    ball->vertex_index[1] = static_cast<std::uint8_t>(k);
    const int forward = walk(mesh, t, (k + 1) % 3, true, ball);
    if (forward != 0) return forward < 0 ? -1 : ball->count;
    const int backward = walk(mesh, t, (k + 2) % 3, false, ball);
    return backward < 0 ? -1 : ball->count;
}

}  // namespace polish
