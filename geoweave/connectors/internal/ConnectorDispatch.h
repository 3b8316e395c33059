// The connector dispatch behind PipeMeshBuilder::BuildConnectors and BuildConnectorsByNodeFlags:
// the route of one channel node to its builder, and the walk over ChannelNodeTable through a
// set of builders, so that the routing can be run against builders other than the real ones.
#pragma once

#include "channelmesh/internal/PipeMeshBuilder.h"

struct ChannelNode;

namespace connectors_internal {

using ConnectorKind = PipeMeshBuilder::ConnectorKind;

/// Where a node goes. `rerouted` is set for a node of three or more ends with the mirror flag
/// that the flag dispatch sends to the junction connector instead of the mirror-node builder.
struct ConnectorRoute {
    ConnectorKind kind = ConnectorKind::None;
    bool rerouted = false;
};

/// The route of `node` by its end count (BuildConnectors) or by its flags.
ConnectorRoute RouteByEndCount(const ChannelNode& node, unsigned junctionVariant);
ConnectorRoute RouteByNodeFlags(const ChannelNode& node, unsigned junctionVariant);

/// The builder's name in log lines, e.g. "bend connector".
const char* ConnectorName(ConnectorKind kind);

/// The builders a dispatch calls, one per kind.
class ConnectorBuilders {
public:
    virtual ~ConnectorBuilders() = default;
    /// False for a builder that does not exist: its nodes are logged and counted, not built.
    virtual bool Exists(ConnectorKind kind) const = 0;
    /// Builds the connector of node `node`; true when it appended cells.
    virtual bool Build(ConnectorKind kind, int node) = 0;
};

/// Walks ChannelNodeTable (its size re-read after every node) and sends each node to its
/// route's builder. An Open CASCADE error escaping a builder ends that node alone, counted as
/// unbuilt. Every node without cells, and every rerouted node, gets one log line.
PipeMeshBuilder::ConnectorTally DispatchConnectors(ConnectorBuilders& builders, bool byNodeFlags,
                                                   unsigned junctionVariant);

}  // namespace connectors_internal
