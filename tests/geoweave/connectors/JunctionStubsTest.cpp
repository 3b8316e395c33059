// Junction end stubs and seams: the seams of stubs of radius 5 meeting at the origin at chosen
// angles, the pieces too short to keep, and the stubs, wires and circle samples of the ends of
// a meshed tee with one curved branch.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Lin.hxx>
#include <string>
#include <vector>

#include "../channelmesh/ChannelSolidFixture.h"
#include "ConnectorShapeFixtures.h"
#include "connectors/internal/ConnectorShapes.h"
#include "connectors/internal/JunctionStubs.h"
#include "network/internal/NetworkGeometry.h"

namespace geoweave_test {
namespace {

constexpr double kR = 5.0;

using connector_fixtures::InPlane;

std::vector<JunctionEnd> EndsAlong(const std::vector<gp_Vec>& directions) {
    return connector_fixtures::EndsAlong<JunctionEnd>(directions, kR);
}

std::vector<gp_Pnt> Along(const TopoDS_Edge& edge) { return connector_fixtures::PointsAlong(edge); }

double LengthOf(const TopoDS_Edge& edge) {
    BRepAdaptor_Curve c(edge);
    return GCPnts_AbscissaPoint::Length(c);
}

// Which sides of the plane through the origin normal to `d` the seams reach, beyond 1e-3.
void Sides(const std::vector<TopoDS_Edge>& seams, const gp_Vec& d, bool& ahead, bool& behind) {
    ahead = behind = false;
    for (const TopoDS_Edge& e : seams)
        for (const gp_Pnt& p : Along(e)) {
            const double h = gp_Vec(p.XYZ()).Dot(d);
            ahead = ahead || h > 1e-3;
            behind = behind || h < -1e-3;
        }
}

// The seams by the angle between two pipes: a full circle when they run on into each other, the
// curve where the cylinders meet otherwise, beyond the node too when nearly straight at a
// two-end node, and nothing for two lines leaving in the same direction.
TEST(JunctionStubSeams, ByAngleBetweenThePipes) {
    const struct {
        const char* name;
        std::vector<gp_Vec> directions;
        bool circle;     // the pair (0, 1) meets on the circle about the node
        bool none;       // the pair (0, 1) gets no seam
        bool bothSides;  // the seams of 0 with 1 reach beyond the node
    } cases[] = {
        {"179 degrees", {InPlane(0), InPlane(179)}, true, false, false},
        {"176 degrees, two ends", {InPlane(0), InPlane(176)}, false, false, true},
        {"176 degrees among three ends",
         {InPlane(0), InPlane(176), InPlane(270)},
         false,
         false,
         false},
        {"right angle", {InPlane(0), InPlane(90)}, false, false, false},
        {"the same direction", {InPlane(30), InPlane(30)}, false, true, false},
    };
    PipeMeshBuilder builder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JunctionEnd> ends = EndsAlong(c.directions);
        ASSERT_NO_THROW(CutJunctionStubSeams(builder, gp::Origin(), kR, ends));
        std::vector<TopoDS_Edge> seams01;
        for (size_t k = 0; k < ends[0].Seams.size(); ++k)
            if (ends[0].Partners[k] == 1) seams01.push_back(ends[0].Seams[k]);
        // Both ends hold the pair's seams, each naming the other.
        std::vector<TopoDS_Edge> seams10;
        for (size_t k = 0; k < ends[1].Seams.size(); ++k)
            if (ends[1].Partners[k] == 0) seams10.push_back(ends[1].Seams[k]);
        ASSERT_EQ(seams10.size(), seams01.size());
        for (size_t k = 0; k < seams01.size(); ++k) EXPECT_TRUE(seams01[k].IsSame(seams10[k])) << k;
        if (c.none) {
            EXPECT_TRUE(seams01.empty());
            continue;
        }
        ASSERT_FALSE(seams01.empty());
        if (c.circle) {
            ASSERT_EQ(seams01.size(), 1u);
            EXPECT_NEAR(LengthOf(seams01[0]), 2 * M_PI * kR, 1e-6);
            for (const gp_Pnt& p : Along(seams01[0]))
                EXPECT_NEAR(p.Distance(gp::Origin()), kR, 1e-9);
            continue;
        }
        // Every seam point lies on both pipes' cylinders.
        const gp_Lin axis0(gp::Origin(), gp_Dir(c.directions[0]));
        const gp_Lin axis1(gp::Origin(), gp_Dir(c.directions[1]));
        for (const TopoDS_Edge& e : seams01)
            for (const gp_Pnt& p : Along(e)) {
                EXPECT_NEAR(axis0.Distance(p), kR, 1e-3);
                EXPECT_NEAR(axis1.Distance(p), kR, 1e-3);
            }
        bool ahead = false, behind = false;
        Sides(seams01, c.directions[0], ahead, behind);
        EXPECT_TRUE(ahead);
        EXPECT_EQ(behind, c.bothSides);
    }
}

// Section pieces of radius / 50 or less are left out; a null section adds nothing.
TEST(JunctionStubSeams, ShortPiecesAndNullSectionsAddNothing) {
    std::vector<JunctionEnd> ends(3);
    BRep_Builder make;
    TopoDS_Compound section;
    make.MakeCompound(section);
    const double limit = kR / 50;
    for (double length : {limit * 0.5, limit, limit * 1.01, 1.0})
        make.Add(section, BRepBuilderAPI_MakeEdge(gp::Origin(), gp_Pnt(length, 0, 0)).Edge());
    AppendJunctionSeamPieces(TopoDS_Shape(), kR, 0, 2, ends);
    EXPECT_TRUE(ends[0].Seams.empty());
    AppendJunctionSeamPieces(section, kR, 0, 2, ends);
    ASSERT_EQ(ends[0].Seams.size(), 2u);
    EXPECT_NEAR(LengthOf(ends[0].Seams[0]), limit * 1.01, 1e-9);
    EXPECT_EQ(ends[0].Partners, std::vector<int>({2, 2}));
    EXPECT_EQ(ends[2].Partners, std::vector<int>({0, 0}));
    EXPECT_TRUE(ends[1].Seams.empty());
}

class JunctionStubsTest : public ChannelSolidTest {
protected:
    static int NodeWithEnds(size_t ends) {
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].JoinedEnds.size() == ends) return n;
        ADD_FAILURE() << "no node of " << ends << " ends";
        return -1;
    }
    static gp_Pnt CentreOf(const TopoDS_Shape& circle) {
        TopExp_Explorer e(circle, TopAbs_EDGE);
        return BRepAdaptor_Curve(TopoDS::Edge(e.Current())).Circle().Location();
    }
    static gp_Dir AxisOf(const TopoDS_Shape& circle) {
        TopExp_Explorer e(circle, TopAbs_EDGE);
        return BRepAdaptor_Curve(TopoDS::Edge(e.Current())).Circle().Axis().Direction();
    }
};

