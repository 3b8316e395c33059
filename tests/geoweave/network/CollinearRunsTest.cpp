// Runs of collinear straight lines merged for a pipe-body request: what is one run and what
// breaks a run, and the caller's lines coming back with what the request gave their run.
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "network/internal/CollinearRuns.h"

namespace {

using namespace geoweave_test;
using network_internal::CollinearRunsMerged;

// A direction off every axis, of unit length.
const Vec3f kAlong(0.48, 0.6, 0.64);

double Distance(const Vec3f& a, const Vec3f& b) { return a.distance(b); }

// kAlong turned by `radians` towards a direction square to it.
Vec3f Turned(double radians) {
    Vec3f side = kAlong.cross(Vec3f(0, 0, 1));
    side.normalize();
    return kAlong * std::cos(radians) + side * std::sin(radians);
}

// The ends of edge i + 1 of the edge map.
std::pair<Vec3f, Vec3f> EdgeEnds(int i) {
    double f = 0, l = 0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)), f, l);
    const gp_Pnt a = c->Value(f), b = c->Value(l);
    return {Vec3f(a.X(), a.Y(), a.Z()), Vec3f(b.X(), b.Y(), b.Z())};
}

class CollinearRuns : public NetworkTest {
protected:
    // `count` lines of 10 mm from `from` along `along`, section radius r; returns the far end.
    Vec3f Chain(Vec3f from, Vec3f along, int count, double r = 5.0) {
        for (int k = 0; k < count; ++k) {
            Line(from + along * (10.0 * k), from + along * (10.0 * (k + 1)), r, r);
        }
        return from + along * (10.0 * count);
    }
};

TEST_F(CollinearRuns, AShuffledChainIsOneLineWhileMergedAndComesBackWithItsRoute) {
    // 300 lines, in random order and half of them reversed: the run is found through its
    // nodes, not through the table's order.
    constexpr int kLines = 300;
    std::vector<std::pair<Vec3f, Vec3f>> lines;
    for (int k = 0; k < kLines; ++k)
        lines.emplace_back(kAlong * (10.0 * k), kAlong * (10.0 * (k + 1)));
    std::mt19937 random(7);
    std::shuffle(lines.begin(), lines.end(), random);
    for (auto& [a, b] : lines) {
        if (random() % 2) std::swap(a, b);
        Line(a, b, 5.0, 5.0);
    }
    const std::vector<VolumeLines> before(VolumeLineTable.GetData(),
                                          VolumeLineTable.GetData() + kLines);
    const TopTools_IndexedMapOfShape edgesBefore = VolumeLineEdgeMap;
    {
        CollinearRunsMerged merged;
        EXPECT_EQ(merged.RemovedLineCount(), kLines - 1);
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), 1);
        const VolumeLines& run = VolumeLineTable[0];
        // The first line's sense, from end to end of the chain.
        const Vec3f far = kAlong * (10.0 * kLines);
        const bool forward =
            Distance(before[0].EndPoint - before[0].StartPoint, kAlong * 10.0) < 1e-9;
        EXPECT_LT(Distance(run.StartPoint, forward ? Vec3f() : far), 1e-9);
        EXPECT_LT(Distance(run.EndPoint, forward ? far : Vec3f()), 1e-9);
        EXPECT_LT(Distance(run.MiddlePoint, far * 0.5), 1e-9);
        EXPECT_EQ(run.SectionSize[0], 5.0);
        EXPECT_EQ(run.SectionSize[1], 5.0);
        const auto [a, b] = EdgeEnds(0);
        EXPECT_LT(Distance(a, run.StartPoint), 1e-9);
        EXPECT_LT(Distance(b, run.EndPoint), 1e-9);
        // What a request gives the merged line.
        VolumeLineTable[0].RouteId = 4;
        VolumeLineTable[0].RouteShellIndex = 2;
    }
    ASSERT_EQ(VolumeLineTable.GetSize(), kLines);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), kLines);
    for (int i = 0; i < kLines; ++i) {
        const VolumeLines& rec = VolumeLineTable[i];
        EXPECT_LT(Distance(rec.StartPoint, before[i].StartPoint), 1e-12) << i;
        EXPECT_LT(Distance(rec.EndPoint, before[i].EndPoint), 1e-12) << i;
        EXPECT_TRUE(VolumeLineEdgeMap(i + 1).IsSame(edgesBefore(i + 1))) << i;
        EXPECT_EQ(rec.RouteId, 4) << i;
        EXPECT_EQ(rec.RouteShellIndex, 2) << i;
        // Every inner end names the line end it meets.
        for (int side = 0; side < 2; ++side) {
            const int other = rec.NeighbourEnds[side][0];
            const Vec3f& at = side == 0 ? rec.StartPoint : rec.EndPoint;
            if (Distance(at, Vec3f()) < 1e-9 || Distance(at, kAlong * (10.0 * kLines)) < 1e-9) {
                EXPECT_EQ(other, -1) << i;
                continue;
            }
            ASSERT_GE(other, 0) << i;
            const VolumeLines& o = VolumeLineTable[other / 2];
            EXPECT_LT(Distance(other % 2 == 0 ? o.StartPoint : o.EndPoint, at), 1e-9) << i;
            EXPECT_EQ(rec.NeighbourEnds[side][1], -1) << i;
        }
    }
}

