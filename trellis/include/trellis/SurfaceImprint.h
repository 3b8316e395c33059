// Surfaces seen as wholes: imprinting closed surfaces on each other along the curves where
// they meet (GTS surface booleans), contact of an edge with the faces of a box tree, and the
// feature edges of a surface. Free functions of the surface core.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

/// \name Imprinting
/// Each surface is re-meshed so that it carries, as mesh edges, the curves where it meets the
/// others (all taken as they were on entry); a surface that meets none, or whose cut mesh
/// would have no face, keeps its mesh. A surface that takes a cut mesh keeps its name, codes,
/// state and flags, and gets its relations built again. The surfaces must have their
/// relations built. False, with nothing changed, when any surface is null or not a closed
/// orientable manifold as a GTS surface; true otherwise.
bool BooleanCSurfaceData(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
/// The pair form: a and b each cut along the curve where they meet. True when both are valid
/// and they meet; false otherwise, with both unchanged. The inputs' relations are not needed.
bool BooleanCSurfaceData(CSurfaceData*& a, CSurfaceData*& b);

/// \name Contact and feature edges
/// True when the edge crosses a face of the face tree (GtsDataTool::GetDataSurfaceBBTree) or
/// lies in the plane of one whose box its box overlaps; false otherwise or for null.
bool CheckIsContactCTriangleData(CEdgeData* edge, GNode* tree);
/// A new set (key = value = edge) of the edges whose two faces meet at `angle` degrees or
/// more, and, when `angle` is 0 or less, of the edges with other than two faces; the caller
/// destroys it. The face normals are refreshed. Needs built relations. Null for null.
GHashTable* GetSurfaceFeatureEdgePointer(CSurfaceData* surface, double angle);
