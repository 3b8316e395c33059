/* The hexahedral mesher of the meshing family (library lattix-hexa).
 *
 * A Cartesian mesher: the box of the input surface is cut into cubes of one edge length, and
 * every cube whose centre lies inside the closed surface becomes a hexahedron. The boundary
 * of the result is therefore a staircase that follows the surface only to within one cube;
 * curved walls are not fitted.
 *
 * Cube edge: "max_size" when set, else "min_size", else the mean edge length of the input
 * triangles; with a size map, its smallest size when that is smaller. Cubes are uniform. The
 * grid starts at the low corner of the input's box; where the box's extent is a whole number
 * of cubes (within 1e-6 of one cube) the grid ends exactly at the box.
 *
 * Regions: the triangles split space into regions (two cube centres are in one region when
 * they can be joined through neighbouring cube centres without touching a triangle). The
 * region around everything is the outside. Without subdomains every other region is meshed
 * (with "components" "outside_skin_only" only the regions that border the outside), all with
 * tag 1. With subdomains, a region is meshed when a subdomain's seed triangle borders it on
 * the side the orientation gives (1: the side the triangle's normal points to, -1: the other
 * side); its hexahedra carry that subdomain's tag, the first such subdomain's when several
 * name one region. Regions no seed names are left empty.
 *
 * Result: vertices shared between neighbouring hexahedra (the mesh is conforming), hexahedra
 * right-handed (the copy (e, f, g, h) of the base (a, b, c, d) lies on the side of the base's
 * normal, as lattix/mesh.h orders them), each of positive volume, and the boundary
 * quadrangles: every side of a hexahedron whose neighbour across it is not meshed or carries
 * another tag, numbered around that side so that its normal points out of the hexahedron,
 * with the hexahedron's tag. A side between two tags is therefore given twice, once per tag.
 *
 * Order of calls: lattix_hexa_session_new; lattix_hexa_set_surface_mesh; optionally
 * lattix_hexa_set_sizemap; any lattix_hexa_set_param; lattix_hexa_compute_volume_mesh;
 * lattix_hexa_get_mesh, read it, lattix_hexa_regain_mesh; lattix_hexa_session_delete. The
 * input mesh and size map are read during the compute step and must stay valid until then.
 *
 * Statuses: 0 success; -1 failure or refusal, reported by an error message through the
 * context's message callback. The mesher is our own code without outside libraries and
 * runs in the caller's process; a grid beyond kLattixHexaMaxCells cubes is refused (3000)
 * before anything is allocated.
 *
 * Parameters (lattix_hexa_set_param, name and value as text). Accepted, with their values:
 *   "verbose" integer >= 0; "components" "all", "outside_skin_only" or "outside_components"
 *   (the last two mesh only the regions that border the outside); "min_size", "max_size",
 *   "geometric_approximation_angle", "ridge_angle" reals >= 0; "physical_size_mode"
 *   "local" or "global"; "geometric_size_mode" "local" or "global"; "manifold_geometry",
 *   "flatten_hexa_sides", "allow_invalid_elements", "enforce_constant_layer_size",
 *   "compute_ridges", "fill_holes", "recover_sharp_angles" "yes" or "no"; "tags" "clear" or
 *   "respect"; "max_number_of_threads", "max_memory", "min_level", "max_level",
 *   "sizemap_level" integers >= 0; "boundary_layer_size_mode" any text; "element_order"
 *   "linear" or "quadratic". Only the sizes, "components" and "verbose" change the result.
 *
 * Error messages (|number| mod 1000000 names the fault):
 *   -1001010  unknown parameter name (the text names it)
 *   -1001011  a value a parameter does not take (the text names both)
 *   -1001020  a call out of order or a bad argument
 *   -1002210  the surface is open: an edge of only one triangle (integer data: its 2 vertices)
 *   -1002212  the surface crosses itself (integer data: the two triangles, from 1)
 *   -1002220  the face that marks a subdomain's side is not one of the input's triangles, or
 *             is given as another kind of entity (integer data: subdomain number, face)
 *   -1002270  the result holds no hexahedron (the cubes are larger than the part, or no
 *             marking face names an inside region)
 *   -1003000  the grid would be too large
 *   -1001030  an unreadable input mesh (counts, vertex numbers, coordinates) or size map */
#ifndef LATTIX_HEXA_H
#define LATTIX_HEXA_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_hexa_session_t lattix_hexa_session_t;

/** The largest number of cubes of the grid over the input's box. */
#define kLattixHexaMaxCells 50000000LL

/** A new session attached to the context (deleting the context deletes the session); null
 *  for a null context or when memory is short. */
lattix_hexa_session_t* lattix_hexa_session_new(lattix_context_t* context);
/** Frees the session with its result mesh, also one not given back; null does nothing. */
void lattix_hexa_session_delete(lattix_hexa_session_t* session);

/** The closed triangle surface to mesh, with triangle tags and subdomains when it has them
 *  (read by the compute step; not owned). Drops an earlier result. -1 while it is lent. */
int lattix_hexa_set_surface_mesh(lattix_hexa_session_t* session, lattix_mesh_t* mesh);
/** A size map of type 4 over a mesh of points (read by the compute step; not owned); null
 *  removes it. Only its smallest size is used. */
int lattix_hexa_set_sizemap(lattix_hexa_session_t* session, lattix_sizemap_t* sizemap);
int lattix_hexa_set_param(lattix_hexa_session_t* session, const char* name, const char* value);

/** Meshes the volume; the previous result is dropped first. */
int lattix_hexa_compute_volume_mesh(lattix_hexa_session_t* session);

/** Lends the result: vertices, boundary quadrangles and hexahedra with their tags. The same
 *  mesh is lent on each call until given back as often as it was lent. -1 before a compute
 *  step has succeeded. */
int lattix_hexa_get_mesh(lattix_hexa_session_t* session, lattix_mesh_t** mesh);
int lattix_hexa_regain_mesh(lattix_hexa_session_t* session, lattix_mesh_t* mesh);

#ifdef __cplusplus
}
#endif

#endif
