// The shortest chain of edges between two points, on small sets of straight edges.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Line.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <cfloat>
#include <cmath>
#include <vector>

#include "facade/internal/OCCGeometry.h"

namespace {

constexpr double kTolerance = 1.0;  // nodes coincide within 0.05

// A set of candidate edges with their validity and curve ends, as the bridge step passes them.
struct EdgeSet {
    CArray<TopoDS_Edge> edges;
    CArray<uint8_t> valid;
    CArray<gp_Pnt> ends;

    // A straight edge from a to b (its curve runs from a to b); returns its index.
    int Add(gp_Pnt a, gp_Pnt b, bool ok = true) {
        ends.Add(a);
        ends.Add(b);
        valid.Add(ok ? 1 : 0);
        return edges.Add(BRepBuilderAPI_MakeEdge(a, b).Edge());
    }
    TopoDS_Wire Chain(gp_Pnt from, gp_Pnt to) {
        return COCCGeometry().BuildShortestEdgePathWire(from, to, edges, valid, ends, kTolerance);
    }
};

int EdgeCount(const TopoDS_Shape& wire) {
    int n = 0;
    for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) ++n;
    return n;
}

// The wire builder may put copies of the edges in the wire: the chain is told by its length.
double WireLength(const TopoDS_Shape& wire) {
    GProp_GProps props;
    BRepGProp::LinearProperties(wire, props);
    return props.Mass();
}

