// Answers of the Open CASCADE document in metres against Open CASCADE's own answers on the
// millimetre shapes, scaled.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_DataMapOfShapeReal.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>
#include <limits>

#include "OccFixtures.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeCurve.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeHostApp.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgeMathPoint.h"
#include "forge/ForgeMathUtility.h"
#include "forge/ForgeMathVector.h"
#include "forge/ForgeSurface.h"
#include "forge/ForgeVertex.h"

using namespace forge_test;

namespace {

// The model-unit face behind a host face: the face of `reference` (the same shape prepared
// the same way) whose surface evaluates to the host's point at a host parameter.
struct FaceCase {
    const char* name;
    TopoDS_Shape shape;
};

std::vector<FaceCase> Cases() {
    return {{"box", MakeBox()}, {"cylinder", MakeCylinder()}, {"bspline", MakeBSplineFace()}};
}

// (u, v) in model units at fractions (a, b) of a face's parameter box.
void UvAt(IForgeFace* face, double a, double b, double* u, double* v) {
    double uv[4];
    ASSERT_EQ(face->GetUVBounds(uv), S_OK);
    *u = (uv[0] + a * (uv[1] - uv[0])) / kScale;
    *v = (uv[2] + b * (uv[3] - uv[2])) / kScale;
}

// The Open CASCADE surface of a host face: the host's point at (u, v) decides between the
// candidates (several faces of a body may share a surface, which is fine).
Handle(Geom_Surface) ModelSurface(const TopoDS_Shape& shape, IForgeFace* face) {
    double u, v;
    UvAt(face, 0.37, 0.61, &u, &v);
    CComPtr<IForgeSurface> surface;
    face->GetSurface(&surface);
    double host[6];
    surface->Evaluate(u * kScale, v * kScale, 0, 0, host);
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        Handle(Geom_Surface) s = BRep_Tool::Surface(TopoDS::Face(x.Current()));
        const gp_Pnt p = s->Value(u, v);
        if (p.Distance(gp_Pnt(host[0], host[1], host[2]).XYZ() / kScale) < 1e-9) return s;
    }
    return nullptr;
}

}  // namespace

TEST(OccDocument, TopologyOfTheFixtures) {
    auto doc = OpenDocument(MakeAll());
    ASSERT_TRUE(doc);
    const auto bodies = Bodies(doc);
    ASSERT_EQ(bodies.size(), 3u);
    struct Expected {
        size_t faces, edges, vertices;
        LONG open;
    } expected[] = {{6, 12, 8, 0}, {4, 6, 4, 0}, {1, 4, 4, 4}};  // the side split in two
    for (size_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Faces(bodies[b]).size(), expected[b].faces);
        EXPECT_EQ(Edges(bodies[b]).size(), expected[b].edges);
        EXPECT_EQ(Vertices(bodies[b]).size(), expected[b].vertices);
        LONG open = -1;
        bodies[b]->GetOpenEdgeCount(&open);
        EXPECT_EQ(open, expected[b].open);
    }
}

