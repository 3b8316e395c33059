/* The surface mesh optimiser of the meshing family (library lattix-polish).
 *
 * On a lattix context the caller creates one optimiser session, gives it a triangulated surface
 * mesh (and optionally a size map), sets parameters by name, computes once, takes back the
 * optimised mesh and the size maps built on it, gives each back and deletes the session. The
 * engine keeps its state in process-wide variables, so at most one session lives in a process
 * at a time; a second lattix_polish_session_new returns null until the first is deleted
 * (directly, or by deleting its context).
 *
 * Order of calls: lattix_polish_session_new; the callback and banner setters if wanted;
 * lattix_polish_set_surface_mesh (required), lattix_polish_set_sizemap (optional),
 * lattix_polish_set_param any number of times; lattix_polish_compute, a single time;
 * lattix_polish_get_mesh and, while holding that mesh, the size-map getters; every output
 * given back with its regain call; lattix_polish_session_delete.
 *
 * Statuses: 0 success, -1 refused or failed; creators return null on failure. Nothing is
 * thrown across this interface and the process is never ended.
 *
 * Messages reach the session's message callback (copied from the context, or set with
 * lattix_polish_set_message_callback) only when the context, the callback and its user data
 * are all non-null; otherwise they are written to standard error after the line head
 * "LX-Polish: [no message callback yet] ". Numbers: -(6000000 + code) for an error,
 * 6000000 + code for a warning, 0 for information lines, reports and banners, 9001 for
 * progress. The interrupt callback is kept but never asked: a computation cannot be
 * cancelled. */
#ifndef LATTIX_POLISH_H
#define LATTIX_POLISH_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PolishSession lattix_polish_session_t;

/** \name Version and status */
/** 2025, 1 and 0. */
int lattix_polish_get_version_major(void);
int lattix_polish_get_version_minor(void);
int lattix_polish_get_version_patch(void);
/** "LX-Polish 2025 1.0.0"; static, never null. */
const char* lattix_polish_get_version_string(void);
/** Status category of the last numbered message of the process: its four-digit code / 100
 *  for an error, that plus 100 for a warning, 0 before any message (e.g. 40 for an unknown
 *  parameter name, 42 for a bad value, 143 for the gradation range warning). */
int lattix_polish_get_EXE_status(void);

/** \name Session */
/** A new session on context, or null: for a null context, while another session lives, or
 *  when memory is short (then nothing stays attached or counted). The start banner is sent
 *  when the context's banner mode is 1 or 2. */
lattix_polish_session_t* lattix_polish_session_new(lattix_context_t* context);
/** Sends the reports, the message summary and the end banner, then frees the session and
 *  its working memory. Outputs still held stay valid until the context is deleted. Null,
 *  or a pointer that is not the live session, does nothing. */
void lattix_polish_session_delete(lattix_polish_session_t* session);

/** \name Banner */
/** mode 0 (no banners), 1 or 2 (start and end banners); -1 for another mode or a null or
 *  stale session. */
int lattix_polish_session_set_banner(lattix_polish_session_t* session, int mode);
/** Writes the banner mode to *mode; -1 for a null or stale session or a null mode. */
int lattix_polish_session_get_banner(lattix_polish_session_t* session, int* mode);

/** \name Callbacks */
/** Installs the message callback; a null callback restores the context's callback and user
 *  data. -1 for a null or stale session. */
int lattix_polish_set_message_callback(lattix_polish_session_t* session,
                                       lattix_message_callback_t callback, void* user_data);
/** The same for the interrupt callback (kept for the interface; never called). */
int lattix_polish_set_interrupt_callback(lattix_polish_session_t* session,
                                         lattix_interrupt_callback_t callback, void* user_data);

/** \name Inputs
 *  Each input is accepted once per session and only before compute has read the inputs
 *  and while no output is held; -1 otherwise or for a null argument. The input is not
 *  owned and is read at compute: it must live until then. */
int lattix_polish_set_surface_mesh(lattix_polish_session_t* session, lattix_mesh_t* mesh);
int lattix_polish_set_sizemap(lattix_polish_session_t* session, lattix_sizemap_t* sizemap);

/** \name Parameters
 *  Sets parameter name to the text value; the last value wins. Kinds: switches take "yes",
 *  "1", "true" or "no", "0", "false"; integers and reals the whole text as a number (integers
 *  also in hexadecimal after 0x and octal after a leading 0); sizes a number not below 0,
 *  optionally followed by "r" (relative to the input's bounding-box diagonal) or "%"
 *  (relative, in percent); words one of the key's listed words. Setting "debug" to yes also
 *  sets "dump"; a negative "verbose" turns "debug" on and keeps its absolute value.
 *  "uniform_subdivide_level" refuses levels above 46340 as out of range: a triangle becomes
 *  level x level triangles, and their numbers are 32-bit.
 *  Returns 0 when stored; -1 for a null or stale session, after compute has read the inputs
 *  or while an output is held (every key but "file_io_time"; no message), for an unknown
 *  name (error 4000, EXE status 40) or a value the key refuses (error 4200, EXE status 42;
 *  the key keeps its earlier value). */
int lattix_polish_set_param(lattix_polish_session_t* session, const char* name, const char* value);

/** \name Compute
 *  Reads the inputs (once) and runs the optimisation: check, preparation, preprocessing,
 *  remeshing, optimisation, quadrangles, reports, quadratic elements. Progress goes to the
 *  message callback (9001) when verbose is odd. Returns 0; -1 for a null or stale session,
 *  without an input mesh, while an output is held, on a second call (no message), or after
 *  the message of the step that failed. */
int lattix_polish_compute(lattix_polish_session_t* session);

/** \name Outputs
 *  A getter writes the output to *out and counts one reference; -1 (nothing counted) for a
 *  null argument, before the optimisation phase of compute has completed, without a held
 *  output mesh (size maps), or when the output cannot be built. Each reference is given
 *  back with the regain call; the last regain deletes the output (a later getter builds a
 *  new one). A regain of an object the session did not hand out, or of one given back
 *  already, gives -1. */
int lattix_polish_get_mesh(lattix_polish_session_t* session, lattix_mesh_t** out);
int lattix_polish_regain_mesh(lattix_polish_session_t* session, lattix_mesh_t* mesh);
int lattix_polish_get_sizemap(lattix_polish_session_t* session, lattix_sizemap_t** out);
int lattix_polish_get_proximity_sizemap(lattix_polish_session_t* session, lattix_sizemap_t** out);
int lattix_polish_get_proximity_sizemap_aniso(lattix_polish_session_t* session,
                                              lattix_sizemap_t** out);
int lattix_polish_regain_sizemap(lattix_polish_session_t* session, lattix_sizemap_t* sizemap);

/** \name Extra data
 *  Writes one named field of the result to path as a ".bb" solution file, whole or not at
 *  all: "metric", "Gaussian_curvatures", "face_coplanarity", "vertex_degree", "map_check",
 *  "Hausdorff_dist", "average_radius", "quality", "gradation_check", "eigen_metric",
 *  "average_edge_length" or "proximity". The result is not changed by it. Returns 0 when
 *  written; -1 for a null argument or before a computation has finished (no message), for an
 *  unknown name (error 797) or when the field cannot be computed or the file written (error
 *  807). */
int lattix_polish_write_extra_data(lattix_polish_session_t* session, const char* name,
                                   const char* path);

#ifdef __cplusplus
}
#endif

#endif
