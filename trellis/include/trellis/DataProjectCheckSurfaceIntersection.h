// CDataProjectCheckSurfaceIntersection: two-surface crossing checks that honour the shared
// interface between a part cavity and an insert (overlap-region node flags and shared-face
// bytes left by CDataProjectProcessOverlapRegion). A crossing counts only when it is confirmed
// by an inside test of the face beyond the interface. The class holds no data; the checks
// only add kCollisionBit (8) to attach words, never clear them.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"

class CDataProjectCheckSurfaceIntersection {
public:
    /// Over the edge's faces: `shared` := the last face of a shared pair (both shared-face
    /// bytes set), `other` := the last face that is not (either null when none). True unless
    /// the number of shared-pair faces is 0 or 2.
    bool CheckThisEdgeTriangle(CEdgeData* edge, CTriangleData*& shared, CTriangleData*& other);
    /// True at the first confirmed interface crossing between the surfaces (trees from
    /// CGtsDataTool::GetDataSurfaceBBTree over them), whose face then gets bit 8. False when
    /// none, or for null arguments.
    bool CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformation(
        CSurfaceData* surface1, CSurfaceData* surface2, GNode* tree1, GNode* tree2);
    /// Marks every confirmed crossing (bit 8 on both faces involved) and returns the number of
    /// faces of both surfaces carrying bit 8 afterwards; 0 when none was confirmed.
    int
    CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformationAndMarkAllTriangle(
        CSurfaceData* surface1, CSurfaceData* surface2, GNode* tree1, GNode* tree2);
};
