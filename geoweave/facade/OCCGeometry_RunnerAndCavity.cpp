// The runner-and-cavity request: the runner and channel lines as one volume mesh of rings and
// connectors, with the runner's mirror planes, the overlap with the part cavity and the
// heating elements on the lines. Like the solid-pipe request it works on working copies of the
// lines; the heating-line preparation is the only lasting change to the lines and their edges.
#include <TopTools_IndexedMapOfShape.hxx>
#include <memory>
#include <optional>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RunnerRoad.h"
#include "facade/internal/RunnerStages.h"
#include "facade/internal/VolumeLines.h"
#include "facade/internal/WorkingLines.h"
#include "geoweave/IGES_GUI.h"
#include "heater/internal/HeatingElementSolids.h"
#include "mfc/AfxHost.h"
#include "runner/internal/RunnerCavityOverlap.h"
#include "trellis/SolidMesh.h"

namespace {

// The builder refuses fewer ring nodes than this; the request stops before using such a value.
constexpr int kLowestRingCutNumber = 6;
// Lines of this kind are heating elements, meshed by a stage of their own.
constexpr int16_t kHeatingLineKind = 2;
// The mirror check raises the ring cut number to a multiple of this times the mirror count.
constexpr int kMirrorRingFactor = 5;
// Nodes of the runner solid closer than this are one node.
constexpr double kSamePosition = 1e-6;
// Status bits of the request's own checks (the overlap step adds its own).
constexpr int kSectionsTooLarge = 2;
constexpr int kShortLineRefused = 4;
// Result of the mirror check when a line other than the second-mirror line mirrors more than
// twice.
constexpr int kMirrorNumberRefused = 2;
// CollapseShortLines_Runner's result for a short line it may not collapse.
constexpr int kCollapseRefused = 2;

// The request's arguments that shape the mesh.
struct RunnerArguments {
    bool connectorChoice;
    unsigned junctionVariant;
    bool overlap;
    double sizeRatio;
    int layerCount, ringCutNumber, sectionCountA, sectionCountB;
    facade_internal::RunnerRoadReport* report;  // null: not asked for
};

// Fills the working table and marks each copy carrying a fitted heating element as a heating
// line, which gets no rings of its own.
void CopyWorkingLinesMarkingHeaters() {
    facade_internal::CopyVolumeLinesToWorkingTable();
    for (VolumeLines_Vexel& line : WorkingVolumeLineTable)
        if (line.HeatingKind != 0 && line.HeatFit) line.LineKind = kHeatingLineKind;
}

// The joined ends of node `node`, empty for a line end without a node.
const std::vector<int>& EndsOfNode(int node) {
    static const std::vector<int> none;
    return node >= 0 && node < ChannelNodeTable.GetSize() ? ChannelNodeTable[node].JoinedEnds
                                                          : none;
}

// Sets MirrorEnd of every mirrored line, the end where its wedge is built, and returns the
// product of their mirror numbers. A second-mirror line builds it at its end when its start is
// free; another mirrored line at its end when its start meets the second-mirror line.
int MarkMirrorEnds() {
    int product = 1;
    for (VolumeLines_Vexel& line : WorkingVolumeLineTable) {
        if (!facade_internal::IsMirroredLine(line)) continue;
        product *= line.MirrorNumber;
        const std::vector<int>& ends = EndsOfNode(line.EndNodeIndex[0]);
        if (line.SecondMirrorFlag) {
            line.MirrorEnd = ends.size() == 1 ? 1 : 0;
            continue;
        }
        bool meetsSecondMirror = false;
        for (size_t k = 0; k < ends.size() && k < 2; ++k)
            meetsSecondMirror =
                meetsSecondMirror || WorkingVolumeLineTable[ends[k] / 2].SecondMirrorFlag;
        line.MirrorEnd = meetsSecondMirror ? 1 : 0;
    }
    return product;
}

// One run of the request on the working tables, in its phases. Each phase answers false when
// a check stops the request; `lateMessage` is then what to show once the model is put back.
class RunnerRequest {
public:
    RunnerRequest(const RunnerArguments& args, CArray<CSurfaceData*>& objects, int& status)
        : args_(args), objects_(objects), status_(status) {}

    // 4-5. The working copies and the builder's settings.
    void Prepare() {
        CopyWorkingLinesMarkingHeaters();
        facade_internal::ApplyRunnerSettings(builder_, args_.sizeRatio, args_.layerCount,
                                             args_.ringCutNumber, args_.sectionCountA,
                                             args_.sectionCountB);
        RequestRingCutNumber = args_.ringCutNumber;
    }

