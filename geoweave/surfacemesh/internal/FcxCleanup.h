// Surface edits shared by the clean-up and the overlap repair of mesher results.
#pragma once

#include <vector>

class CSurfaceData;
class CTriangleData;

namespace fcx_cleanup {

/// Deletes the faces of `doomed` from `s` (each once; with relations built, edges and nodes
/// left without faces go too), rebuilds the vectors from the face set and the relations.
/// Nodes that no face uses any more but that no deletion freed (faces deleted while the
/// relations were removed) are freed here, as nothing else refers to them.
void DeleteFacesAndRebuild(CSurfaceData* s, const std::vector<CTriangleData*>& doomed);

}  // namespace fcx_cleanup
