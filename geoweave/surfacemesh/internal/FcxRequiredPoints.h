// The required points that make touching bodies share their contact nodes: the combined mesh
// of a coincident group is copied into a GTS surface in host metres (nodes welded after
// rounding to single precision) with a bounding-box tree of its faces; each body then takes
// the nodes of that mesh lying on its listed faces as points on their edges (kind 1) or
// inside them (kind 2), positions and parameters in millimetres.
#pragma once

#include <gts.h>

#include <set>

class CSurfaceData;

/// The GTS copy of a combined group surface and its face tree. Each vertex carries its number
/// (1, 2, ... in creation order) in its reserved pointer.
struct FcxGroupGtsSurface {
    GtsSurface* Surface = nullptr;
    GNode* Tree = nullptr;
    int VertexCount = 0;

    FcxGroupGtsSurface() = default;
    /// Frees the tree (with its boxes) and the surface (flags, reserved pointers and face
    /// arrays cleared first).
    ~FcxGroupGtsSurface();
    FcxGroupGtsSurface(const FcxGroupGtsSurface&) = delete;
    FcxGroupGtsSurface& operator=(const FcxGroupGtsSurface&) = delete;
};

/// Copies the first three nodes of every face of `surface` (millimetres) into `out` in metres,
/// through max(1, nodes / 20) hash buckets: a vertex is reused when its coordinates, rounded
/// to single precision, equal an existing one's; a face whose three vertices are not all
/// different is left out, and so is a face whose CAD face tag is in `skippedTags`. Then builds
/// the face tree (none for a surface without faces).
void BuildFcxGroupGtsSurface(CSurfaceData* surface, FcxGroupGtsSurface& out,
                             const std::set<int>& skippedTags = {});

/// The host face numbers of a coincident group's contact faces whose mesh in the group's
/// combined mesh is not the one the contact keeps: each set of coincident faces keeps the copy
/// of its lowest-numbered body (lowest face number among that body's), as the overlap repair
/// does. `faceTable` is the group record's face table (face number -> coincidences).
std::set<int> DuplicateContactFaceTags(GHashTable* faceTable);

/// \name GTS foreach callbacks used when a group surface is freed
/// Frees the array (new[]) hung on a face's reserved pointer and clears the pointer.
gint FreeGtsFaceReserved(gpointer face, gpointer data);
/// The same for a vertex; kept for symmetry (the group surface keeps numbers in its vertices).
gint FreeGtsVertexReserved(gpointer vertex, gpointer data);
/// Set the object's GTS flags to 0.
gint ClearGtsFaceFlags(gpointer face, gpointer data);
gint ClearGtsEdgeFlags(gpointer edge, gpointer data);
gint ClearGtsVertexFlags(gpointer vertex, gpointer data);