    // 6-12. The channel graph cleaned up in the runner's forms, the section wires built.
    bool CleanUpGraph() {
        builder_.BuildChannelNodes(true, true);
        builder_.RefitAllLinesToNodes(std::vector<bool>(size_t(WorkingVolumeLineTable.GetSize())));
        builder_.StraightenAlignedCurvedLines();
        builder_.MergeCollinearStraightLines();
        if (builder_.CheckCurvedPipeCurvature()) return false;
        builder_.MergeCurvedLinePairs();
        mirrorProduct_ = MarkMirrorEnds();
        builder_.FlagLinesTouchingPart(objects_);
        const int collapse = builder_.CollapseShortLines_Runner(false);
        if (collapse != 0) {
            if (collapse == kCollapseRefused) status_ |= kShortLineRefused;
            return false;
        }
        builder_.BuildChannelNodes(true, true);
        builder_.PropagateSectionStartVertex(true, 2);
        builder_.PropagateSectionStartVertex(false, 2);
        builder_.BuildChannelNodes(true, false);
        if (!builder_.ShrinkEndSectionsOfShortLines()) {
            status_ |= kSectionsTooLarge;
            lateMessage = L"pipe diameter is too big ~ !!";
            return false;
        }
        builder_.BuildChannelNodes(true, false);
        builder_.LabelLineRoutes();
        for (int r = 1; r <= VolumeLineRouteCount; ++r) builder_.BuildRouteSectionWires(r);
        return true;
    }

    // 13-15. The mirror numbers checked, the mirrored lines' sectors and mirror planes.
    bool PrepareMirrors() {
        if (builder_.CheckMirrorNumbersAndRingCut(secondMirrorLine_, kMirrorRingFactor) ==
            kMirrorNumberRefused) {
            AfxMessageBox(L"second mirror number must be equal to 2 ~ !!");
            return false;
        }
        for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
            VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
            for (auto& disc : line.EndRingNodeIds) disc = std::make_shared<std::vector<int>>();
            if (line.MirrorNumber > 1 && facade_internal::HasTwoEndNode(i))
                builder_.AlignMirrorLineSections(i);
        }
        if (secondMirrorLine_ != -1) builder_.BuildMirrorPlanesOfLine(secondMirrorLine_);
        return true;
    }

    // 16-22. The runner solid: rings, connectors, final passes, the overlap with the cavity.
    void MeshRunner(CSolidDataNew* solid, const char*& stage) {
        if (mirrorProduct_ != 1) solid->m_MirrorNumber = mirrorProduct_;
        facade_internal::RingsAndConnectorsSettings how;
        how.mirrorSectors = true;
        how.byEndCount = args_.connectorChoice;
        how.junctionVariant = args_.junctionVariant;
        const PipeMeshBuilder::ConnectorTally tally =
            facade_internal::MeshRingsAndConnectors(builder_, how, stage);
        stage = "final passes";
        builder_.AlignRingsAtPlainNodes();
        // Read before the node merge renumbers the solid and the graph is rebuilt.
        if (args_.report != nullptr) {
            facade_internal::RunnerRoadSettings routing;
            routing.byEndCount = args_.connectorChoice;
            routing.junctionVariant = args_.junctionVariant;
            args_.report->connectors = tally;
            facade_internal::DescribeConnectorGaps(
                routing, facade_internal::UnweldedPlainBends(tally.plainBends), *args_.report);
        }
        if (secondMirrorLine_ != -1) builder_.AdjustSecondMirrorEnd();
        SearchFilterSamePositionPoint(solid, kSamePosition);
        builder_.RemoveDegeneratePrisms(solid);
        builder_.BuildChannelNodes(true, true);
        stage = "runner-cavity overlap";
        if (args_.overlap) status_ |= BuildRunnerCavityOverlapMesh(objects_);
        stage = "mirror interfaces";
        if (secondMirrorLine_ != -1) builder_.MarkInterfaceFaces();
    }

    const wchar_t* lateMessage = nullptr;

private:
    const RunnerArguments& args_;
    CArray<CSurfaceData*>& objects_;
    int& status_;
    PipeMeshBuilder builder_;
    int mirrorProduct_ = 1;
    int secondMirrorLine_ = -1;
};

