// Uniform subdivision: every triangle of the working mesh becomes L x L similar triangles,
// the new points lying on the input's curved (6-node) triangles where the input has them.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Input element kind of a 6-node triangle whose three edge nodes lie at the middle of its
/// curved edges (WorkMesh::subdivision_kinds).
constexpr int KIND_QUADRATIC_TRIANGLE = 2003;

/// Splits every live triangle into level x level triangles with the parent's orientation,
/// tag and component. The level - 1 points on an edge are made once and shared by both of
/// its triangles; a flagged edge passes its flags and tag to the small edges along it and
/// its flag byte to the points on it. Edge points get tag 0 and a size interpolated along
/// the edge, interior points tag 0, flags 0 and the size interpolated over the parent's
/// corners. The edge hash must hold every edge (its `triangle` field is used as scratch);
/// adjacency, normals, qualities and the box are left for the caller to rebuild.
/// Returns vertex_count - input_vertex_count (non-zero on success), or 0 after error 25
/// (work memory), 4002 "TRIANGLE" or 4000 "VERTEX" (no room: checked before each parent,
/// so the parents already split stay whole and consistent) or 502 (an edge missing from
/// the hash). A level below 2 changes nothing and answers 0.
int subdvd(WorkMesh* mesh, int level);

/// The point of triangle t at barycentric weights (w0, w1, w2) on its corners p0, p1, p2:
/// on the quadratic Bezier triangle through the input's edge nodes when t is a 6-node input
/// triangle and the mapping bit is on, else the linear combination. Always 1.
int point_in_triangle(const WorkMesh* mesh, int t, const double p0[3], const double p1[3],
                      const double p2[3], double w0, double w1, double w2, double out[3]);

}  // namespace polish
