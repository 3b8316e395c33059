// The preparation of a band adaptation: the region faces, the node sizes carried from the
// region's edges into the rest of the surface, and the band of faces around the region.
#pragma once

#include <set>
#include <vector>

#include "corvane/DataModel.h"

namespace overlap_internal {

/// True for a face of the overlap region: both shared-face bytes set.
inline bool IsBandRegionFace(const CTriangleData* face) {
    return face->m_SharedFace1 != 0 && face->m_SharedFace2 != 0;
}

/// Steps 1 to 6 of a band preparation on `surface` (relations built, every face node in the
/// node vector): `region` receives the 1-based face-vector positions of the region faces and
/// `sizes` one size per node (node-vector order). A region node's size is the mean length of
/// its region edges; another node's the mean length of its edges that touch no region node
/// (all of its edges when there is none). A node beside the region then takes the size of a
/// region node it is joined to (the last such edge in edge order wins); then along each edge
/// outside the region, in edge order (first appearance in the faces), one end takes the mean
/// of both ends' sizes: the first end when only the second is beside the region, else the
/// second. On return the region faces, their nodes and edges are marked (mark byte 1), nodes
/// carry their position and edges their edge number in their attach words.
void RegionSizes(CSurfaceData* surface, std::set<int>& region, std::vector<double>& sizes);

/// RegionSizes, then the band and one smoothing pass: on return the mark byte of a face is 1
/// exactly for the faces within three node-rings of the region that are not region faces,
/// nodes carry their position + 1 in their attach words, and the other marks and attach
/// words are scratch.
void PrepareBand(CSurfaceData* surface, std::set<int>& region, std::vector<double>& sizes);

}  // namespace overlap_internal
