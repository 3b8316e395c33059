// The process-wide state of the channel-solid requests: the volume mesh the pipe-mesh stages
// append to, and the solid-pipe request's list of pipe-end section nodes. A request runs on
// the host's thread, one at a time; nothing here is locked.
#pragma once

#include <vector>

class CSolidDataNew;

/// The volume mesh the ring, bend and connector stages append nodes and cells to. The
/// channel workers create it empty (InitialSolidDataNew) before the first line; null between
/// requests. The stages never own or free it.
extern CSolidDataNew* SolidMeshUnderConstruction;

/// Solid node indices of the end sections of the solid-pipe request that meet a connector, one
/// whole section node block per end, in the order the lines were meshed. The solid-pipe worker
/// empties it at the start of each request.
extern std::vector<int> ConnectorEndNodeIds;
