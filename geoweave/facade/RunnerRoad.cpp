// The runner road: hexahedral rings along the lines and connectors built at the nodes, in the
// order of the runner request, on working copies of the volume lines.
#include "facade/internal/RunnerRoad.h"

#include <algorithm>
#include <memory>

#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/ConnectorDispatch.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/RunnerStages.h"
#include "facade/internal/VolumeLines.h"
#include "facade/internal/WorkingLines.h"
#include "trellis/SolidMesh.h"

namespace facade_internal {

namespace {

// Nodes of the road's solid closer than this are one node.
constexpr double kSamePosition = 1e-6;

// The gap of node `node` of ChannelNodeTable.
RunnerRoadGap GapAt(int node, bool plainBend, const std::string& why) {
    return {ChannelNodeTable[node].Position, plainBend, why};
}

// The report's gaps, in node order, read while the channel graph still exists.
void DescribeGaps(const RunnerRoadSettings& settings, RunnerRoadReport& report) {
    const PipeMeshBuilder::ConnectorTally& tally = report.connectors;
    for (int node = 0; node < ChannelNodeTable.GetSize(); ++node) {
        const auto listed = [node](const std::vector<int>& nodes) {
            return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
        };
        if (listed(tally.plainBends)) {
            report.gaps.push_back(GapAt(node, true, "a plain bend, left open"));
            continue;
        }
        const bool missing = listed(tally.noBuilder);
        if (!missing && !listed(tally.unbuilt)) continue;
        const ChannelNode& record = ChannelNodeTable[node];
        const connectors_internal::ConnectorRoute route =
            settings.byEndCount
                ? connectors_internal::RouteByEndCount(record, settings.junctionVariant)
                : connectors_internal::RouteByNodeFlags(record, settings.junctionVariant);
        const std::string name = connectors_internal::ConnectorName(route.kind);
        report.gaps.push_back(GapAt(
            node, false,
            missing ? "the " + name + " is not available" : "the " + name + " made no cells"));
    }
}

}  // namespace

CSolidDataNew* MeshRunnerRoad(const RunnerRoadSettings& settings, RunnerRoadReport& report) {
    report = RunnerRoadReport();
    if (VolumeLineEdgeMap.Extent() == 0) return nullptr;
    const WorkingLineTables tables;
    const char* stage = "channel graph clean-up";
    try {
        // 1. The channel graph cleaned up as for the solid pipes.
        PipeMeshBuilder builder;
        ApplyRunnerSettings(builder, settings.sizeRatio, settings.layerCount,
                            settings.ringCutNumber, settings.sectionCountA, settings.sectionCountB);
        PrepareWorkingLines(builder);
        builder.CollapseShortLines(true);
        builder.CollapseShortLines(false);
        if (builder.CheckCurvedPipeCurvature()) {
            EndFacetorProgress();
            return nullptr;
        }
        builder.BuildChannelNodes(true, false);
        builder.LabelLineRoutes();
        stage = "section wires";
        for (int r = 1; r <= VolumeLineRouteCount; ++r) builder.BuildRouteSectionWires(r);
        builder.PropagateSectionStartVertex(true, 2);
        builder.PropagateSectionStartVertex(false, 2);
        // 2. Full rings along every line, each filling its end discs, and the connectors
        // between the discs.
        SolidUnderConstructionScope solid;
        for (VolumeLines_Vexel& line : WorkingVolumeLineTable)
            for (auto& disc : line.EndRingNodeIds) disc = std::make_shared<std::vector<int>>();
        RingsAndConnectorsSettings how;
        how.byEndCount = settings.byEndCount;
        how.junctionVariant = settings.junctionVariant;
        report.connectors = MeshRingsAndConnectors(builder, how, stage);
        stage = "node merging";
        SearchFilterSamePositionPoint(SolidMeshUnderConstruction, kSamePosition);
        DescribeGaps(settings, report);
        return solid.HandOut();
    } catch (...) {
        LogRequestStopped("Runner road", stage);
    }
    return nullptr;
}

}  // namespace facade_internal
