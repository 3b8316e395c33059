// The floating-point stage of the exact orientation test: the sign of the determinant when
// its rounding error cannot have changed it, so that only near-ties pay for exact arithmetic.
#pragma once

#include <cmath>

#include "corvane/DataModel.h"

namespace repair_internal {

/// Shewchuk's error bound of the orientation determinant evaluated below, in units of its
/// permanent: (7 + 56 eps) eps with eps = 2^-53.
constexpr double kOrientationBound = (7.0 + 56.0 * 0x1p-53) * 0x1p-53;

/// The sign of the determinant | a-d; b-d; c-d |, which is the sign the exact predicate
/// (gts_point_orientation_3d_sos) gives the points in this order, or 0 when the determinant
/// is within its rounding error and only the exact predicate can tell. The first stage of
/// Shewchuk's adaptive orientation predicate.
inline int CertainOrientation(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    const double adx = a.x - d.x, bdx = b.x - d.x, cdx = c.x - d.x;
    const double ady = a.y - d.y, bdy = b.y - d.y, cdy = c.y - d.y;
    const double adz = a.z - d.z, bdz = b.z - d.z, cdz = c.z - d.z;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    const double bound = kOrientationBound * permanent;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return 0;
}

}  // namespace repair_internal
