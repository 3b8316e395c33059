// The edge swap passes over all triangles and over the work list.
#include <vector>

#include "engine/EdgeSwap.h"
#include "engine/SwapPasses.h"
#include "engine/TriangleHeap.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr std::uint8_t LISTED = 1;
constexpr int FULL_PASSES = 15;
constexpr int QUALITY_PASSES = 5;
constexpr int LIST_ROUNDS = 15;

bool live(const WorkMesh* mesh, int t) { return mesh->triangles[t].v[0] > 0; }

// Which criterion decides, with its arguments.
struct Rule {
    enum Kind { Shape, Quality, Band } kind;
    double a = 0.0, b = 0.0;  // flipa2's band and cone cap
    int restrict = 0;         // the restrict rule of flipa0's passes
};

// A swap done: side i of t with the former neighbour t2, whose side was j.
struct Done {
    int i = 0, t2 = 0, j = 0;
};

// Whether side i of t may be offered at all.
bool offered(const WorkMesh* mesh, const Rule& rule, int t, int i) {
    const WorkTriangle& T = mesh->triangles[t];
    if (T.edge_flags[i] != 0) return false;
    if (rule.restrict == 0) return true;
    const int d = T.adj[i] != 0 ? mesh->triangles[T.adj[i]].v[T.adj_edge[i]] : 0;
    return T.v[i] <= 0 || d <= 0;
}

// Offers the sides of t in order and swaps the first one the rule accepts. The swaps done
// (0 or more), or -1 when the swap failed.
int swap_first_accepted(WorkMesh* mesh, const Rule& rule, int t, Done* done) {
    for (int i = 0; i < 3; ++i) {
        if (!offered(mesh, rule, t, i)) continue;
        double m1[3], m2[3], q1 = 0.0, q2 = 0.0, hd1 = 0.0, hd2 = 0.0;
        int yes = 0;
        switch (rule.kind) {
            case Rule::Shape:
                yes = flipa0(mesh, t, i, m1, m2, &q1, &q2);
                break;
            case Rule::Quality:
                yes = flipa1(mesh, t, i, m1, m2, &q1, &q2);
                break;
            case Rule::Band:
                yes = flipa2(mesh, t, i, m1, m2, &q1, &q2, &hd1, &hd2, rule.a, rule.b);
                break;
        }
        if (!yes) continue;
        const WorkTriangle& T = mesh->triangles[t];
        *done = Done{i, T.adj[i], T.adj_edge[i]};
        const int swapped = edge_swap(mesh, t, i, m1, m2, q1, q2, hd1, hd2);
        return swapped > 0 ? swapped : -1;
    }
    return 0;
}

// Pops the top entry (0 for an empty slot) and clears its mark.
int pop(WorkMesh* mesh) {
    const int t = mesh->triangles[mesh->work_list_size--].list_entry;
    if (t > 0) mesh->triangles[t].state = 0;
    return t;
}

// Empties the work list, clearing the marks of what it held.
void clear_list(WorkMesh* mesh) {
    while (mesh->work_list_size > 0) pop(mesh);
}

// Takes the entries of the list, top first, and leaves the list empty for the pushes of the
// round that visits them.
std::vector<int> take_round(WorkMesh* mesh) {
    std::vector<int> round;
    round.reserve(static_cast<std::size_t>(mesh->work_list_size));
    for (int k = mesh->work_list_size; k >= 1; --k) {
        round.push_back(mesh->triangles[k].list_entry);
    }
    mesh->work_list_size = 0;
    return round;
}

// What a list pass pushes after a swap.
enum class Follow { Outer, BothWhileBad, Both };

// One round of a list pass; the swaps done, or -1 when a swap failed.
int list_round(WorkMesh* mesh, const Rule& rule, Follow follow, double q) {
    WorkTriangle* tri = mesh->triangles;
    int swaps = 0;
    const std::vector<int> round = take_round(mesh);
    for (std::size_t k = 0; k < round.size(); ++k) {
        const int t = round[k];
        if (t <= 0) continue;
        tri[t].state = 0;
        if (!live(mesh, t)) continue;
        Done done;
        const int r = swap_first_accepted(mesh, rule, t, &done);
        if (r < 0) {
            // The pass ends here: what the round still held is no longer listed.
            for (std::size_t rest = k + 1; rest < round.size(); ++rest) {
                if (round[rest] > 0) tri[round[rest]].state = 0;
            }
            return -1;
        }
        if (r == 0) continue;
        swaps += r;
        switch (follow) {
            case Follow::Outer:
                if (tri[t].adj[done.i] != 0) swap_list_push(mesh, tri[t].adj[done.i]);
                if (tri[done.t2].adj[done.j] != 0) swap_list_push(mesh, tri[done.t2].adj[done.j]);
                break;
            case Follow::BothWhileBad:
                if (tri[t].quality <= q) swap_list_push(mesh, t);
                if (tri[done.t2].quality <= q) swap_list_push(mesh, done.t2);
                break;
            case Follow::Both:
                swap_list_push(mesh, t);
                swap_list_push(mesh, done.t2);
                break;
        }
    }
    return swaps;
}

