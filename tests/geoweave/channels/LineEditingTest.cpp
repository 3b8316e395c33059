// Editing listed volume lines in place (section, profile, draft, division) and turning their
// sections end for end.
#include <cmath>
#include <vector>

#include "ChannelFixture.h"

namespace geoweave_test {
namespace {

// Edit and Flip wrap the two in-place operations under test, and Dims reads the outcome. Sections
// travel as six numbers, the three sizes of the start and then the three of the end, so a result
// can be compared directly with what was passed in.
class LineEditing : public VolumeLineTest {
protected:
    // Every edit argument: sections as given, cooling, no baffle values.
    void Edit(std::vector<int> indices, const double s[6], double divide, int profile,
              bool isCount = false, short kind = 0, ChannelDraftPara draft = ChannelDraftPara()) {
        // The fixed arguments turn cooling on and pass 1.25 and 2.5 as the two values after the
        // kind. New lines start without cooling, so the Cooler flag tells whether an edit reached
        // a line.
        gui.ButtonSet_Modify_Sketch_Data(indices, s[0], s[1], s[2], s[3], s[4], s[5], divide, true,
                                         profile, 0.5, isCount, kind, 1.25, 2.5, draft);
    }
    void Flip(std::vector<int> indices) { gui.ButtonSet_Modify_Sketch_Data_FLIP(indices); }
    static std::vector<double> Dims(const VolumeLines& l) {
        return {l.SectionSize[0], l.SectionSize2[0], l.SectionSize3[0],
                l.SectionSize[1], l.SectionSize2[1], l.SectionSize3[1]};
    }
};

// Unless the value is a count, the number is the length over the sum of both equivalent radii
// times the divide value, rounded up: 100 / ((2 + 3) * 2) is 10. The ellipse with half axes 4 and
// 1 has the radius 2 at both ends, so 100 / 4 gives 25.
TEST_F(LineEditing, DivideNumberFollowsLengthSectionAndDivision) {
    // A line of length L whose rectangle sections give exactly 23 divisions with π in full
    // precision, and 24 a hair beyond: π cut to 3.1415926 would give 23 for both.
    const double rectangleSum = 2 * std::sqrt(16.0 / 3.141592653589793);
    // The margin of 4e-9 lies below the relative error of about 8.5e-9 that a shortened pi brings
    // into the radius. In full precision the quotient is just above 23 and rounds up to 24; with
    // the shortened pi it would fall just below 23.
    const double beyond23 = 23 * rectangleSum * (1 + 4e-9);
    struct Case {
        const char* name;
        double length;
        double section[6];
        double divide;
        int profile;
        bool isCount;
        int want;
    };
    const std::vector<Case> cases = {
        {"circular, by size", 100, {2, 0, 0, 3, 0, 0}, 2, 6, false, 10},
        {"circular, a count", 100, {2, 0, 0, 3, 0, 0}, 2.7, 6, true, 2},
        {"no division", 100, {2, 0, 0, 3, 0, 0}, 0, 6, false, 1},
        {"a baffle", 100, {2, 0, 0, 3, 0, 0}, 2, 7, false, 1},
        {"a bubbler counted", 100, {2, 0, 0, 3, 0, 0}, 5, 8, true, 1},
        {"rectangle", 100, {2, 2, 0, 2, 2, 0}, 1, 3, false, 23},
        {"rectangle just beyond 23", beyond23, {2, 2, 0, 2, 2, 0}, 1, 3, false, 24},
        {"trapezoid",
         100,
         {2, 2, 2, 2, 2, 2},
         1,
         4,
         false,
         int(std::ceil(100 / (2 * std::sqrt(8 / M_PI))))},
        {"ellipse", 100, {4, 1, 0, 4, 1, 0}, 1, 5, false, 25},
        {"no rule: kept", 100, {2, 0, 0, 3, 0, 0}, 2, 9, false, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        Straight(Vec3f(0, 0, 0), Vec3f(c.length, 0, 0));
        // 17 is a marker that no formula here produces. Profile 9 has no division rule, so the
        // marker survives, although the sections and the profile number are still taken over.
        VolumeLineTable[0].DivideNum = 17;
        Edit({0}, c.section, c.divide, c.profile, c.isCount);
        EXPECT_EQ(VolumeLineTable[0].DivideNum, c.want);
        EXPECT_EQ(Dims(VolumeLineTable[0]), std::vector<double>(c.section, c.section + 6));
        EXPECT_EQ(VolumeLineTable[0].ProfileType, c.profile);
    }
}

// A draft changes the sizes at one end by length * tan(angle), about 1.003 for 10 mm and 0.1. The
// second flag selects the start instead of the end. A line that would be left without a section is
// refused as a whole and raises the warning status, while the other lines of the same call are
// still edited.
TEST_F(LineEditing, DraftTapersTheLineAndRefusesWhatLeavesNoSection) {
    const double t = 10 * std::tan(0.1), n = 10 * std::tan(-0.05);
    const double given[6] = {1, 2, 3, 1, 2, 3};
    struct Case {
        const char* name;
        ChannelDraftPara draft;
        std::vector<double> want;  // empty: refused, the line as it was
    };
    const std::vector<Case> cases = {
        {"towards the end", {true, false, 0.1}, {1, 2, 3, 1 + t, 2 + t, 3 + t}},
        {"from the end", {true, true, 0.1}, {1 + t, 2 + t, 3 + t, 1, 2, 3}},
        {"narrowing", {true, false, -0.05}, {1, 2, 3, 1 + n, 2 + n, 3 + n}},
        {"no draft", {false, true, 0.1}, {1, 2, 3, 1, 2, 3}},
        {"narrowing past zero", {true, false, -0.2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        // The status is checked after each case, so a warning from an earlier one has to be
        // cleared along with the tables.
        gui.m_WarnMsgInfo.ResetStatus();
        Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0), 5.0, 2.0, false, 0);
        // At an angle of -0.2 the 10 mm line loses about 2.03, more than its size of 1, and is
        // refused. This 1 mm line loses about 0.2 and keeps 0.8, so the same call accepts it.
        Straight(Vec3f(0, 0, 50), Vec3f(0, 1, 50), 5.0, 2.0, false, 0);  // short: narrows less
        const std::vector<double> before = Dims(VolumeLineTable[0]);
        Edit({0, 1}, given, 1.0, 6, false, 0, c.draft);
        const VolumeLines& line = VolumeLineTable[0];
        EXPECT_EQ(VolumeLineTable[1].ProfileType, 6) << "the other line is still edited";
        // An empty expectation stands for a refusal. The line was built with sizes of 5, profile 0
        // and no cooling, none of which the edit passes, so even a partly written line would be
        // noticed.
        if (c.want.empty()) {
            EXPECT_EQ(gui.m_WarnMsgInfo.GetStatus(), 1);
            EXPECT_EQ(Dims(line), before);
            EXPECT_EQ(line.ProfileType, 0);
            EXPECT_FALSE(line.Cooler);
            continue;
        }
        EXPECT_EQ(gui.m_WarnMsgInfo.GetStatus(), 0);
        const std::vector<double> got = Dims(line);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[size_t(k)], c.want[size_t(k)], 1e-12) << k;
        // Flags and angle are stored even when the first flag is off; in that case they leave the
        // sections as given.
        EXPECT_EQ(line.DraftFlag1, c.draft.m_FirstFlag ? 1 : 0);
        EXPECT_EQ(line.DraftFlag2, c.draft.m_SecondFlag ? 1 : 0);
        EXPECT_EQ(line.DraftAngle, c.draft.m_DraftAngle);
        // The passed radii give 10 / (1 + 1) = 5. With the drafted end of about 2.003 the first
        // case would give 10 / 3.003, rounded up to 4.
        EXPECT_EQ(line.DivideNum, 5) << "from the section as passed, not the drafted one";
        EXPECT_TRUE(line.Cooler);
        EXPECT_EQ(line.BaffleBubblerValue2, 2.5);
    }
}

// Widening does not exempt a line from the check: adding about 1.003 does not lift a size of -5
// above zero. The line therefore keeps its old end size of 5 and stays uncooled.
TEST_F(LineEditing, APositiveDraftThatLeavesNoSectionIsRefusedPerLine) {
    Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0), 5.0, 2.0, false, 0);
    Straight(Vec3f(0, 0, 50), Vec3f(0, 10, 50), 5.0, 2.0, false, 0);
    VolumeLineTable[1].SectionSize[0] = 1;
    const double tiny[6] = {-5, 2, 3, 0, 0, 0};
    Edit({0}, tiny, 1.0, 6, false, 0, ChannelDraftPara(true, false, 0.1));
    EXPECT_EQ(gui.m_WarnMsgInfo.GetStatus(), 1);
    EXPECT_EQ(VolumeLineTable[0].SectionSize[1], 5.0);
    EXPECT_FALSE(VolumeLineTable[0].Cooler);
}

