/* Meshes of the core library: vertices, edges, triangles, quadrangles and the volume cells
 * (tetrahedra, pyramids, prisms, hexahedra), each numbered from 1, with tags and properties.
 *
 * A mesh holds its data in one of two ways, chosen per item:
 * - get-callbacks (lattix_mesh_set_get_*): the mesh is a view over the caller's data; the
 *   family calls the callbacks while a component reads the mesh, never copies the data, and
 *   answers the status the callback returns;
 * - stored values, written with the set-calls (lattix_mesh_set_*), read from a file, or
 *   made by a mesher.
 * A registered callback takes precedence over stored values of the same item.
 *
 * Items that were neither registered nor set read as defaults: counts 0, tags 0,
 * properties 0, normals and tangents (0, 0, 0), no extra vertices. Properties read as 0 or 1
 * whatever non-zero value was given for a property that holds.
 *
 * Every getter returns 0, or -1 for a null mesh or out place, or an index outside
 * 1..count; a callback's non-zero status is passed on unchanged.
 *
 * Element vertex order: edges (a, b); triangles (a, b, c) with the normal
 * (b - a) x (c - a); quadrangles around their boundary; tetrahedra (a, b, c, d) with d on
 * the side of the normal of (a, b, c), so that a valid tetrahedron has positive volume;
 * pyramids base quadrangle first, apex last; prisms the triangle (a, b, c) then its copy
 * (d, e, f); hexahedra the quadrangle (a, b, c, d) then its copy (e, f, g, h). */
#ifndef LATTIX_MESH_H
#define LATTIX_MESH_H

#include "lattix/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** \name Get-callbacks: id from 1, out-values, user data; 0 = success. */
typedef int (*lattix_mesh_get_count_t)(int* count, void* user_data);
typedef int (*lattix_mesh_get_coordinates_t)(int id, double* xyz, void* user_data);
typedef int (*lattix_mesh_get_vertices_t)(int id, int* vertices, void* user_data);
typedef int (*lattix_mesh_get_value_t)(int id, int* value, void* user_data);
/** Subdomain id: its tag, the kind of element that marks where it lies (2000: a triangle),
 *  that triangle's number, and the side of that triangle the subdomain lies on (1: the side
 *  its normal points to, -1: the other side). */
typedef int (*lattix_mesh_get_subdomain_t)(int id, int* tag, int* seed_type, int* seed_id,
                                           int* seed_orientation, void* user_data);

#define LATTIX_SUBDOMAIN_SEED_TRIANGLE 2000

/** \name Life */
/** A new empty mesh attached to the context; null for a null context or when memory is
 *  short. */
lattix_mesh_t* lattix_mesh_new(lattix_context_t* context);
/** The same, for meshes filled with set-calls. */
lattix_mesh_t* lattix_mesh_new_in_memory(lattix_context_t* context);
/** A mesh read from a GMF mesh file (.mesh text or .meshb binary); null when the file cannot
 *  be read (a message says why). */
lattix_mesh_t* lattix_mesh_new_read_mesh(lattix_context_t* context, const char* file_name);
/** Frees the mesh and detaches it from its context; size maps on it lose their parent. */
void lattix_mesh_delete(lattix_mesh_t* mesh);

/** Writes the mesh as a GMF mesh file (binary when the name ends in ".meshb"); the file is
 *  written under a temporary name and renamed when complete. -1 on failure, with a message. */
int lattix_mesh_write_mesh(lattix_mesh_t* mesh, const char* file_name);

/** Sends the mesh's element counts, bounding box and edge-length range as an information
 *  message (number 0) to the context's callback. */
int lattix_mesh_compute_statistics(lattix_mesh_t* mesh);

/** \name Get-callback registration (mesh, callback, user data); -1 for a null mesh. A null
 *  callback removes the registration. */
int lattix_mesh_set_get_vertex_count(lattix_mesh_t* mesh, lattix_mesh_get_count_t cb, void* ud);
int lattix_mesh_set_get_vertex_coordinates(lattix_mesh_t* mesh, lattix_mesh_get_coordinates_t cb,
                                           void* ud);
int lattix_mesh_set_get_vertex_tag(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb, void* ud);
int lattix_mesh_set_get_vertex_required_property(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb,
                                                 void* ud);
int lattix_mesh_set_get_vertex_corner_property(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb,
                                               void* ud);