TEST(OccDocument, EdgesRunOppositeWaysOnTheirTwoFacesAndBoxFacesPointOutwards) {
    auto doc = OpenDocument(MakeAll());
    const auto bodies = Bodies(doc);
    for (size_t b = 0; b < 2; ++b) {
        for (const auto& edge : Edges(bodies[b])) {
            CComPtr<IForgeFace> f1, f2;
            ASSERT_EQ(edge->GetTwoAdjacentFaces(&f1, &f2), S_OK);
            ASSERT_TRUE(f1 && f2);
            VARIANT_BOOL s1 = 0, s2 = 0;
            EXPECT_EQ(edge->GetSenseOnFace(f1, &s1), S_OK);
            EXPECT_EQ(edge->GetSenseOnFace(f2, &s2), S_OK);
            EXPECT_NE(s1, s2);
        }
    }
    // Box faces: the surface normal turned by the face's sense points away from the centre,
    // and the outer loop turns counter-clockwise about that normal.
    const gp_Pnt centre(10 * kScale, 7 * kScale, 17 * kScale);
    for (const auto& face : Faces(bodies[0])) {
        double u, v, values[15];
        UvAt(face, 0.5, 0.5, &u, &v);
        CComPtr<IForgeSurface> surface;
        face->GetSurface(&surface);
        ASSERT_EQ(surface->Evaluate(u * kScale, v * kScale, 1, 1, values), S_OK);
        VARIANT_BOOL reversed;
        face->GetSense(&reversed);
        gp_Vec normal(values[12], values[13], values[14]);
        if (reversed) normal.Reverse();
        EXPECT_GT(gp_Vec(centre, gp_Pnt(values[0], values[1], values[2])).Dot(normal), 0);

        CComPtr<IForgeLoop> loop;
        LONG fetched = 0;
        CComPtr<IForgeEnumLoops> loops;
        face->EnumLoops(&loops);
        ASSERT_EQ(loops->Next(1, &loop, &fetched), S_OK);
        LONG n = 0;
        loop->GetCoEdgeCount(&n);
        std::vector<IForgeCoEdge*> coedges(static_cast<size_t>(n));
        loop->GetCoEdges(n, coedges.data());
        gp_Vec turn(0, 0, 0);
        for (IForgeCoEdge* coedge : coedges) {
            CComPtr<IForgeEdge> edge;
            coedge->GetEdge(&edge);
            VARIANT_BOOL sense;
            coedge->GetSense(&sense);
            double record[FORGE_CURVE_RECORD_SIZE];
            edge->GetCurveParams(record);
            gp_Vec a(record[0], record[1], record[2]), b(record[3], record[4], record[5]);
            turn += sense ? a.Crossed(b) : b.Crossed(a);
            coedge->Release();
        }
        EXPECT_GT(turn.Dot(normal), 0);
    }
}

// Each document answers in its own unit: a millimetre document and an inch one take turns.
TEST(OccDocument, SurfacePointsAndDerivativesAreOpenCascadesInMetres) {
    OccForgeOptions inches;
    inches.metresPerUnit = 0.0254;
    for (const FaceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.shape);
        auto inchDoc = OpenDocument(c.shape, inches);
        const auto faces = Faces(Bodies(doc)[0]), inchFaces = Faces(Bodies(inchDoc)[0]);
        ASSERT_EQ(faces.size(), inchFaces.size());
        for (size_t f = 0; f < faces.size(); ++f) {
            Handle(Geom_Surface) model = ModelSurface(c.shape, faces[f]);
            ASSERT_FALSE(model.IsNull());
            for (const auto& [a, b] : {std::pair{0.2, 0.3}, {0.5, 0.5}, {0.9, 0.1}}) {
                double u, v;
                UvAt(faces[f], a, b, &u, &v);
                for (const auto& [face, scale] :
                     {std::pair{faces[f].p(), kScale}, {inchFaces[f].p(), inches.metresPerUnit}}) {
                    SCOPED_TRACE(scale);
                    CComPtr<IForgeSurface> surface;
                    face->GetSurface(&surface);
                    double values[30];  // ((2 + 1) (2 + 1) + 1) triples
                    ASSERT_EQ(surface->Evaluate(u * scale, v * scale, 2, 2, values), S_OK);
                    for (int j = 0; j <= 2; ++j) {
                        for (int i = 0; i <= 2; ++i) {
                            const double* got = values + 3 * (3 * j + i);
                            const gp_XYZ want =
                                i + j == 0 ? model->Value(u, v).XYZ() : model->DN(u, v, i, j).XYZ();
                            const double factor = std::pow(scale, 1.0 - (i + j));
                            for (int k = 0; k < 3; ++k)
                                EXPECT_TRUE(Near(got[k], want.Coord(k + 1) * factor))
                                    << "(" << i << "," << j << ") " << got[k];
                        }
                    }
                }
            }
        }
    }
}

