// Host geometry calls in model units: against Open CASCADE's own answers on millimetre shapes
// held by the Open CASCADE host, and against recording host objects for the call pattern.
#include "geoweave/HostCadCalls.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <atomic>
#include <limits>
#include <thread>

#include "platform/forge/OccFixtures.h"
#include "forge/ForgeCurve.h"

using namespace forge_test;

namespace {

struct FaceCase {
    const char* name;
    TopoDS_Shape shape;
};

std::vector<FaceCase> Cases() {
    return {{"box", MakeBox()}, {"cylinder", MakeCylinder()}, {"bspline", MakeBSplineFace()}};
}

// (u, v) at fractions (a, b) of the face's parameter box, through the wrapper.
void UvAt(IForgeFace* face, double a, double b, double* u, double* v) {
    double uv[4];
    ASSERT_EQ(GetFcxFaceUVBounds(face, uv), 0);
    *u = uv[0] + a * (uv[1] - uv[0]);
    *v = uv[2] + b * (uv[3] - uv[2]);
}

// The Open CASCADE surface whose point at (u, v) is the face's point there.
Handle(Geom_Surface) ModelSurface(const TopoDS_Shape& shape, IForgeFace* face) {
    double u, v;
    UvAt(face, 0.37, 0.61, &u, &v);
    CComPtr<IForgeSurface> surface;
    face->GetSurface(&surface);
    double at[6];
    EXPECT_EQ(EvaluateFcxSurface(surface, u, v, 0, 0, at), 0);
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        Handle(Geom_Surface) s = BRep_Tool::Surface(TopoDS::Face(x.Current()));
        if (s->Value(u, v).Distance(gp_Pnt(at[0], at[1], at[2])) < 1e-9) return s;
    }
    return nullptr;
}

// Every triple of EvaluateFcxSurface at orders (n, n) is Open CASCADE's own derivative.
void ExpectDerivatives(IForgeSurface* surface, const Handle(Geom_Surface)& model, double u,
                       double v, int n) {
    double values[51];
    ASSERT_EQ(EvaluateFcxSurface(surface, u, v, n, n, values), 0);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double* got = values + 3 * (j * (n + 1) + i);
            const gp_XYZ want = i + j == 0 ? model->Value(u, v).XYZ() : model->DN(u, v, i, j).XYZ();
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(Near(got[k], want.Coord(k + 1)))
                    << "order (" << i << "," << j << ") " << got[k] << " " << want.Coord(k + 1);
        }
    }
    const double* normal = values + 3 * (n + 1) * (n + 1);
    EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0, 1e-12);
}

}  // namespace

TEST(HostCadCalls, SurfacePointsDerivativesAndParametersAreInMillimetres) {
    EXPECT_TRUE(GetFcxUnitConversion());
    for (const FaceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.shape);
        for (const auto& face : Faces(Bodies(doc)[0])) {
            Handle(Geom_Surface) model = ModelSurface(c.shape, face);
            ASSERT_FALSE(model.IsNull());
            CComPtr<IForgeSurface> surface;
            face->GetSurface(&surface);
            for (const auto& [a, b] : {std::pair{0.2, 0.3}, {0.5, 0.5}, {0.9, 0.1}}) {
                double u, v;
                UvAt(face, a, b, &u, &v);
                ExpectDerivatives(surface, model, u, v, 1);
                ExpectDerivatives(surface, model, u, v, 2);
                // The point's parameters come back through both point queries.
                const gp_Pnt p = model->Value(u, v);
                const double point[3] = {p.X(), p.Y(), p.Z()};
                double uv[2], five[5];
                ASSERT_EQ(GetFcxFaceUVAtPoint(face, point, uv), 0);
                ASSERT_EQ(GetFcxSurfaceUVAtPoint(face, point, five, nullptr), 0);
                EXPECT_TRUE(Near(uv[0], u, 1e-7) && Near(uv[1], v, 1e-7)) << uv[0] << " " << u;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(five[k], point[k], 1e-9);
                EXPECT_TRUE(Near(five[3], uv[0]) && Near(five[4], uv[1]));
            }
        }
    }
}

