// Sizing and growth of the working mesh's arrays and of the edge hash.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Largest capacity: slot numbers are 32-bit and an array holds capacity + 1 slots.
constexpr double MAX_CAPACITY = std::numeric_limits<std::int32_t>::max() - 1;

// Truncation toward zero, or -1 when x is not a usable capacity.
std::int64_t to_capacity(double x) {
    if (!(x >= 0.0) || x > MAX_CAPACITY) return -1;
    return static_cast<std::int64_t>(x);
}

// Leaves the pending "NOT ENOUGH MEMORY" for the caller to raise.
void set_pending_no_memory() {
    message_args.is_error = 1;
    message_args.number = 2;
}

void init_triangles(WorkTriangle* t, std::int64_t from, std::int64_t to) {
    for (std::int64_t s = from; s <= to; ++s) t[s] = WorkTriangle{};
}

// Gives vertex slots vertex_ready + 1 .. last (and their metric slots, when there are
// metrics) their start records. A run takes a part of the capacity a memory budget asks for,
// so slots are readied as they are reached rather than all at once: the rest of the arrays
// stays fresh pages that cost nothing.
void ready_vertex_slots(WorkMesh* mesh, std::int32_t last) {
    for (std::int32_t s = mesh->vertex_ready + 1; s <= last; ++s) {
        mesh->vertices[s] = WorkVertex{};
        mesh->vertices[s].size = -1.0;
        if (mesh->metrics != nullptr) mesh->metrics[s] = mesh->metric_default;
    }
    mesh->vertex_ready = std::max(mesh->vertex_ready, last);
}

void init_normals(WorkNormal* n, std::int64_t from, std::int64_t to, double cone) {
    for (std::int64_t s = from; s <= to; ++s) {
        n[s] = WorkNormal{};
        n[s].cone = cone;
    }
}

void init_tangents(WorkTangent* t, std::int64_t from, std::int64_t to, double x) {
    for (std::int64_t s = from; s <= to; ++s) {
        t[s] = WorkTangent{};
        t[s].t[0] = x;
    }
}

// Re-sizes array to capacity + 1 records of T; false (array untouched) when it cannot. A new
// array comes zeroed from calloc, whose large blocks are fresh pages that cost nothing until a
// slot on them is first written: the capacity a memory budget asks for is mostly never used.
template <class T>
bool resize_array(T*& array, std::int32_t capacity, const char* label) {
    const std::uint64_t slots = static_cast<std::uint64_t>(capacity) + 1;
    void* block = array == nullptr ? M_calloc(slots, sizeof(T), label)
                                   : M_realloc(array, slots * sizeof(T), label);
    if (block == nullptr) return false;
    array = static_cast<T*>(block);
    return true;
}

// The first slot to initialise: past the old capacity when the array exists. A new array whose
// default record is all zero bytes is ready as calloc gives it, and is not written over.
std::int64_t first_new_slot(const void* array, std::int32_t capacity, bool zero_default) {
    if (array != nullptr) return static_cast<std::int64_t>(capacity) + 1;
    return zero_default ? std::numeric_limits<std::int64_t>::max() : 0;
}

// The sending side of information messages 5 and 6 at debug verbosity.
void report_capacities(int bytes_per_vertex, const Capacities& c) {
    if (engine_options.verbosity >= -4) return;
    if (bytes_per_vertex > 0) {
        message_args.ints[0] = bytes_per_vertex;
        primsg(5, 0);
    }
    message_args.ints[0] = c.vertices;
    message_args.ints[1] = c.triangles;
    primsg(6, 0);
}

// Bytes one vertex costs in all arrays together, for k (1 or 3) and f (1.0 or 1.4).
int bytes_per_vertex(int k, double f) {
    return static_cast<int>(k * 1.5 * 40.0 * f + (56 * k + 288) + k * 0.2 * 32.0 + 59.2);
}

}  // namespace

