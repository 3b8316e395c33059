// Trimming and joining the section edges of a pipe end on a circle of radius 5 about the z axis.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "gtest/gtest.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace {

constexpr double kRadius = 5.0;
constexpr double kTolerance = 0.01;

gp_Pnt OnCircle(double degrees, double z = 0.0) {
    const double a = degrees * M_PI / 180.0;
    return gp_Pnt(kRadius * std::cos(a), kRadius * std::sin(a), z);
}

// The end's circle: 7,200 samples from angle 0 counter-clockwise, the tree over them, and the
// axis sample below sample 0 (axis +z).
struct EndCircle {
    CArray<gp_Pnt> samples;
    CArray<gp_Pnt> axis;
    ANNKdTree_Vexel_Base tree;
    EndCircle() {
        std::vector<Vec3f> points;
        for (int k = 0; k < 7200; ++k) {
            samples.Add(OnCircle(k * 0.05));
            points.emplace_back(samples[k].X(), samples[k].Y(), samples[k].Z());
        }
        tree.CreateANNKdTree(points, 1);
        axis.Add(gp_Pnt(kRadius, 0.0, -1.0));
    }
};

// An arc of the circle at height z from `from` to `to` degrees (through the middle angle).
TopoDS_Edge Arc(double from, double to, double z = 0.0) {
    return BRepBuilderAPI_MakeEdge(
               GC_MakeArcOfCircle(OnCircle(from, z), OnCircle((from + to) / 2, z), OnCircle(to, z))
                   .Value())
        .Edge();
}

// A curve on the pipe wall from `from` to `to` degrees rising linearly from z0 to z1.
TopoDS_Edge Ramp(double from, double to, double z0, double z1) {
    TColgp_Array1OfPnt points(1, 21);
    for (int i = 0; i <= 20; ++i)
        points.SetValue(i + 1, OnCircle(from + (to - from) * i / 20, z0 + (z1 - z0) * i / 20));
    return BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(points, 3, 8).Curve()).Edge();
}

gp_Pnt Middle(const TopoDS_Shape& edge) {
    const BRepAdaptor_Curve c(TopoDS::Edge(edge));
    return c.Value((c.FirstParameter() + c.LastParameter()) / 2);
}

std::vector<TopoDS_Shape> Edges(const TopoDS_Shape& s) {
    std::vector<TopoDS_Shape> out;
    for (TopExp_Explorer e(s, TopAbs_EDGE); e.More(); e.Next()) out.push_back(e.Current());
    return out;
}

// True when `arc` runs between samples a and b and passes through sample m.
void ExpectArc(const TopoDS_Shape& arc, const EndCircle& c, int a, int m, int b) {
    const BRepAdaptor_Curve curve(TopoDS::Edge(arc));
    const gp_Pnt p = curve.Value(curve.FirstParameter()), q = curve.Value(curve.LastParameter());
    EXPECT_NEAR(p.Distance(c.samples[a]), 0.0, 1e-6);
    EXPECT_NEAR(q.Distance(c.samples[b]), 0.0, 1e-6);
    double nearest = 1e9;
    for (int i = 0; i <= 200; ++i)
        nearest =
            std::min(nearest, curve
                                  .Value(curve.FirstParameter() +
                                         i * (curve.LastParameter() - curve.FirstParameter()) / 200)
                                  .Distance(c.samples[m]));
    EXPECT_LT(nearest, 0.1);
}

TEST(TrimAndJoinSectionEdges, CrossingGroupsSplitHiddenPiecesDroppedOpeningClosed) {
    EndCircle c;
    // A on the circle (group 0) from 0 to 160 degrees; B (group 1) rises across it at 140.
    CArray<TopoDS_Edge> edges;
    edges.Add(Arc(0.0, 160.0));
    edges.Add(Ramp(100.0, 180.0, -0.4, 0.4));
    CArray<int> groups;
    groups.Add(0);
    groups.Add(1);
    bool arcAdded = false;
    PipeMeshBuilder builder;
    const TopoDS_Compound result =
        builder.TrimAndJoinSectionEdges(edges, groups, c.tree, c.samples, c.axis, kTolerance,
                                        arcAdded, gp::Origin(), kRadius, gp_Vec(0, 0, 1));
    // A splits at 140 into two pieces, B too; seen along the axis each A piece lies over a B
    // piece and is the nearer to the circle, so both A pieces go.
    const std::vector<TopoDS_Shape> kept = Edges(result);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(arcAdded);
    EXPECT_LT(Middle(kept[0]).Z(), -0.05);  // B from 100 to 140
    EXPECT_GT(Middle(kept[1]).Z(), 0.05);   // B from 140 to 180
    // B covers 100..180 degrees (samples 2000..3600); the arc runs the other way round,
    // through 320 degrees (sample 6400).
    ExpectArc(kept[2], c, 2000, 6400, 3600);
}