TEST(HostCadCalls, ParameterizationKeepsUnboundedAndPeriodicCodes) {
    auto doc = OpenDocument(MakeAll());
    const auto bodies = Bodies(doc);
    const double inf = std::numeric_limits<double>::infinity();

    CComPtr<IForgeSurface> plane;
    Faces(bodies[0])[0]->GetSurface(&plane);
    ForgeSurfaceParameterization p;
    ASSERT_EQ(GetFcxSurfaceParameterization(plane, &p), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.boundKinds[i], FORGE_BOUND_UNBOUNDED);
    EXPECT_EQ(p.bounds[0], -inf);
    EXPECT_EQ(p.bounds[1], inf);

    int halves = 0;
    for (const auto& face : Faces(bodies[1])) {
        CComPtr<IForgeSurface> s;
        face->GetSurface(&s);
        LONG code = 0;
        s->GetKindCode(0, &code);
        if (code != FORGE_SURF_CYLINDER) continue;
        ++halves;
        ASSERT_EQ(GetFcxSurfaceParameterization(s, &p), 0);
        ASSERT_EQ(p.uPropertyCount, 1);
        EXPECT_EQ(p.uProperties[0], FORGE_PARAM_PERIODIC);
        EXPECT_EQ(p.boundKinds[2], FORGE_BOUND_UNBOUNDED);
        EXPECT_EQ(p.bounds[3], inf);
        EXPECT_TRUE(Near(p.bounds[1] - p.bounds[0], 2 * M_PI));
        double uv[4];
        ASSERT_EQ(GetFcxFaceUVBounds(face, uv), 0);
        EXPECT_TRUE(Near(uv[1] - uv[0], M_PI));
        EXPECT_TRUE(Near(uv[3] - uv[2], 20.0));
    }
    EXPECT_EQ(halves, 2);

    CComPtr<IForgeSurface> spline;
    Faces(bodies[2])[0]->GetSurface(&spline);
    ASSERT_EQ(GetFcxSurfaceParameterization(spline, &p), 0);
    const double unit[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.boundKinds[i], FORGE_BOUND_FINITE);
        EXPECT_TRUE(Near(p.bounds[i], unit[i]));
    }
}

TEST(HostCadCalls, ClosestPointsAreOpenCascadesInMillimetres) {
    const gp_Pnt probes[] = {{0, 0, 0}, {12, 40, 17}, {7, 5, -9}, {15, 15, 3}};
    for (const FaceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto doc = OpenDocument(c.shape);
        for (const gp_Pnt& probe : probes) {
            const double query[3] = {probe.X(), probe.Y(), probe.Z()};
            double nearest = 1e300;
            for (const auto& face : Faces(Bodies(doc)[0])) {
                double got[5];
                ASSERT_EQ(GetFcxFiveValuesAtPoint(face, query, got), 0);
                nearest = std::min(nearest, probe.Distance(gp_Pnt(got[0], got[1], got[2])));
                CComPtr<IForgeSurface> surface;
                face->GetSurface(&surface);
                double at[6];
                ASSERT_EQ(EvaluateFcxSurface(surface, got[3], got[4], 0, 0, at), 0);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], got[k], 1e-9);
            }
            BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(probe).Vertex(), c.shape);
            EXPECT_TRUE(Near(nearest, d.Value()));
        }
    }
}