TEST(OccDocument, ParameterizationCodesAndFaceBounds) {
    auto doc = OpenDocument(MakeAll());
    const auto bodies = Bodies(doc);
    const double inf = std::numeric_limits<double>::infinity();

    // A box face lies on an unbounded plane.
    ForgeSurfaceParameterization plane;
    CComPtr<IForgeSurface> surface;
    Faces(bodies[0])[0]->GetSurface(&surface);
    ASSERT_EQ(surface->GetParameterization(&plane), S_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plane.boundKinds[i], FORGE_BOUND_UNBOUNDED);
    EXPECT_EQ(plane.bounds[0], -inf);
    EXPECT_EQ(plane.bounds[1], inf);
    EXPECT_EQ(plane.uPropertyCount + plane.vPropertyCount, 0);
    LONG code = 0;
    surface->GetKindCode(0, &code);
    EXPECT_EQ(code, FORGE_SURF_PLANE);

    // The cylinder's side: u periodic over 2 pi (times the scale), v unbounded; each half of
    // the split side spans half the period.
    int halves = 0;
    for (const auto& face : Faces(bodies[1])) {
        CComPtr<IForgeSurface> s;
        face->GetSurface(&s);
        s->GetKindCode(0, &code);
        if (code != FORGE_SURF_CYLINDER) continue;
        ++halves;
        ForgeSurfaceParameterization p;
        ASSERT_EQ(s->GetParameterization(&p), S_OK);
        EXPECT_EQ(p.boundKinds[0], FORGE_BOUND_FINITE);
        EXPECT_EQ(p.boundKinds[2], FORGE_BOUND_UNBOUNDED);
        EXPECT_EQ(p.boundKinds[3], FORGE_BOUND_UNBOUNDED);
        EXPECT_EQ(p.bounds[2], -inf);
        ASSERT_EQ(p.uPropertyCount, 1);
        EXPECT_EQ(p.uProperties[0], FORGE_PARAM_PERIODIC);
        EXPECT_EQ(p.vPropertyCount, 0);
        EXPECT_TRUE(Near(p.bounds[1] - p.bounds[0], 2 * M_PI * kScale));
        double uv[4];
        face->GetUVBounds(uv);
        EXPECT_TRUE(Near(uv[1] - uv[0], M_PI * kScale));
        EXPECT_TRUE(Near(uv[3] - uv[2], 20 * kScale));
    }
    EXPECT_EQ(halves, 2);

    // The B-spline sheet: finite bounds [0, 1] x [0, 1] in model parameters.
    CComPtr<IForgeSurface> spline;
    Faces(bodies[2])[0]->GetSurface(&spline);
    ForgeSurfaceParameterization p;
    spline->GetParameterization(&p);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.boundKinds[i], FORGE_BOUND_FINITE);
    EXPECT_TRUE(Near(p.bounds[1], 1 * kScale));
    spline->GetKindCode(0, &code);
    EXPECT_EQ(code, FORGE_SURF_BSPLINE);
    double box[6];
    Faces(bodies[2])[0]->GetBox(box);
    EXPECT_NEAR(box[0], 0.0, 1e-9);
    EXPECT_NEAR(box[3], 0.030, 1e-9);
}

// The enclosing box of every face holds its tight box, in metres too: looser, but not by
// more than a fraction of the face's size.
TEST(OccDocument, EnclosingBoxesHoldTheTightBoxes) {
    for (const FaceCase& c : Cases()) {
        auto doc = OpenDocument(c.shape);
        for (const auto& body : Bodies(doc)) {
            for (const auto& face : Faces(body)) {
                double tight[6], enclosing[6];
                ASSERT_EQ(face->GetBox(tight), S_OK);
                ASSERT_EQ(face->GetEnclosingBox(enclosing), S_OK);
                const double diagonal =
                    std::hypot(tight[3] - tight[0], tight[4] - tight[1], tight[5] - tight[2]);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_LE(enclosing[k], tight[k] + 1e-12) << c.name;
                    EXPECT_GE(enclosing[3 + k], tight[3 + k] - 1e-12) << c.name;
                    EXPECT_GT(enclosing[k], tight[k] - 0.5 * diagonal) << c.name;
                    EXPECT_LT(enclosing[3 + k], tight[3 + k] + 0.5 * diagonal) << c.name;
                }
            }
        }
    }
}

