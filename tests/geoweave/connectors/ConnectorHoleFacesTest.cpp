// The hole face of a junction connector: the filler chosen by the open and doubled ends, the
// sewn result and the restrict points found on its rim.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <GeomConvert.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "facade/internal/VolumeLines.h"
#include "gtest/gtest.h"

namespace {

using Filler = PipeMeshBuilder::HoleFiller;
using Chain = std::vector<TopoDS_Shape>;

constexpr double kR = 10.0;  // the node's sphere about the origin
const double kTolerance = 1e-4;

double Area(const TopoDS_Shape& s) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(s, props);
    return props.Mass();
}

gp_Pnt OnSphere(double polar, double azimuth) {
    const double t = polar * M_PI / 180.0, p = azimuth * M_PI / 180.0;
    return gp_Pnt(kR * std::sin(t) * std::cos(p), kR * std::sin(t) * std::sin(p), kR * std::cos(t));
}

TopoDS_Edge ArcThrough(const gp_Pnt& a, const gp_Pnt& m, const gp_Pnt& b) {
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(a, m, b).Value()).Edge();
}

// The arc of the circle of latitude `polar` from azimuth a to b.
TopoDS_Edge LatitudeArc(double polar, double a, double b) {
    return ArcThrough(OnSphere(polar, a), OnSphere(polar, (a + b) / 2), OnSphere(polar, b));
}

// The great-circle arc between two points of the sphere as an edge over its whole B-spline
// (the constrained filling reads whole curves).
TopoDS_Edge GreatArc(const gp_Pnt& a, const gp_Pnt& b) {
    const gp_Vec m = (gp_Vec(a.XYZ()) + gp_Vec(b.XYZ())).Normalized() * kR;
    return BRepBuilderAPI_MakeEdge(
               GeomConvert::CurveToBSplineCurve(GC_MakeArcOfCircle(a, gp_Pnt(m.XYZ()), b).Value()))
        .Edge();
}

// Node 0 of the channel graph at the origin, of end size kR, for the split filling.
struct SphereNode {
    SphereNode() {
        ChannelNodeTable.RemoveAll();
        ChannelNode node;
        node.MaxSectionSize = kR;
        ChannelNodeTable.Add(node);
    }
    ~SphereNode() { ChannelNodeTable.RemoveAll(); }
    const int index = 0;
};

int Logged(const HostViewScope& host, const std::string& text) {
    int n = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        if (m.message != CRecordingView::kMessageBox &&
            m.text.ToUtf8().find(text) != std::string::npos)
            ++n;
    return n;
}

TEST(ChooseHoleFiller, ByOpenAndDoubledEnds) {
    const struct {
        int open, doubled;
        Filler filler;
    } cases[] = {
        {0, 0, Filler::None},
        {1, 0, Filler::None},
        {1, 1, Filler::None},
        {2, 0, Filler::RevolvedEdge},
        {2, 1, Filler::Split},
        {2, 2, Filler::RevolvedBend},
        {3, 0, Filler::ConstrainedFilling},
        {3, 1, Filler::Split},
        {3, 3, Filler::Split},
        {4, 0, Filler::Split},
        {5, 2, Filler::Split},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PipeMeshBuilder::ChooseHoleFiller(c.open, c.doubled), c.filler)
            << c.open << " open, " << c.doubled << " doubled";
}

