// The Near3D computation: the boundary tetrahedral mesh of the volume, vertex normals, the
// triangle hash, and the sweep that measures thicknesses across the inside.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Near3DSession.h"
#include "engine/internal/Vector3.h"
#include "lattix/mesh.h"
#include "lattix/shims.h"

namespace polish {
namespace {

// Fills vertex_size with the local thickness of the volume inside a surface mesh, one value per
// vertex, where no_gap means that nothing was measured. The surface is meshed into tetrahedra, and
// distances are taken within each tetrahedron between surface parts whose normals point against
// each other. The stages share the session's Near3DData and run in a fixed order, since later ones
// use the counts, buffers and meshes set by earlier ones. A stage that fails sends a numbered
// message and returns -1, which ends the run; what it had allocated stays attached to the session.
constexpr const char* PREFIX = "LX-NEAR3D";

// The format takes a single %s, filled with PREFIX. The result is -1 whatever becomes of the
// message, so a stage can report and leave in one return statement. Text beyond 255 characters is
// cut.
int fail(Near3DSession* s, int number, const char* format) {
    char text[256];
    std::snprintf(text, sizeof text, format, PREFIX);
    lattix_proximity_send_message(s, number, text);
    return -1;
}

void message(Near3DSession* s, const char* format, const char* name, double value) {
    char text[256];
    std::snprintf(text, sizeof text, format, PREFIX, name, value);
    lattix_proximity_send_message(s, 1, text);
}

// Callers cast int fields to long long because a plain int converts equally well to double or long
// long, and the call would not compile. The format has to fit the overload: %g for double, %lld
// here.
void message(Near3DSession* s, const char* format, const char* name, long long value) {
    char text[256];
    std::snprintf(text, sizeof text, format, PREFIX, name, value);
    lattix_proximity_send_message(s, 1, text);
}

// Lowers the thickness of v to t (nothing for no_gap or t <= 0).
void lower(Near3DData& d, int v, double t) {
    if (t == d.no_gap || t <= 0.0 || v < 1 || v >= d.vertex_size_count) return;
    double& h = d.vertex_size[v];
    // A stored no_gap or non-positive value, such as the -1.0 written by the volume callback,
    // counts as unset and is replaced. Otherwise the smaller value wins: 3 followed by 2 gives 2,
    // and a later 5 changes nothing.
    if (h == d.no_gap || h <= 0.0 || t < h) h = t;
}

// 1. to 4. of the volume mesh: the volume session with its parameters and callback.
int start_volume_session(Near3DSession* s) {
    Near3DData& d = *s->data;
    if (d.verbose >= 1) lattix_proximity_send_message(s, 1, "   --- using Volumex accelerator\n");
    d.volume_session = lattix_tetra_session_new(s->context);
    if (d.volume_session == nullptr)
        return fail(s, -99000784, "%s: unable to create Tetra session\n");
    if (lattix_tetra_set_param(d.volume_session, "verbose", "0") != 0)
        return fail(s, -99000786, "%s: unable to set verbosity\n");
    if (lattix_tetra_set_surface_mesh(d.volume_session, d.surface_mesh) != 0)
        return fail(s, -99000823, "%s: unable to set Tetra session surface mesh\n");
    if (lattix_mesh_get_triangle_count(d.surface_mesh, &d.surface_triangle_count) != 0)
        return fail(s, -99000825, "%s: unable to get surface triangle count\n");
    // One slot more than there are vertices, so that mesh numbers, which start at 1, index the
    // array directly.
    const int n = d.surface_vertex_count + 1;
    d.vertex_size = static_cast<double*>(lattix_malloc(sizeof(double) * static_cast<size_t>(n)));
    if (d.vertex_size == nullptr)
        return fail(s, -99000827, "%s: unable to allocate vertex_size (surface)\n");
    d.vertex_size_count = n;
    std::fill(d.vertex_size, d.vertex_size + n, d.no_gap);
    char holes[16];
    std::snprintf(holes, sizeof holes, "%d", d.holes);
    if (lattix_tetra_set_param(d.volume_session, "component", holes) != 0)
        return fail(s, -99000842, "%s: unable to set component\n");
    if (lattix_tetra_set_param(d.volume_session, "use_deprecated_errors", "yes") != 0)
        return fail(s, -99000851, "%s: unable to set use_deprecated_errors\n");
    if (lattix_tetra_set_param(d.volume_session, "max_error_count", "200") != 0)
        return fail(s, -99000852, "%s: unable to set max error count\n");
    // Installed only after vertex_size and its count are set, because the callback writes into
    // that array, bounded by that count, while the volume session is meshing.
    if (lattix_tetra_set_message_callback(d.volume_session,
                                          lattix_proximity_volume_message_callback, s) != 0)
        return fail(s, -99000854, "%s: unable to set tetmesh message callback\n");
    return 0;
}

// 5. to 8.: the boundary mesh and its check that the surface vertices come first.
int volume_mesh(Near3DSession* s) {
    Near3DData& d = *s->data;
    if (d.debug >= 2)
        std::printf(d.before_boundary_integrity == 1 ? " Call before_boundary\n"
                                                     : " Call  boundary\n");
    const int status = d.before_boundary_integrity == 1
                           ? lattix_tetra_mesh_before_boundary_integrity(d.volume_session)
                           : lattix_tetra_mesh_boundary(d.volume_session);
    if (d.debug >= 2) std::printf(" Out boundary tmsret %d %d \n", status, 0);
    if (status == -5) return fail(s, -99000871, "%s: unable to do mesh skin (not enough memory)\n");
    if (status == LATTIX_TETRA_STATUS_INTERRUPTED) {
        // An interrupted boundary step sized its mesh by the session's coefficient.
        unsigned level = 0;
        double coefficient = 1.0;
        lattix_tetra_get_option_level(d.volume_session, &level);
        lattix_tetra_get_size_coefficient(d.volume_session, &coefficient);
        if (d.debug >= 2)
            std::printf("%s: [debug2] (interrupt) tms->iopt = %lld , tms->coef = %g \n", PREFIX,
                        static_cast<long long>(level), coefficient);
        // The factor reaches the result through hash_and_hmax, which divides by the divisor:
        // divisor 1 with coefficient 2 becomes 2 and halves hmax. The level has to be read before
        // it is set to 3 below, or this test would see 3.
        if (level <= 1) d.divisor *= coefficient;
    }
    lattix_tetra_set_option_level(d.volume_session, 3);
    if (lattix_tetra_get_mesh(d.volume_session, &d.volume_mesh) != 0)
        return fail(s, -99000896, "%s: unable to get volume mesh\n");
    if (status != 0 && status != 1) {
        // The sweep relies on the surface vertices being volume vertices 1..n: a mesh that
        // does not start with them is not measured rather than guessed at.
        double sp[3], vp[3];
        // Vertex 1 of both meshes is compared by squared distance, so 1e-5 allows the two points
        // to lie about 0.0032 apart.
        if (lattix_mesh_get_vertex_coordinates(d.surface_mesh, 1, sp) != 0 ||
            lattix_mesh_get_vertex_coordinates(d.volume_mesh, 1, vp) != 0 ||
            point_distance(sp, vp) * point_distance(sp, vp) > 1e-5)
            return fail(s, -99000900, "%s: volume mesh does not keep the surface vertices\n");
    }
    if (d.debug >= 5 && lattix_mesh_write_mesh(d.volume_mesh, "Near3D-debug-volume.mesh") != 0)
        return fail(s, -99000922, "%s: unable to write vol mesh [debug5]\n");
    return 0;
}

// 7. and 8.: thicknesses for every volume vertex, and unit vertex normals.
int prepare_arrays(Near3DSession* s) {
    Near3DData& d = *s->data;
    if (lattix_mesh_get_vertex_count(d.volume_mesh, &d.volume_vertex_count) != 0)
        return fail(s, -99000958, "%s: unable to get volume vertex count\n");
    // The array is never made shorter than it already is, whatever vertex count the volume mesh
    // reports.
    const int n = std::max(d.volume_vertex_count + 1, d.vertex_size_count);
    double* grown = static_cast<double*>(
        lattix_realloc(d.vertex_size, sizeof(double) * static_cast<size_t>(n)));
    // The old block stays in d.vertex_size on failure, so session teardown can still free it.
    if (grown == nullptr)
        return fail(s, -99000961, "%s: unable to reallocate vertex_size (volume)\n");
    d.vertex_size = grown;
    // Only the new tail is filled. The surface part may already hold -1.0 marks from the meshing
    // messages, and a full refill would wipe them.
    std::fill(d.vertex_size + d.vertex_size_count, d.vertex_size + n, d.no_gap);
    d.vertex_size_count = n;
    d.normals = static_cast<double*>(
        lattix_calloc(3 * static_cast<size_t>(d.surface_vertex_count) + 3, sizeof(double)));
    if (d.normals == nullptr) return fail(s, -99000972, "%s: unable to allocate normals\n");
    for (int t = 1; t <= d.surface_triangle_count; ++t) {
        int v[3];
        if (lattix_mesh_get_triangle_vertices(d.surface_mesh, t, v) != 0)
            return fail(s, -99000053, "%s: unable to get surface triangle vertices\n");
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            if (v[k] < 1 || v[k] > d.surface_vertex_count ||
                lattix_mesh_get_vertex_coordinates(d.surface_mesh, v[k], p[k]) != 0)
                return fail(s, -99000054, "%s: unable to get surface vertex coords\n");
        }
        // Zeroed first because triangle_unit_normal leaves its output untouched for a triangle
        // without area, which then adds nothing to the sums.
        double n3[3] = {0, 0, 0};
        triangle_unit_normal(p[0], p[1], p[2], n3);
        // Each triangle adds a unit vector, so its area carries no weight. Normals (1,0,0) and
        // (0,1,0) sum to (1,1,0), which the next loop scales to about (0.707, 0.707, 0).
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) d.normals[3 * v[k] + c] += n3[c];
    }
    for (int v = 1; v <= d.surface_vertex_count; ++v) {
        double* n3 = d.normals + 3 * v;
        const double len2 = internal::dot(n3, n3);
        if (len2 > 0.0) {
            for (int c = 0; c < 3; ++c) n3[c] /= std::sqrt(len2);
        } else {
            // Reached when no triangle uses the vertex or when its normals cancel out. A fixed
            // unit vector avoids a division by zero and keeps the later dot products meaningful as
            // cosines.
            n3[0] = 1, n3[1] = 0, n3[2] = 0;
        }
    }
    return 0;
}

