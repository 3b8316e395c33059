// The CAD-surface mesher where the CAD itself is smaller than the wanted size: short edges
// beside long ones and faces narrower than the size grade the edges' vertices down to them, so
// that the triangles whose corners all lie on CAD edges stay well shaped.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <algorithm>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"

namespace lattix_test {
namespace {

class FacetorFeatures : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    int mesh(const TopoDS_Shape& shape, double h, TriangleMesh* out) {
        OccCad cad(context_, shape);
        return meshCad(
            context_, cad.cad(),
            {{"global_physical_size", std::to_string(h)}, {"physical_size_mode", "global"}}, out);
    }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

// A 10 x 10 block with a step 0.2 deep halfway up one side: two edges 0.2 long between
// edges 5 long meeting them at right angles.
TopoDS_Shape steppedBlock() {
    BRepBuilderAPI_MakePolygon outline;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {10, 0}, {10, 5}, {10.2, 5}, {10.2, 10}, {0, 10}}) {
        outline.Add(gp_Pnt(x, y, 0));
    }
    outline.Close();
    TopoDS_Face base = BRepBuilderAPI_MakeFace(outline.Wire(), true);
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape();
}

struct FeatureCase {
    const char* name;
    TopoDS_Shape (*shape)();
    double smallestAngle;  // degrees, at least (it was 11 with even spacing)
};

void PrintTo(const FeatureCase& c, std::ostream* out) { *out << c.name; }

class FacetorFeatureCases : public FacetorFeatures,
                            public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(FacetorFeatureCases, TrianglesOnShortEdgesAndNarrowFacesKeepTheirAngles) {
    TriangleMesh m;
    ASSERT_EQ(mesh(GetParam().shape(), 1.0, &m), 0);
    EXPECT_EQ(m.closedProblem(), "");
    const std::vector<double> angles = m.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), GetParam().smallestAngle);
    // Away from the features the size is the one asked for: the refinement stays local.
    const std::vector<double> sides = m.sideLengths();
    EXPECT_GT(*std::max_element(sides.begin(), sides.end()), 0.8);
}

INSTANTIATE_TEST_SUITE_P(
    Features, FacetorFeatureCases,
    ::testing::Values(FeatureCase{"ShortStepBesideLongEdges", steppedBlock, 25.0},
                      FeatureCase{"SlabThinnerThanTheSize",
                                  [] { return BRepPrimAPI_MakeBox(10.0, 10.0, 0.2).Shape(); },
                                  25.0}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lattix_test
