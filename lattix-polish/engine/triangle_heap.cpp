// The triangle heap keyed on deviation.
#include "engine/PointerTable.h"
#include "engine/TriangleHeap.h"
#include "messages/Messages.h"

namespace polish {

// Holds triangles in a binary min-heap keyed on deviation, with the smallest at entry 1 and the
// children of entry p at 2p and 2p+1. Each triangle stores its own position in list_entry, so one
// whose deviation has changed can be found and moved without a search. After such a change the
// order is broken until heap_replace runs for that triangle. hipini must fill the heap before the
// other calls are of use.
TriangleHeap triangle_heap{};

namespace {

// Pops the routine stack entry that hipini pushed, so hipini must return straight after it.
int fail_memory() {
    prierr(KIND_ERROR, 28, -1);
    routine_stack_pop();
    return 0;
}

void place(WorkTriangle* triangles, int p, std::int32_t t) {
    triangle_heap.entries[p] = t;
    triangles[t].list_entry = p;
}

}  // namespace

int hipini(WorkMesh* mesh) {
    routine_stack_push("hipini");
    TriangleHeap& h = triangle_heap;
    if (h.entries == nullptr) {
        // Entry 0 stays unused, hence one slot more than the capacity.
        const std::uint64_t slots = static_cast<std::uint64_t>(mesh->triangle_capacity) + 1;
        h.entries = static_cast<std::int32_t*>(M_calloc(slots, sizeof(std::int32_t), "hipini"));
        if (h.entries == nullptr) return fail_memory();
        h.capacity = mesh->triangle_capacity;
    }
    h.size = 0;
    WorkTriangle* tri = mesh->triangles;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        if (tri[t].v[0] <= 0) continue;
        if (++h.size > h.capacity) {
            h.size = h.capacity;
            return fail_memory();
        }
        place(tri, h.size, t);
        heap_sift_up(tri, h.size);
    }
    routine_stack_pop();
    return 1;
}

int heap_sift_up(WorkTriangle* triangles, int p) {
    std::int32_t* e = triangle_heap.entries;
    const std::int32_t x = e[p];
    const double key = triangles[x].deviation;
    while (p > 1 && triangles[e[p / 2]].deviation > key) {
        place(triangles, p, e[p / 2]);
        p /= 2;
    }
    place(triangles, p, x);
    return p;
}

int heap_sift_down(WorkTriangle* triangles, int p) {
    std::int32_t* e = triangle_heap.entries;
    const int size = triangle_heap.size;
    const std::int32_t x = e[p];
    const double key = triangles[x].deviation;
    while (p <= size / 2) {
        int c = 2 * p;
        // The test c < size guards the last parent: with size 4 and p = 2, child 4 has no sibling
        // at 5.
        if (c < size && triangles[e[c]].deviation > triangles[e[c + 1]].deviation) ++c;
        if (triangles[e[c]].deviation > key) break;
        place(triangles, p, e[c]);
        p = c;
    }
    place(triangles, p, x);
    return p;
}

void heap_replace(WorkTriangle* triangles, int t) {
    // A triangle already taken off the heap has no position to restore.
    const int at = triangles[t].list_entry;
    if (at < 1 || at > triangle_heap.size || triangle_heap.entries[at] != t) return;
    // At most one of the two sifts moves t: a raised key sinks, a lowered one climbs.
    const int p = heap_sift_down(triangles, triangles[t].list_entry);
    heap_sift_up(triangles, p);
}

int heap_take_root(WorkTriangle* triangles) {
    TriangleHeap& h = triangle_heap;
    if (h.size < 1) return 0;
    const std::int32_t root = h.entries[1];
    place(triangles, 1, h.entries[h.size]);
    if (--h.size >= 1) heap_sift_down(triangles, 1);
    // Must come after place, which sets list_entry to 1 again when the root was also the last
    // entry.
    triangles[root].list_entry = 0;
    return root;
}

void triangle_heap_release() {
    if (triangle_heap.entries != nullptr) M_free(triangle_heap.entries);
    triangle_heap = TriangleHeap{};
}

}  // namespace polish