// The ends of a tee whose branch is an arc: each stub's direction, near and far circles and
// samples, and the end-section wire where the pipe's rings stop.
TEST_F(JunctionStubsTest, TeeEndsGetStubsWiresAndSamples) {
    using network_internal::ToPnt;
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), kR, kR);
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), kR, kR);
    Arc(Vec3f(40, 0, 0), 40, 135, 180, kR);  // leaves the origin along +Y
    PrepareNetwork();
    const int node = NodeWithEnds(3);
    ASSERT_GE(node, 0);
    std::vector<JunctionEnd> ends = BuildJunctionEndStubs(builder, node);
    ASSERT_EQ(ends.size(), 3u);
    int curved = 0;
    for (const JunctionEnd& end : ends) {
        SCOPED_TRACE("line " + std::to_string(end.Line));
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
        EXPECT_LT(end.EndPoint.Distance(gp::Origin()), 1e-9);
        EXPECT_NEAR(end.Direction.Magnitude(), 1.0, 1e-12);
        EXPECT_TRUE(end.Outward.IsNull());  // three ends: the outward cylinder is not used
        ASSERT_EQ(end.NearSamples.size(), size_t(kJunctionCircleSamples));
        ASSERT_EQ(end.FarSamples.size(), size_t(kJunctionCircleSamples));
        ASSERT_EQ(end.NearTree->GetPointCount(), kJunctionCircleSamples);
        // Near samples on the circle about the node square to the stub, at equal steps.
        const double step = 2 * M_PI * kR / kJunctionCircleSamples;
        for (int k = 0; k < kJunctionCircleSamples; k += 600) {
            const gp_Pnt& p = end.NearSamples[k];
            EXPECT_NEAR(p.Distance(end.EndPoint), kR, 1e-6);
            EXPECT_NEAR(gp_Vec(end.EndPoint, p).Dot(end.Direction), 0.0, 1e-6);
            EXPECT_NEAR(p.Distance(end.NearSamples[k + 1]), step, 1e-6);
        }
        const int s = end.Side - 1;
        const TopoDS_Wire& section = s == 0 ? end.StartWire : end.EndWire;
        gp_Pnt farCentre(0, 0, 0);
        for (const gp_Pnt& p : end.FarSamples) farCentre.ChangeCoord() += p.XYZ();
        farCentre.ChangeCoord() /= kJunctionCircleSamples;
        if (rec.LineType == 0) {
            // The straight stub spans the whole line; the section stands at the trim point.
            const gp_Pnt other = ToPnt(s == 0 ? rec.EndPoint : rec.StartPoint);
            EXPECT_LT(gp_Vec(end.Direction).Angle(gp_Vec(end.EndPoint, other)), 1e-9);
            EXPECT_LT(farCentre.Distance(other), 1e-6);
            EXPECT_LT(CentreOf(section).Distance(ToPnt(rec.TrimPoints[s])), 1e-9);
        } else {
            ++curved;
            EXPECT_LT(gp_Vec(end.Direction).Angle(gp_Vec(0, 1, 0)), 1e-6);
            EXPECT_LT(farCentre.Distance(gp_Pnt(0, 100 * kR, 0)), 1e-6);
            ASSERT_TRUE(rec.EndTrimmed[s]);
            double first = 0, last = 0;
            const Handle(Geom_Curve) curve = network_internal::LineCurve(end.Line, first, last);
            gp_Pnt at;
            gp_Vec tangent;
            curve->D1(rec.TrimParameters[s], at, tangent);
            EXPECT_LT(CentreOf(section).Distance(at), 1e-9);
            EXPECT_LT(gp_Vec(AxisOf(section)).CrossMagnitude(tangent.Normalized()), 1e-9);
            // Without a set-back the section stands at the curve's own end.
            WorkingVolumeLineTable[end.Line].EndTrimmed[s] = false;
            const std::vector<JunctionEnd> again = BuildJunctionEndStubs(builder, node);
            WorkingVolumeLineTable[end.Line].EndTrimmed[s] = true;
            for (const JunctionEnd& e : again) {
                if (e.Line != end.Line) continue;
                const gp_Pnt curveEnd = curve->Value(s == 0 ? first : last);
                EXPECT_LT(CentreOf(s == 0 ? e.StartWire : e.EndWire).Distance(curveEnd), 1e-9);
            }
        }
        // Every end meets both others.
        std::vector<int> partners = end.Partners;
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        EXPECT_EQ(partners.size(), 2u);
    }
    EXPECT_EQ(curved, 1);
}