TEST(OccDocument, ClosestPointsAreOpenCascadesInMetres) {
    const gp_Pnt probes[] = {{0, 0, 0}, {12, 40, 17}, {7, 5, -9}, {15, 15, 3}};
    for (const FaceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.shape);
        for (const gp_Pnt& probe : probes) {
            const double query[3] = {probe.X() * kScale, probe.Y() * kScale, probe.Z() * kScale};
            // The nearest of the host faces is Open CASCADE's nearest point of the shape (the
            // cylinder's side is split in two, so faces are compared as a whole).
            double nearest = 1e300;
            for (const auto& face : Faces(Bodies(doc)[0])) {
                double got[5];
                ASSERT_EQ(face->GetClosestPoint(query, got), S_OK);
                const gp_Pnt p = gp_Pnt(got[0], got[1], got[2]).XYZ() / kScale;
                nearest = std::min(nearest, probe.Distance(p));
                // The (u, v) given evaluates to the point.
                CComPtr<IForgeSurface> surface;
                face->GetSurface(&surface);
                double at[6];
                surface->Evaluate(got[3], got[4], 0, 0, at);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], got[k], 1e-12);
            }
            BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(probe).Vertex(), c.shape);
            EXPECT_TRUE(Near(nearest, d.Value()));
        }
    }
}

TEST(OccDocument, ClosestPointOfOneFaceIsOpenCascadesInMetres) {
    // The box's faces are Open CASCADE's own faces: compare each one.
    const TopoDS_Shape box = MakeBox();
    auto doc = OpenDocument(box);
    const gp_Pnt probe(40, 1, 20);
    const double query[3] = {probe.X() * kScale, probe.Y() * kScale, probe.Z() * kScale};
    size_t compared = 0;
    for (const auto& face : Faces(Bodies(doc)[0])) {
        double got[5], box6[6];
        ASSERT_EQ(face->GetClosestPoint(query, got), S_OK);
        face->GetBox(box6);
        for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next()) {
            Bnd_Box b;
            BRepBndLib::AddOptimal(x.Current(), b, false, false);
            double lo[3], hi[3];
            b.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
            if (std::abs(lo[0] * kScale - box6[0]) + std::abs(hi[0] * kScale - box6[3]) +
                    std::abs(lo[1] * kScale - box6[1]) + std::abs(hi[1] * kScale - box6[4]) +
                    std::abs(lo[2] * kScale - box6[2]) + std::abs(hi[2] * kScale - box6[5]) >
                1e-12)
                continue;
            BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(probe).Vertex(), x.Current());
            const gp_Pnt want = d.PointOnShape2(1);
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(Near(got[k], want.Coord(k + 1) * kScale));
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6u);
}

TEST(OccDocument, PointQueriesOnTheSurfaceGiveBackTheirParameters) {
    for (const FaceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.shape);
        for (const auto& face : Faces(Bodies(doc)[0])) {
            CComPtr<IForgeSurface> surface;
            face->GetSurface(&surface);
            double u, v;
            UvAt(face, 0.25, 0.75, &u, &v);
            double point[6];
            surface->Evaluate(u * kScale, v * kScale, 0, 0, point);
            double uv[2], five[5];
            ASSERT_EQ(face->GetParametersAtPoint(point, uv), S_OK);
            ASSERT_EQ(face->ProjectPointOnSurface(point, five), S_OK);
            EXPECT_TRUE(Near(uv[0], u * kScale, 1e-7)) << uv[0] << " " << u * kScale;
            EXPECT_TRUE(Near(uv[1], v * kScale, 1e-7)) << uv[1] << " " << v * kScale;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(five[k], point[k], 1e-12);
            EXPECT_EQ(five[3], uv[0]);
            EXPECT_EQ(five[4], uv[1]);
        }
    }
}

