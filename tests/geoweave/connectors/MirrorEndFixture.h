// The fixture of the mirrored-end shape tests: a two-end node at the origin where a line along
// +x ends and a line along +y starts, both of section radius kRadius, with start references set;
// the sphere of the node; and what the checks read off a result shape.
#pragma once

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <string>
#include <vector>

#include "JunctionFixture.h"

namespace geoweave_test {

class MirrorEndTest : public JunctionConnectorTest {
protected:
    static constexpr double kRadius = 10.0;

    /// The node and its lines; `angles` become the mirror angles of the line along +x (line 0,
    /// which ends at the node).
    void BuildNode(const std::vector<double>& angles) {
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), kRadius, kRadius);
        Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), kRadius, kRadius);
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        builder.PropagateSectionStartVertex(true, 2);
        builder.PropagateSectionStartVertex(false, 2);
        node = WorkingVolumeLineTable[0].EndNodeIndex[1];
        const std::vector<int>& ends = ChannelNodeTable[node].JoinedEnds;
        ASSERT_EQ(ends.size(), 2u);
        ASSERT_NEAR(ChannelNodeTable[node].MaxSectionSize, kRadius, 1e-12);
        slot = static_cast<int>(std::find(ends.begin(), ends.end(), 1) - ends.begin());
        WorkingVolumeLineTable[0].SectionPointAngles = angles;
        host.view.Clear();
    }
    /// The section points of line 0's end at the node.
    static std::vector<gp_Pnt> SectionPoints() {
        int end = 1;
        std::vector<gp_Pnt> points;
        CalcLineEndSectionStartPoint(end, points);
        return points;
    }
    /// The node's sphere (radius kRadius about `centre`) as a solid.
    static TopoDS_Shape Sphere(const gp_Pnt& centre = gp::Origin()) {
        return BRepPrimAPI_MakeSphere(centre, kRadius).Shape();
    }
    static int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
        int n = 0;
        for (TopExp_Explorer e(shape, type); e.More(); e.Next()) ++n;
        return n;
    }
    static double Length(const TopoDS_Shape& shape) {
        GProp_GProps props;
        BRepGProp::LinearProperties(shape, props);
        return props.Mass();
    }
    static double Area(const TopoDS_Shape& shape) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(shape, props);
        return props.Mass();
    }
    /// The centre of the shape's bounding box, as the end-plane cut measures it.
    static gp_Pnt BoxCentre(const TopoDS_Shape& shape) {
        Bnd_Box box;
        BRepBndLib::Add(shape, box, Standard_True);
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
        box.Get(x0, y0, z0, x1, y1, z1);
        return gp_Pnt((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    }
    /// The host's log lines that begin with `prefix`.
    int LogLines(const std::string& prefix) const { return LogLinesStartingWith(host, prefix); }

    int node = -1;  ///< the node of the two lines
    int slot = -1;  ///< line 0's end in the node's joined ends
};

}  // namespace geoweave_test
