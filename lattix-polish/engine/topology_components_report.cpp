// The report of the largest connected components of the result.
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/Topology.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int REPORTED_COMPONENTS = 10;

struct Component {
    int size;
    int number;
    int seed;  // running number of its first triangle
};

// Triangles reached from seed through adjacency, never across a non-manifold edge, each
// counted once: the visited ones carry stamp.
int flood(WorkMesh* mesh, int seed, std::uint8_t stamp, std::vector<int>& stack) {
    WorkTriangle* tri = mesh->triangles;
    if (tri[seed].mark == stamp) return 0;
    tri[seed].mark = stamp;
    stack.assign(1, seed);
    int count = 0;
    while (!stack.empty()) {
        const int t = stack.back();
        stack.pop_back();
        ++count;
        for (int i = 0; i < 3; ++i) {
            const int nb = tri[t].adj[i];
            if (nb == 0 || (tri[t].edge_flags[i] & FLAG_NON_MANIFOLD)) continue;
            if (tri[nb].v[0] <= 0 || tri[nb].mark == stamp) continue;
            tri[nb].mark = stamp;
            stack.push_back(nb);
        }
    }
    return count;
}

// Enters c into the table of the largest components, sorted by decreasing size; on equal
// sizes the earlier component stays ahead.
void keep_if_large(std::vector<Component>& largest, const Component& c) {
    if (static_cast<int>(largest.size()) == REPORTED_COMPONENTS) {
        if (c.size <= largest.back().size) return;
        largest.pop_back();
    }
    const auto at =
        std::upper_bound(largest.begin(), largest.end(), c,
                         [](const Component& a, const Component& b) { return a.size > b.size; });
    largest.insert(at, c);
}

}  // namespace

int rchsub(WorkMesh* mesh, int isotropic) {
    routine_stack_push("rchsub");
    message_args.ints[0] = mesh_stats.component_count;
    primsg(5001, isotropic);

    // 1. Running numbers, the current stamp on every live triangle, and the first triangle
    // of each component number.
    WorkTriangle* tri = mesh->triangles;
    const auto old_stamp = static_cast<std::uint8_t>(mesh->stamp & 0xFF);
    // The 16-bit component field tells apart this many components; further ones share the
    // last number (setvoi saturates it).
    const int count = std::clamp(mesh_stats.component_count, 0,
                                 static_cast<int>(std::numeric_limits<std::int16_t>::max()));
    std::vector<int> first(static_cast<std::size_t>(count) + 1, 0);
    int running = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = tri[t];
        if (T.v[0] <= 0) continue;
        T.list_entry = ++running;
        T.mark = old_stamp;
        const int c = T.component;
        if (c >= 1 && c <= count && first[c] == 0) first[c] = t;
    }
    ++mesh->stamp;
    const auto stamp = static_cast<std::uint8_t>(mesh->stamp & 0xFF);

    // 2. and 3. Each component's size, the largest kept.
    std::vector<Component> largest;
    std::vector<int> stack;
    for (int c = 1; c <= count; ++c) {
        if (first[c] == 0) {
            message_args.ints[0] = c;
            prierr(KIND_WARNING, 1020, -1);
            continue;
        }
        const int size = flood(mesh, first[c], stamp, stack);
        keep_if_large(largest, Component{size, c, tri[first[c]].list_entry});
    }
    for (const Component& c : largest) {
        message_args.ints[0] = c.size;
        message_args.ints[1] = c.number;
        message_args.ints[2] = c.seed;
        primsg(5002, isotropic);
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
