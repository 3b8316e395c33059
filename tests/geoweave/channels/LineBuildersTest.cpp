// The curve builders: divide numbers, section exchange of backwards arcs, refusals and the
// B-spline family.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>

#include "ChannelFixture.h"
#include "channels/internal/LineBuilding.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "mfc/Exceptions.h"

namespace {

using geoweave_test::VolumeLineTest;

// The divide value is read in two ways. With the fixed flag set it is the count itself, cut to a
// whole number, so 7.9 gives 7. Otherwise it is a size factor g on the sum of the two end radii:
// ceil(100 / ((5 + 5) * 2)) is 5 and a factor of 0.5 gives 20. A zero value, profiles 7 and 8 and
// the numbers 9 and -1 end at 1 division.
TEST_F(VolumeLineTest, DivideNumbers) {
    struct Case {
        const char* name;
        double divide;
        int profile;
        bool fixed;
        int expected;
    };
    // A 100 mm line of radius 5 at both ends: ceil(100 / (10 * g)).
    const Case cases[] = {
        {"g 2", 2.0, 0, false, 5},
        {"fixed 7.9", 7.9, 0, true, 7},
        {"zero", 0.0, 0, false, 1},
        {"baffle", 2.0, 7, false, 1},
        {"bubbler", 0.5, 8, true, 1},
        {"channel g 0.5", 0.5, 6, false, 20},
        {"unknown profile", 2.0, 9, false, 1},
        {"negative profile", 2.0, -1, false, 1},
    };
    for (const Case& c : cases) {
        // The line tables are shared globals, so they are emptied for each case; otherwise the
        // line under test would not be the one at index 0.
        geoweave_test::ResetVolumeLines();
        Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, c.divide, false, c.profile, 0, c.fixed);
        ASSERT_EQ(VolumeLineTable.GetSize(), 1) << c.name;
        EXPECT_EQ(VolumeLineTable[0].DivideNum, c.expected) << c.name;
    }
}

// Each profile is replaced by the circle of equal area. Profile 3 holds half sides, so 2 and 3
// make a 4 by 6 rectangle of area 24. Profile 5 holds half axes, whose circle has the radius
// sqrt(2 * 3). Profile 4 doubles its first two sizes to parallel sides of 4 and 6 and takes the
// third, 4, as the whole height, which gives an area of 20.
TEST(LineBuilding, EquivalentRadiiOfTheProfiles) {
    VolumeLines line;
    double rs = 0, re = 0;
    line.ProfileType = 3;
    line.SectionSize[0] = line.SectionSize[1] = 2.0;
    line.SectionSize2[0] = line.SectionSize2[1] = 3.0;
    ASSERT_TRUE(channels_internal::EquivalentRadii(line, rs, re));
    EXPECT_NEAR(rs, 2.76395, 1e-5);
    EXPECT_EQ(rs, re);
    // Exact equality pins the shortened pi. With pi in full the radius would differ by about 2e-8,
    // which the 1e-5 tolerance above cannot notice.
    EXPECT_EQ(rs, std::sqrt(24.0 / 3.1415926));
    line.ProfileType = 5;
    ASSERT_TRUE(channels_internal::EquivalentRadii(line, rs, re));
    EXPECT_DOUBLE_EQ(rs, std::sqrt(6.0));
    line.ProfileType = 4;
    // The third size is set at the start alone, so the comparison below covers rs and leaves re
    // out.
    line.SectionSize3[0] = 4.0;
    ASSERT_TRUE(channels_internal::EquivalentRadii(line, rs, re));
    EXPECT_DOUBLE_EQ(rs, std::sqrt(((4.0 + 6.0) * 4.0 / 2) / 3.1415926));
}

// The section arguments come as three sizes of the start followed by three of the end.
// Neighbouring arguments mostly differ in value, so that a swapped pair shows up in the stored
// fields.
TEST_F(VolumeLineTest, TheLongStraightLineCarriesItsAttributes) {
    gui.BuildStraightLine(0, 0, 0, 0, 0, 50, 4, 3, 2, 1, 2, 3, 0.0, true, 8, 12.5, false, 3, 1.5,
                          2.5, Vec3f(0, 0, 1), 6, CString(L"017"),
                          ChannelDraftPara(true, false, 0.25));
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    const VolumeLines& line = VolumeLineTable[0];
    EXPECT_EQ(line.MiddlePoint, Vec3f(0, 0, 25));
    EXPECT_EQ(line.SectionSize[0], 4.0);
    EXPECT_EQ(line.SectionSize2[0], 3.0);
    // The end section stays at the given 3 although a draft is passed: building stores the draft
    // flags and angle beside the sections, whereas ButtonSet_Modify_Sketch_Data works the taper
    // into them.
    EXPECT_EQ(line.SectionSize3[1], 3.0);
    EXPECT_EQ(line.LineKind, 3);
    EXPECT_EQ(line.BaffleBubblerValue2, 2.5);
    EXPECT_EQ(line.BubblerInletDirection, Vec3f(0, 0, 1));
    EXPECT_EQ(line.DesignNumber, 6);
    EXPECT_EQ(line.HostReference, CString(L"017"));
    EXPECT_EQ(line.DraftFlag1, 1);
    EXPECT_EQ(line.DraftFlag2, 0);
    EXPECT_EQ(line.DraftAngle, 0.25);
    EXPECT_EQ(line.Degree, 12.5);
}