// An arc that leaves the node 10 degrees beside a straight line and turns away (a quarter of
// its chord's bulge): along its end tangent its stub would meet the line's 57 mm out, past both
// end sections, so its stub runs along the chord to its end section, and every seam point of
// each pair lies between the node and both pipes' end sections. The straight lines and the
// tee's arc above keep their own directions.
TEST_F(JunctionStubsTest, AnArcLeavingBesideALineRunsItsStubAlongTheChord) {
    using network_internal::ToPnt;
    const double turn = 10 * M_PI / 180;
    Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0), kR, kR);
    Line(Vec3f(-60, 0, 0), Vec3f(0, 0, 0), kR, kR);
    Arc(Vec3f(-40 * std::sin(turn), 40 * std::cos(turn), 0), 40, 280, 340, kR);
    PrepareNetwork();
    const int node = NodeWithEnds(3);
    ASSERT_GE(node, 0);
    const std::vector<JunctionEnd> ends = BuildJunctionEndStubs(builder, node);
    ASSERT_EQ(ends.size(), 3u);
    std::vector<double> section;
    for (const JunctionEnd& end : ends) {
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[end.Line];
        const int s = end.Side - 1;
        gp_Pnt centre = ToPnt(rec.TrimPoints[s]);
        if (rec.LineType != 0) {
            double first = 0, last = 0;
            const Handle(Geom_Curve) curve = network_internal::LineCurve(end.Line, first, last);
            ASSERT_TRUE(rec.EndTrimmed[s]);
            centre = curve->Value(rec.TrimParameters[s]);
            EXPECT_LT(gp_Vec(end.Direction).Angle(gp_Vec(end.EndPoint, centre)), 1e-9);
        } else {
            const gp_Pnt other = ToPnt(network_internal::EndPointOf(rec, 1 - s));
            EXPECT_LT(gp_Vec(end.Direction).Angle(gp_Vec(end.EndPoint, other)), 1e-9);
        }
        section.push_back(end.EndPoint.Distance(centre));
    }
    for (size_t i = 0; i < ends.size(); ++i) {
        ASSERT_FALSE(ends[i].Seams.empty());
        for (size_t k = 0; k < ends[i].Seams.size(); ++k) {
            const size_t j = static_cast<size_t>(ends[i].Partners[k]);
            SCOPED_TRACE("ends " + std::to_string(i) + " and " + std::to_string(j));
            for (const gp_Pnt& p : Along(ends[i].Seams[k])) {
                EXPECT_LT(gp_Vec(ends[i].EndPoint, p).Dot(ends[i].Direction), section[i] + 1e-6);
                EXPECT_LT(gp_Vec(ends[j].EndPoint, p).Dot(ends[j].Direction), section[j] + 1e-6);
            }
        }
    }
}

// A two-end node builds the outward cylinders; a node without a positive size is refused.
TEST_F(JunctionStubsTest, OutwardCylindersAtTwoEndsAndRefusedSizes) {
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), kR, kR);
    const gp_Vec out = 40 * InPlane(4);  // 176 degrees from the first line's direction
    Line(Vec3f(0, 0, 0), Vec3f(out.X(), out.Y(), 0), kR, kR);
    PrepareNetwork();
    const int node = NodeWithEnds(2);
    ASSERT_GE(node, 0);
    const std::vector<JunctionEnd> ends = BuildJunctionEndStubs(builder, node);
    ASSERT_EQ(ends.size(), 2u);
    for (const JunctionEnd& end : ends) EXPECT_FALSE(end.Outward.IsNull());
    ChannelNodeTable[node].MaxSectionSize = 0.0;
    EXPECT_THROW(BuildJunctionEndStubs(builder, node), JunctionRefusal);
}

}  // namespace
}  // namespace geoweave_test
