// The channel mesher's callbacks: p-curve and surface evaluation with only the asked outputs
// written, the two size callbacks, and failed patch ids collected from the mesher's messages.
#include <gtest/gtest.h>

#include <Geom2d_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <cstdio>
#include <fstream>
#include <gp_Ax22d.hxx>
#include <gp_Ax3.hxx>
#include <sstream>
#include <string>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "lattix/context.h"
#include "lattix/message.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"

namespace {

constexpr double kUnset = 99.0;

// Three outputs preset to kUnset.
struct Out3 {
    double v[3] = {kUnset, kUnset, kUnset};
    bool Written() const { return v[0] != kUnset; }
};

void ExpectVec(const Out3& out, const gp_XYZ& want) {
    EXPECT_NEAR(out.v[0], want.X(), 1e-12);
    EXPECT_NEAR(out.v[1], want.Y(), 1e-12);
    EXPECT_NEAR(out.v[2], want.Z(), 1e-12);
}

TEST(CadMesherCallbacks, PCurveGivesPointAndDerivativesAsked) {
    Handle(Geom2d_Circle) circle = new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(1, 2), gp_Dir2d(1, 0)), 3);
    const double t = 0.7;
    double uv[2], d1[2], d2[2];
    CadMesherPCurveCallback(t, uv, d1, d2, circle.get());
    EXPECT_NEAR(uv[0], 1 + 3 * std::cos(t), 1e-12);
    EXPECT_NEAR(uv[1], 2 + 3 * std::sin(t), 1e-12);
    EXPECT_NEAR(d1[0], -3 * std::sin(t), 1e-12);
    EXPECT_NEAR(d2[1], -3 * std::sin(t), 1e-12);
    double only[2] = {kUnset, kUnset};
    EXPECT_EQ(CadMesherPCurveCallback(t, nullptr, only, nullptr, circle.get()), 0);
    EXPECT_NEAR(only[1], 3 * std::cos(t), 1e-12);
}

TEST(CadMesherCallbacks, SurfaceWritesOnlyWhatItsRuleGives) {
    Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 2.0);
    const double uv[2] = {0.4, 1.5};
    gp_Pnt p;
    gp_Vec du, dv, duu, dvv, duv;
    cylinder->D2(uv[0], uv[1], p, du, dv, duu, dvv, duv);
    // Which outputs are passed -> which are written (point, du, dv, second derivatives).
    struct Case {
        bool point, u, v, second;
        bool wantPoint, wantFirst, wantSecond;
    };
    const Case cases[] = {
        {true, false, false, false, true, false, false},  // point alone: Value
        {true, true, false, false, true, false, false},   // one first derivative: point only
        {true, true, true, false, true, true, false},     // D1
        {false, true, false, true, false, false, true},   // second with one first: no first
        {true, true, true, true, true, true, true},       // D2 everything
        {false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Out3 xyz, u, v, uu, uvd, vv;
        CadMesherSurfaceCallback(uv, c.point ? xyz.v : nullptr, c.u ? u.v : nullptr,
                                 c.v ? v.v : nullptr, c.second ? uu.v : nullptr,
                                 c.second ? uvd.v : nullptr, c.second ? vv.v : nullptr,
                                 cylinder.get());
        EXPECT_EQ(xyz.Written(), c.wantPoint);
        EXPECT_EQ(u.Written(), c.wantFirst);
        EXPECT_EQ(v.Written(), c.wantFirst);
        EXPECT_EQ(uu.Written(), c.wantSecond);
        if (c.wantPoint) ExpectVec(xyz, p.XYZ());
        if (c.wantFirst) ExpectVec(v, dv.XYZ());
        if (c.wantSecond) {
            ExpectVec(uu, duu.XYZ());
            ExpectVec(uvd, duv.XYZ());
            ExpectVec(vv, dvv.XYZ());
        }
    }
}

TEST(CadMesherCallbacks, SizesComeFromTheTableByIdFromOne) {
    const std::vector<double> sizes = {1.5, 2.5};
    FcxSizeTable table = MakeFcxSizeTable(sizes);
    const double uv[2] = {0, 0};
    struct Case {
        int id;
        double want;
    } cases[] = {{0, 0.0}, {1, 1.5}, {2, 2.5}};
    for (const Case& c : cases) {
        double edge = -1.0, face = -1.0;
        EXPECT_EQ(FcxEdgeSizeMapCallback(c.id, 0.3, &edge, &table), 0);
        EXPECT_EQ(FcxFaceSizeMapCallback(c.id, uv, &face, &table), 0);
        EXPECT_EQ(edge, c.want) << c.id;
        EXPECT_EQ(face, c.want) << c.id;
    }
}

class CadMesherMessages : public ::testing::Test {
protected:
    void SetUp() override { FailedFaceIdList.RemoveAll(); }
    void TearDown() override {
        FailedFaceIdList.RemoveAll();
        lattix_context_delete(context_);
    }
    void Send(const char* text, FILE* log) {
        lattix_message_t* m = lattix_message_new(context_, 3008002, text, "test");
        EXPECT_EQ(CadMesherMessageCallback(m, log), 0);
        lattix_message_delete(m);
    }
    std::vector<int> Failed() const {
        std::vector<int> ids;
        for (int i = 0; i < FailedFaceIdList.GetSize(); ++i) ids.push_back(FailedFaceIdList[i]);
        return ids;
    }
    lattix_context_t* context_ = lattix_context_new();
};

TEST_F(CadMesherMessages, PatchIdsAreReadAfterTheLastLowerCaseS) {
    struct Case {
        const char* text;
        std::vector<int> appended;
    } cases[] = {
        {"error for patch: face id is 7", {7}},
        {"error for patches: face id is 8", {8}},      // the last 's', not the first
        {"error for patch: face id is 12%s 5", {12}},  // read up to the '%' only
        {"error for patch: face id is", {0}},          // no digit after the last 's'
        {"Error For Patch 5", {}},                     // not the phrase
        {"error for patch 7", {0}},                    // no 's': the whole text, 0
        {"%%%", {}},
        {"progress : 40%", {}},
    };
    for (const Case& c : cases) {
        FailedFaceIdList.RemoveAll();
        Send(c.text, nullptr);
        EXPECT_EQ(Failed(), c.appended) << c.text;
    }
}

TEST_F(CadMesherMessages, EveryMessageGoesToTheLogAsItCame) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    Send("error for patch: face id is 3", log);
    Send("%%", log);
    std::rewind(log);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(buffer, n),
              "Facetor message : error for patch: face id is 3Facetor message : %%");
    EXPECT_EQ(Failed(), std::vector<int>{3});
}

}  // namespace
