// Junction connector, second variant: the cells at a node where pipes meet, built outside in
// from the curves where the pipes' stubs meet. Restrict points on those curves become the
// connector's outer nodes; each pipe's end disc is stitched to them through transition rows,
// the opening no stub covers gets a meshed hole face with prism layers, and the core left
// inside is filled with tetrahedra. A connector that stops after its first node was appended
// is cut back from the solid, so a node is either whole or absent.
#include "connectors/internal/JunctionConnector2.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/ConnectorRingStitch.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/ConnectorFreeEdges.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "connectors/internal/JunctionSections.h"
#include "connectors/internal/JunctionStubs.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/SolidMesh.h"
#include "trellis/SolidMeshCheck.h"

namespace {

using namespace connectors_internal;

// Restrict points count as lying on a section line or a hole rim this close to it.
constexpr double kOnLineTolerance = 1e-4;

// One way to build the connector: the hole face meshed at a multiple of the usual size; the
// layers' slivers collapsed or kept.
struct Junction2Try {
    double holeSizeFactor;
    bool collapseSlivers;
};
// The ways tried in turn. At one size the mesher may hand back a hole face that folds over
// its neighbours or doubles a triangle (prisms turned inside out, a core that is not closed)
// where another size gives a clean one; a sliver collapse may fold the layers at a corner or
// leave the core's surface cutting itself, where the slivers left alone are still sound
// cells. Three ways at most: a node that fails them all costs three connectors' time.
constexpr Junction2Try kTries[] = {{1.0, true}, {1.0, false}, {0.7, true}};

// Whether try `a` can build other cells than try `b`: without a hole face only the
// collapse differs.
bool Differs(const Junction2Try& a, const Junction2Try& b, bool hole) {
    return a.collapseSlivers != b.collapseSlivers ||
           (hole && a.holeSizeFactor != b.holeSizeFactor);
}

// The first try after `tried` that differs from every one of them; size of kTries when none.
size_t NextTry(const std::vector<size_t>& tried, bool hole) {
    for (size_t u = tried.back() + 1; u < std::size(kTries); ++u)
        if (std::all_of(tried.begin(), tried.end(),
                        [&](size_t v) { return Differs(kTries[u], kTries[v], hole); }))
            return u;
    return std::size(kTries);
}

void LogJunction2(int node, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Junction connector (second variant) of node " +
                                            std::to_string(node) + ": " + text));
}

// The network's edges as the restrict-point and hole stages take them: the groups of every end,
// each end's flat list, and each end's stub direction.
struct NetworkShapes {
    std::vector<std::vector<std::vector<TopoDS_Shape>>> groups;
    std::vector<std::vector<TopoDS_Shape>> flat;
    std::vector<gp_Vec> directions;
};
NetworkShapes ShapesOf(const JunctionSections& sections, const JunctionSectionNetwork& network) {
    NetworkShapes shapes;
    for (const auto& lists : network.Edges) {
        shapes.groups.emplace_back();
        for (const auto& list : lists) shapes.groups.back().emplace_back(list.begin(), list.end());
    }
    for (const auto& list : network.FlatEdges) shapes.flat.emplace_back(list.begin(), list.end());
    for (const JunctionSectionEnd& end : sections.Ends) shapes.directions.push_back(end.Direction);
    return shapes;
}

// The meshing stage of one node, from the restrict points to the core. Every method throws
// JunctionRefusal when the connector cannot be finished; the caller's checkpoint then takes
// back whatever was appended.
class Junction2Mesher {
public:
    Junction2Mesher(PipeMeshBuilder& builder, int nodeIndex, const JunctionSectionNetwork& network,
                    const NetworkShapes& shapes, std::vector<gp_Pnt> points,
                    const Junction2Try& way)
        : b_(builder),
          nodeIndex_(nodeIndex),
          node_(ChannelNodeTable[nodeIndex]),
          net_(network),
          shapes_(shapes),
          restrict_(std::move(points)),
          way_(way),
          L_(builder.LayerCount),
          q_(RestrictPointsPerLayer(static_cast<int>(restrict_.size()), builder.LayerCount)),
          layers_(static_cast<size_t>(builder.LayerCount) + 1) {}

    void Run() {
        const size_t firstPrism = SolidMeshUnderConstruction->m_PrismDataVector->size();
        AppendRestrictNodes();
        const SectionEdgeIndex index = IndexSectionEdges(shapes_.groups);
        for (int k = 0; k < static_cast<int>(node_.JoinedEnds.size()); ++k) StitchEnd(k, index);
        MeshHole();
        std::vector<std::vector<int>> followers;
        // A collapse that would turn a prism inside out is not made: the sliver stays.
        if (way_.collapseSlivers)
            b_.CollapseBadConnectorTriangles(
                layers_, followers,
                CollapseKeepsPrismsPositive(*SolidMeshUnderConstruction, firstPrism));
        const int flat = WeldCollapsedPrisms(*SolidMeshUnderConstruction, firstPrism, layers_);
        if (flat > 0)
            LogJunction2(nodeIndex_, std::to_string(flat) + " prisms flattened by the sliver "
                                                            "collapse removed");
        FillCore();
    }

