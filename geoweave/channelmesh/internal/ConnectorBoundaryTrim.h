// The boundary cut of a solid-pipe connector's surface, with the reason it could not be made.
#pragma once

#include <string>

class CSurfaceData;

namespace channelmesh_internal {

/// PipeMeshBuilder::MergeUnwantedBoundaryPoints (same contract, same messages); on null, `why`
/// says which step stopped it, in words the job's report can use ("a boundary loop of its
/// surface holds no pipe ring point", ...).
CSurfaceData* TrimConnectorBoundary(CSurfaceData* mesh, int nodeIndex, std::string& why);

}  // namespace channelmesh_internal
