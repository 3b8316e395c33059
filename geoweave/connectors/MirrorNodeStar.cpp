// The star of a mirror node: the roles of its two ends, the branch's rotated copies lent to
// the working tables while the section curves of the whole star are cut, and those curves
// brought back to the node's own two ends.
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <limits>
#include <string>

#include "connectors/internal/JunctionSections.h"
#include "connectors/internal/MirrorNodeConnector.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"

using network_internal::EndPointOf;
using network_internal::ToPnt;

namespace {

// The connector stage's 2 pi.
constexpr double kTwoPi = 6.2831852;
// End points this close to the node are the node itself and stay where they are.
constexpr double kAtNode = 1e-6;

void LogCurves(int node, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Mirror-node connector of node " + std::to_string(node) + ": " + text));
}

// `p` turned by `t`.
Vec3f Turned(const Vec3f& p, const gp_Trsf& t) {
    const gp_Pnt q = ToPnt(p).Transformed(t);
    return Vec3f(q.X(), q.Y(), q.Z());
}

// The shortest distance between the two end points of any piece of the network (infinite
// without a piece).
double ShortestPieceChord(const PipeMeshBuilder::SectionEdgeGroups& edges) {
    // Starting from infinity lets a network without usable pieces drop out of the minimum taken in
    // ReduceToNode. The measure is the straight distance between a piece's end points, so a bent
    // piece counts as shorter than its arc.
    double shortest = std::numeric_limits<double>::infinity();
    for (const auto& entry : edges)
        for (const auto& list : entry)
            for (const TopoDS_Edge& e : list) {
                if (e.IsNull()) continue;
                double f = 0.0, l = 0.0;
                const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
                if (!c.IsNull()) shortest = std::min(shortest, c->Value(f).Distance(c->Value(l)));
            }
    return shortest;
}

// The network of the star reduced to the node's two ends (the star's ends 0 and 1).
connectors_internal::MirrorSectionCurves ReduceToNode(
    const connectors_internal::JunctionSections& sections,
    const connectors_internal::JunctionSectionNetwork& network,
    const connectors_internal::MirrorNodeRoles& roles) {
    connectors_internal::MirrorSectionCurves curves;
    const size_t n = sections.Ends.size();
    // The closing arcs of every end of the star, copies included, bound the opening.
    for (size_t i = 0; i < n; ++i)
        for (const TopoDS_Edge& e : network.Edges[i][n]) curves.rim.push_back(e);
    // The row of end i holds its curves towards end j at index j and its closing arcs at index n.
    // Without a closing arc on the branch, branchReference keeps its default.
    const auto& branchArcs = network.Edges[size_t(roles.branchSlot)][n];
    if (!curves.rim.empty() && !branchArcs.empty()) curves.branchReference = branchArcs.front();
    curves.groups.resize(2);
    curves.flat.resize(2);
    for (size_t e = 0; e < 2; ++e) {
        auto& groups = curves.groups[e];
        // Three groups per end: curves towards end 0, curves towards end 1, and the rest. In a
        // star of four ends, group 2 of end 0 takes the arcs in Edges[0][4] first, then
        // Edges[0][2] and Edges[0][3], the curves towards the copies.
        groups.resize(3);
        groups[0].assign(network.Edges[e][0].begin(), network.Edges[e][0].end());
        groups[1].assign(network.Edges[e][1].begin(), network.Edges[e][1].end());
        groups[2].assign(network.Edges[e][n].begin(), network.Edges[e][n].end());
        for (size_t j = 2; j < n; ++j)
            groups[2].insert(groups[2].end(), network.Edges[e][j].begin(),
                             network.Edges[e][j].end());
        for (const auto& list : groups)
            curves.flat[e].insert(curves.flat[e].end(), list.begin(), list.end());
        curves.arcFlags.push_back(network.ArcFlags[e]);
        curves.twoArcFlags.push_back(network.Edges[e][n].size() == 2);
        curves.directions[e] = sections.Ends[e].Direction;
    }
    // The smaller bound wins: radius 100 and a shortest chord of 5 give min(2, 1.5) = 1.5. Pieces
    // of the copies count too, as the whole network is measured.
    curves.minEdgeLength =
        std::min(sections.Radius / 50.0, 0.3 * ShortestPieceChord(network.Edges));
    return curves;
}

}  // namespace