bool plan_capacities(std::int64_t T, std::int64_t P, std::int64_t W, int budget_mb, int level,
                     int subdivision_level, bool split_edges, bool quad_output, Capacities& out) {
    const int k = split_edges ? 3 : 1;
    const double f = quad_output ? 1.4 : 1.0;
    std::int64_t ne, np, nn, nt;
    if (budget_mb >= 1) {
        const int B = bytes_per_vertex(k, f);
        const std::int64_t by_budget = to_capacity(budget_mb / static_cast<double>(B) * 1048576.0);
        if (by_budget < 0) return false;
        np = k * std::max(by_budget, P);
        ne = to_capacity(std::max(2.0 / k * static_cast<double>(np), static_cast<double>(T)));
        nn = to_capacity(1.5 / k * static_cast<double>(np) * f);
        nt = to_capacity(0.2 / k * static_cast<double>(np));
    } else if (!quad_output && (level < 1 || level == 9)) {
        ne = std::max<std::int64_t>(T, 100000);
        np = k * std::max<std::int64_t>(P, 50000);
        nn = std::max<std::int64_t>(W, 75000);
        nt = std::max<std::int64_t>(to_capacity(0.2 * static_cast<double>(P)), 10000);
    } else if (level == 4) {
        // Products in 64 bits, the level bounded first so that none of them can overflow
        // with 32-bit counts. The vertex room is multiplied by k like at every other level,
        // so that quadratic elements fit.
        const std::int64_t L = std::max(subdivision_level, 1);
        if (L > MAX_SUBDIVISION_LEVEL || std::max({T, P, W}) > INT32_MAX) return false;
        ne = std::max<std::int64_t>(L * L * T, 100000) + 10;
        const std::int64_t room = std::max<std::int64_t>((L + 1) * L * P, 50000);
        np = room > static_cast<std::int64_t>(MAX_CAPACITY) ? -1 : k * room + 10;
        nn = std::max<std::int64_t>(((L - 1) + (L + 1) * (L + 2) / 2) * W, 75000) + 10;
        nt = 10010;
    } else {
        ne = std::max<std::int64_t>(to_capacity(1.5 * static_cast<double>(T)), 100000);
        np = k * std::max<std::int64_t>(to_capacity(1.5 * static_cast<double>(P)), 50000);
        nn = to_capacity(static_cast<double>(std::max<std::int64_t>(
                             to_capacity(1.5 * static_cast<double>(W)), 75000)) *
                         f);
        nt = std::max<std::int64_t>(to_capacity(0.2 * static_cast<double>(P)), 10000);
    }
    for (std::int64_t c : {ne, np, nn, nt}) {
        if (c < 0 || c > static_cast<std::int64_t>(MAX_CAPACITY)) return false;
    }
    out = {static_cast<std::int32_t>(ne), static_cast<std::int32_t>(np),
           static_cast<std::int32_t>(nn), static_cast<std::int32_t>(nt)};
    return true;
}

int zaldy1(int triangles, int vertices, int normals, int budget_mb, WorkMesh* mesh, int level) {
    routine_stack_push("zaldy1");
    const EngineOptions& o = engine_options;
    const bool quads = (mesh->option_bits & OPT_QUAD_OUTPUT) != 0;
    Capacities c{};
    if (!plan_capacities(triangles, vertices, normals, budget_mb, level, o.subdiv_level,
                         o.split_edges != 0, quads, c)) {
        set_pending_no_memory();
        return 0;
    }
    report_capacities(
        budget_mb >= 1 ? bytes_per_vertex(o.split_edges ? 3 : 1, quads ? 1.4 : 1.0) : 0, c);

    // 1. Triangles, shrinking all four capacities while a smaller table still holds the input.
    const std::int64_t tri_from = first_new_slot(mesh->triangles, mesh->triangle_capacity, true);
    while (!resize_array(mesh->triangles, c.triangles, "zaldy1")) {
        Capacities smaller{static_cast<std::int32_t>(c.triangles * 0.8),
                           static_cast<std::int32_t>(c.vertices * 0.8),
                           static_cast<std::int32_t>(c.normals * 0.8),
                           static_cast<std::int32_t>(c.tangents * 0.8)};
        if (level == 4 || smaller.triangles <= triangles) {
            set_pending_no_memory();
            return 0;
        }
        c = smaller;
    }
    init_triangles(mesh->triangles, tri_from, c.triangles);
    mesh->triangle_capacity = c.triangles;

    // 2. Vertices, normals and tangents: one attempt each. Only the vertices wanted are
    // readied; a first array starts with none, including slot 0.
    if (mesh->vertices == nullptr) mesh->vertex_ready = -1;
    // Metrics made before (from an input size map) follow the vertex room; never shorter than
    // the vertex array, whatever fails.
    if (mesh->metrics != nullptr &&
        !resize_array(mesh->metrics, std::max(c.vertices, mesh->vertex_capacity), "zaldy1")) {
        set_pending_no_memory();
        return 0;
    }
    if (!resize_array(mesh->vertices, c.vertices, "zaldy1")) {
        set_pending_no_memory();
        return 0;
    }
    mesh->vertex_capacity = c.vertices;
    mesh->vertex_ready = std::min(mesh->vertex_ready, c.vertices);
    ready_vertex_slots(mesh, std::min(std::max(vertices, 0), c.vertices));

    const std::int64_t nor_from = first_new_slot(mesh->normals, mesh->normal_capacity, true);
    if (!resize_array(mesh->normals, c.normals, "zaldy1")) {
        set_pending_no_memory();
        return 0;
    }
    init_normals(mesh->normals, nor_from, c.normals, 0.0);  // all zero bytes: see nor_from
    mesh->normal_capacity = c.normals;

    const std::int64_t tan_from = first_new_slot(mesh->tangents, mesh->tangent_capacity, false);
    if (!resize_array(mesh->tangents, c.tangents, "zaldy1")) {
        set_pending_no_memory();
        return 0;
    }
    init_tangents(mesh->tangents, tan_from, c.tangents, 1.0);
    mesh->tangent_capacity = c.tangents;
    routine_stack_pop();
    return 1;
}

