// The working copies of the volume lines that the channel requests clean up on the channel
// graph, and the guard that leaves the model's tables as they were, whatever stops a request.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>

class PipeMeshBuilder;

namespace facade_internal {

/// Copies the edge map on construction; on destruction empties WorkingVolumeLineTable and
/// ChannelNodeTable and puts the edge map back.
class WorkingLineTables {
public:
    WorkingLineTables();
    ~WorkingLineTables();
    WorkingLineTables(const WorkingLineTables&) = delete;
    WorkingLineTables& operator=(const WorkingLineTables&) = delete;

private:
    const TopTools_IndexedMapOfShape edges_;
};

/// Resets the geometry progress and refills WorkingVolumeLineTable with one copy per volume
/// line, its end points taken from its edge's curve (edge i + 1 for line i, where there is one).
void CopyVolumeLinesToWorkingTable();

/// CopyVolumeLinesToWorkingTable, then the first clean-up of the copies shared by the channel
/// requests: the channel graph (trim points seeded, kind-2 lines left out), every line refitted
/// to its nodes, nearly straight curves straightened, collinear straight lines merged.
void PrepareWorkingLines(PipeMeshBuilder& builder);

/// From inside a catch block: the log line of the request an Open CASCADE or class-library
/// error stopped, "<request> stopped in the <stage>: <what>"; any other exception is rethrown.
void LogRequestStopped(const char* request, const char* stage);

/// Tells the view bound by SetFacetorInit, when there is one, that the request has ended.
void EndFacetorProgress();

}  // namespace facade_internal
