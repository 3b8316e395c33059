// Welding the seam chains of a junction and refitting their pieces.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <TopoDS_Edge.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "ConnectorShapeFixtures.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "gtest/gtest.h"

namespace {

using connector_fixtures::Compound;
using Chains = std::vector<PipeMeshBuilder::RefittedSeamChain>;

constexpr double kR = 10.0;       // the node's end size A
constexpr double kT = kR / 50.0;  // its welding tolerance

TopoDS_Edge Segment(const gp_Pnt& a, const gp_Pnt& b) {
    return BRepBuilderAPI_MakeEdge(a, b).Edge();
}

// The arc of the circle of radius kR about the origin in the xy plane from 0 to `degrees`.
TopoDS_Edge Arc(double degrees) {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), kR);
    return BRepBuilderAPI_MakeEdge(
               GC_MakeArcOfCircle(circle, 0.0, degrees * M_PI / 180.0, Standard_True).Value())
        .Edge();
}

gp_Pnt Start(const TopoDS_Edge& e) {
    double f = 0.0, l = 0.0;
    return BRep_Tool::Curve(e, f, l)->Value(f);
}

gp_Pnt End(const TopoDS_Edge& e) {
    double f = 0.0, l = 0.0;
    return BRep_Tool::Curve(e, f, l)->Value(l);
}

Chains WeldAndRefit(const std::vector<TopoDS_Shape>& chains) {
    Chains refitted;
    EXPECT_TRUE(PipeMeshBuilder::WeldAndRefitSeamChains(chains, kT, refitted));
    EXPECT_EQ(refitted.size(), chains.size());
    return refitted;
}