TEST_F(CollinearRuns, ARunEndsWhereTheLinesStopBeingOnePipe) {
    // Two chains of three lines meeting at node m; each case changes the second chain or the
    // node so that the pipes on either side of m are not one straight pipe of one section.
    struct Case {
        const char* what;
        std::function<void(Vec3f m)> second;  // builds after the first chain
        int expected;                         // lines while merged
    };
    const Case cases[] = {
        {"straight on (the control)", [this](Vec3f m) { Chain(m, kAlong, 3); }, 1},
        {"a kink of 0.2 degrees", [this](Vec3f m) { Chain(m, Turned(0.0035), 3); }, 2},
        // Each line within the angle, the chain's far end off by 10 times the deviation.
        {"a kink of 5e-4 radians", [this](Vec3f m) { Chain(m, Turned(5e-4), 3); }, 2},
        // The short line's far end (and the parallel chain after it) within the deviation, its
        // direction not.
        {"a short line turned by 3e-3 radians",
         [this](Vec3f m) {
             const Vec3f turned = Turned(3e-3);
             Line(m, m + turned * 0.05, 5.0, 5.0);
             Chain(m + turned * 0.05, kAlong, 2);
         },
         3},
        {"a larger section", [this](Vec3f m) { Chain(m, kAlong, 3, 6.0); }, 2},
        // Off the node by half the node tolerance: the two chains' ends are each other's nearest.
        {"a third line at the node",
         [this](Vec3f m) {
             Chain(m, kAlong, 3);
             Line(m + Vec3f(0, 0, 5e-6), m + Vec3f(0, 0, 50), 5.0, 5.0);
         },
         3},
        {"a line folding back over the chain",
         [this](Vec3f m) { Line(m, m - kAlong * 5.0, 5.0, 5.0); }, 2},
        {"a runner line after cooling lines",
         [this](Vec3f m) {
             for (int k = 0; k < 3; ++k)
                 Line(m + kAlong * (10.0 * k), m + kAlong * (10.0 * (k + 1)), 5.0, 5.0, 0, false);
         },
         2},
        {"a tapered line",
         [this](Vec3f m) {
             Line(m, m + kAlong * 10.0, 5.0, 6.0);
             Chain(m + kAlong * 10.0, kAlong, 2, 6.0);
         },
         3},
        {"an end set off by twice the node tolerance",
         [this](Vec3f m) { Chain(m + Vec3f(0, 0, 2e-5), kAlong, 3); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetVolumeLines();
        const Vec3f m = Chain(Vec3f(1, 2, 3), kAlong, 3);
        c.second(m);
        const int count = VolumeLineTable.GetSize();
        {
            CollinearRunsMerged merged;
            EXPECT_EQ(VolumeLineTable.GetSize(), c.expected);
            EXPECT_EQ(merged.RemovedLineCount(), count - c.expected);
            // The first chain's run ends at m whatever follows it.
            if (c.expected > 1) {
                EXPECT_LT(Distance(VolumeLineTable[0].StartPoint, Vec3f(1, 2, 3)), 1e-9);
                EXPECT_LT(Distance(VolumeLineTable[0].EndPoint, m), 1e-9);
            }
        }
        EXPECT_EQ(VolumeLineTable.GetSize(), count);
    }
}

TEST_F(CollinearRuns, ACurvedLineInAChainIsNeverMerged) {
    // Two straight lines with a quarter arc between them: three lines before and after.
    Line(Vec3f(-100, 100, 0), Vec3f(0, 100, 0), 5.0, 5.0);
    Arc(Vec3f(), 100, 0, 90, 5.0);
    Line(Vec3f(100, 0, 0), Vec3f(100, -100, 0), 5.0, 5.0);
    CollinearRunsMerged merged;
    EXPECT_EQ(merged.RemovedLineCount(), 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
}

}  // namespace
