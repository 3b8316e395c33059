/* The surface mesh cleaner of the meshing family (library lattix-mend).
 *
 * Order of calls: lattix_cleaner_session_new; lattix_cleaner_set_surface_mesh; any
 * lattix_cleaner_set_param; lattix_cleaner_fix; lattix_cleaner_get_mesh, read the mesh,
 * lattix_cleaner_regain_mesh; lattix_cleaner_session_delete. The input mesh is read through
 * its getters (get-callbacks included) during the fix and must stay valid until then.
 *
 * What the fix does, in passes over the mesh:
 *   - coincident vertices (within 1e-10 of the box diagonal) become one;
 *   - triangles naming a vertex twice, and flat triangles (a corner on the opposite side,
 *     removed by splitting the neighbour across that side) are removed;
 *   - of triangles on the same three vertices only the first stays;
 *   - closed holes no wider than "min_hole_size" are filled (new vertices and triangles get
 *     tag 0);
 *   - with "resolution_length", sides longer than 4/3 of it are split at their middle (the
 *     halves keep the triangle's tag, the new vertex gets tag 0).
 * Required triangles and vertices are never changed, moved or removed; the corners of a
 * required triangle are required too. Every vertex and triangle that stays keeps its tag.
 * Vertices that no triangle uses are dropped unless required.
 *
 * The result mesh (lattix_cleaner_get_mesh) holds Vertices with tags and Triangles with tags,
 * numbered from 1. It is lent: the session refuses a new fix or input until it is given back.
 *
 * Parameters (name and value as text; another name or a bad value fails with message
 * -2001010 or -2001011):
 *   "verbose"             integer >= 0; from 1 on the fix reports what it changed (number 0)
 *                                                                         (default 0)
 *   "mode"                "fix"                                           (default "fix")
 *   "min_hole_size"       real >= 0, millimetres; 0 fills no hole       (default 0.1)
 *   "topology"            "respect": coincident vertices are merged only where both lie on
 *                         an open border; "ignore": always              (default "respect")
 *   "number_of_passes"    integer >= 1                                    (default 1)
 *   "remesh_planes"       "yes" or "no": with "no" a side between two coplanar triangles is
 *                         not split                                        (default "yes")
 *   "resolution_length"   real >= 0, millimetres; 0 splits nothing        (default 0)
 * The session keeps the text of every parameter it accepted (lattix_cleaner_get_param).
 *
 * Statuses: 0 success; -1 refusal or failure (a message says why: -2001020 a call out of
 * order or a bad argument, -2001030 an unreadable input mesh); -5 memory short. */
#ifndef LATTIX_CLEANER_H
#define LATTIX_CLEANER_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_cleaner_session_t lattix_cleaner_session_t;

/** A new session attached to the context; null for a null context. */
lattix_cleaner_session_t* lattix_cleaner_session_new(lattix_context_t* context);
/** Frees the session, and its result mesh even when it is still lent. Null does nothing. */
void lattix_cleaner_session_delete(lattix_cleaner_session_t* session);

int lattix_cleaner_set_surface_mesh(lattix_cleaner_session_t* session, lattix_mesh_t* mesh);
int lattix_cleaner_set_param(lattix_cleaner_session_t* session, const char* name,
                             const char* value);
/** Points *value at the text last accepted for the parameter (valid until the session sets it
 *  again or is deleted); -1 when the parameter was never set. */
int lattix_cleaner_get_param(lattix_cleaner_session_t* session, const char* name,
                             const char** value);

int lattix_cleaner_fix(lattix_cleaner_session_t* session);

/** Lends the result of the last fix; -1 before a fix succeeded. */
int lattix_cleaner_get_mesh(lattix_cleaner_session_t* session, lattix_mesh_t** mesh);
/** Takes the lent result back; -1 for a mesh that is not the one lent. */
int lattix_cleaner_regain_mesh(lattix_cleaner_session_t* session, lattix_mesh_t* mesh);

#ifdef __cplusplus
}
#endif

#endif
