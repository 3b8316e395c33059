// The connector of a two-end node of a mirrored runner: one sector of the full star of the
// node's mirror images. Restrict points on the star's section curves become the connector's
// outer nodes, both pipe end discs are stitched to them, the opening the curves leave gets a
// meshed surface with prism layers, and the core left inside is filled with tetrahedra. A
// connector that stops after its first node was appended is cut back from the solid, so a
// node is either whole or absent.
#include "connectors/internal/MirrorNodeConnector.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/ConnectorFreeEdges.h"
#include "connectors/internal/JunctionConnector2.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "connectors/internal/JunctionStubs.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace connectors_internal;
using network_internal::ToPnt;

// Restrict points count as lying on a section line or a hole rim this close to it.
constexpr double kOnLineTolerance = 1e-4;

void LogMirror(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Mirror-node connector of node " + std::to_string(node) + ": " + text));
}

// A line of a mirrored run: its ring is a sector, or it is the second-mirror line.
bool IsMirroredLine(const VolumeLines_Vexel& line) {
    return line.MirrorNumber != 1 || line.SecondMirrorFlag;
}

// The meshing stage of one node, from the restrict points to the core. Every method throws
// JunctionRefusal when the connector cannot be finished; the caller's checkpoint then takes
// back whatever was appended.
class MirrorMesher {
public:
    MirrorMesher(PipeMeshBuilder& builder, int& nodeIndex, const MirrorNodeRoles& roles,
                 const MirrorSectionCurves& curves, std::vector<gp_Pnt> points)
        : b_(builder),
          nodeIndex_(nodeIndex),
          node_(ChannelNodeTable[nodeIndex]),
          roles_(roles),
          curves_(curves),
          restrict_(std::move(points)),
          L_(builder.LayerCount),
          q_(RestrictPointsPerLayer(static_cast<int>(restrict_.size()), builder.LayerCount)),
          layers_(static_cast<size_t>(builder.LayerCount)) {}

    void Run() {
        AppendNodes();
        for (int k = 0; k < 2; ++k) StitchEnd(k);
        CapPlainOpening();
        MeshSector();
        FillCore();
    }

private:
    // 7. The node itself, then restrict point k as node base + k.
    void AppendNodes() {
        std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
        apex_ = static_cast<int>(nodes.size());
        nodes.push_back(node_.Position);
        base_ = static_cast<int>(nodes.size());
        for (const gp_Pnt& p : restrict_) nodes.emplace_back(p.X(), p.Y(), p.Z());
        SolidMeshUnderConstruction->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    }

    // 8. End k's disc stitched through its transition rows to its restrict points.
    void StitchEnd(int k) {
        int code = node_.JoinedEnds[static_cast<size_t>(k)];
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[code / 2];
        const bool mirrored = IsMirroredLine(line);
        double tolerance = kOnLineTolerance;
        std::vector<ConnectorOpeningRecord> order;
        std::vector<int> ringMap;
        const std::vector<TopoDS_Shape>& edges = curves_.flat[static_cast<size_t>(k)];
        const bool sorted = mirrored ? b_.SortRestrictPointsOnSection_Mirror(
                                           code, edges, restrict_, order, ringMap, tolerance)
                                     : b_.SortRestrictPointsOnSection(code, edges, restrict_, order,
                                                                      ringMap, tolerance);
        if (!sorted) Refuse(k, "its restrict points could not be ordered around its section");
        const auto& shared = line.EndRingNodeIds[code % 2];
        if (!shared || shared->empty()) Refuse(k, "its pipe has no end disc");
        std::vector<int> disc = *shared;
        // A plain line's start disc runs the other way round seen from the connector.
        if (line.MirrorNumber == 1 && code % 2 == 0)
            PipeMeshBuilder::ReverseDiscRings(disc, b_.LayerCount, b_.RingCutNumber);
        std::vector<Vec3f> rows;
        const bool laid = mirrored ? b_.BuildEndTransitionPoints_Mirror(
                                         nodeIndex_, code, q_, restrict_, order, ringMap, rows)
                                   : b_.BuildEndTransitionPoints(nodeIndex_, code, q_, restrict_,
                                                                 order, ringMap, rows);
        if (!laid) Refuse(k, "no transition rows between its disc and its restrict points");
        std::vector<int>& innermost = layers_[static_cast<size_t>(L_ - 1)];
        const size_t before = innermost.size();
        std::vector<int> reached;
        const bool rimOpen = !curves_.rim.empty();
        if (mirrored) {
            const bool closeFan = k == roles_.branchSlot && !roles_.secondMirror && !rimOpen;
            // The flag's lowest bit marks a half ring running counter-clockwise about the
            // axis into the connector: a line's end for a rising angle list, its start for a
            // falling one (the second-mirror line's).
            const bool backwards = MirrorAnglesRunBackwards(line.SectionPointAngles);
            const auto orientation = static_cast<uint8_t>((code % 2) ^ (backwards ? 1 : 0));
            b_.StitchRingToMirrorConnectorA(node_, orientation, apex_, rows, disc, order, ringMap,
                                            base_, q_, innermost, reached, closeFan);
        } else {
            // The cap over the opening waits until both collars are in (CapPlainOpening).
            b_.StitchRingToMirrorConnectorB(node_, apex_, rows, disc, order, ringMap, base_, q_,
                                            innermost, reached, true);
            if (!rimOpen) capOrder_ = order;
        }
        if (innermost.size() == before) Refuse(k, "its ring could not be stitched");
    }

