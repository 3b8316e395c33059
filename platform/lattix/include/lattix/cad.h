/* CAD descriptions for the CAD-surface mesher (library lattix-facetor).
 *
 * A CAD description never holds geometry itself: every face is a parametric surface that the
 * mesher evaluates through a callback, every edge use is a curve in the parameter space of its
 * face (the p-curve) with, optionally, the same curve in space, and the callbacks are called
 * while the mesher runs, possibly from several threads at once (one face per thread).
 *
 * Topology:
 * - a face has an id, a tag (reported on its triangles), an orientation (1 keeps the normal
 *   du x dv of the surface, -1 reverses it), a parametric range (bounds may be infinite) and a
 *   periodicity per direction;
 * - an edge use belongs to one face. The uses of one edge by several faces carry the same id
 *   and are meshed once: they get the same mesh vertices. A seam of a periodic face appears
 *   twice on that face, once per side of the seam. The edge uses of a face bound its trimmed
 *   domain (outer loop and holes, in any order and orientation);
 * - the extremities of an edge use are vertex ids; every edge end that names the same vertex
 *   id is one mesh vertex. An edge without extremities gets property 16 (closed edge): its
 *   two ends are one mesh vertex. Extremities belong to (tmin, tmax) in that order;
 * - a required point is a place (u, v) of a face where the mesh gets a vertex with the
 *   point's tag.
 * A degenerate edge (a p-curve whose points in space coincide, as at the pole of a sphere) is
 * given like any other edge, with the same vertex id at both ends.
 *
 * Statuses: 0 success, -1 refused (null or foreign object, bad value). Creators return null
 * when refused. A CAD object is deleted by its caller (lattix_cad_delete), which frees its
 * faces, edges and points; discrete CAD objects made on it stay valid and may be deleted
 * after it. */
#ifndef LATTIX_CAD_H
#define LATTIX_CAD_H

#include "lattix/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lattix_cad_t lattix_cad_t;
typedef struct lattix_cad_face_t lattix_cad_face_t;
typedef struct lattix_cad_edge_t lattix_cad_edge_t;
typedef struct lattix_cad_point_t lattix_cad_point_t;
typedef struct lattix_dcad_t lattix_dcad_t;
typedef struct lattix_dcad_edge_discretization_t lattix_dcad_edge_discretization_t;

/** Surface of a face at uv: the point, the first derivatives along u and v and the second
 *  derivatives (uu, uv, vv), three reals each. Any output may be null: only the non-null ones
 *  are wanted. Returns 0, or -1 when the surface cannot be evaluated there. */
typedef int (*lattix_cad_surface_callback_t)(const double uv[2], double xyz[3], double du[3],
                                             double dv[3], double duu[3], double duv[3],
                                             double dvv[3], void* user_data);
/** P-curve of an edge use at t: (u, v) on the face. The mesher asks for uv only and passes
 *  null derivative outputs. 0, or -1 on failure. */
typedef int (*lattix_cad_curve_callback_t)(double t, double uv[2], double dt[2], double dtt[2],
                                           void* user_data);
/** Curve of an edge in space at t: xyz (null asks for nothing). 0, or -1 on failure. */
typedef int (*lattix_cad_curve3d_callback_t)(double t, double xyz[3], void* user_data);

/** Property of an edge without extremities: its two ends are one vertex. */
#define LATTIX_CAD_EDGE_PROPERTY_CLOSED 16

/** \name CAD objects */
/** A new empty CAD description on context; null for a null context. */
lattix_cad_t* lattix_cad_new(lattix_context_t* context);
/** Frees the description with its faces, edges and points; null does nothing. */
void lattix_cad_delete(lattix_cad_t* cad);

/** A CAD vertex with its position (optional: extremity ids need no declaration). */
int lattix_cad_vertex_new(lattix_cad_t* cad, int id, double x, double y, double z);

/** \name Faces */
/** A new face of cad evaluated by callback with user_data; tag = id, orientation 1, range
 *  unbounded, not periodic. Null for a null CAD or callback, or an id below 1 or used. */
lattix_cad_face_t* lattix_cad_face_new(lattix_cad_t* cad, int id,
                                       lattix_cad_surface_callback_t callback, void* user_data);
int lattix_cad_face_set_tag(lattix_cad_face_t* face, int tag);
int lattix_cad_face_set_uid(lattix_cad_face_t* face, int uid);
/** 1 or -1; another value is refused. */
int lattix_cad_face_set_orientation(lattix_cad_face_t* face, int orientation);
/** Range of the surface's parameters; bounds may be infinite, min must not exceed max. */
int lattix_cad_face_set_surface_parametric_range(lattix_cad_face_t* face, const double u_range[2],
                                                 const double v_range[2]);
