/* Surface proximity sizes of a surface mesh, without remeshing it (library lattix-polish).
 *
 * On a lattix context the caller creates a proximity session, gives it a surface mesh once,
 * sets parameters by name, computes once and reads a size or a metric per vertex. The
 * compute runs an optimiser session that only checks the mesh, with the surface proximity
 * on: while it lives (from the compute until the proximity session is deleted) no other
 * optimiser session can be made in the process, and the compute fails while one lives.
 *
 * Vertex numbers are 1-based numbers of the checked mesh: they equal the input's when every
 * input vertex is used by an element or an edge of the input; the numbers behind an unused
 * vertex move down.
 *
 * Statuses: 0 success, -1 refused or failed (a null session gives -1 without a message).
 * Messages carry the program name "Near2D": errors -99000065 to -99000553, the ridge-angle
 * warning 99000223, information 1. */
#ifndef LATTIX_PROXIMITY2D_H
#define LATTIX_PROXIMITY2D_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Near2DSession lattix_proximity2D_session_t;

/** A new session on context, attached to it (deleting the context deletes the session), or
 *  null for a null context or when memory is short. */
lattix_proximity2D_session_t* lattix_proximity2D_session_new(lattix_context_t* context);
/** Frees the session and all it computed; the input mesh stays the caller's. Null: nothing. */
void lattix_proximity2D_session_delete(lattix_proximity2D_session_t* session);

/** The surface mesh, once; -1 for a null argument, a second mesh, or when its vertices
 *  cannot be read (the mesh then stays set). Read again at compute: it must live until then. */
int lattix_proximity2D_set_surface_mesh(lattix_proximity2D_session_t* session, lattix_mesh_t* mesh);

/** Sets a parameter recognised by the first letter of key (for "m" the first two):
 *  "accelerator", "debug", "gradation" (default 1.05), "maxsize" (default the bounding-box
 *  diagonal), "minsize" (default none), "nb_layers" (default 1), "ridge_angle" (degrees;
 *  default -1: no ridges; a negative value is warned of and kept), "verbose". A number may be
 *  followed by other characters, which are ignored ("3 " is 3). -1 for an unknown key, a
 *  value without a number, or a negative count. */
int lattix_proximity2D_set_param(lattix_proximity2D_session_t* session, const char* key,
                                 const char* value);

/** A null callback restores the context's. */
int lattix_proximity2D_set_message_callback(lattix_proximity2D_session_t* session,
                                            lattix_message_callback_t callback, void* user_data);
/** Kept only: a computation cannot be interrupted. */
int lattix_proximity2D_set_interrupt_callback(lattix_proximity2D_session_t* session,
                                              lattix_interrupt_callback_t callback,
                                              void* user_data);

/** Computes the proximity sizes, once: -1 without a mesh, on a second call, while another
 *  optimiser session lives, or when the check fails. */
int lattix_proximity2D_compute(lattix_proximity2D_session_t* session);

/** The proximity size at vertex i; -1 before a successful compute or for a vertex outside
 *  the mesh. */
int lattix_proximity2D_get_vertex_size(lattix_proximity2D_session_t* session, int i, double* size);
/** The proximity metric at vertex i, as m11, m12, m22, m13, m23, m33: the proximity size
 *  along the direction of the facing part, the bounding-box diagonal across it. */
int lattix_proximity2D_get_vertex_metric(lattix_proximity2D_session_t* session, int i,
                                         double* metric);

#ifdef __cplusplus
}
#endif

#endif