int lattix_mesh_set_get_edge_count(lattix_mesh_t* mesh, lattix_mesh_get_count_t cb, void* ud);
int lattix_mesh_set_get_edge_vertices(lattix_mesh_t* mesh, lattix_mesh_get_vertices_t cb, void* ud);
int lattix_mesh_set_get_edge_tag(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb, void* ud);
int lattix_mesh_set_get_edge_required_property(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb,
                                               void* ud);
int lattix_mesh_set_get_edge_ridge_property(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb,
                                            void* ud);
int lattix_mesh_set_get_triangle_count(lattix_mesh_t* mesh, lattix_mesh_get_count_t cb, void* ud);
int lattix_mesh_set_get_triangle_vertices(lattix_mesh_t* mesh, lattix_mesh_get_vertices_t cb,
                                          void* ud);
int lattix_mesh_set_get_triangle_tag(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb, void* ud);
int lattix_mesh_set_get_triangle_required_property(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb,
                                                   void* ud);
int lattix_mesh_set_get_quadrangle_count(lattix_mesh_t* mesh, lattix_mesh_get_count_t cb, void* ud);
int lattix_mesh_set_get_quadrangle_vertices(lattix_mesh_t* mesh, lattix_mesh_get_vertices_t cb,
                                            void* ud);
int lattix_mesh_set_get_quadrangle_tag(lattix_mesh_t* mesh, lattix_mesh_get_value_t cb, void* ud);
int lattix_mesh_set_get_quadrangle_required_property(lattix_mesh_t* mesh,
                                                     lattix_mesh_get_value_t cb, void* ud);
int lattix_mesh_set_get_subdomain_count(lattix_mesh_t* mesh, lattix_mesh_get_count_t cb, void* ud);
int lattix_mesh_set_get_subdomain_description(lattix_mesh_t* mesh, lattix_mesh_get_subdomain_t cb,
                                              void* ud);

/** \name Getters */
int lattix_mesh_get_vertex_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_vertex_coordinates(lattix_mesh_t* mesh, int i, double* xyz);
int lattix_mesh_get_vertex_tag(lattix_mesh_t* mesh, int i, int* tag);
int lattix_mesh_get_vertex_corner_property(lattix_mesh_t* mesh, int i, int* value);
int lattix_mesh_get_vertex_required_property(lattix_mesh_t* mesh, int i, int* value);
int lattix_mesh_get_vertex_normal_coordinates(lattix_mesh_t* mesh, int i, double* xyz);

int lattix_mesh_get_edge_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_edge_vertices(lattix_mesh_t* mesh, int e, int* vertices);
int lattix_mesh_get_edge_tag(lattix_mesh_t* mesh, int e, int* tag);
int lattix_mesh_get_edge_required_property(lattix_mesh_t* mesh, int e, int* value);
int lattix_mesh_get_edge_ridge_property(lattix_mesh_t* mesh, int e, int* value);

int lattix_mesh_get_triangle_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_triangle_vertices(lattix_mesh_t* mesh, int t, int* vertices);
int lattix_mesh_get_triangle_tag(lattix_mesh_t* mesh, int t, int* tag);
int lattix_mesh_get_triangle_required_property(lattix_mesh_t* mesh, int t, int* value);
/** kind = 2000 + the number of extra vertices (2003: one per edge, edges (a,b), (b,c), (c,a));
 *  0 and no vertices written when the triangle has none. vertices has room for 3. */
int lattix_mesh_get_triangle_extra_vertices(lattix_mesh_t* mesh, int t, int* kind, int* vertices);
/** Normal at corner 1..3 of triangle t. */
int lattix_mesh_get_triangle_vertex_normal_coordinates(lattix_mesh_t* mesh, int t, int corner,
                                                       double* xyz);

int lattix_mesh_get_quadrangle_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_quadrangle_vertices(lattix_mesh_t* mesh, int q, int* vertices);
int lattix_mesh_get_quadrangle_tag(lattix_mesh_t* mesh, int q, int* tag);
int lattix_mesh_get_quadrangle_required_property(lattix_mesh_t* mesh, int q, int* value);
/** Normal at corner 1..4 of quadrangle q. */
int lattix_mesh_get_quadrangle_vertex_normal_coordinates(lattix_mesh_t* mesh, int q, int corner,
                                                         double* xyz);

