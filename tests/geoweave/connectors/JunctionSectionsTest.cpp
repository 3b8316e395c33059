// Junction end stubs and section curves of the second variant: the section curves of stubs of
// radius 5 meeting at the origin at chosen angles, and the ends of a meshed tee with one
// curved branch.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "../channelmesh/ChannelSolidFixture.h"
#include "ConnectorShapeFixtures.h"
#include "connectors/internal/ConnectorShapes.h"
#include "connectors/internal/JunctionSections.h"
#include "hostview/HostView.h"
#include "network/internal/NetworkGeometry.h"

namespace geoweave_test {
namespace {

using connectors_internal::BuildJunctionSectionEnds;
using connectors_internal::CutJunctionSectionCurves;
using connectors_internal::JunctionSectionEnd;
using connectors_internal::JunctionSections;

constexpr double kR = 5.0;

using connector_fixtures::InPlane;

std::vector<JunctionSectionEnd> EndsAlong(const std::vector<gp_Vec>& directions) {
    return connector_fixtures::EndsAlong<JunctionSectionEnd>(directions, kR);
}

std::vector<gp_Pnt> Along(const TopoDS_Edge& edge) { return connector_fixtures::PointsAlong(edge); }

// The section edges of `end` with the other end `group`, in order.
std::vector<TopoDS_Edge> WithGroup(const JunctionSectionEnd& end, int group) {
    std::vector<TopoDS_Edge> out;
    for (int k = 0; k < end.SectionEdges.GetSize(); ++k)
        if (end.SectionGroups[k] == group) out.push_back(end.SectionEdges[k]);
    return out;
}

// The pair (0, 1) by angle: a full circle about the node when the pipes run on into each
// other; at a two-end node 171 to 178 degrees apart the outward cylinder's raw pieces, then
// the stub's one approximated curve; otherwise that curve alone. Both ends hold the same edges.
TEST(JunctionSectionCurves, ByAngleBetweenThePipes) {
    const struct {
        const char* name;
        std::vector<gp_Vec> directions;
        bool circle;
        bool outward;  // raw outward pieces come before the approximated curve
    } cases[] = {
        {"179 degrees", {InPlane(0), InPlane(179)}, true, false},
        {"175 degrees, two ends", {InPlane(0), InPlane(175)}, false, true},
        {"172 degrees, two ends", {InPlane(0), InPlane(172)}, false, true},
        {"170 degrees, two ends", {InPlane(0), InPlane(170)}, false, false},
        {"175 degrees among three ends", {InPlane(0), InPlane(175), InPlane(270)}, false, false},
        {"right angle", {InPlane(0), InPlane(90)}, false, false},
    };
    PipeMeshBuilder builder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JunctionSectionEnd> ends = EndsAlong(c.directions);
        ASSERT_NO_THROW(CutJunctionSectionCurves(builder, gp::Origin(), kR, ends));
        const std::vector<TopoDS_Edge> e01 = WithGroup(ends[0], 1), e10 = WithGroup(ends[1], 0);
        ASSERT_EQ(e01.size(), e10.size());
        for (size_t k = 0; k < e01.size(); ++k) EXPECT_TRUE(e01[k].IsSame(e10[k]));
        if (c.circle) {
            ASSERT_EQ(e01.size(), 1u);
            BRepAdaptor_Curve curve(e01[0]);
            EXPECT_NEAR(GCPnts_AbscissaPoint::Length(curve), 2 * M_PI * kR, 1e-6);
            for (const gp_Pnt& p : Along(e01[0])) EXPECT_NEAR(p.Distance(gp::Origin()), kR, 1e-9);
            continue;
        }
        if (c.outward) {
            ASSERT_GE(e01.size(), 2u);
        } else {
            ASSERT_EQ(e01.size(), 1u);
        }
        // Every piece lies on both pipes' cylinders; the last one is the stub's curve, on the
        // near side of the node only, the raw outward pieces beyond it.
        const gp_Lin axis0(gp::Origin(), gp_Dir(c.directions[0]));
        const gp_Lin axis1(gp::Origin(), gp_Dir(c.directions[1]));
        for (size_t k = 0; k < e01.size(); ++k)
            for (const gp_Pnt& p : Along(e01[k])) {
                EXPECT_NEAR(axis0.Distance(p), kR, 1e-3) << k;
                EXPECT_NEAR(axis1.Distance(p), kR, 1e-3) << k;
                const double h = gp_Vec(p.XYZ()).Dot(c.directions[0]);
                if (k + 1 == e01.size()) {
                    EXPECT_GT(h, -1e-3) << k;
                } else {
                    EXPECT_LT(h, 1e-3) << k;
                }
            }
        // Every pair got its curve, at both of its ends.
        for (size_t i = 0; i < ends.size(); ++i)
            for (size_t j = 0; j < ends.size(); ++j)
                if (i != j) {
                    EXPECT_FALSE(WithGroup(ends[i], static_cast<int>(j)).empty());
                }
    }
}

// Lines leaving in one direction define no section plane: the node is refused.
TEST(JunctionSectionCurves, SameDirectionIsRefused) {
    PipeMeshBuilder builder;
    std::vector<JunctionSectionEnd> ends = EndsAlong({InPlane(30), InPlane(30), InPlane(200)});
    EXPECT_THROW(CutJunctionSectionCurves(builder, gp::Origin(), kR, ends), JunctionRefusal);
}

class JunctionSectionsTest : public ChannelSolidTest {
protected:
    static int NodeWithEnds(size_t ends) {
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].JoinedEnds.size() == ends) return n;
        return -1;
    }
};

