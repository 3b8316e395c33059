/* The hybrid boundary-layer mesher of the meshing family (library lattix-layer).
 *
 * It grows layers of cells inward from a closed surface of triangles and quadrangles and
 * fills what is left with a core. The layers: every vertex moves along its inward normal (the
 * faces' normals around it, weighted by their angles there, pointing into the volume the
 * surface encloses; with "smooth_normals" yes, averaged with its neighbours' before use), the
 * normal lengthened so that each layer is as high across every face around the vertex as it
 * is asked to be. Layer i (from 0) is h * g^i high: h "boundary_layer_global_initial_height",
 * or for faces of a tag given its own height (lattix_hybrid_set_initial_height_on_surface_tag)
 * that height, a vertex taking the least height of its faces; g
 * "boundary_layer_geometric_progression". With
 * "boundary_layer_height_relative_to_local_surface_size" yes, h is a fraction of the mean length of
 * the edges at the vertex. Every triangle gives one prism per layer, every quadrangle one
 * hexahedron; the input vertices are never moved and are vertices 1..n of the result in input
 * order.
 *
 * The core fills the volume inside the last layer: "tetra_dominant" tetrahedra through the
 * family's tetrahedral mesher (lattix/tetra.h), a pyramid standing on every inner quadrangle so
 * that the tetrahedra meet triangles only; "extrusion_only" no core; "hexa_dominant" and
 * "cartesian_core" the tetrahedral core, with information message 1002400 saying so.
 *
 * Collisions: a vertex whose normal meets another part of the surface closer than twice its
 * layers' total height (so that the layers of both walls and a core fit) collides. With
 * "collision_mode" "decrease" its heights are lowered to fit, and so are the heights of the
 * vertices of a cell that would turn over; "stop" fails the run instead (-1002300).
 *
 * Sharp turns: a vertex where no inward direction lies within 78 degrees of every face around
 * it (faces facing opposite ways at a thin step, a wedge narrower than about 23 degrees) gets
 * no layers in "decrease" mode: the cells over its faces close onto it (a pyramid over a
 * triangle with one such corner, a tetrahedron with two, none with three) and the core meets
 * the surface there; so does a vertex whose cells still turn over after its heights were
 * lowered eight times. Information message 1002330 gives their count and the first (integer
 * data: the count, the vertex). In "stop" mode, and at a quadrangle's corner, the run fails
 * (-1002320, the text giving the vertex's coordinates and how far apart its faces face).
 *
 * Result: vertices, the input's triangles and quadrangles with their tags (the boundary),
 * prisms and hexahedra of the layers (pyramids and tetrahedra where they close onto a vertex
 * without layers), pyramids and tetrahedra of the core, every cell tag 1,
 * right-handed (lattix/mesh.h) and of positive volume, the mesh conforming.
 *
 * Order of calls: lattix_hybrid_session_new; lattix_hybrid_set_surface_mesh; any of the
 * setters; lattix_hybrid_compute_mesh; lattix_hybrid_get_mesh, read it,
 * lattix_hybrid_regain_mesh; lattix_hybrid_session_delete. The input mesh is read during the
 * compute step and must stay valid until then.
 *
 * Statuses: 0 success; -1 failure or refusal, with an error message through the context's
 * message callback; -5 memory short.
 *
 * Parameters (lattix_hybrid_set_param, name and value as text; another name fails with
 * -1001010, a value a parameter does not take with -1001011, both naming them):
 *   "number_of_boundary_layers" integer 1..100 (3); "boundary_layer_global_initial_height"
 *   real > 0 (0.1; a fraction when relative); "boundary_layer_geometric_progression" real in
 *   [1, 10] (1.2); "boundary_layer_height_relative_to_local_surface_size" "yes"/"no" ("no");
 *   "smooth_normals" "yes"/"no" ("no"); "collision_mode" "decrease" or "stop" ("decrease");
 *   "element_generation" "tetra_dominant", "hexa_dominant", "extrusion_only" or
 *   "cartesian_core" ("tetra_dominant"); "gradation" real >= 1 (1.05), the core's growth of
 *   sizes; "boundary_layer_size_mode" any text (per-tag heights apply when it is exactly
 *   "local"; "global"); accepted without effect on the result: "verbose", "max_number_of_threads",
 *   "normal_direction" integers; "boundary_layer_max_element_angle", "max_element_angle",
 *   "multinormal_angle_threshold", "global_physical_size" reals >= 0; "add_multinormals",
 *   "boundary_layer_imprinting", "boundary_layer_snapping", "add_blending_constraints"
 *   "yes"/"no".
 *
 * Error messages (integer data are numbers from 1):
 *   -1001010 / -1001011  unknown parameter / value (the text names them)
 *   -1001020  a call out of order or a bad argument
 *   -1001030  an unreadable input mesh (counts, vertex numbers, coordinates)
 *   -1002210  the surface is open or not consistently oriented at an edge (its 2 vertices)
 *   -1002211  the surface encloses no volume
 *   -1002300  layers collide at a vertex in "stop" mode (the vertex)
 *   -1002310  a layer cell turns over at a vertex and its heights cannot be lowered (the vertex)
 *   -1002320  the surface turns too sharply at a vertex for layers (the vertex; the text gives
 *             its coordinates and the largest angle between the faces around it)
 *   the tetrahedral mesher's own messages for a core it cannot mesh. */
#ifndef LATTIX_HYBRID_H
#define LATTIX_HYBRID_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_hybrid_session_t lattix_hybrid_session_t;

/** A new session attached to the context; null for a null context or when memory is short. */
lattix_hybrid_session_t* lattix_hybrid_session_new(lattix_context_t* context);
/** Frees the session with its result mesh, also one not given back; null does nothing. */
void lattix_hybrid_session_delete(lattix_hybrid_session_t* session);

/** The closed surface (triangles and quadrangles with their tags; read by the compute step,
 *  not owned). Drops an earlier result. -1 while the result is lent. */
int lattix_hybrid_set_surface_mesh(lattix_hybrid_session_t* session, lattix_mesh_t* mesh);
int lattix_hybrid_set_param(lattix_hybrid_session_t* session, const char* name, const char* value);
/** Faces of the tag start their layers at this height (> 0) in "local" size mode. */
int lattix_hybrid_set_initial_height_on_surface_tag(lattix_hybrid_session_t* session, int tag,
                                                    double height);
/** Tags on which layers are imprinted or snapped: recorded; the layers cover every face. */
int lattix_hybrid_set_boundary_layer_imprinting_tag(lattix_hybrid_session_t* session, int tag);
int lattix_hybrid_set_boundary_layer_snapping_tag(lattix_hybrid_session_t* session, int tag);

/** Grows the layers and meshes the core; the previous result is dropped first. */
int lattix_hybrid_compute_mesh(lattix_hybrid_session_t* session);

/** Lends the result; the same mesh on each call until given back as often as lent. -1 before
 *  a compute step has succeeded. */
int lattix_hybrid_get_mesh(lattix_hybrid_session_t* session, lattix_mesh_t** mesh);
int lattix_hybrid_regain_mesh(lattix_hybrid_session_t* session, lattix_mesh_t* mesh);

#ifdef __cplusplus
}
#endif

#endif
