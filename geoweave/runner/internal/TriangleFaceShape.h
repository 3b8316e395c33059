// A triangle surface as B-Rep: each triangle a planar face on three straight edges, the faces
// sewn into one shape, so that the CAD-surface mesher, which meshes B-Rep faces only, can remesh
// a surface that exists only as triangles. Lengths in millimetres.
#pragma once

#include <glib.h>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <vector>

#include "mfc/Array.h"
#include "mfc/String.h"

class CSurfaceData;

namespace runner_internal {

/// Nodes closer than this (strictly) make a triangle degenerate: it gets no face.
constexpr double kTriangleFaceMinNodeDistance = 0.0001;

/// The B-Rep form of one triangle surface. A value the caller owns; not copyable, as the
/// triangle table points into the face slots.
class TriangleFaceShape {
public:
    /// \name Contents after a Build
    /// One slot per face of the source surface, in face-vector order; a null face where no face
    /// was made. Never resized between builds, so the table's slot pointers stay valid.
    std::vector<TopoDS_Face> triangleFaces;
    /// Direct hashing of `CTriangleData*` of the source surface to the address of its slot in
    /// triangleFaces (also for a degenerate triangle, whose slot stays null); owned here.
    GHashTable* faceOfTriangle = nullptr;
    /// The sewn shape (before sewing, the compound of the faces made).
    TopoDS_Shape sewnShape;
    CSurfaceData* sourceSurface = nullptr;  ///< not owned

    /// \name Life
    TriangleFaceShape() = default;
    ~TriangleFaceShape() { Clear(); }
    TriangleFaceShape(const TriangleFaceShape&) = delete;
    TriangleFaceShape& operator=(const TriangleFaceShape&) = delete;

    /// \name Building
    /// Replaces the contents by `surface` as B-Rep: one vertex per node, one planar face per
    /// triangle (the first three nodes of a quadrangle) whose nodes are at least
    /// kTriangleFaceMinNodeDistance apart and make a closed wire, the faces sewn at the smaller
    /// of `tolerance` and a tenth of the surface's shortest edge. A face naming a node that is
    /// not in the surface's node vector gets no face and no table entry. True when the sewn
    /// shape has no degenerated edge. False, the record untouched, for a null surface; false,
    /// the record filled all the same, when an edge of the sewn shape is degenerated. Open
    /// CASCADE failures propagate.
    bool Build(CSurfaceData* surface, double tolerance);
    /// Back to empty: table destroyed, no slots, null shape, no surface.
    void Clear();
    /// The slot of `triangle`, or null when it has no table entry.
    const TopoDS_Face* FaceOf(const void* triangle) const;
};

/// Remeshes object `index` of `objects` through its B-Rep form (TriangleFaceShape, sewing
/// tolerance a tenth of its shortest edge) with the CAD-surface mesher at one global element
/// size `globalSize`, and writes the result whole as "qq.stl" into the debug folder
/// (CMeshDebug::DefaultFolder(), made private when missing). The conversion and meshing times
/// and the written path go to the host's log. True only when the file was written. False, with
/// a log line and nothing written, for an index outside the array, a null object or one
/// without triangles, a size that is not a positive finite number, a conversion with a
/// degenerated edge, a mesher that gives no mesh, or a debug folder that is missing or not
/// private. The objects are not changed and
/// the new mesh is released. Open CASCADE failures propagate.
bool RemeshSurfaceByCadMesher(CArray<CSurfaceData*>& objects, int index, double globalSize);

}  // namespace runner_internal