// 9. and 10.: the hash of surface triangles and the size of vertices without a thickness.
int hash_and_hmax(Near3DSession* s) {
    Near3DData& d = *s->data;
    // Both sizes are at least 1 because hashtri_resize reads 0 as "leave this part alone", and a
    // table without buckets refuses every add.
    d.triangle_hash =
        hashtri_new(std::max(d.surface_triangle_count, 1), std::max(d.surface_triangle_count, 1));
    if (d.triangle_hash == nullptr) return fail(s, -99000009, "%s: unable to create hashtri\n");
    for (int t = 1; t <= d.surface_triangle_count; ++t) {
        int v[3];
        if (lattix_mesh_get_triangle_vertices(d.surface_mesh, t, v) != 0)
            return fail(s, -99000013, "%s: unable to get surface triangle vertices\n");
        // A repeated triangle returns the index of its first entry and is no error; 0 comes back
        // only when the table cannot take it.
        if (hashtri_add(d.triangle_hash, v) == 0)
            return fail(s, -99000014, "%s: unable to add to hashtri\n");
    }
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int v = 1; v <= d.surface_vertex_count; ++v) {
        double p[3];
        if (lattix_mesh_get_vertex_coordinates(d.volume_mesh, v, p) != 0)
            return fail(s, -99000987, "%s: unable to get volume vertex coords\n");
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    // The shortest side of the bounding box sets the size: sides 10, 4 and 6 with divisor 2 give
    // hmax 2. The divisor must be final by now, including any factor from volume_mesh.
    d.hmax = std::min({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) / d.divisor;
    if (d.debug >= 2)
        std::printf("%s: [debug2] (volume) divisor := %g , hmax = %g -> hmax*divisor = %g\n",
                    PREFIX, d.divisor, d.hmax, d.hmax * d.divisor);
    return 0;
}

// The four apex / opposite-face rotations of a tetrahedron.
constexpr int ROTATION[4][4] = {{0, 1, 2, 3}, {1, 3, 2, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}};

// One tetrahedron t with coordinates p: thicknesses across it.
void measure(Near3DData& d, const int t[4], const double p[4][3]) {
    const auto surface = [&d](int v) { return v >= 1 && v <= d.surface_vertex_count; };
    // Two unit normals face each other when their angle is close enough to 180 degrees. With
    // cosangle 0.9, a dot product of -0.95 passes and -0.5 does not; the limit is about 26 degrees
    // away from exactly opposite.
    const auto facing = [&d](double c) { return c <= -d.cosangle; };
    const auto normal = [&d](int v) { return d.normals + 3 * v; };
    // All four rotations are even permutations, so each face keeps the same winding as seen from
    // its apex. An odd one would flip nf and with it the facing test for that face.
    for (const auto& r : ROTATION) {
        const int apex = t[r[0]], f[3] = {t[r[1]], t[r[2]], t[r[3]]};
        const double* pa = p[r[0]];
        if (!surface(apex)) continue;
        if (hashtri_find(d.triangle_hash, f) == 0) {
            // An edge across the inside between facing surface vertices.
            for (int k = 0; k < 2; ++k) {
                // Two of the three face vertices are enough: the first two of each rotation, taken
                // over all four, reach the six edges of the tetrahedron. Edges 0-2 and 2-3 come up
                // twice, which is harmless as lower keeps the minimum.
                const int w = f[k];
                if (surface(w) && facing(internal::dot(normal(apex), normal(w)))) {
                    const double h = point_distance(pa, p[r[k + 1]]);
                    lower(d, apex, h);
                    lower(d, w, h);
                }
            }
            continue;
        }
        int code = 0;
        const double h = point_triangle_distance(pa, p[r[1]], p[r[2]], p[r[3]], &code);
        // Written as a negation so that a NaN distance is skipped too. An apex lying on the face,
        // or a face without area, also ends here, since its distance is 0.
        if (!(h > 1e-7)) continue;
        double nf[3] = {0, 0, 0};
        triangle_unit_normal(p[r[1]], p[r[2]], p[r[3]], nf);
        const bool face_facing = facing(internal::dot(normal(apex), nf));
        if (code >= 2) {
            // Codes 2, 3 and 4 stand for the first, second and third corner passed in, hence
            // f[code - 2]. The face is in the hash, so w is a surface vertex and has a normal.
            const int w = f[code - 2];
            if (facing(internal::dot(normal(apex), normal(w))) || face_facing) {
                lower(d, apex, h);
                lower(d, w, h);
            }
        } else if (face_facing) {
            lower(d, apex, h);
            for (int k = 0; k < 3; ++k) {
                if (d.gradation <= 0.0) {
                    lower(d, f[k], h);
                    continue;
                }
                // Away from the foot the thickness grows by the gradation.
                const double dk = point_distance(pa, p[r[k + 1]]);
                // By Pythagoras, rk is the distance in the face plane from the foot of the apex to
                // this corner. The test keeps the root's argument positive when rounding makes dk
                // no larger than h.
                const double rk = dk > h ? std::sqrt(dk * dk - h * h) : dk;
                // With h = 2, dk = 2.5 and gradation 1.05, rk is 1.5 and the corner is lowered to
                // 2 + 0.0488 * 1.5, about 2.073. A gradation below 1 has a negative logarithm, and
                // lower ignores a result that is not positive.
                lower(d, f[k], h + std::log(d.gradation) * rk);
            }
        }
    }
}

// 11. and the sweep over every tetrahedron.
int sweep(Near3DSession* s) {
    Near3DData& d = *s->data;
    int count = 0;
    if (lattix_mesh_get_tetrahedron_count(d.volume_mesh, &count) != 0)
        return fail(s, -99001024, "%s: unable to get tetrahedron count\n");
    for (int k = 1; k <= count; ++k) {
        int t[4];
        // A tetrahedron that cannot be read, or names a vertex the mesh does not have, is
        // not measured.
        if (lattix_mesh_get_tetrahedron_vertices(d.volume_mesh, k, t) != 0 || t[0] <= 0) continue;
        double p[4][3];
        bool ok = true;
        for (int c = 0; c < 4 && ok; ++c) {
            ok = t[c] >= 1 && t[c] <= d.volume_vertex_count;
            // Surface vertices take their coordinates from the input mesh, the others from the
            // volume mesh. A number out of range also selects a mesh here, but ok is already false
            // and nothing is read from it.
            lattix_mesh_t* from = t[c] <= d.surface_vertex_count ? d.surface_mesh : d.volume_mesh;
            ok = ok && lattix_mesh_get_vertex_coordinates(from, t[c], p[c]) == 0;
        }
        if (ok) measure(d, t, p);
    }
    return 0;
}

}  // namespace