int take_vertex_slot(WorkMesh* mesh) {
    const std::int32_t m = ++mesh->vertex_count;
    if (m > mesh->vertex_ready) ready_vertex_slots(mesh, m);
    return m;
}

int zaldy2(int n) {
    routine_stack_push("zaldy2");
    EdgeHash& h = edge_hash;
    if (h.records == nullptr) {
        const std::int64_t C = to_capacity(std::max(3.71 * n, 185500.0));
        void* block = C < 0 || n < 0 ? nullptr
                                     : M_calloc(static_cast<std::uint64_t>(C) + 2,
                                                sizeof(EdgeHashRecord), "zaldy2");
        if (block == nullptr) {
            prierr(KIND_ERROR, 25, -1);
            return 0;
        }
        // Zeroed, its free list implicit: see EdgeHash.
        h.records = static_cast<EdgeHashRecord*>(block);
        h.bucket_count = 2 * n;
        h.hash_capacity = static_cast<std::int32_t>(C);
        h.hash_free = h.bucket_count;
        h.bucket_high = 0;
        h.overflow_high = h.bucket_count;
    } else {
        const std::int64_t C = h.hash_capacity;
        const std::int64_t grown = (C / 2) * 3;
        void* block =
            grown > static_cast<std::int64_t>(MAX_CAPACITY)
                ? nullptr
                : M_realloc(h.records,
                            (static_cast<std::uint64_t>(grown) + 2) * sizeof(EdgeHashRecord),
                            "zaldy2");
        if (block == nullptr) {
            prierr(KIND_ERROR, 24, -1);
            return 0;
        }
        // The new records are free and zero, their links implicit: see EdgeHash.
        h.records = static_cast<EdgeHashRecord*>(block);
        for (std::int64_t r = C + 1; r <= grown + 1; ++r) h.records[r] = EdgeHashRecord{};
        h.hash_free = static_cast<std::int32_t>(C + 1);
        h.hash_capacity = static_cast<std::int32_t>(grown);
    }
    routine_stack_pop();
    return 1;
}

int zaldy3(WorkMesh* mesh, int kind) {
    routine_stack_push("zaldy3");
    if (kind == 1 || kind == 2) {
        std::int32_t& capacity = kind == 1 ? mesh->normal_capacity : mesh->tangent_capacity;
        // At least one more slot, so that a tiny array grows too.
        const std::int64_t grown =
            std::max<std::int64_t>(to_capacity(1.3 * capacity), std::int64_t{capacity} + 1);
        bool ok = grown <= static_cast<std::int64_t>(MAX_CAPACITY);
        const auto new_capacity = static_cast<std::int32_t>(ok ? grown : capacity);
        if (kind == 1) {
            ok = ok && resize_array(mesh->normals, new_capacity, "zaldy3");
            if (ok) init_normals(mesh->normals, std::int64_t{capacity} + 1, new_capacity, 1.0);
        } else {
            ok = ok && resize_array(mesh->tangents, new_capacity, "zaldy3");
            if (ok) init_tangents(mesh->tangents, std::int64_t{capacity} + 1, new_capacity, 0.0);
        }
        if (!ok) {
            prierr(KIND_ERROR, kind == 1 ? 26 : 27, -1);
            return 0;
        }
        capacity = new_capacity;
        if (kind == 1 && engine_options.verbosity < -4) {
            message_args.ints[0] = new_capacity;
            primsg(1040, 0);
        }
    } else if (kind == 3) {
        // A second creation starts afresh rather than losing the first block.
        if (mesh->metrics != nullptr) {
            M_free(mesh->metrics);
            mesh->metrics = nullptr;
        }
        void* block = M_calloc(static_cast<std::uint64_t>(mesh->vertex_capacity) + 1,
                               sizeof(WorkMetric), "zaldy3");
        if (block == nullptr) {
            set_pending_no_memory();
            prierr(KIND_ERROR, 2, -1);
            return 0;
        }
        mesh->metrics = static_cast<WorkMetric*>(block);
        const double h = engine_options.max_size;
        const double m = 1.0 / (h * h);
        mesh->metric_default = WorkMetric{-1.0, -1.0, {m, 0.0, 0.0, m, 0.0, m}};
        for (std::int32_t s = 0; s <= mesh->vertex_ready; ++s) {
            mesh->metrics[s] = mesh->metric_default;
        }
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
