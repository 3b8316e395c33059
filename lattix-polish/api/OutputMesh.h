// The working mesh seen by the lattix core: get-callbacks reading it in place (the view),
// and the output mesh built from it with set-calls.
#pragma once

#include "lattix/core.h"

struct PolishSession;

namespace polish {
struct WorkMesh;

/// \name View callbacks: user data is the WorkMesh; 0, or -1 for an index outside 1..count
int workmesh_get_vertex_count(int* count, void* mesh);
int workmesh_get_vertex_coordinates(int i, double* xyz, void* mesh);
int workmesh_get_vertex_tag(int i, int* tag, void* mesh);
int workmesh_get_vertex_required(int i, int* value, void* mesh);  ///< 0 or 8
int workmesh_get_vertex_corner(int i, int* value, void* mesh);    ///< 0 or 1
int workmesh_get_triangle_count(int* count, void* mesh);
/// A slot that does not pass (deleted, or below the quality floor) answers the vertices of
/// the lowest-numbered triangle that passes; -1 when none does.
int workmesh_get_triangle_vertices(int i, int* vertices, void* mesh);
int workmesh_get_triangle_tag(int i, int* tag, void* mesh);

/// A new core mesh in context holding the live part of mesh (triangles that pass, their
/// vertices renumbered from 1 in working order, tagged or flagged edges once, dangling edges,
/// and with extended output normals and tangents), with the input's tag system. Null after
/// an error message (7500, or 502 for an edge missing from the hash); null without a message
/// when an argument is missing or no input mesh was set.
lattix_mesh_t* output_mesh_build(lattix_context_t* context, WorkMesh* mesh, PolishSession* session);

/// Fills out from mesh (triangle results). 0, or -1 after the error message.
int outmsh(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* session);
/// Fills out from mesh's quadrangles (quadrangle results; no triangle is written). 0, or -1
/// after the error message.
int outmsh_q(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* session);

/// \name Size maps on the output mesh
/// One value per output vertex (the working vertices without the skip bit left by the last
/// output_mesh_build, in order). Each returns the new in-memory size map, or null: at once and
/// silently when an argument, the session's parameters or their input mesh is missing; after
/// error 7500 when the map cannot be created; silently when a value cannot be set.

/// The compute's sizes (isotropic mode) or metrics.
lattix_sizemap_t* output_sizemap_build(lattix_mesh_t* out, WorkMesh* mesh, PolishSession* session);
/// The sizes after the surface proximity (computed now when the compute did not).
lattix_sizemap_t* output_prox_sizemap_build(lattix_mesh_t* out, WorkMesh* mesh,
                                            PolishSession* session);
/// Metrics of the proximity size along the proximity direction and the bounding-box diagonal
/// across it.
lattix_sizemap_t* output_prox_sizemap_aniso_build(lattix_mesh_t* out, WorkMesh* mesh,
                                                  PolishSession* session);

}  // namespace polish