// Projections set up once per surface and reused must answer for the face asked, whatever
// face was asked before: the faces of all three fixtures (more than a thread keeps set up)
// take turns, in one order and then the other; a second document opened after the first is
// gone answers for its own shapes; two faces on one surface answer each for its own range. Probes
// lie a little off the surface along its normal, so each one's foot and parameters are known.
TEST(OccDocument, ProjectionsAnswerForTheFaceAskedWhicheverFaceCameBefore) {
    const double fractions[][2] = {{0.25, 0.75}, {0.5, 0.5}, {0.1, 0.3}, {0.8, 0.9}};
    const double offsets[] = {2e-4, -1e-4};  // metres
    const auto check = [&](IForgeFace* face, const double* ab, double offset) {
        CComPtr<IForgeSurface> surface;
        face->GetSurface(&surface);
        double u, v;
        UvAt(face, ab[0], ab[1], &u, &v);
        double p[6];  // the point and the surface's unit normal
        surface->Evaluate(u * kScale, v * kScale, 0, 0, p);
        const double probe[3] = {p[0] + offset * p[3], p[1] + offset * p[4], p[2] + offset * p[5]};
        double five[5];
        ASSERT_EQ(face->ProjectPointOnSurface(probe, five), S_OK);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(five[k], p[k], 1e-9) << k;
        EXPECT_TRUE(Near(five[3], u * kScale, 1e-6)) << five[3] << " " << u * kScale;
        EXPECT_TRUE(Near(five[4], v * kScale, 1e-6)) << five[4] << " " << v * kScale;
    };
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(7, -4, 3));
    // Two sheets on one B-spline surface, over its two halves: one surface, two ranges.
    TopoDS_Compound halves;
    BRep_Builder builder;
    builder.MakeCompound(halves);
    const Handle(Geom_BSplineSurface) sheet = MakeBSplineSurface();
    builder.Add(halves, BRepBuilderAPI_MakeFace(sheet, 0, 0.5, 0, 1, 1e-7).Shape());
    builder.Add(halves, BRepBuilderAPI_MakeFace(sheet, 0.5, 1, 0, 1, 1e-7).Shape());
    const TopoDS_Shape shapes[] = {MakeAll(), MakeAll().Moved(TopLoc_Location(shift)), halves};
    for (const TopoDS_Shape& shape : shapes) {
        auto doc = OpenDocument(shape);
        std::vector<CComPtr<IForgeFace>> faces;
        for (const auto& body : Bodies(doc))
            for (const auto& face : Faces(body)) faces.push_back(face);
        ASSERT_GE(faces.size(), 2u);
        for (int order = 0; order < 2; ++order) {
            if (order == 1) std::reverse(faces.begin(), faces.end());
            for (const auto& ab : fractions)
                for (const double offset : offsets)
                    for (size_t f = 0; f < faces.size(); ++f) {
                        SCOPED_TRACE(testing::Message() << "order " << order << " face " << f);
                        check(faces[f], ab, offset);
                    }
        }
    }
}

