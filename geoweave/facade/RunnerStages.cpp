// The stages the runner request and the runner road share.
#include "facade/internal/RunnerStages.h"

#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/SolidPipeSettings.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/SolidMesh.h"

namespace facade_internal {

namespace {

// The connector stage's 2π, from which the runner's set-back ratio is taken.
constexpr double kTwoPi = 6.2831852;
// Lines of this kind are heating elements, meshed by a stage of their own.
constexpr int kHeatingLineKind = 2;

// The number of line ends joined at node `node`; 0 for no node.
int EndsAt(int node) {
    if (node < 0 || node >= ChannelNodeTable.GetSize()) return 0;
    return int(ChannelNodeTable[node].JoinedEnds.size());
}

}  // namespace

void ApplyRunnerSettings(PipeMeshBuilder& builder, double sizeRatio, int layerCount,
                         int ringCutNumber, int sectionCountA, int sectionCountB) {
    double ratio = 1.0 + 0.5 * kTwoPi / ringCutNumber;
    builder.SetRatio(ratio);
    ApplySolidPipeSettings(builder, sizeRatio, layerCount, ringCutNumber, sectionCountA,
                           sectionCountB);
}

bool IsMirroredLine(const VolumeLines_Vexel& line) {
    return line.MirrorNumber > 1 || line.SecondMirrorFlag;
}

bool HasTwoEndNode(int line) {
    const VolumeLines_Vexel& record = WorkingVolumeLineTable[line];
    return EndsAt(record.EndNodeIndex[0]) == 2 || EndsAt(record.EndNodeIndex[1]) == 2;
}

PipeMeshBuilder::ConnectorTally MeshRingsAndConnectors(PipeMeshBuilder& builder,
                                                       const RingsAndConnectorsSettings& settings,
                                                       const char*& stage) {
    // 1. Rings along every line; each fills its end discs. A mirrored line meets its mirror
    // images at a two-end node, so only its own sector is meshed there.
    stage = "hexahedral rings";
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
        if (line.LineKind == kHeatingLineKind) continue;
        if (settings.mirrorSectors && IsMirroredLine(line) && HasTwoEndNode(i))
            builder.BuildPipePrismsByLine2(i);
        else
            builder.BuildPipePrismsByLine(i);
    }
    // 2. Connectors between the end discs, then the ring hexahedra and the connectors' turned
    // the right way out together.
    stage = "connectors";
    builder.ComputeSectionStartPoints();
    PipeMeshBuilder::ConnectorTally tally =
        settings.byEndCount ? builder.BuildConnectors(settings.junctionVariant)
                            : builder.BuildConnectorsByNodeFlags(settings.junctionVariant);
    builder.FlipHexahedraOrientation();
    return tally;
}

SolidUnderConstructionScope::SolidUnderConstructionScope() : solid_(InitialSolidDataNew(1)) {
    SolidMeshUnderConstruction = solid_;
}

SolidUnderConstructionScope::~SolidUnderConstructionScope() {
    SolidMeshUnderConstruction = nullptr;
    DeleteSolidDataNew(solid_, true);
}

CSolidDataNew* SolidUnderConstructionScope::HandOut() {
    SolidMeshUnderConstruction = nullptr;
    CSolidDataNew* solid = solid_;
    solid_ = nullptr;
    return solid;
}

}  // namespace facade_internal