TEST(TrimAndJoinSectionEdges, OpeningsAndRefusals) {
    EndCircle c;
    PipeMeshBuilder builder;
    CArray<int> group0;
    group0.Add(0);
    struct Case {
        const char* name;
        TopoDS_Edge edge;
        int kept;  // pieces kept before the arc
        int a, m, b;
    };
    const Case cases[] = {
        // A covered stretch across sample 0: the arc closes 30..330 degrees through 180.
        {"wrap at sample 0", Arc(330.0, 390.0), 1, 600, 3600, 6600},
        // A piece not longer than the tolerance is dropped: nothing covered.
        {"nothing covered", Arc(10.0, 10.05), 0, 7199, 3599, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CArray<TopoDS_Edge> edges;
        edges.Add(k.edge);
        bool arcAdded = false;
        const std::vector<TopoDS_Shape> kept = Edges(
            builder.TrimAndJoinSectionEdges(edges, group0, c.tree, c.samples, c.axis, kTolerance,
                                            arcAdded, gp::Origin(), kRadius, gp_Vec(0, 0, 1)));
        ASSERT_EQ(static_cast<int>(kept.size()), k.kept + 1);
        EXPECT_TRUE(arcAdded);
        ExpectArc(kept.back(), c, k.a, k.m, k.b);
    }

    // A whole circle covered by two half arcs: no arc, the flag untouched.
    CArray<TopoDS_Edge> halves;
    halves.Add(Arc(0.0, 180.0));
    halves.Add(Arc(180.0, 360.0));
    CArray<int> same;
    same.Add(0);
    same.Add(0);
    bool arcAdded = false;
    EXPECT_EQ(
        Edges(builder.TrimAndJoinSectionEdges(halves, same, c.tree, c.samples, c.axis, kTolerance,
                                              arcAdded, gp::Origin(), kRadius, gp_Vec(0, 0, 1)))
            .size(),
        2u);
    EXPECT_FALSE(arcAdded);

    // No edge, fewer groups than edges, too few samples: a null shape, nothing touched.
    CArray<TopoDS_Edge> none;
    CArray<gp_Pnt> fewSamples;
    fewSamples.Add(c.samples[0]);
    EXPECT_TRUE(builder
                    .TrimAndJoinSectionEdges(none, group0, c.tree, c.samples, c.axis, kTolerance,
                                             arcAdded, gp::Origin(), kRadius, gp_Vec(0, 0, 1))
                    .IsNull());
    EXPECT_TRUE(builder
                    .TrimAndJoinSectionEdges(halves, group0, c.tree, c.samples, c.axis, kTolerance,
                                             arcAdded, gp::Origin(), kRadius, gp_Vec(0, 0, 1))
                    .IsNull());
    std::vector<std::vector<TopoDS_Edge>> grouped(1, std::vector<TopoDS_Edge>(1, halves[0]));
    EXPECT_TRUE(builder
                    .TrimAndJoinSectionEdgesByGroup(halves, same, c.tree, fewSamples, c.axis,
                                                    kTolerance, arcAdded, gp::Origin(), kRadius,
                                                    gp_Vec(0, 0, 1), grouped, 2)
                    .IsNull());
    EXPECT_FALSE(arcAdded);
    EXPECT_EQ(grouped.size(), 1u);
}

TEST(TrimAndJoinSectionEdgesByGroup, PiecesByGroupAndArcSnappedToPieceEnds) {
    EndCircle c;
    PipeMeshBuilder builder;
    CArray<TopoDS_Edge> edges;
    edges.Add(Arc(10.0, 100.0));   // group 0
    edges.Add(Arc(120.0, 200.0));  // group 1
    CArray<int> groups;
    groups.Add(0);
    groups.Add(1);
    bool arcAdded = false;
    std::vector<std::vector<TopoDS_Edge>> grouped;
    const std::vector<TopoDS_Shape> kept = Edges(builder.TrimAndJoinSectionEdgesByGroup(
        edges, groups, c.tree, c.samples, c.axis, kTolerance, arcAdded, gp::Origin(), kRadius,
        gp_Vec(0, 0, 1), grouped, 2));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(arcAdded);
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_EQ(grouped[0].size(), 1u);
    EXPECT_EQ(grouped[1].size(), 1u);
    ASSERT_EQ(grouped[2].size(), 1u);  // the arc, in the group after the ends
    // Borders at 10 and 200 degrees: the arc starts and ends exactly on the piece ends.
    const BRepAdaptor_Curve arc(grouped[2][0]);
    EXPECT_LT(arc.Value(arc.FirstParameter()).Distance(OnCircle(10.0)), 1e-9);
    EXPECT_LT(arc.Value(arc.LastParameter()).Distance(OnCircle(200.0)), 1e-9);

    // No piece left (the only one too short for the grouped rule is 0.01 tolerance here):
    // the arc runs through the samples, as in the first variant.
    CArray<TopoDS_Edge> tiny;
    tiny.Add(Arc(10.0, 10.0001));
    arcAdded = false;
    const std::vector<TopoDS_Shape> alone = Edges(builder.TrimAndJoinSectionEdgesByGroup(
        tiny, groups, c.tree, c.samples, c.axis, kTolerance, arcAdded, gp::Origin(), kRadius,
        gp_Vec(0, 0, 1), grouped, 2));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(arcAdded);
    ExpectArc(alone[0], c, 7199, 3599, 0);
}

}  // namespace
