// Filled and revolved connector faces, and the split filling of a hole on a sphere.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "facade/internal/VolumeLines.h"
#include "gtest/gtest.h"

namespace {

constexpr double kR = 10.0;  // the sphere of the hole fillers, about the origin

double Area(const TopoDS_Shape& s) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(s, props);
    return props.Mass();
}

int CountFaces(const TopoDS_Shape& s) {
    int n = 0;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) ++n;
    return n;
}

// A point on the sphere at polar angle `polar` and azimuth `azimuth` (degrees) about +z.
gp_Pnt OnSphere(double polar, double azimuth) {
    const double t = polar * M_PI / 180.0, p = azimuth * M_PI / 180.0;
    return gp_Pnt(kR * std::sin(t) * std::cos(p), kR * std::sin(t) * std::sin(p), kR * std::cos(t));
}

// The arc of the circle of latitude `polar` from azimuth a to b.
TopoDS_Edge LatitudeArc(double polar, double a, double b) {
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(OnSphere(polar, a),
                                                      OnSphere(polar, (a + b) / 2),
                                                      OnSphere(polar, b))
                                       .Value())
        .Edge();
}

// The great-circle arc between two points of the sphere, through their normalised middle, as
// an edge over the whole of its own B-spline curve (the filling reads whole curves).
TopoDS_Edge GreatArc(const gp_Pnt& a, const gp_Pnt& b) {
    const gp_Vec m = (gp_Vec(a.XYZ()) + gp_Vec(b.XYZ())).Normalized() * kR;
    return BRepBuilderAPI_MakeEdge(
               GeomConvert::CurveToBSplineCurve(GC_MakeArcOfCircle(a, gp_Pnt(m.XYZ()), b).Value()))
        .Edge();
}

double CapArea(double polar) { return 2 * M_PI * kR * kR * (1 - std::cos(polar * M_PI / 180.0)); }

