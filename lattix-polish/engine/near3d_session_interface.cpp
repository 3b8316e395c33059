// The Near3D session: parameters, messages, the triangle hash and the thickness sweep over
// the boundary tetrahedral mesh.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Near3DSession.h"
#include "engine/internal/Vector3.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "lattix/message.h"
#include "lattix/shims.h"

namespace polish {
namespace {

// Supports the thickness run: it reads text parameters into the session's Near3DData, passes
// messages to the user's callback, looks up triangles, measures distances and frees the session.
// Parameters need to be set before the run, which uses them for the divisor, the facing test and
// the growth of thickness. The triangle hash numbers its entries from 1, so that 0 can stand for
// an empty bucket, the end of a chain, not found or failure. During volume meshing the callback
// here forwards messages and may mark vertices in vertex_size.
constexpr const char* PREFIX = "LX-NEAR3D";
constexpr double E = 2.718281828459045;

// The session's message text, formatted with the prefix as first argument.
std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // Longer text is cut at 4095 characters, and the buffer is copied into the returned string.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A parameter read as an integer or real: false with errno when nothing can be read.
bool read_integer(const char* value, long long& out) {
    char* end = nullptr;
    // Cleared first because a successful strtoll leaves an old errno in place, which would then
    // look like a failure. A number too large for long long sets errno and is refused.
    errno = 0;
    out = std::strtoll(value, &end, 10);
    if (end == value && errno == 0) errno = 22;
    return errno == 0;
}

bool read_real(const char* value, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(value, &end);
    if (end == value && errno == 0) errno = 22;
    return errno == 0;
}

// Integer parameters: name in texts, field, upper bound (-1: none) and range wording.
struct IntegerKey {
    const char* name;
    // A pointer to member lets one function store into whichever int field the table row names.
    int Near3DData::*field;
    long long high;
    const char* range;
};

int set_integer(Near3DSession* s, const IntegerKey& k, const char* key, const char* value) {
    long long v = 0;
    if (!read_integer(value, v)) {
        // Saved at once, since building and sending the message may change errno.
        const int e = errno;
        lattix_proximity_send_message(s, -99000436,
                                      text_of("%s: %s ('%s') invalid value '%s' (errno=%d: %s)\n",
                                              PREFIX, k.name, key, value, e, std::strerror(e))
                                          .c_str());
        return -1;
    }
    // For holes the upper bound is 1, so '2' is refused with a message and the field keeps its old
    // value. A bound of -1 switches the upper test off.
    if (v < 0 || (k.high >= 0 && v > k.high)) {
        lattix_proximity_send_message(
            s, -99000436,
            text_of("%s: %s ('%s') '%s' out of range (%s)\n", PREFIX, k.name, key, value, k.range)
                .c_str());
        return -1;
    }
    s->data->*k.field = static_cast<int>(v);
    // Tested after the store, so setting debug to 3 already reports itself.
    if (s->data->debug >= 3 && k.field != &Near3DData::before_boundary_integrity) {
        lattix_proximity_send_message(
            s, 1, text_of("%s: [debug3] %s ('%s') := %lld\n", PREFIX, k.name, key, v).c_str());
    }
    return 0;
}

int set_real(Near3DSession* s, const char* name, double Near3DData::*field, const char* key,
             const char* value) {
    double v = 0.0;
    if (!read_real(value, v)) {
        const int e = errno;
        lattix_proximity_send_message(s, -99000436,
                                      text_of("%s: %s ('%s') invalid value '%s' (errno=%d: %s)\n",
                                              PREFIX, name, key, value, e, std::strerror(e))
                                          .c_str());
        return -1;
    }
    // The size is tested without its sign, so -1.05 raises no warning. The sign matters elsewhere:
    // compute_divisor drops it, while the sweep takes a gradation of 0 or less as no growth across
    // a face.
    if (field == &Near3DData::gradation && (std::fabs(v) < 1.0 / E || std::fabs(v) > E)) {
        // Outside the advised range: said, and kept all the same.
        lattix_proximity_send_message(
            s, 99000315,
            text_of("%s: gradation ('%s') '%s' out of range ([1/e;e] is the valid range, with "
                    "e=%g)\n",
                    PREFIX, key, value, E)
                .c_str());
    }
    s->data->*field = v;
    if (s->data->debug >= 3) {
        lattix_proximity_send_message(
            s, 1, text_of("%s: [debug3] %s ('%s') := %g\n", PREFIX, name, key, v).c_str());
    }
    return 0;
}

}  // namespace

// Sets defaults without freeing anything: pointers held by d are simply overwritten, so their
// blocks must be released first. Counts of -1 mean not yet known, and no_gap is a sentinel that is
// compared for exact equality.
void near3d_data_init(Near3DData* d) {
    *d = Near3DData{};
    d->accelerator = 'T';
    d->surface_vertex_count = d->surface_triangle_count = d->volume_vertex_count = -1;
    d->no_gap = 1e32;
    d->divisor = 1.0;
    d->hmax = -1.0;
    d->nb_layers = 1;
    d->gradation = 1.05;
    d->holes = 1;
    d->cosangle = 0.9;
}

int lattix_proximity_send_message(Near3DSession* s, int number, const char* text) {
    // Without a session, context or callback the text goes to standard error, labelled by the sign
    // of the number: negative for errors, positive for warnings. The result is 0 on either path.
    if (s != nullptr && s->context != nullptr && s->message_callback != nullptr) {
        lattix_message_t* m = lattix_message_new(s->context, number, text, PREFIX);
        if (m != nullptr) {
            s->message_callback(m, s->message_user_data);
            // The message is deleted as soon as the callback returns, so this function holds
            // nothing afterwards.
            lattix_message_delete(m);
        }
        return 0;
    }
    std::fprintf(stderr, "%s: [no message callback yet] %s%d: %s", PREFIX,
                 number < 0   ? "ERROR "
                 : number > 0 ? "WARNING "
                              : "",
                 number, text);
    return 0;
}

int lattix_proximity_set_param(Near3DSession* s, const char* key, const char* value) {
    if (s == nullptr || s->data == nullptr || key == nullptr || value == nullptr) return -1;
    if (s->data->debug >= 3) {
        lattix_proximity_send_message(
            s, 1, text_of("%s: [debug3] parameter '%s' :=? '%s'\n", PREFIX, key, value).c_str());
    }
    static const IntegerKey integers[] = {
        {"before boundary integrity", &Near3DData::before_boundary_integrity, -1,
         "before boundary integrity must be yes or no"},
        {"debug", &Near3DData::debug, -1, "debug must be positive"},
        {"holes", &Near3DData::holes, 1, "holes must be 0 or 1"},
        {"mark_intersections", &Near3DData::mark_intersections, 1,
         "mark_intersections must be 0 or 1"},
        {"nb_layers", &Near3DData::nb_layers, -1, "nb_layers must be positive"},
        {"verbose", &Near3DData::verbose, -1, "verbose must be positive"},
    };
    // Only the first letter of the key decides, so 'v' and 'verbose' set the same field. A new
    // parameter therefore needs an initial that neither the cases nor the table use yet. An empty
    // key matches nothing and is reported as unknown.
    switch (key[0]) {
        case 'a':
            s->data->accelerator = value[0];
            return 0;
        case 'c':
            return set_real(s, "cosangle", &Near3DData::cosangle, key, value);
        case 'g':
            return set_real(s, "gradation", &Near3DData::gradation, key, value);
        default:
            for (const IntegerKey& k : integers)
                if (k.name[0] == key[0]) return set_integer(s, k, key, value);
    }
    lattix_proximity_send_message(s, -99000429,
                                  text_of("%s: unknown parameter '%s'\n", PREFIX, key).c_str());
    return -1;
}

// Adds up k layers that grow by g from both sides towards the middle, in units of the outermost
// layer. With g = 1.05, 2 layers give 2, 3 give 2 + 1.05 = 3.05, and 5 give 2 * (1 + 1.05) +
// 1.1025 = 5.2025.
int lattix_proximity_compute_divisor(Near3DSession* s) {
    Near3DData& d = *s->data;
    const double g = std::fabs(d.gradation);
    const int k = d.nb_layers;
    if (k == 0) {
        d.divisor = 1.0 / g;
    } else if (k == 1) {
        d.divisor = 1.0;
    } else {
        double sum = 0.0, power = 1.0;
        for (int i = 0; i < k / 2; ++i) sum += power, power *= g;
        d.divisor = 2.0 * sum + (k % 2 ? power : 0.0);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Triangle hash

int hashtri_resize(HashTri* h, int bucket_count, int capacity) {
    if (bucket_count != 0) {
        int* heads = static_cast<int*>(
            lattix_realloc(h->heads, sizeof(int) * static_cast<size_t>(bucket_count)));
        if (heads == nullptr) return -5;
        h->heads = heads;
        // Clearing the heads cuts off whatever was chained before, as nothing is hashed again.
        // hashtri_new does this on an empty table; growth from hashtri_add passes 0 and keeps the
        // chains.
        for (int b = 0; b < bucket_count; ++b) heads[b] = 0;
        h->bucket_count = bucket_count;
    }
    if (capacity != 0) {
        // One extra entry because index 0 is reserved as the end of a chain.
        const size_t n = static_cast<size_t>(capacity) + 1;
        int* entries = static_cast<int*>(lattix_realloc(h->entries, sizeof(int) * 3 * n));
        if (entries == nullptr) return -5;
        h->entries = entries;
        if (h->heads != nullptr) {
            int* next = static_cast<int*>(lattix_realloc(h->next, sizeof(int) * n));
            if (next == nullptr) return -5;
            h->next = next;
            next[0] = 0;
        }
        // Raised last, so after a failed step the old capacity still describes what both arrays
        // can hold.
        h->capacity = capacity;
    }
    return 0;
}

void hashtri_delete(HashTri* h) {
    if (h == nullptr) return;
    lattix_free(h->entries);
    lattix_free(h->heads);
    lattix_free(h->next);
    lattix_free(h);
}

HashTri* hashtri_new(int bucket_count, int capacity) {
    // Zeroed memory matters: resize and delete both look at the pointers before they have been
    // set, and count has to start at 0.
    HashTri* h = static_cast<HashTri*>(lattix_calloc(1, sizeof(HashTri)));
    if (h == nullptr) return nullptr;
    if (hashtri_resize(h, bucket_count, capacity) != 0) {
        hashtri_delete(h);
        return nullptr;
    }
    return h;
}

namespace {

bool same_triple(const int* e, const int t[3]) {
    // Sorts copies, so the stored order stays as given and any rotation or reversal of a triangle
    // matches: (7,2,5) equals (5,2,7).
    int a[3] = {e[0], e[1], e[2]}, b[3] = {t[0], t[1], t[2]};
    std::sort(a, a + 3);
    std::sort(b, b + 3);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

int bucket_of(const HashTri* h, const int t[3]) {
    // The sum does not depend on vertex order, as the comparison requires. It is taken in long
    // long to avoid int overflow: (7,2,5) gives 14, which is bucket 4 of 10.
    const long long sum = static_cast<long long>(t[0]) + t[1] + t[2];
    return static_cast<int>(std::llabs(sum) % h->bucket_count);
}

}  // namespace

int hashtri_find(const HashTri* h, const int t[3]) {
    if (h == nullptr || h->heads == nullptr || h->bucket_count <= 0) return 0;
    for (int e = h->heads[bucket_of(h, t)]; e != 0; e = h->next[e])
        if (same_triple(h->entries + 3 * e, t)) return e;
    return 0;
}

int hashtri_add(HashTri* h, const int t[3]) {
    if (h == nullptr || h->heads == nullptr || h->bucket_count <= 0) return 0;
    const int b = bucket_of(h, t);
    int last = 0;
    for (int e = h->heads[b]; e != 0; e = h->next[e]) {
        if (same_triple(h->entries + 3 * e, t)) return e;
        last = e;
    }
    // Grows by a seventeenth but at least 21 entries: 100 becomes 121 and 1700 becomes 1800.
    // Bucket b stays valid because the bucket count does not change.
    if (h->count >= h->capacity &&
        hashtri_resize(h, 0, h->capacity + std::max(h->capacity / 17, 21)) != 0)
        return 0;
    const int e = ++h->count;
    for (int k = 0; k < 3; ++k) h->entries[3 * e + k] = t[k];
    h->next[e] = 0;
    // New entries go to the end of their chain; last is 0 only when the bucket was empty.
    if (last == 0) {
        h->heads[b] = e;
    } else {
        h->next[last] = e;
    }
    return e;
}

// ---------------------------------------------------------------------------------------
// Geometry

double point_distance(const double a[3], const double b[3]) {
    double d[3];
    internal::sub(a, b, d);
    return internal::norm(d);
}

// The cross product takes c - a before b - a, so the normal is opposite to that of (b - a) x (c -
// a). Swapping the two would reverse each facing test made with face normals.
void triangle_unit_normal(const double a[3], const double b[3], const double c[3], double out[3]) {
    double u[3], v[3], n[3];
    internal::sub(c, a, u);
    internal::sub(b, a, v);
    internal::cross(u, v, n);
    const double len = internal::norm(n);
    // Leaves out as it was for a triangle without area, so callers set it beforehand.
    if (len == 0.0) return;
    for (int k = 0; k < 3; ++k) out[k] = n[k] / len;
}

// Projects p onto the plane and writes the foot as a + s(b - a) + t(c - a). A foot inside gives
// code 0 and the plane distance; outside, the distance to a corner is returned, with code 2, 3 or
// 4 for a, b or c.
double point_triangle_distance(const double p[3], const double a[3], const double b[3],
                               const double c[3], int* code) {
    double ab[3], ac[3], N[3], ap[3];
    internal::sub(b, a, ab);
    internal::sub(c, a, ac);
    internal::cross(ab, ac, N);
    const double area2 = internal::norm(N);
    double n[3] = {0, 0, 0};
    if (area2 > 0.0)
        for (int k = 0; k < 3; ++k) n[k] = N[k] / area2;
    internal::sub(p, a, ap);
    // With no area n is zero, so h, s and t are 0 as well and the function returns 0 with code 0.
    const double h = internal::dot(ap, n);
    double q[3], aq[3], x[3];
    for (int k = 0; k < 3; ++k) q[k] = p[k] - h * n[k];
    internal::sub(q, a, aq);
    internal::cross(aq, ac, x);
    double s = internal::dot(x, n);
    internal::cross(aq, ab, x);
    double t = -internal::dot(x, n);
    if (area2 > 1e-7) s /= area2, t /= area2;
    // The foot lies beyond edge a-c, and the test picks the nearer end by position along it. For a
    // right triangle with unit legs, s = -1 and t = 2 give 3 > 1, hence c. The 1e-7 margin keeps
    // rounding on an edge from counting as outside.
    if (s < -1e-7) {
        *code = 2 * t + s > 1 ? 4 : 2;
        return point_distance(p, *code == 4 ? c : a);
    }
    if (t < -1e-7) {
        *code = 2 * s + t > 1 ? 3 : 2;
        return point_distance(p, *code == 3 ? b : a);
    }
    if (1 - s - t < -1e-7) {
        *code = t >= s ? 4 : 3;
        return point_distance(p, *code == 4 ? c : b);
    }
    *code = 0;
    return std::fabs(h);
}

// ---------------------------------------------------------------------------------------
// Messages of the volume session and teardown

int lattix_proximity_volume_message_callback(lattix_message_t* message, void* user_data) {
    Near3DSession* s = static_cast<Near3DSession*>(user_data);
    int number = 0;
    lattix_message_get_number(message, &number);
    // These two numbers reach the user only from verbose 2 on; other messages are passed on at any
    // level.
    const bool chatter = number == 1001001 || number == 1003500;
    if (!(chatter && s->data->verbose < 2) && s->message_callback != nullptr)
        s->message_callback(message, s->message_user_data);
    Near3DData& d = *s->data;
    if (d.mark_intersections == 1 && number >= -1003107 && number <= -1003103) {
        int count = 0;
        if (lattix_message_get_integer_data_count(message, &count) != 0) return 0;
        for (int i = 1; i <= count; ++i) {
            int v = 0;
            // Asks for the range i to i, a single value, so one int is enough as the buffer.
            if (lattix_message_get_integer_data(message, i, i, &v) != 0) continue;
            // The mesher's numbers are checked against what the session holds.
            if (v >= 1 && v < d.vertex_size_count) d.vertex_size[v] = -1.0;
        }
    }
    return 0;
}

void lattix_proximity_session_destroy(void* object) {
    Near3DSession* s = static_cast<Near3DSession*>(object);
    if (s == nullptr) return;
    // Releases the volume session, the arrays and the hash, then the data and the session itself.
    // The surface mesh is not freed here.
    if (Near3DData* d = s->data) {
        if (d->accelerator == 'T' && d->volume_session != nullptr)
            lattix_tetra_session_delete(d->volume_session);
        lattix_free(d->vertex_size);
        lattix_free(d->normals);
        hashtri_delete(d->triangle_hash);
        // Has to follow the frees, because it overwrites the pointers they need.
        near3d_data_init(d);
        lattix_free(d);
    }
    lattix_free(s);
}

}  // namespace polish
