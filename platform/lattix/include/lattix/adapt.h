/* The surface adaptation mesher of the meshing family (library lattix-adapt).
 *
 * A session remeshes part of a triangle surface towards the sizes of a size map: the
 * triangles whose required property is set are kept exactly (the same corners at the same
 * coordinates, the same tag); the other ("free") triangles are remeshed by the surface
 * optimiser's engine (lattix-polish) towards the per-vertex sizes of the map. Every side of a
 * free triangle that is not shared with exactly one other free triangle (the border with the
 * required triangles, an open border of the surface, a side of more than two triangles) is
 * kept with its two end vertices, as is every vertex of a required triangle, so the result
 * joins the kept triangles without a crack. The remeshed part keeps the orientation of the
 * free triangles.
 *
 * Result (lattix_adapt_get_mesh): the vertices that the result's triangles use, the input's
 * first in input order (unchanged coordinates), then the new ones; the required triangles
 * in input order with their tags, then the remeshed triangles. A remeshed triangle on the
 * three corners of an input free triangle carries that triangle's tag; every other one
 * carries -1. With no free triangle the result is the input. Vertices and triangles carry no
 * other property.
 *
 * Order of calls: lattix_adapt_session_new; lattix_adapt_set_surface_mesh;
 * lattix_adapt_set_sizemap (a type-4 map on that mesh; required); any lattix_adapt_set_param;
 * lattix_adapt_compute; lattix_adapt_get_mesh, read the mesh, lattix_adapt_regain_mesh;
 * lattix_adapt_session_delete. The input mesh and size map are read through their getters
 * (get-callbacks included) during the compute step and must stay valid until then.
 *
 * The optimiser's engine is process-wide: one computation at a time in a process. A compute
 * while an optimiser session lives elsewhere in the process fails (-1, message -7001500).
 *
 * Parameters (lattix_adapt_set_param, name and value as text):
 *   "verbose"     integer >= 0; from 1 on the compute step reports what it kept and made
 *                 (number 0)                                          (default 0)
 *   "adaptation"  "surface": the surface's triangles are adapted      (default "surface")
 *
 * Statuses: 0 success; -1 failure or refusal, reported by an error message through the
 * context's message callback; -5 memory short.
 *
 * Error messages:
 *   -7001010  unknown parameter name (the text names it)
 *   -7001011  a value a parameter does not take (the text names both)
 *   -7001020  a call out of order or a bad argument (no mesh, no size map, a size map on
 *             another mesh, the result lent)
 *   -7001030  an unreadable input mesh or size map (counts, vertex numbers, coordinates, a
 *             size that is not a positive number)
 *   -7001500  the remeshing failed (the text says where; the engine's own error follows it)
 *   -7004300  a size map of another type than 4 ("incompatible sizemap type") */
#ifndef LATTIX_ADAPT_H
#define LATTIX_ADAPT_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_adapt_session_t lattix_adapt_session_t;

/** A new session attached to the context (deleting the context deletes the session); null
 *  for a null context or when memory is short. */
lattix_adapt_session_t* lattix_adapt_session_new(lattix_context_t* context);
/** Frees the session with its result mesh, also one not given back; null does nothing. */
void lattix_adapt_session_delete(lattix_adapt_session_t* session);

/** The surface to adapt (not owned). Replaces an earlier surface and drops any result; -1
 *  for a null mesh or while the result is lent. */
int lattix_adapt_set_surface_mesh(lattix_adapt_session_t* session, lattix_mesh_t* mesh);
/** The sizes to adapt to: a map of type 4 on the surface mesh (not owned). Another type is
 *  refused with message -7004300 (-1); null or while the result is lent -1. */
int lattix_adapt_set_sizemap(lattix_adapt_session_t* session, lattix_sizemap_t* sizemap);
int lattix_adapt_set_param(lattix_adapt_session_t* session, const char* name, const char* value);

/** Reads the surface and the sizes and adapts the free triangles; on failure the session
 *  holds no result. */
int lattix_adapt_compute(lattix_adapt_session_t* session);

/** Lends the result of the last compute; -1 before a compute succeeded. The same mesh is
 *  lent until it is given back. */
int lattix_adapt_get_mesh(lattix_adapt_session_t* session, lattix_mesh_t** mesh);
/** Takes the lent result back; -1 for a mesh that is not the one lent. */
int lattix_adapt_regain_mesh(lattix_adapt_session_t* session, lattix_mesh_t* mesh);
/** This mesher lends no size map: a null map is accepted (0), any other refused (-1). */
int lattix_adapt_regain_sizemap(lattix_adapt_session_t* session, lattix_sizemap_t* sizemap);

#ifdef __cplusplus
}
#endif

#endif
