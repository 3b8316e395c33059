// Closest points of bounded faces against Open CASCADE's own point-to-shape distance: the same
// point, on the same kind of support (inside, on an edge, at a vertex), on a table of faces and
// probes around each; which surfaces get seeds for their projections.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "OccFixtures.h"
#include "internal/OccFaceQuery.h"

using namespace forge_test;

namespace {

// A square plane of 40 mm with a round hole of radius 6 mm off its centre.
TopoDS_Shape MakePlaneWithHole() {
    const gp_Ax3 frame(gp_Pnt(0, 0, 1), gp_Dir(0.1, 0.2, 1), gp_Dir(1, 0, -0.1));
    const gp_Pln plane(frame);
    BRepBuilderAPI_MakeFace outer(plane, -20, 20, -20, 20);
    const gp_Circ circle(gp_Ax2(ElSLib::Value(4.3, -2.9, plane), plane.Axis().Direction()), 6);
    const TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire();
    BRepBuilderAPI_MakeFace withHole(outer.Face());
    withHole.Add(TopoDS::Wire(hole.Reversed()));
    TopoDS_Face face = withHole.Face();
    BRepLib::BuildCurves3d(face);
    return face;
}

// A patch of a surface over (u0, u1) x (v0, v1).
TopoDS_Shape MakePatch(const Handle(Geom_Surface) & surface, double u0, double u1, double v0,
                       double v1) {
    return BRepBuilderAPI_MakeFace(surface, u0, u1, v0, v1, 1e-7).Shape();
}

struct ClosestCase {
    const char* name;
    TopoDS_Shape face;
    // Probes at the face's points (u, v) moved along the normal by these distances, and on a
    // grid around the face's box.
    std::vector<double> offsets;
};

std::vector<ClosestCase> ClosestCases() {
    const gp_Ax3 axis(gp_Pnt(1, 2, 3), gp_Dir(0, 0.3, 1));
    return {
        {"plane with a hole", MakePlaneWithHole(), {-3, 0.5}},
        {"cylinder patch",
         MakePatch(new Geom_CylindricalSurface(axis, 10), 0.2, 2.4, 0, 15),
         {-9.5, -4, 2}},
        {"sphere patch",
         MakePatch(new Geom_SphericalSurface(axis, 8), 0.3, 1.9, -0.5, 1.0),
         {-14, -6, 3}},
        {"bspline", MakeBSplineFace(), {-4, 6}},
        // Across the periodic parameter's origin, on most of the turn: a probe inside the
        // cylinder has its foot on the far side of the axis.
        {"trimmed periodic",
         MakePatch(new Geom_CylindricalSurface(axis, 7), 4.0, 4.0 + 5.2, -3, 9),
         {-12, -3, 1.5}},
    };
}

enum Support { AT_VERTEX, ON_EDGE, IN_FACE };

// Probes around a face: points of the surface over a grid a bit wider than the face's (u, v)
// range, moved along the normal, and a coarse grid over its box widened by a third. The odd
// steps keep probes off symmetric places where two answers are equally near.
std::vector<gp_Pnt> Probes(const ClosestCase& c) {
    const TopoDS_Face& face = TopoDS::Face(c.face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    std::vector<gp_Pnt> probes;
    for (double a = -0.23; a < 1.3; a += 0.137) {
        for (double b = -0.19; b < 1.3; b += 0.151) {
            gp_Pnt p;
            gp_Vec du, dv;
            surface->D1(u0 + a * (u1 - u0), v0 + b * (v1 - v0), p, du, dv);
            const gp_Dir n = du.Crossed(dv);
            for (double offset : c.offsets) probes.push_back(p.Translated(offset * gp_Vec(n)));
        }
    }
    Bnd_Box box;
    BRepBndLib::AddOptimal(face, box, false, false);
    double lo[3], hi[3];
    box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                const double f[3] = {-0.31 + 0.39 * i, -0.29 + 0.41 * j, -0.33 + 0.37 * k};
                probes.emplace_back(lo[0] + f[0] * (hi[0] - lo[0]), lo[1] + f[1] * (hi[1] - lo[1]),
                                    lo[2] + f[2] * (hi[2] - lo[2]));
            }
    return probes;
}

}  // namespace

