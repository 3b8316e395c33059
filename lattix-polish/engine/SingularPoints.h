// Repairs at the singular places of the surface: pinched vertices, where the triangles round
// a vertex form more than one fan (two cones touching at their tips), are frozen so that no
// operator moves or removes them; over-constrained elements, whose free edge joins two
// vertices that both lie on lines, corners or frozen points, lose that edge by a swap or a
// midpoint split.
//
// A vertex is "constrained" when any of VERTEX_CORNER, FLAG_REFERENCE, FLAG_RIDGE or
// FLAG_REQUIRED is set. A free edge is a side whose `edge_flags` are all clear.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Flags a pinched vertex receives: on a line and frozen.
constexpr std::uint8_t PINCHED_VERTEX_FLAGS = FLAG_RIDGE | FLAG_REQUIRED;

/// Freezes the pinched vertices of the input triangles (1..input_triangle_count): every
/// unflagged vertex whose fan, walked from the first triangle that names it, holds fewer
/// triangles than the vertex lies in gets PINCHED_VERTEX_FLAGS. Needs the adjacency and the
/// edge classes (setvoi). Uses the vertices' `ball_triangle` (incidence) and `mark` (visit
/// stamp) as scratch. Messages 1098 per point when verbosity < -4 (and the fan walk on
/// standard error when < -100), 1099 with the number found when |verbosity| > 4. Returns 1.
int ptmult(WorkMesh* mesh, int isotropic);

/// The number of triangles round vertex t.v[k] reached from t through the adjacency, first
/// across t's side k + 1, then, unless that walk came back to t, across side k + 2. A walk
/// stops at a boundary, before a non-manifold side and on coming back to t. With print set,
/// one line per step goes to standard error.
int fan_count(const WorkMesh* mesh, int t, int k, int print);

/// Removes over-constrained elements: while a pass changes anything, every triangle not yet
/// visited offers its free sides whose two ends are constrained; flipa1 swaps such a side
/// when it accepts, otherwise the side is split at its middle (the isotropic edge cut, or
/// the metric one when isotropic is 0 and the mesh has metrics). The triangles touched are
/// then offered to flipa0 through the work list. A vertex that cannot be made or a cut that
/// is refused leaves the side as it was (a warning says why). Message 4026 when
/// verbosity < -4; 4004 with the splits and swaps when verbosity >= 3 and anything changed.
/// Returns 1.
int optfem(WorkMesh* mesh, int isotropic);

}  // namespace polish
