// Channel design records: design numbers of connected lines, records from lines and back,
// lines rebuilt or added from records through the host, and removing the side not edited.
#include <TopoDS_Shape.hxx>
#include <vector>

#include "SketchFixture.h"
#include "channels/internal/ChannelDesignRecords.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchSegment.h"
#include "geoweave/ChannelDesignInfo.h"

namespace geoweave_test {
namespace {

using channels_internal::DesignLineValues;
using channels_internal::FillDesignRecordFromLine;
using channels_internal::LineValuesOfDesignRecord;

// Converts volume lines to channel design records and back, first with the helper functions on
// single records, then with the facade calls on the global tables. Build and Straight fill the
// tables, Rebuild replaces their lines from records, and GetChannelDesignInfo_ForVolumeLines
// settles the design numbers and appends one record per line. A record names its channel by one of
// these kind codes, while a line uses Cooler and LineKind: a runner is not a cooler, a cooling
// line is one of kind 0, a heater one of kind 3. Records that refer to a sketch segment take their
// geometry from the host document.
constexpr int kRunner = 2, kCooling = 4, kHeater = 6;

// A design number of zero or less means that the line has none yet; kind 3 together with cooler
// makes a heater.
struct LineCase {
    Vec3f a, b;
    bool cooler;
    short kind;
    int designNumber;
};

class ChannelDesign : public SketchTest {
protected:
    void Build(const std::vector<LineCase>& lines) {
        for (const LineCase& l : lines) {
            Straight(l.a, l.b, 2.0, 0.0, l.cooler, l.cooler ? 6 : 0, l.kind);
            // The builder takes no design number, so it is written afterwards to the row just
            // added, which is the last one.
            VolumeLineTable[VolumeLineTable.GetSize() - 1].DesignNumber = l.designNumber;
        }
        // A fatal assertion leaves only this helper, not the calling test. The count matters
        // because the tests compare lines with their cases by index.
        ASSERT_EQ(VolumeLineTable.GetSize(), int(lines.size()));
    }
    std::vector<int> DesignNumbers() {
        std::vector<int> numbers;
        for (const VolumeLines& line : VolumeLineTable) numbers.push_back(line.DesignNumber);
        return numbers;
    }
    // A straight record between two points.
    static fcpChannelDesignInfo Record(int channelKind, int sectionCode, int insertCode, Vec3f a,
                                       Vec3f b, std::vector<double> sizes, int designNumber) {
        fcpChannelDesignInfo r;
        r.ChannelKind = channelKind;
        r.SectionCode = sectionCode;
        r.InsertCode = insertCode;
        r.StartPoint = a;
        r.EndPoint = b;
        // A shorter list leaves the remaining sizes at the record's defaults, and entries past the
        // sixth are ignored.
        for (size_t k = 0; k < sizes.size() && k < 6; ++k) r.Sizes[k] = sizes[k];
        r.DesignNumber = designNumber;
        return r;
    }
    // Mode 0 builds lines from both sides, mode 1 from the cooling side and mode 2 from the
    // runners. The records are passed by reference because a rebuild may change them: it blanks a
    // sketch reference that no longer resolves.
    void Rebuild(int mode, std::vector<fcpChannelDesignInfo>& records, bool skipMarked = false) {
        gui.ChannelDesignInfo_ToVolumeLines(mode, records, aside, reported, skipMarked);
    }