// A section belongs to a point in space, not to a position in the argument list. When the stored
// curve starts at the given end point, the builder has to swap the two sections, or the channel
// would be thick at the wrong end.
TEST_F(VolumeLineTest, ABackwardsArcExchangesItsSections) {
    // The quarter circle about the z axis from (10, 0, 0) to (0, 10, 0) runs counter-clockwise;
    // with the axis turned down it runs from the given end point.
    for (double axis : {1.0, -1.0}) {
        geoweave_test::ResetVolumeLines();
        gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, axis, 10, 10, 0, 0, 0, 10, 0, 1, 1, 1, 2, 2, 2,
                                   0.0, true, 6, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, CString());
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        const VolumeLines& line = VolumeLineTable[0];
        EXPECT_EQ(line.LineType, 2);
        // The stored start point decides which order is expected: size 1 must lie at (10, 0, 0)
        // and size 2 at (0, 10, 0), whichever way the curve runs.
        const bool fromStart = line.StartPoint.distance(Vec3f(10, 0, 0)) < 1e-5;
        EXPECT_EQ(line.SectionSize[0], fromStart ? 1.0 : 2.0) << axis;
        EXPECT_EQ(line.SectionSize[1], fromStart ? 2.0 : 1.0) << axis;
    }
}

// An arc or ellipse whose start and end points coincide counts as closed. The refusal takes one of
// three ways: a message box without a bound view, a question message with one, and silence while
// virtual lines are edited.
TEST_F(VolumeLineTest, AClosedCircleOrEllipseIsRefused) {
    HostViewScope host;
    // Without a bound view: a message box.
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 10, 0, 0, 1, 1, 1, 1, 1, 1, 0.0,
                               true, 6, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, CString());
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, CString(L"Doesn't Accept the Circle Style"));
    // With one: message 1357 with text 1377.
    FacetorProgressView = &host.view;
    gui.BuildEllipse(0, 0, 0, 20, 0, 0, 0, 10, 0, 20, 0, 0, 20, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0.0,
                     true, 6, 0, false, 0, 0, 0, Vec3f(), 0, CString());
    ASSERT_EQ(host.view.Count(hostview::MSG_QUESTION), 1);
    EXPECT_EQ(host.view.Messages().back().number, 1377u);
    // Nothing while the virtual lines are edited.
    gui.SetUpdateForVirtualVolumeLines(1);
    gui.BuildEllipse(0, 0, 0, 20, 0, 0, 0, 10, 0, 20, 0, 0, 20, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0.0,
                     true, 6, 0, false, 0, 0, 0, Vec3f(), 0, CString());
    // The two messages are the message box and the question from before, so the third refusal
    // added none. The sum of both tables below shows that it did not slip into the virtual table
    // either.
    EXPECT_EQ(host.view.Messages().size(), 2u);
    EXPECT_EQ(VolumeLineTable.GetSize() + VirtualVolumeLineTable.GetSize(), 0);
}

// The builders catch the kernel's exception themselves and turn it into a log line that names the
// method. The table and the edge map must both stay empty, because a line and its edge are found
// under matching positions.
TEST_F(VolumeLineTest, AnOpenCascadeErrorIsLoggedAndStoresNothing) {
    HostViewScope host;
    // A negative radius; a minor radius above the major one.
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, -10, 10, 0, 0, 0, 10, 0, 1, 1, 1, 1, 1, 1, 0.0,
                               true, 6, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, CString());
    gui.BuildEllipse(0, 0, 0, 10, 0, 0, 0, 20, 0, 10, 0, 0, 0, 20, 0, 0, 1, 1, 1, 1, 1, 1, 0.0,
                     true, 6, 0, false, 0, 0, 0, Vec3f(), 0, CString());
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
    ASSERT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
    EXPECT_GE(host.view.Messages()[0].text.Find(L"BuildArcToTrimmedCurve"), 0);
}

