// The mirror-node connector in stages that can be run alone: the roles of a two-end node's
// ends, the star of the branch's rotated copies lent to the working tables while the section
// curves are cut, and those curves brought back to the node's own two ends.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channels/internal/VolumeLineRecords.h"

namespace connectors_internal {

/// \name Sizes
/// The element size of the sector's surface: three quarters of one ring segment of the
/// section circle, radius * 6.2831852 / ringCutNumber * 0.75.
double MirrorConnectorMeshSize(double radius, int ringCutNumber);
/// The angle (degrees) from which two ends of a star of `starEnds` ends count as nearly
/// straight through the node: 150 for three ends, else 171.
double MirrorStarStraightLimit(int starEnds);

/// \name Roles of the two ends
/// Axis end A and branch end B of a two-end node. A is the end of the line with the
/// second-mirror flag and mirror number 1 when there is one (the star is then the node
/// itself, n = 1); else the first end when its line is mirrored (mirror number other than 1)
/// with its MirrorEnd at this node, else the second end; n is the mirror number of A's line.
struct MirrorNodeRoles {
    int axisSlot = 0;    ///< A's position in the node's joined ends
    int branchSlot = 1;  ///< B's position
    int starCount = 1;   ///< n: the copies of the layout about the axis
    bool secondMirror = false;
    gp_Vec axis;  ///< unit, along A's line chord, from its end at the node outwards
};
/// False, with `why`, for a node without exactly two ends, an end naming no line, a star
/// count below 1 or an axis of zero length.
bool MirrorNodeRolesOf(const ChannelNode& node, MirrorNodeRoles& roles, std::string& why);

/// \name The star
/// While it lives, the n - 1 copies of B's line turned about the axis through the node by
/// k * 6.2831852 / n (k = 1 .. n - 1) are appended to WorkingVolumeLineTable and their edges
/// to VolumeLineEdgeMap, so that the section stages read them as lines; Node() is the node
/// record of the whole star (the node's two ends, then the copies' ends at the node). In a
/// copy the end points farther than 1e-6 from the node and both end section centres are
/// turned, and its end-disc lists are released, so no copy shares a pipe's disc. The
/// destructor removes exactly what was appended. Throws JunctionRefusal, nothing appended,
/// when the table and the map differ in length; Open CASCADE's errors reach the caller.
class MirrorStar {
public:
    MirrorStar(int nodeIndex, const MirrorNodeRoles& roles);
    ~MirrorStar();
    MirrorStar(const MirrorStar&) = delete;
    MirrorStar& operator=(const MirrorStar&) = delete;
    const ChannelNode& Node() const { return m_node; }

private:
    void Release();
    ChannelNode m_node;
    int m_lines = 0;  ///< table length before the copies
    int m_added = 0;
};

/// \name The section curves of the node's own two ends
/// What the later stages read of the star's section network, for the node's two ends in the
/// node's order.
struct MirrorSectionCurves {
    /// Per end, three groups: the lines shared with end 0, with end 1, then its closing arcs
    /// followed by its lines shared with the copies (the stretch that is not the other end's).
    std::vector<std::vector<std::vector<TopoDS_Shape>>> groups;
    std::vector<std::vector<TopoDS_Shape>> flat;  ///< every edge of each end's groups
    std::vector<bool> arcFlags, twoArcFlags;      ///< per end, of its closing arcs
    std::vector<TopoDS_Shape> rim;                ///< the closing arcs of every end of the star
    TopoDS_Edge branchReference;                  ///< B's first closing arc (null without a rim)
    gp_Vec directions[2];                         ///< per end, unit, from the node into its line
    double minEdgeLength = 0.0;                   ///< min(r / 50, 0.3 x the shortest piece chord)
};
/// Cuts the star's section curves and keeps those of the node's ends. False, with a log line
/// naming the node, when the stubs or the network cannot be made.
bool BuildMirrorSectionCurves(PipeMeshBuilder& builder, int nodeIndex, const MirrorNodeRoles& roles,
                              MirrorSectionCurves& curves);

}  // namespace connectors_internal