// While the virtual mode is on, the index still names a line of the main table, but the edited
// data goes into a new entry of the virtual table with its own edge. The main line must come out
// unchanged.
TEST_F(LineEditing, VirtualLinesTakeTheEditInsteadOfTheLine) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0, false, 0);
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    const double s[6] = {2, 0, 0, 3, 0, 0};
    Edit({0}, s, 2, 6);
    // The mode is a static setting of IGES_GUI, not tied to the gui object, so it is switched back
    // once the edit is done.
    IGES_GUI::SetUpdateForVirtualVolumeLines(0);
    EXPECT_EQ(VolumeLineTable[0].SectionSize[0], 5.0);
    EXPECT_FALSE(VolumeLineTable[0].Cooler);
    ASSERT_EQ(VirtualVolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VirtualVolumeLineEdgeMap.Extent(), 1);
    EXPECT_EQ(VirtualVolumeLineTable[0].SectionSize[0], 2.0);
    EXPECT_TRUE(VirtualVolumeLineTable[0].Cooler);
    EXPECT_EQ(VirtualVolumeLineTable[0].DivideNum, 10);
}

// Kind 3 marks a heater. The heating data survives only when the kind is 3 both before and after
// the edit; in the other cases the heating kind returns to 0, the dimensions are emptied and
// HeatFit goes back to true.
TEST_F(LineEditing, AHeaterKeepsItsElementUnlessItStopsBeingOne) {
    const std::vector<double> coil = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    struct Case {
        const char* name;
        short before, after;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{"stays a heater", 3, 3, true},
                                           {"no heater any more", 3, 0, false},
                                           {"becomes a heater", 0, 3, false},
                                           {"was none", 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0, true, 6, c.before);
        VolumeLines& line = VolumeLineTable[0];
        line.HeatingKind = 3;
        line.HeatDims = coil;
        // HeatFit is set to false, the opposite of its value after a reset, so that both keeping
        // and resetting can be seen.
        line.HeatFit = false;
        const double s[6] = {2, 0, 0, 3, 0, 0};
        Edit({0}, s, 2, 6, false, c.after);
        EXPECT_EQ(line.LineKind, c.after);
        EXPECT_EQ(line.HeatingKind, c.kept ? 3 : 0);
        EXPECT_EQ(line.HeatDims, c.kept ? coil : std::vector<double>());
        EXPECT_EQ(line.HeatFit, !c.kept);
    }
}

