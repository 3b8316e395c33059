/* The CAD-surface mesher of the meshing family (library lattix-facetor).
 *
 * A session meshes every face of a CAD description (lattix/cad.h) in its parameter space:
 * each edge is discretised once (shared by the faces that use it), each face is triangulated
 * by a constrained Delaunay triangulation of its trimmed domain and refined until its
 * triangles, measured in space, match the wanted sizes; the triangles are then improved in
 * space (edge flips, smoothing that keeps vertices on the surface).
 *
 * Order of calls: lattix_facetor_session_new; lattix_facetor_data_set_cad or
 * lattix_facetor_data_set_dcad; any lattix_facetor_set_param and size maps;
 * lattix_facetor_compute_mesh; lattix_facetor_data_get_mesh, read the mesh,
 * lattix_facetor_data_regain_mesh; lattix_facetor_session_delete. The CAD description is read
 * during the compute only.
 *
 * The result mesh: vertices (tag: the tag of the CAD vertex or required point the vertex is
 * at, 0 elsewhere), edges along the CAD edges (tag: the CAD edge's tag), triangles (tag: the
 * face's tag; vertex order gives the surface normal du x dv for orientation 1, the reverse
 * for -1).
 *
 * Statuses: 0 success; 1 success with warnings (some face could not be meshed and was left
 * out: message 3008001 names it; or a required point got no vertex: message 3008005; or a
 * face's improvement stopped at its work bound: message 3008006); -1 failure
 * (no CAD, bad call, nothing could be meshed); -5 memory short; -200 interrupted (the interrupt
 * callback of the session's context).
 *
 * Messages (to the context's callback; texts are this mesher's):
 *   0        "progress : n%" with n rising from 0 to 100 during the compute
 *   3008001  face cannot be meshed; integer data: its tag; text: why (for instance "it has
 *            no area (its edges run over one another)"), then ": Face <tag> cannot be meshed"
 *   3008002  the same face, named by its CAD id: "error for patch: face id is <id>"; integer
 *            data: the id
 *   3008004  the given discretisation of an edge cannot be used; integer data: the edge id
 *   3008005  a required point lies outside its face (or on its boundary, or where the surface
 *            cannot be evaluated) and is left out; integer data: the point's id, the face's
 *            tag
 *   3008006  the improvement of a face stopped at its work bound (units in proportion to the
 *            triangles it started with): the face's triangles are kept, valid but less
 *            improved; integer data: its tag; text "The improvement of Face <tag> reached its
 *            work bound: its mesh is kept, less improved"
 *
 * Work bounds: each face's refinement inserts at most a fixed multiple of the points its
 * sizes ask for (and a fixed number more); a face that reaches that bound is left out with
 * message 3008001 ("its refinement reached its work bound of <n> points"). Its improvement
 * spends at most a fixed amount of work per triangle it starts with (and a fixed amount more),
 * then stops with message 3008006.
 *   -3001010 unknown parameter name; -3001011 bad parameter value; -3001020 refused call;
 *   -3001200 interrupted
 *
 * Parameters (lattix_facetor_set_param, name and value as text):
 *   "global_physical_size"  size > 0, "%lf" text, or relative to the CAD's box diagonal with
 *                           a trailing "r" ("0.02r")                      (default "0.02r")
 *   "size_min"              smallest size (<= 0: none)                     (default 0)
 *   "gradation"             g >= 1: a local size s (CAD vertex sizes of type-1 maps) grows
 *                           to s + (g - 1) d at the distance d from its place  (default 1.3)
 *   "physical_size_mode"    "none", "global" or "local" (local: the size maps of types 1, 2
 *                           and 3 lower the global size; generated maps of type 6 apply in
 *                           "global" and "local")                          (default "global")
 *   "geometric_size_mode"   "none", "global" or "local": sizes follow the curvature so that
 *                           the chordal deviation stays within "chordal_error" (relative to
 *                           the radius of curvature) and no element spans more than
 *                           "angle_meshs" degrees; local: per face from the type-5 map
 *                                                                          (default "none")
 *   "chordal_error"         relative chordal deviation bound              (default 0.01)
 *   "angle_meshs", "angle_meshc"  degrees, surface and curve angle bound  (default 8)
 *   "max_number_of_threads" >= 1                                           (default 1)
 *   "verbose", "verb", "debug", "memory"                     integers, kept
 *   yes/no or 1/0 switches, kept (this mesher always keeps the CAD's topology and
 *   geometry): "process_3d_topology", "merge_edges", "remove_tiny_edges", "manifold_geometry",
 *   "closed_geometry", "remove_nano_edges", "force_bad_surface_element_removal",
 *   "respect_geometry", "respect_topology", "respect_tags", "create_tag_on_collision",
 *   "remove_slivers",
 *   "patch_independent", "topo_curves", "topo_points", "topo_project"
 *   "bad_surface_element_aspect_ratio" real >= 1, "CheckWellDefined" integer, "tags"
 *   "respect"/"ignore"/"clear", "debug" also yes/no, "discard_input_topology" switch,
 *   "required_entities" "clear"/"respect", "relax_size" integer, "eps_nano", "eps_sliver",
 *   "tiny_edge_length", "sewing_tolerance" reals >= 0 (all kept)
 *   "element"               "p1" triangles; "q1.0" quadrangle-dominant: pairs of triangles
 *                           of one face (same tag, shared edge on no CAD edge) become a
 *                           quadrangle where it is convex and keeps their orientation; the
 *                           rest stay triangles                             (default "p1")
 *   newer names: "physic_size" (physical size mode), "physic_global_size" (global size),
 *   "geometric_size" "none"/"global" (geometric mode)
 *   older names: "hphy_flag" 0/1/2 (physical size mode), "hphydef" (global size), "hphymin"
 *   (size_min), "hgeo_flag" 0/1 (geometric mode), "hgeomin" (smallest geometric size).
 * Another name fails (-1) with message -3001010.
 *
 * Size maps on a CAD description or a session (lattix_sizemap_new with a CAD object or a
 * session as support, the callback cast to lattix_sizemap_value_callback_t):
 *   type 1  per CAD vertex id:  lattix_sizemap_cad_vertex_callback_t
 *   type 2  per CAD edge id:    lattix_sizemap_cad_edge_callback_t
 *   type 3  per CAD face id:    lattix_sizemap_cad_face_callback_t
 *   type 5  per CAD face id, geometric criteria: lattix_sizemap_cad_face_geometry_callback_t
 *           with four outputs: (1) the largest angle in degrees between surface normals
 *           over one element, (2) relative chordal deviation bound (0: the session's),
 *           (3) the smallest size the geometric criteria may ask for on the face (0: the
 *           session's size_min), (4) the largest size on the face (0: no bound).
 * Ids are the entities' ids (type 1: CAD vertex ids and required-point ids). Sizes <= 0
 * are ignored. Maps of types 1, 2, 3 apply in physical size mode "local", type 6 in modes
 * "global" and "local", type 5 in geometric size mode "local". */