    // The plain end's opening, where no sector surface is meshed, is capped by a fan about
    // the node; a stretch of it that the other end's collar already reaches lies inside the
    // core and gets no cap (it would be a third face on those edges).
    void CapPlainOpening() {
        const size_t n = capOrder_.size();
        if (n == 0) return;
        std::vector<int>& innermost = layers_[static_cast<size_t>(L_ - 1)];
        std::map<std::pair<int, int>, int> uses;
        std::set<std::pair<int, int>> directed;
        for (size_t t = 0; t + 2 < innermost.size(); t += 3)
            for (size_t c = 0; c < 3; ++c) {
                const int u = innermost[t + c], v = innermost[t + (c + 1) % 3];
                ++uses[std::minmax(u, v)];
                directed.insert({u, v});
            }
        const auto inner = [&](const ConnectorOpeningRecord& r) {
            return base_ + r.PointIndex + (L_ - 1) * q_;
        };
        std::vector<int> cap;
        for (size_t i = 0; i < n; ++i) {
            const int u = inner(capOrder_[i]), v = inner(capOrder_[(i + 1) % n]);
            // The plain collar bounds each of its opening edges once; a second use is the
            // other end's collar.
            const auto found = uses.find(std::minmax(u, v));
            if (found != uses.end() && found->second >= 2) continue;
            // Against the collar's sense of the edge, so that the two agree.
            if (directed.count({u, v}))
                cap.insert(cap.end(), {v, u, apex_});
            else
                cap.insert(cap.end(), {u, v, apex_});
        }
        innermost.insert(innermost.end(), cap.begin(), cap.end());
    }

    // 9. The hole over the opening, shaped to the sector: the hole face, then the side of
    // the mirror plane, the revolved branch arc or the fill inside the sector planes.
    TopoDS_Shape SectorShell(std::vector<int>& rim, std::vector<ConnectorRestrictPoint>& records) {
        const double tolerance = kOnLineTolerance;
        const TopoDS_Shape hole =
            roles_.secondMirror
                ? b_.BuildConnectorHoleFace(&nodeIndex_, restrict_, q_, curves_.arcFlags,
                                            curves_.twoArcFlags, curves_.flat, rim, &tolerance)
                : b_.BuildConnectorHoleFaceBySplit(&nodeIndex_, restrict_, q_, curves_.rim, rim,
                                                   &tolerance);
        if (rim.empty()) return TopoDS_Shape();
        records = RimRecords(restrict_, rim);
        const gp_Vec& a = curves_.directions[roles_.axisSlot];
        const gp_Vec& bDir = curves_.directions[roles_.branchSlot];
        const double axisDirection[3] = {a.X(), a.Y(), a.Z()};
        int axisSlot = roles_.axisSlot, branchSlot = roles_.branchSlot;
        TopoDS_Shape shell;
        if (roles_.secondMirror) {
            shell = b_.CutHoleShapeAtEndPlane(&nodeIndex_, &axisSlot, axisDirection, hole);
        } else if (roles_.starCount == 2) {
            if (curves_.branchReference.IsNull())
                Refuse(roles_.branchSlot, "no closing arc to revolve into the sector");
            shell = b_.RevolveShapeAboutNodeAxis(&nodeIndex_, bDir, a, curves_.branchReference,
                                                 records);
        } else {
            TopoDS_Shape boundary =
                b_.SectionShapeBySectorPlanes(nodeIndex_, axisSlot, axisDirection, hole);
            if (boundary.IsNull()) Refuse(-1, "the sector planes gave no boundary");
            shell = b_.FillConnectorHoleFromBoundary(&nodeIndex_, curves_.groups, &branchSlot,
                                                     boundary);
        }
        if (shell.IsNull()) Refuse(-1, "the sector got no shell");
        return shell;
    }