    // Receives the records of the side that the mode does not build.
    std::vector<fcpChannelDesignInfo> aside;
    // Receives the references of the sketch segments that were found and read.
    std::vector<CString> reported;
};

void ExpectSameRecord(const fcpChannelDesignInfo& got, const fcpChannelDesignInfo& want) {
    EXPECT_EQ(got.State, want.State);
    EXPECT_EQ(got.Flag, want.Flag);
    EXPECT_EQ(got.SketchReference, want.SketchReference);
    EXPECT_EQ(got.DesignNumber, want.DesignNumber);
    EXPECT_EQ(got.ChannelKind, want.ChannelKind);
    EXPECT_EQ(got.SectionCode, want.SectionCode);
    EXPECT_EQ(got.InsertCode, want.InsertCode);
    EXPECT_EQ(got.DivideNum, want.DivideNum);
    EXPECT_EQ(got.StartPoint, want.StartPoint);
    EXPECT_EQ(got.EndPoint, want.EndPoint);
    EXPECT_EQ(got.Degree, want.Degree);
    // Sizes are halved on the way to a line and doubled on the way back, so they are compared with
    // a small rounding allowance; the other fields are compared exactly.
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(got.Sizes[k], want.Sizes[k]) << "size " << k;
    EXPECT_EQ(got.DraftFlags[0], want.DraftFlags[0]);
    EXPECT_EQ(got.DraftFlags[1], want.DraftFlags[1]);
    EXPECT_EQ(got.DraftAngle, want.DraftAngle);
    EXPECT_EQ(got.BubblerInletDirection, want.BubblerInletDirection);
    EXPECT_EQ(got.Temperature, want.Temperature);
}

// Lines of the same channel kind that share an end form a network, and the network takes one
// number: the positive number most of its lines hold, the smaller on a tie, or a new one if none
// has any. With 5, 2, 5, 2 the tie gives 2; with 5, 2, 5 the majority gives 5.
TEST_F(ChannelDesign, ConnectedLinesShareOneDesignNumber) {
    const Vec3f o(0, 0, 0), x(10, 0, 0), xx(20, 0, 0), xxx(30, 0, 0), y(0, 10, 0);
    struct Case {
        const char* name;
        std::vector<LineCase> lines;
        std::vector<int> numbers;
    };
    // Touching ends do not join a runner to a cooling line, or a heater to a cooling line. In
    // those cases, and where a gap separates two cooling lines, the unnumbered line gets 1
    // although its neighbour holds 3 or 4. The last two cases bracket the joining tolerance:
    // 0.5e-8 in each coordinate joins, 2e-8 in a single one does not.
    const std::vector<Case> cases = {
        {"two runners sharing an end", {{o, x, false, 0, 3}, {x, xx, false, 0, 0}}, {3, 3}},
        {"a lone new cooling line", {{o, x, true, 0, 0}}, {1}},
        {"a lone line of a negative number", {{o, x, true, 0, -4}}, {1}},
        {"a lone line keeps its number", {{o, x, true, 0, 7}}, {7}},
        {"most lines win, ties to the smaller",
         {{o, x, true, 0, 5}, {x, xx, true, 0, 2}, {xx, xxx, true, 0, 5}, {o, y, true, 0, 2}},
         {2, 2, 2, 2}},
        {"a majority", {{o, x, true, 0, 5}, {x, xx, true, 0, 2}, {xx, xxx, true, 0, 5}}, {5, 5, 5}},
        {"a new line joined to a numbered network",
         {{o, x, true, 0, 0}, {x, xx, true, 0, 0}, {xx, xxx, true, 0, 4}},
         {4, 4, 4}},
        {"a runner and a cooling line apart", {{o, x, false, 0, 3}, {x, xx, true, 0, 0}}, {3, 1}},
        {"a heater and a cooling line apart", {{o, x, true, 3, 3}, {x, xx, true, 0, 0}}, {3, 1}},
        {"ends 0.5e-8 apart join",
         {{o, x, true, 0, 4}, {Vec3f(10 + 0.5e-8, 0.5e-8, -0.5e-8), xx, true, 0, 0}},
         {4, 4}},
        {"ends 2e-8 apart in one coordinate stay apart",
         {{o, x, true, 0, 4}, {Vec3f(10, 0, 2e-8), xx, true, 0, 0}},
         {4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture empties the tables once per test, not per case; without this, lines of
        // earlier cases would join the new ones.
        ResetVolumeLines();
        Build(c.lines);
        std::vector<fcpChannelDesignInfo> records(1);  // one already there: appended after it
        gui.GetChannelDesignInfo_ForVolumeLines(records);
        // Asking for the records also writes the settled numbers back to the lines themselves.
        EXPECT_EQ(DesignNumbers(), c.numbers);
        ASSERT_EQ(records.size(), c.lines.size() + 1);
        for (size_t k = 0; k < c.lines.size(); ++k)
            EXPECT_EQ(records[k + 1].DesignNumber, c.numbers[k]);
    }
}

// Checks the decoding of a record alone, with no tables or host involved. The first two dimensions
// of a section are stored whole in the record and halved for the line, while a trapezoid's third
// dimension and the two baffle values pass through as they are.
TEST_F(ChannelDesign, RecordCodesGiveTheLineValues) {
    struct Case {
        const char* name;
        int channelKind, sectionCode, insertCode;
        bool cooler;
        short kind;
        int profile;
        double section[6];  // d1s, d2s, d3s, d1e, d2e, d3e
        double baffle1, baffle2;
    };
    // What a position means depends on the section. A trapezoid reads 8, 6, 3 as its start and 4,
    // 2, 1 as its end, giving 4, 3, 3 and 2, 1, 1. A rectangle reads 8, 6 as start and 3, 4 as
    // end, giving 4, 3 and 1.5, 2. A bubbler reads 8, 6 as its outer start and end, 3, 4 as the
    // inner ones, and 2, 1 as the baffle values.
    const double s[6] = {8, 6, 3, 4, 2, 1};
    // The profile is the section code minus one, except for section code 1 on a cooling or heater
    // record, where insert codes 1, 2 and 3 give 6, 7 and 8. A runner with insert code 3 keeps
    // profile 0 but still gets the inner sizes and baffle values. Section code 7 gives profile 0
    // and no sizes, and channel kind 9 is treated as a runner.
    const std::vector<Case> cases = {
        {"trapezoid", kCooling, 5, 1, true, 0, 4, {4, 3, 3, 2, 1, 1}, 0, 0},
        {"bubbler", kCooling, 1, 3, true, 0, 8, {4, 1.5, 0, 3, 2, 0}, 2, 1},
        {"baffle", kHeater, 1, 2, true, 3, 7, {4, 1.5, 0, 3, 2, 0}, 2, 1},
        {"plain channel", kCooling, 1, 1, true, 0, 6, {4, 0, 0, 3, 0, 0}, 0, 0},
        {"runner with the bubbler codes", kRunner, 1, 3, false, 0, 0, {4, 1.5, 0, 3, 2, 0}, 2, 1},
        {"runner spline section", kRunner, 2, 0, false, 0, 1, {4, 0, 0, 3, 0, 0}, 0, 0},
        {"rectangle", kRunner, 4, 0, false, 0, 3, {4, 3, 0, 1.5, 2, 0}, 0, 0},
        {"ellipse", kCooling, 6, 1, true, 0, 5, {4, 3, 0, 1.5, 2, 0}, 0, 0},
        {"unknown section code", kCooling, 7, 1, true, 0, 0, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"unknown channel kind", 9, 3, 0, false, 0, 2, {4, 0, 0, 3, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fcpChannelDesignInfo record;
        record.ChannelKind = c.channelKind;
        record.SectionCode = c.sectionCode;
        record.InsertCode = c.insertCode;
        for (int k = 0; k < 6; ++k) record.Sizes[k] = s[k];
        record.DivideNum = 7;
        record.DraftFlags[0] = 2;  // any non-zero value is set
        record.DraftAngle = 0.25;
        const DesignLineValues v = LineValuesOfDesignRecord(record);
        EXPECT_EQ(v.cooler, c.cooler);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.profileType, c.profile);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(v.section[k], c.section[k]) << "dim " << k;
        EXPECT_EQ(v.baffle1, c.baffle1);
        EXPECT_EQ(v.baffle2, c.baffle2);
        EXPECT_EQ(v.divide, 7.0);
        EXPECT_TRUE(v.draft.m_FirstFlag);
        EXPECT_FALSE(v.draft.m_SecondFlag);
        EXPECT_EQ(v.draft.m_DraftAngle, 0.25);
    }
}

// Encodes a line, checks the codes, then decodes the record and expects the line's values again.
// What a profile has no use for is dropped on the way, so it comes back as zero.
TEST_F(ChannelDesign, LinesGiveRecordsThatGiveTheLinesBack) {
    struct Case {
        bool cooler;
        short kind;
        int profile;
        int channelKind, sectionCode, insertCode;
    };
    const std::vector<Case> cases = {
        {false, 0, 0, kRunner, 1, 0}, {false, 0, 3, kRunner, 4, 0}, {false, 0, 4, kRunner, 5, 0},
        {true, 0, 5, kCooling, 6, 1}, {true, 0, 6, kCooling, 1, 1}, {true, 0, 7, kCooling, 1, 2},
        {true, 0, 8, kCooling, 1, 3}, {true, 3, 2, kHeater, 3, 1},  {true, 3, 8, kHeater, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        VolumeLines line;
        line.Cooler = c.cooler;
        line.LineKind = c.kind;
        line.ProfileType = c.profile;
        // Index 0 is the start of the line and index 1 its end. In the decoded array the start
        // dimensions take places 0 to 2 and the end dimensions 3 to 5, so this 4 and 3 come back
        // at places 0 and 3.
        line.SectionSize[0] = 4, line.SectionSize[1] = 3;
        line.SectionSize2[0] = 2.5, line.SectionSize2[1] = 1.5;
        line.SectionSize3[0] = 6, line.SectionSize3[1] = 5;
        // Filled in for each profile on purpose: the checks below then show that profiles other
        // than 7 and 8 do not carry these values.
        line.BaffleBubblerValue1 = 7, line.BaffleBubblerValue2 = 8;
        line.BubblerInletDirection = Vec3f(0, 1, 0);
        line.DivideNum = 3;
        line.Degree = 1.25;
        line.DesignNumber = 6;
        line.DraftFlag1 = 1, line.DraftFlag2 = 1, line.DraftAngle = 0.125;
        line.HostReference = L"001002";
        fcpChannelDesignInfo record;
        FillDesignRecordFromLine(line, record);
        EXPECT_EQ(record.ChannelKind, c.channelKind);
        EXPECT_EQ(record.SectionCode, c.sectionCode);
        EXPECT_EQ(record.InsertCode, c.insertCode);
        EXPECT_EQ(record.SketchReference, line.HostReference);
        EXPECT_EQ(record.Temperature, -274.0);
        const bool insert = c.profile == 7 || c.profile == 8;
        // The direction belongs to the two insert profiles; for the others the record keeps a zero
        // vector although the line has one.
        EXPECT_EQ(record.BubblerInletDirection, insert ? Vec3f(0, 1, 0) : Vec3f());

        const DesignLineValues v = LineValuesOfDesignRecord(record);
        EXPECT_EQ(v.cooler, c.cooler);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.profileType, c.profile);
        EXPECT_EQ(v.section[0], 4.0);
        EXPECT_EQ(v.section[3], 3.0);
        // A second dimension exists for the inserts and for the rectangle, trapezoid and ellipse,
        // which are profiles 3, 4 and 5.
        const bool second = insert || c.profile == 3 || c.profile == 4 || c.profile == 5;
        EXPECT_EQ(v.section[1], second ? 2.5 : 0.0);
        EXPECT_EQ(v.section[4], second ? 1.5 : 0.0);
        // The third dimension is the trapezoid's alone and, unlike the other two, is neither
        // doubled nor halved.
        EXPECT_EQ(v.section[2], c.profile == 4 ? 6.0 : 0.0);
        EXPECT_EQ(v.section[5], c.profile == 4 ? 5.0 : 0.0);
        EXPECT_EQ(v.baffle1, insert ? 7.0 : 0.0);
        EXPECT_EQ(v.baffle2, insert ? 8.0 : 0.0);
        EXPECT_EQ(v.divide, 3.0);
        EXPECT_EQ(v.degree, 1.25);
        EXPECT_EQ(v.designNumber, 6);
        EXPECT_TRUE(v.draft.m_FirstFlag && v.draft.m_SecondFlag);
        EXPECT_EQ(v.draft.m_DraftAngle, 0.125);
    }
}

// The records lie apart and hold different design numbers, so each line is its own network and
// keeps its number. Were two of them to touch within one channel kind, their numbers would be
// merged and the comparison would fail.
TEST_F(ChannelDesign, RecordsToLinesToRecordsIsTheIdentity) {
    std::vector<fcpChannelDesignInfo> records = {
        Record(kRunner, 1, 0, Vec3f(0, 0, 0), Vec3f(50, 0, 0), {6, 4}, 3),
        Record(kRunner, 4, 0, Vec3f(0, 20, 0), Vec3f(50, 20, 0), {6, 4, 8, 2}, 4),
        Record(kCooling, 5, 1, Vec3f(0, 40, 0), Vec3f(50, 40, 0), {8, 6, 3, 4, 2, 1}, 5),
        Record(kCooling, 6, 1, Vec3f(0, 60, 0), Vec3f(50, 60, 0), {6, 4, 8, 2}, 6),
        Record(kCooling, 1, 2, Vec3f(0, 80, 0), Vec3f(0, 80, 30), {6, 5, 2, 1, 1.5, 2.5}, 7),
        Record(kHeater, 2, 1, Vec3f(0, 100, 0), Vec3f(50, 100, 0), {6, 4}, 8),
        Record(kCooling, 1, 1, Vec3f(0, 120, 0), Vec3f(50, 120, 0), {6, 4}, 9),
    };
    for (fcpChannelDesignInfo& r : records) {
        r.DivideNum = r.InsertCode == 2 ? 1 : 4;
        r.Degree = 0.5;
        r.DraftFlags[0] = 1;
        r.DraftAngle = 0.01;
    }
    // Kept for the comparison because the rebuild may write to the records it is given.
    const std::vector<fcpChannelDesignInfo> given = records;
    Rebuild(0, records);
    ASSERT_EQ(VolumeLineTable.GetSize(), int(given.size()));
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), int(given.size()));
    std::vector<fcpChannelDesignInfo> back;
    gui.GetChannelDesignInfo_ForVolumeLines(back);
    ASSERT_EQ(back.size(), given.size());
    for (size_t k = 0; k < given.size(); ++k) {
        SCOPED_TRACE(k);
        // The given records leave the inlet direction unset, so this also requires that the
        // baffle, which has no neighbour, comes back without one.
        ExpectSameRecord(back[k], given[k]);
    }
}

TEST_F(ChannelDesign, ModesSetTheSideNotEditedAside) {
    const Vec3f j(0, 0, 0);
    const std::vector<fcpChannelDesignInfo> records = {
        Record(kRunner, 1, 0, Vec3f(0, 50, 0), Vec3f(40, 50, 0), {6, 6}, 1),
        Record(kCooling, 1, 1, Vec3f(-40, 0, 0), j, {6, 6}, 2),
        Record(kCooling, 1, 1, j, Vec3f(0, 40, 0), {6, 6}, 2),
        Record(kCooling, 1, 3, j, Vec3f(0, 0, 20), {4, 4, 2, 2, 1, 1}, 2),
    };
    aside = {Record(kRunner, 1, 0, j, Vec3f(1, 1, 1), {}, 1)};  // emptied first

    // Each mode gets its own copy, so that nothing the first rebuild changes can reach the second.
    std::vector<fcpChannelDesignInfo> cooling = records;
    Rebuild(1, cooling);
    ASSERT_EQ(aside.size(), 1u);
    // This end point belongs to the runner record just given, not to the one put in beforehand,
    // which ended at (1, 1, 1).
    EXPECT_EQ(aside[0].EndPoint, Vec3f(40, 50, 0));
    ASSERT_EQ(VolumeLineTable.GetSize(), 3);
    for (const VolumeLines& line : VolumeLineTable) EXPECT_TRUE(line.Cooler);
    EXPECT_EQ(VolumeLineTable[2].ProfileType, 8);
    // The bubbler's record has no direction. The one worked out points from the shared point j
    // towards the far end of the line that runs in from x = -40, and not along the other line,
    // which leaves towards y = 40.
    EXPECT_EQ(VolumeLineTable[2].BubblerInletDirection, Vec3f(-1, 0, 0)) << "inlets worked out";

    std::vector<fcpChannelDesignInfo> runners = records;
    Rebuild(2, runners);
    EXPECT_EQ(aside.size(), 3u);
    // The three cooling lines of the first rebuild are gone: a rebuild replaces the lines and does
    // not add to them.
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_FALSE(VolumeLineTable[0].Cooler);
    EXPECT_EQ(SelectionCount(), 0);
}

TEST_F(ChannelDesign, RecordsOfSketchSegmentsAreReadThroughTheHost) {
    IForgeSketch* sketch = Model().AddSketch();
    // The sketch is in metres and the lines in millimetres, so 0.1 here becomes x = 100 in the
    // line read back.
    IForgeSketchSegment* segment = Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    const CString reference = Reference(segment);
    ASSERT_FALSE(reference.IsEmpty());

    std::vector<fcpChannelDesignInfo> records = {
        Record(kCooling, 1, 1, Vec3f(5, 5, 5), Vec3f(6, 6, 6), {8, 6}, 2),
        Record(kCooling, 1, 1, Vec3f(0, 30, 0), Vec3f(50, 30, 0), {4, 4}, 3),
        Record(kRunner, 1, 0, Vec3f(0, 60, 0), Vec3f(50, 60, 0), {4, 4}, 4),
        Record(kRunner, 1, 0, Vec3f(0, 90, 0), Vec3f(50, 90, 0), {4, 4}, 5),
    };
    records[0].SketchReference = reference;
    records[0].Flag = true;
    records[1].SketchReference = L"250251252253";  // names nothing in the document
    records[1].Flag = true;
    records[2].State = 1;  // marked
    // Copied before the first rebuild, which blanks the lost reference in the original.
    std::vector<fcpChannelDesignInfo> marked = records;

    Rebuild(0, records, true);
    ASSERT_EQ(VolumeLineTable.GetSize(), 3) << "the marked record is skipped";
    const VolumeLines& fromSketch = VolumeLineTable[0];
    EXPECT_EQ(fromSketch.StartPoint, Vec3f(0, 0, 0));
    EXPECT_EQ(fromSketch.EndPoint, Vec3f(100, 0, 0));
    EXPECT_EQ(fromSketch.SectionSize[0], 4.0);
    EXPECT_EQ(fromSketch.SectionSize[1], 3.0);
    EXPECT_EQ(fromSketch.HostReference, reference);
    EXPECT_EQ(fromSketch.DesignNumber, 2);
    EXPECT_EQ(VolumeLineTable[1].EndPoint, Vec3f(50, 30, 0)) << "a lost reference: straight";
    EXPECT_TRUE(records[1].SketchReference.IsEmpty()) << "the lost reference is blanked";
    // The lost reference is not reported; the list names only the segment that was found.
    EXPECT_EQ(reported, std::vector<CString>{reference});
    EXPECT_EQ(SelectionCount(), 0);

    reported.clear();
    Rebuild(0, marked, false);
    EXPECT_EQ(VolumeLineTable.GetSize(), 4) << "marked records are built when not skipped";
}

// A document whose selection cannot be set.
class SelectionRefusingDocument : public CForgeDocument {
public:
    HRESULT SelectObject(IDispatch*, VARIANT_BOOL, IForgeSelectionData*,
                         VARIANT_BOOL* selected) override {
        // The caller may pass no result pointer. Both the result and the return value report the
        // failure.
        if (selected) *selected = VARIANT_FALSE;
        return E_FAIL;
    }
};

// A rebuild either completes or leaves things as they were: lines, edges, records, the list set
// aside and the list of reported references.
TEST_F(ChannelDesign, AFailedRebuildKeepsTheOldLines) {
    CComPtr<CForgeDocument> refusing;
    // Attach takes the object over without raising its reference count.
    refusing.Attach(new SelectionRefusingDocument());
    app->SetActiveDocument(refusing);
    IForgeSketch* sketch = refusing->Sketches().AddSketch();
    IForgeSketchSegment* segment =
        refusing->Sketches().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    const CString reference = gui.GetFcxCADPersistReference(segment, nullptr, nullptr, true);
    ASSERT_FALSE(reference.IsEmpty());

    Straight(Vec3f(0, 0, 10), Vec3f(10, 0, 10));
    Straight(Vec3f(0, 0, 20), Vec3f(10, 0, 20));
    // Kept to show later that the old edge itself is still in place and not an equal one built
    // anew.
    const TopoDS_Shape firstEdge = VolumeLineEdgeMap(1);
    std::vector<fcpChannelDesignInfo> records = {
        Record(kCooling, 1, 1, Vec3f(0, 30, 0), Vec3f(50, 30, 0), {4, 4}, 3),
        Record(kCooling, 1, 1, Vec3f(0, 60, 0), Vec3f(50, 60, 0), {4, 4}, 3),
    };
    // The first record has no reference and needs no selection, so the failure comes at the
    // second, when part of the new set could already be built.
    records[1].SketchReference = reference;
    records[1].Flag = true;
    aside = {Record(kRunner, 1, 0, Vec3f(), Vec3f(1, 1, 1), {}, 1)};

    Rebuild(0, records);
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 2);
    EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(firstEdge));
    EXPECT_EQ(VolumeLineTable[1].StartPoint, Vec3f(0, 0, 20));
    // Blanking is for references that name nothing; this one names a segment that could not be
    // selected, so it stays.
    EXPECT_EQ(records[1].SketchReference, reference);
    EXPECT_TRUE(reported.empty());
    // The list is normally emptied at the start of a rebuild, but after a failure it still holds
    // its old record.
    EXPECT_EQ(aside.size(), 1u);