// Returns 0 with the thicknesses in vertex_size, or -1. Missing session, data or surface mesh
// gives -1 without a message; later failures send one. The stages are chained with ||, so they run
// from left to right and stop at the first that fails.
int lattix_proximity_compute_tetra(Near3DSession* s) {
    if (s == nullptr || s->data == nullptr || s->data->surface_mesh == nullptr) return -1;
    Near3DData& d = *s->data;
    // 2. to 5.
    if (lattix_mesh_get_vertex_count(d.surface_mesh, &d.surface_vertex_count) != 0)
        return fail(s, -99000740, "%s: unable to get surface vertex count\n");
    // Computes the divisor afresh from gradation and nb_layers on each run. It has to precede the
    // stages because volume_mesh may multiply the value and hash_and_hmax then uses it.
    lattix_proximity_compute_divisor(s);
    if (d.debug >= 4 && lattix_mesh_write_mesh(d.surface_mesh, "Near3D-debug-skin.mesh") != 0)
        return fail(s, -99000746, "%s: unable to write surf mesh [debug4]\n");
    if (d.verbose >= 1) {
        message(s, "%s: [verbose1] %s == %g\n", "gradation", d.gradation);
        message(s, "%s: [verbose1] %s == %lld\n", "nb_layers", static_cast<long long>(d.nb_layers));
        message(s, "%s: [verbose1] %s == %g\n", "cosangle", d.cosangle);
        message(s, "%s: [verbose1] %s == %lld\n", "holes", static_cast<long long>(d.holes));
        message(s, "%s: [verbose1] %s == %lld\n", "mark_intersections",
                static_cast<long long>(d.mark_intersections));
        message(s, "%s: [verbose1] %s == %g\n", "divisor", d.divisor);
    }
    // 6. to 11.
    if (start_volume_session(s) != 0 || volume_mesh(s) != 0 || prepare_arrays(s) != 0 ||
        hash_and_hmax(s) != 0)
        return -1;
    return sweep(s);
}

}  // namespace polish
