// Geometric kernels on triangles.
#include <cmath>

#include "engine/TriangleKernels.h"

namespace polish {

// Computes a triangle's unit normal and its shape quality: the cross product's length, twice the
// area, over the sum of the squared sides. Legs of 1 at a right angle give 1 / (1 + 1 + 2) = 0.25.
int triangle_normal_quality(const double a[3], const double b[3], const double c[3], double* q,
                            double n[3]) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    n[0] = ab[1] * ac[2] - ab[2] * ac[1];
    n[1] = ab[2] * ac[0] - ab[0] * ac[2];
    n[2] = ab[0] * ac[1] - ab[1] * ac[0];
    const double length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Written as a negation so that a NaN length also ends here, with zero quality and a zero
    // normal.
    if (!(length2 > 0.0)) {
        *q = 0.0;
        n[0] = n[1] = n[2] = 0.0;
        return 0;
    }
    const double length = std::sqrt(length2);
    for (int k = 0; k < 3; ++k) n[k] /= length;
    const double sides = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2] + ac[0] * ac[0] +
                         ac[1] * ac[1] + ac[2] * ac[2] + bc[0] * bc[0] + bc[1] * bc[1] +
                         bc[2] * bc[2];
    if (!(sides > 0.0)) {
        *q = 0.0;
        return 0;
    }
    *q = length / sides;
    return 1;
}

}  // namespace polish