// The same two end points split an ellipse into a short and a long arc, and the last geometry
// argument, -1 or 0, picks one. From (20, 0, 0) to (0, 10, 0) these are a quarter and the other
// three quarters.
TEST_F(VolumeLineTest, TheTwoEllipseChoicesAreComplementaryArcs) {
    double lengths[2];
    for (int k = 0; k < 2; ++k) {
        geoweave_test::ResetVolumeLines();
        gui.BuildEllipse(0, 0, 0, 20, 0, 0, 0, 10, 0, 20, 0, 0, 0, 10, 0, k == 0 ? -1 : 0, 1, 1, 1,
                         1, 1, 1, 0.0, true, 6, 0, false, 0, 0, 0, Vec3f(), 0, CString());
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), 1);
        lengths[k] = channels_internal::EdgeLength(TopoDS::Edge(VolumeLineEdgeMap(1)));
    }
    // Ramanujan's perimeter of the 20 x 10 ellipse.
    const double a = 20, b = 10, h = (a - b) * (a - b) / ((a + b) * (a + b));
    // Here h is 1/9 and the perimeter about 96.88. The quarters are equal by symmetry, so the arcs
    // measure about 24.22 and 72.66, a ratio of 3. Taking max and min leaves open which choice
    // gives the long arc.
    const double perimeter = M_PI * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    EXPECT_NEAR(lengths[0] + lengths[1], perimeter, 0.05);
    EXPECT_NEAR(std::max(lengths[0], lengths[1]), 3 * std::min(lengths[0], lengths[1]), 0.1);
}

// With the apex at the origin and the focus at (5, 0, 0) the curve is y * y = 20 * x, so (5, 10,
// 0) and (5, -10, 0) lie on it. They mirror each other, which puts the middle point on the apex.
TEST_F(VolumeLineTest, AParabolaArcStartsAtTheGivenStart) {
    gui.BuildParabola(0, 0, 0, 5, 0, 0, 5, 10, 0, 5, -10, 0, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0,
                      false, 0, 0, 0, Vec3f(), 0, CString());
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_LT(VolumeLineTable[0].StartPoint.distance(Vec3f(5, 10, 0)), 1e-6);
    EXPECT_LT(VolumeLineTable[0].MiddlePoint.distance(Vec3f(0, 0, 0)), 1e-6);
    // A focus on the apex builds nothing.
    gui.BuildParabola(0, 0, 0, 0, 0, 0, 5, 10, 0, 5, -10, 0, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0,
                      false, 0, 0, 0, Vec3f(), 0, CString());
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
}

// The builder gets a flat knot vector, while Open CASCADE wants distinct knots with
// multiplicities, so equal neighbours are counted as runs: 0, 0, 0.5, 1, 1 becomes three knots
// with 2, 1 and 2. For a non-periodic curve the multiplicities must add up to poles + degree + 1,
// here 3 + 1 + 1 = 5.
TEST_F(VolumeLineTest, KnotRunsBecomeKnotsWithMultiplicities) {
    struct Case {
        std::vector<double> knots;
        int poles, degree;
        std::vector<int> mults;
    };
    const Case cases[] = {{{0, 0, 0, 0, 1, 1, 1, 1}, 4, 3, {4, 4}},
                          {{0, 0, 0.5, 1, 1}, 3, 1, {2, 1, 2}}};
    double poles[] = {0, 0, 0, 10, 5, 0, 20, -5, 0, 30, 0, 0};
    for (const Case& c : cases) {
        geoweave_test::ResetVolumeLines();
        std::vector<double> knots = c.knots;
        // A periodic argument of 2 builds a non-periodic curve.
        gui.BuildBSpline(poles, knots.data(), c.poles, static_cast<int>(knots.size()), c.degree, 0,
                         2, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0, false, 0, 0, 0, Vec3f(), 0,
                         CString());
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), 1);
        double f, l;
        // DownCast gives a null handle for any other curve class, so the check below also proves
        // that the edge carries a real B-spline.
        Handle(Geom_BSplineCurve) curve = Handle(Geom_BSplineCurve)::DownCast(
            BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(1)), f, l));
        ASSERT_FALSE(curve.IsNull());
        EXPECT_FALSE(curve->IsPeriodic());
        ASSERT_EQ(curve->NbKnots(), static_cast<int>(c.mults.size()));
        for (int i = 0; i < curve->NbKnots(); ++i)
            EXPECT_EQ(curve->Multiplicity(i + 1), c.mults[i]);
    }
    // A knot sequence Open CASCADE refuses stores nothing.
    HostViewScope host;
    geoweave_test::ResetVolumeLines();
    // Three knots cannot serve four poles of degree 3, which need 4 + 3 + 1 = 8.
    double bad[] = {0, 0, 1};
    gui.BuildBSpline(poles, bad, 4, 3, 3, 0, 0, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0, false, 0, 0, 0,
                     Vec3f(), 0, CString());
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
}