TEST(ShortestEdgePath, OneEdgeGivesAOneEdgeWire) {
    EdgeSet set;
    set.Add(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    const TopoDS_Wire wire = set.Chain(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    ASSERT_FALSE(wire.IsNull());
    EXPECT_EQ(EdgeCount(wire), 1);
}

TEST(ShortestEdgePath, TheShorterOfTwoRoutesIsChosenAsOneConnectedWire) {
    // From (0,0,0) to (20,0,0): straight through (10,0,0), or round through (10,30,0).
    EdgeSet set;
    set.Add(gp_Pnt(0, 0, 0), gp_Pnt(10, 30, 0));
    set.Add(gp_Pnt(10, 30, 0), gp_Pnt(20, 0, 0));
    set.Add(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    set.Add(gp_Pnt(20, 0, 0), gp_Pnt(10, 0, 0));  // curve backwards
    const TopoDS_Wire wire = set.Chain(gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0));
    ASSERT_FALSE(wire.IsNull());
    EXPECT_EQ(EdgeCount(wire), 2);
    EXPECT_NEAR(WireLength(wire), 20.0, 1e-9);
}

TEST(ShortestEdgePath, InvalidEdgesAreNeverUsedAndMissingEndsGiveANullWire) {
    const gp_Pnt a(0, 0, 0), b(10, 0, 0), c(20, 0, 0);
    {
        SCOPED_TRACE("the only link is invalid");
        EdgeSet set;
        set.Add(a, b);
        set.Add(b, c, false);
        EXPECT_TRUE(set.Chain(a, c).IsNull());
    }
    {
        SCOPED_TRACE("the shorter route has an invalid edge");
        EdgeSet set;
        set.Add(a, b);
        set.Add(b, c, false);
        set.Add(b, gp_Pnt(15, 10, 0));
        set.Add(gp_Pnt(15, 10, 0), c);
        const TopoDS_Wire wire = set.Chain(a, c);
        ASSERT_FALSE(wire.IsNull());
        EXPECT_EQ(EdgeCount(wire), 3);
        EXPECT_NEAR(WireLength(wire), 10.0 + 2.0 * std::hypot(5.0, 10.0), 1e-9);
    }
    {
        SCOPED_TRACE("the end lies on no edge");
        EdgeSet set;
        set.Add(a, b);
        EXPECT_TRUE(set.Chain(a, gp_Pnt(10, 5, 0)).IsNull());
    }
    {
        SCOPED_TRACE("the start lies on no edge");
        EdgeSet set;
        set.Add(a, b);
        EXPECT_TRUE(set.Chain(gp_Pnt(-5, 0, 0), b).IsNull());
    }
}

TEST(ShortestEdgePath, EndsWithinATwentiethOfTheToleranceAreOneNode) {
    // Two edges whose inner ends are `gap` apart along y; the wire builder joins ends within
    // its own precision only, so the chain is checked through a third edge that needs it.
    const struct {
        double gap;
        bool joined;
    } cases[] = {{0.04 * kTolerance, true}, {0.06 * kTolerance, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        EdgeSet set;
        set.Add(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
        set.Add(gp_Pnt(10, c.gap, 0), gp_Pnt(20, c.gap, 0));
        COCCGeometry occ;
        // The search alone: reaching the far end's node proves the ends were joined.
        CArray<double> lengths;
        lengths.Add(10.0);
        lengths.Add(10.0);
        CArray<double> distance;
        CArray<CArray<int>> path;
        distance.SetSize(4);
        path.SetSize(4);
        for (double& d : distance) d = DBL_MAX;
        distance[1] = 10.0;
        path[1].Add(0);
        occ.PropagateEdgePathLengths(set.ends[1], 1, lengths, set.ends, kTolerance, distance, path);
        EXPECT_EQ(distance[3] == 20.0, c.joined);
        EXPECT_EQ(path[3].GetSize() == 2, c.joined);
    }
}

TEST(ShortestEdgePath, CollinearEdgesInMixedDirectionsMakeOneWire) {
    EdgeSet set;
    set.Add(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    set.Add(gp_Pnt(20, 0, 0), gp_Pnt(10, 0, 0));
    set.Add(gp_Pnt(20, 0, 0), gp_Pnt(30, 0, 0));
    const TopoDS_Wire wire = set.Chain(gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0));
    ASSERT_FALSE(wire.IsNull());
    EXPECT_EQ(EdgeCount(wire), 3);
}

// An edge of `length` (zero unless given) at `p`: a line's curve over the range [0, length],
// both ends on one vertex.
TopoDS_Edge ZeroLengthEdge(const gp_Pnt& p, double length = 0.0) {
    BRep_Builder builder;
    TopoDS_Edge edge;
    builder.MakeEdge(edge, new Geom_Line(p, gp_Dir(1, 0, 0)), 1e-7);
    builder.Range(edge, 0.0, length);
    TopoDS_Vertex v;
    builder.MakeVertex(v, p, 1e-7);
    builder.Add(edge, v.Oriented(TopAbs_FORWARD));
    builder.Add(edge, v.Oriented(TopAbs_REVERSED));
    return edge;
}

TEST(ShortestEdgePath, DegenerateInputGivesANullWireWithoutHangOrException) {
    const gp_Pnt a(0, 0, 0), b(10, 0, 0);
    {
        SCOPED_TRACE("zero-length edges at the start take no part");
        // The real link comes first: a zero-length edge met later would otherwise lead into it
        // on an equal distance.
        EdgeSet set;
        set.Add(a, b);
        EdgeSet zeroOnly;
        for (EdgeSet* s : {&set, &zeroOnly})
            for (int k = 0; k < 3; ++k) {
                s->edges.Add(ZeroLengthEdge(a));
                s->ends.Add(a), s->ends.Add(a), s->valid.Add(1);
            }
        EXPECT_TRUE(zeroOnly.Chain(a, b).IsNull());
        const TopoDS_Wire wire = set.Chain(a, b);
        ASSERT_FALSE(wire.IsNull());
        EXPECT_EQ(EdgeCount(wire), 1);
    }
    {
        SCOPED_TRACE("edges no longer than the node distance at the end take no part");
        // Listed first and so short that adding them leaves a distance as it was: usable,
        // they would lead the path round through themselves.
        for (const double length : {1e-16, 0.01, 0.05}) {
            SCOPED_TRACE(length);
            EdgeSet set;
            for (int k = 0; k < 2; ++k) {
                set.edges.Add(ZeroLengthEdge(b, length));
                set.ends.Add(b), set.ends.Add(b), set.valid.Add(1);
            }
            set.Add(a, b);
            const TopoDS_Wire wire = set.Chain(a, b);
            ASSERT_FALSE(wire.IsNull());
            EXPECT_EQ(EdgeCount(wire), 1);
            EXPECT_NEAR(WireLength(wire), 10.0, 1e-9);
        }
    }
    {
        SCOPED_TRACE("a chain whose edges do not join into one wire");
        // The graph joins the ends within 0.05, the wire builder does not.
        EdgeSet set;
        set.Add(a, b);
        set.Add(gp_Pnt(10, 0.04, 0), gp_Pnt(20, 0, 0));
        TopoDS_Wire wire;
        EXPECT_NO_THROW(wire = set.Chain(a, gp_Pnt(20, 0, 0)));
        EXPECT_TRUE(wire.IsNull());
    }
}

}  // namespace