#ifndef LATTIX_FACETOR_H
#define LATTIX_FACETOR_H

#include "lattix/cad.h"
#include "lattix/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_facetor_session_t lattix_facetor_session_t;
typedef struct lattix_sizemap_creator_t lattix_sizemap_creator_t;

#define LATTIX_SIZEMAP_ISO_CAD_VERTEX 1
#define LATTIX_SIZEMAP_ISO_CAD_EDGE 2
#define LATTIX_SIZEMAP_ISO_CAD_FACE 3
#define LATTIX_SIZEMAP_CAD_FACE_GEOMETRY 5
/** Type of the maps a size-map creator generates: a size at every point in space. */
#define LATTIX_SIZEMAP_ISO_SPACE 6

#define LATTIX_FACETOR_STATUS_WARNINGS 1
#define LATTIX_FACETOR_STATUS_INTERRUPTED (-200)

typedef int (*lattix_sizemap_cad_vertex_callback_t)(int id, double* size, void* user_data);
typedef int (*lattix_sizemap_cad_edge_callback_t)(int id, double t, double* size, void* user_data);
typedef int (*lattix_sizemap_cad_face_callback_t)(int id, const double uv[2], double* size,
                                                  void* user_data);
typedef int (*lattix_sizemap_cad_face_geometry_callback_t)(int id, double* angle, double* chordal,
                                                           double* min_size, double* max_size,
                                                           void* user_data);

/** \name Size-map creator: sizes attached to places in space, spread with a gradation. */
/** A creator on context; kind 1 (isotropic sizes, the only kind); the box (two opposite
 *  corners, either may be null) bounds the region of the constraints. Null when refused. */
lattix_sizemap_creator_t* lattix_sizemap_creator_new(lattix_context_t* context, int kind,
                                                     const double corner1[3],
                                                     const double corner2[3]);
void lattix_sizemap_creator_delete(lattix_sizemap_creator_t* creator);
/** Size away from every constraint (> 0). */
int lattix_sizemap_creator_add_constraint_default(lattix_sizemap_creator_t* creator, double size);
/** Growth of the size away from a constraint (>= 1; default 1.3). */
int lattix_sizemap_creator_add_constraint_default_gradation(lattix_sizemap_creator_t* creator,
                                                            double gradation);
int lattix_sizemap_creator_add_constraint_on_point(lattix_sizemap_creator_t* creator,
                                                   const double xyz[3], double size);
