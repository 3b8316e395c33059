#include "LattixSpy.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lattix-polish/polish.h"
#include "lattix/cell.h"
#include "lattix/cleaner.h"
#include "lattix/core.h"
#include "lattix/hexa.h"
#include "lattix/hybrid.h"
#include "lattix/tetra.h"

namespace lattix_spy {

namespace {

// Points to the live recording without owning it. Null means that nothing is recorded and no
// failure is forced.
Recording* g_recording = nullptr;

// The driver's callback, which the spy's callback forwards to (with the driver's user data).
lattix_message_callback_t g_forwardCallback = nullptr;

// Notes a call; true when the recording wants it to fail.
bool Note(const char* name) {
    if (g_recording == nullptr) return false;
    // The name is added before the failure is decided, so a failing call is itself in the list and
    // CallsAfter can start from it.
    g_recording->calls.push_back(name);
    // The match is by name and not by occurrence, so repeated calls of the named function all fail
    // while the recording lives.
    return g_recording->failingCall == name;
}

// Records a message, then hands it to the driver's own callback.
int SpyMessageCallback(lattix_message_t* message, void* userData) {
    if (g_recording != nullptr) {
        Message m;
        const char* text = nullptr;
        // Stays 0 if the count cannot be read, which leaves the recorded integers empty.
        int count = 0;
        lattix_message_get_number(message, &m.number);
        if (lattix_message_get_description(message, &text) == 0 && text != nullptr) m.text = text;
        if (lattix_message_get_integer_data_count(message, &count) == 0 && count > 0) {
            // The vector gets its full size first, because the library writes straight into its
            // storage.
            m.integers.resize(static_cast<size_t>(count));
            // Message data is counted from 1: with a count of 3, items 1 to 3 land in integers[0]
            // to integers[2].
            lattix_message_get_integer_data(message, 1, count, m.integers.data());
        }
        g_recording->messages.push_back(m);
    }
    // The driver's answer goes back to the library unchanged, so recording does not alter how a
    // run proceeds. The forwarding also works when no recording is alive any more.
    return g_forwardCallback != nullptr ? g_forwardCallback(message, userData) : 0;
}

// The family library's definition of a function the spy stands in for.
template <class F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) std::abort();
    return reinterpret_cast<F>(symbol);
}

}  // namespace

Recording::Recording() { g_recording = this; }

// Sets the pointer to null and does not bring back an earlier recording, so recordings cannot be
// nested.
Recording::~Recording() { g_recording = nullptr; }

std::vector<std::string> Recording::CallsAfter(const std::string& name) const {
    // Finds the first occurrence; if a name was called several times, the result includes its
    // later calls.
    auto found = std::find(calls.begin(), calls.end(), name);
    // The named call is left out: for calls a, b, c, asking after a gives b, c. An unknown name,
    // or one that came last, gives an empty list, so callers must know that something follows
    // before they use back(). The parentheses matter, as braces would build a vector of two
    // iterators.
    return found == calls.end() ? std::vector<std::string>() : std::vector(found + 1, calls.end());
}

// Compares the number alone, not the text or data; with no messages the answer is false.
bool Recording::HasMessage(int number) const {
    return std::any_of(messages.begin(), messages.end(),
                       [number](const Message& m) { return m.number == number; });
}

}  // namespace lattix_spy

using lattix_spy::Note;