TEST(BuildConnectorHoleFace, EachFillerOverItsRimWithTheRimPoints) {
    HostViewScope host;
    SphereNode node;
    PipeMeshBuilder builder;
    // Unit half circles: pair A in the xy plane, pair B turned a quarter about x; the
    // revolution of A onto B is a quarter of the unit sphere.
    const TopoDS_Edge a0 =
        ArcThrough(gp_Pnt(1, 0, 0), gp_Pnt(M_SQRT1_2, M_SQRT1_2, 0), gp_Pnt(0, 1, 0));
    const TopoDS_Edge a1 =
        ArcThrough(gp_Pnt(0, 1, 0), gp_Pnt(-M_SQRT1_2, M_SQRT1_2, 0), gp_Pnt(-1, 0, 0));
    const TopoDS_Edge b0 =
        ArcThrough(gp_Pnt(1, 0, 0), gp_Pnt(M_SQRT1_2, 0, M_SQRT1_2), gp_Pnt(0, 0, 1));
    const TopoDS_Edge b1 =
        ArcThrough(gp_Pnt(0, 0, 1), gp_Pnt(-M_SQRT1_2, 0, M_SQRT1_2), gp_Pnt(-1, 0, 0));
    const gp_Pnt x(kR, 0, 0), y(0, kR, 0), z(0, 0, kR);
    const TopoDS_Edge seam = BRepBuilderAPI_MakeEdge(gp_Pnt(20, 0, 0), gp_Pnt(30, 0, 0)).Edge();
    const double cap40 = 2 * M_PI * kR * kR * (1 - std::cos(40 * M_PI / 180.0));
    struct Case {
        const char* name;
        std::vector<Chain> chains;
        std::vector<bool> open, doubled;
        double area, areaTolerance;  // area < 0: only not null
        std::vector<gp_Pnt> points;
        int pointCount;
        std::vector<int> onRim;
    };
    const Case cases[] = {
        // Both ends doubled: each chain's last then second-to-last edge; a closed end is no rim.
        {"revolved bend",
         {{seam, a1, a0}, {seam}, {b1, b0}},
         {true, false, true},
         {true, false, true},
         M_PI,
         0.01,
         {gp_Pnt(-1, 0, 0), gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 1), gp_Pnt(25, 0, 0)},
         4,
         {0, 2}},
        // One edge each: only the last edges are the rim, not a1.
        {"revolved edge",
         {{a1, a0}, {b0}},
         {true, true},
         {false, false},
         -1.0,
         0.0,
         {gp_Pnt(-1, 0, 0), gp_Pnt(M_SQRT1_2, M_SQRT1_2, 0), gp_Pnt(0, 0, 1)},
         3,
         {1, 2}},
        // A point count beyond the list is clamped to it.
        {"constrained filling",
         {{GreatArc(x, y)}, {seam, GreatArc(y, z)}, {GreatArc(z, x)}},
         {true, true, true},
         {false, false, false},
         M_PI * kR * kR / 2,
         0.05 * M_PI * kR * kR / 2,
         {x, gp_Pnt(kR * M_SQRT1_2, kR * M_SQRT1_2, 0), gp_Pnt(1, 1, 1)},
         10,
         {0, 1}},
        // One doubled and one single end: three rim edges, split. The last point lies on the
        // rim but beyond the count.
        {"split",
         {{LatitudeArc(40, 120, 240), LatitudeArc(40, 0, 120)}, {LatitudeArc(40, 240, 360)}},
         {true, true},
         {true, false},
         cap40,
         0.01 * cap40,
         {OnSphere(40, 60), OnSphere(20, 0), OnSphere(40, 300), OnSphere(40, 180)},
         3,
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.view.Clear();
        std::vector<int> rimPoints{99};
        const TopoDS_Shape hole =
            builder.BuildConnectorHoleFace(&node.index, c.points, c.pointCount, c.open, c.doubled,
                                           c.chains, rimPoints, &kTolerance);
        ASSERT_FALSE(hole.IsNull());
        if (c.area >= 0.0) {
            EXPECT_NEAR(Area(hole), c.area, c.areaTolerance);
        }
        EXPECT_GT(Area(hole), 0.0);
        EXPECT_EQ(rimPoints, c.onRim);
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    }
}