    // 9-11. The sector's surface meshed, with prism layers inward from it; nothing when the
    // curves leave no opening.
    void MeshSector() {
        std::vector<int> rim;
        std::vector<ConnectorRestrictPoint> records;
        const TopoDS_Shape shell = SectorShell(rim, records);
        if (rim.empty()) return;
        // 10. Only the points on the sector's shell bound its mesh.
        b_.KeepPointIndicesNearShape(rim, restrict_, shell, curves_.minEdgeLength);
        b_.KeepPointRecordsNearShape(records, shell, curves_.minEdgeLength);
        const double size = MirrorConnectorMeshSize(node_.MaxSectionSize, b_.RingCutNumber);
        std::vector<int32_t> faces, edges;
        FindRestrictPointsOnConnectorSurface_Mirror(
            shell, records, faces, edges, curves_.branchReference, size, roles_.secondMirror);
        // 11.
        ConnectorSurfacePtr surface(MeshConnectorFacesByCadMesher(shell, records, faces, edges,
                                                                  size, false, 1, 0, 1.2, false));
        if (!surface) Refuse(-1, "the sector's surface could not be meshed");
        if (!MergeAndAppendPrismLayers(b_, surface.get(), size, nodeIndex_, rim, restrict_, base_,
                                       q_, layers_))
            Refuse(-1, "the sector's prism layers could not be made");
    }

    // 12. The innermost layer closes the core, its single open loop fanned to the node when
    // an opening was meshed.
    void FillCore() {
        if (!b_.TetMeshMirrorConnectorCore(layers_[static_cast<size_t>(L_ - 1)], node_.Position,
                                           !curves_.rim.empty()))
            Refuse(-1, "its core could not be meshed");
    }

    [[noreturn]] void Refuse(int end, const std::string& why) const {
        RefuseConnectorEnd(node_, end, why);
    }

    PipeMeshBuilder& b_;
    int& nodeIndex_;
    const ChannelNode& node_;
    const MirrorNodeRoles& roles_;
    const MirrorSectionCurves& curves_;
    const std::vector<gp_Pnt> restrict_;
    const int L_, q_;
    int apex_ = 0, base_ = 0;
    std::vector<ConnectorOpeningRecord> capOrder_;  ///< the plain end's opening, to be capped
    std::vector<std::vector<int>> layers_;
};

// The whole connector. False when the section curves cannot be made (that stage has logged
// the node); throws JunctionRefusal (and lets Open CASCADE's errors through) for any later
// stop. Either way nothing of the connector stays in the solid.
bool BuildMirrorConnector(PipeMeshBuilder& builder, int& nodeIndex) {
    // 1. Roles of the two ends.
    MirrorNodeRoles roles;
    std::string why;
    if (!MirrorNodeRolesOf(ChannelNodeTable[nodeIndex], roles, why)) throw JunctionRefusal(why);
    // 2-6. The star's section curves, kept for the node's own ends; the solid is untouched.
    MirrorSectionCurves curves;
    if (!BuildMirrorSectionCurves(builder, nodeIndex, roles, curves)) return false;
    // 7. Restrict points on the curves.
    std::vector<gp_Pnt> points = RestrictPointsOrRefuse(
        [&](std::vector<gp_Pnt>& found, double& tolerance) {
            return builder.FindRestrictPointsOnSectionLines_Mirror(curves.groups, nodeIndex, found,
                                                                   tolerance);
        },
        builder.LayerCount);
    // 7-12. From here on the solid grows; the checkpoint takes it all back unless committed.
    SolidCheckpoint checkpoint(*SolidMeshUnderConstruction,
                               EndDiscNodes(ChannelNodeTable[nodeIndex]));
    MirrorMesher(builder, nodeIndex, roles, curves, std::move(points)).Run();
    checkpoint.Commit();
    return true;
}

}  // namespace

bool PipeMeshBuilder::BuildMirrorNodeConnector(int& nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogMirror(nodeIndex, "no such node");
        return false;
    }
    if (ChannelNodeTable[nodeIndex].JoinedEnds.size() != 2) {
        LogMirror(nodeIndex, "the node does not join exactly two line ends; no cells");
        return false;
    }
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !solid->m_PrismDataVector ||
        !solid->m_TetrahedralDataVector) {
        LogMirror(nodeIndex, "no solid under construction");
        return false;
    }
    return RunConnectorBuild([&] { return BuildMirrorConnector(*this, nodeIndex); },
                             [nodeIndex](const std::string& text) { LogMirror(nodeIndex, text); });
}
