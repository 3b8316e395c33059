// The mould block's surface around channel sections: the patch that makes the block carry each
// section a channel was refilled with, and the finishing passes (whole or local remesh, straight
// box edges, heater contacts) that follow. Lengths in millimetres; the matching radii below are
// millimetre values.
#pragma once

#include <glib.h>

#include <TopoDS_Shape.hxx>
#include <array>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

namespace channelmesh_internal {

/// One section loop: nodes of a channel's group surface, in loop order (only points are read).
using SectionLoop = std::vector<CVertexData*>;

/// The channel's own triangles across one section (corner points); empty when it has none.
using SectionFaces = std::vector<std::array<Vec3f, 3>>;

/// \name Section patch (MouldSurfacePatch.cpp)

/// The faces of a refilled group surface that lie in the loop's plane inside the loop: the
/// section the channel carries, which the block must carry node for node.
SectionFaces SectionFacesOf(CSurfaceData* groupSurface, const SectionLoop& loop);

/// For every non-empty loop, in order: cuts the mould faces around the section out, meshes
/// the region again with the section imprinted, splices it in on the region's border nodes and
/// remeshes the whole surface keeping every section patched so far. A section that cannot be
/// patched keeps the mould's faces there, is logged with its position and, when `failedAt` is
/// given, has the centre of its loop appended there. `sections` (may be null; one entry per
/// loop) gives the channel's own section triangles, which close the section in the block;
/// without them the section piece of the imprinted region is meshed. The mould must have its
/// relations built; it keeps them. Returns how many non-empty loops were not patched.
int PatchMouldAtCoolingSections(CSurfaceData* mould, const std::vector<SectionLoop>& loops,
                                std::vector<Vec3f>* failedAt = nullptr,
                                const std::vector<SectionFaces>* sections = nullptr);
/// The same without the remesh after each splice (runner joins remesh near the patches later).
int PatchMouldAtRunnerSections(CSurfaceData* mould, const std::vector<SectionLoop>& loops,
                               std::vector<Vec3f>* failedAt = nullptr,
                               const std::vector<SectionFaces>* sections = nullptr);

/// Replaces `out` by the faces reached from `start` across edges whose segment comes within
/// `radius` of `point` (the distance equal to the radius still crosses). Relations built.
void CollectFacesNearPoint(std::vector<CTriangleData*>& out, CSurfaceData* surface,
                           CTriangleData* start, const Vec3f& point, double radius);

/// A new surface (the caller frees it) meshing the region with the loop imprinted: the
/// region's border runs through its own mould nodes, the section through nodes at the loop's
/// points, and every face turns its normal within 90 degrees of `direction`. With `section`
/// faces the larger imprinted piece is meshed and the section is closed by those faces;
/// without, both pieces are meshed. Null when the border is not one loop, the tube or the
/// imprint fails, or the mesher makes nothing.
CSurfaceData* BuildSectionPatch(const std::vector<CTriangleData*>& region, const SectionLoop& loop,
                                const Vec3f& direction, const SectionFaces* section = nullptr);
/// An Open CASCADE face bounded by the region's border, and the border nodes in chain order.
/// False, outputs unusable, when the border is empty or falls into several loops.
bool BuildRegionBorderFace(const std::vector<CTriangleData*>& region, TopoDS_Shape& face,
                           std::vector<CVertexData*>& borderNodes);
/// A lofted tube from 10 mm below to 10 mm above the loop along `direction`; false when a wire
/// or the loft cannot be made (fewer than three loop nodes included).
bool BuildSectionTube(const SectionLoop& loop, const Vec3f& direction, TopoDS_Shape& tube);

/// \name Finishing (MouldSurfaceFinishing.cpp)

/// Points of the sections already patched into a mould; their faces stay through a remesh.
using SectionOutlines = std::vector<std::vector<Vec3f>>;

/// True when p lies in the plane of the outline (within 1e-6 mm) and inside it.
bool InsideSectionOutline(const Vec3f& p, const std::vector<Vec3f>& outline);
/// Remeshes the whole surface with the surface optimiser, keeping its border and non-manifold
/// edges and the faces lying inside one of `sections` (may be null). Relations are built on
/// return. False, the surface unchanged, when the optimiser gives nothing.
bool RemeshMouldSurface(CSurfaceData* surface, bool hausdorffLike,
                        const SectionOutlines* sections = nullptr);
/// Remeshes only what lies within three edge rings of the border and non-manifold edges; those
/// edges and the surface's edges matching `heaterEdges` (may be null) stay. False, the surface
/// unchanged, when the optimiser gives nothing.
bool RemeshMouldNearBorders(CSurfaceData* surface, GHashTable* heaterEdges, bool hausdorffLike);
/// Puts the nodes of each feature line (dihedral angle at least 60 degrees) that runs from a
/// corner within 1 degree of an axis back on the axis-parallel line through the corner; other
/// lines are left and logged. Returns how many lines were left. Relations must be built.
int StraightenMouldFeatureLines(CSurfaceData* surface);
/// A new table (key = value = edge) of the edges of heater surfaces (domain kind 4) of the
/// array lying on faces of the mould; null when there is no heater or no contact.
GHashTable* CollectHeaterContactEdges(CSurfaceData* mould,
                                      CArray<CSurfaceData*, CSurfaceData*>& surfaces);
/// A new table of the surface's own edges whose ends match the ends of the given edges within
/// the matching radius, each end matching exactly one node; null for a null table or no match.
GHashTable* MatchEdgesOnSurface(CSurfaceData* surface, GHashTable* edges);

/// Squared matching radius of node matching (millimetres squared).
constexpr double kMouldMatchRadiusSquared = 0.001;

}  // namespace channelmesh_internal