// The whole list is checked before anything is written: 0 and 1 are valid here, yet they stay
// unedited because 2 or -1 stands beside them. This differs from a refused draft, which skips one
// line and edits the rest.
TEST_F(LineEditing, ListsWithAnIndexOutsideChangeNothing) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Straight(Vec3f(0, 0, 50), Vec3f(100, 0, 50));
    const double s[6] = {2, 0, 0, 3, 0, 0};
    for (const std::vector<int>& bad : {std::vector<int>{0, 2}, std::vector<int>{-1, 1}}) {
        Edit(bad, s, 2, 6);
        Flip(bad);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(VolumeLineTable[i].ProfileType, 0);
            EXPECT_EQ(VolumeLineTable[i].SectionSize[0], 5.0);
        }
    }
}

// A flip swaps the start and end sizes, and turns the draft direction if a draft is on. In the
// heating dimensions it swaps neighbours pair by pair in the middle part, leaving head and tail
// alone.
TEST_F(LineEditing, FlipTurnsSectionsDraftAndCoilAround) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Straight(Vec3f(0, 0, 50), Vec3f(100, 0, 50));
    Straight(Vec3f(0, 0, 90), Vec3f(100, 0, 90));
    // The three lines are built before any reference is taken, since adding to the table may move
    // its entries.
    VolumeLines& drafted = VolumeLineTable[0];
    drafted.SectionSize[0] = 1, drafted.SectionSize[1] = 2;
    drafted.SectionSize2[0] = 3, drafted.SectionSize2[1] = 4;
    drafted.SectionSize3[0] = 5, drafted.SectionSize3[1] = 6;
    drafted.DraftFlag1 = 1, drafted.DraftFlag2 = 0;
    drafted.HeatingKind = 3;  // head 6, middle 4, tail 3
    drafted.HeatDims = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    VolumeLines& plain = VolumeLineTable[1];
    plain.DraftFlag1 = 0, plain.DraftFlag2 = 1;
    plain.HeatingKind = 2;  // head 5, middle 4, tail 3
    plain.HeatDims = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    VolumeLines& odd = VolumeLineTable[2];
    odd.HeatingKind = 3;
    // Twelve values less a head of 6 and a tail of 3 leave 3, which cannot be split into pairs.
    odd.HeatDims = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // a middle of 3 is left alone
    const std::vector<double> dims = Dims(drafted);

    Flip({0, 1, 0, 2});  // an index twice is flipped once
    EXPECT_EQ(Dims(drafted), (std::vector<double>{2, 4, 6, 1, 3, 5}));
    EXPECT_EQ(drafted.DraftFlag2, 1);
    // The middle is 6, 7, 8, 9 at positions 6 to 9 and becomes 7, 6, 9, 8. For heating kind 2 the
    // head is one shorter, so there the pairs start at position 5.
    EXPECT_EQ(drafted.HeatDims, (std::vector<double>{0, 1, 2, 3, 4, 5, 7, 6, 9, 8, 10, 11, 12}));
    EXPECT_EQ(plain.DraftFlag2, 1) << "no draft: its direction stays";
    EXPECT_EQ(plain.HeatDims, (std::vector<double>{0, 1, 2, 3, 4, 6, 5, 8, 7, 9, 10, 11}));
    EXPECT_EQ(odd.HeatDims, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // A second flip must undo the first one completely, for the sections, the draft direction and
    // the heating dimensions.
    Flip({0, 1});
    EXPECT_EQ(Dims(drafted), dims);
    EXPECT_EQ(drafted.DraftFlag2, 0);
    EXPECT_EQ(drafted.HeatDims, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(plain.HeatDims, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

}  // namespace
}  // namespace geoweave_test
