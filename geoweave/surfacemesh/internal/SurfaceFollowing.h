// Making one object surface's triangulation follow another's where their nodes coincide, by
// edge swaps on the following surface.
#pragma once

#include <glib.h>

#include "mfc/Array.h"

class CSurfaceData;

/// Swaps edges of surface B = objects[j] so that its triangles follow those of A =
/// objects[i] where the nodes of A map onto nodes of B: a node of A maps onto its nearest node
/// of B when that lies within s / 5 for a node with a local size s in `sizes` (node of A ->
/// pointer to a double; may be null), else within `tolerance`. A face of A with a non-zero
/// attach word whose mapped nodes lack exactly one edge in B gets it by swapping the other
/// diagonal of the quadrilateral around it when that diagonal lies within half the face's mean
/// size (5 * tolerance without local sizes); then each inner edge of A missing in B replaces
/// B's crossing diagonal of the same quadrilateral. Both surfaces need their relations built;
/// B's stay built. B without nodes is left unchanged. A position outside `objects` raises
/// CInvalidArgException.
void SwapEdgesAgainstNeighbourSurface(CArray<CSurfaceData*>& objects, int i, int j,
                                      double tolerance, GHashTable* sizes);
