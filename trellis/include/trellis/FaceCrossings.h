// The self-crossing search over a surface's faces, shared by the repair tools and the body
// check: the faces' boxes in a flat tree, and both faces of every pair that cut each other.
#pragma once

#include <atomic>
#include <vector>

#include "trellis/FlatBoxTree.h"

class CTriangleData;

/// The box of the face's corners into `box`; false when a corner is missing.
bool FaceCornerBox(const CTriangleData* face, FlatBoxTree::Box& box);

/// True when the faces cross either way round: an edge of one without a node of the other
/// crosses it (over the relations built).
bool FacesCross(CTriangleData* a, CTriangleData* b);

/// Marks both faces of every crossing pair of the tree's items in `hit` (item i is faces[i]).
/// The boxes are searched in ranges side by side within the caller's thread budget (on the
/// calling thread alone inside an OpenMP team); a pair whose faces are both marked already can
/// mark nothing more, so the marks come out the same whatever the order the pairs are met in.
void MarkCrossingPairs(const FlatBoxTree& tree, const std::vector<CTriangleData*>& faces,
                       std::vector<std::atomic<char>>& hit);
