// Connector dispatch: every channel node where pipes meet is sent once to the builder of its
// connector, and what became of each node is counted for the request that runs the stage.
#include "connectors/internal/ConnectorDispatch.h"

#include <Standard_Failure.hxx>
#include <string>

#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/JunctionConnector2.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"
#include "trellis/SolidMeshCheck.h"

namespace connectors_internal {

namespace {

// One line in the host's log about node `node`.
void LogNode(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Connector of node " + std::to_string(node) + ": " + text));
}

// The junction builder of the variant: 0 is the second, any other value the first.
ConnectorKind JunctionOf(unsigned junctionVariant) {
    return junctionVariant != 0 ? ConnectorKind::Junction : ConnectorKind::Junction2;
}

// Counts one node sent to the builder of `kind`, and whether it was built.
void Count(PipeMeshBuilder::ConnectorTally& tally, ConnectorKind kind, bool built) {
    const int made = built ? 1 : 0;
    if (kind == ConnectorKind::Bend) {
        ++tally.bends;
        tally.bendsBuilt += made;
    } else if (kind == ConnectorKind::Mirror) {
        ++tally.mirrors;
        tally.mirrorsBuilt += made;
    } else {
        ++tally.junctions;
        tally.junctionsBuilt += made;
    }
}

// Sends node `i` to the builder of `route` and counts what it did.
void SendNode(ConnectorBuilders& builders, int i, const ConnectorRoute& route,
              PipeMeshBuilder::ConnectorTally& tally) {
    const std::string name = ConnectorName(route.kind);
    if (route.rerouted) {
        tally.rerouted.push_back(i);
        LogNode(i, "three or more ends with the mirror flag go to the " + name);
    }
    if (!builders.Exists(route.kind)) {
        Count(tally, route.kind, false);
        tally.noBuilder.push_back(i);
        LogNode(i, "the " + name + " is not available; the node gets no cells");
        return;
    }
    bool built = false;
    try {
        built = builders.Build(route.kind, i);
    } catch (const Standard_Failure& failure) {
        // The builders catch their own geometry errors; one that escapes still ends this node
        // alone, so that the other connectors are built.
        LogNode(i, "the " + name + " stopped: " + failure.GetMessageString());
    }
    Count(tally, route.kind, built);
    if (!built) {
        tally.unbuilt.push_back(i);
        LogNode(i, "the " + name + " made no cells");
    }
}

}  // namespace

ConnectorRoute RouteByEndCount(const ChannelNode& node, unsigned junctionVariant) {
    const size_t ends = node.JoinedEnds.size();
    if (ends < 2 || IsPlainBendNode(node)) return {};
    if (ends == 2) return {node.MirrorNode ? ConnectorKind::Mirror : ConnectorKind::Bend, false};
    return {JunctionOf(junctionVariant), false};
}

ConnectorRoute RouteByNodeFlags(const ChannelNode& node, unsigned junctionVariant) {
    const size_t ends = node.JoinedEnds.size();
    if (ends < 2 || IsPlainBendNode(node)) return {};
    if (node.MirrorNode) {
        // The mirror-node builder builds two-end nodes only: a wider node with the flag would
        // be left as a hole in the solid, so it gets the junction connector, as by end count.
        if (ends == 2) return {ConnectorKind::Mirror, false};
        return {JunctionOf(junctionVariant), true};
    }
    if (node.StraightJoint) return {ConnectorKind::Bend, false};
    return {JunctionOf(junctionVariant), false};
}

const char* ConnectorName(ConnectorKind kind) {
    switch (kind) {
        case ConnectorKind::Bend:
            return "bend connector";
        case ConnectorKind::Mirror:
            return "mirror-node connector";
        case ConnectorKind::Junction:
            return "junction connector (first variant)";
        case ConnectorKind::Junction2:
            return "junction connector (second variant)";
        case ConnectorKind::None:
            break;
    }
    return "no connector";
}

PipeMeshBuilder::ConnectorTally DispatchConnectors(ConnectorBuilders& builders, bool byNodeFlags,
                                                   unsigned junctionVariant) {
    PipeMeshBuilder::ConnectorTally tally;
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
        const ChannelNode& node = ChannelNodeTable[i];
        if (node.JoinedEnds.size() >= 2 && IsPlainBendNode(node)) {
            tally.plainBends.push_back(i);
            continue;
        }
        const ConnectorRoute route = byNodeFlags ? RouteByNodeFlags(node, junctionVariant)
                                                 : RouteByEndCount(node, junctionVariant);
        if (route.kind != ConnectorKind::None) SendNode(builders, i, route, tally);
    }
    return tally;
}

}  // namespace connectors_internal