TEST(OccFaceQuery, ClosestPointIsTheModellersOnTheSameSupport) {
    std::map<Support, int> seen;
    for (const ClosestCase& c : ClosestCases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.face);
        const auto faces = Faces(Bodies(doc)[0]);
        ASSERT_EQ(faces.size(), 1u);
        CComPtr<IForgeSurface> surface;
        ASSERT_EQ(faces[0]->GetSurface(&surface), S_OK);
        for (const gp_Pnt& probe : Probes(c)) {
            BRepExtrema_DistShapeShape want(BRepBuilderAPI_MakeVertex(probe).Vertex(), c.face);
            ASSERT_TRUE(want.IsDone() && want.NbSolution() > 0);
            const gp_Pnt wantPoint = want.PointOnShape2(1);
            const BRepExtrema_SupportType type = want.SupportTypeShape2(1);
            ++seen[type == BRepExtrema_IsVertex   ? AT_VERTEX
                   : type == BRepExtrema_IsOnEdge ? ON_EDGE
                                                  : IN_FACE];

            const double query[3] = {probe.X() * kScale, probe.Y() * kScale, probe.Z() * kScale};
            double got[5];
            ASSERT_EQ(faces[0]->GetClosestPoint(query, got), S_OK);
            const gp_Pnt point = gp_Pnt(got[0], got[1], got[2]).XYZ() / kScale;
            SCOPED_TRACE(testing::Message() << "probe " << probe.X() << " " << probe.Y() << " "
                                            << probe.Z() << ", support " << int(type));
            // The same distance, and the same place (a different place equally near would be
            // another support).
            EXPECT_NEAR(probe.Distance(point), want.Value(), 1e-7);
            EXPECT_LT(point.Distance(wantPoint), 1e-5);
            // The (u, v) given evaluates to the point.
            double at[6];
            ASSERT_EQ(surface->Evaluate(got[3], got[4], 0, 0, at), S_OK);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], got[k], 1e-9);
        }
    }
    // The table reaches every kind of support.
    EXPECT_GT(seen[AT_VERTEX], 0);
    EXPECT_GT(seen[ON_EDGE], 0);
    EXPECT_GT(seen[IN_FACE], 0);
}

TEST(OccFaceQuery, ProbesEverywhereEquallyNearGetAPointAtThatDistance) {
    // On the axis of a cylinder or at the centre of a sphere every point of the surface is a
    // foot: any answer at the radius will do, but one must come.
    const gp_Ax3 axis(gp_Pnt(1, 2, 3), gp_Dir(0, 0.3, 1));
    const struct {
        const char* name;
        TopoDS_Shape face;
        gp_Pnt probe;
        double distance;
    } cases[] = {
        {"cylinder axis", MakePatch(new Geom_CylindricalSurface(axis, 10), 0.2, 2.4, 0, 15),
         ElCLib::Value(6.5, gp_Lin(axis.Axis())), 10},
        {"sphere centre", MakePatch(new Geom_SphericalSurface(axis, 8), 0.3, 1.9, -0.5, 1.0),
         axis.Location(), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.face);
        const auto faces = Faces(Bodies(doc)[0]);
        const double query[3] = {c.probe.X() * kScale, c.probe.Y() * kScale, c.probe.Z() * kScale};
        double got[5];
        ASSERT_EQ(faces[0]->GetClosestPoint(query, got), S_OK);
        const gp_Pnt point = gp_Pnt(got[0], got[1], got[2]).XYZ() / kScale;
        EXPECT_NEAR(c.probe.Distance(point), c.distance, 1e-7);
    }
}

