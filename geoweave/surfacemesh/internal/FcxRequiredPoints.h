// The required points that make touching bodies share their contact nodes: the combined mesh
// of a coincident group is copied into flat arrays in host metres (nodes welded after rounding
// to single precision) with a box tree of its triangles; each body then takes the nodes of that
// mesh lying on its listed faces, with a triangle around them lying on the face too (not a row
// of another body's copy of the face's edge), as points on their edges (kind 1) or inside them
// (kind 2), positions and parameters in millimetres.
#pragma once

#include <gts.h>

#include <array>
#include <set>
#include <unordered_map>
#include <vector>

#include "trellis/FlatBoxTree.h"

class CSurfaceData;

/// The copy of a combined group mesh that the required-point search reads: only positions,
/// triangles and their box tree, freed in one go. Vertex n (1, 2, ... in creation order) is
/// Vertices[n - 1]; triangle i of the tree is Triangles[i] (vertex numbers).
struct FcxGroupMesh {
    std::vector<std::array<float, 3>> Vertices;  // metres
    std::vector<std::array<int, 3>> Triangles;
    FlatBoxTree Tree;
    int VertexCount() const { return static_cast<int>(Vertices.size()); }
};

/// Copies the first three nodes of every face of `surface` (millimetres) into `out` in metres:
/// a vertex is reused when its coordinates, rounded to single precision, equal an existing
/// one's; a face whose three vertices are not all different is left out, and so is a face whose
/// CAD face tag is in `skippedTags`. Then builds the triangles' box tree.
void BuildFcxGroupMesh(CSurfaceData* surface, FcxGroupMesh& out,
                       const std::set<int>& skippedTags = {});

/// A GTS surface with a face tree, as the legacy meshing keeps them: freed (flags, reserved
/// pointers and face arrays cleared first) when the holder goes.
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

/// One contact face: its host face number, its body's, and its area in the combined mesh.
struct ContactSide {
    int Face = 0;
    long Body = 0;
    double Area = 0.0;
};

/// The face whose combined copy both sides of the contact between faces a and b take: the
/// one lying wholly in the contact, the smaller (a block standing on part of a plate brings
/// its bottom, not the plate's whole top). Faces whose areas differ by less than 1 % touch
/// whole; the lower body, then the lower face, decides between them.
int ContactCopyFace(const ContactSide& a, const ContactSide& b);

/// Areas (square millimetres) of a surface's triangles summed by CAD face tag.
std::unordered_map<int, double> AreaByFaceTag(const CSurfaceData& surface);

/// The host face numbers of a coincident group's contact faces whose mesh in the group's
/// combined mesh is not the one the contact keeps: a face is left out when for one of its
/// coincidences ContactCopyFace picks the other face, as the overlap repair does.
/// `faceTable` is the group record's face table (face number -> coincidences); `areas` the
/// combined mesh's areas by face tag (none known: every face of one area).
std::set<int> DuplicateContactFaceTags(GHashTable* faceTable,
                                       const std::unordered_map<int, double>& areas = {});

/// \name GTS foreach callbacks used when a group surface is freed
/// Frees the array (new[]) hung on a face's reserved pointer and clears the pointer.
gint FreeGtsFaceReserved(gpointer face, gpointer data);
/// The same for a vertex; kept for symmetry (the group surface keeps numbers in its vertices).
gint FreeGtsVertexReserved(gpointer vertex, gpointer data);
/// Set the object's GTS flags to 0.
gint ClearGtsFaceFlags(gpointer face, gpointer data);
gint ClearGtsEdgeFlags(gpointer edge, gpointer data);
gint ClearGtsVertexFlags(gpointer vertex, gpointer data);
