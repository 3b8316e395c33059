/* The second boundary-layer mesher of the meshing family (library lattix-layer): the same
 * layer engine as the hybrid mesher (lattix/hybrid.h) behind a session interface of its own,
 * with layer settings per face tag through a set of size settings.
 *
 * Layers: faces whose tag has a constraint
 * (lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag) start
 * at its initial height r1 and grow by its progression r2; other faces at a tenth of the
 * surface's mean edge length, progression 1.2. The mesh stays conforming, so every face gets
 * the same number of layers: the largest count c1 of the constraints, or 3 without one.
 * Core: "element_target" "tetra" a tetrahedral core as the hybrid mesher's; "prism" and
 * "hexa" the same core with information message 1002400. Layers that collide are lowered
 * (the hybrid mesher's "decrease").
 *
 * Order of calls: lattix_plyflow_session_new; lattix_cell_session_set_input_mesh; optionally
 * lattix_cell_session_set_size_specification; any lattix_cell_session_set_param;
 * lattix_cell_session_compute_mesh; lattix_cell_session_get_mesh, read it,
 * lattix_cell_session_regain_mesh; lattix_cell_session_delete. The input mesh and the size
 * size settings are read during the compute step.
 *
 * Statuses and messages as the hybrid mesher's. Parameters (lattix_cell_session_set_param):
 *   "element_target" "tetra", "prism" or "hexa" ("tetra"); "gradation" real >= 1 (1.05);
 *   accepted without effect on the result: "boundary_layer_imprinting",
 *   "boundary_layer_smoothing", "complex_enforce_face_conformity", "internal_points",
 *   "optimisation", "split_overconstrained_edges", "split_overconstrained_elements",
 *   "split_overconstrained_tetrahedra" "yes"/"no"; "components" "all" or
 *   "outside_components"; "element_generation" "regular", "orthogonal" or "size_driven";
 *   "metric" "isotropic" or "anisotropic"; "metric_propagation" "in_all_directions",
 *   "in_direction" or "toward_isotropic"; "optimisation_level" "light", "standard" or
 *   "strong"; "parallel_strategy" "reproducible", "reproducible_given_max_number_of_threads"
 *   or "aggressive"; "boundary_layer_ridge_angle", "max_edge_length", "max_size",
 *   "min_edge_length", "min_size" reals >= 0; "max_number_of_threads", "number_of_subdomains",
 *   "verbose", "volume_proximity_layers" integers. */
#ifndef LATTIX_CELL_H
#define LATTIX_CELL_H

#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_cell_session_t lattix_cell_session_t;
typedef struct lattix_cell_size_specification_t lattix_cell_size_specification_t;

/** A new session attached to the context; null for a null context or when memory is short. */
lattix_cell_session_t* lattix_plyflow_session_new(lattix_context_t* context);
/** Frees the session with its result mesh; null does nothing. */
void lattix_cell_session_delete(lattix_cell_session_t* session);

int lattix_cell_session_set_input_mesh(lattix_cell_session_t* session, lattix_mesh_t* mesh);
int lattix_cell_session_set_param(lattix_cell_session_t* session, const char* name,
                                  const char* value);
/** The per-tag constraints (read by the compute step; not owned); null removes them. */
int lattix_cell_session_set_size_specification(lattix_cell_session_t* session,
                                               lattix_cell_size_specification_t* sizes);
int lattix_cell_session_compute_mesh(lattix_cell_session_t* session);
int lattix_cell_session_get_mesh(lattix_cell_session_t* session, lattix_mesh_t** mesh);
int lattix_cell_session_regain_mesh(lattix_cell_session_t* session, lattix_mesh_t* mesh);

/** A new, empty set of size settings; null for a null context or when memory is short. */
lattix_cell_size_specification_t* lattix_cell_size_specification_new(lattix_context_t* context);
void lattix_cell_size_specification_delete(lattix_cell_size_specification_t* sizes);
/** Faces of `tag` start at height r1 (> 0) and grow by r2 (in [1, 10]) over c1 (1..100)
 *  layers; r3, c2 and flag are kept without effect. A later constraint on the same tag
 *  replaces the earlier. -1 (with a message) for a value out of range. */
int lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
    lattix_cell_size_specification_t* sizes, double r1, double r2, double r3, int c1,
    int c2, int flag, int tag);

#ifdef __cplusplus
}
#endif

#endif
