#include "AdaptSpy.h"

#include <dlfcn.h>

#include <cstdlib>

#include "lattix/adapt.h"

namespace adapt_spy {
namespace {

AdaptPlan* g_plan = nullptr;
// The context of the last session, the mesher's lent result and the empty mesh lent instead.
lattix_context_t* g_context = nullptr;
lattix_mesh_t* g_real = nullptr;
lattix_mesh_t* g_fake = nullptr;

bool Fails(const char* name) { return g_plan != nullptr && g_plan->failingCall == name; }

// The family library's definition of a function the spy stands in for.
template <class F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) std::abort();
    return reinterpret_cast<F>(symbol);
}

}  // namespace

AdaptPlan::AdaptPlan() { g_plan = this; }

AdaptPlan::~AdaptPlan() { g_plan = nullptr; }

}  // namespace adapt_spy

using adapt_spy::Fails;
using adapt_spy::Next;

#define ADAPT_SPY(Result, name, failure, params, args)         \
    extern "C" Result name params {                            \
        static const auto next = Next<decltype(&name)>(#name); \
        if (Fails(#name)) return failure;                      \
        return next args;                                      \
    }

ADAPT_SPY(int, lattix_adapt_set_surface_mesh, -1, (lattix_adapt_session_t * s, lattix_mesh_t* m),
          (s, m))
ADAPT_SPY(int, lattix_adapt_set_sizemap, -1, (lattix_adapt_session_t * s, lattix_sizemap_t* m),
          (s, m))
ADAPT_SPY(int, lattix_adapt_set_param, -1,
          (lattix_adapt_session_t * s, const char* name, const char* value), (s, name, value))
ADAPT_SPY(int, lattix_adapt_compute, -1, (lattix_adapt_session_t * s), (s))
ADAPT_SPY(lattix_sizemap_t*, lattix_sizemap_new, nullptr,
          (void* support, int type, lattix_sizemap_value_callback_t cb, void* ud),
          (support, type, cb, ud))

// With an empty result planned, the driver is lent a mesh of three vertices and no triangle
// instead of the mesher's; the mesher's own is given back with it.
extern "C" lattix_adapt_session_t* lattix_adapt_session_new(lattix_context_t* c) {
    static const auto next = Next<decltype(&lattix_adapt_session_new)>("lattix_adapt_session_new");
    if (Fails("lattix_adapt_session_new")) return nullptr;
    adapt_spy::g_context = c;
    return next(c);
}

extern "C" int lattix_adapt_get_mesh(lattix_adapt_session_t* s, lattix_mesh_t** m) {
    static const auto next = Next<decltype(&lattix_adapt_get_mesh)>("lattix_adapt_get_mesh");
    if (Fails("lattix_adapt_get_mesh")) return -1;
    const int status = next(s, m);
    if (status != 0 || m == nullptr || adapt_spy::g_plan == nullptr ||
        !adapt_spy::g_plan->emptyResult)
        return status;
    adapt_spy::g_real = *m;
    adapt_spy::g_fake = lattix_mesh_new_in_memory(adapt_spy::g_context);
    lattix_mesh_set_vertex_count(adapt_spy::g_fake, 3);
    *m = adapt_spy::g_fake;
    return 0;
}

extern "C" int lattix_adapt_regain_mesh(lattix_adapt_session_t* s, lattix_mesh_t* m) {
    static const auto next = Next<decltype(&lattix_adapt_regain_mesh)>("lattix_adapt_regain_mesh");
    if (m != nullptr && m == adapt_spy::g_fake) {
        lattix_mesh_delete(adapt_spy::g_fake);
        adapt_spy::g_fake = nullptr;
        m = adapt_spy::g_real;
    }
    return next(s, m);
}