// Steps 4-25 after a successful heating-line preparation: the working tables and the solid
// are released, and the edge map put back as the preparation left it, on every way out.
CSolidDataNew* MeshRunnerAndCavity(COCCGeometry& worker, GHashTable*& table,
                                   CArray<CSurfaceData*>& objects, int& status,
                                   const RunnerArguments& args, const wchar_t*& lateMessage) {
    const facade_internal::WorkingLineTables tables;
    std::optional<facade_internal::SolidUnderConstructionScope> solid;
    const char* stage = "channel graph clean-up";
    try {
        RunnerRequest request(args, objects, status);
        request.Prepare();
        bool going = request.CleanUpGraph();
        if (going) {
            stage = "mirror sections";
            going = request.PrepareMirrors();
        }
        if (!going) {
            lateMessage = request.lateMessage;
            facade_internal::EndFacetorProgress();
            return nullptr;
        }
        solid.emplace();
        request.MeshRunner(solid->Get(), stage);
        stage = "heating elements";
        worker.BuildHeatingElementSolids(table);
        // The caller owns the solid; no stage may append to it after the request.
        return solid->HandOut();
    } catch (...) {
        facade_internal::LogRequestStopped("Runner and cavity", stage);
        facade_internal::EndFacetorProgress();
    }
    return nullptr;
}

}  // namespace

CSolidDataNew* facade_internal::MeshRunnerRequest(COCCGeometry& worker, GHashTable*& table,
                                                  CArray<CSurfaceData*>& objects, int& status,
                                                  bool connectorChoice,
                                                  unsigned int junctionVariant, bool overlap,
                                                  double sizeRatio, int layerCount,
                                                  int ringCutNumber, int sectionCountA,
                                                  int sectionCountB, RunnerRoadReport* report) {
    if (report != nullptr) *report = RunnerRoadReport();
    if (VolumeLineEdgeMap.Extent() == 0) return nullptr;
    status = 0;
    // A ring cut number the builder refuses would still size the set-back and element
    // ratios, and 0 would divide by zero: stop with the builder's message before anything
    // changes.
    if (ringCutNumber < kLowestRingCutNumber) {
        PipeMeshBuilder().SetRingCutNumber(ringCutNumber);
        facade_internal::EndFacetorProgress();
        return nullptr;
    }
    TopTools_IndexedMapOfShape edges = VolumeLineEdgeMap;
    if (!worker.PrepareHeatingLines(objects, edges)) return nullptr;
    const RunnerArguments args{connectorChoice, junctionVariant, overlap,
                               sizeRatio,       layerCount,      ringCutNumber,
                               sectionCountA,   sectionCountB,   report};
    const wchar_t* lateMessage = nullptr;
    CSolidDataNew* solid = MeshRunnerAndCavity(worker, table, objects, status, args, lateMessage);
    if (lateMessage) AfxMessageBox(lateMessage);
    return solid;
}

CSolidDataNew* COCCGeometry::BuildVolumeRunnerAndCavityWithHeatCoil(
    GHashTable*& table, CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
    unsigned int junctionVariant, bool overlap, double sizeRatio, int layerCount, int ringCutNumber,
    int sectionCountA, int sectionCountB) {
    return facade_internal::MeshRunnerRequest(*this, table, objects, status, connectorChoice,
                                              junctionVariant, overlap, sizeRatio, layerCount,
                                              ringCutNumber, sectionCountA, sectionCountB, nullptr);
}

CSolidDataNew* COCCGeometry::BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects, int& status,
                                                        bool connectorChoice,
                                                        unsigned int junctionVariant, bool overlap,
                                                        double sizeRatio, int layerCount,
                                                        int ringCutNumber, int sectionCountA,
                                                        int sectionCountB) {
    // The extra heating parts go to a table of the request's own, which nobody reads: freed
    // with its placeholders and parts.
    GHashTable* table = nullptr;
    CSolidDataNew* solid = BuildVolumeRunnerAndCavityWithHeatCoil(
        table, objects, status, connectorChoice, junctionVariant, overlap, sizeRatio, layerCount,
        ringCutNumber, sectionCountA, sectionCountB);
    heater_internal::FreeHeatingPartTable(table);
    return solid;
}

CSolidDataNew* IGES_GUI::BuildVolumeRunnerAndCavityWithHeatCoil(
    GHashTable*& table, CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
    unsigned int junctionVariant, bool overlap, double sizeRatio, int layerCount, int ringCutNumber,
    int sectionCountA, int sectionCountB) {
    COCCGeometry worker;
    return worker.BuildVolumeRunnerAndCavityWithHeatCoil(
        table, objects, status, connectorChoice, junctionVariant, overlap, sizeRatio, layerCount,
        ringCutNumber, sectionCountA, sectionCountB);
}

CSolidDataNew* IGES_GUI::BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects, int& status,
                                                    bool connectorChoice,
                                                    unsigned int junctionVariant, bool overlap,
                                                    double sizeRatio, int layerCount,
                                                    int ringCutNumber, int sectionCountA,
                                                    int sectionCountB) {
    COCCGeometry worker;
    return worker.BuildVolumeRunnerAndCavity(objects, status, connectorChoice, junctionVariant,
                                             overlap, sizeRatio, layerCount, ringCutNumber,
                                             sectionCountA, sectionCountB);
}
