// fcpChannelDesignInfo: one channel as the host's channel-design dialogs show and return it
// (the dialogs pass a std::vector of them). Sizes are full widths and diameters in millimetres,
// where the volume line holds half widths and radii.
#pragma once

#include <cstdint>

#include "corvane/Vec3f.h"
#include "mfc/String.h"

struct fcpChannelDesignInfo {
    int32_t State = 0;        ///< non-zero: skipped by some channel-design modes
    bool Flag = false;        ///< report the refreshed sketch reference back
    CString SketchReference;  ///< the line's host reference
    int32_t DesignNumber = 1;
    int32_t ChannelKind = 0;  ///< 2 runner, 4 cooling line, 6 heater line
    int32_t SectionCode = 1;  ///< profile type + 1 (cooling: 1 beyond profile type 5)
    int32_t InsertCode = 0;   ///< runner 0; cooling 2 baffle, 3 bubbler, 1 otherwise
    int32_t DivideNum = 1;
    Vec3f StartPoint;
    Vec3f EndPoint;
    double Degree = 0.0;
    double Sizes[6] = {0, 0, 0, 0, 0, 0};  ///< laid out by section code
    int32_t DraftFlags[2] = {0, 0};
    double DraftAngle = 0.0;
    CString Text2;  ///< carried through unchanged
    Vec3f BubblerInletDirection;
    double Temperature = -274.0;  ///< above -274.0 counts as set
};
