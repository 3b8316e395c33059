// The section of a shape by the sector planes of a mirrored line end: where the two strips cut
// the node's sphere, how far along the axis they reach, and the refusals.
#include <BRepAdaptor_Curve.hxx>
#include <TopoDS.hxx>
#include <cmath>

#include "MirrorEndFixture.h"

namespace geoweave_test {
namespace {

class SectorPlanesTest : public MirrorEndTest {
protected:
    TopoDS_Shape Cut(const gp_Vec& d, const TopoDS_Shape& shape) {
        const double direction[3] = {d.X(), d.Y(), d.Z()};
        return builder.SectionShapeBySectorPlanes(node, slot, direction, shape);
    }
};

// True when `p` lies on the half-plane from the node spanned by the axis `d` and `towards`.
bool OnStrip(const gp_Pnt& p, const gp_Vec& d, const gp_Vec& towards) {
    const gp_Vec v(p.XYZ());
    const gp_Vec normal = d.Crossed(towards).Normalized();
    return std::abs(v.Dot(normal)) < 1e-3 && v.Dot(towards) > -1e-3;
}

// Each strip cuts the sphere along a half great circle, from pole to pole of the axis, as far
// as it reaches along the axis: 2A |d| either side of the node.
TEST_F(SectorPlanesTest, StripsCutTheSphereAlongTheirHalfPlanes) {
    const double pi = M_PI, r = kRadius;
    const struct {
        const char* name;
        std::vector<double> angles;
        double axisLength;
        double length;  // of the whole section
    } cases[] = {
        {"two strips", {0, 90}, 1.0, 2 * pi * r},
        {"strips of a third turn", {0, 60, 120}, 1.0, 2 * pi * r},
        {"one angle: F = G, one strip", {45}, 1.0, pi * r},
        // The strips reach to |x| = 5: a third of each half circle.
        {"short axis", {0, 90}, 0.25, 2 * pi * r / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        BuildNode(c.angles);
        const std::vector<gp_Pnt> points = SectionPoints();
        const gp_Vec first(points.front().XYZ()), last(points.back().XYZ());
        const gp_Vec d(c.axisLength, 0, 0);
        const TopoDS_Shape section = Cut(d, Sphere());
        ASSERT_FALSE(section.IsNull());
        EXPECT_NEAR(Length(section), c.length, 0.01 * c.length);
        for (TopExp_Explorer e(section, TopAbs_EDGE); e.More(); e.Next()) {
            const BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
            for (int k = 0; k <= 8; ++k) {
                const gp_Pnt p =
                    curve.Value(curve.FirstParameter() +
                                k * (curve.LastParameter() - curve.FirstParameter()) / 8);
                EXPECT_NEAR(p.Distance(gp::Origin()), r, 1e-3);
                EXPECT_LE(std::abs(p.X()), 2 * r * c.axisLength + 1e-3);
                EXPECT_TRUE(OnStrip(p, d, first) || OnStrip(p, d, last))
                    << p.X() << " " << p.Y() << " " << p.Z();
            }
        }
        EXPECT_EQ(LogLines("Sector planes"), 0);
    }
}

// A shape the strips do not reach still has a section: done, without an edge.
TEST_F(SectorPlanesTest, SectionWithoutEdgesIsStillAnAnswer) {
    BuildNode({0, 90});
    const TopoDS_Shape section = Cut(gp_Vec(1, 0, 0), Sphere(gp_Pnt(0, 0, 500)));
    ASSERT_FALSE(section.IsNull());
    EXPECT_EQ(CountOf(section, TopAbs_EDGE), 0);
    EXPECT_EQ(LogLines("Sector planes"), 0);
}

// What cannot be cut gives the null shape and one log line, never an exception.
TEST_F(SectorPlanesTest, RefusalsGiveTheNullShapeAndALogLine) {
    const struct {
        const char* name;
        std::vector<double> angles;
        int nodeShift, slot;  // slot -1: the line's own
        gp_Vec d;
    } cases[] = {
        {"no mirror angles", {}, 0, -1, gp_Vec(1, 0, 0)},
        {"zero axis: the strips do not loft", {0, 90}, 0, -1, gp_Vec(0, 0, 0)},
        {"node outside the table", {0, 90}, 1000, -1, gp_Vec(1, 0, 0)},
        {"end slot outside the node", {0, 90}, 0, 2, gp_Vec(1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        BuildNode(c.angles);
        const int realNode = node, realSlot = slot;
        node += c.nodeShift;
        if (c.slot >= 0) slot = c.slot;
        TopoDS_Shape section;
        EXPECT_NO_THROW(section = Cut(c.d, Sphere()));
        EXPECT_TRUE(section.IsNull());
        EXPECT_EQ(LogLines("Sector planes of node"), 1);
        node = realNode;
        slot = realSlot;
    }
}

}  // namespace
}  // namespace geoweave_test
