// The edge swap passes: which edges are offered to which swap criterion (flipa0, flipa1,
// flipa2 of EdgeSwap.h), in which order, how often, and which triangles are looked at again.
// Three full passes walk every triangle slot; three list passes work on the triangle work
// list that another operator filled.
//
// Only sides whose `edge_flags` are all clear are ever offered: no ridge, line, frozen or
// non-manifold edge is swapped. A triangle offers its sides 0, 1, 2 in order and the first
// one its criterion accepts is swapped (edge_swap); a triangle swaps at most once per visit.
//
// The work list is a stack of triangle numbers kept in the `list_entry` fields of triangle
// slots 1..work_list_size; a listed triangle has `state` 1. A push is dropped when the list
// holds triangle_capacity entries, or while the triangle heap holds its positions in the same
// fields. A list pass works in rounds: each round takes the entries present when it starts,
// from the top down, clearing each one's mark as it takes it; triangles pushed during a round
// make up the list of the next round.
//
// Every pass returns the number of swaps it made, or 0 at once when a swap fails (edge_swap
// has reported the error; callers take 0 as "no swap").
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Full passes
/// Quality-driven swaps under flipa1: the triangles of quality at most q are listed in slot
/// order and popped; a swapped triangle and its partner go back on the list while their new
/// quality is still at most q. Empties the work list first and increments `stamp`.
int optia1(WorkMesh* mesh, double q);
/// Up to 15 passes over the slots under flipa2 with band a and cone cap b, until a pass
/// swaps nothing; a triangle is offered once per call unless a swap rebuilds it.
/// Increments `stamp`.
int optia2(WorkMesh* mesh, double a, double b);
/// Up to 5 passes over the slots under flipa0, offering the triangles of quality at most q,
/// until a pass swaps nothing. With restrict non-zero a side is offered only when one of the
/// two vertices the swap would join numbers at most 0 (a missing neighbour counts as 0).
int optia3(WorkMesh* mesh, int restrict, double q);

/// \name List passes
/// Up to 15 rounds under flipa2 (a, b); after a swap of side i of t with t2 (side j), the
/// triangles now across t's side i and across t2's side j are pushed.
int list_swaps_flipa2(WorkMesh* mesh, double a, double b);
/// One round under flipa0 with the restrict rule of optia3; a swapped triangle and its
/// partner are pushed while their quality is at most q.
int list_swaps_flipa0(WorkMesh* mesh, int restrict, double q);
/// Up to 15 rounds under flipa1; a swapped triangle and its partner are pushed. mode is not
/// read.
int list_swaps_flipa1(WorkMesh* mesh, int mode);

/// Pushes triangle t on the work list (see above); 1 when pushed.
int swap_list_push(WorkMesh* mesh, int t);

}  // namespace polish