// A sheet of thirty waves 1 mm long (poles 0.5 mm apart, alternately 2 mm above and below),
// shorter than the spacing of the points a projection may start its search from: the start
// nearest a point often lies on another wave, where the search ends on a point of that wave.
// Points on the sheet must still get their own parameters, and points just off it those of
// the whole-surface search.
TEST(OccDocument, ProjectionsOnAWavySheetFindEachPointsOwnWave) {
    const int columns = 61;  // poles across the waves, 0.5 mm apart, alternately up and down
    TColgp_Array2OfPnt poles(1, columns, 1, 4);
    for (int i = 1; i <= columns; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(0.5 * (i - 1), 1.0 * (j - 1), i % 2 ? 2 : -2);
    TColStd_Array1OfReal uKnots(1, columns - 2), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, columns - 2), vMults(1, 2);
    for (int k = 1; k <= columns - 2; ++k) {
        uKnots(k) = k - 1;
        uMults(k) = k == 1 || k == columns - 2 ? 4 : 1;
    }
    vKnots(1) = 0;
    vKnots(2) = 1;
    vMults(1) = vMults(2) = 4;
    const Handle(Geom_BSplineSurface) sheet =
        new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, 3, 3);
    auto doc = OpenDocument(BRepBuilderAPI_MakeFace(sheet, 1e-7).Shape());
    const CComPtr<IForgeFace> face = Faces(Bodies(doc)[0])[0];
    GeomAPI_ProjectPointOnSurf whole;
    whole.Init(sheet, 0, columns - 3, 0, 1);
    const int steps = 97;  // not a multiple of the waves or of the starts
    for (int a = 0; a <= steps; ++a) {
        for (const double b : {0.0, 0.3, 1.0}) {
            double u, v;
            UvAt(face, double(a) / steps, b, &u, &v);
            gp_Pnt on;
            gp_Vec du, dv;
            sheet->D1(u, v, on, du, dv);
            const gp_Dir normal(du.Crossed(dv));
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            for (const double offset : {0.0, 0.05}) {
                if (offset != 0 && a % 3 != 0) continue;  // the whole search is slow here
                const gp_Pnt p = on.Translated(offset * gp_Vec(normal));
                double expectU = u, expectV = v;
                if (offset != 0) {
                    whole.Perform(p);
                    whole.LowerDistanceParameters(expectU, expectV);
                }
                const double probe[3] = {p.X() * kScale, p.Y() * kScale, p.Z() * kScale};
                double five[5];
                ASSERT_EQ(face->ProjectPointOnSurface(probe, five), S_OK);
                EXPECT_NEAR(five[3], expectU * kScale, 1e-10) << "offset " << offset;
                EXPECT_NEAR(five[4], expectV * kScale, 1e-10) << "offset " << offset;
            }
        }
    }
}

TEST(OccDocument, CurveLengthsAndEdgeQueriesAreOpenCascadesInMetres) {
    // Unsplit, every edge is one of Open CASCADE's own.
    OccForgeOptions unsplit;
    unsplit.splitClosedFaces = false;
    for (const TopoDS_Shape& shape : {MakeBox(), MakeCylinder()}) {
        auto doc = OpenDocument(shape, unsplit);
        for (const auto& edge : Edges(Bodies(doc)[0])) {
            double record[FORGE_CURVE_RECORD_SIZE];
            ASSERT_EQ(edge->GetCurveParams(record), S_OK);
            int16_t sense;
            std::memcpy(&sense, reinterpret_cast<BYTE*>(record) + FORGE_CURVE_SENSE_BYTE, 2);
            EXPECT_EQ(sense, 1);
            const double t0 = record[6], t1 = record[7];
            ASSERT_LT(t0, t1);
            CComPtr<IForgeCurve> curve;
            edge->GetCurve(&curve);
            double length = 0, part = 0;
            ASSERT_EQ(curve->GetLength(t0, t1, &length), S_OK);
            ASSERT_EQ(curve->GetLength(t0, t0 + 0.3 * (t1 - t0), &part), S_OK);
            int matched = 0;
            // Circles of radius 10 and lines of 10, 20 and 30 mm.
            const double full = length / kScale;
            EXPECT_TRUE(Near(full, 2 * M_PI * 10) || Near(full, 10.0) || Near(full, 20.0) ||
                        Near(full, 30.0))
                << full;
            // Open CASCADE's own length of the same stretch.
            double at[3], mid[3];
            edge->Evaluate(t0, 0, at);
            edge->Evaluate(0.5 * (t0 + t1), 0, mid);
            for (TopExp_Explorer x(shape, TopAbs_EDGE); x.More(); x.Next()) {
                double a, b;
                Handle(Geom_Curve) model = BRep_Tool::Curve(TopoDS::Edge(x.Current()), a, b);
                if (model->Value(t0 / kScale).Distance(gp_Pnt(at[0], at[1], at[2]).XYZ() / kScale) >
                        1e-9 ||
                    model->Value(0.5 * (t0 + t1) / kScale)
                            .Distance(gp_Pnt(mid[0], mid[1], mid[2]).XYZ() / kScale) > 1e-9)
                    continue;
                ++matched;
                GeomAdaptor_Curve adaptor(model);
                const double want = GCPnts_AbscissaPoint::Length(adaptor, t0 / kScale,
                                                                 (t0 + 0.3 * (t1 - t0)) / kScale);
                EXPECT_TRUE(Near(part, want * kScale));
            }
            EXPECT_GE(matched, 1);
            // Ends of the record, the vertices and the closest point of a point off the edge.
            CComPtr<IForgeVertex> start, end;
            if (edge->GetStartVertex(&start) == S_OK) {
                ASSERT_EQ(edge->GetEndVertex(&end), S_OK);
                double s[3], e[3];
                start->GetPoint(s);
                end->GetPoint(e);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(s[k], record[k], 1e-12);
                    EXPECT_NEAR(e[k], record[3 + k], 1e-12);
                }
            }
            double d[6];
            ASSERT_EQ(edge->Evaluate(0.5 * (t0 + t1), 1, d), S_OK);
            const double off[3] = {d[0] * 1.5, d[1] * 1.5, d[2]};
            double nearest[4];
            ASSERT_EQ(edge->GetClosestPoint(off, nearest), S_OK);
            EXPECT_GE(nearest[3], t0);
            EXPECT_LE(nearest[3], t1);
            double back[3];
            edge->Evaluate(nearest[3], 0, back);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], nearest[k], 1e-12);
        }
    }
}

