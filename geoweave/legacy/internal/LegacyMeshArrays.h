// The per-object point and triangle arrays of the legacy meshing road (LegacyObjectSlot, flat:
// x, y, z per point, three 1-based point numbers per triangle, a triangle whose numbers are
// all 0 is deleted), the record that holds the last result of a run on one shape, and the
// shared reading of a triangle's corners.
#pragma once

#include <gts.h>

#include "facade/internal/ModelState.h"
#include "mfc/Array.h"

/// The result of the last legacy run on one shape: a patch for the faces the mesher failed
/// to mesh, its triangle tags the faces' 1-based positions in the shape. Emptied by
/// MergePatchMeshIntoObject.
extern LegacyObjectSlot LegacyShapeMeshArrays;
/// Entry k - 1: the face id given to the k-th face (explorer order) of the shape prepared last.
extern CArray<int> LegacyFaceIdTable;
/// While one failed face is stitched: the 1-based positions of the faces sharing an edge with it.
extern CArray<int> LegacyAdjacentFaceList;

/// The nearest-point search of the legacy road, one holder at a time: a kd-tree over the
/// data points and their count. Empty between operations.
struct ANNTree;
struct LegacyKdSearchState {
    ANNTree* Tree = nullptr;
    int Count = 0;
    /// Frees the tree; the state is empty again.
    void Release();
};
extern LegacyKdSearchState LegacyKdSearch;
/// Entry i: the 1-based patch point number of data point i of LegacyKdSearch.
extern CArray<int> LegacyPatchPointNumbers;
/// Parallel: a patch triangle, and an object-surface rim vertex to be inserted into it.
extern CArray<GtsTriangle*> LegacyInsertTriangles;
extern CArray<GtsVertex*> LegacyInsertVertices;

/// \name GTS walks of the stitching (marks are kLegacyGtsMark below; reserved ints carry point
/// numbers on vertices and tags on faces)
/// Vertices: adds one to LegacyKdSearch.Count for each marked vertex.
gint CountFlaggedGtsVertexCallback(gpointer vertex, gpointer unused);
/// Vertices: a marked vertex's position is appended to the std::vector<Vec3f> `points`, its
/// point number to LegacyPatchPointNumbers at the same index (sized beforehand; beyond it
/// raises CInvalidArgException).
gint CollectFlaggedGtsVertexCallback(gpointer vertex, gpointer points);
/// Edges: a boundary edge of `surface` is marked with its two vertices.
gint MarkBoundaryEdgeCallback(gpointer edge, gpointer surface);
/// Edges of the object surface: a boundary edge whose face's tag is the face id of a face of
/// LegacyAdjacentFaceList is marked with its vertices when both ends lie within tolerance / 20
/// of the failed face, unmarked when they do not; other edges are left alone.
gint MarkBoundaryEdgeOnShapeCallback(gpointer edge, gpointer stitchData);
/// Vertices of the object surface (see MergePatchMeshIntoObject): snap to the nearest patch
/// rim point closer than tolerance / 20; claim the nearest free one; record the nearest patch
/// triangle.
gint SnapNearPatchPointCallback(gpointer vertex, gpointer stitchData);
gint ClaimNearestPatchPointCallback(gpointer vertex, gpointer stitchData);
gint RecordNearestPatchTriangleCallback(gpointer vertex, gpointer stitchData);
/// Any GTS objects with a reserved int; `data` is a std::pair<int, gpointer>*: an object whose
/// int equals `first` becomes `second` (the last such object after a full walk).
gint FindGtsFaceByTagCallback(gpointer object, gpointer data);

/// \name Searches over GTS vertex lists
/// The first vertex at exactly (x, y, z); null when none.
GtsVertex* SearchSamePositionVertex(GSList* vertices, double x, double y, double z);
/// The first vertex within `distance` (inclusive) of (x, y, z); null when none.
GtsVertex* SearchNearPositionVertex(GSList* vertices, double x, double y, double z,
                                    double distance);

namespace legacy_internal {

/// Our mark on GTS vertices and edges: a bit of our own above GTS's GTS_DESTROYED.
constexpr guint kLegacyGtsMark = 1u << 8;
inline bool IsLegacyMarked(gpointer object) {
    return (GTS_OBJECT(object)->flags & kLegacyGtsMark) != 0;
}
inline void SetLegacyMark(gpointer object, bool on) {
    if (on)
        GTS_OBJECT(object)->flags |= kLegacyGtsMark;
    else
        GTS_OBJECT(object)->flags &= ~kLegacyGtsMark;
}

/// How triangle `t` of `arrays` names its points.
enum class CornerCheck { Valid, Deleted, OutOfRange };
/// Valid when all three numbers lie in 1..PointCount; Deleted when any is 0 (and none outside);
/// OutOfRange for a negative number, one above PointCount or a triangle beyond the arrays,
/// with one log line naming `where` and the triangle (none when `where` is null).
CornerCheck CheckTriangleCorners(const LegacyObjectSlot& arrays, int t, const char* where);

/// A heap int on a GTS object's reserved pointer (FreeGtsFaceReserved and
/// FreeGtsVertexReserved free it), and its value (0 when none).
void SetReservedInt(gpointer object, int value);
int ReservedInt(gpointer object);

}  // namespace legacy_internal