    /// Whether the connector had a hole face to mesh (another way of meshing it may help).
    bool MeshedHole() const { return meshedHole_; }
    /// Whether every end was stitched (a stop before that is the same on every try).
    bool StitchedEnds() const { return stitchedEnds_; }

private:
    // 4. Restrict point k becomes node base + k.
    void AppendRestrictNodes() {
        std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
        base_ = static_cast<int>(nodes.size());
        for (const gp_Pnt& p : restrict_) nodes.emplace_back(p.X(), p.Y(), p.Z());
        SolidMeshUnderConstruction->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    }

    // 6. End k's disc stitched through its transition rows to its restrict points, then the
    // deeper layers of the restrict points it reached placed about its partners' axes.
    void StitchEnd(int k, const SectionEdgeIndex& index) {
        int code = node_.JoinedEnds[static_cast<size_t>(k)];
        double tolerance = kOnLineTolerance;
        std::vector<ConnectorOpeningRecord> order;
        std::vector<int> ringMap;
        if (!b_.SortRestrictPointsOnSection(code, shapes_.flat[static_cast<size_t>(k)], restrict_,
                                            order, ringMap, tolerance))
            Refuse(k, "its restrict points could not be ordered around its section");
        if (channelmesh_internal::RingChangePositions(ringMap).empty())
            Refuse(k, "all its ring positions meet one restrict point");
        const std::vector<int> disc = ConnectorEndDisc(b_, code);
        if (disc.empty()) Refuse(k, "its pipe has no end disc of the builder's layout");
        std::vector<Vec3f> rows;
        if (!b_.BuildEndTransitionPoints(nodeIndex_, code, q_, restrict_, order, ringMap, rows))
            Refuse(k, "no transition rows between its disc and its restrict points");
        std::vector<int> reached;
        const size_t discTriangles = layers_[static_cast<size_t>(L_)].size();
        b_.StitchRingToConnectorMesh(node_, rows, disc, order, ringMap, base_, q_, reached,
                                     layers_);
        if (layers_[static_cast<size_t>(L_)].size() == discTriangles)
            Refuse(k, "its ring could not be stitched");
        RadialPlacement placement;
        placement.centre = gp_Pnt(node_.Position.x, node_.Position.y, node_.Position.z);
        placement.radius = node_.MaxSectionSize;
        placement.directions = shapes_.directions;
        placement.steps = b_.SectionRadiusSteps;
        placement.pointsPerLayer = q_;
        placement.axisLength = NodeAxisSegmentLength(node_.MaxSectionSize);
        PlaceDeeperRestrictLayers(index, k, placement, reached, *SolidMeshUnderConstruction);
    }

    // 8-9. The hole face over the opening, meshed, with prism layers inward from it.
    void MeshHole() {
        stitchedEnds_ = true;
        bool open = false;
        for (const bool flag : net_.ArcFlags) open = open || flag;
        std::vector<int> rim;
        const double tolerance = kOnLineTolerance;
        const TopoDS_Shape hole =
            b_.BuildConnectorHoleFace(&nodeIndex_, restrict_, q_, net_.ArcFlags, net_.TwoArcFlags,
                                      shapes_.flat, rim, &tolerance);
        if (rim.empty()) {
            if (open) Refuse(-1, "the opening between the pipes got no hole face with a rim");
            return;
        }
        meshedHole_ = true;
        std::vector<ConnectorRestrictPoint> rimPoints = RimRecords(restrict_, rim);
        std::vector<int32_t> faces, edges;
        if (!FindRestrictPointsOnConnectorSurface_2(hole, rimPoints, faces, edges))
            LogJunction2(nodeIndex_, "not every rim point was placed on the hole face");
        const double size = JunctionHoleMeshSize(node_.MaxSectionSize, b_.RingCutNumber) *
                            way_.holeSizeFactor;
        ConnectorSurfacePtr surface(MeshConnectorFacesByCadMesher(hole, rimPoints, faces, edges,
                                                                  size, false, 1, 0, 1.2, false));
        // The fallback gets the rim points too, so that its boundary carries them.
        if (!surface)
            surface.reset(PipeMeshBuilder::TriangulateConnectorFromEdges(hole, rimPoints));
        if (!surface) Refuse(-1, "the hole face could not be meshed");
        std::vector<gp_Pnt> rimAt;
        for (const int i : rim) rimAt.push_back(restrict_[static_cast<size_t>(i)]);
        surface.reset(ConformHoleRim(*surface, rimAt, size));
        if (!surface)
            Refuse(-1,
                   "the hole face's mesh does not meet its rim points (a node of its own on "
                   "the rim that cannot be merged away, or two rim points at one node)");
        if (!MergeAndAppendPrismLayers(b_, surface.get(), size, nodeIndex_, rim, restrict_, base_,
                                       q_, layers_))
            Refuse(-1, "the hole face's prism layers could not be made");
    }