int lattix_mesh_get_tetrahedron_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_tetrahedron_vertices(lattix_mesh_t* mesh, int k, int* vertices);
int lattix_mesh_get_tetrahedron_tag(lattix_mesh_t* mesh, int k, int* tag);
int lattix_mesh_get_pyramid_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_pyramid_vertices(lattix_mesh_t* mesh, int k, int* vertices);
int lattix_mesh_get_pyramid_tag(lattix_mesh_t* mesh, int k, int* tag);
int lattix_mesh_get_prism_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_prism_vertices(lattix_mesh_t* mesh, int k, int* vertices);
int lattix_mesh_get_prism_tag(lattix_mesh_t* mesh, int k, int* tag);
int lattix_mesh_get_hexahedron_count(lattix_mesh_t* mesh, int* count);
int lattix_mesh_get_hexahedron_vertices(lattix_mesh_t* mesh, int k, int* vertices);
int lattix_mesh_get_hexahedron_tag(lattix_mesh_t* mesh, int k, int* tag);

/** \name Set-calls: a count first (it empties that item's stored elements), then the
 *  elements 1..count. Vertex numbers given to elements are not checked here; readers of the
 *  mesh check them. -1 for a null mesh or value, a negative count or an index out of range;
 *  -5 when memory is short. */
int lattix_mesh_set_vertex_count(lattix_mesh_t* mesh, int count);
int lattix_mesh_set_vertex_coordinates(lattix_mesh_t* mesh, int i, const double* xyz);
int lattix_mesh_set_vertex_tag(lattix_mesh_t* mesh, int i, const int* tag);
int lattix_mesh_set_vertex_corner_property(lattix_mesh_t* mesh, int i, const int* value);
int lattix_mesh_set_vertex_required_property(lattix_mesh_t* mesh, int i, const int* value);
int lattix_mesh_set_vertex_normal_coordinates(lattix_mesh_t* mesh, int i, const double* xyz);

int lattix_mesh_set_edge_count(lattix_mesh_t* mesh, int count);
int lattix_mesh_set_edge_vertices(lattix_mesh_t* mesh, int e, const int* vertices);
int lattix_mesh_set_edge_tag(lattix_mesh_t* mesh, int e, const int* tag);
int lattix_mesh_set_edge_required_property(lattix_mesh_t* mesh, int e, const int* value);
int lattix_mesh_set_edge_ridge_property(lattix_mesh_t* mesh, int e, const int* value);
/** Tangent at end 1 or 2 of edge e. */
int lattix_mesh_set_edge_vertex_tangent_coordinates(lattix_mesh_t* mesh, int e, int end,
                                                    const double* xyz);
/** count must be 1: the mid-edge vertex of a quadratic edge. */
int lattix_mesh_set_edge_extra_vertices(lattix_mesh_t* mesh, int e, int count, const int* vertices);

int lattix_mesh_set_triangle_count(lattix_mesh_t* mesh, int count);
int lattix_mesh_set_triangle_vertices(lattix_mesh_t* mesh, int t, const int* vertices);
int lattix_mesh_set_triangle_tag(lattix_mesh_t* mesh, int t, const int* tag);
/** count must be 3: the mid-edge vertices of edges (a,b), (b,c), (c,a). */
int lattix_mesh_set_triangle_extra_vertices(lattix_mesh_t* mesh, int t, int count,
                                            const int* vertices);
int lattix_mesh_set_triangle_vertex_normal_coordinates(lattix_mesh_t* mesh, int t, int corner,
                                                       const double* xyz);

int lattix_mesh_set_quadrangle_count(lattix_mesh_t* mesh, int count);
int lattix_mesh_set_quadrangle_vertices(lattix_mesh_t* mesh, int q, const int* vertices);
int lattix_mesh_set_quadrangle_tag(lattix_mesh_t* mesh, int q, const int* tag);
int lattix_mesh_set_quadrangle_vertex_normal_coordinates(lattix_mesh_t* mesh, int q, int corner,
                                                         const double* xyz);

/** \name Tag systems: a mesh may carry one (names given to its tags); most have none. */
/** Writes the mesh's tag system, or null when it has none; status 0 in both cases. */
int lattix_mesh_get_tag_system(lattix_mesh_t* mesh, lattix_tag_system_t** tag_system);
/** The mesh takes ownership of tag_system (replacing and freeing its former one), also when
 *  the call fails. */
int lattix_mesh_set_tag_system(lattix_mesh_t* mesh, lattix_tag_system_t* tag_system);
/** A copy owned by the caller, or null. */
lattix_tag_system_t* lattix_tag_system_clone(lattix_tag_system_t* tag_system);
void lattix_tag_system_delete(lattix_tag_system_t* tag_system);

#ifdef __cplusplus
}
#endif

#endif