TEST(BuildConnectorHoleFace, RefusalsAndFailures) {
    HostViewScope host;
    SphereNode node;
    PipeMeshBuilder builder;
    const TopoDS_Edge e0 = LatitudeArc(40, 0, 180), e1 = LatitudeArc(40, 180, 360);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    struct Case {
        const char* name;
        std::vector<Chain> chains;
        std::vector<bool> open, doubled;
        bool withNode;
        bool emptied;        // the index list is emptied rather than kept
        const wchar_t* box;  // the message box shown, or null
        const char* logged;  // the log line written, or null
    };
    const Case cases[] = {
        {"no open end", {{e0}, {e1}}, {false, false}, {true, true}, true, true, nullptr, nullptr},
        {"one open end",
         {{e0}, {e1}},
         {true, false},
         {false, false},
         true,
         false,
         L"Create hole face failure!!!!",
         nullptr},
        {"one open doubled end",
         {{e1, e0}, {e1}},
         {true, false},
         {true, false},
         true,
         false,
         L"Create hole face failure!!!!",
         nullptr},
        {"doubled end of one edge",
         {{e0}, {e1}},
         {true, true},
         {true, false},
         true,
         false,
         nullptr,
         "fewer than its flags name"},
        {"open end without edges",
         {{}, {e1}},
         {true, true},
         {false, false},
         true,
         false,
         nullptr,
         "fewer than its flags name"},
        {"flags shorter than the ends",
         {{e0}, {e1}},
         {true},
         {false, false},
         true,
         false,
         nullptr,
         "fewer flags"},
        {"rim entry not an edge",
         {{box}, {e1}},
         {true, true},
         {false, false},
         true,
         false,
         nullptr,
         "not an edge"},
        {"split without a node",
         {{e1, e0}, {e1}},
         {true, true},
         {true, false},
         false,
         false,
         nullptr,
         "needs a node"},
        // One edge revolved onto itself: no axis, and the kernel raises.
        {"filler raises",
         {{e0}, {e0}},
         {true, true},
         {false, false},
         true,
         false,
         L"Create hole face failure!!!!",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.view.Clear();
        std::vector<int> rimPoints{7};
        const TopoDS_Shape hole =
            builder.BuildConnectorHoleFace(c.withNode ? &node.index : nullptr, {OnSphere(40, 10)},
                                           1, c.open, c.doubled, c.chains, rimPoints, &kTolerance);
        EXPECT_TRUE(hole.IsNull());
        EXPECT_EQ(rimPoints, c.emptied ? std::vector<int>{} : std::vector<int>{7});
        if (c.box) {
            ASSERT_GE(host.view.Count(CRecordingView::kMessageBox), 1);
            EXPECT_EQ(host.view.Messages().back().text, CString(c.box));
        } else {
            EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
        }
        if (c.logged) {
            EXPECT_EQ(Logged(host, c.logged), 1);
        }
    }
}

TEST(BuildConnectorHoleFaceBySplit, FillsTheRimOrKeepsWhatItCannotFill) {
    HostViewScope host;
    SphereNode node;
    PipeMeshBuilder builder;
    const std::vector<gp_Pnt> points{OnSphere(40, 90), OnSphere(10, 0), OnSphere(40, 200)};
    // Two halves of the circle of latitude 40: the smaller cap, sewn.
    std::vector<int> rimPoints;
    const TopoDS_Shape cap = builder.BuildConnectorHoleFaceBySplit(
        &node.index, points, 3, {LatitudeArc(40, 0, 180), LatitudeArc(40, 180, 360)}, rimPoints,
        &kTolerance);
    const double cap40 = 2 * M_PI * kR * kR * (1 - std::cos(40 * M_PI / 180.0));
    ASSERT_FALSE(cap.IsNull());
    EXPECT_NEAR(Area(cap), cap40, 0.01 * cap40);
    EXPECT_EQ(rimPoints, (std::vector<int>{0, 2}));
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);

    // No rim: emptied. One rim edge: the filler's refusal, returned as it is, the list kept.
    rimPoints = {7};
    EXPECT_TRUE(
        builder.BuildConnectorHoleFaceBySplit(&node.index, points, 3, {}, rimPoints, &kTolerance)
            .IsNull());
    EXPECT_TRUE(rimPoints.empty());
    rimPoints = {7};
    EXPECT_TRUE(builder
                    .BuildConnectorHoleFaceBySplit(
                        &node.index, points, 3, {LatitudeArc(40, 0, 180)}, rimPoints, &kTolerance)
                    .IsNull());
    EXPECT_EQ(rimPoints, std::vector<int>{7});
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"when fill hole using split method, input edge most be 2 or more"));
}

}  // namespace
