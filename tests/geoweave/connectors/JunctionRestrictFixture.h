// A Y node for the junction restrict-point tests: three straight lines of radius r (5 unless a test says) leaving the
// origin 120 degrees apart in the z = 0 plane (the third one drawn towards the origin), meshed
// network state as the runner request leaves it, and the section lines where the pipes'
// cylinders meet: between each pair of ends the half ellipse in their bisecting plane from
// (0, 0, -r) to (0, 0, r). No closing arcs.
#pragma once

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Shape.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>
#include <vector>

#include "../channelmesh/ChannelSolidFixture.h"
#include "connectors/internal/JunctionRestrictPoints.h"

namespace geoweave_test {

using SectionGroups = std::vector<std::vector<std::vector<TopoDS_Shape>>>;

class JunctionRestrictTest : public ChannelSolidTest {
protected:
    static constexpr double kRadius = 5.0;

    /// Direction of end `k` of the node (into its line), by the line it belongs to.
    static gp_Vec DirectionOfLine(int line) {
        const double a = line * 120.0 * M_PI / 180.0;
        return gp_Vec(std::cos(a), std::sin(a), 0.0);
    }
    /// The Y network of lines of `size` (line 2's `thirdRadius` when positive; the node keeps
    /// the largest).
    void BuildY(double size = kRadius, double thirdRadius = 0.0) {
        radius = size;
        if (thirdRadius <= 0.0) thirdRadius = size;
        for (int line = 0; line < 3; ++line) {
            const gp_Vec d = DirectionOfLine(line) * 40.0;
            const Vec3f far(d.X(), d.Y(), d.Z());
            const double r = line == 2 ? thirdRadius : size;
            if (line == 2)
                Line(far, Vec3f(0, 0, 0), r, r);
            else
                Line(Vec3f(0, 0, 0), far, r, r);
        }
        PrepareNetwork();
        node = -1;
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].JoinedEnds.size() == 3) node = n;
        ASSERT_GE(node, 0);
        ASSERT_NEAR(ChannelNodeTable[node].MaxSectionSize, std::max(size, thirdRadius), 1e-12);
        ends = ChannelNodeTable[node].JoinedEnds;
        groups = SectionGroupsOfY();
    }
    /// The half ellipse where the cylinders of ends a and b (node order) meet.
    TopoDS_Shape SectionLine(int a, int b) const {
        const gp_Vec da = DirectionOfLine(ends[a] / 2), db = DirectionOfLine(ends[b] / 2);
        const gp_Vec u = (da + db).Normalized();
        const double c = u.Dot(da);
        const gp_Ax2 frame(gp::Origin(), gp_Dir(u.Crossed(gp_Vec(0, 0, 1))), gp_Dir(u));
        const gp_Elips ellipse(frame, radius / std::sqrt(1.0 - c * c), radius);
        return BRepBuilderAPI_MakeEdge(ellipse, -M_PI / 2, M_PI / 2).Edge();
    }
    /// Per end, one group per end (the shared section line, none with itself) and an empty
    /// arc group.
    SectionGroups SectionGroupsOfY() const {
        SectionGroups g(3, std::vector<std::vector<TopoDS_Shape>>(4));
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const TopoDS_Shape line = SectionLine(a, b);
                g[a][b].push_back(line);
                g[b][a].push_back(line);
            }
        return g;
    }
    /// All section lines of end `e`, group after group.
    std::vector<TopoDS_Shape> FlatLines(int e) const {
        std::vector<TopoDS_Shape> flat;
        for (const auto& group : groups[e]) flat.insert(flat.end(), group.begin(), group.end());
        return flat;
    }
    /// Distance from `p` to the nearest of `shapes`.
    static double DistanceTo(const std::vector<TopoDS_Shape>& shapes, const gp_Pnt& p) {
        double best = 1e300;
        for (const TopoDS_Shape& s : shapes) {
            BRepExtrema_DistShapeShape d(s, BRepBuilderAPI_MakeVertex(p).Vertex());
            if (d.IsDone()) best = std::min(best, d.Value());
        }
        return best;
    }
    std::vector<TopoDS_Shape> AllLines() const {
        std::vector<TopoDS_Shape> all;
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) all.insert(all.end(), groups[a][b].begin(), groups[a][b].end());
        return all;
    }

    double radius = kRadius;
    int node = -1;
    std::vector<int> ends;
    SectionGroups groups;
    double tolerance = 1e-4;
};

}  // namespace geoweave_test
