// The solid-pipe request: the cooling channels as one volume mesh, the pipes as rings of prisms
// and each junction as a connector reusing the pipes' end nodes. It works on
// working copies of the lines like the pipe-surface request; the volume lines and their edge
// map end as they began.
#include <memory>
#include <optional>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/RunnerStages.h"
#include "facade/internal/SolidPipeSettings.h"
#include "facade/internal/VolumeLines.h"
#include "facade/internal/WorkingLines.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"

namespace {

// A size ratio of -1 asks for about two ring segments per element along the line.
constexpr double kAutomaticSizeRatio = -1.0;
constexpr double kSegmentsPerAutomaticRatio = 12.0;
// Nodes of the solid closer than this are one node.
constexpr double kSamePosition = 1e-6;

// The per-request work data of every channel node and line, released whatever ends the
// request (before the working tables themselves are emptied), with the end-node list.
class NodeWork {
public:
    NodeWork() { ConnectorEndNodeIds.clear(); }
    ~NodeWork() {
        for (ChannelNode& node : ChannelNodeTable) {
            delete node.ConnectorNodeIds;
            delete node.ConnectorPoints;
            delete node.ConnectorAuxList;
            delete node.ConnectorSurface;
            node.ConnectorNodeIds = nullptr;
            node.ConnectorPoints = nullptr;
            node.ConnectorAuxList = nullptr;
            node.ConnectorSurface = nullptr;
        }
        for (VolumeLines_Vexel& line : WorkingVolumeLineTable) line.SectionStartReference.reset();
        std::vector<int>().swap(ConnectorEndNodeIds);
    }
    NodeWork(const NodeWork&) = delete;
    NodeWork& operator=(const NodeWork&) = delete;

    static void Create() {
        for (ChannelNode& node : ChannelNodeTable) {
            node.ConnectorNodeIds = new std::vector<int>;
            node.ConnectorPoints = new std::vector<ConnectorRestrictPoint>;
            node.ConnectorAuxList = new std::vector<int>;
            node.ConnectorSurface = new CSurfaceData;
        }
    }
};

int NodeCount() {
    return static_cast<int>(SolidMeshUnderConstruction->m_VertexDataVector->size());
}

// The end discs of line `line`, whose section blocks of `blockSize` nodes start at `base`: its
// first and its last block, for the plain-bend weld. Nothing when the line added no block.
void RecordEndDiscs(int line, int base, int blockSize) {
    const int sections = (NodeCount() - base) / blockSize;
    if (sections < 1) return;
    for (int side = 0; side < 2; ++side) {
        auto disc = std::make_shared<std::vector<int>>(blockSize);
        const int start = base + (side == 0 ? 0 : (sections - 1) * blockSize);
        for (int k = 0; k < blockSize; ++k) (*disc)[k] = start + k;
        WorkingVolumeLineTable[line].EndRingNodeIds[side] = disc;
    }
}

}  // namespace

namespace facade_internal {

void ApplySolidPipeSettings(PipeMeshBuilder& builder, double sizeRatio, int layerCount,
                            int ringCutNumber, int sectionCountA, int sectionCountB) {
    if (sizeRatio == kAutomaticSizeRatio && ringCutNumber != 0)
        sizeRatio = kSegmentsPerAutomaticRatio / ringCutNumber;
    builder.SetSizeRatio(sizeRatio);
    builder.SetLayerCount(layerCount);
    builder.SetRingCutNumber(ringCutNumber);
    builder.SetSectionCountA(sectionCountA, false);
    builder.SetSectionCountB(sectionCountB, true);
}

}  // namespace facade_internal

CSolidDataNew* COCCGeometry::BuildVolumeLinesToSolidPiples_Vexel(
    CString /*path*/, double* /*xMax*/, double* /*xMin*/, double* /*yMax*/, double* /*yMin*/,
    double* /*zMax*/, double* /*zMin*/, double sizeRatio, int layerCount, int ringCutNumber,
    int sectionCountA, int sectionCountB) {
    if (VolumeLineEdgeMap.Extent() == 0) return nullptr;
    facade_internal::WorkingLineTables tables;
    const NodeWork work;
    // Made once the route ends stand; freed unless handed to the caller.
    std::optional<facade_internal::SolidUnderConstructionScope> solid;
    const char* stage = "channel graph clean-up";
    try {
        PipeMeshBuilder builder;
        facade_internal::PrepareWorkingLines(builder);
        builder.CollapseShortLines(true);
        builder.CollapseShortLines(false);
        if (builder.CheckCurvedPipeCurvature()) {
            facade_internal::EndFacetorProgress();
            return nullptr;
        }
        builder.BuildChannelNodes(true, false);
        builder.LabelLineRoutes();
        stage = "route ends and junctions";
        for (int r = 1; r <= VolumeLineRouteCount; ++r) {
            builder.BuildRouteSectionWires(r);
            builder.BuildRouteEndsAndJunctions(r);
        }
        solid.emplace();
        NodeWork::Create();
        // The section wires and ends above were built with the defaults on purpose: the
        // request's settings shape only the rings and connectors.
        facade_internal::ApplySolidPipeSettings(builder, sizeRatio, layerCount, ringCutNumber,
                                                sectionCountA, sectionCountB);
        stage = "prism rings";
        builder.PropagateSectionStartVertex(true, 2);
        builder.PropagateSectionStartVertex(false, 2);
        for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
            const int before = NodeCount();
            builder.BuildSolidPipePrisms(i);
            RecordEndDiscs(i, before, builder.LayerCount * builder.RingCutNumber + 1);
        }
        stage = "connectors";
        builder.MeshSolidPipeConnectors();
        // A plain bend has no connector: the two pipes' end discs, which meet at the node at a
        // small angle, are welded into one, else the two pipes would only touch at the centre.
        stage = "plain-bend ring alignment";
        builder.AlignRingsAtPlainNodes();
        SearchFilterSamePositionPoint(SolidMeshUnderConstruction, kSamePosition);
        // The caller owns the solid; no stage may append to it after the request.
        return solid->HandOut();
    } catch (...) {
        facade_internal::LogRequestStopped("Solid pipes", stage);
    }
    return nullptr;
}

CSolidDataNew* IGES_GUI::BuildVolumeLinesToSolidPiples_Vexel(CString path, double sizeRatio,
                                                             int layerCount, int ringCutNumber,
                                                             int sectionCountA, int sectionCountB) {
    COCCGeometry worker;
    double* box = m_BoxChannel;
    return worker.BuildVolumeLinesToSolidPiples_Vexel(path, &box[0], &box[1], &box[2], &box[3],
                                                      &box[4], &box[5], sizeRatio, layerCount,
                                                      ringCutNumber, sectionCountA, sectionCountB);
}
