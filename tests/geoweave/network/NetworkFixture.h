// A small channel-network fixture: lines and arcs made with the line builders, copied into the
// working table as the channel requests do, a builder with default settings, and checks of the
// invariants every pass must keep (line i paired with edge i + 1; every end in one node).
#pragma once

#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <set>

#include "../channels/ChannelFixture.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"

namespace geoweave_test {

constexpr double kDegree = 3.141592653589793 / 180.0;

/// A point of the circle of centre c and radius r in the z = 0 plane, at `degrees`.
inline Vec3f OnCircle(Vec3f c, double r, double degrees) {
    return Vec3f(c.x + r * std::cos(degrees * kDegree), c.y + r * std::sin(degrees * kDegree), c.z);
}

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override { ResetVolumeLines(); }
    void TearDown() override { ResetVolumeLines(); }

    /// A straight line with section radius s at the start and e at the end. (The builders
    /// give kind 0 or 3; tests set kind 2 on the working copies, as the runner request does.)
    void Line(Vec3f a, Vec3f b, double s = 10.0, double e = 10.0, int profile = 0,
              bool cooler = true) {
        occ.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, s, s, s, e, e, e, 1.0, cooler, profile,
                              0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(), ChannelDraftPara());
    }
    /// The arc of centre c and radius r (z = 0 plane) between the angles `from` and `to`
    /// (degrees, from < to, less than a half turn apart), section radius s. Its curve runs
    /// clockwise, from `to` to `from`.
    void Arc(Vec3f c, double r, double from, double to, double s = 10.0) {
        const Vec3f a = OnCircle(c, r, from), b = OnCircle(c, r, to);
        // The builder takes the arc against the circle's sense: about +Z, the short way here.
        occ.BuildArcToTrimmedCurve(c.x, c.y, c.z, 0, 0, 1, r, a.x, a.y, a.z, b.x, b.y, b.z, s, s, s,
                                   s, s, s, 1.0, true, 0, 0.0, nullptr, false, 0, 0.0, 0.0, Vec3f(),
                                   0, CString());
    }
    /// The working table from the volume lines, as the channel requests fill it.
    void Work() {
        WorkingVolumeLineTable.RemoveAll();
        for (const VolumeLines& line : VolumeLineTable) {
            VolumeLines_Vexel working;
            working.AssignFromVolumeLines(line);
            WorkingVolumeLineTable.Add(working);
        }
    }

    /// Line i starts and ends where edge i + 1 does, for every line, and the counts agree.
    static void ExpectPaired() {
        ASSERT_EQ(WorkingVolumeLineTable.GetSize(), VolumeLineEdgeMap.Extent());
        for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
            double f = 0, l = 0;
            Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)), f, l);
            const VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
            EXPECT_LT(
                c->Value(f).Distance(gp_Pnt(rec.StartPoint.x, rec.StartPoint.y, rec.StartPoint.z)),
                1e-9)
                << i;
            EXPECT_LT(c->Value(l).Distance(gp_Pnt(rec.EndPoint.x, rec.EndPoint.y, rec.EndPoint.z)),
                      1e-9)
                << i;
        }
    }
    /// Every end of a line not left out is in exactly one node, which its EndNodeIndex names,
    /// and its neighbour row holds the node's other ends in node order.
    static void ExpectGraphConsistent(bool includeKind2 = false) {
        std::multiset<int> seen;
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
            const std::vector<int>& ends = ChannelNodeTable[n].JoinedEnds;
            EXPECT_LE(ends.size(), 100u);
            for (int e : ends) {
                seen.insert(e);
                const VolumeLines_Vexel& rec = WorkingVolumeLineTable[e / 2];
                EXPECT_EQ(rec.EndNodeIndex[e % 2], n) << "end " << e;
                int slot = 0;
                for (int o : ends) {
                    if (o != e) {
                        EXPECT_EQ(rec.NeighbourEnds[e % 2][slot++], o) << "end " << e;
                    }
                }
                if (slot < kNeighbourEndSlots) {
                    EXPECT_EQ(rec.NeighbourEnds[e % 2][slot], -1);
                }
            }
        }
        for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
            if (!includeKind2 && WorkingVolumeLineTable[i].LineKind == 2) continue;
            for (int side = 0; side < 2; ++side)
                EXPECT_EQ(seen.count(i * 2 + side), 1u) << "end " << i * 2 + side;
        }
    }

    HostViewScope host;
    COCCGeometry occ;
    PipeMeshBuilder builder;
};

}  // namespace geoweave_test