// The same three triples serve first as points to pass through and then as poles. The first curve
// reaches (10, 5, 0), whereas the second is only pulled towards it and passes (10, 2.5, 0) at
// parameter 0.5. The line types 1 and 2 keep the two origins apart.
TEST_F(VolumeLineTest, ASplineThroughPointsIsLineTypeOne) {
    double points[] = {0, 0, 0, 10, 5, 0, 20, 0, 0};
    double params[] = {0, 0.5, 1};
    gui.BuildSpline_ProE(points, 3, nullptr, params, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0);
    double poles[] = {0, 0, 0, 10, 5, 0, 20, 0, 0};
    double knots[] = {0, 0, 0, 1, 1, 1};
    gui.BuildBSpline_ProE(poles, knots, nullptr, 3, 6, 2, 0, 0, 1, 1, 1, 1, 1, 1, 0.0, true, 6, 0);
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VolumeLineTable[0].LineType, 1);
    EXPECT_EQ(VolumeLineTable[1].LineType, 2);
}

TEST_F(VolumeLineTest, HelixPointsAreFittedAndKeptAsProperties) {
    CArray<double, double&> x, y, z;
    for (int i = 0; i < 10; ++i) {
        // The coordinates are named variables because Add of this array type takes a non-const
        // reference, which cannot bind to a temporary.
        double t = i * 0.5, cx = 10 * std::cos(t), cy = 10 * std::sin(t), cz = 2 * t;
        x.Add(cx), y.Add(cy), z.Add(cz);
    }
    CArray<double, double&> shortZ;
    for (int i = 0; i < 8; ++i) shortZ.Add(z[i]);
    CArray<double, double&> shortY;
    for (int i = 0; i < 9; ++i) shortY.Add(y[i]);
    // Three different counts: nothing.
    gui.BuildApproximateHelix_and_BSpline(x, shortY, shortZ, 1, 1, 1, 1, 1, 1, 2, true, 6, 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    // Two counts agree but y is short: the index error reaches the caller, nothing stored.
    EXPECT_THROW(
        gui.BuildApproximateHelix_and_BSpline(x, shortY, z, 1, 1, 1, 1, 1, 1, 2, true, 6, 0),
        CInvalidArgException);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);

    gui.BuildApproximateHelix_and_BSpline(x, y, z, 1, 1, 1, 1, 1, 1, 2, true, 6, 0);
    // The second call has the same points but other sections. It replaces the first line instead
    // of adding one, in the line table and the property table alike, so the size 2 is what
    // remains.
    gui.BuildApproximateHelix_and_BSpline(x, y, z, 2, 2, 2, 2, 2, 2, 2, true, 6, 0);
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 1);
    ASSERT_EQ(PropertyVolumeLineTable.GetSize(), 1);
    EXPECT_EQ(PropertyVolumeLineTable[0].SectionSize[0], 2.0);
    EXPECT_EQ(VolumeLineTable[0].SectionSize[0], 2.0);
    EXPECT_EQ(VolumeLineTable[0].LineType, 2);
}

TEST(ApproximateBSpline, EqualArcLengthSamples) {
    CArray<double, double&> x, y, z, ox, oy, oz;
    for (int i = 0; i <= 10; ++i) {
        double v = i * 10.0, zero = 0.0;
        x.Add(v), y.Add(zero), z.Add(zero);
    }
    IGES_GUI::ApproximateBSpline(x, y, z, 0, ox, oy, oz);
    EXPECT_EQ(ox.GetSize(), 0);
    IGES_GUI::ApproximateBSpline(x, y, z, 4, ox, oy, oz);
    ASSERT_EQ(ox.GetSize(), 5);
    for (int k = 0; k <= 4; ++k) {
        EXPECT_NEAR(ox[k], 25.0 * k, 1e-6);
        EXPECT_NEAR(oy[k], 0.0, 1e-9);
    }
}

// The first argument is a position counted from 0, so with one free edge 1 is out of range and
// stores nothing. IsSame holds when both edges share their underlying shape, which rules out a
// rebuilt copy. The division is ceil(40 / (10 * 2)) = 2.
TEST_F(VolumeLineTest, AFreeEdgeIsStoredItself) {
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 40, 0)).Edge();
    FreeEdgeMap.Add(edge);
    gui.BuildFreeEdge(1, 5, 5, 5, 5, 5, 5, 2.0, false, 0, 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    gui.BuildFreeEdge(0, 5, 5, 5, 5, 5, 5, 2.0, false, 0, 0);
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(edge));
    EXPECT_EQ(VolumeLineTable[0].LineType, 2);
    EXPECT_EQ(VolumeLineTable[0].DivideNum, 2);
}

}  // namespace