// A stand-in that notes the call and forwards it; `failure` is what a failing call returns.
#define LATTIX_SPY(Result, name, failure, params, args)                    \
    extern "C" Result name params {                                        \
        static const auto next = lattix_spy::Next<decltype(&name)>(#name); \
        if (Note(#name)) return failure;                                   \
        return next args;                                                  \
    }

LATTIX_SPY(lattix_context_t*, lattix_context_new, nullptr, (void), ())
LATTIX_SPY(lattix_mesh_t*, lattix_mesh_new, nullptr, (lattix_context_t * c), (c))
LATTIX_SPY(int, lattix_mesh_set_get_vertex_count, -1,
           (lattix_mesh_t * m, lattix_mesh_get_count_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_vertex_coordinates, -1,
           (lattix_mesh_t * m, lattix_mesh_get_coordinates_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_triangle_count, -1,
           (lattix_mesh_t * m, lattix_mesh_get_count_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_triangle_vertices, -1,
           (lattix_mesh_t * m, lattix_mesh_get_vertices_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(lattix_tetra_session_t*, lattix_tetra_session_new, nullptr, (lattix_context_t * c), (c))
LATTIX_SPY(int, lattix_tetra_set_surface_mesh, -1, (lattix_tetra_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(int, lattix_tetra_insert_volume_vertices, -1, (lattix_tetra_session_t * s), (s))
LATTIX_SPY(int, lattix_tetra_optimise_volume_regular, -1, (lattix_tetra_session_t * s), (s))
LATTIX_SPY(int, lattix_tetra_optimise_volume_overconstrained, -1, (lattix_tetra_session_t * s), (s))
LATTIX_SPY(int, lattix_tetra_optimise_volume_sliver, -1, (lattix_tetra_session_t * s), (s))
LATTIX_SPY(int, lattix_tetra_get_mesh, -1, (lattix_tetra_session_t * s, lattix_mesh_t** m), (s, m))
LATTIX_SPY(int, lattix_tetra_regain_mesh, -1, (lattix_tetra_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(int, lattix_tetra_regain_sizemap, -1, (lattix_tetra_session_t * s, lattix_sizemap_t* m),
           (s, m))

// Deletions never fail; they are only noted.
extern "C" void lattix_tetra_session_delete(lattix_tetra_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_tetra_session_delete)>("lattix_tetra_session_delete");
    // The result of Note is ignored on purpose: even if failingCall names this function, the
    // session is still released.
    Note("lattix_tetra_session_delete");
    next(s);
}

extern "C" void lattix_mesh_delete(lattix_mesh_t* m) {
    static const auto next = lattix_spy::Next<decltype(&lattix_mesh_delete)>("lattix_mesh_delete");
    // Noted before forwarding, so the list keeps the order in which deletions were started.
    Note("lattix_mesh_delete");
    next(m);
}

extern "C" void lattix_context_delete(lattix_context_t* c) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_context_delete)>("lattix_context_delete");
    // Tests use this entry to check that a context is released once, and after everything else.
    Note("lattix_context_delete");
    next(c);
}

// Parameters are recorded with their texts.
extern "C" int lattix_tetra_set_param(lattix_tetra_session_t* s, const char* name,
                                      const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_tetra_set_param)>("lattix_tetra_set_param");
    // Recorded before the failure check, so a refused parameter still appears in the list. A null
    // name or value is skipped, because no std::string can be made from it, but the call is still
    // noted and forwarded.
    if (lattix_spy::g_recording != nullptr && name != nullptr && value != nullptr)
        lattix_spy::g_recording->parameters.emplace_back(name, value);
    if (Note("lattix_tetra_set_param")) return -1;
    return next(s, name, value);
}

// The boundary step may be told to answer another status after it ran.
extern "C" int lattix_tetra_mesh_boundary(lattix_tetra_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_tetra_mesh_boundary)>("lattix_tetra_mesh_boundary");
    // This failure stops the step before it runs, unlike the forced status below.
    if (Note("lattix_tetra_mesh_boundary")) return -1;
    const int status = next(s);
    lattix_spy::Recording* r = lattix_spy::g_recording;
    // The step has really run by now, so its messages and its effect on the session are genuine
    // and just the status seen by the driver is replaced.
    return r != nullptr && r->forceBoundaryStatus ? r->boundaryStatus : status;
}

// While recording, the driver's callback is wrapped so that the messages are seen too.
extern "C" int lattix_context_set_message_callback(lattix_context_t* c,
                                                   lattix_message_callback_t callback,
                                                   void* userData) {
    static const auto next = lattix_spy::Next<decltype(&lattix_context_set_message_callback)>(
        "lattix_context_set_message_callback");
    // A forced failure returns before the stored callback is changed.
    if (Note("lattix_context_set_message_callback")) return -1;
    // Without a recording the driver's callback is registered directly and the wrapper is not
    // involved.
    if (lattix_spy::g_recording == nullptr) return next(c, callback, userData);
    // Stored before the registration, so the wrapper has its target by the time the library can
    // call it. There is one slot for all contexts, so the latest registration is the one that
    // messages are forwarded to.
    lattix_spy::g_forwardCallback = callback;
    // The driver's user data is registered with the wrapper, which passes it on, so the driver's
    // callback gets the pointer it expects.
    return next(c, lattix_spy::SpyMessageCallback, userData);
}

LATTIX_SPY(lattix_cleaner_session_t*, lattix_cleaner_session_new, nullptr, (lattix_context_t * c),
           (c))
LATTIX_SPY(int, lattix_cleaner_set_surface_mesh, -1,
           (lattix_cleaner_session_t * s, lattix_mesh_t* m), (s, m))
LATTIX_SPY(int, lattix_cleaner_fix, -1, (lattix_cleaner_session_t * s), (s))
LATTIX_SPY(int, lattix_cleaner_get_mesh, -1, (lattix_cleaner_session_t * s, lattix_mesh_t** m),
           (s, m))
LATTIX_SPY(int, lattix_cleaner_regain_mesh, -1, (lattix_cleaner_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(int, lattix_mesh_set_get_triangle_tag, -1,
           (lattix_mesh_t * m, lattix_mesh_get_value_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_triangle_required_property, -1,
           (lattix_mesh_t * m, lattix_mesh_get_value_t cb, void* ud), (m, cb, ud))

// The one-call tetrahedral step of the older diagnostics run.
LATTIX_SPY(int, lattix_tetra_compute_mesh, -1, (lattix_tetra_session_t * s), (s))

extern "C" void lattix_cleaner_session_delete(lattix_cleaner_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_cleaner_session_delete)>("lattix_cleaner_session_delete");
    // The note does not decide anything here; the session is released in either case.
    Note("lattix_cleaner_session_delete");
    next(s);
}

extern "C" int lattix_cleaner_set_param(lattix_cleaner_session_t* s, const char* name,
                                        const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_cleaner_set_param)>("lattix_cleaner_set_param");
    // Cleaner parameters go into the same list as those of the other meshers, in call order and
    // without the session's kind, so a run that uses several meshers gives one mixed sequence.
    if (lattix_spy::g_recording != nullptr && name != nullptr && value != nullptr)
        lattix_spy::g_recording->parameters.emplace_back(name, value);
    if (Note("lattix_cleaner_set_param")) return -1;
    return next(s, name, value);
}

// Edge callbacks are noted when they are registered, not when the library calls them. A test can
// thus tell that a mesh was built without edges by finding no entry of this name.
LATTIX_SPY(int, lattix_mesh_set_get_edge_count, -1,
           (lattix_mesh_t * m, lattix_mesh_get_count_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_edge_vertices, -1,
           (lattix_mesh_t * m, lattix_mesh_get_vertices_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_edge_required_property, -1,
           (lattix_mesh_t * m, lattix_mesh_get_value_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(lattix_polish_session_t*, lattix_polish_session_new, nullptr, (lattix_context_t * c),
           (c))
LATTIX_SPY(int, lattix_polish_set_surface_mesh, -1, (lattix_polish_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(int, lattix_polish_compute, -1, (lattix_polish_session_t * s), (s))
LATTIX_SPY(int, lattix_polish_regain_mesh, -1, (lattix_polish_session_t * s, lattix_mesh_t* m),
           (s, m))

extern "C" void lattix_polish_session_delete(lattix_polish_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_polish_session_delete)>("lattix_polish_session_delete");
    // As with the other deletions, the name is noted first and the real function is called
    // whatever Note answers.
    Note("lattix_polish_session_delete");
    next(s);
}

extern "C" int lattix_polish_set_param(lattix_polish_session_t* s, const char* name,
                                       const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_polish_set_param)>("lattix_polish_set_param");
    // The texts are stored exactly as the driver passed them, so a number such as 1.3 is compared
    // as a string.
    if (lattix_spy::g_recording != nullptr && name != nullptr && value != nullptr)
        lattix_spy::g_recording->parameters.emplace_back(name, value);
    if (Note("lattix_polish_set_param")) return -1;
    return next(s, name, value);
}

// The counts of the mesh handed out are noted, so that a test can hold the driver's result
// against them.
extern "C" int lattix_polish_get_mesh(lattix_polish_session_t* s, lattix_mesh_t** out) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_polish_get_mesh)>("lattix_polish_get_mesh");
    // On a forced failure *out is not written, so the driver must not rely on it.
    if (Note("lattix_polish_get_mesh")) return -1;
    const int status = next(s, out);
    lattix_spy::Recording* r = lattix_spy::g_recording;
    // The counts are read only if a mesh was really handed out; otherwise the recording keeps its
    // earlier values.
    if (status == 0 && r != nullptr && out != nullptr && *out != nullptr) {
        lattix_mesh_get_vertex_count(*out, &r->optimiserVertexCount);
        lattix_mesh_get_triangle_count(*out, &r->optimiserTriangleCount);
    }
    return status;
}

namespace {

// True when the recording makes the named getter fail; getters are not noted.
bool GetterFails(const char* name) {
    // Since getters leave no entry in the calls, the list stays a sequence of steps and is not
    // filled with one entry per vertex or triangle. The price is that CallsAfter finds nothing for
    // a getter's name.
    return lattix_spy::g_recording != nullptr && lattix_spy::g_recording->failingCall == name;
}

}  // namespace

// A getter that forwards unless the recording makes it fail.
#define LATTIX_SPY_GETTER(name, params, args)                              \
    extern "C" int name params {                                           \
        static const auto next = lattix_spy::Next<decltype(&name)>(#name); \
        if (GetterFails(#name)) return -1;                                 \
        return next args;                                                  \
    }

// These return a status, so the macro needs no result type or failure value and a forced failure
// is -1, with the output arguments left as they were.
LATTIX_SPY_GETTER(lattix_mesh_get_vertex_count, (lattix_mesh_t * m, int* n), (m, n))
LATTIX_SPY_GETTER(lattix_mesh_get_vertex_coordinates, (lattix_mesh_t * m, int i, double* xyz),
                  (m, i, xyz))
LATTIX_SPY_GETTER(lattix_mesh_get_vertex_tag, (lattix_mesh_t * m, int i, int* tag), (m, i, tag))
LATTIX_SPY_GETTER(lattix_mesh_get_triangle_count, (lattix_mesh_t * m, int* n), (m, n))
LATTIX_SPY_GETTER(lattix_mesh_get_triangle_tag, (lattix_mesh_t * m, int t, int* tag), (m, t, tag))

// Triangle corners may also be made to name a vertex that does not exist.
extern "C" int lattix_mesh_get_triangle_vertices(lattix_mesh_t* m, int t, int* vertices) {
    static const auto next = lattix_spy::Next<decltype(&lattix_mesh_get_triangle_vertices)>(
        "lattix_mesh_get_triangle_vertices");
    // A forced failure affects all triangles, whereas the override below touches one corner.
    if (GetterFails("lattix_mesh_get_triangle_vertices")) return -1;
    const int status = next(m, t, vertices);
    lattix_spy::Recording* r = lattix_spy::g_recording;
    // Triangles are counted from 1, so this changes the first corner of the first triangle, after
    // the real call has filled in all three. In a mesh of 8 vertices an override of 9 names a
    // vertex that is not there. Zero means no override, which costs nothing because vertex numbers
    // start at 1.
    if (status == 0 && t == 1 && r != nullptr && r->firstCornerOverride != 0)
        vertices[0] = r->firstCornerOverride;
    return status;
}

// The hexahedral mesher's parameters are recorded with their texts too.
extern "C" int lattix_hexa_set_param(lattix_hexa_session_t* s, const char* name,
                                     const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hexa_set_param)>("lattix_hexa_set_param");
    if (lattix_spy::g_recording != nullptr && name != nullptr && value != nullptr)
        lattix_spy::g_recording->parameters.emplace_back(name, value);
    if (Note("lattix_hexa_set_param")) return -1;
    return next(s, name, value);
}

// The boundary-layer meshers: sessions noted, parameters and per-tag settings recorded with
// their texts (a per-tag call as its name and its arguments).

namespace {

// Records a parameter and notes the call; true when the recording wants it to fail.
bool NoteParameter(const char* call, const std::string& name, const std::string& value) {
    if (lattix_spy::g_recording != nullptr)
        lattix_spy::g_recording->parameters.emplace_back(name, value);
    return Note(call);
}

}  // namespace

// Quadrangle callbacks are noted at registration like the triangle ones, so a test can tell
// whether a driver offered quadrangles at all.
LATTIX_SPY(int, lattix_mesh_set_get_quadrangle_count, -1,
           (lattix_mesh_t * m, lattix_mesh_get_count_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_quadrangle_vertices, -1,
           (lattix_mesh_t * m, lattix_mesh_get_vertices_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(int, lattix_mesh_set_get_quadrangle_tag, -1,
           (lattix_mesh_t * m, lattix_mesh_get_value_t cb, void* ud), (m, cb, ud))
LATTIX_SPY(lattix_hybrid_session_t*, lattix_hybrid_session_new, nullptr, (lattix_context_t * c),
           (c))
LATTIX_SPY(int, lattix_hybrid_set_surface_mesh, -1, (lattix_hybrid_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(int, lattix_hybrid_compute_mesh, -1, (lattix_hybrid_session_t * s), (s))
LATTIX_SPY(int, lattix_hybrid_get_mesh, -1, (lattix_hybrid_session_t * s, lattix_mesh_t** m),
           (s, m))
LATTIX_SPY(int, lattix_hybrid_regain_mesh, -1, (lattix_hybrid_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(lattix_cell_session_t*, lattix_plyflow_session_new, nullptr, (lattix_context_t * c), (c))
LATTIX_SPY(int, lattix_cell_session_set_input_mesh, -1,
           (lattix_cell_session_t * s, lattix_mesh_t* m), (s, m))
LATTIX_SPY(int, lattix_cell_session_set_size_specification, -1,
           (lattix_cell_session_t * s, lattix_cell_size_specification_t* z), (s, z))
LATTIX_SPY(int, lattix_cell_session_compute_mesh, -1, (lattix_cell_session_t * s), (s))
LATTIX_SPY(int, lattix_cell_session_get_mesh, -1, (lattix_cell_session_t * s, lattix_mesh_t** m),
           (s, m))
LATTIX_SPY(int, lattix_cell_session_regain_mesh, -1, (lattix_cell_session_t * s, lattix_mesh_t* m),
           (s, m))
LATTIX_SPY(lattix_cell_size_specification_t*, lattix_cell_size_specification_new, nullptr,
           (lattix_context_t * c), (c))

extern "C" void lattix_hybrid_session_delete(lattix_hybrid_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hybrid_session_delete)>("lattix_hybrid_session_delete");
    // The release goes ahead even when this name is set to fail.
    Note("lattix_hybrid_session_delete");
    next(s);
}

extern "C" void lattix_cell_session_delete(lattix_cell_session_t* s) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_cell_session_delete)>("lattix_cell_session_delete");
    // The matching creation is noted as lattix_plyflow_session_new, so a test that pairs creation
    // and deletion has to look for two differently built names.
    Note("lattix_cell_session_delete");
    next(s);
}

extern "C" void lattix_cell_size_specification_delete(lattix_cell_size_specification_t* s) {
    static const auto next = lattix_spy::Next<decltype(&lattix_cell_size_specification_delete)>(
        "lattix_cell_size_specification_delete");
    // The size specification is an object of its own, with its own entry, so its release can be
    // checked apart from the session's.
    Note("lattix_cell_size_specification_delete");
    next(s);
}

extern "C" int lattix_hybrid_set_param(lattix_hybrid_session_t* s, const char* name,
                                       const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hybrid_set_param)>("lattix_hybrid_set_param");
    // The null checks come first, so a call with a null name or value is neither recorded nor
    // noted and cannot be made to fail; it goes straight to the library.
    if (name != nullptr && value != nullptr &&
        NoteParameter("lattix_hybrid_set_param", name, value))
        return -1;
    return next(s, name, value);
}

extern "C" int lattix_hybrid_set_initial_height_on_surface_tag(lattix_hybrid_session_t* s, int tag,
                                                               double height) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hybrid_set_initial_height_on_surface_tag)>(
            "lattix_hybrid_set_initial_height_on_surface_tag");
    // Tag and height share one value, separated by a space. std::to_string writes six decimals, so
    // tag 3 with height 0.05 is recorded as "3 0.050000", and expected texts must be written that
    // way.
    if (NoteParameter("lattix_hybrid_set_initial_height_on_surface_tag", "initial_height_on_tag",
                      std::to_string(tag) + " " + std::to_string(height)))
        return -1;
    return next(s, tag, height);
}

extern "C" int lattix_hybrid_set_boundary_layer_imprinting_tag(lattix_hybrid_session_t* s,
                                                               int tag) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hybrid_set_boundary_layer_imprinting_tag)>(
            "lattix_hybrid_set_boundary_layer_imprinting_tag");
    // The recorded name is a short label and not the function's name, while failingCall has to use
    // the full function name. Tag 4 gives the pair "imprinting_tag", "4".
    if (NoteParameter("lattix_hybrid_set_boundary_layer_imprinting_tag", "imprinting_tag",
                      std::to_string(tag)))
        return -1;
    return next(s, tag);
}

extern "C" int lattix_hybrid_set_boundary_layer_snapping_tag(lattix_hybrid_session_t* s, int tag) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_hybrid_set_boundary_layer_snapping_tag)>(
            "lattix_hybrid_set_boundary_layer_snapping_tag");
    // A label of its own keeps snapping tags apart from imprinting tags, since both values are
    // just a tag number.
    if (NoteParameter("lattix_hybrid_set_boundary_layer_snapping_tag", "snapping_tag",
                      std::to_string(tag)))
        return -1;
    return next(s, tag);
}

extern "C" int lattix_cell_session_set_param(lattix_cell_session_t* s, const char* name,
                                             const char* value) {
    static const auto next =
        lattix_spy::Next<decltype(&lattix_cell_session_set_param)>("lattix_cell_session_set_param");
    // Null arguments bypass the recording and the forced failure here too.
    if (name != nullptr && value != nullptr &&
        NoteParameter("lattix_cell_session_set_param", name, value))
        return -1;
    return next(s, name, value);
}

extern "C" int lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
    lattix_cell_size_specification_t* z, double r1, double r2, double r3, int c1, int c2, int flag,
    int tag) {
    static const auto next = lattix_spy::Next<
        decltype(&lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag)>(
        "lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag");
    // Room enough for the longest line: three %g values of at most 13 characters, four integers of
    // at most 11 and six spaces make 89, plus the terminator.
    char text[160];
    // The values follow the order of the arguments, with the tag last: 0.1, 1.2, 0, 5, 6, 1, 7
    // becomes "0.1 1.2 0 5 6 1 7". %g drops trailing zeros and keeps six significant digits, so
    // 0.05 reads "0.05" here but "0.050000" in an initial height.
    std::snprintf(text, sizeof text, "%g %g %g %d %d %d %d", r1, r2, r3, c1, c2, flag, tag);
    if (NoteParameter(
            "lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag",
            "constraint", text))
        return -1;
    // The library gets the original numbers, not the rounded ones in the text.
    return next(z, r1, r2, r3, c1, c2, flag, tag);
}