    // Adding records fails the same way and adds nothing.
    std::vector<bool> done = {true};
    gui.SaveChannelInfo_ToVolumeLines(records, done);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);

    // Without a bound host nothing is rebuilt either.
    gui.SetHalyard(nullptr, 0);
    Rebuild(0, records);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
}

// Unlike a rebuild, saving adds to the lines already there. It also treats a lost reference
// differently: the record is left out, where a rebuild would draw it straight between its own
// points.
TEST_F(ChannelDesign, SavingAddsTheLinesOfRecordsNotDone) {
    IForgeSketch* sketch = Model().AddSketch();
    IForgeSketchSegment* segment = Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0, 0.05, 0}});
    Straight(Vec3f(0, 0, 10), Vec3f(10, 0, 10));
    std::vector<fcpChannelDesignInfo> records = {
        Record(kRunner, 1, 0, Vec3f(0, 30, 0), Vec3f(50, 30, 0), {4, 4}, 3),
        Record(kRunner, 1, 0, Vec3f(0, 60, 0), Vec3f(50, 60, 0), {4, 4}, 3),
        Record(kRunner, 1, 0, Vec3f(0, 90, 0), Vec3f(50, 90, 0), {4, 4}, 3),
        Record(kRunner, 1, 0, Vec3f(0, 120, 0), Vec3f(50, 120, 0), {4, 4}, 3),
        Record(kRunner, 1, 0, Vec3f(0, 150, 0), Vec3f(50, 150, 0), {4, 4}, 3),
    };
    records[2].SketchReference = Reference(segment);
    records[3].SketchReference = Reference(sketch);  // no sketch segment
    records[4].SketchReference = L"250251252253";    // names nothing
    // Record 0 is still to do and record 1 is done; records 2 to 4 lie past the end and are tried.
    // Of those, record 2 names a segment and gives a line, while 3 and 4 give none, so the old
    // line and two new ones make three.
    std::vector<bool> done = {false, true};
    gui.SaveChannelInfo_ToVolumeLines(records, done);
    ASSERT_EQ(VolumeLineTable.GetSize(), 3);
    EXPECT_EQ(VolumeLineTable[0].StartPoint, Vec3f(0, 0, 10)) << "nothing emptied";
    EXPECT_EQ(VolumeLineTable[1].EndPoint, Vec3f(50, 30, 0));
    // The line runs along the segment, 0.05 m or 50 mm up the y axis, and not between the record's
    // own points at y = 90.
    EXPECT_EQ(VolumeLineTable[2].EndPoint, Vec3f(0, 50, 0));
    EXPECT_EQ(records[4].SketchReference, CString(L"250251252253")) << "not refreshed";
}

