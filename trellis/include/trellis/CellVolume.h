// Signed volumes of cells given in the cell tables' order (lumivex/PG3Data.h): positive for
// a valid cell, the mirror image of a right-handed one.
#pragma once

#include <array>

#include "corvane/Vec3f.h"
#include "lumivex/PG3Data.h"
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

/// The volume of a cell of 4, 5, 6 or 8 corners p[0..] in table order, by the divergence
/// theorem over the tables' face rows (each counter-clockwise seen from outside), in double
/// and relative to corner 0 so that a thin cell far from the origin keeps its sign: positive
/// for a valid cell, 0 for another corner count.
inline double TableCellVolume(const Vec3f* p, int corners) {
    double v = 0;
    const auto at = [&](int k) {
        return std::array<double, 3>{double(p[k].x) - p[0].x, double(p[k].y) - p[0].y,
                                     double(p[k].z) - p[0].z};
    };
    const auto row = [&](const int* n, int size) {
        for (int k = 1; k + 1 < size; ++k) {
            const auto a = at(n[0]), b = at(n[k]), c = at(n[k + 1]);
            v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0])) /
                 6;
        }
    };
    for (int f = 0; f < (corners == 4 ? 4 : corners == 8 ? 6 : 5); ++f) {
        if (corners == 4) row(PG3Data::m_TETFaceIndex[f], 3);
        if (corners == 5) row(PG3Data::m_PyramidFaceIndex[f], PG3Data::m_PyramidFaceNum[f]);
        if (corners == 6) row(PG3Data::m_PrisamFaceIndex[f], PG3Data::m_PrismFaceNum[f]);
        if (corners == 8) row(PG3Data::m_HexFaceIndex[f], 4);
    }
    return v;
}

}  // namespace trellis