namespace {

// The builders of this request: every kind of connector exists. Each connector's cells are
// checked as soon as they are appended, and taken back whole when they fail, so that a bad
// connector leaves a named gap rather than a broken mesh.
class RequestBuilders : public connectors_internal::ConnectorBuilders {
public:
    explicit RequestBuilders(PipeMeshBuilder& builder) : builder_(builder) {}
    bool Exists(connectors_internal::ConnectorKind kind) const override {
        return kind != connectors_internal::ConnectorKind::None;
    }
    bool Build(connectors_internal::ConnectorKind kind, int node) override {
        CSolidDataNew* solid = SolidMeshUnderConstruction;
        if (solid == nullptr || !solid->m_VertexDataVector) return BuildUnchecked(kind, node);
        const trellis::SolidCellCounts before = trellis::CellCountsOf(*solid);
        connectors_internal::SolidCheckpoint checkpoint(
            *solid, connectors_internal::EndDiscNodes(ChannelNodeTable[node]));
        if (!BuildUnchecked(kind, node)) {
            if (kind == connectors_internal::ConnectorKind::Bend &&
                !builder_.BendConnectorRefusal.empty())
                refused.emplace_back(node, builder_.BendConnectorRefusal);
            return false;
        }
        // The request turns the hexahedra the right way out after the last connector.
        const trellis::SolidMeshDefect defect =
            trellis::CheckAppendedCells(*solid, before, /*hexahedraTurned*/ true);
        if (defect.Sound()) {
            checkpoint.Commit();
            return true;
        }
        const std::string why = trellis::DescribeSolidMeshDefect(defect);
        connectors_internal::LogNode(
            node, "the cells of the " + std::string(connectors_internal::ConnectorName(kind)) +
                      " fail the check (" + why + "); taken back");
        rejected.emplace_back(node, why);
        return false;  // the checkpoint restores the solid as it goes
    }

    std::vector<std::pair<int, std::string>> rejected;
    std::vector<std::pair<int, std::string>> refused;

private:
    bool BuildUnchecked(connectors_internal::ConnectorKind kind, int node) {
        if (kind == connectors_internal::ConnectorKind::Bend)
            return builder_.BuildBendConnectorMesh(node);
        if (kind == connectors_internal::ConnectorKind::Mirror)
            return builder_.BuildMirrorNodeConnector(node);
        if (kind == connectors_internal::ConnectorKind::Junction)
            return builder_.BuildJunctionConnector(node);
        if (kind == connectors_internal::ConnectorKind::Junction2)
            return builder_.BuildJunctionConnector2(node);
        return false;
    }

private:
    PipeMeshBuilder& builder_;
};

}  // namespace

PipeMeshBuilder::ConnectorTally PipeMeshBuilder::BuildConnectors(unsigned junctionVariant) {
    RequestBuilders builders(*this);
    ConnectorTally tally =
        connectors_internal::DispatchConnectors(builders, false, junctionVariant);
    tally.failedCheck = std::move(builders.rejected);
    tally.refused = std::move(builders.refused);
    return tally;
}

PipeMeshBuilder::ConnectorTally PipeMeshBuilder::BuildConnectorsByNodeFlags(
    unsigned junctionVariant) {
    RequestBuilders builders(*this);
    ConnectorTally tally = connectors_internal::DispatchConnectors(builders, true, junctionVariant);
    tally.failedCheck = std::move(builders.rejected);
    tally.refused = std::move(builders.refused);
    return tally;
}
