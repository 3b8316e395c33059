/* The tetrahedral mesher of the meshing family (library lattix-volume).
 *
 * TetGen runs in the helper program lattix-tetgen (in Kilnbox/ beside the library folder, or
 * in $MOLVEX_KILNBOX), one process per run; the boundary step's process waits, holding its
 * mesh, for the first volume run and carries it on (so the boundary is recovered once), and
 * ends with the session or the next boundary step. Whatever ends a run (an assertion of
 * TetGen, a crash, the time limit) fails the step with message -1001500 and leaves the
 * session as it was before the step. Sessions are independent and may mesh at the same time on different
 * threads.
 *
 * A session meshes the volume bounded by a closed triangle surface, keeping the surface
 * exactly: every input vertex keeps its coordinates and is vertex 1..n of the result in
 * input order, and every input triangle is a boundary face of the result (unless the
 * boundary step answers 1, below).
 *
 * Order of calls: lattix_tetra_session_new; lattix_tetra_set_surface_mesh; any
 * lattix_tetra_set_param; lattix_tetra_mesh_boundary; then, as wanted and in this order,
 * lattix_tetra_insert_volume_vertices, lattix_tetra_optimise_volume_regular,
 * lattix_tetra_optimise_volume_overconstrained, lattix_tetra_optimise_volume_sliver
 * (or lattix_tetra_compute_mesh for boundary, insertion and regular optimisation at once);
 * lattix_tetra_get_mesh, read the mesh, lattix_tetra_regain_mesh;
 * lattix_tetra_session_delete. The input mesh is read through its getters during the steps
 * and must stay valid until the session is deleted.
 *
 * Statuses: 0 success; 1 (boundary step and compute only) a volume mesh was made but the
 * boundary had to be changed (warnings 1008423 and 1008441 list the input faces and edges
 * that are not in it); -1 failure or refusal, reported by an error message; -5 memory
 * short; -200 interrupted by the interrupt callback of the session's context.
 *
 * Parameters (lattix_tetra_set_param, name and value as text; another name or a bad value
 * fails with message -1001010 or -1001011):
 *   "verbose"                 integer >= 0; from 1 on, steps report messages 1001001 and
 *                             the result's statistics 1003500      (default 0)
 *   "components"              "all": every region enclosed by the surface is meshed;
 *                             "outside_components": regions enclosed entirely by other
 *                             regions (cavities) are left empty   (default "outside_components")
 *   "component"               "1" as "outside_components", "0" as "all"
 *   "optimisation_level"      "light", "medium", "standard" or "strong" (default "standard")
 *   "gradation"               real >= 1, growth of element sizes away from the surface
 *                                                                   (default 1.05)
 *   "centralpoint"            "yes" or "no"                          (default "yes")
 *   "pthreads_mode"           "safe", "aggressive" or "none"         (default "none")
 *   "max_number_of_threads"   integer >= 1                           (default 1)
 *   "use_volume_proximity"    "yes" or "no"                          (default "no")
 *   "volume_proximity_layers" integer >= 0                           (default 0)
 *   "boundary_regeneration"   "safe": the surface is kept whenever it can be; when it
 *                             cannot, the boundary step splits it and answers 1 (default)
 *   "use_deprecated_errors"   "yes" or "no": input diagnostics use the numbers -1003103 ..
 *                             -1003107 with vertex numbers only      (default "no")
 *   "max_error_count"         integer >= 1: diagnostics sent per step (default 100)
 *   "time_limit"              real >= 0: seconds one TetGen run may take before it is
 *                             ended and the step fails; 0 for none   (default 0)
 *
 * Diagnostics of the input (errors unless said otherwise; integer data are numbers from 1):
 *   -1005150  a vertex lies on a triangle:     vertex, triangle's 3 vertices
 *   -1005120  an edge crosses a triangle:      edge's 2 vertices, triangle's 3 vertices
 *   -1005110  two edges cross:                 first edge's 2 vertices, second edge's 2
 *   -1005505  a triangle without area:         triangle number, its 3 vertices; real data:
 *                                              its inradius
 *   -1005130  the surface is open at an edge:  the edge's 2 vertices
 *    1005200  warning, a triangle is repeated: its 3 vertices (the repeat is ignored)
 * With "use_deprecated_errors" the five errors are numbered -1003103, -1003104, -1003105,
 * -1003106 and -1003107 in this order and carry vertex numbers only.
 * Other errors: -1001020 a call out of order or a bad argument; -1001030 an unreadable
 * input mesh (counts, vertex numbers, coordinates) or one beyond what the mesher can take
 * (integer data: the vertices concerned): a coordinate beyond single precision's range; two
 * vertices at one place or nearer than 1e-8 of the largest coordinate or box diagonal; a
 * closed part thinner than 1e-8 of its box diagonal; -1001200 interrupted; -1001500 the
 * mesher failed (integer datum: its code: TetGen's own, 1 memory short, 2 internal error,
 * 3 self-intersection, 4 small feature, 5 close faces, 10 bad input; 11 an input vertex
 * moved, 12 a flat element; 13 TetGen ended by a signal (an assertion aborts it), 14 the time
 * limit passed, 15 no well-formed answer, 16 the helper program cannot be run, 17 the input
 * mesh read again for the volume run is not the one the boundary step meshed (the session then
 * has no result until the next boundary step); the text says what happened, with the
 * helper's first line of output when there is one). */