TEST(FillHoleBySplit, SmallerCapWhateverTheRimOrder) {
    HostViewScope host;
    PipeMeshBuilder builder;
    const double centre[3] = {0.0, 0.0, 0.0}, radius = kR;
    struct Case {
        const char* name;
        std::vector<TopoDS_Shape> rim;
        double polarOfSmallerCap;
    };
    const Case cases[] = {
        {"two halves", {LatitudeArc(40, 0, 180), LatitudeArc(40, 180, 360)}, 40},
        {"thirds shuffled and reversed",
         {LatitudeArc(40, 240, 360), LatitudeArc(40, 0, 120).Reversed(), LatitudeArc(40, 120, 240)},
         40},
        // The rim bounds more than half of the sphere on its first side: the other piece.
        {"hole over the larger side", {LatitudeArc(120, 0, 180), LatitudeArc(120, 180, 360)}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = static_cast<int>(c.rim.size());
        const TopoDS_Shape fill = builder.FillHoleBySplit(c.rim.data(), &n, centre, &radius);
        ASSERT_FALSE(fill.IsNull());
        EXPECT_NEAR(Area(fill), CapArea(c.polarOfSmallerCap), 0.01 * CapArea(c.polarOfSmallerCap));
    }
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

// The hole between four arms of a five-line node (a generated network): a long, narrow rim
// across about a hundred degrees of the sphere. The sphere's first axis runs along the rim,
// its poles beside the rim's ends, and the kernel's split fails there.
TEST(FillHoleBySplit, LongNarrowRimBesideThePoles) {
    HostViewScope host;
    PipeMeshBuilder builder;
    const double centre[3] = {0.0, 0.0, 0.0}, radius = 3.62737;
    const double arcs[4][3][3] = {
        {{-1.71480128, -0.908397079, -3.06464642},
         {-1.86132644, -0.742253719, -3.02362491},
         {-2.00067314, -0.573245614, -2.97093972}},
        {{-0.980196321, -2.84137574, 2.03066132},
         {-2.06547647, -2.87508386, -0.790477426},
         {-1.71480128, -0.908397079, -3.06464642}},
        {{-1.14195003, -2.7150191, 2.11716975},
         {-1.06157373, -2.77950773, 2.07489378},
         {-0.980196321, -2.84137574, 2.03066132}},
        {{-1.14195003, -2.7150191, 2.11716975},
         {-2.46274943, -2.57819948, -0.66696346},
         {-2.00067314, -0.573245614, -2.97093972}},
    };
    std::vector<TopoDS_Shape> rim;
    std::vector<gp_Pnt> middles;
    for (const auto& a : arcs) {
        const gp_Pnt p(a[0][0], a[0][1], a[0][2]), m(a[1][0], a[1][1], a[1][2]),
            q(a[2][0], a[2][1], a[2][2]);
        rim.push_back(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(p, m, q).Value()).Edge());
        middles.push_back(m);
    }
    int n = static_cast<int>(rim.size());
    const TopoDS_Shape fill = builder.FillHoleBySplit(rim.data(), &n, centre, &radius);
    ASSERT_FALSE(fill.IsNull());
    // The smaller piece, bounded by the rim: a sliver of the sphere that reaches every arc.
    const double sphere = 4 * M_PI * radius * radius;
    EXPECT_GT(Area(fill), 0.005 * sphere);
    EXPECT_LT(Area(fill), 0.05 * sphere);
    for (const gp_Pnt& m : middles) {
        BRepExtrema_DistShapeShape dist(fill, BRepBuilderAPI_MakeVertex(m).Vertex());
        ASSERT_TRUE(dist.IsDone());
        EXPECT_LT(dist.Value(), 0.01 * radius);
    }
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
}

TEST(FillHoleBySplit, RefusesWithNullShape) {
    HostViewScope host;
    PipeMeshBuilder builder;
    const double centre[3] = {0.0, 0.0, 0.0}, radius = kR;
    const TopoDS_Shape one[] = {LatitudeArc(40, 0, 180)};
    int n = 1;
    EXPECT_TRUE(builder.FillHoleBySplit(one, &n, centre, &radius).IsNull());
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text,
              CString(L"when fill hole using split method, input edge most be 2 or more"));
    // A rim edge that is not an edge: the kernel's error becomes a null shape.
    const TopoDS_Shape notEdges[] = {BRepPrimAPI_MakeBox(1, 1, 1).Shape(), LatitudeArc(40, 0, 180)};
    n = 2;
    EXPECT_TRUE(builder.FillHoleBySplit(notEdges, &n, centre, &radius).IsNull());
    EXPECT_EQ(host.view.Messages().back().text, CString(L"split hole face error!!"));
}

TEST(FillHoleByConstrainedFilling, SphericalTriangleAndRefusals) {
    HostViewScope host;
    PipeMeshBuilder builder;
    const gp_Pnt x(kR, 0, 0), y(0, kR, 0), z(0, 0, kR);
    const TopoDS_Edge triangle[] = {GreatArc(x, y), GreatArc(y, z), GreatArc(z, x)};
    const TopoDS_Shape face = builder.FillHoleByConstrainedFilling(triangle, 3);
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(CountFaces(face), 1);
    EXPECT_NEAR(Area(face), 4 * M_PI * kR * kR / 8, 0.05 * 4 * M_PI * kR * kR / 8);
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);

    const TopoDS_Edge withNull[] = {triangle[0], TopoDS_Edge(), triangle[2]};
    struct Case {
        const TopoDS_Edge* edges;
        int count;
        const wchar_t* message;
    };
    const Case cases[] = {
        {triangle, 2, L"when fill hole by occ, input edge number is most be three or four"},
        {triangle, 5, L"when fill hole by occ, input edge number is most be three or four"},
        {withNull, 3, L"when fill hole by occ, some input edge is null"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(builder.FillHoleByConstrainedFilling(c.edges, c.count).IsNull());
        EXPECT_EQ(host.view.Messages().back().text, CString(c.message));
    }
}

