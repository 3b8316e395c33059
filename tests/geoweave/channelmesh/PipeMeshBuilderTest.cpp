// The pipe-mesh builder record: defaults, clamping and the ring-layer radius fractions.
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "common/HostViewScope.h"
#include "gtest/gtest.h"

namespace {

// Constructing a builder already fills the radius steps. With both section counts at 2 the spacing
// is even, so step i of four is 1 - i/4.
TEST(PipeMeshBuilder, DefaultsGiveFourEquallySpacedLayers) {
    const PipeMeshBuilder builder;
    EXPECT_EQ(builder.Ratio, 1.1);
    EXPECT_EQ(builder.SizeRatio, 1.0);
    EXPECT_EQ(builder.LayerCount, 4);
    EXPECT_EQ(builder.RingCutNumber, 6);
    EXPECT_EQ(builder.SectionCountA, 2);
    EXPECT_EQ(builder.SectionCountB, 2);
    EXPECT_EQ(builder.PhysicalSizeMode, 1);
    EXPECT_EQ(builder.GeometricSizeMode, 0);
    EXPECT_EQ(builder.Gradation, 1.2);
    EXPECT_FALSE(builder.QuadDominant);
    // An angular tolerance of 0 demands exactly the z direction, not merely one close to it.
    EXPECT_TRUE(builder.MirrorPlane1.Position().Direction().IsEqual(gp::DZ(), 0));
    const double expected[] = {1.0, 0.75, 0.5, 0.25};
    ASSERT_EQ(builder.SectionRadiusSteps.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(builder.SectionRadiusSteps[i], expected[i], 1e-6);
    // The global list holds one entry more than the builder's own, a closing 0.0 for the centre.
    ASSERT_EQ(GlobalSectionRadiusSteps.size(), 5u);
    EXPECT_EQ(GlobalSectionRadiusSteps.back(), 0.0);
}

TEST(PipeMeshBuilder, SettersClampOrIgnore) {
    HostViewScope host;
    PipeMeshBuilder builder;
    struct RatioCase {
        double in, ratio, sizeRatio;
    };
    // One input goes through both setters because their ranges differ: Ratio is held to 1.1..2.0,
    // SizeRatio to 0.2..4.0. So 3.0 becomes 2.0 in the first and stays 3.0 in the second.
    for (const RatioCase& c :
         {RatioCase{0.5, 1.1, 0.5}, RatioCase{1.5, 1.5, 1.5}, RatioCase{3.0, 2.0, 3.0},
          RatioCase{0.1, 1.1, 0.2}, RatioCase{9.0, 2.0, 4.0}}) {
        // Both setters get the same variable, so a clamped value written back by SetRatio would
        // show up in SizeRatio.
        double value = c.in;
        builder.SetRatio(value);
        builder.SetSizeRatio(value);
        EXPECT_EQ(builder.Ratio, c.ratio) << c.in;
        EXPECT_EQ(builder.SizeRatio, c.sizeRatio) << c.in;
    }
    int six = 6, five = 5, zero = 0, minus = -3;
    builder.SetRingCutNumber(six);
    EXPECT_EQ(builder.RingCutNumber, 6);
    // Six is itself accepted, without a message; five below leaves the value alone and raises one.
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    builder.SetRingCutNumber(five);
    EXPECT_EQ(builder.RingCutNumber, 6);
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text, CString(L"ring cut num must be greater than 6"));
    // Zero and negative counts are ignored rather than raised to 1, so the defaults remain.
    builder.SetLayerCount(zero);
    builder.SetSectionCountA(minus, true);
    builder.SetSectionCountB(zero, true);
    EXPECT_EQ(builder.LayerCount, 4);
    EXPECT_EQ(builder.SectionCountA, 2);
    EXPECT_EQ(builder.SectionCountB, 2);
}

TEST(PipeMeshBuilder, SetLayerCountAloneGivesThatManyFractions) {
    PipeMeshBuilder builder;
    int six = 6;
    builder.SetLayerCount(six);
    ASSERT_EQ(builder.SectionRadiusSteps.size(), 6u);
    // For example, i = 2 gives 1 - 2/6, about 0.667.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(builder.SectionRadiusSteps[i], 1.0 - i / 6.0, 1e-6);
    EXPECT_EQ(GlobalSectionRadiusSteps.size(), 7u);
}

TEST(PipeMeshBuilder, WeightsBendTheSpacing) {
    PipeMeshBuilder builder;
    int three = 3, one = 1;
    // Passing false stores the count but leaves the steps as they were; the next call passes true
    // and recomputes them with both new counts.
    builder.SetSectionCountA(three, false);
    EXPECT_NEAR(builder.SectionRadiusSteps[1], 0.75, 1e-6);  // not recomputed yet
    builder.SetSectionCountB(one, true);
    const std::vector<double>& steps = builder.SectionRadiusSteps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NEAR(steps[0], 1.0, 1e-9);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i], steps[i - 1]);
    // A larger first weight crowds the outer layers towards the wall.
    EXPECT_GT(steps[1], 0.75);
}

}  // namespace
