// CPipeGeometryTool: the stateless tool class of the pipe geometry engine. Its methods take
// line indices and end numbers and work on the volume-line records in place; the pipe-mesh
// builder derives from it.
#pragma once

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"

class CPipeGeometryTool {
public:
    /// Sets `points` to 360 points of the circle of `centre` and `radius` perpendicular to
    /// `normal`, one per degree (a degree being 3.1415926 / 180), starting at centre + radius *
    /// (ny, -nx, 0) / |(nx, ny)| and turning counter-clockwise about the normal; a normal along
    /// Z starts at +X. The normal is normalised first; a zero normal counts as +Z. The fourth
    /// word of each entry is left as it was (zero for new entries).
    void MakeCirclePoints360(const Vec3f& centre, const Vec3f& normal, double radius,
                             CArray<VolumnLinesPt3d>& points) const;
};
