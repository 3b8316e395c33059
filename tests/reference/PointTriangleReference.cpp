// CGAL's point-to-triangle squared distance, exact and in double precision.
#include "reference/PointTriangleReference.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace reference {
namespace {

// The squared distance in kernel K.
template <class K>
typename K::FT SquaredDistance(const double p[3], const double a[3], const double b[3],
                               const double c[3]) {
    using Point = typename K::Point_3;
    const typename K::Triangle_3 triangle(Point(a[0], a[1], a[2]), Point(b[0], b[1], b[2]),
                                          Point(c[0], c[1], c[2]));
    return CGAL::squared_distance(Point(p[0], p[1], p[2]), triangle);
}

}  // namespace

double ExactPointTriangleSquaredDistance(const double p[3], const double a[3], const double b[3],
                                         const double c[3]) {
    using K = CGAL::Exact_predicates_exact_constructions_kernel;
    return CGAL::to_double(CGAL::exact(SquaredDistance<K>(p, a, b, c)));
}

double FilteredPointTriangleSquaredDistance(const double p[3], const double a[3], const double b[3],
                                            const double c[3]) {
    return SquaredDistance<CGAL::Exact_predicates_inexact_constructions_kernel>(p, a, b, c);
}

}  // namespace reference
