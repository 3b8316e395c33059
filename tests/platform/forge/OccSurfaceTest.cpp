// Surface evaluation of the Open CASCADE document: every derivative triple and the normal,
// at every pair of orders the interface allows, on every kind of surface, against Open
// CASCADE's own evaluation of the millimetre surface, scaled to metres, and against finite
// differences of the answers themselves.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "OccFixtures.h"

using namespace forge_test;

namespace {

// A frame tilted off the axes, so that no derivative has zero components by accident.
gp_Ax3 Tilted(const gp_Pnt& origin) {
    return gp_Ax3(origin, gp_Dir(0.2, -0.3, 0.93), gp_Dir(0.95, 0.1, -0.15));
}

// A cubic curve of four spans in the xz plane, the profile of the swept surfaces.
Handle(Geom_BSplineCurve) Profile() {
    TColgp_Array1OfPnt poles(1, 7);
    const double x[7] = {6, 9, 7, 11, 8, 10, 7}, z[7] = {0, 3, 7, 10, 14, 17, 21};
    for (int i = 1; i <= 7; ++i) poles(i) = gp_Pnt(x[i - 1], 0.5 * i, z[i - 1]);
    TColStd_Array1OfReal knots(1, 5);
    TColStd_Array1OfInteger mults(1, 5);
    const double k[5] = {0, 0.2, 0.45, 0.7, 1};
    for (int i = 1; i <= 5; ++i) {
        knots(i) = k[i - 1];
        mults(i) = i == 1 || i == 5 ? 4 : 1;
    }
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

// A rational bicubic B-spline of three spans by two on uneven knots, with a bump.
Handle(Geom_BSplineSurface) RationalPatch() {
    TColgp_Array2OfPnt poles(1, 6, 1, 5);
    TColStd_Array2OfReal weights(1, 6, 1, 5);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 5; ++j) {
            poles(i, j) = gp_Pnt(6.0 * i + 0.7 * j, 5.0 * j - 0.4 * i,
                                 (i == 3 || i == 4) && j == 3 ? 9.0 : 0.3 * i * j);
            weights(i, j) = 1.0 + 0.15 * ((i + 2 * j) % 3);
        }
    }
    TColStd_Array1OfReal uKnots(1, 4), vKnots(1, 3);
    TColStd_Array1OfInteger uMults(1, 4), vMults(1, 3);
    const double uk[4] = {0, 0.3, 0.55, 1}, vk[3] = {-1, 0.2, 2};
    for (int i = 1; i <= 4; ++i) {
        uKnots(i) = uk[i - 1];
        uMults(i) = i == 1 || i == 4 ? 4 : 1;
    }
    for (int i = 1; i <= 3; ++i) {
        vKnots(i) = vk[i - 1];
        vMults(i) = i == 1 || i == 3 ? 4 : 1;
    }
    return new Geom_BSplineSurface(poles, weights, uKnots, vKnots, uMults, vMults, 3, 3);
}

