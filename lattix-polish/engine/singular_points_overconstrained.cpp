// Over-constrained elements: free edges between two constrained vertices are swapped away
// or split at their middle.
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/EdgeSwap.h"
#include "engine/EngineOptions.h"
#include "engine/SingularPoints.h"
#include "engine/SwapPasses.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

constexpr std::uint8_t CONSTRAINED = VERTEX_CORNER | FLAG_REFERENCE | FLAG_RIDGE | FLAG_REQUIRED;
// Swaps may bring two constrained vertices together again, so a swap and its reverse could
// alternate for ever: the passes are bounded.
constexpr int MAX_PASSES = 20;
// Quality below which flipa0 looks again at the triangles touched.
const double FLIPA0_QUALITY = std::sqrt(3.0) / 6.0 * 0.5;

// Whether side i of t is free and joins two constrained vertices.
bool over_constrained(const WorkMesh* mesh, const WorkTriangle& T, int i) {
    if (T.edge_flags[i] != 0) return false;
    return (mesh->vertices[T.v[next3(i)]].flags & CONSTRAINED) != 0 &&
           (mesh->vertices[T.v[prev3(i)]].flags & CONSTRAINED) != 0;
}

// Withdraws the vertex just made by insert_edge_vertex (the last vertex slot, with the last
// normal or tangent record) after its cut was refused, so that no vertex stays without
// triangles.
void withdraw_vertex(WorkMesh* mesh, const EdgePoint& p) {
    WorkVertex& m = mesh->vertices[p.vertex];
    if (p.normal != 0) {
        --mesh->normal_count;
    } else if (m.tangent != 0) {
        --mesh->tangent_count;
    }
    m = WorkVertex{};
    m.flags = VERTEX_DELETED;
    --mesh->vertex_count;
}

enum class Outcome { Kept, Swapped, Split };

// Offers side i of t to flipa1, else splits it at its middle.
Outcome remove_side(WorkMesh* mesh, int t, int i, bool metric) {
    WorkTriangle* tri = mesh->triangles;
    double m1[3], m2[3], q1 = 0.0, q2 = 0.0;
    if (flipa1(mesh, t, i, m1, m2, &q1, &q2)) {
        const int t2 = tri[t].adj[i];
        if (!edge_swap(mesh, t, i, m1, m2, q1, q2, 0.0, 0.0)) return Outcome::Kept;
        swap_list_push(mesh, t);
        swap_list_push(mesh, t2);
        return Outcome::Swapped;
    }
    EdgePoint p{};
    if (!insert_edge_vertex(mesh, t, i, &p, 0.5)) {
        prierr(KIND_WARNING, message_args.number, -1);
        return Outcome::Kept;
    }
    const int cut = metric ? split_edge_pair_a(mesh, t, i) : split_edge_pair(mesh, t, i);
    if (cut != 1) {
        // Out of room leaves 4002 pending; a topology refusal has reported itself.
        if (cut == 0) prierr(KIND_WARNING, message_args.number, -1);
        withdraw_vertex(mesh, p);
        return Outcome::Kept;
    }
    // t = (a, b, m) after the cut: m is its corner i + 2.
    VertexBall ball;
    const int count = collect_vertex_ball(mesh, t, prev3(i), &ball);
    for (int k = 1; k <= count; ++k) swap_list_push(mesh, ball.triangle[k]);
    return Outcome::Split;
}

// Empties the work list, clearing the marks of what it held.
void clear_work_list(WorkMesh* mesh) {
    WorkTriangle* tri = mesh->triangles;
    for (int k = 1; k <= mesh->work_list_size; ++k) {
        const int t = tri[k].list_entry;
        if (t > 0) tri[t].state = 0;
    }
    mesh->work_list_size = 0;
}

}  // namespace

int optfem(WorkMesh* mesh, int isotropic) {
    const internal::RoutineName routine("optfem");
    if (engine_options.verbosity < -4) primsg(4026, 0);
    const bool metric = isotropic == 0 && mesh->metrics != nullptr;
    WorkTriangle* tri = mesh->triangles;
    // 1. Every triangle is unvisited (S - 1); a visit marks S + 1, a swap puts S back.
    const auto before = static_cast<std::uint8_t>(mesh->stamp);
    for (int t = 1; t <= mesh->triangle_count; ++t) tri[t].mark = before;
    const auto visited = static_cast<std::uint8_t>(++mesh->stamp + 1);
    // 2. Passes while a split or a flipa1 swap happened.
    int splits = 0, swaps = 0;
    bool changed = true;
    for (int pass = 0; changed && pass < MAX_PASSES; ++pass) {
        changed = false;
        clear_work_list(mesh);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (tri[t].v[0] <= 0 || tri[t].mark == visited) continue;
            tri[t].mark = visited;
            for (int i = 0; i < 3; ++i) {
                if (!over_constrained(mesh, tri[t], i)) continue;
                const Outcome o = remove_side(mesh, t, i, metric);
                if (o == Outcome::Kept) continue;
                ++(o == Outcome::Split ? splits : swaps);
                changed = true;
                break;
            }
            swaps += list_swaps_flipa0(mesh, 0, FLIPA0_QUALITY);
        }
    }
    // 3.
    if (engine_options.verbosity >= 3 && splits + swaps > 0) {
        message_args.ints[0] = splits;
        message_args.ints[1] = swaps;
        primsg(4004, 0);
    }
    return 1;
}

}  // namespace polish
