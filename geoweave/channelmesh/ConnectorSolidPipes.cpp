// The solid-pipe connectors: each junction of the channel network gets cells that reuse the
// ring nodes of the pipes ending there, so the solid stays conforming. The connector's
// CAD shape is meshed with a node pinned at every ring point, closed with the pipes' end discs,
// converted into a volume and appended to the solid under construction.
#include <memory>
#include <string>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/ConnectorAppend.h"
#include "channelmesh/internal/ConnectorBoundaryTrim.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/ConnectorFreeEdges.h"
#include "connectors/internal/JunctionConnector2.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "stratum/ConvertDataprojectToHybridMesh.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SolidMeshCheck.h"

namespace {

// The hybrid layer is a tenth of the surface's mean edge long; the core grows gently inward.
constexpr double kLayerHeightRatio = 0.1;
constexpr double kGradation = 1.05;
// A pipe end node takes over a connector node only this close (millimetres): the connector's
// surface was meshed with a node pinned at every ring point, so its own lie within rounding.
constexpr double kClaimReach = 1e-4;

bool IsConnectorNode(const ChannelNode& node) {
    return node.JoinedEnds.size() >= 2 && !node.ConnectorShape.IsNull();
}

void Log(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

using SurfacePtr = RelatedSurfaceDataPtr;
using SolidPtr = SolidDataPtr;

// The node's CAD-surface mesh cut down to one boundary vertex per ring point; null (nothing
// left over, `why` says which step) when the mesher or a clean-up step gives none. The steps
// hand the same surface on.
SurfacePtr MeshAndTrimConnector(PipeMeshBuilder& builder, int nodeIndex, bool sewing,
                                std::string& why) {
    SurfacePtr mesh(MeshSolidPipeConnectorByCadMesher(builder, nodeIndex, sewing));
    if (!mesh || PipeMeshBuilder::MergeCloseConnectorNodes(mesh.get()) == nullptr) {
        why = "its surface could not be meshed";
        return nullptr;
    }
    if (channelmesh_internal::TrimConnectorBoundary(mesh.get(), nodeIndex, why) == nullptr)
        return nullptr;
    return mesh;
}

// Says that node `nodeIndex` is left without cells, and why, for the job's report.
void LogConnectorGap(int nodeIndex, const std::string& why) {
    Log("Connector of node " + std::to_string(nodeIndex) + ": " + why + "; no cells");
}

// The volume of the closed connector surface: the hybrid conversion, else tetrahedra only.
SolidPtr ConvertClosedSurface(CSurfaceData* surface) {
    CConvertDataprojectToHybridMesh converter;
    converter.m_LayerHeightRatio = kLayerHeightRatio;
    SolidPtr volume(converter.ExecuteHybrid(surface, kGradation, nullptr, nullptr, nullptr));
    if (!volume) volume.reset(ExecuteTetMesh_2(surface, kGradation, false));
    return volume;
}

// Appends one connector's volume to the solid under construction on the pipe end nodes that
// lie at its own nodes, and keeps it only when its cells pass the check there: a connector is
// whole and sound or absent, its gap then named rather than written as cells that break the
// mesh.
void AppendCheckedConnector(const CSolidDataNew& volume, int nodeIndex) {
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (solid == nullptr || !solid->m_VertexDataVector) return;
    const trellis::SolidCellCounts before = trellis::CellCountsOf(*solid);
    connectors_internal::SolidCheckpoint checkpoint(*solid, {});
    channelmesh_internal::AppendConnectorOnClaimedNodes(*solid, volume, ConnectorEndNodeIds,
                                                        kClaimReach);
    const trellis::SolidMeshDefect defect = trellis::CheckAppendedCells(*solid, before);
    if (defect.Sound() || defect.kind == trellis::SolidMeshDefect::kNoCells) {
        checkpoint.Commit();
        if (!defect.Sound()) LogConnectorGap(nodeIndex, "its volume mesh holds no cells");
        return;
    }
    Log("Connector of node " + std::to_string(nodeIndex) + ": its cells fail the check (" +
        trellis::DescribeSolidMeshDefect(defect) + "); taken back");
}

}  // namespace

void PipeMeshBuilder::MeshSolidPipeConnectors() {
    if (!SewConnectorShapes())
        Log("Solid-pipe connectors: a connector shape has no face and is left unsewn");
    // Every node has its restrict points before any is meshed; a retry reads them again.
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i)
        if (IsConnectorNode(ChannelNodeTable[i])) FindPipeEndRestrictPoints(&i);
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
        if (!IsConnectorNode(ChannelNodeTable[i])) continue;
        std::string why;
        SurfacePtr mesh = MeshAndTrimConnector(*this, i, false, why);
        if (!mesh) mesh = MeshAndTrimConnector(*this, i, true, why);
        if (!mesh) {
            LogConnectorGap(i, why);
            continue;
        }
        if (PasteConnectorMesh(mesh.get(), i) == nullptr) {
            LogConnectorGap(i, "the pipes' end discs could not be joined to its surface");
            continue;
        }
        const SolidPtr volume = ConvertClosedSurface(mesh.get());
        mesh.reset();
        if (volume)
            AppendCheckedConnector(*volume, i);
        else
            LogConnectorGap(i, "its closed surface could not be filled with cells");
    }
}

bool PipeMeshBuilder::FindPipeEndRestrictPoints(int* nodeIndex) {
    if (nodeIndex == nullptr || *nodeIndex < 0 || *nodeIndex >= ChannelNodeTable.GetSize())
        return false;
    ChannelNode& node = ChannelNodeTable[*nodeIndex];
    if (node.ConnectorNodeIds == nullptr || node.ConnectorSurface == nullptr ||
        node.ConnectorPoints == nullptr)
        return false;
    std::vector<ConnectorRestrictPoint>& points = *node.ConnectorPoints;
    const std::vector<int>& ring = *node.ConnectorNodeIds;
    const std::vector<CVertexData*>& discNodes = node.ConnectorSurface->m_VertexArray;
    points.resize(ring.size());
    // Without a free boundary no distance can be found: say so rather than place nothing.
    CadMesherEdgeMap boundary;
    CollectShapeFacesAndEdges(node.ConnectorShape, boundary);
    if (boundary.IsEmpty()) {
        AfxMessageBox(L"can't find restrict point from pipe endpoint to connector surface ");
        return false;
    }
    for (size_t j = 0; j < ring.size(); ++j) {
        if (ring[j] < 0 || size_t(ring[j]) >= discNodes.size()) {
            AfxMessageBox(L"can't find restrict point from pipe endpoint to connector surface ");
            return false;
        }
        const Vec3f& p = discNodes[size_t(ring[j])]->m_Position;
        points[j].Point[0] = p.x, points[j].Point[1] = p.y, points[j].Point[2] = p.z;
    }
    std::vector<int32_t> faceNumbers, edgeNumbers;
    return FindRestrictPointsOnConnectorSurface_2(node.ConnectorShape, points, faceNumbers,
                                                  edgeNumbers);
}

void PipeMeshBuilder::AppendConnectorSolid(CSolidDataNew* connectors) {
    if (SolidMeshUnderConstruction == nullptr || connectors == nullptr) return;
    channelmesh_internal::AppendConnectorOnClaimedNodes(*SolidMeshUnderConstruction, *connectors,
                                                        ConnectorEndNodeIds);
}