// Seeds are made exactly for the surfaces whose own projection searches a grid for every point:
// splines, surfaces of revolution (a skew line or a tilted circle turned about an axis is no
// closed-form case) and extrusions of a free-form curve; not for planes, quadrics or
// extrusions of lines and conics. On every surface given seeds, points of the face come back
// with their own parameters.
TEST(OccFaceQuery, SeedsAreMadeForTheSurfacesWhoseProjectionSearches) {
    const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    const Handle(Geom_Line) skewLine = new Geom_Line(gp_Pnt(5, 0, 0), gp_Dir(0, 1, 1));
    const Handle(Geom_Circle) tiltedCircle =
        new Geom_Circle(gp_Ax2(gp_Pnt(8, 0, 0), gp_Dir(0.3, 1, 0.2)), 2);
    TColgp_Array1OfPnt poles(1, 4);
    poles(1) = gp_Pnt(0, 0, 0), poles(2) = gp_Pnt(3, 4, 0), poles(3) = gp_Pnt(6, -2, 1),
    poles(4) = gp_Pnt(9, 1, 0);
    TColStd_Array1OfReal knots(1, 2);
    TColStd_Array1OfInteger mults(1, 2);
    knots(1) = 0, knots(2) = 1, mults(1) = mults(2) = 4;
    const Handle(Geom_BSplineCurve) wave = new Geom_BSplineCurve(poles, knots, mults, 3);
    const gp_Dir up(0.1, 0.2, 1);
    const struct {
        const char* name;
        TopoDS_Shape face;
        bool seeded;
    } cases[] = {
        {"plane", MakePatch(new Geom_Plane(gp_Ax3(gp::XOY())), -3, 4, -2, 5), false},
        {"cylinder", MakePatch(new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), 6), 0.2, 2.4, 0, 9),
         false},
        {"bspline", MakeBSplineFace(), true},
        {"revolved skew line",
         MakePatch(new Geom_SurfaceOfRevolution(skewLine, axis), 0.3, 2.5, -4, 4), true},
        {"revolved tilted circle",
         MakePatch(new Geom_SurfaceOfRevolution(tiltedCircle, axis), 0.2, 1.9, 0.4, 2.6), true},
        {"extruded line", MakePatch(new Geom_SurfaceOfLinearExtrusion(skewLine, up), -3, 3, 0, 5),
         false},
        {"extruded circle",
         MakePatch(new Geom_SurfaceOfLinearExtrusion(tiltedCircle, up), 0.5, 2.5, 0, 5), false},
        {"extruded spline", MakePatch(new Geom_SurfaceOfLinearExtrusion(wave, up), 0, 1, 0, 5),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TopoDS_Face& face = TopoDS::Face(c.face);
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        double uv[4];
        BRepTools::UVBounds(face, uv[0], uv[1], uv[2], uv[3]);
        EXPECT_EQ(forge_internal::SurfaceSeeds(face, surface, uv).Usable(), c.seeded);

        auto doc = OpenDocument(c.face);
        const auto faces = Faces(Bodies(doc)[0]);
        ASSERT_EQ(faces.size(), 1u);
        for (const double a : {0.13, 0.5, 0.91}) {
            for (const double b : {0.07, 0.62}) {
                const double u = uv[0] + a * (uv[1] - uv[0]), v = uv[2] + b * (uv[3] - uv[2]);
                const gp_Pnt p = surface->Value(u, v);
                const double query[3] = {p.X() * kScale, p.Y() * kScale, p.Z() * kScale};
                double five[5];
                ASSERT_EQ(faces[0]->ProjectPointOnSurface(query, five), S_OK);
                EXPECT_TRUE(Near(five[3], u * kScale, 1e-7)) << five[3] << " " << u * kScale;
                EXPECT_TRUE(Near(five[4], v * kScale, 1e-7)) << five[4] << " " << v * kScale;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(five[k], query[k], 1e-12);
            }
        }
    }
}

// A plate of 20 round holes classified from eight threads at once: the classifier walks its
// boundaries (one per wire) through a list that remembers where it was last read, so a
// classifier shared between threads answers against another thread's wire. Every thread's
// answers are those of one thread.
TEST(OccFaceQuery, EightThreadsClassifyAsOne) {
    BRepBuilderAPI_MakeFace plate(gp_Pln(), -50, 50, -40, 40);
    std::vector<gp_Pnt2d> centres;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) centres.emplace_back(-40 + 20 * i, -30 + 20 * j);
    for (const gp_Pnt2d& c : centres)
        plate.Add(TopoDS::Wire(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(
                                        gp_Ax2(gp_Pnt(c.X(), c.Y(), 0), gp_Dir(0, 0, 1)), 4)))
                .Wire()
                .Reversed()));
    ASSERT_TRUE(plate.IsDone());
    const forge_internal::FaceQuery query(plate.Face());
    // Points in and beside each hole, on a plane whose (u, v) are (x, y).
    std::vector<gp_Pnt2d> probes;
    for (const gp_Pnt2d& c : centres)
        for (int k = 0; k < 12; ++k) {
            const double a = k * M_PI / 6, r = k % 2 == 0 ? 2.0 : 6.0;
            probes.emplace_back(c.X() + r * std::cos(a), c.Y() + r * std::sin(a));
        }
    std::vector<TopAbs_State> serial;
    for (const gp_Pnt2d& p : probes) serial.push_back(query.Classify(p.X(), p.Y()));
    ASSERT_EQ(std::count(serial.begin(), serial.end(), TopAbs_OUT), 120);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round)
                for (size_t k = 0; k < probes.size(); ++k)
                    wrong[t] += query.Classify(probes[k].X(), probes[k].Y()) != serial[k];
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::accumulate(wrong.begin(), wrong.end(), 0), 0);
}
