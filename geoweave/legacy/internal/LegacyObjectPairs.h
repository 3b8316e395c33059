// Helpers of the operations that work on a pair of objects of the legacy road (node matching,
// triangulation merges): picking the pair, node positions, the shared nearest-node search and
// the progress steps they send.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/SurfaceData.h"
#include "mfc/Array.h"

struct ANNTree;

namespace legacy_internal {

/// Objects a and b of the array, or false (one log line "`what`: objects a and b are not both
/// in the model; nothing changed") when either is missing or null.
bool PickObjectPair(CArray<CSurfaceData*>& objects, int a, int b, const char* what,
                    CSurfaceData*& A, CSurfaceData*& B);

/// Sends the progress steps that bring the shared step count (GeometryProgressPercent, taken
/// modulo 100) up to `percent`; none when it is already there.
void StepProgressTo(int percent);

/// The squared distance from `p` to the nearest point of `tree` and that point's number
/// (`index` -1 and the largest double for an empty tree).
double NearestSquared(ANNTree* tree, const Vec3f& p, int& index);

/// Builds LegacyKdSearch over B's nodes; false (logged under `what`) when another operation
/// holds it, or when B has a null node.
bool HoldLegacyKdSearch(const CSurfaceData* B, const char* what);

/// The node's position from its attach word (its 0-based place in `nodes`); -1 when the word
/// does not name that node.
int AttachedNodePosition(const CVertexData* node, const std::vector<CVertexData*>& nodes);

/// A node's (or face's) position in its object through an index table (key -> position);
/// -1 when missing.
int TablePosition(GHashTable* table, const void* key);

}  // namespace legacy_internal