/** Periodicity per direction (0 or 1) with the period (> 0 when periodic, else ignored). */
int lattix_cad_face_set_surface_periodicity(lattix_cad_face_t* face, int u_periodic, int v_periodic,
                                            double u_period, double v_period);

/** \name Edge uses */
/** A new use of edge id on face over [tmin, tmax] (tmin < tmax, both finite) with its p-curve;
 *  tag = id, orientation 1, no extremities, property 0. Null when refused.
 *  lattix_cad_edge_new is the same call. */
lattix_cad_edge_t* lattix_cad_edge_new0(lattix_cad_face_t* face, int id, double tmin, double tmax,
                                        lattix_cad_curve_callback_t callback, void* user_data);
lattix_cad_edge_t* lattix_cad_edge_new(lattix_cad_face_t* face, int id, double tmin, double tmax,
                                       lattix_cad_curve_callback_t callback, void* user_data);
/** The edge's curve in space over the same parameter (without it, the surface at the p-curve
 *  places the edge's vertices). */
int lattix_cad_edge_set_curve3d(lattix_cad_edge_t* edge, lattix_cad_curve3d_callback_t callback,
                                void* user_data);
int lattix_cad_edge_set_tag(lattix_cad_edge_t* edge, int tag);
int lattix_cad_edge_set_uid(lattix_cad_edge_t* edge, int uid);
/** 1 or -1: whether the edge runs with or against the loop of its face (kept, not needed for
 *  meshing). */
int lattix_cad_edge_set_orientation(lattix_cad_edge_t* edge, int orientation);
/** Property bits; 16 (LATTIX_CAD_EDGE_PROPERTY_CLOSED) for a closed edge without vertices. */
int lattix_cad_edge_set_property(lattix_cad_edge_t* edge, int property);
/** Vertex ids (>= 1) at tmin and tmax. */
int lattix_cad_edge_set_extremities(lattix_cad_edge_t* edge, int id_min, int id_max);
/** Tags of the vertices at tmin and tmax (reported on their mesh vertices); without them the
 *  vertex ids serve as tags. */
int lattix_cad_edge_set_extremities_tag(lattix_cad_edge_t* edge, int tag_min, int tag_max);

/** \name Required points */
/** A vertex of the mesh at uv of face; tag 0 until set. Null when refused. */
lattix_cad_point_t* lattix_cad_point_new(lattix_cad_face_t* face, int id, const double uv[2]);
int lattix_cad_point_set_tag(lattix_cad_point_t* point, int tag);

/** Property bit of a discretisation that is the edge's whole division: the mesher adds no
 *  vertex between the given ones, so a discretisation of the two ends alone keeps the edge one
 *  segment. Without it, a discretisation of the two ends alone fixes only the ends and the
 *  mesher divides the edge at its sizes. An edge whose ends are one vertex cannot be one
 *  segment: such a request is refused (reported, and the edge divided at its sizes). */
#define LATTIX_DCAD_EDGE_DISCRETIZATION_PROPERTY_WHOLE 2

/** \name Discrete CAD: fixed vertices along some edge uses.
 *  The mesher uses exactly the given vertices on such an edge (and on the other uses of the
 *  same edge id); of the two ends alone it keeps only the ends, unless the discretisation has
 *  the whole bit (above). A discrete CAD may outlive its CAD object and the context: deleting
 *  it then is still safe (it only frees itself). */
lattix_dcad_t* lattix_dcad_new(lattix_cad_t* cad);
void lattix_dcad_delete(lattix_dcad_t* dcad);
/** The discretisation of an edge use of the dcad's CAD (made on first request). */
int lattix_dcad_get_edge_discretization(lattix_dcad_t* dcad, lattix_cad_edge_t* edge,
                                        lattix_dcad_edge_discretization_t** discretization);
/** Vertex count (>= 2); resets the vertices. */
int lattix_dcad_edge_discretization_set_vertex_count(lattix_dcad_edge_discretization_t* d,
                                                     int count);
/** Vertex i (1..count): its parameter t on the edge, (u, v) on the face (null: from the
 *  p-curve) and its point in space (must not be null). */
int lattix_dcad_edge_discretization_set_vertex_coordinates(lattix_dcad_edge_discretization_t* d,
                                                           int i, double t, const double uv[2],
                                                           const double xyz[3]);
/** Property bits of the discretisation: 1, the vertices are required (as every
 *  discretisation's vertices are); 2 (LATTIX_DCAD_EDGE_DISCRETIZATION_PROPERTY_WHOLE), the
 *  vertices are the edge's whole division (above). */
int lattix_dcad_edge_discretization_set_property(lattix_dcad_edge_discretization_t* d,
                                                 int property);
int lattix_dcad_edge_discretization_get_vertex_count(lattix_dcad_edge_discretization_t* d,
                                                     int* count);

#ifdef __cplusplus
}
#endif

#endif