TEST(WeldAndRefitSeamChains, EndsWithinTheToleranceShareTheFirstOnesPoint) {
    // Piece 0 of chain 0 and piece 1 of chain 1 meet at `kind` ends `gap` apart, across y.
    struct Case {
        const char* name;
        bool startOfFirst, startOfSecond;  // which end of each piece lies at the meeting
        double gap;
    };
    const Case cases[] = {
        {"end to start, 0.9 t", false, true, 0.9 * kT},
        {"end to start, 1.1 t", false, true, 1.1 * kT},
        {"start to start, 0.9 t", true, true, 0.9 * kT},
        {"start to start, 1.1 t", true, true, 1.1 * kT},
        {"end to end, 0.9 t", false, false, 0.9 * kT},
        {"end to end, 1.1 t", false, false, 1.1 * kT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gp_Pnt meet0(5, 0, 0), meet1(5, c.gap, 0);
        const gp_Pnt far0(0, 0, 0), far1(5, 5, 3);
        const TopoDS_Edge e0 = c.startOfFirst ? Segment(meet0, far0) : Segment(far0, meet0);
        const TopoDS_Edge e1 = c.startOfSecond ? Segment(meet1, far1) : Segment(far1, meet1);
        const Chains out = WeldAndRefit({Compound({e0}), Compound({e1})});
        ASSERT_EQ(out[0].Edges.size(), 1u);
        ASSERT_EQ(out[1].Edges.size(), 1u);
        const gp_Pnt p0 = c.startOfFirst ? Start(out[0].Edges[0]) : End(out[0].Edges[0]);
        const gp_Pnt p1 = c.startOfSecond ? Start(out[1].Edges[0]) : End(out[1].Edges[0]);
        if (c.gap <= kT) {
            EXPECT_EQ(p0.Distance(p1), 0.0);
            // A start is the representative before any end; of two like ends, the first.
            const gp_Pnt expected = (!c.startOfFirst && c.startOfSecond) ? meet1 : meet0;
            EXPECT_LT(p0.Distance(expected), 1e-12);
        } else {
            EXPECT_NEAR(p0.Distance(meet0), 0.0, 1e-12);
            EXPECT_NEAR(p1.Distance(meet1), 0.0, 1e-12);
        }
        // The far ends stay where they were.
        EXPECT_LT((c.startOfFirst ? End(out[0].Edges[0]) : Start(out[0].Edges[0])).Distance(far0),
                  1e-12);
    }
}

TEST(WeldAndRefitSeamChains, PieceShorterThanTheToleranceKeepsBothEnds) {
    // A piece of half the tolerance, and a piece of another chain starting between its ends.
    const TopoDS_Edge tiny = Segment(gp_Pnt(0, 0, 0), gp_Pnt(0.5 * kT, 0, 0));
    const TopoDS_Edge next = Segment(gp_Pnt(0.25 * kT, 0.01, 0), gp_Pnt(0, 4, 0));
    const Chains out = WeldAndRefit({Compound({tiny}), Compound({next})});
    ASSERT_EQ(out[0].Edges.size(), 1u);
    EXPECT_LT(Start(out[0].Edges[0]).Distance(gp_Pnt(0, 0, 0)), 1e-12);
    EXPECT_LT(End(out[0].Edges[0]).Distance(gp_Pnt(0.5 * kT, 0, 0)), 1e-12);
    EXPECT_EQ(Start(out[1].Edges[0]).Distance(gp_Pnt(0, 0, 0)), 0.0);
}

TEST(WeldAndRefitSeamChains, LongPiecesAreSplitAtTheirMiddle) {
    struct Case {
        const char* name;
        std::vector<TopoDS_Shape> pieces;
        size_t edges;
        bool lastSplit;
    };
    const Case cases[] = {
        {"three-quarter arc", {Arc(270)}, 2, true},
        {"quarter arc", {Arc(90)}, 1, false},
        // pi/2 times the chord is 3.1415926 * R, a little less than the half circle's length.
        {"half circle", {Arc(180)}, 2, true},
        {"straight seam", {Segment(gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0))}, 1, false},
        // Only the chain's last piece sets the flag.
        {"split arc then a seam",
         {Arc(270), Segment(gp_Pnt(0, -kR, 0), gp_Pnt(0, -2 * kR, 0))},
         3,
         false},
        {"a seam then a split arc",
         {Segment(gp_Pnt(2 * kR, 0, 0), gp_Pnt(kR, 0, 0)), Arc(270)},
         3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chains out = WeldAndRefit({Compound(c.pieces)});
        ASSERT_EQ(out[0].Edges.size(), c.edges);
        EXPECT_EQ(out[0].LastSplit, c.lastSplit);
    }
    // The halves of the three-quarter arc meet exactly at its middle parameter's point and
    // follow the circle.
    const Chains out = WeldAndRefit({Compound({Arc(270)})});
    const double m = 135.0 * M_PI / 180.0;
    const gp_Pnt middle(kR * std::cos(m), kR * std::sin(m), 0);
    EXPECT_EQ(End(out[0].Edges[0]).Distance(Start(out[0].Edges[1])), 0.0);
    EXPECT_LT(End(out[0].Edges[0]).Distance(middle), 1e-9);
    for (const TopoDS_Edge& e : out[0].Edges) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(e, f, l);
        EXPECT_TRUE(curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve)));
        for (int j = 0; j <= 20; ++j)
            EXPECT_NEAR(curve->Value(f + j * (l - f) / 20).Distance(gp_Pnt(0, 0, 0)), kR, 0.01);
    }
}

TEST(WeldAndRefitSeamChains, EmptyChainsGiveEmptyEntries) {
    const Chains out =
        WeldAndRefit({TopoDS_Shape(), Compound({}), Compound({Arc(90), Arc(45).Reversed()})});
    EXPECT_TRUE(out[0].Edges.empty());
    EXPECT_TRUE(out[1].Edges.empty());
    EXPECT_EQ(out[2].Edges.size(), 2u);
}

TEST(WeldAndRefitSeamChains, DegeneratePieceFailsWithTheChainsUntouched) {
    HostViewScope host;
    // An edge of zero length: nothing to sample and nothing to fit.
    TopoDS_Edge degenerate;
    BRep_Builder b;
    b.MakeEdge(degenerate, new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 1e-7);
    b.Range(degenerate, 1.0, 1.0);
    Chains refitted(1);
    refitted[0].LastSplit = true;
    EXPECT_FALSE(PipeMeshBuilder::WeldAndRefitSeamChains(
        {Compound({Arc(90)}), Compound({degenerate})}, kT, refitted));
    ASSERT_EQ(refitted.size(), 1u);
    EXPECT_TRUE(refitted[0].LastSplit);
    int logged = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        if (m.text.ToUtf8().find("cannot be refitted") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1);
}

}  // namespace
