// Runner-path passes: near-part flags of free line ends and the shrinking of end sections of
// lines too short for them.
#include "ChannelSolidFixture.h"
#include "common/SurfaceFixtures.h"
#include "mfc/Array.h"

namespace geoweave_test {
namespace {

class RunnerPathPassesTest : public ChannelSolidTest {};

// A triangle in the plane x = `x` around the X axis: its nearest point to the origin is
// (x, 0, 0), inside it.
fixtures::SurfacePtr WallAt(double x) {
    return fixtures::MakeSurface({Vec3f(x, -10, -10), Vec3f(x, 10, -10), Vec3f(x, 0, 10)},
                                 {{0, 1, 2}});
}

TEST_F(RunnerPathPassesTest, FreeEndsWithinHalfTheirSizeOfThePartAreFlagged) {
    const fixtures::SurfacePtr atHalf = WallAt(-2.5), beyond = WallAt(-2.5000001),
                               far = WallAt(-50), touching = WallAt(-1);
    const struct {
        const char* name;
        bool joint;  // a second line meets the first at the origin
        std::vector<CSurfaceData*> parts;
        bool flagged;
    } cases[] = {
        {"exactly half the size away", false, {atHalf.get()}, true},
        {"just beyond", false, {beyond.get()}, false},
        {"a close surface after a far and a missing one",
         false,
         {nullptr, far.get(), atHalf.get()},
         true},
        {"only far surfaces", false, {far.get(), beyond.get()}, false},
        {"a joint of two ends is never tested", true, {touching.get()}, false},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
        if (c.joint) Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5, 5);
        Work();
        CArray<CSurfaceData*> parts;
        for (CSurfaceData* s : c.parts) parts.Add(s);
        builder.FlagLinesTouchingPart(parts);
        EXPECT_EQ(WorkingVolumeLineTable[0].NearPart, c.flagged) << c.name;
        if (c.joint) {
            EXPECT_FALSE(WorkingVolumeLineTable[1].NearPart) << c.name;
        }
    }
    // A flag already set stays set.
    ResetVolumeLines();
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Work();
    WorkingVolumeLineTable[0].NearPart = true;
    CArray<CSurfaceData*> parts;
    parts.Add(far.get());
    builder.FlagLinesTouchingPart(parts);
    EXPECT_TRUE(WorkingVolumeLineTable[0].NearPart);
}

TEST_F(RunnerPathPassesTest, ShrinkLeavesLongLinesAlone) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 6);
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0), 6, 7);
    PrepareNetwork();
    ASSERT_TRUE(builder.ShrinkEndSectionsOfShortLines());
    EXPECT_EQ(WorkingVolumeLineTable[0].SectionSize[0], 5.0);
    EXPECT_EQ(WorkingVolumeLineTable[0].SectionSize[1], 6.0);
    EXPECT_EQ(WorkingVolumeLineTable[1].SectionSize[1], 7.0);
}

TEST_F(RunnerPathPassesTest, ShrinkScalesEveryEndAtTheShortLinesNodes) {
    // A short straight line between two junctions of wide lines.
    Line(Vec3f(0, 0, 0), Vec3f(20, 0, 0), 8, 8);
    Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 8, 8);
    Line(Vec3f(0, 0, 0), Vec3f(0, -100, 0), 8, 8);
    Line(Vec3f(20, 0, 0), Vec3f(20, 100, 0), 8, 8);
    Line(Vec3f(20, 0, 0), Vec3f(20, -100, 0), 8, 8);
    PrepareNetwork();
    ASSERT_FALSE(builder.IsLineLongEnough(0));
    ASSERT_TRUE(builder.ShrinkEndSectionsOfShortLines());
    EXPECT_TRUE(builder.IsLineLongEnough(0));
    const double start = WorkingVolumeLineTable[0].SectionSize[0];
    const double end = WorkingVolumeLineTable[0].SectionSize[1];
    EXPECT_LT(start, 8.0);
    EXPECT_LT(end, 8.0);  // the end side is shrunk at least once
    // The other ends at each node shrank with the short line's end; their far ends did not.
    for (int line : {1, 2}) {
        EXPECT_EQ(WorkingVolumeLineTable[line].SectionSize[0], start) << line;
        EXPECT_EQ(WorkingVolumeLineTable[line].SectionSize[1], 8.0) << line;
    }
    for (int line : {3, 4}) EXPECT_EQ(WorkingVolumeLineTable[line].SectionSize[0], end) << line;
}

TEST_F(RunnerPathPassesTest, ShrinkGivesUpAfterTheNinthFactor) {
    // A curved line shorter than the test's fixed margin can never pass.
    Arc(Vec3f(0, 0, 0), 1, 0, 60, 0.2);
    PrepareNetwork();
    ASSERT_FALSE(builder.IsLineLongEnough(0));
    EXPECT_FALSE(builder.ShrinkEndSectionsOfShortLines());
    double product = 0.2;
    for (double f = 0.9; f > 0.1; f -= 0.1) product *= f;
    EXPECT_DOUBLE_EQ(WorkingVolumeLineTable[0].SectionSize[0], product);
    EXPECT_EQ(WorkingVolumeLineTable[0].SectionSize[1], 0.2) << "stopped at the start side";
}

}  // namespace
}  // namespace geoweave_test