int lattix_sizemap_creator_add_constraint_on_sphere(lattix_sizemap_creator_t* creator,
                                                    const double centre[3], double radius,
                                                    double size);
/** Inside the hexahedron with these eight corners (the box around them is used). */
int lattix_sizemap_creator_add_constraint_on_hexahedron(lattix_sizemap_creator_t* creator,
                                                        const double c1[3], const double c2[3],
                                                        const double c3[3], const double c4[3],
                                                        const double c5[3], const double c6[3],
                                                        const double c7[3], const double c8[3],
                                                        double size);
/** Inside the cylinder of the axis from p1 to p2 and the radius. */
int lattix_sizemap_creator_add_constraint_on_cylinder(lattix_sizemap_creator_t* creator,
                                                      const double p1[3], const double p2[3],
                                                      double radius, double size);
/** A new size map of type 6 with the creator's sizes (a copy: the creator may be deleted
 *  first), attached to the creator's context. Null when the creator has no default size. */
lattix_sizemap_t* lattix_sizemap_creator_generate_sizemap(lattix_sizemap_creator_t* creator);

/** \name Sessions */
/** A new session attached to context (deleting the context deletes it); null when refused. */
lattix_facetor_session_t* lattix_facetor_session_new(lattix_context_t* context);
/** Frees the session and its result mesh, even one still lent; null does nothing. */
void lattix_facetor_session_delete(lattix_facetor_session_t* session);

/** The CAD description to mesh (not owned). Null is refused (-1). */
int lattix_facetor_data_set_cad(lattix_facetor_session_t* session, lattix_cad_t* cad);
int lattix_facetor_set_cad(lattix_facetor_session_t* session, lattix_cad_t* cad);
/** The discrete CAD, whose CAD description is meshed with its discretisations. */
int lattix_facetor_data_set_dcad(lattix_facetor_session_t* session, lattix_dcad_t* dcad);
/** Adds a size map of type 1, 2, 3, 5 or 6 (not owned; must live until the compute). */
int lattix_facetor_data_set_sizemap(lattix_facetor_session_t* session, lattix_sizemap_t* sizemap);
int lattix_facetor_set_sizemap(lattix_facetor_session_t* session, lattix_sizemap_t* sizemap);
/** Per-face and per-edge sizes through a callback (as size maps of type 3 and 2). */
int lattix_facetor_data_set_sizemap_iso_cad_face(lattix_facetor_session_t* session,
                                                 lattix_sizemap_cad_face_callback_t callback,
                                                 void* user_data);
int lattix_facetor_data_set_sizemap_iso_cad_edge(lattix_facetor_session_t* session,
                                                 lattix_sizemap_cad_edge_callback_t callback,
                                                 void* user_data);
int lattix_facetor_set_param(lattix_facetor_session_t* session, const char* name,
                             const char* value);

/** Meshes the CAD description; status as above. */
int lattix_facetor_compute_mesh(lattix_facetor_session_t* session);

/** Lends the result mesh (the same one until given back as often as lent); -1 when there is
 *  no result. */
int lattix_facetor_data_get_mesh(lattix_facetor_session_t* session, lattix_mesh_t** mesh);
int lattix_facetor_data_regain_mesh(lattix_facetor_session_t* session, lattix_mesh_t* mesh);
int lattix_facetor_get_mesh(lattix_facetor_session_t* session, lattix_mesh_t** mesh);
int lattix_facetor_regain_mesh(lattix_facetor_session_t* session, lattix_mesh_t* mesh);

/** \name Where result vertices lie (vertex numbers from 1; locations from 1). The uid is the
 *  edge's (face's) uid, its id when none was set. */
int lattix_facetor_get_vertex_location_on_edge_count(lattix_facetor_session_t* session, int vertex,
                                                     int* count);
int lattix_facetor_get_vertex_location_on_edge(lattix_facetor_session_t* session, int vertex,
                                               int location, int* uid, double* t);
/** Wires are curves meshed apart from any face; a CAD description declares none, so every
 *  vertex lies on 0 wires and asking for a wire location fails (-1), as a location number
 *  beyond the count does for edges. */
int lattix_facetor_get_vertex_location_on_wire_count(lattix_facetor_session_t* session, int vertex,
                                                     int* count);
int lattix_facetor_get_vertex_location_on_wire(lattix_facetor_session_t* session, int vertex,
                                               int location, int* uid, double* t);
int lattix_facetor_get_vertex_location_on_face_count(lattix_facetor_session_t* session, int vertex,
                                                     int* count);
int lattix_facetor_get_vertex_location_on_face(lattix_facetor_session_t* session, int vertex,
                                               int location, int* uid, double* u, double* v);

#ifdef __cplusplus
}
#endif

#endif