TEST_F(ChannelDesign, RemovingTheSideNotEditedKeepsOrderAndEdges) {
    const std::vector<LineCase> lines = {
        {Vec3f(0, 0, 0), Vec3f(10, 0, 0), false, 0, 1},    // runner
        {Vec3f(0, 10, 0), Vec3f(10, 10, 0), true, 0, 1},   // cooling
        {Vec3f(0, 20, 0), Vec3f(10, 20, 0), false, 0, 1},  // runner
        {Vec3f(0, 30, 0), Vec3f(10, 30, 0), true, 3, 1},   // heater
        {Vec3f(0, 40, 0), Vec3f(10, 40, 0), true, 0, 1},   // cooling
    };
    // The channel kinds of the lines above, in the same order; the two lists must be changed
    // together.
    const std::vector<int> kinds = {kRunner, kCooling, kRunner, kHeater, kCooling};
    struct Case {
        int mode;
        std::vector<int> kept;
        int appendedKind;  // 0: none
    };
    // Mode 2 keeps the runners and mode 1 the cooling lines. The heater line goes in both modes,
    // but its record is not among those appended: mode 2 appends the two cooling records and mode
    // 1 the two runner records.
    for (const Case& c :
         std::vector<Case>{{2, {0, 2}, kCooling}, {1, {1, 4}, kRunner}, {0, {0, 1, 2, 3, 4}, 0}}) {
        SCOPED_TRACE(c.mode);
        ResetVolumeLines();
        Build(lines);
        std::vector<TopoDS_Shape> edges;
        for (int k = 1; k <= VolumeLineEdgeMap.Extent(); ++k) edges.push_back(VolumeLineEdgeMap(k));
        std::vector<fcpChannelDesignInfo> records;
        // The records carry no geometry, so the choice of lines to keep cannot depend on matching
        // points.
        for (size_t k = 0; k < kinds.size(); ++k)
            records.push_back(Record(kinds[k], 1, 0, Vec3f(), Vec3f(), {}, int(k)));
        // One record is there beforehand, so the checks below also show that the call appends and
        // does not empty the list.
        std::vector<fcpChannelDesignInfo> removed = {fcpChannelDesignInfo()};
        gui.RemoveNoUseVolumeLines(c.mode, records, removed);

        ASSERT_EQ(VolumeLineTable.GetSize(), int(c.kept.size()));
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), int(c.kept.size()));
        for (size_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(VolumeLineTable[int(k)].StartPoint, lines[size_t(c.kept[k])].a);
            EXPECT_TRUE(VolumeLineEdgeMap(int(k) + 1).IsSame(edges[size_t(c.kept[k])]));
        }
        size_t appended = 0;
        for (size_t k = 0; k < kinds.size(); ++k)
            if (kinds[k] == c.appendedKind) ++appended;
        ASSERT_EQ(removed.size(), 1 + appended);
        for (size_t k = 1; k < removed.size(); ++k)
            EXPECT_EQ(removed[k].ChannelKind, c.appendedKind);
    }
}

}  // namespace
}  // namespace geoweave_test
