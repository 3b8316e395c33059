// A leader line of the display: a straight segment from a start point to an end point, in the
// scaled coordinates of the display arrays.
#pragma once

#include "corvane/Vec3f.h"

class CDataProjectLeaderLine {
public:
    /// \name The two ends: [0] the start, [1] the end
    Vec3f m_Point[2] = {Vec3f(0, 0, 0), Vec3f(0, 0, 0)};
};
