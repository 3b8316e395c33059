// The call pattern of the host geometry wrappers over recording host objects: what reaches
// the host, what comes back converted, references held and dropped, refusals without a call.
#include <gtest/gtest.h>

#include <vector>

#include "geoweave/HostCadCalls.h"

namespace {

// Reference counting for the recording objects (never deleted by a count of zero: they live
// on the test's stack, and the count shows whether every reference came back).
template <class I>
struct Counted : I {
    ULONG refs = 1;
    int calls = 0;
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

// A curve whose point is (0.001, 0.002, 0.003) m with derivative (4, 5, 6); records t.
struct FakeCurve : Counted<IForgeCurve> {
    double lastT = 0;
    HRESULT result = 0;
    HRESULT GetLength(double t0, double t1, double* length) override {
        ++calls;
        *length = t1 - t0;
        return 0;
    }
    HRESULT Evaluate(double t, LONG, double* values) override {
        ++calls;
        lastT = t;
        const double v[6] = {0.001, 0.002, 0.003, 4, 5, 6};
        for (int i = 0; i < 6; ++i) values[i] = v[i];
        return result;
    }
    HRESULT GetClosestPoint(const double*, double*) override { return E_NOTIMPL; }
};

// A surface that writes value i + 1 at position i; kind codes as set; records (u, v).
struct FakeSurface : Counted<IForgeSurface> {
    std::vector<LONG> codes;
    int codeCalls = 0;
    double lastUv[2] = {0, 0};
    HRESULT GetParameterization(ForgeSurfaceParameterization*) override { return E_NOTIMPL; }
    HRESULT Evaluate(double u, double v, LONG nu, LONG nv, double* values) override {
        ++calls;
        lastUv[0] = u;
        lastUv[1] = v;
        for (int i = 0; i < ((nu + 1) * (nv + 1) + 1) * 3; ++i) values[i] = i + 1;
        return 0;
    }
    HRESULT GetKindCodeCount(LONG* count) override {
        *count = LONG(codes.size());
        return 0;
    }
    HRESULT GetKindCode(LONG index, LONG* code) override {
        ++codeCalls;
        *code = codes[size_t(index)];
        return 0;
    }
};

// A face over a FakeSurface whose projection answers (1, 2, 3, 4, 5) mm in metres.
struct FakeFace : Counted<IForgeFace> {
    FakeSurface* surface = nullptr;
    double lastPoint[3] = {0, 0, 0};
    HRESULT GetEntityId(LONG, LONG, LONG*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetEntityId(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetSense(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSurface(IForgeSurface** out) override {
        *out = surface;
        if (surface) surface->AddRef();
        return 0;
    }
    HRESULT GetBody(IForgeBody**) override { return E_NOTIMPL; }
    HRESULT GetLoopCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetLoops(LONG, IForgeLoop**) override { return E_NOTIMPL; }
    HRESULT EnumLoops(IForgeEnumLoops**) override { return E_NOTIMPL; }
    HRESULT GetEdgeCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetEdges(LONG, IForgeEdge**) override { return E_NOTIMPL; }
    HRESULT GetBox(double*) override { return E_NOTIMPL; }
    HRESULT GetEnclosingBox(double*) override { return E_NOTIMPL; }
    HRESULT GetUVBounds(double*) override { return E_NOTIMPL; }
    HRESULT GetArea(double*) override { return E_NOTIMPL; }
    HRESULT GetParametersAtPoint(const double*, double*) override { return E_NOTIMPL; }
    HRESULT ProjectPointOnSurface(const double* point, double* result) override {
        ++calls;
        for (int i = 0; i < 3; ++i) lastPoint[i] = point[i];
        for (int i = 0; i < 5; ++i) result[i] = (i + 1) * 0.001;
        return 0;
    }
    HRESULT GetClosestPoint(const double*, double*) override { return E_NOTIMPL; }
    HRESULT IntersectRay(IForgeMathPoint*, IForgeMathVector*, IForgeMathPoint**) override {
        return E_NOTIMPL;
    }
    HRESULT CompareWith(IForgeFace*, double, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTessellationTriangleCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTessellationTriangles(LONG, float*) override { return E_NOTIMPL; }
};

}  // namespace

TEST(HostCadCallPattern, CurveValuesConvertBothWaysOnlyAfterSuccess) {
    FakeCurve curve;
    double values[6];
    ASSERT_EQ(EvaluateFcxCurve(&curve, 5.0, 1, values), 0);
    EXPECT_DOUBLE_EQ(curve.lastT, 0.005);
    EXPECT_DOUBLE_EQ(values[0], 1.0);
    EXPECT_DOUBLE_EQ(values[1], 2.0);
    EXPECT_DOUBLE_EQ(values[2], 3.0);
    EXPECT_EQ(values[3], 4.0);  // the derivative with respect to the parameter stays
    EXPECT_DOUBLE_EQ(GetFcxCurveLength(&curve, 1.0, 3.0), 2.0);

    curve.result = E_INVALIDARG;
    EXPECT_EQ(EvaluateFcxCurve(&curve, 5.0, 0, values), E_INVALIDARG);
    EXPECT_EQ(values[0], 0.001);
    EXPECT_EQ(curve.refs, 1u);
}

TEST(HostCadCallPattern, SurfaceDerivativesScaleByTheirOrder) {
    FakeSurface surface;
    double values[30];
    ASSERT_EQ(EvaluateFcxSurface(&surface, 2.0, 3.0, 1, 1, values), 0);
    EXPECT_DOUBLE_EQ(surface.lastUv[0], 0.002);
    EXPECT_DOUBLE_EQ(surface.lastUv[1], 0.003);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(values[i], (i + 1) * 1000.0);
    for (int i = 3; i < 9; ++i) EXPECT_EQ(values[i], i + 1) << i;    // first derivatives
    for (int i = 12; i < 15; ++i) EXPECT_EQ(values[i], i + 1) << i;  // the normal

    ASSERT_EQ(EvaluateFcxSurface(&surface, 2.0, 3.0, 2, 2, values), 0);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(values[i], (i + 1) * 1000.0);
    for (int i : {3, 4, 5, 9, 10, 11}) EXPECT_EQ(values[i], i + 1) << i;
    for (int i : {6, 7, 8, 12, 13, 14, 18, 19, 20})
        EXPECT_DOUBLE_EQ(values[i], (i + 1) * 0.001) << i;
    for (int i = 27; i < 30; ++i) EXPECT_EQ(values[i], i + 1) << i;  // the normal
    EXPECT_EQ(surface.refs, 1u);
}

TEST(HostCadCallPattern, KindByteAndKindCodesDecideTheFiveValueQuery) {
    FakeSurface surface;
    FakeFace face;
    face.surface = &surface;
    const double point[3] = {1, 2, 3};
    double values[5] = {};
    const uint8_t refused = 1, allowed = 0;

    EXPECT_EQ(GetFcxSurfaceUVAtPoint(&face, point, values, &refused), 1);
    EXPECT_EQ(face.calls, 0);
    surface.codes = {12, 35, 40};
    ASSERT_EQ(GetFcxSurfaceUVAtPoint(&face, point, values, &allowed), 0);
    EXPECT_EQ(surface.codeCalls, 0);  // the byte replaces the kind test
    EXPECT_DOUBLE_EQ(face.lastPoint[2], 0.003);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(values[i], i + 1.0);

    face.calls = 0;
    EXPECT_EQ(GetFcxSurfaceUVAtPoint(&face, point, values, nullptr), 1);
    EXPECT_EQ(face.calls, 0);
    EXPECT_EQ(surface.codeCalls, 2);  // stops at the 35

    surface.codes.clear();
    EXPECT_EQ(CheckFcxSurfaceKind(&face), 0);
    surface.codes = {41, 35};
    EXPECT_EQ(CheckFcxSurfaceKind(&face), 1);
    FakeFace bare;
    EXPECT_EQ(CheckFcxSurfaceKind(&bare), 0);
    EXPECT_EQ(face.refs, 1u);
    EXPECT_EQ(surface.refs, 1u);
}

TEST(HostCadCallPattern, NullObjectOrOutputGivesOneWithoutAHostCall) {
    FakeCurve curve;
    FakeSurface surface;
    FakeFace face;
    face.surface = &surface;
    const double point[3] = {1, 2, 3};
    double out[8];
    ForgeSurfaceParameterization record;
    EXPECT_EQ(EvaluateFcxCurve(&curve, 0, 0, nullptr), 1);
    EXPECT_EQ(EvaluateFcxCurve(nullptr, 0, 0, out), 1);
    EXPECT_EQ(EvaluateFcxSurface(&surface, 0, 0, 1, 1, nullptr), 1);
    EXPECT_EQ(EvaluateFcxSurface(nullptr, 0, 0, 1, 1, out), 1);
    EXPECT_EQ(GetFcxSurfaceUVAtPoint(&face, point, nullptr, nullptr), 1);
    EXPECT_EQ(GetFcxSurfaceUVAtPoint(&face, nullptr, out, nullptr), 1);
    EXPECT_EQ(GetFcxSurfaceUVAtPoint(nullptr, point, out, nullptr), 1);
    EXPECT_EQ(GetFcxFaceUVAtPoint(&face, point, nullptr), 1);
    EXPECT_EQ(GetFcxFaceUVAtPoint(nullptr, point, out), 1);
    EXPECT_EQ(GetFcxFaceUVBounds(&face, nullptr), 1);
    EXPECT_EQ(GetFcxFaceUVBounds(nullptr, out), 1);
    EXPECT_EQ(GetFcxFiveValuesAtPoint(&face, point, nullptr), 1);
    EXPECT_EQ(GetFcxFiveValuesAtPoint(nullptr, point, out), 1);
    EXPECT_EQ(GetFcxEdgeCurveParams(nullptr, out), 1);
    EXPECT_EQ(GetFcxEdgeUVOnFace(nullptr, &face, 0, out), 1);
    EXPECT_EQ(GetFcxSurfaceParameterization(&surface, nullptr), 1);
    EXPECT_EQ(GetFcxSurfaceParameterization(nullptr, &record), 1);
    EXPECT_EQ(CheckFcxSurfaceKind(nullptr), 0);
    EXPECT_EQ(GetFcxCurveLength(nullptr, 0, 1), 0.0);
    EXPECT_EQ(curve.calls + surface.calls + face.calls + surface.codeCalls, 0);
    EXPECT_EQ(curve.refs + surface.refs + face.refs, 3u);
}

TEST(HostCadCallPattern, UnitModeGuardRestoresTheFlag) {
    EXPECT_TRUE(GetFcxUnitConversion());
    {
        FcxUnitModeGuard off(false);
        EXPECT_FALSE(GetFcxUnitConversion());
        FakeCurve curve;
        double values[6];
        ASSERT_EQ(EvaluateFcxCurve(&curve, 5.0, 0, values), 0);
        EXPECT_EQ(curve.lastT, 5.0);
        EXPECT_EQ(values[0], 0.001);
        {
            FcxUnitModeGuard on(true);
            EXPECT_TRUE(GetFcxUnitConversion());
        }
        EXPECT_FALSE(GetFcxUnitConversion());
    }
    EXPECT_TRUE(GetFcxUnitConversion());
    PopFcxUnitMode();  // an empty stack changes nothing
    EXPECT_TRUE(GetFcxUnitConversion());
}
