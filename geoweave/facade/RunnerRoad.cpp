// The runner road: hexahedral rings along the lines and connectors built at the nodes, in the
// order of the runner request, on working copies of the volume lines.
#include "facade/internal/RunnerRoad.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// Whether the two end discs of plain bend `node` now lie node for node at one position, as
// the ring alignment leaves them; read before the node merge renumbers the solid.
bool DiscsWelded(int node) {
    const ChannelNode& record = ChannelNodeTable[node];
    if (record.JoinedEnds.size() != 2) return false;
    const std::vector<int>* discs[2];
    for (int k = 0; k < 2; ++k) {
        const int code = record.JoinedEnds[k];
        discs[k] = WorkingVolumeLineTable[code / 2].EndRingNodeIds[code % 2].get();
        if (!discs[k] || discs[k]->empty()) return false;
    }
    if (discs[0]->size() != discs[1]->size()) return false;
    // The weld puts both nodes of a pair at one position, in either disc's order: compare
    // the discs' positions as sorted sets.
    const std::vector<Vec3f>& x = *SolidMeshUnderConstruction->m_VertexDataVector;
    std::vector<std::array<double, 3>> at[2];
    for (int k = 0; k < 2; ++k) {
        for (int i : *discs[k]) {
            if (i < 0 || static_cast<size_t>(i) >= x.size()) return false;
            at[k].push_back({x[i].x, x[i].y, x[i].z});
        }
        std::sort(at[k].begin(), at[k].end());
    }
    return at[0] == at[1];
}

}  // namespace

std::vector<int> UnweldedPlainBends(const std::vector<int>& plainBends) {
    std::vector<int> open;
    for (int node : plainBends)
        if (!DiscsWelded(node)) open.push_back(node);
    return open;
}

void DescribeConnectorGaps(const RunnerRoadSettings& settings,
                           const std::vector<int>& openPlainBends, RunnerRoadReport& report) {
    const PipeMeshBuilder::ConnectorTally& tally = report.connectors;
    for (int node = 0; node < ChannelNodeTable.GetSize(); ++node) {
        const auto listed = [node](const std::vector<int>& nodes) {
            return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
        };
        if (listed(openPlainBends)) {
            report.gaps.push_back(
                GapAt(node, true, "a plain bend whose rings could not be aligned, left open"));
            continue;
        }
        const bool missing = listed(tally.noBuilder);
        const ChannelNode& record = ChannelNodeTable[node];
        const connectors_internal::ConnectorRoute route =
            settings.byEndCount
                ? connectors_internal::RouteByEndCount(record, settings.junctionVariant)
                : connectors_internal::RouteByNodeFlags(record, settings.junctionVariant);
        if (!missing && !listed(tally.unbuilt)) {
            if (route.kind != connectors_internal::ConnectorKind::None || listed(tally.plainBends))
                report.joined.push_back(record.Position);
            continue;
        }
        const std::string name = connectors_internal::ConnectorName(route.kind);
        std::string why =
            missing ? "the " + name + " is not available" : "the " + name + " made no cells";
        if (!missing && !record.NoCellsWhy.empty()) why += " (" + record.NoCellsWhy + ")";
        for (const auto& [refused, reason] : tally.refused)
            if (refused == node) why += ": " + reason;
        for (const auto& [failed, defect] : tally.failedCheck)
            if (failed == node)
                why = "the cells of the " + name + " failed the check (" + defect +
                      ") and were taken back";
        report.gaps.push_back(GapAt(node, false, why));
    }
}

namespace {

// The report's widened volume, read while the channel graph still exists: at every node a
// junction connector of either variant built, what each thinner pipe gains from its trim point
// to the node. The first variant widens it to the node's radius at once (an annulus); the
// second's rows run from the pipe's end disc to section circles of the node's radius, a taper
// (a frustum less the pipe).
double WidenedVolume(const RunnerRoadSettings& settings, const RunnerRoadReport& report) {
    const PipeMeshBuilder::ConnectorTally& tally = report.connectors;
    double added = 0.0;
    for (int node = 0; node < ChannelNodeTable.GetSize(); ++node) {
        const ChannelNode& record = ChannelNodeTable[node];
        const connectors_internal::ConnectorRoute route =
            settings.byEndCount
                ? connectors_internal::RouteByEndCount(record, settings.junctionVariant)
                : connectors_internal::RouteByNodeFlags(record, settings.junctionVariant);
        const auto listed = [node](const std::vector<int>& nodes) {
            return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
        };
        const bool first = route.kind == connectors_internal::ConnectorKind::Junction;
        const bool second = route.kind == connectors_internal::ConnectorKind::Junction2;
        if (!(first || second) || listed(tally.unbuilt) || listed(tally.noBuilder)) continue;
        const double R = record.MaxSectionSize;
        for (const int code : record.JoinedEnds) {
            const VolumeLines_Vexel& line = WorkingVolumeLineTable[code / 2];
            const double r = line.SectionSize[code % 2];
            const double length = line.TrimPoints[code % 2].distance(record.Position);
            if (R > r)
                added += first ? M_PI * (R * R - r * r) * length
                               : M_PI * (R * R + R * r - 2 * r * r) * length / 3;
        }
    }
    return added;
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
        // 3. The two discs of every plain bend welded into one, then joined by the node merge.
        stage = "plain-bend ring alignment";
        builder.AlignRingsAtPlainNodes();
        const std::vector<int> openPlainBends = UnweldedPlainBends(report.connectors.plainBends);
        stage = "node merging";
        SearchFilterSamePositionPoint(SolidMeshUnderConstruction, kSamePosition);
        DescribeConnectorGaps(settings, openPlainBends, report);
        report.widenedVolume = WidenedVolume(settings, report);
        return solid.HandOut();
    } catch (...) {
        LogRequestStopped("Runner road", stage);
    }
    return nullptr;
}

}  // namespace facade_internal
