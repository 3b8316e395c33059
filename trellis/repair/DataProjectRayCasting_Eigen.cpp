// CDataProjectRayCasting: eigen decomposition of a symmetric 3 x 3 matrix by cyclic Jacobi
// rotations.
#include <cmath>

#include "trellis/DataProjectRayCasting.h"

namespace {

// An off-diagonal entry smaller than this share of the diagonal's scale counts as zero.
constexpr double kRotationThreshold = 1e-7;

// One Jacobi rotation zeroing a[p][q] (r is the third index); V collects the rotations.
void Rotate(double a[3][3], double v[3][3], int p, int q, int r) {
    const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
    const double sigma = theta >= 0.0 ? 1.0 : -1.0;
    const double t = sigma / (std::sqrt(theta * theta + 1.0) + std::fabs(theta));
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = c * t;
    const double app = a[p][p], aqq = a[q][q], apq = a[p][q], arp = a[r][p], arq = a[r][q];
    a[p][p] = c * c * app - 2.0 * c * s * apq + s * s * aqq;
    a[q][q] = s * s * app + 2.0 * c * s * apq + c * c * aqq;
    a[p][q] = a[q][p] = 0.0;
    a[r][p] = a[p][r] = c * arp - s * arq;
    a[r][q] = a[q][r] = s * arp + c * arq;
    for (int k = 0; k < 3; ++k) {
        const double vkp = v[k][p], vkq = v[k][q];
        v[k][p] = c * vkp - s * vkq;
        v[k][q] = s * vkp + c * vkq;
    }
}

}  // namespace

int CDataProjectRayCasting::FindEigenSymmetryMatrix(const double matrix[3][3], double values[3],
                                                    double vectors[3][3]) {
    double a[3][3], v[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = matrix[i][j];
            v[i][j] = i == j ? 1.0 : 0.0;
        }
    }
    static const int kPairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    // The running sum of squared diagonals is kept over all sweeps: it only grows, so the
    // threshold never tightens and the sweeps end.
    double sum = 0.0;
    for (bool rotated = true; rotated;) {
        rotated = false;
        sum += a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        const double scale = std::sqrt(sum / 3.0);
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1];
            if (std::fabs(a[p][q]) / scale > kRotationThreshold) {
                Rotate(a, v, p, q, pair[2]);
                rotated = true;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        values[i] = a[i][i];
        for (int j = 0; j < 3; ++j) vectors[i][j] = v[j][i];
    }
    int largest = 0;
    if (std::fabs(values[1]) > std::fabs(values[largest])) largest = 1;
    if (std::fabs(values[2]) > std::fabs(values[largest])) largest = 2;
    return largest;
}
