// Free functions of the surface core that orient a surface outward and test it for
// non-manifold edges, for callers that hold a surface without relations.
#pragma once

#include "corvane/DataModel.h"

/// Orients every edge-connected region of the surface outward, as
/// CSurfaceImplement::ReversedMeshOri_WithInputFace_Auto with region numbers does, without a
/// progress bar of its own (stepping is suspended meanwhile) and without skipping CAD objects.
/// With `buildRelations` the relations are built first (old ones removed) and removed
/// afterwards, so the surface ends without relations; without it they must be built and stay.
/// Every face's attach word is 0 afterwards, face 0's 1. Null does nothing.
void CheckMeshOri_Auto(CSurfaceData* surface, bool buildRelations);

/// True when some edge has three or more faces; false for null. With `buildRelations` the
/// relations are built first (old ones removed) and removed before returning.
bool CheckNonManifold(CSurfaceData* surface, bool buildRelations);