    // 11. The innermost layer and the pipe discs close the core.
    void FillCore() {
        std::vector<int>& core = layers_[static_cast<size_t>(L_ - 1)];
        const std::vector<int>& discs = layers_[static_cast<size_t>(L_)];
        core.insert(core.end(), discs.begin(), discs.end());
        if (!b_.TetMeshConnectorCore(core)) Refuse(-1, "its core could not be meshed");
    }

    [[noreturn]] void Refuse(int end, const std::string& why) const {
        RefuseConnectorEnd(node_, end, why);
    }

    PipeMeshBuilder& b_;
    int nodeIndex_;
    const ChannelNode& node_;
    const JunctionSectionNetwork& net_;
    const NetworkShapes& shapes_;
    const std::vector<gp_Pnt> restrict_;
    const Junction2Try way_;
    const int L_, q_;
    bool meshedHole_ = false, stitchedEnds_ = false;
    int base_ = 0;
    std::vector<std::vector<int>> layers_;
};

// The whole connector of a node with at least two ends. False when the stubs cannot be made
// (that stage has logged the node); throws JunctionRefusal (and lets Open CASCADE's errors
// through) for any later stop. Either way nothing of the connector stays in the solid.
bool BuildConnector2(PipeMeshBuilder& builder, int nodeIndex) {
    // 1-2. Stubs, section curves and their network: curves only, the solid is untouched.
    JunctionSections sections;
    if (!BuildJunctionSectionEnds(builder, nodeIndex, sections)) return false;
    JunctionSectionNetwork network;
    if (!BuildJunctionSectionNetwork(builder, sections, network))
        throw JunctionRefusal("its section edge network could not be made");
    const NetworkShapes shapes = ShapesOf(sections, network);
    // 3. Restrict points on the network.
    std::vector<gp_Pnt> points = RestrictPointsOrRefuse(
        [&](std::vector<gp_Pnt>& found, double& tolerance) {
            return builder.FindRestrictPointsOnSectionLines(shapes.groups, nodeIndex, found,
                                                            tolerance);
        },
        builder.LayerCount);
    // 4-11. From here on the solid grows; the checkpoint takes it all back unless committed.
    // A try that stops or whose cells fail the check is taken back and the next way is tried;
    // the last try's cells are left to the caller's check.
    std::vector<size_t> tried = {0};
    for (;;) {
        CSolidDataNew& solid = *SolidMeshUnderConstruction;
        SolidCheckpoint checkpoint(solid, EndDiscNodes(ChannelNodeTable[nodeIndex]));
        const trellis::SolidCellCounts before = trellis::CellCountsOf(solid);
        Junction2Mesher mesher(builder, nodeIndex, network, shapes, points, kTries[tried.back()]);
        std::string failure;
        try {
            mesher.Run();
            const bool last = NextTry(tried, mesher.MeshedHole()) == std::size(kTries);
            if (!last) {
                // The request turns the hexahedra the right way out after the last connector.
                const trellis::SolidMeshDefect defect =
                    trellis::CheckAppendedCells(solid, before, /*hexahedraTurned*/ true);
                if (!defect.Sound())
                    failure = "its cells fail the check (" +
                              trellis::DescribeSolidMeshDefect(defect) + ")";
            }
        } catch (const JunctionRefusal& refusal) {
            if (!mesher.StitchedEnds() || NextTry(tried, mesher.MeshedHole()) == std::size(kTries))
                throw;
            failure = refusal.what();
        }
        if (failure.empty()) {
            checkpoint.Commit();
            return true;
        }
        LogJunction2(nodeIndex, failure + "; taken back, built another way");
        tried.push_back(NextTry(tried, mesher.MeshedHole()));
    }
}

}  // namespace

bool PipeMeshBuilder::BuildJunctionConnector2(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogJunction2(nodeIndex, "no such node");
        return false;
    }
    if (ChannelNodeTable[nodeIndex].JoinedEnds.size() < 2) {
        LogJunction2(nodeIndex, "fewer than two line ends, nothing to join");
        return false;
    }
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !solid->m_PrismDataVector ||
        !solid->m_TetrahedralDataVector) {
        LogJunction2(nodeIndex, "no solid under construction");
        return false;
    }
    return RunConnectorBuild(
        [&] { return BuildConnector2(*this, nodeIndex); },
        [nodeIndex](const std::string& text) { LogJunction2(nodeIndex, text); });
}