TEST(RevolveShapeAboutNodeAxis, RotatesByTheComplementAndDoublesRecords) {
    ChannelNodeTable.RemoveAll();
    ChannelNode node;
    node.Position = Vec3f(1.0, 2.0, 0.0);
    ChannelNodeTable.Add(node);
    PipeMeshBuilder builder;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(3, 2, 0), gp_Pnt(3, 2, 5)).Edge();
    int index = 0;
    std::vector<ConnectorRestrictPoint> records(1);
    records[0].Point[0] = 3.0;
    records[0].Point[1] = 2.0;
    records[0].EdgeNumber = 4;
    // 30 degrees apart about +z: turned by 60 degrees about the node.
    const double a = 30.0 * M_PI / 180.0;
    const TopoDS_Shape surface = builder.RevolveShapeAboutNodeAxis(
        &index, gp_Vec(1, 0, 0), gp_Vec(std::cos(a), std::sin(a), 0), edge, records);
    ASSERT_FALSE(surface.IsNull());
    EXPECT_NEAR(Area(surface), 2.0 * (M_PI / 3) * 5.0, 1e-6);  // radius 2, 60 degrees, height 5
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[1].Point[0], 1.0 + 2.0 * 0.5, 1e-9);
    EXPECT_NEAR(records[1].Point[1], 2.0 + 2.0 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_EQ(records[1].EdgeNumber, 0);
    EXPECT_EQ(records[1].State, -1);
    EXPECT_EQ(records[0].EdgeNumber, 4);
    // Perpendicular directions: no turn, the copies sit on their originals.
    builder.RevolveShapeAboutNodeAxis(&index, gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), edge, records);
    ASSERT_EQ(records.size(), 4u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(records[2].Point[c], records[0].Point[c], 1e-12);
    ChannelNodeTable.RemoveAll();
}

TEST(RevolvedSurfaces, BendAndEdgeSurfaces) {
    PipeMeshBuilder builder;
    // Pair A: a half circle of radius 1 in the xy plane split at its corner (0, 1, 0); pair B:
    // the same half circle turned about x, its halves 0.0005 apart, which still counts as
    // meeting.
    const TopoDS_Edge a0 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(gp_Pnt(1, 0, 0), gp_Pnt(M_SQRT1_2, M_SQRT1_2, 0), gp_Pnt(0, 1, 0))
            .Value());
    const TopoDS_Edge a1 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(gp_Pnt(0, 1, 0), gp_Pnt(-M_SQRT1_2, M_SQRT1_2, 0), gp_Pnt(-1, 0, 0))
            .Value());
    const TopoDS_Edge b0 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(gp_Pnt(1, 0, 0), gp_Pnt(M_SQRT1_2, 0, M_SQRT1_2), gp_Pnt(0, 0, 1))
            .Value());
    const TopoDS_Edge b1 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(gp_Pnt(0, 0, 1), gp_Pnt(-M_SQRT1_2, 0, M_SQRT1_2), gp_Pnt(-1, 0, 0))
            .Value());
    const TopoDS_Edge bend[] = {a0, a1, b0, b1};
    // The half circle swept a quarter turn about x: a quarter of the unit sphere (area pi).
    const TopoDS_Shape revolved = builder.MakeRevolvedBendSurface(bend);
    ASSERT_FALSE(revolved.IsNull());
    EXPECT_NEAR(Area(revolved), M_PI, 0.01);

    EXPECT_TRUE(builder.MakeRevolvedEdgeSurface({}, {b0}).IsNull());
    const TopoDS_Shape edgeSurface = builder.MakeRevolvedEdgeSurface({a0}, {b0});
    EXPECT_FALSE(edgeSurface.IsNull());
}

}  // namespace
