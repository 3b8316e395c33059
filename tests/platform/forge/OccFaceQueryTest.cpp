// Closest points of bounded faces against Open CASCADE's own point-to-shape distance: the same
// point, on the same kind of support (inside, on an edge, at a vertex), on a table of faces and
// probes around each.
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
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <map>

#include "OccFixtures.h"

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