// Rounds until one swaps nothing (at most `rounds`); the total, or 0 when a swap failed.
int list_pass(WorkMesh* mesh, const Rule& rule, Follow follow, double q, int rounds) {
    int total = 0;
    for (int round = 0; round < rounds && mesh->work_list_size > 0; ++round) {
        const int r = list_round(mesh, rule, follow, q);
        if (r < 0) return 0;
        total += r;
        if (r == 0) break;
    }
    return total;
}

// Full passes over the slots until one swaps nothing (at most `passes`). offer_now tells
// which triangles a pass offers. The total, or 0 when a swap failed.
template <class OfferNow>
int full_passes(WorkMesh* mesh, const Rule& rule, int passes, OfferNow offer_now) {
    int total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        int swaps = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (!live(mesh, t) || !offer_now(t)) continue;
            Done done;
            const int r = swap_first_accepted(mesh, rule, t, &done);
            if (r < 0) return 0;
            swaps += r;
        }
        total += swaps;
        if (swaps == 0) break;
    }
    return total;
}

// Runs pass under the routine name.
template <class Pass>
int named(const char* name, Pass pass) {
    routine_stack_push(name);
    const int swaps = pass();
    routine_stack_pop();
    return swaps;
}

}  // namespace

int swap_list_push(WorkMesh* mesh, int t) {
    WorkTriangle* tri = mesh->triangles;
    if (tri[t].state == LISTED || mesh->work_list_size >= mesh->triangle_capacity) return 0;
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) return 0;
    tri[++mesh->work_list_size].list_entry = t;
    tri[t].state = LISTED;
    return 1;
}

int optia1(WorkMesh* mesh, double q) {
    return named("optia1", [&] {
        ++mesh->stamp;
        clear_list(mesh);
        WorkTriangle* tri = mesh->triangles;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (!live(mesh, t) || tri[t].quality > q) continue;
            tri[t].state = 0;  // whatever the slot held, it is not on the list now
            swap_list_push(mesh, t);
        }
        const Rule rule{Rule::Quality};
        int swaps = 0;
        while (mesh->work_list_size > 0) {
            const int t = pop(mesh);
            if (t <= 0 || !live(mesh, t) || tri[t].quality > q) continue;
            Done done;
            const int r = swap_first_accepted(mesh, rule, t, &done);
            if (r < 0) return 0;
            if (r == 0) continue;
            swaps += r;
            if (tri[t].quality <= q) swap_list_push(mesh, t);
            if (tri[done.t2].quality <= q) swap_list_push(mesh, done.t2);
        }
        return swaps;
    });
}

int optia2(WorkMesh* mesh, double a, double b) {
    return named("optia2", [&] {
        // Triangles carry S until offered, S + 1 once offered; a swap puts its two triangles
        // back to S (edge_swap stamps them with the pass stamp).
        const auto pass_stamp = static_cast<std::uint8_t>(++mesh->stamp);
        const auto offered_stamp = static_cast<std::uint8_t>(pass_stamp + 1);
        WorkTriangle* tri = mesh->triangles;
        for (int t = 1; t <= mesh->triangle_count; ++t) tri[t].mark = pass_stamp;
        Rule rule{Rule::Band};
        rule.a = a;
        rule.b = b;
        return full_passes(mesh, rule, FULL_PASSES, [&](int t) {
            if (tri[t].mark == offered_stamp) return false;
            tri[t].mark = offered_stamp;
            return true;
        });
    });
}

int optia3(WorkMesh* mesh, int restrict, double q) {
    return named("optia3", [&] {
        Rule rule{Rule::Shape};
        rule.restrict = restrict;
        const WorkTriangle* tri = mesh->triangles;
        return full_passes(mesh, rule, QUALITY_PASSES, [&](int t) { return tri[t].quality <= q; });
    });
}

int list_swaps_flipa2(WorkMesh* mesh, double a, double b) {
    Rule rule{Rule::Band};
    rule.a = a;
    rule.b = b;
    return list_pass(mesh, rule, Follow::Outer, 0.0, LIST_ROUNDS);
}

int list_swaps_flipa0(WorkMesh* mesh, int restrict, double q) {
    Rule rule{Rule::Shape};
    rule.restrict = restrict;
    return list_pass(mesh, rule, Follow::BothWhileBad, q, 1);
}

int list_swaps_flipa1(WorkMesh* mesh, int /*mode*/) {
    return list_pass(mesh, Rule{Rule::Quality}, Follow::Both, 0.0, LIST_ROUNDS);
}

}  // namespace polish