TEST(OccDocument, ClosedEdgesHaveNoVertices) {
    // Unsplit, the cylinder's rims are closed edges.
    OccForgeOptions options;
    options.splitClosedFaces = false;
    auto doc = OpenDocument(MakeCylinder(), options);
    int closed = 0;
    for (const auto& edge : Edges(Bodies(doc)[0])) {
        CComPtr<IForgeVertex> start;
        if (edge->GetStartVertex(&start) == S_FALSE) {
            EXPECT_FALSE(start);
            ++closed;
        }
    }
    EXPECT_EQ(closed, 2);
}

// Areas the caller measured are answered for the very faces it measured; a face the document
// rebuilt (the cylinder's, split at its seam) or one placed elsewhere is integrated anew.
TEST(OccDocument, KnownAreasAnswerOnlyForTheirOwnFaces) {
    const TopoDS_Shape box = MakeBox(), cylinder = MakeCylinder();
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(100, 0, 0));
    const TopoDS_Shape moved = box.Moved(TopLoc_Location(shift));
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, box);
    builder.Add(both, moved);
    builder.Add(both, cylinder);

    // Marks no integration could give: 1, 2, ... square millimetres.
    TopTools_DataMapOfShapeReal known;
    double mark = 0;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) known.Bind(f.Current(), ++mark);
    for (TopExp_Explorer f(cylinder, TopAbs_FACE); f.More(); f.Next())
        known.Bind(f.Current(), ++mark);
    OccForgeOptions options;
    options.knownAreas = &known;
    auto doc = OpenDocument(both, options);
    const auto bodies = Bodies(doc);
    ASSERT_EQ(bodies.size(), 3u);

    auto areas = [](IForgeBody* body) {
        std::vector<double> out;
        for (const auto& face : Faces(body)) {
            double area = 0;
            EXPECT_EQ(face->GetArea(&area), S_OK);
            out.push_back(area / (kScale * kScale));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto expectAreas = [&](IForgeBody* body, const std::vector<double>& expected) {
        const std::vector<double> got = areas(body);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9);
    };
    expectAreas(bodies[0], {1, 2, 3, 4, 5, 6});
    expectAreas(bodies[1], {200, 200, 300, 300, 600, 600});
    double cylinderArea = 0;
    for (double a : areas(bodies[2])) cylinderArea += a;
    EXPECT_NEAR(cylinderArea, 2 * M_PI * 10 * 20 + 2 * M_PI * 10 * 10, 1e-6);
}