// The ends of a tee whose branch is an arc: directions, circles, the coarse and dense samples
// with their trees, and one section curve per other end.
TEST_F(JunctionSectionsTest, TeeEndsGetStubsSamplesAndSections) {
    using network_internal::ToPnt;
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), kR, kR);
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), kR, kR);
    Arc(Vec3f(40, 0, 0), 40, 135, 180, kR);  // leaves the origin towards +Y
    PrepareNetwork();
    const int node = NodeWithEnds(3);
    ASSERT_GE(node, 0);
    JunctionSections sections;
    ASSERT_TRUE(BuildJunctionSectionEnds(builder, node, sections));
    ASSERT_EQ(sections.Ends.size(), 3u);
    EXPECT_EQ(sections.Node, node);
    EXPECT_DOUBLE_EQ(sections.Radius, ChannelNodeTable[node].MaxSectionSize);
    for (size_t i = 0; i < sections.Ends.size(); ++i) {
        const JunctionSectionEnd& end = sections.Ends[i];
        SCOPED_TRACE("end " + std::to_string(i));
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
        EXPECT_EQ(end.Line * 2 + end.Side - 1, ChannelNodeTable[node].JoinedEnds[i]);
        EXPECT_LT(end.EndPoint.Distance(gp::Origin()), 1e-9);
        EXPECT_TRUE(end.Outward.IsNull());
        // Curved: towards the end section; straight: along the line.
        const gp_Pnt towards = rec.LineType == 0
                                   ? ToPnt(end.Side == 1 ? rec.EndPoint : rec.StartPoint)
                                   : ToPnt(rec.TrimPoints[end.Side - 1]);
        EXPECT_LT(end.Direction.Angle(gp_Vec(end.EndPoint, towards)), 1e-9);
        ASSERT_EQ(end.NearSamples.GetSize(), connectors_internal::kSectionCircleSamples);
        ASSERT_EQ(end.FarSamples.GetSize(), connectors_internal::kSectionCircleSamples);
        ASSERT_EQ(end.DenseSamples.size(), size_t(connectors_internal::kDenseCircleSamples));
        ASSERT_EQ(end.NearTree->GetPointCount(), connectors_internal::kSectionCircleSamples);
        ASSERT_EQ(end.DenseTree->GetPointCount(), connectors_internal::kDenseCircleSamples);
        const double step = 2 * M_PI * sections.Radius / connectors_internal::kDenseCircleSamples;
        for (int k = 0; k < connectors_internal::kDenseCircleSamples; k += 7000) {
            const gp_Pnt& p = end.DenseSamples[k];
            EXPECT_NEAR(p.Distance(end.EndPoint), sections.Radius, 1e-6);
            EXPECT_NEAR(gp_Vec(end.EndPoint, p).Dot(end.Direction), 0.0, 1e-6);
            EXPECT_NEAR(p.Distance(end.DenseSamples[k + 1]), step, 1e-6);
        }
        EXPECT_LT(end.NearSamples[0].Distance(end.DenseSamples[0]), 1e-9);
        // One section curve per other end, none with itself.
        ASSERT_EQ(end.SectionEdges.GetSize(), 2);
        for (size_t j = 0; j < sections.Ends.size(); ++j)
            EXPECT_EQ(WithGroup(end, static_cast<int>(j)).size(), i == j ? 0u : 1u);
    }
}

// A node of one end, and a node outside the table, build nothing and say so.
TEST_F(JunctionSectionsTest, NodesWithoutAJunctionBuildNothing) {
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), kR, kR);
    PrepareNetwork();
    const int node = NodeWithEnds(1);
    ASSERT_GE(node, 0);
    for (int index : {node, -1, ChannelNodeTable.GetSize()}) {
        SCOPED_TRACE(index);
        host.view.Clear();
        JunctionSections sections;
        sections.Node = 99;
        EXPECT_FALSE(BuildJunctionSectionEnds(builder, index, sections));
        EXPECT_TRUE(sections.Ends.empty());
        EXPECT_EQ(sections.Node, -1);
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
    }
}

}  // namespace
}  // namespace geoweave_test
