// Passes of the automatic repair that move nodes so that neighbouring surface objects stop
// penetrating each other and their facing nodes coincide. They work on the driver's array of
// shown surfaces (null entries are passed over), on absolute lengths in millimetres, and
// record every node move (kind 0, before the move) in the undo record when one is given.
// Every visit follows the surface and node or face vectors; only the marking steps run in
// parallel, so results and undo steps do not depend on the number of threads.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "trellis/Undo_CSurfaceData.h"

namespace overlap_internal {

/// The smallest shortest edge (CSurfaceImplement::FindMinEdge) over the surfaces; the largest
/// double when there is none.
double SmallestShortestEdge(CArray<CSurfaceData*>& surfaces);

/// True when the segment start-end hits a face of the face tree at a point farther than d
/// from start. False for a null tree.
bool AutoFix_SegmentCrossesSurface(const Vec3f& start, const Vec3f& end, GNode* faceTree, double d);

/// Every node that lies inside another surface is moved to the closest point of that surface
/// (of the last such surface in array order); a node counted inside at distance 0 is still
/// recorded. The tolerance is accepted for the caller's sake and not used.
void AutoFix_PullInsideNodes(CArray<CSurfaceData*>& surfaces, double tolerance,
                             CUndo_CSurfaceData* undo);

/// Close nodes of two surfaces i < j whose node normals make 90 degrees or more are snapped
/// together when they lie within t = min(tolerance, 0.1 x smallest shortest edge) of each
/// other and the straight path does not pass through surface j: the node with fewer feature
/// edges moves (the node of j on equal counts). Leaves every node's mark byte set on feature
/// nodes and its attach word holding its number of feature edges (featureAngle degrees).
void AutoFix_SnapFacingNodes(CArray<CSurfaceData*>& surfaces, double tolerance, double featureAngle,
                             CUndo_CSurfaceData* undo);

/// The nodes of faces whose centroid lies inside another surface (and at least
/// t = min(0.01 x smallest shortest edge, 1e-6) from it) are projected onto the nearest facing
/// face of that surface (angle above 150 degrees to the face, by the stored normals).
void AutoFix_ProjectInsideFaces(CArray<CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo);

/// \name Face trees of a surface array
/// One face tree per surface, destroyed with the object.
class FaceTrees {
public:
    explicit FaceTrees(CArray<CSurfaceData*>& surfaces);
    ~FaceTrees();
    FaceTrees(const FaceTrees&) = delete;
    FaceTrees& operator=(const FaceTrees&) = delete;
    /// (Re)builds the tree of surface s from its current faces.
    void Build(int s);
    void Destroy(int s);
    GNode* operator[](int s) const { return m_Trees[size_t(s)]; }

private:
    CArray<CSurfaceData*>& m_Surfaces;
    std::vector<GNode*> m_Trees;
};

}  // namespace overlap_internal
