// The exchange between a volume line and the channel-design record of the host's dialogs:
// the record holds full widths and diameters and two small section codes where the line holds
// half widths, radii and a profile type.
#pragma once

#include "channels/internal/VolumeLineRecords.h"
#include "geoweave/ChannelDesignInfo.h"
#include "geoweave/ChannelDraftPara.h"

namespace channels_internal {

/// Channel kinds of a design record.
enum : int32_t { kDesignRunner = 2, kDesignCooling = 4, kDesignHeater = 6 };

/// The values a design record gives to the line built from it, in the builders' terms.
struct DesignLineValues {
    /// Section dimensions 1-3 at the start, then at the end; a dimension the section code
    /// does not carry is 0.
    double section[6] = {0, 0, 0, 0, 0, 0};
    double divide = 1.0;  ///< a fixed segment count
    bool cooler = false;
    int profileType = 0;
    double degree = 0.0;
    short kind = 0;
    double baffle1 = 0.0, baffle2 = 0.0;
    Vec3f inlet;
    int designNumber = 0;
    ChannelDraftPara draft;
};

/// Fills `record` from `line`: reference, design number, channel kind, section and insert
/// codes, divide number, points, degree, sizes by section code, draft and (baffles and
/// bubblers only) the inlet direction. The state, flag, second text and temperature are not
/// touched.
void FillDesignRecordFromLine(const VolumeLines& line, fcpChannelDesignInfo& record);

/// The line values of `record` (the inverse of FillDesignRecordFromLine on what the record
/// carries). An unknown section code (not 1 to 6) leaves the profile at type 0 with all dimensions zero; a channel
/// kind other than 2, 4 and 6 a runner line of kind 0.
DesignLineValues LineValuesOfDesignRecord(const fcpChannelDesignInfo& record);

}  // namespace channels_internal