#ifndef LATTIX_TETRA_H
#define LATTIX_TETRA_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_tetra_session_t lattix_tetra_session_t;

#define LATTIX_TETRA_STATUS_BOUNDARY_CHANGED 1
#define LATTIX_TETRA_STATUS_INTERRUPTED (-200)

/** A new session attached to the context (deleting the context deletes the session); null
 *  for a null context or when memory is short. */
lattix_tetra_session_t* lattix_tetra_session_new(lattix_context_t* context);
/** Frees the session with its result mesh, also one not given back; null does nothing. */
void lattix_tetra_session_delete(lattix_tetra_session_t* session);

/** The closed triangle surface to mesh (read from the first step on; not owned). Replaces
 *  an earlier surface and drops any result. -1 while the result mesh is lent. */
int lattix_tetra_set_surface_mesh(lattix_tetra_session_t* session, lattix_mesh_t* mesh);
int lattix_tetra_set_param(lattix_tetra_session_t* session, const char* name, const char* value);
/** Messages of this session go to callback instead of the context's; null restores the
 *  context's callback. */
int lattix_tetra_set_message_callback(lattix_tetra_session_t* session,
                                      lattix_message_callback_t callback, void* user_data);

/** Checks the surface and meshes the volume it bounds without inserting volume vertices
 *  beyond those needed to keep the boundary. */
int lattix_tetra_mesh_boundary(lattix_tetra_session_t* session);
/** The Delaunay tetrahedra of the surface vertices (their convex hull), before the boundary
 *  is enforced; tags 0. For measurements only. */
int lattix_tetra_mesh_before_boundary_integrity(lattix_tetra_session_t* session);
/** The volume steps; each needs the boundary step first. */
int lattix_tetra_insert_volume_vertices(lattix_tetra_session_t* session);
int lattix_tetra_optimise_volume_regular(lattix_tetra_session_t* session);
int lattix_tetra_optimise_volume_overconstrained(lattix_tetra_session_t* session);
int lattix_tetra_optimise_volume_sliver(lattix_tetra_session_t* session);
/** Boundary step, insertion and regular optimisation; status as the boundary step. */
int lattix_tetra_compute_mesh(lattix_tetra_session_t* session);

/** Lends the result: the vertices (the input's first), the boundary triangles with the
 *  input triangles' tags, and the tetrahedra with the tag of their region. The tag of a
 *  region is that of the subdomain whose seed triangle faces it when the input has
 *  subdomains; else, when the input has triangle tags, the tag of the lowest-numbered input
 *  triangle whose back (the side opposite its normal) faces the region (any side when none
 *  does); else the region's number from 1. The same mesh is lent on each call until given
 *  back as often as it was lent. -1 before a step has succeeded. The volume steps only record
 *  what they ask: the volume is meshed once, with every asked step together, when the result
 *  is first needed (here or in compute), so a failure of that run is reported here (-1 or -5,
 *  with its error message), the previous result kept. */
int lattix_tetra_get_mesh(lattix_tetra_session_t* session, lattix_mesh_t** mesh);
int lattix_tetra_regain_mesh(lattix_tetra_session_t* session, lattix_mesh_t* mesh);
/** \name Session state for callers that adjust their own measures after a step
 *  The option level is the stage of work a caller allows the session to reach after an
 *  interrupted step (0 and 1: the boundary only; 3: hand out what was made). The size
 *  coefficient is the factor by which the session scaled the sizes it aimed at. This
 *  mesher sizes nothing in its boundary step and meshes the same whatever the level
 *  holds: a new session holds level 0 and coefficient 1.0, and both keep what a caller
 *  sets. -1 for a null session or out place, or a coefficient that is not positive. */
int lattix_tetra_get_option_level(lattix_tetra_session_t* session, unsigned* level);
int lattix_tetra_set_option_level(lattix_tetra_session_t* session, unsigned level);
int lattix_tetra_get_size_coefficient(lattix_tetra_session_t* session, double* coefficient);
int lattix_tetra_set_size_coefficient(lattix_tetra_session_t* session, double coefficient);

/** This mesher lends no size map: a null map is accepted (0), any other refused (-1). */
int lattix_tetra_regain_sizemap(lattix_tetra_session_t* session, lattix_sizemap_t* sizemap);

#ifdef __cplusplus
}
#endif

#endif
