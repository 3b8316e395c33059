// The (u, v) of an edge's points on its faces, from the edges' own parameter curves.
#include <array>
#include <cmath>

#include "OccFixtures.h"

using namespace forge_test;

namespace {

// The edge's curve record: start point, end point, parameter range (host units).
std::array<double, FORGE_CURVE_RECORD_SIZE> Record(IForgeEdge* edge) {
    std::array<double, FORGE_CURVE_RECORD_SIZE> record{};
    EXPECT_EQ(edge->GetCurveParams(record.data()), S_OK);
    return record;
}

// The edge's point at host parameter t.
gp_Pnt EdgePoint(IForgeEdge* edge, double t) {
    double xyz[3];
    EXPECT_EQ(edge->Evaluate(t, 0, xyz), S_OK);
    return gp_Pnt(xyz[0], xyz[1], xyz[2]);
}

// The point of the face's surface at (u, v), host units.
gp_Pnt SurfacePoint(IForgeFace* face, const double uv[2]) {
    CComPtr<IForgeSurface> surface;
    EXPECT_EQ(face->GetSurface(&surface), S_OK);
    double values[6];
    EXPECT_EQ(surface->Evaluate(uv[0], uv[1], 0, 0, values), S_OK);
    return gp_Pnt(values[0], values[1], values[2]);
}

}  // namespace

// The wedge's sides bulge off their straight parameter curves by 0.05 mm. Given a tolerance
// that covers the bulge, every side answers with its parameter curve: the straight side at the
// same fraction of its range. Given one below the bulge, the file's curves disagree: the two
// bulging sides are refused (the caller projects), the straight one still answers.
TEST(OccEdge, ParametersOnFaceFollowTheFilesCurveWithinItsTolerances) {
    constexpr double kBulge = 0.05;
    for (const double tolerance : {2 * kBulge, 0.5 * kBulge}) {
        SCOPED_TRACE(tolerance);
        auto doc = OpenDocument(MakeBulgingWedge(2.0, kBulge, tolerance));
        CComPtr<IForgeBody> body = Bodies(doc)[0];
        CComPtr<IForgeFace> face = Faces(body)[0];
        int bulging = 0;
        for (const auto& edge : Edges(body)) {
            const auto r = Record(edge);
            const double t0 = r[6], t1 = r[7];
            const gp_Pnt middle = EdgePoint(edge, 0.5 * (t0 + t1));
            const gp_Pnt chord((r[0] + r[3]) / 2, (r[1] + r[4]) / 2, (r[2] + r[5]) / 2);
            const bool bulges = middle.Distance(chord) > 0.1 * kBulge * kScale;
            bulging += bulges;
            for (int i = 0; i <= 20; ++i) {
                const double f = i / 20.0, t = t0 + f * (t1 - t0);
                double uv[2] = {-7, -7};
                const HRESULT result = edge->GetParametersOnFace(face, t, uv);
                if (bulges && tolerance < kBulge) {
                    EXPECT_EQ(result, S_FALSE) << i;
                    EXPECT_EQ(uv[0], -7);  // untouched
                    continue;
                }
                ASSERT_EQ(result, S_OK) << i;
                EXPECT_NEAR(uv[0], r[0] + f * (r[3] - r[0]), 1e-12) << i;
                EXPECT_NEAR(uv[1], r[1] + f * (r[4] - r[1]), 1e-12) << i;
            }
        }
        EXPECT_EQ(bulging, 2);
    }
}

// On a box every edge's (u, v) on each of its faces is where that face's surface meets the
// edge's point, whichever way the face's plane is parameterised.
TEST(OccEdge, ParametersOnFaceMapBackToTheEdgesPoints) {
    auto doc = OpenDocument(MakeBox());
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    int asked = 0;
    for (const auto& face : Faces(body)) {
        LONG n = 0;
        face->GetEdgeCount(&n);
        std::vector<IForgeEdge*> raw(size_t(n), nullptr);
        face->GetEdges(n, raw.data());
        for (const auto& edge : Adopt(raw)) {
            const auto r = Record(edge);
            for (const double f : {0.0, 0.3, 1.0}) {
                const double t = r[6] + f * (r[7] - r[6]);
                double uv[2];
                ASSERT_EQ(edge->GetParametersOnFace(face, t, uv), S_OK);
                EXPECT_LT(SurfacePoint(face, uv).Distance(EdgePoint(edge, t)), 1e-12);
                ++asked;
            }
        }
    }
    EXPECT_EQ(asked, 6 * 4 * 3);
}

// What the call cannot answer: a face the edge does not bound, a parameter beyond the edge,
// no output, and a seam (a cylinder left whole), whose two parameter curves on its one face
// one (edge, face) question cannot tell apart.
TEST(OccEdge, ParametersOnFaceRefuseWhatTheyCannotAnswer) {
    auto box = OpenDocument(MakeBox());
    CComPtr<IForgeBody> body = Bodies(box)[0];
    const auto faces = Faces(body);
    CComPtr<IForgeEdge> edge = Edges(body)[0];
    CComPtr<IForgeFace> first, second;
    ASSERT_EQ(edge->GetTwoAdjacentFaces(&first, &second), S_OK);
    CComPtr<IForgeFace> other;
    for (const auto& face : faces)
        if (face.p() != first.p() && face.p() != second.p()) other = face;
    ASSERT_TRUE(other);
    const auto r = Record(edge);
    const double beyond = r[7] + 0.01 * (r[7] - r[6]);
    double uv[2];
    EXPECT_EQ(edge->GetParametersOnFace(other, r[6], uv), E_INVALIDARG);
    EXPECT_EQ(edge->GetParametersOnFace(first, beyond, uv), S_FALSE);
    EXPECT_EQ(edge->GetParametersOnFace(first, r[6], nullptr), E_POINTER);
    EXPECT_EQ(edge->GetParametersOnFace(first, r[7], uv), S_OK);

    OccForgeOptions whole;
    whole.splitClosedFaces = false;
    auto cylinder = OpenDocument(MakeCylinder(), whole);
    CComPtr<IForgeBody> solid = Bodies(cylinder)[0];
    int seams = 0, circles = 0;
    for (const auto& e : Edges(solid)) {
        const auto rc = Record(e);
        const bool seam = std::abs(rc[2] - rc[5]) > 1e-6;  // runs along the axis
        CComPtr<IForgeFace> a, b;
        e->GetTwoAdjacentFaces(&a, &b);
        for (const auto& face : {a, b}) {
            if (!face) continue;
            const HRESULT result = e->GetParametersOnFace(face, 0.5 * (rc[6] + rc[7]), uv);
            seams += seam && result == S_FALSE;
            circles += !seam && result == S_OK;
        }
    }
    EXPECT_EQ(seams, 1);
    EXPECT_EQ(circles, 4);  // two circles, each on a cap and on the side
}
