// The fixture of the mirror-node connector tests: an axis line and a branch line meeting at
// the origin, the axis carrying a mirror number or the second-mirror flag, meshed into rings
// as the runner request meshes them (a sector ring on the mirrored line).
#pragma once

#include <vector>

#include "JunctionFixture.h"

namespace geoweave_test {

class MirrorNodeTest : public JunctionConnectorTest {
protected:
    /// The pipes' radius and length.
    static constexpr double kRadius = 5.0, kLength = 40.0;

    /// Axis line 0 from the origin along +Z, branch line 1 from the origin towards
    /// `branchDegrees` from the axis in the XZ plane (90: along +X). The axis gets `mirror`
    /// copies about itself with its wedge at the origin. `secondMirror` flags the axis line
    /// as the second-mirror line (mirror number 1) instead, beside a branch mirrored `mirror`
    /// times, laid out as a user draws a second mirror: the branch's wedge is at its far
    /// end, where line 2 leaves it square to the plane of lines 0 and 1, so both half rings
    /// at the origin lie on one side of that plane (the mirror plane holds both axes). Graph
    /// and references prepared; the origin's node is marked as a mirror node.
    void Star(int mirror, double branchDegrees, bool secondMirror = false) {
        double ratio = 1.0 + 0.5 * 6.2831852 / builder.RingCutNumber;
        builder.SetRatio(ratio);
        const double a = branchDegrees * kDegree;
        const Vec3f far(kLength * std::sin(a), 0, kLength * std::cos(a));
        Line(Vec3f(0, 0, 0), Vec3f(0, 0, kLength), kRadius, kRadius);
        Line(Vec3f(0, 0, 0), far, kRadius, kRadius);
        const bool mirroredBranch = secondMirror && mirror > 1;
        if (mirroredBranch) Line(far, Vec3f(far.x, kLength, far.z), kRadius, kRadius);
        VolumeLineTable[0].MirrorNumber = secondMirror ? 1 : mirror;
        VolumeLineTable[0].SecondMirrorFlag = secondMirror;
        if (secondMirror) VolumeLineTable[1].MirrorNumber = mirror;
        PrepareNetwork();
        // As the runner request sets them: a mirrored line whose start meets the
        // second-mirror line takes its wedge at its end.
        WorkingVolumeLineTable[0].MirrorEnd = 0;
        WorkingVolumeLineTable[1].MirrorEnd = mirroredBranch ? 1 : 0;
        node = NodeAt(Vec3f(0, 0, 0));
        ChannelNodeTable[node].MirrorNode = true;
    }
    /// The node at `p`.
    static int NodeAt(const Vec3f& p) {
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].Position.distance(p) < 1e-9) return n;
        ADD_FAILURE() << "no node at (" << p.x << ", " << p.y << ", " << p.z << ")";
        return -1;
    }
    /// The angle lists as the runner request makes them (a mirrored line's wedge at the node,
    /// then the second-mirror line's half ring from its neighbour's; none: a full ring), then
    /// the rings of both lines and the section start points, with the runner road's set-back
    /// ratio.
    void MeshStar() {
        for (int line = 0; line < 2; ++line) {
            WorkingVolumeLineTable[line].SectionPointAngles.clear();
            if (WorkingVolumeLineTable[line].MirrorNumber > 1)
                builder.AlignMirrorLineSections(line);
        }
        for (int line = 0; line < 2; ++line)
            if (WorkingVolumeLineTable[line].SecondMirrorFlag)
                builder.BuildMirrorPlanesOfLine(line);
        for (int line = 0; line < 2; ++line) {
            const bool sector = !WorkingVolumeLineTable[line].SectionPointAngles.empty();
            ASSERT_EQ(
                sector ? builder.BuildPipePrismsByLine2(line) : builder.BuildPipePrismsByLine(line),
                1);
        }
        builder.ComputeSectionStartPoints();
    }

    int node = -1;
};

}  // namespace geoweave_test
