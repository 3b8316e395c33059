// Volume line to channel-design record and back.
#include "channels/internal/ChannelDesignRecords.h"

namespace channels_internal {

namespace {

// Translates a volume line into a channel-design record and a record into the values for building
// a line. The line holds one profile number, while the record splits it into channel kind, section
// code and insert code. Most sizes are half sizes in the line and full sizes in the record, so one
// direction doubles and the other halves. The section code decides which size slots are used, and
// the two switches must agree on them.
constexpr int kBaffle = 7, kBubbler = 8, kPlainChannel = 6;
// Insert codes of a cooling record.
constexpr int32_t kInsertNone = 1, kInsertBaffle = 2, kInsertBubbler = 3;

bool IsInsertProfile(int profile) { return profile == kBaffle || profile == kBubbler; }

// The profile type a section code and insert code give.
int ProfileOfCodes(int32_t sectionCode, int32_t insertCode, int32_t channelKind) {
    // Code 1 alone does not settle the profile: a runner gives 0, a cooling or heater record gives
    // 7, 8 or 6 depending on its insert.
    if (sectionCode == 1) {
        if (channelKind == kDesignRunner) return 0;
        if (insertCode == kInsertBaffle) return kBaffle;
        if (insertCode == kInsertBubbler) return kBubbler;
        return kPlainChannel;
    }
    // Undoes the writer's profile + 1, so code 4 gives profile 3. Codes outside 1 to 6 fall
    // through to 0.
    if (sectionCode >= 2 && sectionCode <= 6) return sectionCode - 1;
    return 0;
}

}  // namespace

// Overwrites the record's fields from the line; the start of a size pair is index 0, the end index
// 1.
void FillDesignRecordFromLine(const VolumeLines& line, fcpChannelDesignInfo& record) {
    const int profile = line.ProfileType;
    record.SketchReference = line.HostReference;
    record.DesignNumber = line.DesignNumber;
    if (!line.Cooler) {
        record.ChannelKind = kDesignRunner;
        record.SectionCode = profile + 1;
        record.InsertCode = 0;
    } else {
        record.ChannelKind = line.LineKind == 3 ? kDesignHeater : kDesignCooling;
        // Profiles 6, 7 and 8 share section code 1 and are told apart by the insert code. Profile
        // 7 becomes section 1 with insert 2, which ProfileOfCodes turns back into 7.
        record.SectionCode = profile >= 0 && profile <= 5 ? profile + 1 : 1;
        record.InsertCode = profile == kBaffle    ? kInsertBaffle
                            : profile == kBubbler ? kInsertBubbler
                                                  : kInsertNone;
    }
    record.DivideNum = line.DivideNum;
    record.StartPoint = line.StartPoint;
    record.EndPoint = line.EndPoint;
    record.Degree = line.Degree;

    const double* d1 = line.SectionSize;
    const double* d2 = line.SectionSize2;
    const double* d3 = line.SectionSize3;
    double* s = record.Sizes;
    // The cases fill between two and six slots, so the rest must be cleared or a reused record
    // would keep old sizes.
    for (int k = 0; k < 6; ++k) s[k] = 0.0;
    switch (record.SectionCode) {
        case 1:
        case 2:
        case 3:
            s[0] = 2 * d1[0], s[1] = 2 * d1[1];
            if (IsInsertProfile(profile)) {
                s[2] = 2 * d2[0], s[3] = 2 * d2[1];
                s[4] = line.BaffleBubblerValue1, s[5] = line.BaffleBubblerValue2;
            }
            break;
        case 4:
        case 6:
            // Start pair first, then end pair: d1 = {5, 4} and d2 = {3, 2} give 10, 6, 8, 4.
            s[0] = 2 * d1[0], s[1] = 2 * d2[0], s[2] = 2 * d1[1], s[3] = 2 * d2[1];
            break;
        case 5:  // the trapezoid's height is a full height already
            s[0] = 2 * d1[0], s[1] = 2 * d2[0], s[2] = d3[0];
            s[3] = 2 * d1[1], s[4] = 2 * d2[1], s[5] = d3[1];
            break;
        default:
            break;
    }
    record.DraftFlags[0] = line.DraftFlag1;
    record.DraftFlags[1] = line.DraftFlag2;
    record.DraftAngle = line.DraftAngle;
    record.BubblerInletDirection = IsInsertProfile(profile) ? line.BubblerInletDirection : Vec3f();
}

// The kind is 3 for a heater and 0 otherwise, matching the LineKind test in
// FillDesignRecordFromLine.
DesignLineValues LineValuesOfDesignRecord(const fcpChannelDesignInfo& record) {
    DesignLineValues v;
    v.cooler = record.ChannelKind == kDesignCooling || record.ChannelKind == kDesignHeater;
    v.kind = record.ChannelKind == kDesignHeater ? 3 : 0;
    v.profileType = ProfileOfCodes(record.SectionCode, record.InsertCode, record.ChannelKind);

    // Builder order: d1s, d2s, d3s, d1e, d2e, d3e.
    const double* s = record.Sizes;
    // Slots 0 to 2 belong to the start and 3 to 5 to the end, so 10, 6, 8, 4 under code 4 puts 5,
    // 3 in slots 0, 1 and 4, 2 in slots 3, 4. Slots a case does not name keep their initial
    // values.
    double* d = v.section;
    switch (record.SectionCode) {
        case 1:
        case 2:
        case 3:
            d[0] = s[0] / 2, d[3] = s[1] / 2;
            if (record.InsertCode == kInsertBaffle || record.InsertCode == kInsertBubbler) {
                d[1] = s[2] / 2, d[4] = s[3] / 2;
                v.baffle1 = s[4], v.baffle2 = s[5];
            }
            break;
        case 4:
        case 6:
            d[0] = s[0] / 2, d[1] = s[1] / 2, d[3] = s[2] / 2, d[4] = s[3] / 2;
            break;
        case 5:
            // The third dimension is copied without halving, as it was stored without doubling.
            d[0] = s[0] / 2, d[1] = s[1] / 2, d[2] = s[2];
            d[3] = s[3] / 2, d[4] = s[4] / 2, d[5] = s[5];
            break;
        default:
            break;
    }
    v.divide = record.DivideNum;
    v.degree = record.Degree;
    v.inlet = record.BubblerInletDirection;
    v.designNumber = record.DesignNumber;
    v.draft =
        ChannelDraftPara(record.DraftFlags[0] != 0, record.DraftFlags[1] != 0, record.DraftAngle);
    return v;
}

}  // namespace channels_internal