namespace connectors_internal {

// Three quarters of one ring segment: radius 100 with 12 cuts gives about 52.36 * 0.75 = 39.27.
// The cut number is a divisor and must not be 0.
double MirrorConnectorMeshSize(double radius, int ringCutNumber) {
    return radius * kTwoPi / ringCutNumber * 0.75;
}

// The count includes the rotated copies, so the lower limit applies to a mirror number of 2: axis,
// branch and one copy.
double MirrorStarStraightLimit(int starEnds) { return starEnds == 3 ? 150.0 : 171.0; }

// Fills `roles` step by step, so they are complete only when true is returned; on false `why`
// holds the reason.
bool MirrorNodeRolesOf(const ChannelNode& node, MirrorNodeRoles& roles, std::string& why) {
    roles = MirrorNodeRoles();
    if (node.JoinedEnds.size() != 2) {
        why = "the node does not join exactly two line ends";
        return false;
    }
    const VolumeLines_Vexel* lines[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        const int code = node.JoinedEnds[size_t(k)];
        if (code < 0 || code / 2 >= WorkingVolumeLineTable.GetSize()) {
            why = "end " + std::to_string(code) + " names no line";
            return false;
        }
        lines[k] = &WorkingVolumeLineTable[code / 2];
    }
    // A second-mirror line takes precedence over the mirror-end test below, and slot 0 wins if
    // both lines qualify. starCount then keeps its default.
    for (int k = 0; k < 2; ++k)
        if (lines[k]->SecondMirrorFlag && lines[k]->MirrorNumber == 1) {
            roles.axisSlot = k;
            roles.secondMirror = true;
            break;
        }
    if (!roles.secondMirror) {
        const int first = node.JoinedEnds[0];
        // The first line is the axis only if its mirror end is the very end joined here: for code
        // 7, MirrorEnd must be 1. Otherwise slot 1 is taken.
        const bool firstIsAxis = lines[0]->MirrorNumber != 1 && lines[0]->MirrorEnd == first % 2;
        roles.axisSlot = firstIsAxis ? 0 : 1;
        roles.starCount = lines[roles.axisSlot]->MirrorNumber;
    }
    roles.branchSlot = 1 - roles.axisSlot;
    if (roles.starCount < 1) {
        why = "the axis line's mirror number " + std::to_string(roles.starCount) + " is below 1";
        return false;
    }
    const int axisCode = node.JoinedEnds[size_t(roles.axisSlot)];
    const VolumeLines_Vexel& axisLine = *lines[roles.axisSlot];
    // Runs from the axis line's end at this node to its far end, so the axis points away from the
    // node; this also fixes the sense in which the copies are turned.
    const gp_Vec chord(ToPnt(EndPointOf(axisLine, axisCode % 2)),
                       ToPnt(EndPointOf(axisLine, 1 - axisCode % 2)));
    // Written as a negation so that a NaN length is refused too; Normalized() would raise on a
    // zero vector.
    if (!(chord.Magnitude() > 1e-12)) {
        why = "the axis line has no length";
        return false;
    }
    roles.axis = chord.Normalized();
    return true;
}

MirrorStar::MirrorStar(int nodeIndex, const MirrorNodeRoles& roles)
    : m_node(ChannelNodeTable[nodeIndex]), m_lines(WorkingVolumeLineTable.GetSize()) {
    // The copies' lines are paired with their edges by position.
    if (VolumeLineEdgeMap.Extent() != m_lines)
        throw JunctionRefusal("the working lines and their edges differ in number");
    m_node.ConnectorNodeIds = nullptr;
    m_node.ConnectorPoints = nullptr;
    m_node.ConnectorAuxList = nullptr;
    m_node.ConnectorSurface = nullptr;
    const int branchCode = m_node.JoinedEnds[size_t(roles.branchSlot)];
    const int branch = branchCode / 2, side = branchCode % 2;
    const gp_Pnt centre = ToPnt(m_node.Position);
    const gp_Ax1 axis(centre, gp_Dir(roles.axis));
    const TopoDS_Shape edge = VolumeLineEdgeMap(branch + 1);
    try {
        // Turn 0 is the branch itself, so starCount - 1 copies are made. A count of 3 adds turns
        // of about 2.094 and 4.189 radians and gives a star of four ends; a count of 1 adds
        // nothing.
        for (int k = 1; k < roles.starCount; ++k) {
            gp_Trsf turn;
            turn.SetRotation(axis, k * kTwoPi / roles.starCount);
            VolumeLines_Vexel copy = WorkingVolumeLineTable[branch];
            for (int s = 0; s < 2; ++s) {
                Vec3f& p = EndPointOf(copy, s);
                if (ToPnt(p).Distance(centre) > kAtNode) p = Turned(p, turn);
                copy.TrimPoints[s] = Turned(copy.TrimPoints[s], turn);
                copy.EndRingNodeIds[s].reset();
            }
            // The last argument copies the geometry, so the turned edge is a shape of its own and
            // gets a new entry in the map. Making it before either table grows means a failed
            // transform leaves no half-added pair.
            const TopoDS_Shape turned = BRepBuilderAPI_Transform(edge, turn, true).Shape();
            // Added together, so that a failure leaves both tables the same length.
            WorkingVolumeLineTable.Add(copy);
            VolumeLineEdgeMap.Add(turned);
            // Counted only once both tables have grown, because Release() takes one entry off each
            // per count.
            ++m_added;
            m_node.JoinedEnds.push_back((m_lines + k - 1) * 2 + side);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the copies
        // already added must be removed here.
        Release();
        throw;
    }
}

MirrorStar::~MirrorStar() { Release(); }

// Removes from the tail, so whatever else is appended to either table while the star lives must be
// gone before this runs. The count ends at 0, which makes a second call do nothing.
void MirrorStar::Release() {
    for (; m_added > 0; --m_added) {
        VolumeLineEdgeMap.RemoveLast();
        WorkingVolumeLineTable.RemoveAt(WorkingVolumeLineTable.GetSize() - 1);
    }
}

// `curves` is assigned only on success. A JunctionRefusal from the star's constructor is not
// caught here and reaches the caller.
bool BuildMirrorSectionCurves(PipeMeshBuilder& builder, int nodeIndex, const MirrorNodeRoles& roles,
                              MirrorSectionCurves& curves) {
    JunctionSections sections;
    JunctionSectionNetwork network;
    {
        // The copies are needed only while the stubs are cut and the network made.
        const MirrorStar star(nodeIndex, roles);
        const double limit = MirrorStarStraightLimit(int(star.Node().JoinedEnds.size()));
        // The star's node is passed beside the index because its joined ends include the copies,
        // whose codes are valid only while `star` is in scope.
        if (!BuildJunctionSectionEnds(builder, nodeIndex, star.Node(), limit, sections)) {
            LogCurves(nodeIndex, "the star's stubs could not be cut");
            return false;
        }
        if (!BuildJunctionSectionNetwork(builder, sections, network)) {
            LogCurves(nodeIndex, "the star's section network could not be made");
            return false;
        }
    }
    // The copies have left the working tables by now; the reduction reads only the sections and
    // the network.
    curves = ReduceToNode(sections, network, roles);
    return true;
}

}  // namespace connectors_internal