// A biquadratic Bezier patch.
Handle(Geom_BezierSurface) BezierPatch() {
    TColgp_Array2OfPnt poles(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            poles(i, j) = gp_Pnt(8.0 * i, 7.0 * j + i, i == 2 && j == 2 ? 6.0 : 0.5 * i);
    return new Geom_BezierSurface(poles);
}

struct SurfaceCase {
    std::string name;
    Handle(Geom_Surface) surface;
    double uv[4];  // the face's parameter box
};

// One face on each kind of surface the document answers for, on part of its parameter box.
std::vector<SurfaceCase> SurfaceCases() {
    const gp_Pnt o(3, -2, 5);
    const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    return {
        {"plane", new Geom_Plane(Tilted(o)), {-4, 11, -7, 6}},
        {"cylinder", new Geom_CylindricalSurface(Tilted(o), 12), {0.3, 2.9, -5, 8}},
        {"cone", new Geom_ConicalSurface(Tilted(o), 0.4, 7), {0.5, 4.0, -3, 9}},
        {"sphere", new Geom_SphericalSurface(Tilted(o), 9), {0.2, 2.5, -1.1, 1.2}},
        {"torus", new Geom_ToroidalSurface(Tilted(o), 14, 4), {0.1, 2.2, 0.4, 5.5}},
        {"bspline", RationalPatch(), {0, 1, -1, 2}},
        {"bezier", BezierPatch(), {0, 1, 0, 1}},
        {"revolution", new Geom_SurfaceOfRevolution(Profile(), axis), {0.2, 2.6, 0, 1}},
        {"extrusion",
         new Geom_SurfaceOfLinearExtrusion(Profile(), gp_Dir(0.3, 1, 0.2)),
         {0, 1, -4, 12}},
        {"offset", new Geom_OffsetSurface(RationalPatch(), 1.5), {0, 1, -1, 2}},
    };
}

// Parameters at fractions of a box: inside the spans, on the B-spline's inner knots and a
// little outside the box, where the mesher also asks.
const double kFractions[][2] = {{0.5, 0.5}, {0.3, 0.4}, {0.55, 0.2},  {0.11, 0.93},
                                {0.0, 1.0}, {1.0, 0.0}, {0.97, 0.61}, {-0.02, 1.03}};

// Open CASCADE's derivative (i, j) of a surface, by the surface's own D1, D2 or D3 up to total
// order 3 and DN above: in 7.6 a cone's DN(0, 1) lacks its axial part and an offset surface's
// DN differs from its D1 and D2 (the finite differences below side with D1 and D2).
gp_XYZ ModelDerivative(const Handle(Geom_Surface) & s, double u, double v, int i, int j) {
    gp_Pnt p;
    gp_Vec d[10];  // D1U D1V D2U D2V D2UV D3U D3V D3UUV D3UVV
    if (i + j == 0) return s->Value(u, v).XYZ();
    if (i + j > 3) return s->DN(u, v, i, j).XYZ();
    s->D3(u, v, p, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
    const int at[4][4] = {{-1, 1, 3, 6}, {0, 4, 8, -1}, {2, 7, -1, -1}, {5, -1, -1, -1}};
    return d[at[i][j]].XYZ();
}

// A host triple against a model vector scaled by `factor`, within a tight relative tolerance
// of the vector (with a floor, for derivatives that vanish).
::testing::AssertionResult NearVector(const double* got, const gp_XYZ& model, double factor) {
    const gp_XYZ want = model * factor;
    const double error = gp_XYZ(got[0] - want.X(), got[1] - want.Y(), got[2] - want.Z()).Modulus();
    const double tolerance = 1e-9 * std::max(want.Modulus(), 1e-6 * std::abs(factor));
    if (error <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << want.X()
           << ", " << want.Y() << ", " << want.Z() << "), off by " << error;
}

// One document per case holding the case's face, and that face's surface.
void OpenCases(const std::vector<SurfaceCase>& cases, std::vector<CComPtr<CForgeDocument>>& docs,
               std::vector<CComPtr<IForgeSurface>>& surfaces) {
    for (const SurfaceCase& c : cases) {
        const double* b = c.uv;
        docs.push_back(
            OpenDocument(BRepBuilderAPI_MakeFace(c.surface, b[0], b[1], b[2], b[3], 1e-7).Shape()));
        ASSERT_TRUE(docs.back()) << c.name;
        const auto faces = Faces(Bodies(docs.back())[0]);
        ASSERT_EQ(faces.size(), 1u) << c.name;
        surfaces.emplace_back();
        ASSERT_EQ(faces[0]->GetSurface(&surfaces.back()), S_OK);
    }
}

}  // namespace

// Every case is evaluated in turn at each point (more surfaces than a thread keeps evaluators
// for), at every pair of orders, so that each answer also follows a call on another surface.
TEST(OccSurface, EvaluateGivesOpenCascadesDerivativesAndNormalAtEveryOrder) {
    const std::vector<SurfaceCase> cases = SurfaceCases();
    std::vector<CComPtr<CForgeDocument>> docs;
    std::vector<CComPtr<IForgeSurface>> surfaces;
    ASSERT_NO_FATAL_FAILURE(OpenCases(cases, docs, surfaces));
    for (const auto& fraction : kFractions) {
        for (LONG nv = 0; nv <= 3; ++nv) {
            for (LONG nu = 0; nu <= 3; ++nu) {
                for (size_t s = 0; s < cases.size(); ++s) {
                    const SurfaceCase& c = cases[s];
                    const double u = c.uv[0] + fraction[0] * (c.uv[1] - c.uv[0]);
                    const double v = c.uv[2] + fraction[1] * (c.uv[3] - c.uv[2]);
                    SCOPED_TRACE(c.name + " at (" + std::to_string(u) + ", " + std::to_string(v) +
                                 ") orders " + std::to_string(nu) + ", " + std::to_string(nv));
                    double values[3 * 18];  // one triple more than the most asked for
                    std::fill(std::begin(values), std::end(values), -7.0);
                    ASSERT_EQ(surfaces[s]->Evaluate(u * kScale, v * kScale, nu, nv, values), S_OK);
                    for (LONG j = 0; j <= nv; ++j) {
                        for (LONG i = 0; i <= nu; ++i) {
                            const gp_XYZ want = ModelDerivative(c.surface, u, v, i, j);
                            EXPECT_TRUE(NearVector(values + 3 * (j * (nu + 1) + i), want,
                                                   std::pow(kScale, 1.0 - (i + j))))
                                << "(" << i << ", " << j << ")";
                        }
                    }
                    gp_Pnt p;
                    gp_Vec du, dv;
                    c.surface->D1(u, v, p, du, dv);
                    const gp_XYZ normal = du.Crossed(dv).Normalized().XYZ();
                    const double* got = values + 3 * (nu + 1) * (nv + 1);
                    EXPECT_TRUE(NearVector(got, normal, 1.0)) << "normal";
                    // Nothing is written past the normal.
                    EXPECT_EQ(got[3], -7.0);
                }
            }
        }
    }
}

// The mesher asks for the second derivatives at a point in three rectangles of total order 2,
// one after the other. Each answer is still the surface's own at the point asked: after the
// same point on another surface (a spline and its offset, a cylinder), after a point that
// differs only in u or only in v, when the three come in another order, and for third
// derivatives asked at the same point.
TEST(OccSurface, SecondOrderAnswersAreTheSurfacesOwnAtThePointAsked) {
    const std::vector<SurfaceCase> all = SurfaceCases();
    std::vector<SurfaceCase> cases;
    for (const SurfaceCase& c : all)
        if (c.name == "bspline" || c.name == "offset" || c.name == "cylinder") cases.push_back(c);
    ASSERT_EQ(cases.size(), 3u);
    std::vector<CComPtr<CForgeDocument>> docs;
    std::vector<CComPtr<IForgeSurface>> surfaces;
    ASSERT_NO_FATAL_FAILURE(OpenCases(cases, docs, surfaces));
    // Cases 0, 1, 2: the cylinder, the spline, its offset; points inside every box.
    const double p[2] = {0.4, 0.7}, q[2] = {0.4, 0.9}, r[2] = {0.6, 0.7};
    const struct {
        size_t surface;
        const double* uv;
        LONG nu, nv;
    } calls[] = {
        {0, p, 1, 1}, {0, p, 2, 0}, {0, p, 0, 2}, {1, p, 2, 0}, {1, p, 1, 1}, {2, p, 0, 2},
        {2, r, 0, 2}, {2, q, 2, 0}, {2, p, 0, 2}, {0, r, 1, 1}, {0, q, 1, 1}, {0, q, 2, 0},
        {1, q, 1, 1}, {1, q, 2, 0}, {1, q, 2, 1}, {1, q, 1, 2}, {1, q, 0, 2},
    };
    for (const auto& call : calls) {
        const SurfaceCase& c = cases[call.surface];
        const double u = call.uv[0], v = call.uv[1];
        SCOPED_TRACE(c.name + " at (" + std::to_string(u) + ", " + std::to_string(v) + ") orders " +
                     std::to_string(call.nu) + ", " + std::to_string(call.nv));
        double values[3 * 10];
        ASSERT_EQ(
            surfaces[call.surface]->Evaluate(u * kScale, v * kScale, call.nu, call.nv, values),
            S_OK);
        for (LONG j = 0; j <= call.nv; ++j)
            for (LONG i = 0; i <= call.nu; ++i)
                EXPECT_TRUE(NearVector(values + 3 * (j * (call.nu + 1) + i),
                                       ModelDerivative(c.surface, u, v, i, j),
                                       std::pow(kScale, 1.0 - (i + j))))
                    << "(" << i << ", " << j << ")";
    }
}

// Each derivative up to total order 3 is the central difference of the one below it, at points
// inside the spans (across an inner knot a cubic's third derivative jumps). Above order 3 the
// answers are Open CASCADE's DN, which in 7.6 is off for some (a torus's (3, 1), (1, 3) and
// (2, 3), an offset surface's (3, 1) and (3, 2)); the mesher asks for none of those.
TEST(OccSurface, DerivativesAreDerivativesOfThePoint) {
    for (const SurfaceCase& c : SurfaceCases()) {
        const double* b = c.uv;
        auto doc =
            OpenDocument(BRepBuilderAPI_MakeFace(c.surface, b[0], b[1], b[2], b[3], 1e-7).Shape());
        ASSERT_TRUE(doc) << c.name;
        CComPtr<IForgeSurface> surface;
        ASSERT_EQ(Faces(Bodies(doc)[0])[0]->GetSurface(&surface), S_OK);
        // The sixteen triples at (u, v) in model units.
        const auto table = [&](double u, double v) {
            std::vector<gp_XYZ> out(16);
            double values[3 * 17];
            EXPECT_EQ(surface->Evaluate(u * kScale, v * kScale, 3, 3, values), S_OK);
            for (int k = 0; k < 16; ++k) {
                const double factor = std::pow(kScale, 1.0 - (k % 4 + k / 4));
                out[size_t(k)] =
                    gp_XYZ(values[3 * k], values[3 * k + 1], values[3 * k + 2]) / factor;
            }
            return out;
        };
        for (const auto& fraction : {kFractions[0], kFractions[3]}) {
            const double u = b[0] + fraction[0] * (b[1] - b[0]);
            const double v = b[2] + fraction[1] * (b[3] - b[2]);
            const double hu = 1e-5 * (b[1] - b[0]), hv = 1e-5 * (b[3] - b[2]);
            const auto at = table(u, v), east = table(u + hu, v), west = table(u - hu, v),
                       north = table(u, v + hv), south = table(u, v - hv);
            for (int j = 0; j <= 3; ++j) {
                for (int i = 0; i <= 3; ++i) {
                    if (i + j == 0 || i + j > 3) continue;
                    SCOPED_TRACE(c.name + " (" + std::to_string(i) + ", " + std::to_string(j) +
                                 ")");
                    // d/du of (i - 1, j) where there is one, else d/dv of (0, j - 1).
                    const size_t below = size_t(i > 0 ? 4 * j + i - 1 : 4 * (j - 1));
                    const gp_XYZ difference = i > 0 ? (east[below] - west[below]) / (2 * hu)
                                                    : (north[below] - south[below]) / (2 * hv);
                    const gp_XYZ& got = at[size_t(4 * j + i)];
                    const double scale = std::max(
                        {got.Modulus(), difference.Modulus(), 1e-3 * at[below].Modulus(), 1e-9});
                    EXPECT_LT((got - difference).Modulus(), 1e-5 * scale)
                        << "got " << got.X() << " " << got.Y() << " " << got.Z() << ", difference "
                        << difference.X() << " " << difference.Y() << " " << difference.Z();
                }
            }
        }
    }
}

// Threads keep their own evaluators: eight threads evaluating the same surfaces at once, each
// hopping between the spans in its own order, give the serial answers to the bit.
TEST(OccSurface, EvaluationFromSeveralThreadsAnswersAsOne) {
    const std::vector<SurfaceCase> cases = SurfaceCases();
    std::vector<CComPtr<CForgeDocument>> docs;
    std::vector<CComPtr<IForgeSurface>> surfaces;
    ASSERT_NO_FATAL_FAILURE(OpenCases(cases, docs, surfaces));
    // The answers at point k of a 7 x 7 grid, point by point from `first` on, wrapping round.
    constexpr size_t kPoints = 49;
    const auto answers = [&](size_t first) {
        std::vector<double> out(cases.size() * kPoints * 3 * 10);
        for (size_t n = 0; n < kPoints; ++n) {
            const size_t k = (first + 17 * n) % kPoints;
            for (size_t s = 0; s < cases.size(); ++s) {
                const double* b = cases[s].uv;
                const double u = b[0] + (b[1] - b[0]) * double(k % 7) / 6.0;
                const double v = b[2] + (b[3] - b[2]) * double(k / 7) / 6.0;
                surfaces[s]->Evaluate(u * kScale, v * kScale, 2, 2,
                                      &out[(k * cases.size() + s) * 30]);
            }
        }
        return out;
    };
    const std::vector<double> serial = answers(0);
    std::vector<std::vector<double>> parallel(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < parallel.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) parallel[t] = answers(t + size_t(round));
        });
    for (auto& thread : threads) thread.join();
    for (const auto& answers : parallel) EXPECT_EQ(answers, serial);
}

// Where the normal is not defined (a cone's apex) it is given as zeros, at every order.
TEST(OccSurface, NormalIsZeroAtASingularPoint) {
    Handle(Geom_Surface) cone = new Geom_ConicalSurface(Tilted(gp_Pnt(1, 2, 3)), 0.5, 0);
    auto doc = OpenDocument(BRepBuilderAPI_MakeFace(cone, 0.2, 2.0, 0, 10, 1e-7).Shape());
    ASSERT_TRUE(doc);
    CComPtr<IForgeSurface> surface;
    ASSERT_EQ(Faces(Bodies(doc)[0])[0]->GetSurface(&surface), S_OK);
    for (LONG order = 0; order <= 3; ++order) {
        SCOPED_TRACE(order);
        double values[3 * 17];
        ASSERT_EQ(surface->Evaluate(1.0 * kScale, 0.0, order, order, values), S_OK);
        const double* normal = values + 3 * (order + 1) * (order + 1);
        EXPECT_EQ(normal[0], 0.0);
        EXPECT_EQ(normal[1], 0.0);
        EXPECT_EQ(normal[2], 0.0);
        EXPECT_TRUE(NearVector(values, gp_XYZ(1, 2, 3), kScale));
    }
}
