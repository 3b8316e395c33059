// Signed volumes of cells given in the cell tables' order (lumivex/PG3Data.h): positive for
// a valid cell, the mirror image of a right-handed one.
#pragma once

#include "corvane/Vec3f.h"
#include "trellis/RightHandedCells.h"

namespace trellis {

/// The volume of the hexahedron with corners p[0..7] in table order, as the sum of six
/// tetrahedra around its diagonal from corner 0 to corner 6 of the right-handed order; exact
/// for a parallelepiped, negative for a turned-over cell.
inline double TableHexahedronVolume(const Vec3f* p) {
    Vec3f r[8];
    RenumberRightHanded(p, r, 8);
    const auto tet = [](const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
        const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double w[3] = {double(d.x) - a.x, double(d.y) - a.y, double(d.z) - a.z};
        return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                u[2] * (v[0] * w[1] - v[1] * w[0])) /
               6.0;
    };
    return tet(r[0], r[1], r[2], r[6]) + tet(r[0], r[2], r[3], r[6]) + tet(r[0], r[3], r[7], r[6]) +
           tet(r[0], r[7], r[4], r[6]) + tet(r[0], r[4], r[5], r[6]) + tet(r[0], r[5], r[1], r[6]);
}

}  // namespace trellis
