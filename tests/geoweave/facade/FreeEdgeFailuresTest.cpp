// Free edges whose sampling raises an Open CASCADE error: nothing reaches the caller, whose
// curve array, coordinate arrays and bounds stay as they were, and one log line names the edge.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <Geom_BSplineCurve.hxx>
#include <StdFail_NotDone.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "common/HostViewScope.h"
#include "geoweave/facade/ModelFixture.h"
#include "hostview/HostMessages.h"

namespace {

using geoweave_test::ModelTest;

// A quarter circle of radius 100 in the xy plane (a rational B-spline) whose derivatives fail
// once armed, as an abscissa search without result does. Its own type keeps the adaptors on
// its virtual evaluators, while conversions still see a B-spline.
class FailingArc : public Geom_BSplineCurve {
public:
    static bool armed;

    FailingArc() : Geom_BSplineCurve(Poles(), Weights(), Knots(), Multiplicities(), 2) {}

    void D1(double u, gp_Pnt& p, gp_Vec& v1) const override {
        Fail();
        Geom_BSplineCurve::D1(u, p, v1);
    }
    void D2(double u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2) const override {
        Fail();
        Geom_BSplineCurve::D2(u, p, v1, v2);
    }
    void D3(double u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2, gp_Vec& v3) const override {
        Fail();
        Geom_BSplineCurve::D3(u, p, v1, v2, v3);
    }
    gp_Vec DN(double u, int n) const override {
        Fail();
        return Geom_BSplineCurve::DN(u, n);
    }

    DEFINE_STANDARD_RTTI_INLINE(FailingArc, Geom_BSplineCurve)

private:
    static void Fail() {
        if (armed) throw StdFail_NotDone("CPnts_AbscissaPoint::Parameter() - no result");
    }
    static TColgp_Array1OfPnt Poles() {
        TColgp_Array1OfPnt poles(1, 3);
        poles(1) = gp_Pnt(100, 0, 0), poles(2) = gp_Pnt(100, 100, 0), poles(3) = gp_Pnt(0, 100, 0);
        return poles;
    }
    static TColStd_Array1OfReal Weights() {
        TColStd_Array1OfReal weights(1, 3);
        weights(1) = 1, weights(2) = std::sqrt(0.5), weights(3) = 1;
        return weights;
    }
    static TColStd_Array1OfReal Knots() {
        TColStd_Array1OfReal knots(1, 2);
        knots(1) = 0, knots(2) = 1;
        return knots;
    }
    static TColStd_Array1OfInteger Multiplicities() {
        TColStd_Array1OfInteger mults(1, 2);
        mults(1) = 3, mults(2) = 3;
        return mults;
    }
};
bool FailingArc::armed = false;

std::vector<std::string> LogLines(const CRecordingView& view) {
    std::vector<std::string> lines;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_LOG_LINE) lines.push_back(m.text.ToUtf8());
    return lines;
}

class FreeEdgeFailures : public ModelTest {
protected:
    void TearDown() override {
        FailingArc::armed = false;
        ModelTest::TearDown();
    }
    // A straight edge 100 long, then the entry under test.
    void AddEntries(const TopoDS_Shape& second) {
        FreeEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0)).Edge());
        FreeEdgeMap.Add(second);
        FreeEdgePropertyFlags.SetSize(2);
    }
    IGES_GUI gui;
};

TEST_F(FreeEdgeFailures, NothingEscapesAndTheCallersDataStays) {
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(5, 5, 5)).Vertex();
    const TopoDS_Shape arc = BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(new FailingArc)).Edge();
    const struct {
        const char* what;
        TopoDS_Shape entry;
        const char* error;
    } cases[] = {
        {"an entry that is a vertex", vertex, "Standard_TypeMismatch"},
        {"an edge whose sampling fails", arc, "StdFail_NotDone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geoweave_test::ResetModel();
        AddEntries(c.entry);
        FailingArc::armed = true;
        HostViewScope host;
        CView view;
        CArray<CCADCurve3d> curves;
        curves.SetSize(1);
        curves[0].m_Kind = 7;
        double b[6] = {-1, 1, -2, 2, -3, 3};
        bool result = true;
        EXPECT_NO_THROW(result =
                            gui.CurveSetting(curves, b[0], b[1], b[2], b[3], b[4], b[5], &view));
        EXPECT_FALSE(result);
        ASSERT_EQ(curves.GetSize(), 1);
        EXPECT_EQ(curves[0].m_Kind, 7);
        EXPECT_EQ(curves[0].m_Points.GetSize(), 0);
        const double entry[6] = {-1, 1, -2, 2, -3, 3};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b[i], entry[i]) << i;
        std::vector<std::string> lines = LogLines(host.view);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("free edge 2"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];

        // The sampling exports of the same edges: 0 points, nothing written.
        CArray<double, double&> x, y, z;
        double kept = 42.0;
        x.Add(kept);
        int points = -1;
        EXPECT_NO_THROW(points = gui.GetFreeEdgeCurveInsideNodeNumber(2, x, y, z));
        EXPECT_EQ(points, 0);
        // Splitting needs no length of the edge: only the entry that is no edge fails there.
        if (c.entry.ShapeType() != TopAbs_EDGE) {
            EXPECT_NO_THROW(IGES_GUI::SplitFreeEdge(1, 4, x, y, z));
        }
        ASSERT_EQ(x.GetSize(), 1);
        EXPECT_EQ(x[0], 42.0);
        EXPECT_EQ(y.GetSize(), 0);
        EXPECT_NO_THROW(gui.GetFreeEdgeType(2));
        double px = 9, py = 9, pz = 9;
        EXPECT_NO_THROW(gui.GetFreeEdgeNode(2, 1, px, py, pz));
        // The good edge still samples.
        EXPECT_EQ(gui.GetFreeEdgeCurveInsideNodeNumber(1, x, y, z), 2);
    }
}

TEST_F(FreeEdgeFailures, AnUnarmedCurveSamplesNormally) {
    // The same curve without the failure: the sampling itself works on it, so the failure
    // above comes from the armed evaluators alone.
    AddEntries(BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(new FailingArc)).Edge());
    CView view;
    CArray<CCADCurve3d> curves;
    double b[6] = {1e9, -1e9, 1e9, -1e9, 1e9, -1e9};
    ASSERT_TRUE(gui.CurveSetting(curves, b[0], b[1], b[2], b[3], b[4], b[5], &view));
    ASSERT_EQ(curves.GetSize(), 2);
    EXPECT_EQ(curves[1].m_Kind, 2);
    EXPECT_EQ(curves[1].m_Points.GetSize(), 7);  // length 157: six parts
    EXPECT_NEAR(b[3], 100.0, 1e-9);
}

}  // namespace