TEST(HostCadCalls, EdgeRangesCurvePointsAndLengthsAreOpenCascadesInMillimetres) {
    OccForgeOptions unsplit;
    unsplit.splitClosedFaces = false;
    for (const TopoDS_Shape& shape : {MakeBox(), MakeCylinder()}) {
        auto doc = OpenDocument(shape, unsplit);
        for (const auto& edge : Edges(Bodies(doc)[0])) {
            double params[kFcxEdgeCurveParamCount];
            ASSERT_EQ(GetFcxEdgeCurveParams(edge, params), 0);
            const double t0 = params[6], t1 = params[7];
            ASSERT_LT(t0, t1);
            CComPtr<IForgeCurve> curve;
            edge->GetCurve(&curve);
            const double tm = t0 + 0.3 * (t1 - t0);
            const double part = GetFcxCurveLength(curve, t0, tm);
            double at[3], mid[3];
            ASSERT_EQ(EvaluateFcxCurve(curve, t0, 0, at), 0);
            ASSERT_EQ(EvaluateFcxCurve(curve, 0.5 * (t0 + t1), 0, mid), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], params[k], 1e-9);
            int matched = 0;
            for (TopExp_Explorer x(shape, TopAbs_EDGE); x.More(); x.Next()) {
                double a, b;
                Handle(Geom_Curve) model = BRep_Tool::Curve(TopoDS::Edge(x.Current()), a, b);
                if (model->Value(t0).Distance(gp_Pnt(at[0], at[1], at[2])) > 1e-9 ||
                    model->Value(0.5 * (t0 + t1)).Distance(gp_Pnt(mid[0], mid[1], mid[2])) > 1e-9)
                    continue;
                ++matched;
                GeomAdaptor_Curve adaptor(model);
                EXPECT_TRUE(Near(part, GCPnts_AbscissaPoint::Length(adaptor, t0, tm)));
            }
            EXPECT_GE(matched, 1);
        }
    }
}

// An edge's (u, v) on each face it bounds, from its parameter curve, at its curve's parameter
// in millimetres: the face's surface there is the edge's point.
TEST(HostCadCalls, EdgeParametersOnTheirFacesAreInMillimetres) {
    for (const TopoDS_Shape& shape : {MakeBox(), MakeCylinder()}) {
        auto doc = OpenDocument(shape);
        int asked = 0;
        for (const auto& face : Faces(Bodies(doc)[0])) {
            CComPtr<IForgeSurface> surface;
            face->GetSurface(&surface);
            LONG n = 0;
            face->GetEdgeCount(&n);
            std::vector<IForgeEdge*> raw(size_t(n), nullptr);
            face->GetEdges(n, raw.data());
            for (const auto& edge : Adopt(raw)) {
                double params[kFcxEdgeCurveParamCount];
                ASSERT_EQ(GetFcxEdgeCurveParams(edge, params), 0);
                CComPtr<IForgeCurve> curve;
                edge->GetCurve(&curve);
                const double t = params[6] + 0.3 * (params[7] - params[6]);
                double uv[2], at[3], on[6];
                ASSERT_EQ(GetFcxEdgeUVOnFace(edge, face, t, uv), 0);
                ASSERT_EQ(EvaluateFcxCurve(curve, t, 0, at), 0);
                ASSERT_EQ(EvaluateFcxSurface(surface, uv[0], uv[1], 0, 0, on), 0);
                EXPECT_LT(gp_Pnt(on[0], on[1], on[2]).Distance(gp_Pnt(at[0], at[1], at[2])), 1e-9);
                ++asked;
            }
        }
        EXPECT_GT(asked, 0);
    }
}

TEST(HostCadCalls, EightThreadsGiveTheSerialAnswers) {
    auto doc = OpenDocument(MakeAll());
    std::vector<CComPtr<IForgeFace>> faces;
    for (const auto& body : Bodies(doc))
        for (const auto& face : Faces(body)) faces.push_back(face);
    // One answer per face: a surface evaluation with second derivatives and a closest point.
    const auto answer = [&faces](size_t i) {
        std::vector<double> out(30 + 5 + 4);
        double* uv = out.data() + 35;
        GetFcxFaceUVBounds(faces[i], uv);
        CComPtr<IForgeSurface> surface;
        faces[i]->GetSurface(&surface);
        EvaluateFcxSurface(surface, 0.5 * (uv[0] + uv[1]), 0.5 * (uv[2] + uv[3]), 2, 2,
                           out.data());
        const double probe[3] = {12, 40, 17};
        GetFcxFiveValuesAtPoint(faces[i], probe, out.data() + 30);
        return out;
    };
    std::vector<std::vector<double>> serial;
    for (size_t i = 0; i < faces.size(); ++i) serial.push_back(answer(i));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < faces.size(); ++i)
                    if (answer((i + t) % faces.size()) != serial[(i + t) % faces.size()])
                        ++mismatches;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
