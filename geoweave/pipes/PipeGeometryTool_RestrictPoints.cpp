// The newness test of a required point against those already stored.
#include <cmath>

#include "facade/internal/VolumeLines.h"
#include "pipes/internal/PipeGeometryTool.h"

// Scans the table linearly up to the first match; only points stored for the same face and side
// can match, so an empty table makes every point new.
bool CPipeGeometryTool::IsNewRestrictPoint(const double point[3], int faceNumber, int side,
                                           double tolerance) const {
    for (const FacetorRestrictPt& r : FacetorRestrictPtTable) {
        if (r.FaceNumber != faceNumber || r.ObjectIndex != side) continue;
        const double dx = r.x - point[0], dy = r.y - point[1], dz = r.z - point[2];
        // Strict comparison: a point exactly `tolerance` away is still new, and with tolerance 0
        // even an identical one is.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < tolerance) return false;
    }
    return true;
}
