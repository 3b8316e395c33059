// Rules of the curvature check and the short-line collapse that only curved lines with
// unequal end sizes or a short chord show.
#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

// An arc of radius 8 fails against an end-side section of 12 and passes against 5, whatever
// the start side holds: the test radius is the end's.
TEST_F(NetworkTest, CurvatureIsTestedAgainstTheEndSideSection) {
    struct Case {
        double start, end;
        bool fails;
    };
    for (const Case& c : {Case{5, 12, true}, Case{12, 5, false}}) {
        SCOPED_TRACE(c.end);
        ResetVolumeLines();
        Arc(Vec3f(), 8, 0, 120);
        Work();
        WorkingVolumeLineTable[0].SectionSize[0] = c.start;
        WorkingVolumeLineTable[0].SectionSize[1] = c.end;
        EXPECT_EQ(builder.CheckCurvedPipeCurvature(), c.fails);
    }
}

// A lone arc of radius 10 over 120 degrees: 20.9 long, its chord 17.3. Its length always
// leaves room; the chord must exceed the corner ratio (1.1) plus the two end sections, which
// 4 + 4 allow and 4 + 13 do not.
TEST_F(NetworkTest, ACurvedLineIsShortWhenItsChordLeavesNoRoomForItsSections) {
    struct Case {
        double start, end;
        int lines;
    };
    for (const Case& c : {Case{4, 4, 2}, Case{4, 13, 1}}) {
        SCOPED_TRACE(c.end);
        ResetVolumeLines();
        Arc(Vec3f(), 10, 0, 120);
        Line(Vec3f(100, 100, 0), Vec3f(200, 100, 0));
        Work();
        WorkingVolumeLineTable[0].SectionSize[0] = c.start;
        WorkingVolumeLineTable[0].SectionSize[1] = c.end;
        EXPECT_TRUE(builder.CollapseShortLines(false));
        ExpectPaired();
        ASSERT_EQ(WorkingVolumeLineTable.GetSize(), c.lines);
        EXPECT_EQ(WorkingVolumeLineTable[c.lines - 1].LineType, 0);
        if (c.lines == 2) {
            EXPECT_NE(WorkingVolumeLineTable[0].LineType, 0);
        }
    }
}

}  // namespace
}  // namespace geoweave_test