TEST(OccDocument, RaysAreasBoxesAndTessellation) {
    auto doc = OpenDocument(MakeBox());
    CComPtr<CForgeHostApp> app;
    app.Attach(CForgeHostApp::Create());
    CComPtr<IForgeMathUtility> math;
    app->GetMathUtility(&math);
    double total = 0;
    int hits = 0;
    for (const auto& face : Faces(Bodies(doc)[0])) {
        double area = 0, box[6];
        face->GetArea(&area);
        total += area;
        face->GetBox(box);
        for (int k = 0; k < 3; ++k) EXPECT_LE(box[k], box[3 + k]);
        // A ray from the box centre along +x meets exactly the face at x = 15 mm.
        const double o[3] = {0.010, 0.007, 0.017}, dir[3] = {1, 0, 0};
        CComPtr<IForgeMathPoint> origin, hit;
        CComPtr<IForgeMathVector> direction;
        math->CreatePoint(o, &origin);
        math->CreateVector(dir, &direction);
        if (face->IntersectRay(origin, direction, &hit) == S_OK) {
            ++hits;
            double p[3];
            hit->GetCoordinates(p);
            EXPECT_NEAR(p[0], 0.015, 1e-12);
            EXPECT_NEAR(p[1], 0.007, 1e-12);
        }
        LONG triangles = 0;
        face->GetTessellationTriangleCount(&triangles);
        EXPECT_GE(triangles, 2);
        std::vector<float> xyz(size_t(triangles) * 9);
        EXPECT_EQ(face->GetTessellationTriangles(triangles, xyz.data()), S_OK);
        EXPECT_EQ(face->GetTessellationTriangles(triangles + 1, xyz.data()), E_INVALIDARG);
        for (size_t i = 0; i < xyz.size(); i += 3) EXPECT_LE(xyz[i], 0.0150001f);
    }
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(Near(total, 2 * (200 + 300 + 600) * kScale * kScale));
}

// A shape whose faces all carry a triangulation (the host's display mesh) keeps it, also where
// it is coarser than the document's own would be; a bare shape gets the document's own.
TEST(OccDocument, ATriangulationEveryFaceCarriesIsKept) {
    const TopoDS_Shape meshed = MakeBSplineFace();
    BRepMesh_IncrementalMesh(meshed, 5.0, false, 0.5, false);
    TopLoc_Location placement;
    const int made = BRep_Tool::Triangulation(
                         TopoDS::Face(TopExp_Explorer(meshed, TopAbs_FACE).Current()), placement)
                         ->NbTriangles();
    auto count = [](const TopoDS_Shape& shape) {
        auto doc = OpenDocument(shape);
        LONG triangles = 0;
        Faces(Bodies(doc)[0])[0]->GetTessellationTriangleCount(&triangles);
        return int(triangles);
    };
    EXPECT_EQ(count(meshed), made);
    EXPECT_GT(count(MakeBSplineFace()), 2 * made);
}

TEST(OccDocument, FaceComparison) {
    // Two boxes sharing the face x = 15 mm, and the first box's own faces.
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, MakeBox());
    builder.Add(both, BRepPrimAPI_MakeBox(gp_Pnt(15, -3, 2), 10, 20, 30).Shape());
    auto doc = OpenDocument(both);
    const auto bodies = Bodies(doc);
    auto faceAtX = [](IForgeBody* body, double x) -> CComPtr<IForgeFace> {
        for (const auto& f : Faces(body)) {
            double box[6];
            f->GetBox(box);
            if (std::abs(box[0] - x) < 1e-9 && std::abs(box[3] - x) < 1e-9) return f;
        }
        return {};
    };
    CComPtr<IForgeFace> a = faceAtX(bodies[0], 0.015), b = faceAtX(bodies[1], 0.015);
    CComPtr<IForgeFace> other = faceAtX(bodies[0], 0.005);
    ASSERT_TRUE(a && b && other);
    LONG result = -1;
    EXPECT_EQ(a->CompareWith(b, 1e-5, &result), S_OK);
    EXPECT_EQ(result, FORGE_FACES_COINCIDE);
    EXPECT_EQ(a->CompareWith(a, 0, &result), S_OK);
    EXPECT_EQ(result, FORGE_FACES_COINCIDE);
    EXPECT_EQ(a->CompareWith(other, 1e-5, &result), S_OK);
    EXPECT_EQ(result, FORGE_FACES_DIFFER);
    EXPECT_EQ(a->CompareWith(nullptr, 1e-5, &result), E_INVALIDARG);
}
